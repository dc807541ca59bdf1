// kalvetor-fiscal against a running printer simulator, both as separate
// programs, over loopback TCP and a pseudo-terminal.

#include "CliSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QLocale>

namespace {
// Folder of the example documents, paragon.xml and faktura.xml, that the tests print.
const QString Examples = QStringLiteral(KALVETOR_SOURCE_DIR "/tools/fiscal-cli/examples/");

class FiscalCliTest : public testing::Test {
protected:
    // Each test gets a fresh simulator with the default protocol and no log file; a failed start
    // stops the test.
    void SetUp() override { ASSERT_TRUE(Sim.Start()); }

    // The command line for the printer behind a link: "tcp" or "pty".
    QStringList On(const QString& Link, const QStringList& Command)
    {
        // Any Link other than "tcp" selects the pseudo-terminal.
        return QStringList{u"--protocol"_qs, u"thermal"_qs, u"--port"_qs,
                           Link == u"tcp"_qs ? Sim.TcpPort() : Sim.PtyLink()} +
               Command;
    }

    TSimulator Sim;
};

TEST_F(FiscalCliTest, PrintsReceiptAndInvoiceAndReturnsTheirNumbers)
{
    // Both documents go over each link, so the paper ends up with two receipts and two invoices.
    for (const QString& Link : {u"tcp"_qs, u"pty"_qs}) {
        SCOPED_TRACE(Link.toStdString());
        TRun Run = RunCli(On(Link, {u"--id"_qs, u"7"_qs, u"print"_qs, Examples + u"paragon.xml"_qs}));
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
        // The expected number is the device's own receipt counter, read after printing and joined
        // with today's date.
        EXPECT_EQ(Run.Out.trimmed(),
                  u"receiptPrinted(7,true, \"%1/%2\");"_qs.arg(Sim.Status(u"receipt"_qs), Today()));

        Run = RunCli(On(Link, {u"print"_qs, Examples + u"faktura.xml"_qs}));
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
        EXPECT_EQ(Run.Out.trimmed(),
                  u"receiptPrinted(1,true, \"%1/%2\");"_qs.arg(Sim.Status(u"invoice"_qs), Today()));
    }
    const QString Paper = Sim.Paper();
    EXPECT_EQ(Paper.count(u"PARAGON FISKALNY"_qs), 2);
    EXPECT_EQ(Paper.count(u"FAKTURA VAT FV/2024/05/0042"_qs), 2);
    // The padded total line of the example receipt.
    EXPECT_TRUE(Paper.contains(u"SUMA PLN                           27.45"_qs)) << Paper.toStdString();
    // No document is left open after all four prints.
    EXPECT_EQ(Sim.Status(u"document"_qs), u"none"_qs);
}

TEST_F(FiscalCliTest, TestReceiptSettingsTestAndReports)
{
    TRun Run = RunCli(On(u"tcp"_qs, {u"test-receipt"_qs}));
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_EQ(Run.Out.trimmed(), u"bh(\"Wydrukowano paragon o numerze: %1\", \"Wydruk testowego paragonu\", "
                                 "\"success\");"_qs.arg(Sim.Status(u"receipt"_qs)));
    const QDate D = QDate::currentDate();
    // The day and month have no leading zero; for example, 5 March 2024 appears as TEST/5/3/2024.
    EXPECT_TRUE(Sim.Paper().contains(u"TEST/%1/%2/%3"_qs.arg(D.day()).arg(D.month()).arg(D.year())));

    // Protocol and port from a settings file.
    const QString Settings = Sim.Folder() + u"/settings.json"_qs;
    QFile File(Settings);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The settings give both protocol and port, so the command line below names neither.
    File.write(u"{\"fiscal\": {\"protocol\": \"Thermal\", \"port\": \"%1\"}}"_qs.arg(Sim.PtyLink()).toUtf8());
    File.close();
    Run = RunCli({u"--settings"_qs, Settings, u"test-settings"_qs});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_EQ(Run.Out.trimmed(),
              u"bh(\"Wykryto drukarkę THERMAL SIM/1.00\", \"Test ustawień drukarki fiskalnej\", \"success\");"_qs);

    Run = RunCli(On(u"tcp"_qs, {u"daily-report"_qs}));
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_EQ(Run.Out.trimmed(), u"ok"_qs);
    // The simulator is fresh for this test, so one daily report gives a count of 1.
    EXPECT_EQ(Sim.Status(u"reports"_qs), u"1"_qs);
    EXPECT_TRUE(Sim.Paper().contains(u"RAPORT FISKALNY DOBOWY"_qs));

    Run = RunCli(On(u"pty"_qs, {u"monthly-report"_qs, u"2024"_qs, u"2"_qs}));
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_EQ(Run.Out.trimmed(), u"ok"_qs);
    // February 2024 runs to the 29th, since 2024 is a leap year.
    EXPECT_TRUE(Sim.Paper().contains(u"2024-02-29"_qs)) << Sim.Paper().toStdString();
}

TEST_F(FiscalCliTest, DeviceErrorOnALineCancelsTheReceipt)
{
    // The simulator answers the line command $l with error 18 from now on; the test goes on only
    // if control answered ok.
    ASSERT_EQ(Sim.Control(u"fail $l 18"_qs).left(2), u"ok"_qs);
    const TRun Run = RunCli(On(u"tcp"_qs, {u"--id"_qs, u"3"_qs, u"print"_qs, Examples + u"paragon.xml"_qs}));
    EXPECT_EQ(Run.ExitCode, 1);
    // Code 18 and the device's message lead the failed receiptPrinted call.
    EXPECT_TRUE(Run.Out.startsWith(u"receiptPrinted(3,false, \"18: (18) Błędne oznaczenie stawki PTU (lub brak),"_qs))
        << Run.Out.toStdString();
    // The cancelled receipt is printed as such, leaves no document open and does not advance the
    // receipt counter.
    EXPECT_TRUE(Sim.Paper().contains(u"*** ANULOWANY ***"_qs)) << Sim.Paper().toStdString();
    EXPECT_EQ(Sim.Status(u"document"_qs), u"none"_qs);
    EXPECT_EQ(Sim.Status(u"receipt"_qs), u"0"_qs);
}

TEST_F(FiscalCliTest, SilentPrinterEndsWithinTheConnectBudget)
{
    // From now on the simulator answers nothing, so every connection attempt waits out its time.
    ASSERT_EQ(Sim.Control(u"silent on"_qs).left(2), u"ok"_qs);
    // Connecting waits 30 attempts of 50 ms for the version; the rest is
    // starting the program.
    const qint64 BudgetMs = 1500;
    for (const QString& Link : {u"tcp"_qs, u"pty"_qs}) {
        SCOPED_TRACE(Link.toStdString());
        const TRun Run = RunCli(On(Link, {u"print"_qs, Examples + u"paragon.xml"_qs}));
        EXPECT_EQ(Run.ExitCode, 1);
        // The page hears of the document too: it must not stay pending.
        const QString Error = u"Nie można połączyć z drukarką lub drukarka nie obsługuje protokołu Thermal!"_qs;
        // Two lines: a bh error for the page, then a failed receiptPrinted for the document it was
        // waiting on.
        EXPECT_EQ(Run.Out.trimmed(), u"bh(\""_qs + Error + u"\", \"Drukarka fiskalna\", \"error\");\n"_qs +
                                         u"receiptPrinted(1,false, \""_qs + Error + u"\");"_qs);
        // The lower bound shows the whole connect budget was spent; the upper bound leaves 3 s for
        // starting the program.
        EXPECT_GE(Run.ElapsedMs, BudgetMs - 100);
        EXPECT_LT(Run.ElapsedMs, BudgetMs + 3000);
    }
    // A report says nothing to the page when the printer cannot be reached;
    // the tool still reports the failure.
    const TRun Run = RunCli(On(u"tcp"_qs, {u"daily-report"_qs}));
    // Exit code 1 marks a device failure, apart from the 2 that bad command lines give below.
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_TRUE(Run.Out.contains(u"Nie można połączyć z drukarką"_qs)) << Run.Out.toStdString();
}

TEST_F(FiscalCliTest, BadCommandLinesSendNothing)
{
    const QString NoPort = Sim.Folder() + u"/no-port.json"_qs;
    QFile File(NoPort);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("{\"fiscal\": {\"protocol\": \"Thermal\"}}");
    File.close();
    const QString NotXml = Sim.Folder() + u"/broken.xml"_qs;
    QFile Broken(NotXml);
    ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
    Broken.write("<paragon><pozycja nazwa=\"Kawa\"></paragon>");
    Broken.close();
    const QString Port = Sim.TcpPort();
    // Each command line lacks or spoils one thing: no command at all, no document, a missing or
    // malformed XML file, month 13, an unknown command, protocol novitus, a non-numeric id, a
    // settings file that does not exist, and a settings file without a port.
    const QStringList Cases[] = {
        {},
        {u"--port"_qs, Port, u"print"_qs},
        {u"--port"_qs, Port, u"print"_qs, Examples + u"missing.xml"_qs},
        {u"--port"_qs, Port, u"print"_qs, NotXml},
        {u"--port"_qs, Port, u"monthly-report"_qs, u"2024"_qs, u"13"_qs},
        {u"--port"_qs, Port, u"refund"_qs},
        {u"--port"_qs, Port, u"--protocol"_qs, u"novitus"_qs, u"test-settings"_qs},
        {u"--port"_qs, Port, u"--id"_qs, u"x"_qs, u"test-receipt"_qs},
        {u"--port"_qs, Port, u"--settings"_qs, Sim.Folder() + u"/none.json"_qs, u"test-settings"_qs},
        {u"--settings"_qs, NoPort, u"test-settings"_qs},
    };
    for (const QStringList& Args : Cases) {
        const TRun Run = RunCli(Args);
        // Every bad line gives exit code 2, nothing on stdout, and a message on stderr starting
        // with the program's name.
        EXPECT_EQ(Run.ExitCode, 2) << Args.join(u' ').toStdString();
        EXPECT_TRUE(Run.Out.isEmpty()) << Run.Out.toStdString();
        EXPECT_TRUE(Run.Err.startsWith(u"kalvetor-fiscal: "_qs)) << Run.Err.toStdString();
    }
    // A printed count of 0 shows that none of these lines reached the device.
    EXPECT_EQ(Sim.Status(u"printed"_qs), u"0"_qs);
}
}
