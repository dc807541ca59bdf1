#pragma once

#include <QString>
#include <QStringList>

// What the page's `ui` answers without asking the window: values fixed for
// the life of the process (the domains change through "supportedDomains",
// after which the script is built again).
struct TUiPageValues {
    QString Version;            // "1.207_DESKTOP"
    QString HardwareKey;
    QString DeviceName;
    QString FiscalProtocolsJson;
    QString ComPortsJson;
    QStringList SupportedDomains;
};

// Name of the object the window registers on the page's web channel.
inline constexpr const char* UiBridgeObjectName = "kalvetorBridge";

// The script injected into every frame at document creation: the web
// channel client, then the `ui` object. Pages whose host is not a supported
// domain get a `ui` whose calls do nothing and whose queries answer empty
// text; the values above are only reachable from supported pages.
QString BuildUiScript(const QString& WebChannelJs, const TUiPageValues& Values);
