/*
 * Prepares Chromium's environment before the application exists, then builds the process-wide TUI:
 * the repaired settings, the shared browser profile and the script that gives documents their `ui`
 * values. The page values, the domain list and a page-side settings copy live in TUI. Each
 * accepted change to them reinstalls that script, so documents created afterwards see the new
 * values while documents already open keep the old ones. The global UI points at the live
 * instance.
 */
#include "shell/UI.h"

#include "bridge/SupportedDomains.h"
#include "core/Exception.h"
#include "core/IStringList.h"
#include "fiscal/Fiscalizer.h"
#include "core/TextUtils.h"
#include "settings/SettingsRepair.h"
#include "settings/UISettings.h"
#include "shell/MessageBoxes.h"
#include "shell/PageValues.h"
#include "shell/Trace.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

// Set by the constructor and cleared by the destructor, but only while it still points at that
// instance.
TUI* UI = nullptr;

namespace {
const char* const UserAgent = "Mozilla/5.0 (Windows NT 10.0; WOW64; KalvetorUI) AppleWebKit/537.36 (KHTML, like "
                              "Gecko) Chrome/98.0.4758.109 Safari/537.36";
const char* const UiScriptName = "kalvetor-ui";

QStringList SplitDomains(const QString& Text)
{
    return Explode(Text, u";"_qs)->ToStringList();
}
}

void PrepareBrowserRuntime(const TShellOptions& Options)
{
    // Chromium reads its switches from this variable when it starts.
    QByteArray Flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* Switch : {"--disable-client-side-phishing-detection", "--safebrowsing-disable-auto-update",
                               "--safebrowsing-disable-download-protection", "--disable-web-security",
                               "--allow-file-access-from-files", "--enable-print-preview",
                               "--allow-insecure-localhost", "--lang=pl"}) {
        // A plain substring test, so a switch already inherited is not added a second time.
        if (!Flags.contains(Switch))
            Flags += QByteArray(" ") + Switch;
    }
    // trimmed drops the leading space the first append leaves when the variable started empty.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", Flags.trimmed());
    // Only a positive port turns remote debugging on, and then bound to loopback.
    if (Options.RemoteDebuggingPort > 0)
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + QByteArray::number(Options.RemoteDebuggingPort));
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
}

TUI::TUI(const TShellOptions& Options, QObject* Parent) : QObject(Parent), FOptions(Options)
{
    UI = this;
    // The data folder must exist before the settings are read from it.
    QDir().mkpath(FOptions.DataDir);
    // Repair messages appear as information boxes with no parent window.
    FSettings = LoadAndRepairSettings(FOptions.DataDir,
                                      [](const QString& Text) { TMessageBoxes::Inform(nullptr, QString(), Text); });
    // Holds only the service domain until a page adds its own list through SetSupportedDomains.
    FSupportedDomains = SplitDomains(FOptions.ServiceDomain);

    FPageValues = CurrentPageValues();
    // A default settings tree until a page pushes its own.
    FPageCopy = std::make_unique<TUISettings>();

    // If the resource is missing, the script is built with empty channel text.
    QFile WebChannelJs(u":/qtwebchannel/qwebchannel.js"_qs);
    if (WebChannelJs.open(QIODevice::ReadOnly))
        FWebChannelJs = QString::fromUtf8(WebChannelJs.readAll());
    else
        Trace(u"bridge"_qs, u"qwebchannel.js missing: pages get no forwarded calls"_qs, true);

    // The profile must exist before InstallUiScript, which reads FProfile->scripts().
    SetupProfile();
    InstallUiScript();
}

TUI::~TUI()
{
    // Flush errors are traced rather than let out of the destructor.
    try {
        FSettings->Flush();
    } catch (const Exception& E) {
        Trace(u"settings"_qs, E.Message(), true);
    }
    // A newer TUI that has replaced the global is left in place.
    if (UI == this)
        UI = nullptr;
}

void TUI::SetupProfile()
{
    // Everything Chromium keeps lies under DataDir/cef.
    const QString Runtime = QDir(FOptions.DataDir).filePath(u"cef"_qs);
    // A named profile keeps its data on disk. This TUI owns it through Qt parenting.
    FProfile = new QWebEngineProfile(u"KalvetorUI"_qs, this);
    FProfile->setPersistentStoragePath(Runtime + u"/User Data"_qs);
    FProfile->setCachePath(Runtime + u"/cache"_qs);
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    FProfile->setHttpUserAgent(QString::fromLatin1(UserAgent));
    FProfile->setHttpAcceptLanguage(u"pl"_qs);
    QWebEngineSettings* S = FProfile->settings();
    S->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    S->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    S->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    S->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    S->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    // The built-in PDF viewer (the only plugin Qt WebEngine 6 has) shows
    // PDF documents in the page, such as a scan the page embeds.
    S->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    S->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // WebRTC keeps to proxied routes: the local addresses stay private.
    S->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
}

void TUI::InstallUiScript()
{
    QWebEngineScriptCollection* Scripts = FProfile->scripts();
    // Earlier copies are removed by name, so exactly one script with the current values is
    // injected.
    for (const QWebEngineScript& Old : Scripts->find(QString::fromLatin1(UiScriptName)))
        Scripts->remove(Old);
    // Domains and page settings are copied in just before building, so the script never carries
    // stale ones.
    FPageValues.SupportedDomains = FSupportedDomains;
    FPageValues.SettingsJson = FPageCopy->AsJSON();
    QWebEngineScript Script;
    Script.setName(QString::fromLatin1(UiScriptName));
    // Runs at document creation in the main world and in subframes, so `ui` exists before any page
    // script in every frame.
    Script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    Script.setWorldId(QWebEngineScript::MainWorld);
    Script.setRunsOnSubFrames(true);
    Script.setSourceCode(BuildUiScript(FWebChannelJs, FPageValues));
    Scripts->insert(Script);
}

void TUI::SetSupportedDomains(const QString& Csv)
{
    // For example, ServiceDomain "a.pl" and Csv "b.pl;c.pl" give a.pl, b.pl, c.pl.
    FSupportedDomains = SplitDomains(FOptions.ServiceDomain + u';' + Csv);
    Trace(u"domains"_qs, FSupportedDomains.join(u';'));
    // Documents created from now on see the new list.
    InstallUiScript();
}

void TUI::PageSettingsPushed(const QString& Json)
{
    try {
        // When loading throws, the script is not reinstalled.
        FPageCopy->LoadFromJSON(Json);
    } catch (const Exception&) {
        return;
    }
    InstallUiScript();
}

void TUI::PageSettingChanged(const QString& Path, const QString& Value)
{
    try {
        FPageCopy->SetValue(Path, Value);
    } catch (const Exception&) {
        return;
    }
    InstallUiScript();
}

void TUI::RefreshComPorts()
{
    const QString Ports = TmtFiscalizer::GetComPorts()->ToJSON();
    // An unchanged port list skips the reinstall.
    if (Ports == FPageValues.ComPortsJson)
        return;
    FPageValues.ComPortsJson = Ports;
    InstallUiScript();
}

bool TUI::IsSupportedUrl(const QUrl& Url) const
{
    // The qualified name calls the free function rather than this method.
    return ::IsSupportedUrl(Url, FSupportedDomains);
}
