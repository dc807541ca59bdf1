// The Thermal and Emar devices, driven with frames written out by hand
// (bodies with their check codes: 255 XOR every byte of the body).

#include "SimTestSupport.h"

#include "devices/thermal/EmarDevice.h"
#include "devices/thermal/ThermalDevice.h"
#include "sim/PaperRoll.h"

#include <QBuffer>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Each test has one device writing to a paper roll backed by an in-memory buffer, so the printed
// text can be searched afterwards.
class ThermalDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The buffer must be open for writing before the roll prints into it.
        FSink.open(QIODevice::WriteOnly);
        NewDevice();
    }

    // Swaps only the device. FPaper and FSink live on, so paper printed by earlier devices stays
    // in FSink.
    void NewDevice() { FDevice = std::make_unique<TThermalDevice>(FPaper); }

    // The device's answer to one frame.
    QByteArray Send(const QByteArray &Body, TSimDevice *Device = nullptr)
    {
        QByteArray pending = Frame(Body);
        // Take consumes the bytes of a complete frame from pending and returns the answer, which
        // is empty for commands that do not reply. Both checks demand a whole frame taken in one
        // call, with nothing left over.
        const auto answer = (Device ? Device : FDevice.get())->Take(pending);
        EXPECT_TRUE(answer.has_value());
        EXPECT_TRUE(pending.isEmpty());
        return answer.value_or(QByteArray());
    }

    // The fields of a "1#X" answer, split at Separator.
    QList<QByteArray> Fields(const QByteArray &Body, char Separator, TSimDevice *Device = nullptr)
    {
        const QByteArray a = Send(Body, Device);
        EXPECT_TRUE(a.startsWith("\x1bP1#X") && a.endsWith("\x1b\\")) << a.toStdString();
        return a.mid(5, a.size() - 7).split(Separator);
    }

    // The error code that a command leaves, read back with "23#s".
    int Run(const QByteArray &Body, TSimDevice *Device = nullptr)
    {
        // The command itself must give no answer. Its outcome is read back only through the error
        // field of "23#s".
        EXPECT_TRUE(Send(Body, Device).isEmpty());
        return Fields("23#s", ';', Device).value(0).toInt();
    }

    // The third ';' field of the "100;0#s" answer is "1" while a transaction is open.
    bool InTransaction() { return Fields("100;0#s", ';').value(2) == "1"; }

    // Fields of the status answer after its first "/": rates A-G, receipt
    // counter, sales A-G, cash, unique number.
    QList<QByteArray> Status()
    {
        const QByteArray a = Send("23#s");
        return a.mid(a.indexOf('/') + 1).chopped(2).split('/');
    }

    bool PaperHas(const QString &Left, const QString &Right)
    {
        const QString text = QString::fromUtf8(FSink.data());
        // Matches a whole line: Left at the start of the text or after '\n', then one or more
        // spaces, then Right and '\n'. Both parts are escaped, so '.' and '%' match literally.
        return text.contains(QRegularExpression(QStringLiteral("(^|\\n)%1 +%2\\n")
                                                    .arg(QRegularExpression::escape(Left), QRegularExpression::escape(Right))));
    }

    QBuffer FSink;
    TPaperRoll FPaper {&FSink};
    std::unique_ptr<TThermalDevice> FDevice;
};

// The receipt of 2 x Chleb at 3.50 (B) and Maslo at 6.99 (A), paid 20.00
// in cash by cashier Anna at checkout 1.
const QList<QByteArray> Receipt {
    "0#pAnna\r1\r8D",
    "0$h83",
    "1$lChleb\r2.00\rB/3.50/7.00/B6",
    "2$lMaslo\r1.00\rA/6.99/6.99/A8",
    "1;0$b20.00/Gotowka\rC3",
    "0;3;1;0;0;0;0;0;1;1;0;0;$y1\rAnna\r0\rGotowka\r13.99/0.00/0.00/0.00/20.00/6.01/C8",
    "20;30$zTEST/14/12/2026\rAF",
    "28;0$zA0",
};

