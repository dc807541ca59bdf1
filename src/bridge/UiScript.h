#pragma once

#include <QString>
#include <QStringList>

// What the page's `ui` answers without asking the window. The domains, the
// port list and the settings copy change during the run; the script is then
// built again for the documents created after.
struct TUiPageValues {
    QString Version;            // "1.207_DESKTOP"
    QString HardwareKey;
    QString DeviceName;
    QString FiscalProtocolsJson;
    QString ComPortsJson;
    QStringList SupportedDomains;
    // The settings a new document's `ui.getConfig` starts from (a JSON
    // object): the tree last pushed to the pages with the pages' setConfig
    // calls since, as one copy kept for the whole process would hold.
    QString SettingsJson;
};

// Name of the object the window registers on the page's web channel.
inline constexpr const char* UiBridgeObjectName = "kalvetorBridge";

// Whether `ui` forwards calls of that function to the window (letter case
// ignored); queries answered in the page and unknown names are not.
bool IsForwardedUiFunction(const QString& Name);

// The script injected into every frame at document creation: the web
// channel client, then the `ui` object. Pages whose host is not a supported
// domain get a `ui` whose calls do nothing and whose queries answer empty
// text; the values above are only reachable from supported pages.
QString BuildUiScript(const QString& WebChannelJs, const TUiPageValues& Values);
