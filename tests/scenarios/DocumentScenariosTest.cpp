// The same documents printed through the fiscalizer and the real drivers
// onto the simulated devices of each serial/TCP family, over TCP and over a
// pseudo-terminal.

#include "core/DateTime.h"
#include "fiscal/Fiscalizer.h"
#include "fiscal/ReadRetryBudget.h"
#include "sim/SimulatorThread.h"
#include "support/ErrorOf.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One simulated family as the scenarios see it. Name builds the generated test names, Protocol
// goes to the fiscalizer, and SimProtocol goes to the simulator as Latin-1.
struct TFamily {
    const char *Name;
    TFiscalProtocol Protocol;
    const char *SimProtocol;
    // What the caller is told when a sale line names a tax letter the
    // device does not use.
    const char16_t *LetterNotInUse;
    // Whether the daily report read back carries its number.
    bool ReportNumbered;
};

// Tests receive an index into this array, and the single-family test below takes index 1 directly,
// so reordering the entries changes which family that test drives.
const TFamily Families[] = {
    {"Thermal", fpThermal, "thermal", u"(18) Błędne oznaczenie stawki PTU", false},
    {"Posnet", fpPosnet, "posnet", u"(2000) Błąd pola VAT ( błędny numer stawki lub nieaktywna stawka)", true},
    {"NovitusXML", fpNovitusXML, "novitus", u"(18) Nieprawidłowa stawka PTU towaru", true},
};

// Over TCP the simulator picks its own listening address and hands it back. Over a pseudo-terminal
// the device path lies inside the run's temporary folder.
enum class TLink { Tcp, Pty };

// A device of the family behind a link, and a fiscalizer set up for it.
struct TRun {
    // Members are built in declaration order, so Dir exists before the body uses it, and they are
    // destroyed in reverse: the fiscalizer goes first, then the simulator, then the folder holding
    // the pty path. Nothing is connected here, so a scenario can send control commands to the
    // simulator before calling Connect. Family is held by reference and must outlive the run; here
    // it always points into the static array.
    TRun(const TFamily &Family, TLink Link) : Family(Family), Sim(QString::fromLatin1(Family.SimProtocol))
    {
        QString port;
        if (Link == TLink::Tcp) {
            // The returned string is the port the fiscalizer will open.
            port = Sim.ListenTcp();
        } else {
            port = Dir.filePath(QStringLiteral("printer"));
            Sim.OpenPty(port);
        }
        Fiscalizer.SetProtocol(Family.Protocol);
        Fiscalizer.SetPort(port);
    }

    // Each call queries the simulator again. The reply is one line of name=value pairs such as
    // cash=9.99, invoice=1 or document=none, which the scenarios look for with contains().
    QString Status() { return Sim.Control(QStringLiteral("status")); }

    const TFamily &Family;
    QTemporaryDir Dir;
    TSimulatorThread Sim;
    TmtFiscalizer Fiscalizer;
};

// Two lines worth 2 × 3.5 = 7.00 at rate 8 and 1 × 2.99 = 2.99 at rate 23, so every document built
// on them sums to 9.99. The daily report test finds the 23 line in totalizer A and the 8 line in
// totalizer B.
void SellTwoLines(TmtFiscalizer &F)
{
    F.AddItem(QStringLiteral("Chleb żytni"), QStringLiteral("szt"), 2, 8, 3.5, 7, {}, {}, 0, false);
    F.AddItem(QStringLiteral("Mleko"), QStringLiteral("szt"), 1, 23, 2.99, 2.99, {}, {}, 0, false);
}

// Pattern is a regular expression: dots in amounts are escaped, " +" allows one or more spaces,
// and a closing \n pins the amount to the end of its line, so 9.99 cannot match 9.990.
bool Shows(const QString &Paper, const QString &Pattern)
{
    return Paper.contains(QRegularExpression(Pattern));
}

// Midnight of the given day, converted through DateTimeFromQt.
TDateTime Day(int Year, int Month, int D)
{
    return DateTimeFromQt(QDateTime(QDate(Year, Month, D), QTime(0, 0)));
}

