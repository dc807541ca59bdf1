#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The Novitus XML envelope: <packet> or <packet crc="XXXXXXXX">, one or more
// command elements, </packet>. The optional check sum is the CRC-32 (as
// zlib's) of every byte between the opening and the closing tag, blanks
// and line ends included, in hexadecimal of either case. The XML is
// written in Windows-1250.
namespace NovitusPacket {

// Upper-case hexadecimal, eight digits.
QByteArray Crc(const QByteArray &Bytes);

struct TContent {
    QString Commands;      // the elements, decoded
    bool HasCrc = false;
    bool CrcOk = true;
};

// Reads a packet cut out of the input as "<packet ...>content" (without the
// closing tag). Nothing when the opening tag is not a packet's.
std::optional<TContent> Read(const QByteArray &Packet);

// The answer envelope around Elements, with a check sum when WithCrc (the
// device answers in the form it was asked in).
QByteArray Write(const QString &Elements, bool WithCrc);

// The device is lenient where the protocol's own examples are not
// well-formed: an attribute that follows a closing quote without a blank
// gets one.
QString SeparateAttributes(const QString &Xml);

} // namespace NovitusPacket
