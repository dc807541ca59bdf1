/*
 * Tests the TmtThermalPrinter driver against TFakeThermal, a scripted device that TThermalTestPeer
 * serves on a port. Each test drives the printer, then compares the frame bodies the device
 * received, each ending in a two-hex-digit check code, and checks how answers and errors are read.
 * A checked command is followed by the status query "23#s". Its answer starts with the pending
 * error code, which Failures sets for chosen command prefixes, so one test can make a given
 * command fail. For example, the check code of "0$e" is 0xFF ^ 0x30 ^ 0x24 ^ 0x65 = 0x8E.
 */
#include "fiscal/drivers/thermal/ThermalPrinter.h"
#include "core/Exception.h"
#include "fiscal/LinkFault.h"
#include "fiscal/ReadRetryBudget.h"
#include "fiscal/ThermalTestPeer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <QDate>
#include <functional>
#include <map>
#include <mutex>

// Check codes in the expected frames are worked out by hand from the
// protocol rule (255 XOR every body byte), never by the driver.

namespace
{

using TBodies = QList<QByteArray>;

// What the scripted device knows and how it answers. Status answers carry
// the pending error code of the last checked command, then the tax rates.
struct TFakeThermal {
    // Reply runs on the peer's thread while tests change fields through Update, so Mutex guards
    // every field below.
    std::mutex Mutex;
    QByteArray Version = "Thermal HD 1.02";
    QByteArray Rates = "23.00/08.00/05.00/0.00/7/100.00/0.00";
    QByteArray StatusTail;
    // The answer to "50#s"; the driver takes the document number from it.
    QByteArray DocumentNumber = "0;0;0;0;1/2/3/4/5/6/7/456";
    // The answer to "100;0#s", read by GetInTransaction.
    QByteArray Transaction = "s0;1;0#";
    // Record index mapped to the code and payload answered to "27#s". The index is the one chosen
    // by the latest "26;1#s<n>/".
    std::map<int, std::pair<QByteArray, QByteArray>> Records;
    // Body prefix -> error codes for its next checked commands, in order.
    std::map<QByteArray, QList<int>> Failures;
    // The error code the next "23#s" reports; it goes back to 0 once reported.
    int Pending = 0;
    int RecordIndex = 0;
    bool Silent = false; // answers nothing, as a printer switched off

    // Changes what the device answers; it may be answering at that moment.
    void Update(const std::function<void(TFakeThermal&)>& Change)
    {
        std::lock_guard Lock(Mutex);
        Change(*this);
    }

    void Fail(const QByteArray& Prefix, QList<int> Codes)
    {
        Update([&](TFakeThermal& D) { D.Failures[Prefix] = std::move(Codes); });
    }

    // Fixed queries are answered first, so Failures applies only to bodies that reach the loop.
    // Each matching body takes the next code in its list: with codes {30, 30}, the first two
    // matching commands fail and later ones pass.
    QByteArray Reply(const QByteArray& Body)
    {
        std::lock_guard Lock(Mutex);
        using P = TThermalTestPeer;
        if (Silent)
            return QByteArray();
        if (Body == "#v")
            return P::Answer("1", Version);
        if (Body == "23#s") {
            const QByteArray Code = QByteArray::number(Pending);
            Pending = 0;
            // With Pending 18, the answer begins "18;0;0;0/" and the seven rates follow.
            return P::Answer("1", Code + ";0;0;0/" + Rates + StatusTail);
        }
        if (Body == "50#s")
            return P::Answer("1", DocumentNumber);
        if (Body == "100;0#s")
            return P::Answer("1", Transaction);
        if (Body.startsWith("26;1#s")) {
            // For "26;1#s3/", mid(6) gives "3/" and chopped(1) gives 3; the selection itself gets
            // no answer.
            RecordIndex = Body.mid(6).chopped(1).toInt();
            return {};
        }
        if (Body == "27#s") {
            const auto It = Records.find(RecordIndex);
            // An index with no record is answered with code "25" and no payload, which is where
            // the daily-report walk stops after record 3.
            return It == Records.end() ? P::Answer("25", "") : P::Answer(It->second.first, It->second.second);
        }
        for (auto& [Prefix, Codes] : Failures)
            if (Body.startsWith(Prefix) && !Codes.isEmpty())
                Pending = Codes.takeFirst();
        // These two bodies are answered after the failure check: the first with date fields that
        // DeviceQueriesAreParsed reads as 2024-03-05 07:08:09, the second with the cash amount
        // 150,25 in decimal-comma form.
        if (Body == "1#c8E")
            return P::Answer("1", "24;3;5;7;8;9");
        if (Body == "0#t98")
            return P::Answer("1", "150,25");
        // Any other body gets no answer.
        return {};
    }
};

// Drops status queries, so tests compare only the commands the driver sent.
TBodies WithoutStatus(const TBodies& Bodies)
{
    TBodies Result;
    for (const QByteArray& B : Bodies)
        if (B != "23#s")
            Result.append(B);
    return Result;
}

TDateTime At(int Y, int M, int D, int H = 0, int N = 0, int S = 0)
{
    return DateTimeFromQt(QDateTime(QDate(Y, M, D), QTime(H, N, S)));
}

QString Raised(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QStringLiteral("<nothing raised>");
}

class ThermalPrinterTest : public ::testing::Test
{
protected:
    // The retry budget is reset on both sides of each test, so settings changed in one test never
    // reach the next.
    void SetUp() override { ResetRetryBudget(); }
    void TearDown() override { ResetRetryBudget(); }