// Play holds gtest assertions. A failing ASSERT_ returns only from the lambda, so the loop still
// disconnects and moves on to the next scenario.
struct TScenario {
    const char *Name;
    std::function<void(TRun &)> Play;
};

// Each scenario gets a fresh device, so its counters start at zero and the first document is
// expected to come back as number "1".
const TScenario Scenarios[] = {
    {"receipt",
     [](TRun &R) {
         ASSERT_TRUE(R.Fiscalizer.Connect());
         R.Fiscalizer.BeginReceipt({}, false);
         SellTwoLines(R.Fiscalizer);
         // 20.00 cash against 9.99 due gives the 10.01 change checked below. The drawer total in
         // the status is 9.99, not the 20.00 handed over.
         R.Fiscalizer.AddPayment(0, QStringLiteral("Gotówka"), 20, 0);
         EXPECT_EQ(R.Fiscalizer.EndReceipt(QStringLiteral("Dziękujemy")), QStringLiteral("1"));
         const QString paper = R.Sim.Paper();
         // Exactly one header: the receipt was opened once and not printed twice.
         EXPECT_EQ(paper.count(u"PARAGON FISKALNY"), 1) << paper.toStdString();
         // The product name with a diacritic comes out on paper without it.
         EXPECT_TRUE(paper.contains(u"Chleb zytni")) << paper.toStdString();
         EXPECT_TRUE(Shows(paper, QStringLiteral("SUMA PLN +9\\.99\n"))) << paper.toStdString();
         EXPECT_TRUE(Shows(paper, QStringLiteral("Reszta +10\\.01\n"))) << paper.toStdString();
         EXPECT_TRUE(R.Status().contains(u"cash=9.99")) << R.Status().toStdString();
     }},
    {"receipt with NIP",
     [](TRun &R) {
         ASSERT_TRUE(R.Fiscalizer.Connect());
         // No payment is added before EndReceipt, and the receipt still closes with number "1".
         R.Fiscalizer.BeginReceipt(QStringLiteral("5260250995"), false);
         SellTwoLines(R.Fiscalizer);
         EXPECT_EQ(R.Fiscalizer.EndReceipt({}), QStringLiteral("1"));
         const QString paper = R.Sim.Paper();
         // Posnet prints the label in capitals.
         EXPECT_TRUE(paper.contains(u"NIP nabywcy: 5260250995", Qt::CaseInsensitive)) << paper.toStdString();
         EXPECT_TRUE(Shows(paper, QStringLiteral("SUMA PLN +9\\.99\n"))) << paper.toStdString();
     }},
    {"invoice",
     [](TRun &R) {
         ASSERT_TRUE(R.Fiscalizer.Connect());
         // The address is given before BeginInvoice, as in every invoice scenario here.
         R.Fiscalizer.SetBuyerAddress(QStringLiteral("ul. Prosta 1, 00-001 Warszawa"));
         R.Fiscalizer.BeginInvoice(QStringLiteral("FV/7/2024"), QStringLiteral("5260250995"), QStringLiteral("przelew"),
                                   QStringLiteral("Firma ABC"), Day(2024, 3, 5), Day(2024, 3, 19));
         SellTwoLines(R.Fiscalizer);
         // EndInvoice takes the same invoice number that BeginInvoice opened the document with.
         EXPECT_EQ(R.Fiscalizer.EndInvoice(QStringLiteral("FV/7/2024")), QStringLiteral("1"));
         const QString paper = R.Sim.Paper();
         EXPECT_TRUE(paper.contains(u"FAKTURA VAT FV/7/2024")) << paper.toStdString();
         EXPECT_TRUE(paper.contains(u"Firma ABC")) << paper.toStdString();
         EXPECT_TRUE(paper.contains(u"5260250995")) << paper.toStdString();
         EXPECT_TRUE(Shows(paper, QStringLiteral("SUMA PLN +9\\.99\n"))) << paper.toStdString();
         // Invoices have their own counter in the status, separate from receipts.
         EXPECT_TRUE(R.Status().contains(u"invoice=1")) << R.Status().toStdString();
     }},
    {"invoice with a two-line address",
     [](TRun &R) {
         ASSERT_TRUE(R.Fiscalizer.Connect());
         // The street and the town are joined with a line feed.
         R.Fiscalizer.SetBuyerAddress(QStringLiteral("ul. Prosta 1\n00-001 Warszawa"));
         R.Fiscalizer.BeginInvoice(QStringLiteral("FV/9/2024"), QStringLiteral("5260250995"), QStringLiteral("przelew"),
                                   QStringLiteral("Firma ABC"), Day(2024, 3, 5), Day(2024, 3, 19));
         SellTwoLines(R.Fiscalizer);
         EXPECT_EQ(R.Fiscalizer.EndInvoice(QStringLiteral("FV/9/2024")), QStringLiteral("1"));
         const QString paper = R.Sim.Paper();
         // Street and town must appear on two consecutive paper lines with nothing between them.
         EXPECT_TRUE(Shows(paper, QStringLiteral("ul\\. Prosta 1\n00-001 Warszawa\n"))) << paper.toStdString();
         EXPECT_TRUE(R.Status().contains(u"invoice=1")) << R.Status().toStdString();
     }},
    {"containers",
     [](TRun &R) {
         ASSERT_TRUE(R.Fiscalizer.Connect());
         R.Fiscalizer.BeginReceipt({}, false);
         SellTwoLines(R.Fiscalizer);
         // Container sales go straight to the driver through Printer(), not through the
         // fiscalizer. Here 2 × 0.50 = +1.00 is taken as a deposit.
         R.Fiscalizer.Printer()->ContainerSale(QStringLiteral("Butelka"), 2, 0.5);
         // A negative quantity gives a deposit back: -1 × 3.00 = -3.00.
         R.Fiscalizer.Printer()->ContainerSale(QStringLiteral("Skrzynka"), -1, 3);
         R.Fiscalizer.AddPayment(0, QStringLiteral("Gotówka"), 20, 0);
         EXPECT_EQ(R.Fiscalizer.EndReceipt({}), QStringLiteral("1"));
         // 9.99 for the goods, 1.00 deposit taken, 3.00 given back.
         const QString paper = R.Sim.Paper();
         EXPECT_TRUE(Shows(paper, QStringLiteral("x 0\\.50 +1\\.00\n"))) << paper.toStdString();
         EXPECT_TRUE(Shows(paper, QStringLiteral("x 3\\.00\\s+-3\\.00\n"))) << paper.toStdString();
         EXPECT_TRUE(Shows(paper, QStringLiteral("SUMA PLN +9\\.99\n"))) << paper.toStdString();
         // 20.00 paid for 7.99 due.
         EXPECT_TRUE(Shows(paper, QStringLiteral("Reszta +12\\.01\n"))) << paper.toStdString();
     }},
    {"discount",
     [](TRun &R) {
         ASSERT_TRUE(R.Fiscalizer.Connect());
         R.Fiscalizer.BeginReceipt({}, false);
         SellTwoLines(R.Fiscalizer);
         // A discount of 1.00 on the whole receipt takes the sum from 9.99 to the 8.99 checked
         // below.
         R.Fiscalizer.Printer()->Discount(QStringLiteral("Stały klient"), 1);
         EXPECT_EQ(R.Fiscalizer.EndReceipt({}), QStringLiteral("1"));
         const QString paper = R.Sim.Paper();
         EXPECT_TRUE(Shows(paper, QStringLiteral("Rabat .* +-1\\.00\n"))) << paper.toStdString();
         EXPECT_TRUE(Shows(paper, QStringLiteral("SUMA PLN +8\\.99\n"))) << paper.toStdString();
     }},
    {"device error on a line",
     [](TRun &R) {
         ASSERT_TRUE(R.Fiscalizer.Connect());
         R.Fiscalizer.BeginReceipt({}, false);
         SellTwoLines(R.Fiscalizer);
         // The failing call runs inside ErrorOf, and the message it yields is kept for the check
         // below.
         const QString message = ErrorOf([&] {
             // Letter 'E' is one the simulated devices do not use, so the device rejects this
             // line.
             R.Fiscalizer.AddItemByLetter(QStringLiteral("Cukier"), QStringLiteral("kg"), 1, u'E', 4, 4, {}, {}, 0,
                                          false);
         });
         EXPECT_TRUE(message.contains(QString::fromUtf16(R.Family.LetterNotInUse))) << message.toStdString();
         // The driver has cancelled the receipt on the device.
         EXPECT_TRUE(R.Status().contains(u"document=none")) << R.Status().toStdString();
         const QString paper = R.Sim.Paper();
         // The cancelled receipt is still printed, with a cancellation mark, while the rejected
         // line never reaches the paper.
         EXPECT_TRUE(paper.contains(u"*** ANULOWANY ***")) << paper.toStdString();
         EXPECT_FALSE(paper.contains(u"Cukier")) << paper.toStdString();
     }},
    {"answers in pieces at 19200 baud",
     [](TRun &R) {
         // Both control commands answer "ok" when the simulator accepts them. They are sent before
         // Connect, so every exchange, connecting included, arrives in pieces at the slower speed.
         ASSERT_EQ(R.Sim.Control(QStringLiteral("split 8 2")), QStringLiteral("ok"));
         ASSERT_EQ(R.Sim.Control(QStringLiteral("baud 19200")), QStringLiteral("ok"));
         ASSERT_TRUE(R.Fiscalizer.Connect());
         // The first tax rate read back must be 23.00: the part after the last '=' of its string,
         // the same rate that lands in totalizer A.
         EXPECT_EQ(R.Fiscalizer.TaxRates()->Strings(0).section(u'=', -1), QStringLiteral("23.00"));
         R.Fiscalizer.BeginReceipt({}, false);
         SellTwoLines(R.Fiscalizer);
         EXPECT_EQ(R.Fiscalizer.EndReceipt({}), QStringLiteral("1"));
         EXPECT_TRUE(Shows(R.Sim.Paper(), QStringLiteral("SUMA PLN +9\\.99\n"))) << R.Sim.Paper().toStdString();
     }},
    {"silent device",
     [](TRun &R) {
         // From here on the device answers nothing.
         ASSERT_EQ(R.Sim.Control(QStringLiteral("silent on")), QStringLiteral("ok"));
         // The fiscalizer gives connecting 30 attempts; at 10 ms each a
         // wait for one answer lasts 0.3 s instead of 1.5 s. Connecting
         // waits for at most two answers (Novitus asks for the error after
         // the version).
         SetRetryDelayMs(10);
         QElapsedTimer clock;
         clock.start();
         EXPECT_FALSE(R.Fiscalizer.Connect());
         // Upper bound: 2 answers × 30 attempts × 10 ms = 600 ms, plus 2000 ms of slack for a busy
         // machine.
         EXPECT_LT(clock.elapsed(), 2 * 30 * 10 + 2000);
         // The shortened delay lasts for one Connect only; afterwards the default is back.
         EXPECT_EQ(RetryDelayMs(), DefaultRetryDelayMs);
         EXPECT_FALSE(R.Fiscalizer.Connected());
         EXPECT_EQ(R.Sim.Printed(), 0);
         // The retry budget is process-wide, reached through free functions, so it is reset before
         // the next scenario in the loop.
         ResetRetryBudget();
     }},
    {"dropped link mid-receipt",
     [](TRun &R) {
         ASSERT_TRUE(R.Fiscalizer.Connect());
         R.Fiscalizer.BeginReceipt({}, false);
         R.Fiscalizer.AddItem(QStringLiteral("Chleb"), QStringLiteral("szt"), 1, 8, 3.5, 3.5, {}, {}, 0, false);
         // The drop is armed only after the first line has been accepted, so it falls somewhere in
         // the rest of the receipt.
         ASSERT_EQ(R.Sim.Control(QStringLiteral("drop after 1")), QStringLiteral("ok"));
         QString number;
         std::optional<TDocumentOutcome> failed;
         // Two failure paths: EDocumentNotPrinted already carries its outcome, while any other
         // exception goes through AbandonDocument, which asks the device what became of the
         // document.
         try {
             R.Fiscalizer.AddItem(QStringLiteral("Mleko"), QStringLiteral("szt"), 1, 23, 2.99, 2.99, {}, {}, 0, false);
             R.Fiscalizer.AddPayment(0, QStringLiteral("Gotówka"), 20, 0);
             number = R.Fiscalizer.EndReceipt({});
         } catch (const EDocumentNotPrinted &E) {
             failed = E.Outcome();
         } catch (const std::exception &E) {
             // As the print flows do: the document is given up, and the
             // device says what became of it.
             failed = R.Fiscalizer.AbandonDocument(E);
         }
         // Either the caller hears it was not printed and nothing is left
         // open or printed as sold, or the receipt went through whole: both
         // lines, the payment and the number the caller got.
         const QString paper = R.Sim.Paper();
         // In both branches the device must be left with no document open.
         EXPECT_TRUE(R.Status().contains(QStringLiteral("document=none"))) << R.Status().toStdString();
         if (failed) {
             EXPECT_EQ(failed->Kind, TDocumentOutcome::NotPrinted) << failed->Reason.toStdString();
             EXPECT_FALSE(paper.contains(QStringLiteral("SUMA PLN"))) << paper.toStdString();
         } else {
             EXPECT_EQ(number, QStringLiteral("1"));
             EXPECT_EQ(paper.count(QStringLiteral("PARAGON FISKALNY")), 1) << paper.toStdString();
             // A complete receipt sums 3.50 + 2.99 = 6.49, and 20.00 paid gives 13.51 change.
             EXPECT_TRUE(Shows(paper, QStringLiteral("SUMA PLN +6\\.49\n"))) << paper.toStdString();
             EXPECT_TRUE(Shows(paper, QStringLiteral("Reszta +13\\.51\n"))) << paper.toStdString();
             EXPECT_TRUE(Shows(paper, QStringLiteral("nr 1\n"))) << paper.toStdString();
         }
     }},
};

