/*
 * Builds the shell's process-wide object. The constructor creates the data folder, loads and
 * repairs the settings, sets the start domains and starts the keyboard readers. Only then does it
 * configure the shared browser profile and inject the page scripts into it. Pages read the shell's
 * values through a URL scheme handler whose callbacks read the current domain list and page values
 * each time they run, so later changes need no reinstall. PageSettingsPushed and
 * PageSettingChanged feed the page settings copy, and PageValues reads it back.
 */
#include "shell/program/UI.h"

#include "bridge/SupportedDomains.h"
#include "bridge/UiBridge.h"
#include "bridge/UiScript.h"
#include "core/Exception.h"
#include "core/IStringList.h"
#include "fiscal/Fiscalizer.h"
#include "core/TextUtils.h"
#include "devices/RawInput.h"
#include "devices/RawKeyboardFactory.h"
#include "settings/SettingsRepair.h"
#include "settings/UISettings.h"
#include "shell/window/MessageBoxes.h"
#include "shell/browser/PageValues.h"
#include "shell/program/Trace.h"

#include <QDir>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

TUI* UI = nullptr;

namespace {
const char* const UserAgent = "Mozilla/5.0 (Windows NT 10.0; WOW64; KalvetorUI) AppleWebKit/537.36 (KHTML, like "
                              "Gecko) Chrome/98.0.4758.109 Safari/537.36";

// Splits on ";" through Explode. For example, "a.pl;b.pl" gives two entries.
QStringList SplitDomains(const QString& Text)
{
    return Explode(Text, u";"_qs)->ToStringList();
}
}

TUI::TUI(const TShellOptions& Options, QObject* Parent) : QObject(Parent), FOptions(Options)
{
    UI = this;
    QDir().mkpath(FOptions.DataDir);
    // Problems found while loading or repairing are shown in a message box with no parent, because
    // no window exists yet.
    FSettings = LoadAndRepairSettings(FOptions.DataDir,
                                      [](const QString& Text) { TMessageBoxes::Inform(nullptr, QString(), Text); });
    FStartDomains = SplitDomains(FOptions.ServiceDomain);
    // The supported list starts as a copy of the start list. SetSupportedDomains always rebuilds
    // it from the start list, so a page can add entries but never remove these.
    FSupportedDomains = FStartDomains;
    FRawInput = std::make_unique<TRawInput>(CreateRawKeyboard(FOptions.RawInput, FOptions.InputRoot));
    FRawInput->SetEnabled(true);
    Trace(u"devices"_qs, u"raw input "_qs + FRawInput->Keyboard().Kind());

    // Computed once here; PageValues copies these and adds the parts that change on each call.
    FFixedValues = CurrentPageValues();
    // A default settings object until a page pushes its tree through PageSettingsPushed.
    FPageCopy = std::make_unique<TUISettings>();

    // The profile must exist before InstallUiScripts, which inserts into the profile's script
    // collection.
    SetupProfile();
    InstallUiScripts();
}

TUI::~TUI()
{
    // A failed flush is traced with Force and swallowed, so no exception leaves the destructor.
    try {
        FSettings->Flush();
    } catch (const Exception& E) {
        Trace(u"settings"_qs, E.Message(), true);
    }
    // Clears the global only if it still points here, so destroying an older instance leaves a
    // newer one reachable.
    if (UI == this)
        UI = nullptr;
}

