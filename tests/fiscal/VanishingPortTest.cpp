// A serial printer whose port vanishes during a receipt, as a USB adapter
// that drops off the bus: the simulator's pseudo-terminal goes away with
// its stable name and comes back under it.
#include "fiscal/DocumentClock.h"
#include "fiscal/LinkFault.h"
#include "fiscal/drivers/thermal/ThermalPrinter.h"
#include "sim/SimulatorThread.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

class VanishingPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Link = Dir.filePath("usb-Kalvetor_Printer_Sim_THERMAL_0001-if00-port0");
        Sim.OpenPty(Link);
        Printer.SetOnLog([this](const QString& Text) { Log << Text; });
        Printer.SetPort(Link);
        ASSERT_TRUE(Printer.Connect());
        Printer.SetDocumentClock(&Clock);
        Clock.Start();
        Printer.BeginReceipt(QString(), false);
    }
    void TearDown() override { TDocumentClock::ResetTimes(); }

    void Sell(int From, int To)
    {
        for (int I = From; I <= To; ++I)
            Printer.AddItem(
                QStringLiteral("Towar %1").arg(I), QStringLiteral("szt"), 1, 23, 2, 2, {}, {}, 0, false);
    }

    QTemporaryDir Dir;
    QString Link;
    TSimulatorThread Sim { QStringLiteral("thermal") };
    TmtThermalPrinter Printer;
    TDocumentClock Clock;
    QStringList Log;
};

} // namespace

TEST_F(VanishingPortTest, APortBackWithinTheDeadlineCarriesTheReceiptOn)
{
    Sell(1, 3);
    QElapsedTimer Gap;
    Gap.start();
    ASSERT_EQ(Sim.Control(QStringLiteral("gone 800")), u"ok");
    Sell(4, 6);
    EXPECT_GE(Gap.elapsed(), 800);
    Printer.AddPayment(0, QStringLiteral("Gotówka"), 12, 0);
    EXPECT_FALSE(Printer.EndReceipt(QString()).isEmpty());
    EXPECT_TRUE(Log.filter(QStringLiteral("The link is back after")).size() == 1)
        << Log.join(u'\n').toStdString();

    const QString Paper = Sim.Paper();
    EXPECT_EQ(Paper.count(u"PARAGON FISKALNY"), 1) << Paper.toStdString();
    EXPECT_EQ(Paper.count(u"ANULOWANY"), 0) << Paper.toStdString();
    for (int I = 1; I <= 6; ++I)
        EXPECT_EQ(Paper.count(QStringLiteral("Towar %1\n").arg(I)), 1) << I << Paper.toStdString();
}

TEST_F(VanishingPortTest, APortAwayPastTheDeadlineIsALinkFaultAtTheDeadline)
{
    // The document's work ends about 1.5 s from now; the port is away for 6 s.
    TDocumentClock::SetAllowanceMs(int(Clock.ElapsedMs()) + 1500);
    Sell(1, 2);
    ASSERT_EQ(Sim.Control(QStringLiteral("gone 6000")), u"ok");
    QElapsedTimer Waited;
    Waited.start();
    EXPECT_THROW(Sell(3, 3), ELinkFault);
    // Waited for the port until the deadline, not for the port's return.
    EXPECT_GE(Waited.elapsed(), 1000);
    EXPECT_LT(Waited.elapsed(), 5000);
    EXPECT_LT(Clock.RemainingMs(), TmtFiscalPrinter::ReadTimeoutMs) << "the work phase is used up";
    EXPECT_TRUE(Log.filter(QStringLiteral("The port did not come back")).size() == 1)
        << Log.join(u'\n').toStdString();
}
