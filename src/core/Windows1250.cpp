/*
 * Converts text to and from Windows-1250 bytes through Qt's string encoder and decoder, a new one
 * per call.
 */
#include "core/Windows1250.h"

#include <QStringDecoder>
#include <QStringEncoder>

QByteArray EncodeWindows1250(const QString& Text)
{
    QStringEncoder Encoder("windows-1250");
    return Encoder.encode(Text);
}

QString DecodeWindows1250(const QByteArray& Bytes)
{
    QStringDecoder Decoder("windows-1250");
    return Decoder.decode(Bytes);
}