    // Connects a fresh driver and logs in cashier Anna at checkout 1.
    void ConnectPrinter()
    {
        // ConnectPrinter clears the recorded bodies at the end, so the connect and login frames
        // are not part of what each test checks.
        Printer = std::make_unique<TmtThermalPrinter>();
        Printer->SetPort(Peer.Port());
        ASSERT_TRUE(Printer->Connect());
        Printer->CashierLogin(1, QStringLiteral("Anna"));
        Peer.ClearBodies();
    }

    TBodies Sent() const { return WithoutStatus(Peer.Bodies()); }

    // One 7.00 line at 8 % paid with 10.00 in cash.
    void SellBread()
    {
        // SellBread sells 2 × 3.50 = 7.00 at 8 % and takes 10.00 in cash, which shows up as change
        // 3.00 in the closing frame.
        Printer->BeginReceipt(QString(), false);
        Printer->AddItem(
            QStringLiteral("Chleb"), QStringLiteral("szt"), 2, 8, 3.5, 7, QString(), QString(), 0, false);
        Printer->AddPayment(0, QStringLiteral("Gotówka"), 10, 0);
        Peer.ClearBodies();
    }

    TFakeThermal Device;
    // Device is declared before Peer, so it is destroyed after Peer and outlives it.
    TThermalTestPeer Peer { [this](const QByteArray& Body) { return Device.Reply(Body); } };
    std::unique_ptr<TmtThermalPrinter> Printer;
};

} // namespace

TEST_F(ThermalPrinterTest, ConnectCancelsLeftOverDocumentAndReadsTaxRates)
{
    Printer = std::make_unique<TmtThermalPrinter>();
    Printer->SetPort(Peer.Port());
    ASSERT_TRUE(Printer->Connect());
    // Connecting reads the version, cancels any document left open and reads the status, each
    // checked command followed by "23#s".
    EXPECT_EQ(Peer.Bodies(), TBodies({ "#v", "0$e8E", "23#s", "1#e88", "23#s", "1$r98", "23#s", "23#s" }));
    EXPECT_EQ(Printer->GetVersion(), QStringLiteral("Thermal HD 1.02"));
    // The status answer's "7" becomes "7.00" and "08.00" becomes "8.00". GetTaxRate accepts the
    // lower-case 'b' for group B and returns false for 'H', which is past the seven groups.
    EXPECT_EQ(Printer->TaxRates()->ToStringList(),
        QStringList({ "23.00", "8.00", "5.00", "0.00", "7.00", "100.00", "0.00" }));
    Currency Rate;
    EXPECT_TRUE(Printer->GetTaxRate(u'b', Rate));
    EXPECT_EQ(Rate, Currency::FromDouble(8));
    EXPECT_FALSE(Printer->GetTaxRate(u'H', Rate));
}

