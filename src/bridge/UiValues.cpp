/*
 * Registers and serves the shell's own scheme. A GET request for the page values, the port list or
 * a stored scan result is answered only when its initiator is an http or https address on a
 * supported domain. A request failing these checks is reported through FRefused and denied. A
 * result address that has already been fetched or has expired fails as not found.
 */
#include "bridge/UiValues.h"

#include "bridge/Base64Device.h"
#include "bridge/SupportedDomains.h"
#include "bridge/UiResults.h"

#include <QBuffer>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <nlohmann/json.hpp>

void RegisterUiValuesScheme()
{
    QWebEngineUrlScheme Scheme(UiValuesScheme);
    Scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // CorsEnabled allows the cross-origin XMLHttpRequests the isolated world makes from web pages
    // to this scheme.
    Scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                    | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(Scheme);
}

QString SettingsPushText(const QString& Json)
{
    // "&" stands only inside JSON strings, where \u0026 means the same.
    QString Text = Json;
    return Text.replace(u'&', u"\\u0026"_qs).replace(u'\\', u"&bsol;"_qs);
}

QByteArray UiValuesJson(const TUiPageValues& Values, bool TopSupported)
{
    nlohmann::ordered_json J;
    J["version"] = Values.Version.toStdString();
    J["hardwareKey"] = Values.HardwareKey.toStdString();
    J["deviceName"] = Values.DeviceName.toStdString();
    J["fiscalProtocols"] = Values.FiscalProtocolsJson.toStdString();
    J["comPorts"] = Values.ComPortsJson.toStdString();
    J["settings"] = SettingsPushText(Values.SettingsJson).toStdString();
    // A subframe forwards calls to its top page only when this flag is true.
    J["topSupported"] = TopSupported;
    return QByteArray::fromStdString(J.dump());
}

TUiValuesHandler::TUiValuesHandler(TDomains Domains, TValues Values, TRefused Refused, TUiResults* Results,
                                   QObject* Parent)
    : QWebEngineUrlSchemeHandler(Parent), FDomains(std::move(Domains)), FValues(std::move(Values)),
      FRefused(std::move(Refused)), FResults(Results)
{
}

void TUiValuesHandler::requestStarted(QWebEngineUrlRequestJob* Job)
{
    const QUrl Asked = Job->requestUrl();
    const QUrl Initiator = Job->initiator();
    const QStringList Domains = FDomains();
    // The query is removed so that VALUES with "?top=..." still matches its address; result
    // addresses are checked with it intact.
    const QUrl Path = Asked.adjusted(QUrl::RemoveQuery);
    const bool ValuesAsked = Path == QUrl(QString::fromLatin1(UiValuesUrl));
    const bool PortsAsked = Path == QUrl(QString::fromLatin1(UiPortsUrl));
    const bool ResultAsked = FResults && TUiResults::IsResultUrl(Asked);
    if (Job->requestMethod() != "GET" || !(ValuesAsked || PortsAsked || ResultAsked)
        || !IsSupportedUrl(Initiator, Domains)) {
        FRefused(Initiator.toString());
        Job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (ResultAsked) {
        QByteArray File;
        // Reaching here means the initiator passed the checks, so a missing or expired file is
        // reported as not found rather than refused.
        if (!FResults->Take(Asked, &File)) {
            Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The page wants Base64 text: the renderer takes it as text, and the
        // job encodes it piece by piece as it reads, from the store's bytes.
        Job->reply("text/plain", new TBase64Device(File, Job));
        return;
    }
    // Parented to the job, so the buffer is deleted with it.
    auto* Body = new QBuffer(Job);
    if (PortsAsked) {
        Body->setData(FValues().ComPortsJson.toUtf8());
    } else {
        // Without a top parameter the URL is empty, has no http scheme and gives topSupported
        // false.
        const QUrl Top(QUrlQuery(Asked).queryItemValue(u"top"_qs, QUrl::FullyDecoded));
        Body->setData(UiValuesJson(FValues(), IsSupportedUrl(Top, Domains)));
    }
    Job->reply("application/json", Body);
}
