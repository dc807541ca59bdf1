// The simulator program over real links: a loopback TCP port and a
// pseudo-terminal, with faults switched on through its control channel.

#include "SimTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The exact answer to "#v" used throughout; comparing whole bytes also checks that nothing extra
// comes with it.
const QByteArray Version("\x1bP1#XTHERMAL SIM/1.00\x1b\\");

TEST(PrinterSimLink, SameExchangeOverTcpAndPseudoTerminal)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start());
    // Endpoint 0 is the TCP port and 1 the pseudo-terminal, both served by one simulator; the
    // second pass starts after the first left error 2, and still expects 0 after "1#e88".
    for (int endpoint = 0; endpoint < 2; ++endpoint) {
        TLinkClient link = endpoint == 0 ? TLinkClient::Tcp(sim.TcpPort) : TLinkClient::Pty(sim.PtyLink);
        ASSERT_TRUE(link.IsOpen()) << endpoint;
        EXPECT_EQ(link.Ask("#v"), Version) << endpoint;
        // The two bodies differ only in their last character: one is accepted with 0, the other
        // reported with error 2.
        link.Send(Frame("1#e88"));
        EXPECT_EQ(link.Error(), 0) << endpoint;
        link.Send(Frame("1#e89"));
        EXPECT_EQ(link.Error(), 2) << endpoint;
    }
}

TEST(PrinterSimLink, ReceiptOverThePseudoTerminalLandsOnThePaperFile)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start());
    TLinkClient link = TLinkClient::Pty(sim.PtyLink);
    // Sent in order over the pseudo-terminal, each must leave error 0: the line body carries 2.00
    // at 3.50 making 7.00, and the closing body carries 10.00 and 3.00.
    for (const QByteArray body : {"0$h83", "1$lChleb\r2.00\rB/3.50/7.00/B6",
                                  "0;3;1;0;0;0;0;0;1;1;0;0;$y1\rAnna\r0\rGotowka\r7.00/0.00/0.00/0.00/10.00/3.00/FA",
                                  "28;0$zA0"}) {
        link.Send(Frame(body));
        EXPECT_EQ(link.Error(), 0) << body.toStdString();
    }
    const QString paper = sim.Paper();
    // The \n on both sides makes the label and amount a whole line, with blanks between them.
    EXPECT_TRUE(paper.contains(QRegularExpression(QStringLiteral("\\nSUMA PLN +7\\.00\\n")))) << paper.toStdString();
    EXPECT_TRUE(paper.contains(QRegularExpression(QStringLiteral("\\nReszta +3\\.00\\n")))) << paper.toStdString();
}

TEST(PrinterSimLink, SilentDeviceNeitherAnswersNorActs)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start());
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    // Control answers "ok" for every accepted command; here the device is told to stay silent
    // while the link stays up.
    EXPECT_EQ(sim.Control(QStringLiteral("silent on")), u"ok");
    link.Send(Frame("0$h83"));
    link.Send(Frame("#v"));
    // A 300 ms read gets no bytes and no close, so silence is told apart from a dropped link.
    const auto r = link.Read(300);
    EXPECT_TRUE(r.Bytes.isEmpty());
    EXPECT_FALSE(r.Closed);
    // Silence is switched off before the status query, or Ask would wait for an answer that never
    // comes.
    EXPECT_EQ(sim.Control(QStringLiteral("silent off")), u"ok");
    EXPECT_TRUE(link.Ask("100;0#s").startsWith("\x1bP1#X1;0;0;"));   // no receipt was begun
}

TEST(PrinterSimLink, AnswerInPiecesArrivesWhole)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start());
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    EXPECT_EQ(sim.Control(QStringLiteral("split 4 40")), u"ok");
    link.Send(Frame("#v"));
    const auto r = link.Read();
    EXPECT_EQ(r.Bytes, Version);
    // Bytes equal the whole version answer while Reads counts the reads it took, so 2 or more
    // shows the pieces came separately.
    EXPECT_GE(r.Reads, 2);
}

TEST(PrinterSimLink, DelayAndBaudRateSlowTheAnswers)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--delay"), QStringLiteral("300")}));
    TLinkClient link = TLinkClient::Pty(sim.PtyLink);
    link.Send(Frame("#v"));
    auto r = link.Read();
    EXPECT_EQ(r.Bytes, Version);
    // The --delay given at start holds back even the first answer by at least 300 ms.
    EXPECT_GE(r.ElapsedMs, 300);

    // The delay is set to 0 first, so the time measured next comes from the baud rate alone.
    EXPECT_EQ(sim.Control(QStringLiteral("delay 0")), u"ok");
    EXPECT_EQ(sim.Control(QStringLiteral("baud 2400")), u"ok");
    link.Send(Frame("23#s"));
    r = link.Read();
    ASSERT_TRUE(r.Bytes.endsWith("\x1b\\"));
    // Ten bits a byte: every byte after the first waits its turn.
    EXPECT_GE(r.ElapsedMs, (r.Bytes.size() - 1) * 10 * 1000 / 2400);
}

