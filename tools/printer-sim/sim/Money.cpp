/*
 * Converts driver text into exact integer amounts and quantities and does the rounding arithmetic
 * on them. ParseDecimal underlies both parsers: it reads digits with one optional point into an
 * integer and a scale. ParseAmount rescales to grosze, while quantities keep their scale until
 * LineValue divides it out. Every division rounds half away from zero, in 128-bit arithmetic.
 */
#include "sim/Money.h"

#include <QStringDecoder>
#include <cstdlib>

namespace {

// Digits with at most one point; returns the digits and their scale.
std::optional<TQuantity> ParseDecimal(const QByteArray &Text, char Point)
{
    QByteArray t = Text.trimmed();
    bool negative = false;
    if (t.startsWith('-')) {
        negative = true;
        t.remove(0, 1);
    }
    // At most 18 characters keep the digits within int64, since eighteen nines still fit; empty or
    // sign-only text is refused here.
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    TQuantity q;
    bool seenPoint = false;
    bool seenDigit = false;
    for (char c : t) {
        // A second point is neither the first point nor a digit, so "1.2.3" fails in the last
        // branch.
        if (c == Point && !seenPoint) {
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            seenDigit = true;
            q.Digits = q.Digits * 10 + (c - '0');
            if (seenPoint)
                ++q.Scale;
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    if (negative)
        q.Digits = -q.Digits;
    // Text keeps the trimmed input with its sign, not a form rebuilt from the digits.
    q.Text = QString::fromLatin1(Text.trimmed());
    return q;
}

std::int64_t Pow10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// a / b rounded half away from zero (b > 0); wide so that quantity x price
// cannot overflow.
std::int64_t DivRound(__int128 a, __int128 b)
{
    const __int128 abs = a < 0 ? -a : a;
    const __int128 q = abs / b;
    // Rounds up when the remainder is at least half of b: 2025 / 10 gives 202 with remainder 5,
    // and 10 >= 10, so 203; the sign is put back afterwards, so -2025 gives -203.
    const __int128 m = ((abs % b) * 2 >= b) ? q + 1 : q;
    return std::int64_t(a < 0 ? -m : m);
}

} // namespace

std::optional<std::int64_t> ParseAmount(const QByteArray &Text, bool Comma)
{
    QByteArray t = Text;
    // With Comma set, both a comma and a point count as the point; "1,2.3" then has two points and
    // fails.
    if (Comma)
        t.replace(',', '.');
    const auto q = ParseDecimal(t, '.');
    if (!q || q->Scale > 2)
        return std::nullopt;
    // "12.3" gives digits 123 at scale 1, times 10 makes 1230 grosze; "7" makes 700. More than two
    // decimals is refused rather than rounded.
    return q->Digits * Pow10(2 - q->Scale);
}

QString FormatAmount(std::int64_t Grosze, QChar Point)
{
    const std::int64_t a = std::llabs(Grosze);
    return QStringLiteral("%1%2%3%4")
        .arg(Grosze < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(Point)
        .arg(a % 100, 2, 10, QChar(u'0'));
}

std::optional<TQuantity> ParseQuantity(const QByteArray &Text)
{
    const auto q = ParseDecimal(Text, '.');
    if (!q || q->Scale > 6)
        return std::nullopt;
    return q;
}

std::int64_t LineValue(const TQuantity &Quantity, std::int64_t Price)
{
    // Quantity "1.5" (15, scale 1) at 999 grosze: 14985 / 10 = 1498.5, which rounds to 1499.
    return DivRound(__int128(Quantity.Digits) * Price, Pow10(Quantity.Scale));
}

std::int64_t PercentOf(std::int64_t Amount, int Hundredths)
{
    return DivRound(__int128(Amount) * Hundredths, 10000);
}

std::int64_t TaxOfGross(std::int64_t Gross, int RateHundredths)
{
    // The tax inside a gross price is gross x rate / (100 % + rate): 12300 at 2300 gives 12300 x
    // 2300 / 12300 = 2300.
    return DivRound(__int128(Gross) * RateHundredths, 10000 + RateHundredths);
}

QString DeviceText(const QByteArray &Bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = utf8.decode(Bytes);
    // Any invalid UTF-8 sequence makes the whole text read as Latin-1.
    return utf8.hasError() ? QString::fromLatin1(Bytes) : s;
}
