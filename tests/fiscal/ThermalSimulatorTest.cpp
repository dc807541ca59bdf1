/*
 * Runs the Thermal and Emar drivers end to end against a simulator thread reached over TCP, then
 * checks what lands on the simulated paper and how a refused sale line is handled. Simulator
 * behaviour is set by text commands sent through Control, each answered with a reply starting
 * "ok".
 */
#include "core/Exception.h"
#include "fiscal/drivers/emar/EmarPrinter.h"
#include "sim/SimulatorThread.h"

#include <gtest/gtest.h>

namespace
{

// Builds either the Emar subclass or the plain Thermal driver behind the same base pointer,
// connects to the simulator's listening port and logs cashier 1 in. A failed connect returns
// nullptr, which callers assert on.
std::unique_ptr<TmtThermalPrinter> ConnectTo(TSimulatorThread& Sim, bool Emar)
{
    std::unique_ptr<TmtThermalPrinter> Printer
        = Emar ? std::make_unique<TmtEmarPrinter>() : std::make_unique<TmtThermalPrinter>();
    Printer->SetPort(Sim.ListenTcp());
    if (!Printer->Connect())
        return nullptr;
    Printer->CashierLogin(1, QStringLiteral("Anna"));
    return Printer;
}

void SellTwoLines(TmtThermalPrinter& Printer)
{
    Printer.BeginReceipt(QString(), false);
    // Two loaves at 3.5 make 7, plus one milk at 2.99, so the receipt totals 9.99, the figure the
    // first test looks for on paper; the payment of 20 covers it.
    Printer.AddItem(QStringLiteral("Chleb żytni"), QStringLiteral("szt"), 2, 8, 3.5, 7, {}, {}, 0, false);
    Printer.AddItem(QStringLiteral("Mleko"), QStringLiteral("szt"), 1, 23, 2.99, 2.99, {}, {}, 0, false);
    Printer.AddPayment(0, QStringLiteral("Gotówka"), 20, 0);
}

} // namespace

TEST(ThermalSimulator, ReceiptIsPrintedAndNumbered)
{
    struct Case {
        const char* Protocol;
        bool Emar;
        QStringList Setup;
    };
    const Case Cases[] = {
        { "thermal", false, {} },
        { "thermal", false, { QStringLiteral("comma on") } },
        // answers arrive in pieces and are put together
        { "thermal", false, { QStringLiteral("split 40 20") } },
        { "emar", true, {} },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Protocol) + " " + C.Setup.join(u' ').toStdString());
        // A fresh simulator per case, so setup commands such as "comma on" or "split 40 20" never
        // carry over into the next case.
        TSimulatorThread Sim(QString::fromLatin1(C.Protocol));
        for (const QString& Line : C.Setup) {
            const QString Reply = Sim.Control(Line);
            ASSERT_TRUE(Reply.startsWith(u"ok")) << Reply.toStdString();
        }
        const auto Printer = ConnectTo(Sim, C.Emar);
        ASSERT_TRUE(Printer);
        EXPECT_EQ(Printer->TaxRates()->Strings(0), QStringLiteral("23.00"));
        SellTwoLines(*Printer);
        const QString Number = Printer->EndReceipt(QStringLiteral("Dziękujemy"));
        EXPECT_FALSE(Number.isEmpty());
        const QString Paper = Sim.Paper();
        EXPECT_TRUE(Paper.contains(u"PARAGON FISKALNY")) << Paper.toStdString();
        // The item was sold as "Chleb żytni", but the paper is expected to show it without the
        // Polish letter.
        EXPECT_TRUE(Paper.contains(u"Chleb zytni")) << Paper.toStdString();
        EXPECT_TRUE(Paper.contains(u"9.99")) << Paper.toStdString();
    }
}

TEST(ThermalSimulator, RefusedSaleLineIsReportedAndTheReceiptCancelled)
{
    TSimulatorThread Sim(QStringLiteral("thermal"));
    const auto Printer = ConnectTo(Sim, false);
    ASSERT_TRUE(Printer);
    // Makes the simulator refuse sale-line commands ("$l", as in the sale body of the protocol
    // test) with error 18, so SellTwoLines throws the Polish message for that code.
    ASSERT_TRUE(Sim.Control(QStringLiteral("fail $l 18 1")).startsWith(u"ok"));
    QString Message;
    try {
        SellTwoLines(*Printer);
    } catch (const Exception& E) {
        Message = E.Message();
    }
    EXPECT_TRUE(Message.startsWith(u"18: (18) Błędne oznaczenie stawki PTU")) << Message.toStdString();
    // The driver has cancelled the receipt: the device holds no open
    // document and prints it as cancelled; the next one goes through.
    const QString Status = Sim.Control(QStringLiteral("status"));
    EXPECT_TRUE(Status.contains(u"document=none")) << Status.toStdString();
    SellTwoLines(*Printer);
    EXPECT_FALSE(Printer->EndReceipt(QString()).isEmpty());
    const QString Paper = Sim.Paper();
    // Both receipts reach the paper, but only the refused one is marked cancelled.
    EXPECT_EQ(Paper.count(u"PARAGON FISKALNY"), 2) << Paper.toStdString();
    EXPECT_EQ(Paper.count(u"*** ANULOWANY ***"), 1) << Paper.toStdString();
}