TEST_F(ThermalPrinterTest, DecimalCommaRatesStillMatchSaleLines)
{
    // Rates written with a decimal comma are read the same way, so a line at 8 % still gets letter
    // B and a line at 23 % gets A.
    Device.Update([](TFakeThermal& D) { D.Rates = "23,00/08,00/5,00/0,00/0,00/100,00/0,00"; });
    ConnectPrinter();
    EXPECT_EQ(Printer->TaxRates()->ToStringList(),
        QStringList({ "23.00", "8.00", "5.00", "0.00", "0.00", "100.00", "0.00" }));
    Printer->BeginReceipt(QString(), false);
    Printer->AddItem(
        QStringLiteral("Chleb"), QStringLiteral("szt"), 2, 8, 3.5, 7, QString(), QString(), 0, false);
    Printer->AddItem(
        QStringLiteral("Mleko"), QStringLiteral("szt"), 1, 23, 2, 2, QString(), QString(), 0, false);
    EXPECT_EQ(Sent(),
        TBodies({ "0$e8E", "0$h83", "1$lChleb\r2.00\rB/3.50/7.00/B6", "2$lMleko\r1.00\rA/2.00/2.00/B4" }));
}

TEST_F(ThermalPrinterTest, ReceiptFramesEachFollowedByStatusQuery)
{
    ConnectPrinter();
    Printer->BeginReceipt(QString(), false);
    Printer->AddItem(
        QStringLiteral("Chleb"), QStringLiteral("szt"), 2, 8, 3.5, 7, QString(), QString(), 0, false);
    Printer->AddPayment(0, QStringLiteral("Gotówka"), 10, 0);
    // The number "456" is the last slash field of DocumentNumber. "Gotówka" goes out as "Gotowka",
    // and the closing frame carries total 7.00, cash 10.00 and change 3.00.
    const QString Number = Printer->EndReceipt(QStringLiteral("FV 12/2024"));
    EXPECT_EQ(Number, QStringLiteral("456"));
    EXPECT_EQ(Peer.Bodies(),
        TBodies({
            "0$e8E", "23#s", // cancel of a left-over document
            "0$h83", "23#s", // open
            "1$lChleb\r2.00\rB/3.50/7.00/B6", "23#s", // line 1 at B (8 %)
            "1;0$b10.00/Gotowka\rC0", "23#s", // cash payment
            "0;3;1;0;0;0;0;0;1;1;0;0;$y1\rAnna\r0\rGotowka\r7.00/0.00/0.00/0.00/10.00/3.00/FA", "23#s",
            "20;30$zFV 12/2024\r8E", "23#s", // closing text
            "28;0$zA0", "23#s", //
            "50#s", // document number
        }));
}

TEST_F(ThermalPrinterTest, SaleLinesPickTheirLetterFromTheDeviceRates)
{
    ConnectPrinter();
    Printer->BeginReceipt(QString(), false);
    Peer.ClearBodies();
    // 8.5 % is not one of the device's rates, so the line is refused before any frame is sent.
    EXPECT_EQ(Raised([&] {
        Printer->AddItem(QStringLiteral("Chleb"), QString(), 2, 8.5, 3.5, 7, QString(), QString(), 0, false);
    }),
        QStringLiteral("Invalid tax rate"));
    EXPECT_TRUE(Sent().isEmpty());
    // A negative rate means the exempt group F; a finer quantity widens the precision.
    Printer->AddItem(QStringLiteral("Woda"), QString(), 1.125, -1, 2, 2.25, QString(), QString(), 0, false);
    Printer->AddItemByLetter(
        QStringLiteral("Chleb"), QString(), 2, u'C', 3.5, 7, QString(), QString(), 0, false);
    EXPECT_EQ(Sent(), TBodies({ "1$lWoda\r1.125\rF/2.00/2.25/FC", "2$lChleb\r2.000\rC/3.50/7.00/84" }));
}

