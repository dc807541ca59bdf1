#pragma once

#include <QByteArray>
#include <QString>

// The statement that hands a scanned file to the page:
//   onScan(<Id>,'<MimeType>', '<File in Base64>')
// with Id as a JavaScript string literal (whatever it holds, the page gets
// it unchanged and it cannot end the call), and the file in standard Base64
// with padding on one line.
QString OnScanScript(const QString& Id, const QString& MimeType, const QByteArray& File);
