/*
 * Reads and writes numbers without any locale. ScanNumber checks a point-decimal grammar and
 * collects a normalized copy, which ParseDouble hands to from_chars and ParseCurrency turns digit
 * by digit into ten-thousandths. ParseWithComma retries once with the comma that stopped the scan
 * read as the point, so StrToFloatAny, StrToFloatAnyDef and TextToCurrency accept "1,5" as well as
 * "1.5". FormatDec rounds through a 15-digit decimal form, while TruncDec and RoundMoney work on
 * the raw Currency integer.
 */
#include "core/Exception.h"
#include "core/TextUtils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsBlank(QChar Ch) { return Ch == u' ' || Ch == u'\t'; }
bool IsDigit(QChar Ch) { return Ch >= u'0' && Ch <= u'9'; }

// A decimal number with a point, optional sign and exponent, blanks allowed
// around it; no thousands separators.
struct TScan {
    bool Ok = false;
    qsizetype Stop = 0;   // first character that does not fit when !Ok
    std::string Number;   // the number without blanks and without a "+" sign
};

TScan ScanNumber(const QString& Text)
{
    TScan scan;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n && IsBlank(Text[i]))
        ++i;
    if (i < n && (Text[i] == u'+' || Text[i] == u'-')) {
        if (Text[i] == u'-')
            scan.Number += '-';
        ++i;
    }
    // Digits are counted on both sides of the point, so "5." and ".5" pass while ".", "-" or an
    // empty text fail.
    int digits = 0;
    while (i < n && IsDigit(Text[i])) {
        scan.Number += char(Text[i].unicode());
        ++i, ++digits;
    }
    if (i < n && Text[i] == u'.') {
        scan.Number += '.';
        ++i;
        while (i < n && IsDigit(Text[i])) {
            scan.Number += char(Text[i].unicode());
            ++i, ++digits;
        }
    }
    if (digits == 0) {
        // Stop marks where scanning halted, e.g. 0 for ",5", which lets ParseWithComma retry it as
        // ".5".
        scan.Stop = i;
        return scan;
    }
    if (i < n && (Text[i] == u'e' || Text[i] == u'E')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < n && (Text[j] == u'+' || Text[j] == u'-'))
            exponent += char(Text[j++].unicode());
        const qsizetype firstDigit = j;
        while (j < n && IsDigit(Text[j]))
            exponent += char(Text[j++].unicode());
        // An "e" with no digits after it, as in "1e" or "1e+", fails with Stop on the "e" itself.
        if (j == firstDigit) {
            scan.Stop = i;
            return scan;
        }
        scan.Number += exponent;
        i = j;
    }
    while (i < n && IsBlank(Text[i]))
        ++i;
    scan.Stop = i;
    scan.Ok = i == n;
    return scan;
}

std::optional<double> ParseDouble(const QString& Text)
{
    const TScan scan = ScanNumber(Text);
    if (!scan.Ok)
        return std::nullopt;
    double value = 0;
    const char* end = scan.Number.data() + scan.Number.size();
    // from_chars accepts a leading "-" but not "+", which is why the scan drops the plus sign.
    const auto [ptr, ec] = std::from_chars(scan.Number.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;   // out of the double range
    return value;
}

// Exact decimal conversion to ten-thousandths, the fifth decimal rounded half
// away from zero; a double would misround texts such as "1.00005".
std::optional<Currency> ParseCurrency(const QString& Text)
{
    const TScan scan = ScanNumber(Text);
    if (!scan.Ok)
        return std::nullopt;
    const std::string& s = scan.Number;
    size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (negative)
        ++i;
    std::string digits;
    long long scale = 4;   // power of ten that turns `digits` into ten-thousandths
    bool fraction = false;
    // Digits are gathered without the point, and each fractional digit lowers scale by one: "12.5"
    // gives digits "125" and scale 3, i.e. 125000 ten-thousandths.
    for (; i < s.size() && s[i] != 'e'; ++i) {
        if (s[i] == '.') {
            fraction = true;
            continue;
        }
        digits += s[i];
        if (fraction)
            --scale;
    }
    if (i < s.size()) {
        // Saturate huge exponents: they overflow or vanish either way.
        long long exponent = 0;
        size_t j = i + 1;
        const bool expNegative = j < s.size() && s[j] == '-';
        if (j < s.size() && (s[j] == '-' || s[j] == '+'))
            ++j;
        for (; j < s.size(); ++j)
            exponent = std::min(exponent * 10 + (s[j] - '0'), 100000LL);
        scale += expNegative ? -exponent : exponent;
    }
    // Leading zeros are stripped so they do not count toward the 19-digit limit; an all-zero
    // number leaves digits empty.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));

    constexpr __int128 limit = std::numeric_limits<std::int64_t>::max();
    __int128 raw = 0;
    if (scale >= 0) {
        // At most 19 digits reach raw, so the __int128 accumulation cannot overflow before the
        // limit test. Empty digits (zero) skip the test, so a zero with any exponent passes.
        if (!digits.empty() && qsizetype(digits.size()) + scale > 19)
            return std::nullopt;
        for (const char d : digits)
            raw = raw * 10 + (d - '0');
        // Stopping once raw is zero spares a zero mantissa a loop of up to 100000 rounds.
        for (long long k = 0; k < scale && raw != 0; ++k)
            raw *= 10;
    } else {
        // keep is how many digits survive as whole ten-thousandths: "1.00005" has digits "100005",
        // scale -1 and keep 5, so raw is 10000 and the next digit "5" rounds it to 10001.
        const long long keep = qsizetype(digits.size()) + scale;
        if (keep > 19)
            return std::nullopt;
        for (long long k = 0; k < keep; ++k)
            raw = raw * 10 + (digits[k] - '0');
        // With keep 0 only the first digit decides, so "0.00005" becomes 1; a negative keep leaves
        // raw 0.
        if (keep >= 0 && keep < qsizetype(digits.size()) && digits[keep] >= '5')
            ++raw;
    }
    if (raw > limit)
        return std::nullopt;
    return Currency::FromRaw(std::int64_t(negative ? -raw : raw));
}

// A point-or-comma number read by Parse: the whole text as it stands, or
// with the comma that stopped the first attempt read as the decimal point.
template <class TParse>
auto ParseWithComma(const QString& Text, TParse Parse) -> decltype(Parse(Text))
{
    const TScan scan = ScanNumber(Text);
    if (scan.Ok)
        return Parse(Text);
    // Only the character at Stop is swapped: "1,5" becomes "1.5", but "1.234,5" becomes "1.234.5"
    // and fails.
    if (scan.Stop < Text.size() && Text[scan.Stop] == u',') {
        QString second = Text;
        second[scan.Stop] = u'.';
        return Parse(second);
    }
    return std::nullopt;
}

std::optional<double> ParseFloatAny(const QString& Text)
{
    return ParseWithComma(Text, ParseDouble);
}

} // namespace

