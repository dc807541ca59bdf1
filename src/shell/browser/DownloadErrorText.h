#pragma once

#include <QString>
#include <QWebEngineDownloadRequest>

// Why the browser gave a download up, for the person at the till: a Polish
// sentence they can act on (the network, the server, the disk), with the
// browser's own reason in parentheses for the technician.
QString DownloadErrorText(
    QWebEngineDownloadRequest::DownloadInterruptReason Reason, const QString& Technical);
