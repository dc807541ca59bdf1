/*
 * Reads and writes Posnet frames. Parse checks the CRC and splits the bytes between STX and ETX
 * into a mnemonic, an optional token and two-letter parameters. Answer and Refusal build reply
 * bodies, and Frame wraps each body in STX, "#", the CRC and ETX. Parse records the token before
 * any check can fail, so Refusal can echo it even for a frame with a bad or missing check sum. Crc
 * is the one checksum routine shared by reading and writing.
 */
#include "devices/posnet/PosnetFrame.h"

namespace {

constexpr char Stx = 2;
constexpr char Etx = 3;

// True only for a non-empty run of ASCII digits, so "@" alone never passes as a token.
bool Digits(const QByteArray &Text)
{
    for (const char c : Text)
        if (c < '0' || c > '9')
            return false;
    return !Text.isEmpty();
}

} // namespace

// Linear search; when a key was sent twice, the first occurrence wins.
std::optional<QByteArray> TPosnetRequest::Field(const char *Key) const
{
    for (const auto &f : Fields)
        if (f.first == Key)
            return f.second;
    return std::nullopt;
}

QByteArray PosnetFrame::Crc(const QByteArray &Body)
{
    // Bit-by-bit CRC, most significant bit first: each byte is XORed into the high byte, then
    // eight shifts XOR in 0x1021 whenever the top bit falls out.
    quint16 crc = 0;
    for (const char c : Body) {
        crc ^= quint16(quint8(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    // QByteArray::number drops leading zeros, so rightJustified restores four digits; for example
    // 0xAB becomes "00AB".
    return QByteArray::number(crc, 16).toUpper().rightJustified(4, '0');
}

QByteArray PosnetFrame::Frame(const QByteArray &Body)
{
    return Stx + Body + '#' + Crc(Body) + Etx;
}

std::optional<TPosnetFailure> PosnetFrame::Parse(const QByteArray &Content, TPosnetRequest &Request)
{
    // lastIndexOf, so a "#" inside a parameter value stays in the body and only the last one
    // starts the check sum.
    const qsizetype mark = Content.lastIndexOf('#');
    const QByteArray body = mark < 0 ? Content : Content.left(mark);
    QList<QByteArray> items = body.split('\t');
    Request.Name = items.takeFirst();
    // The last parameter may end at "#" without its TAB.
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    // A well-formed token comes back in the answer, also in a refusal.
    for (const QByteArray &item : std::as_const(items))
        if (item.startsWith('@') && item.size() == 5 && Digits(item.mid(1)) && Request.Token.isEmpty())
            Request.Token = item;
    // Checked only after the token scan, so even this refusal carries the token back.
    if (mark < 0)
        return TPosnetFailure {NoCrc, {}};
    // The received digits are upper-cased first, so a lower-case hexadecimal check sum is
    // accepted.
    if (Content.mid(mark + 1).toUpper() != Crc(body))
        return TPosnetFailure {CrcInvalid, {}};
    // Tokens are skipped here: a second well-formed token is ignored, but any malformed "@" item
    // fails the frame.
    for (const QByteArray &item : std::as_const(items)) {
        if (item.startsWith('@')) {
            if (item.size() != 5 || !Digits(item.mid(1)))
                return TPosnetFailure {TokenInvalid, {}};
            continue;
        }
        // An empty parameter (two TABs in a row) or one without a mnemonic.
        if (item.size() < 2)
            return TPosnetFailure {FieldInvalid, item};
        // The first two bytes are the mnemonic and the rest is the value, which may be empty; "na"
        // alone gives an empty value.
        Request.Fields.append({item.left(2), item.mid(2)});
    }
    return std::nullopt;
}

QByteArray PosnetFrame::Answer(const TPosnetRequest &Request, const TPosnetFields &Fields)
{
    // Every item, the last included, ends with a TAB before the "#".
    QByteArray body = Request.Name + '\t';
    if (!Request.Token.isEmpty())
        body += Request.Token + '\t';
    for (const auto &f : Fields)
        body += f.first + f.second + '\t';
    return Frame(body);
}

QByteArray PosnetFrame::Refusal(const TPosnetRequest &Request, const TPosnetFailure &Failure, bool Recognised)
{
    const QByteArray token = Request.Token.isEmpty() ? QByteArray() : Request.Token + '\t';
    const QByteArray code = '?' + QByteArray::number(Failure.Code) + '\t';
    // Codes above NoCrc are execution errors and keep the command's mnemonic at the head. Frame
    // errors start with ERR instead.
    if (Failure.Code > NoCrc)
        return Frame(Request.Name + '\t' + token + code);
    QByteArray body = "ERR\t" + token + code;
    // cm is added only when the caller says the mnemonic was recognised, and fd only when the
    // failure names a parameter.
    if (Recognised) {
        body += "cm" + Request.Name + '\t';
        if (!Failure.Field.isEmpty())
            body += "fd" + Failure.Field + '\t';
    }
    return Frame(body);
}