// The parameter is a family index into Families and a link.
class DocumentScenarios : public testing::TestWithParam<std::tuple<int, TLink>> {};

TEST_P(DocumentScenarios, EachDocumentEndsAsTheDeviceSaysOverEachLink)
{
    const TFamily &family = Families[std::get<0>(GetParam())];
    // All scenarios run one after another inside one test per family and link, each on its own
    // TRun. SCOPED_TRACE puts the scenario's name on any failure.
    for (const TScenario &scenario : Scenarios) {
        SCOPED_TRACE(scenario.Name);
        TRun run(family, std::get<1>(GetParam()));
        // An unexpected exception fails only the current scenario, and the loop carries on.
        try {
            scenario.Play(run);
        } catch (const std::exception &E) {
            ADD_FAILURE() << "unexpected exception: " << E.what();
        }
        // Disconnect happens before the run is destroyed at the end of the iteration.
        run.Fiscalizer.Disconnect();
    }
}

// Three families × two links give six tests, named like ThermalOverTcp.
INSTANTIATE_TEST_SUITE_P(FamilyAndLink, DocumentScenarios,
                         testing::Combine(testing::Range(0, int(std::size(Families))),
                                          testing::Values(TLink::Tcp, TLink::Pty)),
                         [](const testing::TestParamInfo<std::tuple<int, TLink>> &Info) {
                             return std::string(Families[std::get<0>(Info.param)].Name)
                                 + (std::get<1>(Info.param) == TLink::Tcp ? "OverTcp" : "OverPty");
                         });

