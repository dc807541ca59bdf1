/*
 * Turns the raw fields of a parsed Posnet request into typed values, and formats dates for
 * answers. Every typed getter goes through Raw, which throws the MandatoryField failure when the
 * field is absent. A value that does not fit its type throws Conversion, and both failures carry
 * the field name. The overloads with a default check Has first, so only a field that is present
 * but malformed can make them fail.
 */
#include "devices/posnet/PosnetArgs.h"

#include <QRegularExpression>

QByteArray PosnetDateTime(const QDateTime &T)
{
    return T.toString(QStringLiteral("yyyy-MM-dd;HH:mm")).toLatin1();
}

QByteArray PosnetIsoDateTime(const QDateTime &T)
{
    // offsetFromUtc is in seconds, so it is turned into minutes and then split into hours and
    // minutes: 7200 s gives 120 min and "+02:00", and -5400 s gives "-01:30".
    const int offset = T.offsetFromUtc() / 60;
    return (T.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
            + QStringLiteral("%1%2:%3")
                  .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                  .arg(std::abs(offset) / 60, 2, 10, QChar(u'0'))
                  .arg(std::abs(offset) % 60, 2, 10, QChar(u'0')))
        .toLatin1();
}

QByteArray TPosnetArgs::Raw(const char *Key) const
{
    const auto value = FRequest.Field(Key);
    if (!value)
        Fail(PosnetFrame::MandatoryField, Key);
    return *value;
}

void TPosnetArgs::Fail(int Code, const char *Key)
{
    throw TPosnetFailure {Code, QByteArray(Key)};
}

QString TPosnetArgs::Text(const char *Key) const
{
    return DecodePosnetText(Raw(Key), FPage);
}

QString TPosnetArgs::Text(const char *Key, const QString &Default) const
{
    return Has(Key) ? Text(Key) : Default;
}

std::int64_t TPosnetArgs::Amount(const char *Key) const
{
    // An optional minus and at most fifteen digits keep the value well inside what toLongLong
    // reads without overflow; "12.34", "+5" and an empty field are refused.
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,15}$"));
    const QByteArray raw = Raw(Key);
    if (!whole.match(QString::fromLatin1(raw)).hasMatch())
        Fail(PosnetFrame::Conversion, Key);
    return raw.toLongLong();
}

std::optional<std::int64_t> TPosnetArgs::OptionalAmount(const char *Key) const
{
    return Has(Key) ? std::optional<std::int64_t>(Amount(Key)) : std::nullopt;
}

TQuantity TPosnetArgs::Number(const char *Key) const
{
    QByteArray raw = Raw(Key);
    // A comma before the fraction becomes a dot, so "1,5" and "1.5" reach ParseQuantity in the
    // same form.
    raw.replace(',', '.');
    const auto q = ParseQuantity(raw);
    if (!q)
        Fail(PosnetFrame::Conversion, Key);
    return *q;
}

TQuantity TPosnetArgs::Number(const char *Key, const QByteArray &Default) const
{
    // The default is dereferenced unchecked, so each caller must pass a string ParseQuantity
    // accepts.
    return Has(Key) ? Number(Key) : *ParseQuantity(Default);
}

int TPosnetArgs::Integer(const char *Key) const
{
    const TQuantity q = Number(Key);
    // The quantity is refused when Scale is non-zero or Digits falls outside ±2147483647, so the
    // int cast below cannot overflow.
    if (q.Scale != 0 || q.Digits > 2147483647 || q.Digits < -2147483647)
        Fail(PosnetFrame::Conversion, Key);
    return int(q.Digits);
}

int TPosnetArgs::Integer(const char *Key, int Default) const
{
    return Has(Key) ? Integer(Key) : Default;
}

bool TPosnetArgs::Bool(const char *Key) const
{
    const QByteArray raw = Raw(Key);
    if (raw == "1" || raw == "t" || raw == "T" || raw == "Y" || raw == "y")
        return true;
    if (raw == "0" || raw == "n" || raw == "N")
        return false;
    // Any other text, the empty field included, is a conversion error; Fail never returns, so no
    // value is needed after it.
    Fail(PosnetFrame::Conversion, Key);
}

bool TPosnetArgs::Bool(const char *Key, bool Default) const
{
    return Has(Key) ? Bool(Key) : Default;
}

QDate TPosnetArgs::Date(const char *Key) const
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{4})[-./]([0-9]{2})[-./]([0-9]{2})$"));
    const auto m = shape.match(QString::fromLatin1(Raw(Key)));
    // The shape alone does not make a real date: "2023-02-30" matches but gives an invalid QDate,
    // and it is refused just like a mismatch.
    const QDate d = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    if (!d.isValid())
        Fail(PosnetFrame::Conversion, Key);
    return d;
}

QDateTime TPosnetArgs::DateTime(const char *Key) const
{
    static const QRegularExpression shape(
        QStringLiteral("^([0-9]{4})[-./]([0-9]{2})[-./]([0-9]{2})[, ;]([0-9]{2}):([0-9]{2})$"));
    const auto m = shape.match(QString::fromLatin1(Raw(Key)));
    const QDateTime t = m.hasMatch()
        ? QDateTime(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                    QTime(m.captured(4).toInt(), m.captured(5).toInt()))
        : QDateTime();
    // An impossible time such as "25:00" or an impossible date leaves the QDateTime invalid and is
    // refused.
    if (!t.isValid())
        Fail(PosnetFrame::Conversion, Key);
    return t;
}