TEST(PrinterSimLink, DroppedLinkClosesAndTheDeviceKeepsItsState)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start());
    {
        TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
        link.Send(Frame("0$h83"));
        EXPECT_EQ(link.Error(), 0);
        // The drop comes with a receipt begun, to show below that the device state outlives the
        // link.
        EXPECT_EQ(sim.Control(QStringLiteral("drop")), u"ok");
        EXPECT_TRUE(link.Read().Closed);
    }
    // A new connection to the same port reaches the same device, so its status still shows the
    // receipt.
    TLinkClient again = TLinkClient::Tcp(sim.TcpPort);
    EXPECT_TRUE(again.Ask("100;0#s").startsWith("\x1bP1#X1;0;1;"));   // the receipt is still open

    // After a given number of answers the link closes by itself.
    EXPECT_EQ(sim.Control(QStringLiteral("drop after 2")), u"ok");
    // Two answers are allowed; the third command is carried out or not, but its answer never
    // arrives and the link closes with no bytes.
    EXPECT_EQ(again.Ask("#v"), Version);
    EXPECT_EQ(again.Ask("#v"), Version);
    again.Send(Frame("#v"));
    const auto r = again.Read();
    EXPECT_TRUE(r.Closed);
    EXPECT_TRUE(r.Bytes.isEmpty());

    // Commands that arrived behind the last one are lost with the link.
    TLinkClient third = TLinkClient::Tcp(sim.TcpPort);
    // With this accepted, the field that read 1 while the receipt was open must read 0 at the end,
    // if the 0$h83 behind the counted answer was lost.
    third.Send(Frame("0$e8E"));
    EXPECT_EQ(third.Error(), 0);
    EXPECT_EQ(sim.Control(QStringLiteral("drop after 1")), u"ok");
    // Both frames go in one write; only the first is answered before the link closes.
    third.Send(Frame("#v") + Frame("0$h83"));
    EXPECT_EQ(third.Read().Bytes, Version);
    EXPECT_TRUE(third.Read().Closed);
    TLinkClient fourth = TLinkClient::Tcp(sim.TcpPort);
    // A fresh link is needed, as the third one has closed.
    EXPECT_TRUE(fourth.Ask("100;0#s").startsWith("\x1bP1#X1;0;0;"));
}

TEST(PrinterSimLink, DroppedPseudoTerminalComesBackBehindItsLink)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start());
    TLinkClient first = TLinkClient::Pty(sim.PtyLink);
    EXPECT_EQ(first.Ask("#v"), Version);
    EXPECT_EQ(sim.Control(QStringLiteral("drop")), u"ok");
    // Dropping the pseudo-terminal closes the open end, and a new open of PtyLink reaches a
    // working terminal again.
    EXPECT_TRUE(first.Read().Closed);
    TLinkClient second = TLinkClient::Pty(sim.PtyLink);
    ASSERT_TRUE(second.IsOpen());
    EXPECT_EQ(second.Ask("#v"), Version);
}

TEST(PrinterSimLink, GoneTerminalLeavesItsStableNameForAWhileAndComesBackUnderIt)
{
    TSimProcess sim;
    QTemporaryDir byId;
    ASSERT_TRUE(sim.Start({QStringLiteral("--by-id"), byId.path(), QStringLiteral("--serial-number"),
                           QStringLiteral("77")}));
    // The stable name is built from the --by-id directory and --serial-number 77.
    const QString name = byId.filePath(QStringLiteral("usb-Kalvetor_Printer_Sim_THERMAL_77-if00-port0"));
    // Exactly one announcement must pair a /dev/pts terminal with that stable name, with nothing
    // after it.
    ASSERT_TRUE(sim.Announcements.filter(QRegularExpression(QStringLiteral("^pty /dev/pts/\\d+ ")
                                                              + QRegularExpression::escape(name) + u'$'))
                    .size() == 1)
        << sim.Announcements.join(u'|').toStdString();

    struct Case {
        const char *How;   // a fault at the next command, or the control command at once
        int GoneMs;
    };
    // Both cases are run against one simulator: the first through a fault armed on the link, the
    // second through the control command at once, with gaps of 700 and 400 ms.
    for (const Case &c : {Case {"fault gone 2 %1", 700}, Case {"gone %1", 400}}) {
        SCOPED_TRACE(c.How);
        TLinkClient link = TLinkClient::Pty(name);
        link.Send(Frame("0$h83"));   // a receipt begins: the device keeps it through the gap
        EXPECT_EQ(link.Error(), 0);
        QElapsedTimer clock;
        clock.start();
        // The clock starts before the command, so the gap measured below includes the time the
        // command takes.
        ASSERT_EQ(sim.Control(QString::fromLatin1(c.How).arg(c.GoneMs)), u"ok");
        if (QByteArray(c.How).startsWith("fault")) {
            // In the fault case one "#v" is still answered, and the next is not, before the
            // terminal goes.
            EXPECT_EQ(link.Ask("#v"), Version);
            link.Send(Frame("#v"));   // carried out, its answer never comes
        }
        // "never" never appears in an answer, so Read returns only on close or after 3 s.
        const TLinkClient::TRead r = link.Read(3000, QByteArray("never"));
        EXPECT_TRUE(r.Closed);
        EXPECT_TRUE(r.Bytes.isEmpty());
        // The name goes before the terminal closes, and comes back only after the gap.
        EXPECT_FALSE(QFileInfo(name).isSymLink());
        // Polls every 10 ms, for at most 5 s, until the stable name exists again.
        while (!QFileInfo(name).exists() && clock.elapsed() < 5000)
            QThread::msleep(10);
        EXPECT_GE(clock.elapsed(), c.GoneMs);
        TLinkClient again = TLinkClient::Pty(name);
        ASSERT_TRUE(again.IsOpen());
        // The receipt begun before the gap is still open behind the new terminal.
        EXPECT_TRUE(again.Ask("100;0#s").startsWith("\x1bP1#X1;0;1;"));
        // Accepted with error 0, before the next case begins its own receipt.
        again.Send(Frame("0$e8E"));
        EXPECT_EQ(again.Error(), 0);
    }
}