TEST(ThermalCheckCode, TwoDigitsForThermalOneOrTwoForEmar)
{
    // The expectations show that the code is the same on both devices when its value has two hex
    // digits.
    EXPECT_EQ(TThermalDevice::CheckCode("0$e"), "8E");
    EXPECT_EQ(TEmarDevice::CheckCode("0$e"), "8E");
    // 255 XOR 0xF5 is 0x0A: Thermal keeps the leading zero as "0A", Emar writes "A".
    EXPECT_EQ(TThermalDevice::CheckCode("\xf5"), "0A");
    EXPECT_EQ(TEmarDevice::CheckCode("\xf5"), "A");
}

TEST_F(ThermalDeviceTest, ChecksTheCheckCodeOfEveryCommandThatCarriesOne)
{
    const struct {
        QByteArray Body;
        int Error;
    } cases[] = {
        {"1#e88", 0},
        {"1#e89", 2},
        {"1#e", 2},          // no code at all
        {"0$e8e", 0},        // lower-case digits are read too
        {"#r", 2},
    };
    // Run also reads the error back, so each case checks the code left by the command, not an
    // answer.
    for (const auto &c : cases)
        EXPECT_EQ(Run(c.Body), c.Error) << c.Body.toStdString();
    // Queries carry no check code and are answered as they are.
    EXPECT_EQ(Send("#v"), QByteArray("\x1bP1#XTHERMAL SIM/1.00\x1b\\"));

    // A header with bytes of 128 or more has the XOR 1: Thermal writes it
    // "01", Emar "1", and each device takes only its own form.
    TEmarDevice emar(FPaper);
    const QByteArray header("0$fSklep \xa6\xb3\r\n\xff");
    // Only the padding of the check code differs between these four calls. Each device refuses the
    // other device's form with error 2.
    EXPECT_EQ(Run(header + "1", FDevice.get()), 2);
    EXPECT_EQ(Run(header + "01", FDevice.get()), 0);
    EXPECT_EQ(Run(header + "01", &emar), 2);
    EXPECT_EQ(Run(header + "1", &emar), 0);
}

TEST_F(ThermalDeviceTest, FramesArrivingInPiecesAmidNoiseAreEachCarriedOutOnce)
{
    const QByteArray bytes = QByteArray("noise") + Frame("1#e88") + QByteArray("\r\n") + Frame("#v");
    QByteArray pending;
    QList<QByteArray> answers;
    // Feeding one byte at a time checks that Take returns nothing until a whole frame has arrived.
    // The noise before the first frame and the CR LF between frames yield no answer, leaving
    // exactly two.
    for (char c : bytes) {
        pending += c;
        while (const auto answer = FDevice->Take(pending))
            answers << *answer;
    }
    ASSERT_EQ(answers.size(), 2);
    // "1#e88" gives an empty answer, while "#v" answers with its version frame.
    EXPECT_TRUE(answers[0].isEmpty());
    EXPECT_TRUE(answers[1].startsWith("\x1bP1#XTHERMAL"));
}