// The day's sales come back from the fiscal memory after the daily report.
class FiscalMemory : public testing::TestWithParam<int> {};

TEST_P(FiscalMemory, DailyReportReadsBackTheDaysSales)
{
    const TFamily &family = Families[GetParam()];
    // The fiscal memory is read over the pseudo-terminal link only.
    TRun run(family, TLink::Pty);
    ASSERT_TRUE(run.Fiscalizer.Connect());
    run.Fiscalizer.BeginReceipt({}, false);
    SellTwoLines(run.Fiscalizer);
    ASSERT_EQ(run.Fiscalizer.EndReceipt({}), QStringLiteral("1"));
    run.Fiscalizer.DailyReport();
    ASSERT_TRUE(run.Fiscalizer.Connected());
    // ReadDailyReport gives an owning pointer. The ASSERT stops the test before a null report
    // could be dereferenced.
    const std::unique_ptr<TFiscalDailyReport> report = run.Fiscalizer.Printer()->ReadDailyReport();
    ASSERT_TRUE(report);
    // A family with ReportNumbered false must return an empty number, not "1".
    EXPECT_EQ(report->No, family.ReportNumbered ? QStringLiteral("1") : QString());
    EXPECT_EQ(report->ReceiptCount, 1);
    EXPECT_EQ(report->ReceiptSale, Currency::FromDouble(9.99));
    QMap<QString, Currency> sales;
    // Totalizers are keyed by name. A missing letter yields a default Currency from value(), so
    // the expectation fails instead of the test crashing.
    for (int i = 0; i < report->Totalizers.Count(); ++i)
        sales[report->Totalizers.Items(i).Name] = report->Totalizers.Items(i).ReceiptSale;
    // Letter A holds the 1 × 2.99 line at rate 23, and letter B the 2 × 3.50 = 7.00 line at rate
    // 8.
    EXPECT_EQ(sales.value(QStringLiteral("A")), Currency::FromDouble(2.99));
    EXPECT_EQ(sales.value(QStringLiteral("B")), Currency::FromDouble(7));
    EXPECT_TRUE(run.Sim.Paper().contains(QStringLiteral("RAPORT FISKALNY DOBOWY")));
    run.Fiscalizer.Disconnect();
}