void TUI::SetupProfile()
{
    const QString Runtime = QDir(FOptions.DataDir).filePath(u"cef"_qs);
    // Parented to this object, so Qt deletes it with TUI. A named profile keeps its data on disk
    // under the paths set below.
    FProfile = new QWebEngineProfile(u"KalvetorUI"_qs, this);
    FProfile->setPersistentStoragePath(Runtime + u"/User Data"_qs);
    FProfile->setCachePath(Runtime + u"/cache"_qs);
    // Session cookies are written to disk as well, so a login survives a restart of the shell.
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    FProfile->setHttpUserAgent(QString::fromLatin1(UserAgent));
    FProfile->setHttpAcceptLanguage(u"pl"_qs);
    QWebEngineSettings* S = FProfile->settings();
    S->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    S->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // A page from a file reads neither other files nor other sites.
    S->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    S->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Each page is granted the clipboard while it shows the service
    // (TBrowserPage); pages of other sites never have it.
    S->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    S->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    // The built-in PDF viewer (the only plugin Qt WebEngine 6 has) shows
    // PDF documents in the page, such as a scan the page embeds.
    S->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    S->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // WebRTC keeps to proxied routes: the local addresses stay private.
    S->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);

    // The handler gets lambdas rather than copies of the domain list and the page values. A later
    // SetSupportedDomains or settings push therefore reaches the next request. Each refused
    // initiator is traced, and the results store is passed by address.
    FProfile->installUrlSchemeHandler(
        UiValuesScheme, new TUiValuesHandler([this] { return FSupportedDomains; }, [this] { return PageValues(); },
                                             [](const QString& Initiator) {
                                                 Trace(u"bridge"_qs, u"refused the values to "_qs + Initiator);
                                             },
                                             &FResults, this));
}

void TUI::InstallUiScripts()
{
    // If the resource cannot be opened, the bridge script is built with empty channel code and the
    // failure is traced with Force.
    QString WebChannelJs;
    QFile File(u":/qtwebchannel/qwebchannel.js"_qs);
    if (File.open(QIODevice::ReadOnly))
        WebChannelJs = QString::fromUtf8(File.readAll());
    else
        Trace(u"bridge"_qs, u"qwebchannel.js missing: pages get no forwarded calls"_qs, true);
    // The bridge runs in its own isolated world. The page script runs in the main world beside the
    // page's own code.
    const struct {
        const char* Name;
        quint32 World;
        QString Source;
    } Scripts[] = {
        {"kalvetor-ui-bridge", UiBridgeWorldId, BuildUiBridgeScript(WebChannelJs)},
        {"kalvetor-ui", QWebEngineScript::MainWorld, BuildUiPageScript()},
    };
    for (const auto& S : Scripts) {
        QWebEngineScript Script;
        Script.setName(QString::fromLatin1(S.Name));
        // Injected at document creation, before any script of the page runs, and into subframes as
        // well as the top frame.
        Script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        Script.setWorldId(S.World);
        Script.setRunsOnSubFrames(true);
        Script.setSourceCode(S.Source);
        FProfile->scripts()->insert(Script);
    }
}

void TUI::SetSupportedDomains(const QString& Csv)
{
    QStringList Refused;
    // Start domains always come first. AcceptedPageDomains filters the page's entries against them
    // and fills Refused. For example, with start "a.pl" and Csv "b.pl;c.pl", if c.pl is refused
    // the list becomes "a.pl;b.pl" and "c.pl" is traced.
    FSupportedDomains = FStartDomains + AcceptedPageDomains(SplitDomains(Csv), FStartDomains, &Refused);
    if (!Refused.isEmpty())
        Trace(u"domains"_qs, u"refused "_qs + Refused.join(u';'), true);
    Trace(u"domains"_qs, FSupportedDomains.join(u';'));
}

TUiPageValues TUI::PageValues() const
{
    // Starts from the fixed values and refills the serial ports and the settings copy on every
    // call.
    TUiPageValues Values = FFixedValues;
    Values.ComPortsJson = TmtFiscalizer::GetComPorts()->ToJSON();
    Values.SettingsJson = FPageCopy->AsJSON();
    return Values;
}

void TUI::PageSettingsPushed(const QString& Json)
{
    try {
        FPageCopy->LoadFromJSON(Json);
    } catch (const Exception&) {
        // Not an object: the copy stays as it was.
    }
}

void TUI::PageSettingChanged(const QString& Path, const QString& Value)
{
    try {
        FPageCopy->SetValue(Path, Value);
    } catch (const Exception&) {
        // A path with no name is no setting.
    }
}

bool TUI::IsSupportedUrl(const QUrl& Url) const
{
    // The leading :: calls the free function of the same name instead of recursing into this
    // member.
    return ::IsSupportedUrl(Url, FSupportedDomains);
}