TEST_F(ThermalDeviceTest, ReceiptFlowPrintsTheDocumentAndKeepsTheTotals)
{
    for (const QByteArray &body : Receipt) {
        EXPECT_EQ(Run(body), 0) << body.toStdString();
        if (body.startsWith("2$l")) {
            // A second sale line still leaves the transaction open, and only the closing command
            // ends it.
            EXPECT_TRUE(InTransaction());
        }
    }
    EXPECT_FALSE(InTransaction());

    EXPECT_TRUE(PaperHas("SUMA PLN", "13.99"));
    // The PTU amounts are the tax inside gross sales: 6.99 × 23/123 = 1.307, rounded to 1.31, and
    // 7.00 × 8/108 = 0.518, rounded to 0.52.
    EXPECT_TRUE(PaperHas("PTU A 23.00%", "1.31"));
    EXPECT_TRUE(PaperHas("PTU B 8.00%", "0.52"));
    EXPECT_TRUE(PaperHas("Gotowka", "20.00"));
    EXPECT_TRUE(PaperHas("Reszta", "6.01"));
    EXPECT_TRUE(PaperHas("Kasa 1  Kasjer Anna", "nr 1"));
    EXPECT_TRUE(QString::fromUtf8(FSink.data()).contains(u"\nTEST/14/12/2026\n"));

    // The number of the last document: field 7 of the "/"-list in field 4.
    EXPECT_EQ(Fields("50#s", ';').value(4).split('/').value(7), "1");
    QList<QByteArray> status = Status();
    // Status indexes 0–6 are the rates, 7 the receipt counter, 8–14 sales A–G and 15 cash. Sales
    // are A 6.99 and B 2 × 3.50 = 7.00, and cash is their sum, 13.99.
    EXPECT_EQ(status.value(7), "1");       // receipts
    EXPECT_EQ(status.value(8), "6.99");    // sales A
    EXPECT_EQ(status.value(9), "7.00");    // sales B
    EXPECT_EQ(status.value(15), "13.99");  // cash

    // The daily report goes into the fiscal memory after the set-up record.
    EXPECT_EQ(Run("#rAE"), 0);
    // After the daily report, sales A are back to zero.
    EXPECT_EQ(Status().value(8), "0.00");
    QList<QByteArray> records;
    for (int i = 1; i <= 3; ++i) {
        // "26;1#s<i>/" selects fiscal record i with no answer, and "27#s" then returns it. The
        // third record comes back with an empty body, so only two exist.
        EXPECT_TRUE(Send(QByteArray("26;1#s") + QByteArray::number(i) + "/").isEmpty());
        records << Send("27#s");
    }
    EXPECT_TRUE(records[0].startsWith("\x1bP11#X"));
    const QByteArray year = QByteArray::number(QDate::currentDate().year());
    EXPECT_TRUE(records[1].startsWith("\x1bP10#X" + year + ";")) << records[1].toStdString();
    // The record ends with the day's sales A 6.99 and B 7.00, the same figures the status gave
    // before the report.
    EXPECT_TRUE(records[1].endsWith(";1;0;1;0/6.99/7.00/0.00/0.00/0.00/0.00/0.00/\x1b\\")) << records[1].toStdString();
    EXPECT_EQ(records[2], QByteArray("\x1bP25#X\x1b\\"));
}

TEST_F(ThermalDeviceTest, AcceptsAPaymentWithoutAName)
{
    for (QByteArray body : Receipt) {
        // Only the payment line is swapped, to one with an empty name and its own check code. The
        // change of 20.00 − 13.99 = 6.01 is still printed.
        if (body.startsWith("1;0$b"))
            body = "1;0$b20.00/\r8D";
        EXPECT_EQ(Run(body), 0) << body.toStdString();
    }
    EXPECT_TRUE(PaperHas("Reszta", "6.01"));
}