TEST_F(ThermalPrinterTest, DeviceErrorRaisesPolishMessageAndCancelsDocument)
{
    const QString Error18 = QStringLiteral(
        "18: (18) Błędne oznaczenie stawki PTU (lub brak),  próba sprzedaży w stawce nieaktywnej lub próba "
        "sprzedaży towaru zablokowanego. Prawdopdobnie produkt był już wcześniej drukowany w innej stawce "
        "PTU.");
    struct Case {
        const char* Name;
        bool Keep;
        QString Nip;
        QByteArray FailPrefix;
        QList<int> Codes;
        QString Message;
        bool Cancelled;
    };
    // Without KeepTransaction an error cancels the document, and the cancel frame is sent last.
    // With it kept, or when the error comes from the buyer NIP line, no cancel is sent. An unknown
    // code gets a generic text, and a known code with no text gives "52: ".
    const Case Cases[] = {
        { "known code", false, {}, "1$l", { 18 }, Error18, true },
        { "unknown code", false, {}, "1$l", { 254 }, QStringLiteral("254: Niewykryty kod błędu."), true },
        { "known code without text", false, {}, "1$l", { 52 }, QStringLiteral("52: "), true },
        { "kept transaction", true, {}, "1$l", { 18 }, Error18, false },
        { "buyer NIP line", false, QStringLiteral("1234567890"), "100;1$z", { 1098 },
            QStringLiteral("1098: (1098) Brak/błędny numer NIP nabywcy"), false },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ConnectPrinter();
        Printer->SetKeepTransaction(C.Keep);
        Device.Fail(C.FailPrefix, C.Codes);
        const QString Message = Raised([&] {
            Printer->BeginReceipt(C.Nip, false);
            Printer->AddItem(
                QStringLiteral("Chleb"), QString(), 2, 8, 3.5, 7, QString(), QString(), 0, false);
        });
        EXPECT_EQ(Message, C.Message);
        const TBodies Bodies = Sent();
        ASSERT_FALSE(Bodies.isEmpty());
        // The cancel is detected only by the cancel frame being the last command sent.
        EXPECT_EQ(Bodies.last() == "0$e8E", C.Cancelled) << Bodies.last().constData();
    }
}

TEST_F(ThermalPrinterTest, FailedCancelDoesNotHideTheDeviceError)
{
    ConnectPrinter();
    Printer->BeginReceipt(QString(), false);
    Device.Fail("1$l", { 18 });
    // The cancel fails too, with 29, yet the message still reports the line's error 18.
    Device.Fail("0$e", { 29 });
    const QString Message = Raised([&] {
        Printer->AddItem(QStringLiteral("Chleb"), QString(), 2, 8, 3.5, 7, QString(), QString(), 0, false);
    });
    EXPECT_TRUE(Message.startsWith(QStringLiteral("18: (18) "))) << Message.toStdString();
    EXPECT_EQ(Sent().last(), QByteArray("0$e8E"));
}

TEST_F(ThermalPrinterTest, ReceiptClosingTriesTwiceThenLeavesItToTheNumber)
{
    const QByteArray FirstTry
        = "0;3;1;0;0;0;0;0;1;1;0;0;$y1\rAnna\r0\rGotowka\r7.00/0.00/0.00/0.00/10.00/3.00/FA";
    const QByteArray CashDeclared
        = "0;3;1;0;0;0;0;0;1;1;1;0;$y1\rAnna\r0\rGotowka\r7.00/0.00/0.00/10.00/10.00/3.00/CA";
    struct Case {
        const char* Name;
        QByteArray Version;
        QList<int> Refusals;
        TBodies Expected;
    };
    // A refusal with 30 is followed by a second try that declares the cash: field eleven becomes 1
    // and the fourth amount 10.00, and that try is followed by "12$zA2". A second refusal raises
    // nothing, and the number is read anyway. An "EMAR" version declares the cash at once. An
    // "ELZAB" version sends the closing text before the closing frame and sends no "28;0$zA0".
    const Case Cases[] = {
        { "accepted at once", "Thermal HD", {}, { FirstTry, "20;30$zFV 1\r97", "28;0$zA0", "50#s" } },
        { "second try declares the cash", "Thermal HD", { 30 },
            { FirstTry, CashDeclared, "12$zA2", "20;30$zFV 1\r97", "28;0$zA0", "50#s" } },
        { "two refusals are not raised", "Thermal HD", { 30, 30 },
            { FirstTry, CashDeclared, "20;30$zFV 1\r97", "28;0$zA0", "50#s" } },
        { "wide device declares payments at once", "EMAR Tempo", {},
            { CashDeclared, "12$zA2", "20;30$zFV 1\r97", "28;0$zA0", "50#s" } },
        { "elzab device sends the texts first", "ELZAB Mera", {}, { "20;30$zFV 1\r97", FirstTry, "50#s" } },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The version is set before ConnectPrinter because the driver reads "#v" while connecting.
        Device.Update([&](TFakeThermal& D) { D.Version = C.Version; });
        ConnectPrinter();
        SellBread();
        Device.Fail("0;3;1;0;", C.Refusals);
        EXPECT_EQ(Printer->EndReceipt(QStringLiteral("FV 1")), QStringLiteral("456"));
        EXPECT_EQ(Sent(), C.Expected);
    }
}