QString FormatDec(int Decimals, double Value)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    Decimals = std::max(Decimals, 0);

    // Round the shortest faithful decimal form (15 significant digits), not
    // the binary value: 1.005 is stored as 1.00499999..., but is 1.01 here.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(Value),
                                      std::chars_format::scientific, 14);
    // The text has the form "1.00500000000000e+00"; digits joins the leading digit and the 14
    // after the point, and exponent is read after the "e".
    const std::string text(buffer, result.ptr);
    const std::string digits = text.substr(0, 1) + text.substr(2, 14);
    const int exponent = std::atoi(text.c_str() + text.find('e') + 1);

    // `kept` becomes |Value| * 10^Decimals rounded half away from zero.
    const long long keep = exponent + 1LL + Decimals;
    std::string kept;
    char next = '0';
    if (keep >= 0) {
        kept = digits.substr(0, size_t(std::min<long long>(keep, 15)));
        kept.resize(size_t(keep), '0');
        if (keep < 15)
            next = digits[size_t(keep)];
    }
    if (next >= '5') {
        int k = int(kept.size()) - 1;
        for (; k >= 0 && kept[size_t(k)] == '9'; --k)
            kept[size_t(k)] = '0';
        if (k >= 0)
            ++kept[size_t(k)];
        else
            kept.insert(kept.begin(), '1');
    }
    // Small values get leading zeros: 0.006 with Decimals 2 has keep 0, rounds the empty kept up
    // to "1", pads it to "001" and prints "0.01".
    if (kept.size() < size_t(Decimals) + 1)
        kept.insert(0, size_t(Decimals) + 1 - kept.size(), '0');
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    // A value that rounds to all zeros prints without a minus sign, so -0.001 gives "0.00", not
    // "-0.00".
    std::string out = (Value < 0 && !zero) ? "-" : "";
    out += kept.substr(0, kept.size() - size_t(Decimals));
    if (Decimals > 0)
        out += '.' + kept.substr(kept.size() - size_t(Decimals));
    return QString::fromLatin1(out);
}

Currency TruncDec(Currency Value, int Decimals)
{
    if (Decimals >= 4)
        return Value;
    std::int64_t step = Currency::Scale;
    for (int d = std::max(Decimals, 0); d > 0; --d)
        step /= 10;
    // Integer division truncates toward zero, so with Decimals 0 both 1.9 and -1.9 lose their
    // fraction, giving 1 and -1.
    return Currency::FromRaw(Value.Raw() / step * step);
}

Currency RoundMoney(Currency Value)
{
    // Integer arithmetic on ten-thousandths: exact, and no overflow even at
    // the ends of the range.
    std::int64_t cents = Value.Raw() / 100;
    const std::int64_t rest = Value.Raw() % 100;
    // The C++ remainder keeps the sign of Raw, so Raw -12350 gives cents -123 and rest -50, which
    // rounds away from zero to -124.
    if (rest >= 50)
        ++cents;
    else if (rest <= -50)
        --cents;
    return Currency::FromRaw(cents * 100);
}

double StrToFloatAnyDef(const QString& Text, double Default)
{
    return ParseFloatAny(Text).value_or(Default);
}

double StrToFloatAny(const QString& Text)
{
    if (const auto value = ParseFloatAny(Text))
        return *value;
    throw Exception(QStringLiteral("StrToFloat invalid Float value ") + Text);
}

std::optional<Currency> TextToCurrency(const QString& Text)
{
    return ParseWithComma(Text, ParseCurrency);
}

Currency StrToCurrAny(const QString& Text)
{
    if (const auto value = ParseCurrency(Text))
        return *value;
    // Every comma becomes a point, unlike ParseWithComma which swaps only one: "1,5" reads as 1.5,
    // but "1,234,5" becomes "1.234.5" and fails.
    QString second = Text;
    if (second.contains(u','))
        second.replace(u',', u'.');
    else
        second.replace(u'.', u',');
    if (const auto value = ParseCurrency(second))
        return *value;
    throw Exception(QStringLiteral("\"%1\" is an invalid float").arg(second));
}