TEST_F(ThermalDeviceTest, RefusesWhatTheDeviceCannotDo)
{
    const QByteArray begin = "0$h83";
    const QByteArray chleb = "1$lChleb\r2.00\rB/3.50/7.00/B6";
    const QByteArray maslo = "2$lMaslo\r1.00\rA/6.99/6.99/A8";
    const struct {
        const char *What;
        QList<QByteArray> Before;
        QByteArray Body;
        int Error;
        bool OpenAfter;
    } cases[] = {
        {"line outside a receipt", {}, chleb, 21, false},
        {"letter that does not exist", {begin}, "1$lChleb\r1\rH/3.50/3.50/90", 18, true},
        {"letter not in use", {begin}, "1$lChleb\r1\rE/3.50/3.50/9D", 18, true},
        {"value not quantity x price", {begin}, "1$lChleb\r2.00\rB/3.50/7.01/B7", 20, true},
        {"line number skipped", {begin}, "2$lChleb\r1.00\rB/3.50/3.50/B7", 23, true},
        {"void of more than was sold", {begin, chleb}, "0$lChleb\r4.00\rB/3.50/14.00/83", 22, true},
        {"closing total that is not the sum", {begin, chleb, maslo},
         "0;3;1;0;0;0;0;0;1;1;0;0;$y1\rAnna\r0\rGotowka\r13.98/0.00/0.00/0.00/20.00/6.02/CA", 27, true},
        // Payment forms that do not cover the total: 1.00 on 13.99.
        {"closing short of the total", {begin, chleb, maslo},
         "0;3;1;0;0;0;0;0;1;0;0;0;$y1\rAnna\r0\rGotowka\r13.99/0.00/0.00/0.00/1.00/0.00/FD", 26, true},
        {"closing short of the total paid in $b", {begin, chleb, maslo, "1;0$b1.00/Gotowka\rF0"},
         "0;3;1;0;0;0;0;0;0;0;0;$y1\rAnna\r0\r13.99/0.00/0.00/0.00/0.00/" + TThermalDevice::CheckCode(
             "0;3;1;0;0;0;0;0;0;0;0;$y1\rAnna\r0\r13.99/0.00/0.00/0.00/0.00/"), 26, true},
        {"closing with nothing open", {},
         "0;3;1;0;0;0;0;0;1;1;0;0;$y1\rAnna\r0\rGotowka\r7.00/0.00/0.00/0.00/10.00/3.00/FA", 29, false},
        {"second begin", {begin}, begin, 95, true},
        {"cash out of more than the drawer holds", {}, "1#d500.00/BD", 32, false},
        {"unknown command", {}, "#aBD", 254, false},
    };
    // Every case starts on a fresh device, so errors and open receipts never carry over. Paper is
    // the exception: it stays in FSink, which is why the cancel marker can be searched once after
    // the loop.
    for (const auto &c : cases) {
        NewDevice();
        for (const QByteArray &b : c.Before)
            ASSERT_EQ(Run(b), 0) << c.What;
        EXPECT_EQ(Run(c.Body), c.Error) << c.What;
        EXPECT_EQ(InTransaction(), c.OpenAfter) << c.What;
        // What a refusal leaves open can still be cancelled.
        EXPECT_EQ(Run("0$e8E"), 0) << c.What;
        EXPECT_FALSE(InTransaction()) << c.What;
    }
    EXPECT_TRUE(QString::fromUtf8(FSink.data()).contains(u"*** ANULOWANY ***"));
}

TEST_F(ThermalDeviceTest, VoidAndDiscountReachTheTotals)
{
    // Kawa 12.00 at A and Chleb 7.00 at B, then the Chleb line is voided (line number 0) and a
    // 2.00 discount is given. That leaves A at 12.00 − 2.00 = 10.00, B at 0.00, and 10.00 paid by
    // card.
    const QList<QByteArray> bodies {
        "0$h83",
        "1$lKawa\r1.00\rA/12.00/12.00/CB",
        "2$lChleb\r2.00\rB/3.50/7.00/B5",
        "0$lChleb\r2.00\rB/3.50/7.00/B7",
        "1$nPromocja\r2.00/9D",
        "1;1$b10.00/Karta\rC2",
        "0;3;1;0;0;0;0;0;1;0;0;1;$y1\rAnna\r0\rKarta\r10.00/0.00/0.00/0.00/10.00/0.00/CC",
        "28;0$zA0",
    };
    for (const QByteArray &body : bodies)
        EXPECT_EQ(Run(body), 0) << body.toStdString();
    EXPECT_TRUE(QString::fromUtf8(FSink.data()).contains(u"\nSTORNO Chleb\n"));
    EXPECT_TRUE(PaperHas("Rabat Promocja", "-2.00"));
    EXPECT_TRUE(PaperHas("SPRZEDAŻ OPODATKOWANA A", "10.00"));
    EXPECT_TRUE(PaperHas("SPRZEDAŻ OPODATKOWANA B", "0.00"));
    EXPECT_TRUE(PaperHas("SUMA PLN", "10.00"));
    // Cash is index 15 of the status list, and a card payment leaves it unchanged.
    EXPECT_EQ(Status().value(15), "0.00");   // paid by card: no cash in the drawer
}

