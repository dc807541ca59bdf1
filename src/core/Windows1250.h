#pragma once

#include <QByteArray>
#include <QString>

// Text in Windows-1250, the code page in which Polish fiscal printers
// (Posnet, Novitus XML) take and give their texts. A character the page
// lacks is sent as "?".
QByteArray EncodeWindows1250(const QString& Text);
QString DecodeWindows1250(const QByteArray& Bytes);