TEST(PrinterSimLink, ControlChannelInjectsErrorsAndRejectsNonsense)
{
    TSimProcess sim;
    // Injected at start for $h: the first $h gets 95 and the next one 0 again.
    ASSERT_TRUE(sim.Start({QStringLiteral("--fail"), QStringLiteral("$h:95:1")}));
    TLinkClient link = TLinkClient::Tcp(sim.TcpPort);
    link.Send(Frame("0$h83"));
    EXPECT_EQ(link.Error(), 95);
    link.Send(Frame("0$h83"));
    EXPECT_EQ(link.Error(), 0);

    // Without a count, the failure holds for both tries until reset clears it.
    EXPECT_EQ(sim.Control(QStringLiteral("fail $l 18")), u"ok");
    for (int i = 0; i < 2; ++i) {
        link.Send(Frame("1$lChleb\r2.00\rB/3.50/7.00/B6"));
        EXPECT_EQ(link.Error(), 18);
    }
    EXPECT_EQ(sim.Control(QStringLiteral("reset")), u"ok");
    link.Send(Frame("1$lChleb\r2.00\rB/3.50/7.00/B6"));
    EXPECT_EQ(link.Error(), 0);

    // Each is refused with a text starting "error": a missing code, a delay that is not a number,
    // a zero count and an unknown word.
    for (const char *bad : {"fail $l", "delay soon", "drop after 0", "frobnicate"})
        EXPECT_TRUE(sim.Control(QString::fromLatin1(bad)).startsWith(u"error")) << bad;
    // The two failed lines are not counted: only the line accepted after reset shows, in the
    // receipt the second $h began.
    EXPECT_TRUE(sim.Control(QStringLiteral("status")).contains(u"document=receipt lines=1"));
}

TEST(PrinterSimCli, BadStartFailsClearlyAndTouchesNothing)
{
    QTemporaryDir dir;
    const QString taken = dir.filePath(QStringLiteral("taken"));
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // Each case is a bad start: no arguments, an unknown flag, a port that is not a number, an
    // unknown protocol, a --fail with no code, a --rates with two values, and a --pty path that
    // already exists.
    const QList<QStringList> cases {
        {},
        {QStringLiteral("--bogus")},
        {QStringLiteral("--tcp"), QStringLiteral("port")},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--protocol"), QStringLiteral("nope")},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--fail"), QStringLiteral("$l")},
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--rates"), QStringLiteral("1,2")},
        {QStringLiteral("--pty"), taken},
    };
    for (const QStringList &args : cases) {
        QProcess p;
        p.start(QStringLiteral(KALVETOR_BIN_DIR "/kalvetor-printer-sim"), args);
        // A simulator that did start would not exit, so the wait fails the test instead of hanging
        // it.
        ASSERT_TRUE(p.waitForFinished(10000)) << args.join(u' ').toStdString();
        EXPECT_EQ(p.exitCode(), 2) << args.join(u' ').toStdString();
        // Exit code 2 with a message on stderr, and never the "ready" line.
        EXPECT_FALSE(p.readAllStandardError().isEmpty()) << args.join(u' ').toStdString();
        EXPECT_FALSE(p.readAllStandardOutput().contains("ready")) << args.join(u' ').toStdString();
    }
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file given to --pty keeps its content.
    EXPECT_EQ(f.readAll(), "keep");
}

} // namespace