TEST_F(ThermalDeviceTest, BuyerNipAndDepositsReachTheReceipt)
{
    // The deposit line is 2.00 × 0.50 = 1.00 and is printed on its own line. The total stays at
    // the 7.00 of sales.
    const QList<QByteArray> bodies {
        "0$h83",
        "100;1$z5260250274\r90",
        "1$lChleb\r2.00\rB/3.50/7.00/B6",
        "6$d0.50/\r2.00\rA1",
        "0;3;1;0;0;1;0;0;1;1;0;0;$y1\rAnna\r0\rGotowka\r0\r2.00\r7.00/0.00/0.00/0.00/10.00/3.00/1.00/E7",
        "28;0$zA0",
    };
    for (const QByteArray &body : bodies)
        EXPECT_EQ(Run(body), 0) << body.toStdString();
    EXPECT_TRUE(QString::fromUtf8(FSink.data()).contains(u"\nNIP nabywcy: 5260250274\n"));
    EXPECT_TRUE(PaperHas("Kaucja pobrana 2.00 x 0.50", "1.00"));
    EXPECT_TRUE(PaperHas("SUMA PLN", "7.00"));
    EXPECT_TRUE(PaperHas("Kasa 1  Kasjer Anna", "nr 1"));
}

TEST_F(ThermalDeviceTest, InjectedFailureReplacesTheCommandAndWearsOff)
{
    // The first "$h" after this call fails with error 5 and opens nothing. The retry just after it
    // succeeds.
    FDevice->SetFailure(QStringLiteral("$h"), 5, 1);
    // The invoice header fails once, so the alternative form (buyer name
    // last) follows, as a driver retries it.
    EXPECT_EQ(Run("0;2;1;2;0;0;0;0;0;0;0$hFV/1/2026\rFirma Sp. z o.o. \rul. Polna 1 \r5260250274\r2026-12-28\rPrzelew\r\r\r#1\rAD"), 5);
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Run("0;1;1;2;0;0;0;0;0;0;0$hFV/1/2026\rul. Polna 1 \r5260250274\r2026-12-28\rPrzelew\r\r\r#1\rFirma Sp. z o.o.\r8E"), 0);
    EXPECT_EQ(Run("1$lKawa\r1.00\rA/12.00/12.00/CB"), 0);
    EXPECT_EQ(Run("1;0;$e\r0.00/12.00/81"), 0);

    const QString paper = QString::fromUtf8(FSink.data());
    EXPECT_TRUE(paper.contains(u"FAKTURA VAT FV/1/2026"));
    EXPECT_TRUE(paper.contains(u"\nNabywca: Firma Sp. z o.o.\n"));
    EXPECT_TRUE(paper.contains(u"\nNIP: 5260250274\n"));
    EXPECT_TRUE(PaperHas("SUMA PLN", "12.00"));
    // The last document number is 1, so the failed header did not use up a number.
    EXPECT_EQ(Fields("50#s", ';').value(4).split('/').value(7), "1");
}

TEST_F(ThermalDeviceTest, ReportsTaxRatesWithPointOrComma)
{
    // The default rates in the first seven fields, with a point as decimal separator.
    EXPECT_EQ(Status().mid(0, 7), (QList<QByteArray> {"23.00", "08.00", "05.00", "00.00", "101.00", "100.00", "101.00"}));
    QString reply;
    ASSERT_TRUE(FDevice->Control({QStringLiteral("comma"), QStringLiteral("on")}, reply));
    // All seven rates can be set at once. In the answer "zw" shows as 100,00 and "-" as 101,00,
    // and 8.5 is padded to 08,50.
    ASSERT_TRUE(FDevice->Control({QStringLiteral("rates"), QStringLiteral("23,8.5,5,0,zw,-,-")}, reply));
    EXPECT_EQ(reply, u"ok");
    EXPECT_EQ(Status().mid(0, 7), (QList<QByteArray> {"23,00", "08,50", "05,00", "00,00", "100,00", "101,00", "101,00"}));
    // A list with only two rates is refused, with a reply starting "error".
    ASSERT_TRUE(FDevice->Control({QStringLiteral("rates"), QStringLiteral("23,8")}, reply));
    EXPECT_TRUE(reply.startsWith(u"error"));
}

} // namespace
