/*
 * Tests number text and money helpers. FormatDec prints with a point whatever the locale and
 * rounds half away from zero. TruncDec and RoundMoney work on Currency, StrToFloatAny and
 * StrToCurrAny read text, and TextToCurrency reads text straight to ten-thousandths.
 * MultiplyRounded rounds a product only once. Currency values are compared by their raw count of
 * ten-thousandths, so 12.34 is 123400.
 */
#include "core/Exception.h"
#include "core/TextUtils.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

TEST(FormatDec, RoundsTheDecimalFormHalfAwayFromZeroWithAPoint)
{
    // A comma-decimal default locale must not leak into printer amounts.
    const QLocale previous;
    // Polish uses a comma as the decimal separator, so any output that depends on the locale would
    // show here; the previous default is restored at the end.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    struct Case { int decimals; double value; const char* text; };
    // Values such as 1.005 and 2.675 sit just below the half in binary yet round up, so the
    // rounding works on the decimal form. -0.001 prints as 0.00 with no minus sign, and a negative
    // decimal count acts as zero.
    const Case cases[] = {
        {2, 12.5, "12.50"}, {3, 2, "2.000"}, {2, -0.5, "-0.50"},
        {2, 1.005, "1.01"}, {2, -1.005, "-1.01"}, {2, 2.675, "2.68"}, {2, 1.0049, "1.00"},
        {2, 9.995, "10.00"}, {2, 999.999, "1000.00"},
        {0, 2.5, "3"}, {0, -2.5, "-3"}, {0, 0.4, "0"}, {-1, 12.4, "12"},
        {2, 0, "0.00"}, {2, -0.001, "0.00"}, {2, 0.005, "0.01"}, {4, 0.00005, "0.0001"},
        {3, 1234567.8915, "1234567.892"}, {2, 1e15, "1000000000000000.00"},
        {2, 0.1 + 0.2, "0.30"}, {6, 1.0 / 3, "0.333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDec(c.decimals, c.value), QString::fromLatin1(c.text)) << c.decimals << " " << c.value;
    QLocale::setDefault(previous);
}

TEST(MoneyRounding, TruncatesAndRoundsTenThousandthsExactly)
{
    const auto money = [](double v) { return Currency::FromDouble(v); };
    struct Case { double value; int decimals; double truncated; };
    // Truncation goes toward zero. A negative decimal count acts as zero, and counts beyond four
    // leave the value unchanged.
    const Case truncations[] = {
        {12.345, 2, 12.34}, {-1.239, 2, -1.23}, {0.999, 2, 0.99}, {1.2399, 3, 1.239},
        {12.9, 0, 12}, {-12.9, 0, -12}, {7.5, -2, 7}, {1.2345, 4, 1.2345}, {1.2345, 9, 1.2345},
    };
    for (const auto& c : truncations)
        EXPECT_EQ(TruncDec(money(c.value), c.decimals), money(c.truncated)) << c.value << " " << c.decimals;

    struct Rounding { double value; double rounded; };
    // RoundMoney rounds to two decimals, half away from zero, so -0.005 becomes -0.01 and 0.0049
    // becomes 0.
    const Rounding roundings[] = {
        {2.345, 2.35}, {-2.345, -2.35}, {0.999, 1.00}, {2.3449, 2.34}, {-0.005, -0.01},
        {0.0049, 0}, {-0.0049, 0}, {10, 10},
    };
    for (const auto& c : roundings)
        EXPECT_EQ(RoundMoney(money(c.value)), money(c.rounded)) << c.value;

    // No overflow at the ends of the range.
    const auto max = std::numeric_limits<std::int64_t>::max();
    // The maximum raw value ends in ...807, so rounding goes down to ...800 and must not overflow
    // on the way.
    EXPECT_EQ(RoundMoney(Currency::FromRaw(max)).Raw(), max / 100 * 100);
    EXPECT_EQ(RoundMoney(Currency::FromRaw(-max)).Raw(), -max / 100 * 100);
}

TEST(StrToFloatAny, AcceptsAPointOrOneCommaAsSeparator)
{
    struct Case { const char* text; double value; };
    // One point or one comma may separate the fraction, and an exponent is allowed. Grouping, a
    // second separator, hex, nan, inf and out-of-range exponents all give the default.
    const Case cases[] = {
        {"12,50", 12.5}, {"1,5", 1.5}, {"-3.25", -3.25}, {"+2", 2}, {".5", 0.5}, {"7.", 7},
        {"1e3", 1000}, {"1,5e2", 150}, {"2.5E-1", 0.25}, {" 7 ", 7},
        // What falls back to the default.
        {"1.234,5", -1}, {"1,2,3", -1}, {"", -1}, {"abc", -1}, {"1 000", -1}, {"1e", -1},
        {"1e999", -1}, {"nan", -1}, {"inf", -1}, {"0x10", -1}, {",", -1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatAnyDef(QString::fromUtf8(c.text), -1), c.value) << c.text;

    EXPECT_DOUBLE_EQ(StrToFloatAny(QStringLiteral("12,5")), 12.5);
    try {
        StrToFloatAny(QStringLiteral("abc"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("StrToFloat invalid Float value abc"));
    }
}

TEST(StrToCurrAny, ParsesExactlyToTenThousandths)
{
    struct Case { const char* text; std::int64_t raw; };
    // 1.00005 rounds half away from zero to 10001 raw units, and the largest text maps exactly to
    // the 64-bit maximum, which a double cannot hold.
    const Case cases[] = {
        {"12.34", 123400}, {"12,34", 123400}, {"-0,5", -5000}, {"1.00005", 10001}, {"-1.00005", -10001},
        {"1.00004999", 10000}, {"0.00004", 0}, {"1e2", 1000000}, {"12.5e-1", 12500},
        {"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToCurrAny(QString::fromLatin1(c.text)).Raw(), c.raw) << c.text;

    // The error names the text of the second attempt.
    struct Bad { const char* text; const char* message; };
    // As the messages show, the second attempt turns a comma into a point, or points into commas
    // when there is no comma. That is why 1.2.3 is reported as 1,2,3.
    const Bad bad[] = {
        {"1.234,5", "\"1.234.5\" is an invalid float"},
        {"abc", "\"abc\" is an invalid float"},
        {"1.2.3", "\"1,2,3\" is an invalid float"},
        {"922337203685477.5808", "\"922337203685477,5808\" is an invalid float"},
        {"1e30", "\"1e30\" is an invalid float"},
        {"", "\"\" is an invalid float"},
    };
    for (const auto& c : bad) {
        try {
            StrToCurrAny(QString::fromLatin1(c.text));
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }
}

TEST(TextToCurrency, ReadsWhatStrToFloatAnyReadsExactly)
{
    struct Case { const char* text; std::optional<std::int64_t> raw; };
    const Case cases[] = {
        {"2,5", 25000}, {"0.125", 1250}, {" 3.99 ", 39900}, {"1,5e2", 1500000}, {"0.12345", 1235},
        {"-1", -10000}, {"6.49", 64900},
        // A double would carry 99999999999.99 and 1e300 only roughly, or not at all.
        {"99999999999.99", 999999999999900}, {"1e300", std::nullopt},
        {"1.234,5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Currency> value = TextToCurrency(QString::fromUtf8(c.text));
        ASSERT_EQ(value.has_value(), c.raw.has_value()) << c.text;
        if (value) {
            EXPECT_EQ(value->Raw(), *c.raw) << c.text;
        }
    }
}

TEST(MoneyRounding, ProductsRoundOnceAtTheEnd)
{
    const auto money = [](const char* text) { return StrToCurrAny(QString::fromLatin1(text)); };
    struct Case { const char* a; const char* b; int decimals; const char* product; };
    // For example, 2.5 x 3.99 is 9.975, which rounds to 9.98 at two places and is kept whole at
    // four; 3 x 1.333 is 3.999, which gives 4.00.
    const Case cases[] = {
        {"2.5", "3.99", 2, "9.98"}, {"3", "1.333", 2, "4.00"}, {"0.125", "40", 2, "5.00"},
        // Rounded to four decimals first this would be 1.0050, then 1.01.
        {"0.199", "5.05", 2, "1.00"},
        {"-2.5", "3.99", 2, "-9.98"}, {"2.5", "3.99", 4, "9.975"}, {"0.35", "39.9", 2, "13.97"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MultiplyRounded(money(c.a), money(c.b), c.decimals), money(c.product)) << c.a << " x " << c.b;
    // Beyond the range the product is held at its end, never wrapped round.
    const Currency Big = Currency::FromRaw(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(MultiplyRounded(Big, Big, 2).Raw(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(MultiplyRounded(-Big, Big, 2).Raw(), -std::numeric_limits<std::int64_t>::max());
}