// A Posnet device whose name says "online" gets the invoice's number, buyer
// and dates after the lines instead of in its first command.
TEST(PosnetOnline, InvoiceTakesItsBuyerAndDatesAfterTheLines)
{
    TRun run(Families[1], TLink::Pty);
    // The simulator takes its new device name before Connect, so the fiscalizer meets the device
    // under that name from the first exchange.
    ASSERT_EQ(run.Sim.Control(QStringLiteral("version POSNET ONLINE")), QStringLiteral("ok"));
    ASSERT_TRUE(run.Fiscalizer.Connect());
    run.Fiscalizer.SetBuyerAddress(QStringLiteral("ul. Prosta 1, 00-001 Warszawa"));
    run.Fiscalizer.BeginInvoice(QStringLiteral("FV/8/2024"), QStringLiteral("5260250995"), QStringLiteral("przelew"),
                                QStringLiteral("Firma ABC"), Day(2024, 3, 5), Day(2024, 3, 19));
    SellTwoLines(run.Fiscalizer);
    EXPECT_EQ(run.Fiscalizer.EndInvoice(QStringLiteral("FV/8/2024")), QStringLiteral("1"));
    const QString paper = run.Sim.Paper();
    EXPECT_TRUE(paper.contains(QStringLiteral("FAKTURA VAT FV/8/2024"))) << paper.toStdString();
    // The buyer's name appears under its own label, in the part printed after the lines.
    EXPECT_TRUE(paper.contains(QStringLiteral("Nabywca: Firma ABC"))) << paper.toStdString();
    EXPECT_TRUE(paper.contains(QStringLiteral("00-001 Warszawa"))) << paper.toStdString();
    // The first date passed to BeginInvoice is the one printed after this label.
    EXPECT_TRUE(paper.contains(QStringLiteral("Data sprzedazy: 2024-03-05"))) << paper.toStdString();
    EXPECT_TRUE(Shows(paper, QStringLiteral("SUMA PLN +9\\.99\n"))) << paper.toStdString();
    run.Fiscalizer.Disconnect();
}

// One daily-report test per family, named after TFamily::Name.
INSTANTIATE_TEST_SUITE_P(Family, FiscalMemory, testing::Range(0, int(std::size(Families))),
                         [](const testing::TestParamInfo<int> &Info) { return std::string(Families[Info.param].Name); });

} // namespace