TEST_F(ThermalPrinterTest, InvoiceHeaderFallsBackToAlternativeForm)
{
    const QByteArray Usual
        = "0;2;1;2;0;0;0;0;0;0;0$hFV 12/2024\rFirma ABC \rul. Polna 1 Warszawa \r1234567890\r"
          "2024-03-20\rprzelew\r\r\r#1\r93";
    // The second form moves the buyer's name to the end of the frame. Both forms carry the address
    // with its comma dropped and a trailing space.
    const QByteArray Alternative = "0;1;1;2;0;0;0;0;0;0;0$hFV 12/2024\rul. Polna 1 Warszawa \r1234567890\r"
                                   "2024-03-20\rprzelew\r\r\r#1\rFirma ABC\rB0";
    const auto Begin = [&] {
        Printer->SetBuyerAddress(QStringLiteral("ul. Polna 1, Warszawa"));
        Printer->BeginInvoice(QStringLiteral("FV 12/2024"), QStringLiteral("1234567890"),
            QStringLiteral("przelew"), QStringLiteral("Firma ABC"), At(2024, 3, 6), At(2024, 3, 20));
    };

    ConnectPrinter();
    Device.Fail("0;2;1;2;", { 1101 });
    Begin();
    EXPECT_EQ(Sent(), TBodies({ "0$e8E", Usual, Alternative })); // no automatic cancel after the refusal

    Printer->AddItem(QStringLiteral("Chleb"), QString(), 2, 8, 3.5, 7, QString(), QString(), 0, false);
    Printer->AddPayment(0, QStringLiteral("Gotówka"), 7, 0);
    Peer.ClearBodies();
    EXPECT_EQ(Printer->EndInvoice(QStringLiteral("FV 12/2024")), QStringLiteral("456"));
    // Closing the invoice sends one frame with the total and the amount paid, then asks for the
    // number.
    EXPECT_EQ(Sent(), TBodies({ "1;0;$e\r7.00/7.00/B2", "50#s" }));

    // When both forms are refused, the second refusal's message is raised.
    Device.Fail("0;2;1;2;", { 1101 });
    Device.Fail("0;1;1;2;", { 1104 });
    EXPECT_EQ(Raised(Begin), QStringLiteral("1104: (1104) Brak nazwy nabywcy"));
}

