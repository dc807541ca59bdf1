/*
 * Builds and reads the Novitus packet envelope. Read splits the opening tag from the content and
 * checks an optional CRC against the raw content bytes. It then decodes those bytes from
 * Windows-1250. Write encodes an answer the same way and wraps it in a packet, adding a matching
 * CRC when asked. SeparateAttributes inserts a missing blank between attributes that follow one
 * another directly.
 */
#include "devices/novitus/NovitusPacket.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <zlib.h>

QByteArray NovitusPacket::Crc(const QByteArray &Bytes)
{
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(Bytes.constData()), uInt(Bytes.size()));
    // The hex text is unpadded at first, so it is padded afterwards: a CRC of 0x00AB12CD gives
    // "AB12CD", which becomes "00AB12CD".
    return QByteArray::number(quint32(crc), 16).toUpper().rightJustified(8, '0');
}

std::optional<NovitusPacket::TContent> NovitusPacket::Read(const QByteArray &Packet)
{
    // The pattern is static so it compiles once. It is matched against the tag text before '>', so
    // "<packet crc='1a2b'" matches with "1a2b" captured, while any other attribute or name fails.
    static const QRegularExpression openTag(
        QStringLiteral("^<packet(?:\\s+crc\\s*=\\s*[\"']([0-9A-Fa-f]{1,8})[\"'])?\\s*$"));
    // The first '>' ends the opening tag; without one the input holds no complete tag and nothing
    // is read.
    const qsizetype tagEnd = Packet.indexOf('>');
    if (tagEnd < 0)
        return std::nullopt;
    const auto match = openTag.match(QString::fromLatin1(Packet.left(tagEnd)));
    if (!match.hasMatch())
        return std::nullopt;
    const QByteArray content = Packet.mid(tagEnd + 1);
    TContent c;
    c.HasCrc = match.hasCaptured(1);
    // Both sides are normalised to eight upper-case digits, so "1a2b" equals "00001A2B". A packet
    // without a crc counts as correct.
    c.CrcOk = !c.HasCrc || match.captured(1).toLatin1().toUpper().rightJustified(8, '0') == Crc(content);
    QStringDecoder windows1250("windows-1250");
    c.Commands = windows1250.decode(content);
    return c;
}

QByteArray NovitusPacket::Write(const QString &Elements, bool WithCrc)
{
    QStringEncoder windows1250("windows-1250");
    const QByteArray content = windows1250.encode(Elements);
    // The CRC covers exactly the encoded bytes placed between the tags, the same bytes Read checks
    // on the way in.
    return (WithCrc ? "<packet crc=\"" + Crc(content) + "\">" : QByteArray("<packet>")) + content + "</packet>";
}

QString NovitusPacket::SeparateAttributes(const QString &Xml)
{
    QString out;
    out.reserve(Xml.size() + 16);
    bool inTag = false;
    QChar quote;
    for (qsizetype i = 0; i < Xml.size(); ++i) {
        const QChar c = Xml[i];
        out += c;
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
                // After a closing quote, a following letter or underscore starts another
                // attribute, so a blank is put in: a="1"b="2" becomes a="1" b="2".
                if (i + 1 < Xml.size() && (Xml[i + 1].isLetter() || Xml[i + 1] == u'_'))
                    out += u' ';
            }
        } else if (inTag && (c == u'"' || c == u'\'')) {
            // Quotes count only inside a tag, so an apostrophe in element text does not open a
            // value.
            quote = c;
        } else if (c == u'<') {
            inTag = true;
        } else if (c == u'>') {
            inTag = false;
        }
    }
    return out;
}
