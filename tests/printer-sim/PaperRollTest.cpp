// Money and the protocol-free sale document that every device prints.

#include "sim/Money.h"
#include "sim/PaperRoll.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Amounts are whole grosze, so "12.30" gives 1230 and "0.5" gives 50. More than two decimals, a
// comma, an empty text or a lone dot each give nullopt.
TEST(SimMoney, AmountsAreExactGroszeAndBadTextIsRefused)
{
    const struct {
        const char *Text;
        std::optional<std::int64_t> Grosze;
    } cases[] = {
        {"12.30", 1230}, {"7", 700}, {"0.5", 50}, {"-0.05", -5},
        {"1.234", std::nullopt}, {"", std::nullopt}, {"12,30", std::nullopt}, {"1.2.3", std::nullopt},
        {"abc", std::nullopt}, {".", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseAmount(c.Text), c.Grosze) << c.Text;
    // The second argument lets a decimal comma through, so "12,30" parses here although the table
    // refuses it.
    EXPECT_EQ(ParseAmount("12,30", true), 1230);
    EXPECT_EQ(FormatAmount(-5), u"-0.05");
    EXPECT_EQ(FormatAmount(123456), u"1234.56");
    // Quantity x price rounds half away from zero; tax is taken out of gross.
    EXPECT_EQ(LineValue(*ParseQuantity("0.333"), 1500), 500);
    EXPECT_EQ(LineValue(*ParseQuantity("2.5"), 3), 8);
    // A rate of 2300 is 23.00 %. 1230 x 23 / 123 = 230 exactly, while 699 x 23 / 123 = 130.7
    // rounds to 131.
    EXPECT_EQ(TaxOfGross(1230, 2300), 230);
    EXPECT_EQ(TaxOfGross(699, 2300), 131);
}

// The sum of the letter totals must equal Total after a bill adjustment, and no letter may move by
// more than the whole adjustment. For example, three 1-grosz lines with -2 leave only 1 grosz to
// spread over A, B and C.
TEST(SimSaleDocument, AdjustmentsSpreadOverLettersAddUpToTheTotal)
{
    const struct {
        QList<std::pair<char, std::int64_t>> Lines;
        std::int64_t Adjustment;
    } cases[] = {
        {{{'A', 1000}, {'B', 500}}, -100},
        {{{'A', 1}, {'B', 1}, {'C', 1}}, -2},
        {{{'A', 333}, {'B', 333}, {'D', 334}}, 7},
        {{{'B', 12345}}, -45},
    };
    for (const auto &c : cases) {
        TSaleDocument sale;
        for (const auto &[letter, value] : c.Lines)
            sale.Lines << TSaleLine {QStringLiteral("x"), QStringLiteral("1"), value, value, QChar(letter), false};
        sale.Adjustments << TSaleAmount {QStringLiteral("Rabat"), c.Adjustment};
        std::int64_t sum = 0;
        const auto letters = sale.LetterTotals();
        for (auto v : letters)
            sum += v;
        EXPECT_EQ(sum, sale.Total());
        for (const auto &[letter, value] : c.Lines)
            EXPECT_LE(std::llabs(letters[QChar(letter)] - value), std::llabs(c.Adjustment));
    }
}

// The 35-character label leaves no room beside the amount, so the amount is expected after 34
// spaces. The 90-character text must wrap so that no output line is longer than Width.
TEST(SimPaperRoll, LongTextsWrapAtTheRollWidth)
{
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    TPaperRoll roll(&sink);
    TPaperDocument doc;
    doc.Row(QString(35, u'x'), QStringLiteral("123.45"));
    doc.Text(QString(90, u'y'));
    roll.Print(doc);
    for (const QByteArray &line : sink.data().split('\n'))
        EXPECT_LE(QString::fromUtf8(line).size(), TPaperDocument::Width);
    EXPECT_TRUE(sink.data().contains(QByteArray(34, ' ') + "123.45\n"));
    // Printed counts the one document handed to Print, however many lines it wrapped into.
    EXPECT_EQ(roll.Printed(), 1);
}

} // namespace