TEST_F(ThermalPrinterTest, CommandFrames)
{
    struct Case {
        const char* Name;
        std::function<void(TmtThermalPrinter&)> Action;
        TBodies Expected; // status queries included
    };
    // "ANNA" sends nothing because Anna is already logged in. The drawer frame has no check code
    // and no status query. The month reports end on day 29 for February 2024 and on day 31 for
    // December. A negative container quantity changes the command number and goes out as its
    // absolute value, 1.00.
    const Case Cases[] = {
        { "same cashier again", [](auto& P) { P.CashierLogin(1, "ANNA"); }, {} },
        { "daily report", [](auto& P) { P.DailyReport(); }, { "#rAE", "23#s" } },
        { "cash in", [](auto& P) { P.CashIn(12.5); }, { "1#i12.50/83", "23#s" } },
        { "cash out", [](auto& P) { P.CashOut(3); }, { "1#d3.00/BB", "23#s" } },
        { "form", [](auto& P) { P.NonFiscalForm(3); }, { "0;26$wA3", "23#s", "1;0;0;0;$wAD", "23#s" } },
        { "drawer, unchecked", [](auto& P) { P.OpenDrawer(); }, { "1$d" } },
        { "date", [](auto& P) { P.SetPrinterDate(At(2024, 3, 5, 7, 8, 9)); },
            { "2024;03;05;07;08;09$c87", "23#s" } },
        { "February report", [](auto& P) { P.MonthlyReport(2024, 2); },
            { "24;2;1;24;2;29;0#o1\rAnna\rA8", "23#s" } },
        { "December report", [](auto& P) { P.MonthlyReport(2024, 12); },
            { "24;12;1;24;12;31;0#o1\rAnna\rA1", "23#s" } },
        { "container out", [](auto& P) { P.ContainerSale("Butelka", 2, 0.5); },
            { "6$d0.50/\r2.00\rA1", "23#s" } },
        { "container in", [](auto& P) { P.ContainerSale("Butelka", -1, 0.5); },
            { "10$d0.50/\r1.00\r95", "23#s" } },
        { "container out cancelled", [](auto& P) { P.ContainerReturn("Butelka", 2, 0.5); },
            { "7$d0.50/\r2.00\rA0", "23#s" } },
        { "container in cancelled", [](auto& P) { P.ContainerReturn("Butelka", -1, 0.5); },
            { "11$d0.50/\r1.00\r94", "23#s" } },
        { "discount", [](auto& P) { P.Discount("Rabat", 1.5); }, { "1$nRabat\r1.50/F8", "23#s" } },
        { "markup", [](auto& P) { P.Markup("Narzut", 0.25); }, { "2$nNarzut\r0.25/9A", "23#s" } },
        { "header",
            [](auto& P) {
                P.SetHeader({ "Sklep", "ul. Polna 1" });
            },
            { "0$fSklep\r\nul. Polna 1\r\n\xff"
              "69",
                "23#s" } },
        { "display",
            [](auto& P) {
                P.DisplayText({ "Witaj", "Suma" });
            },
            { "2$dline0=\"Witaj\" line1=\"Suma\" E7", "23#s" } },
        { "shift report, reset", [](auto& P) { P.ShiftReport("Zmiana", true); },
            { "0#kZmiana\rAnna\r1\rAB", "23#s" } },
        { "shift report", [](auto& P) { P.ShiftReport("Zmiana", false); },
            { "23#kZmiana\rAnna\r1\r9A", "23#s" } },
        { "logout", [](auto& P) { P.CashierLogout(1, "Anna"); }, { "0#qAnna\r1\r8C", "23#s" } },
        { "card payment", [](auto& P) { P.AddPayment(4, "Karta", 5, 0); },
            { "1;5$b5.00/Karta\rF2", "23#s" } },
        { "voided line", [](auto& P) { P.VoidItem("Chleb", "szt", 2, 8, 3.5, 7, "", "", 0); },
            { "0$lChleb\r2.00\rB/3.50/7.00/B7", "23#s" } },
    };
    ConnectPrinter();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Peer.ClearBodies();
        C.Action(*Printer);
        // An answered query after the action: by then the device has seen
        // every frame before it, also those that wait for no answer.
        Printer->SendRaw("#v", true);
        TBodies Bodies = Peer.Bodies();
        ASSERT_EQ(Bodies.takeLast(), QByteArray("#v"));
        EXPECT_EQ(Bodies, C.Expected);
    }
    Peer.ClearBodies();
    // A form number of 6 and a payment kind of 8 are refused without sending anything. Payments
    // keeps only the card payment from the cases above.
    EXPECT_NE(Raised([&] { Printer->NonFiscalForm(6); }), QStringLiteral("<nothing raised>"));
    EXPECT_NE(Raised([&] { Printer->AddPayment(8, "Inne", 1, 0); }), QStringLiteral("<nothing raised>"));
    EXPECT_TRUE(Peer.Bodies().isEmpty());
    EXPECT_TRUE(Printer->Receipt().Payments.size() == 1); // the card payment only
}

