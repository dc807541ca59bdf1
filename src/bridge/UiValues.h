#pragma once

#include "bridge/UiScheme.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWebEngineUrlSchemeHandler>
#include <functional>

class TUiResults;

// What the page's `ui` answers without asking the window: the workstation's
// key and name, the version, the protocol and port lists and the settings
// copy. They leave the shell only as the answer to a request for
// UiValuesUrl, and only to a document whose origin is a supported domain.
// The browser process records which document started a request, so a page
// of another site cannot borrow the origin of the service's page; nor are
// the values ever written into a script that every renderer receives.
struct TUiPageValues {
    QString Version;            // "1.207_DESKTOP"
    QString HardwareKey;
    QString DeviceName;
    QString FiscalProtocolsJson;
    QString ComPortsJson;
    // The settings a document's `ui.getConfig` starts from (a JSON object):
    // the tree last pushed to the pages with the pages' setConfig calls
    // since, as one copy kept for the whole process would hold.
    QString SettingsJson;
};

// A frame below another adds "?top=<origin of its top page>"; the answer
// says whether that page is supported too, so the frame knows whether it
// may hand its calls to it.
inline constexpr const char* UiValuesUrl = "kalvetor-ui://bridge/values";
// The port list alone, as it is at the moment of the request (ports come
// and go while a page stays open), to the same documents as the values.
inline constexpr const char* UiPortsUrl = "kalvetor-ui://bridge/ports";

// Makes the scheme known to the browser; before the application object.
// Its address is a secure context (an https page may ask it), answers any
// origin's request in the CORS sense (the handler decides who gets data),
// and is exempt from the page's Content-Security-Policy, which otherwise
// applies to the shell's own script in the page as well.
void RegisterUiValuesScheme();

// The settings as the page's `ui.loadSettings` takes them: JSON text in
// which every backslash is written "&bsol;". Every "&" is first written as
// the JSON escape \u0026, so the page's one replacement of "&bsol;" by a
// backslash restores exactly the JSON text, whatever the values hold
// ("&bsol;" itself, "&amp;", quotes, line separators, "</script>").
QString SettingsPushText(const QString& Json);

// The answer: a JSON object with the values above ("settings" as
// SettingsPushText) and "topSupported".
QByteArray UiValuesJson(const TUiPageValues& Values, bool TopSupported);

// The scheme's handler: UiValuesUrl, and the files of TUiResults at their
// addresses (each once), both only to a document of a supported origin.
class TUiValuesHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using TDomains = std::function<QStringList()>;
    using TValues = std::function<TUiPageValues()>;
    using TRefused = std::function<void(const QString& Initiator)>;

    // Results may be null: then only the values are served.
    TUiValuesHandler(TDomains Domains, TValues Values, TRefused Refused, TUiResults* Results = nullptr,
                     QObject* Parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* Job) override;

private:
    TDomains FDomains;
    TValues FValues;
    TRefused FRefused;
    TUiResults* FResults;
};