TEST_F(ThermalPrinterTest, DeviceQueriesAreParsed)
{
    ConnectPrinter();
    EXPECT_EQ(DateTimeToQt(Printer->GetPrinterDate()), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    // "s0;1;0#" reads as in a transaction and "s0;0;0#" as not.
    EXPECT_TRUE(Printer->GetInTransaction());
    Device.Update([](TFakeThermal& D) { D.Transaction = "s0;0;0#"; });
    EXPECT_FALSE(Printer->GetInTransaction());

    struct NumberCase {
        QByteArray Answer;
        QString Number;
    };
    const NumberCase Numbers[] = {
        { "123/45", QStringLiteral("23") }, // one field: its first character goes
        { "0;0;0;0;1/2/3/4/5/6/7/456", QStringLiteral("456") },
        { "0;0;1", QString() }, // too short: no number, no error
    };
    for (const NumberCase& C : Numbers) {
        Device.Update([&](TFakeThermal& D) { D.DocumentNumber = C.Answer; });
        EXPECT_EQ(Printer->ReadDocumentNumber(), C.Number) << C.Answer.constData();
    }

    // The count of documents, and a late status answer that reads alike
    // taken for it: that would turn a receipt never made into one printed.
    Device.Update([](TFakeThermal& D) { D.DocumentNumber = "0;3;2;0;2026/12/14/13/38/49/0/9/"; });
    // The mark takes the counter 2 from the third field and the number 9 from the last non-empty
    // slash field.
    const TDocumentMark Mark = Printer->ReadDocumentMark(true);
    EXPECT_EQ(Mark.Counter, 2);
    EXPECT_EQ(Mark.Number, u"9"_qs);
    Device.Update([](TFakeThermal& D) { D.DocumentNumber = "95;1;1;0;1;26;12;14/23.00/08.00/05.00/00.00"; });
    // An answer starting with "95;1;1;0;" followed by rates has the form of a status answer, and
    // the driver raises a link fault for it instead of reading it as a document mark.
    EXPECT_THROW(Printer->ReadDocumentMark(true), ELinkFault);

    // The cash state is the 16th status field, or else a separate query.
    EXPECT_DOUBLE_EQ(Printer->GetCashState(), 150.25);
    Device.Update([](TFakeThermal& D) { D.StatusTail = "/0/0/0/0/0/0/0/0/321.50/0"; });
    EXPECT_DOUBLE_EQ(Printer->GetCashState(), 321.5);
}

TEST_F(ThermalPrinterTest, DailyReportIsTheLastDailyRecord)
{
    Device.Update([](TFakeThermal& D) {
        D.Records[1] = { "10", "2024;3;4;21;0;0;80;1;0;500/100.00/0/0/0/0/0/0/" };
        D.Records[2] = { "11", "2024;3;4;22;0;0" };
        // The code-10 records hold the counters and the seven group amounts; record 3 is the last
        // of them, and record 4 does not exist.
        D.Records[3] = { "10", "2024;3;5;21;30;0;120;2;0;1550/1000.00/500.00/0/0/0/0/20.00/" };
    });
    ConnectPrinter();
    const std::unique_ptr<TFiscalDailyReport> Report = Printer->ReadDailyReport();
    ASSERT_TRUE(Report);
    EXPECT_EQ(DateTimeToQt(Report->Date), QDateTime(QDate(2024, 3, 5), QTime(21, 30)));
    EXPECT_EQ(Report->ReportDateFrom, Report->Date);
    EXPECT_EQ(Report->ReceiptCount, 120);
    EXPECT_EQ(Report->CanceledRecepitCount, 2);
    // The cancelled value 1550 is read in grosze, giving 15.50. ReceiptSale 1520 is 1000 + 500 +
    // 20, and ReceiptTax 270 is 1000 × 23 % + 500 × 8 %, since group G's rate is 0.
    EXPECT_EQ(Report->CanceledRecepitValue, Currency::FromDouble(15.5));
    ASSERT_EQ(Report->Totalizers.Count(), 7);
    EXPECT_EQ(Report->Totalizers.Items(1).Name, QStringLiteral("B"));
    EXPECT_EQ(Report->Totalizers.Items(1).ReceiptTax, Currency::FromDouble(40));
    EXPECT_EQ(Report->ReceiptSale, Currency::FromDouble(1520));
    EXPECT_EQ(Report->ReceiptTax, Currency::FromDouble(270));
    // The records are walked from 1 until the device answers that a record does not exist.
    EXPECT_EQ(
        Sent(), TBodies({ "26;1#s1/", "27#s", "26;1#s2/", "27#s", "26;1#s3/", "27#s", "26;1#s4/", "27#s" }));
}

TEST_F(ThermalPrinterTest, SilentDeviceIsALinkFaultWithinTheBudget)
{
    ConnectPrinter();
    Device.Update([](TFakeThermal& D) { D.Silent = true; });
    // Short delays with five attempts keep the failure well inside the two-second limit checked
    // below.
    SetRetryDelayMs(10);
    SetRetryAttempts(5);
    // Without the status answer the command's outcome is unknown: no
    // error is no success either. The query is asked once more on a fresh
    // link first.
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_THROW(Printer->SendCommand("#r", true), ELinkFault);
    EXPECT_LT(Clock.elapsed(), 2000);
    // The status query is sent twice, the second time on a fresh link, before the fault is raised.
    EXPECT_EQ(Peer.Bodies().count("23#s"), 2);
    // The retry settings are set again before the second call, and ReadTaxRates then fails with
    // "Transmission error".
    SetRetryDelayMs(10);
    SetRetryAttempts(5);
    EXPECT_EQ(Raised([&] { Printer->ReadTaxRates(); }), QStringLiteral("Transmission error"));
}
