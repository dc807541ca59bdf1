/*
 * Tests the link layer of TmtFiscalPrinter against a scripted device served over TCP or a
 * pseudo-terminal. TLineDriver is a minimal line-protocol driver: Ask writes a request and reads
 * until LF, and every log line goes into Lines. Answers decides each reply, including one
 * delivered in two pieces, a dropped connection and silence. RequestsOf splits what the device
 * received by connection number, so the tests can tell a fresh connect (VER, CANCEL, VER) from a
 * bare reconnect that carries only the next request.
 */
#include "ScriptedDevice.h"

#include "core/Exception.h"
#include "fiscal/FiscalPrinter.h"
#include "fiscal/LinkFault.h"
#include "fiscal/ReadRetryBudget.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {
// A driver of a line protocol: each request and each answer ends with LF.
class TLineDriver : public TmtFiscalPrinter {
public:
    // Every log line is kept so the tests can check messages such as "Connecting..." and
    // "Reconnecting" and their counts.
    TLineDriver() { SetOnLog([this](const QString& Text) { Lines << Text; }); }

    QString GetVersion() override
    {
        // The answer is trimmed before the base sees it, so the blank " \n" of the mute device in
        // NoVersionMeansNotConnected leaves an empty version and Connect fails.
        FVersion = QString::fromLatin1(Ask("VER")).trimmed();
        return TmtFiscalPrinter::GetVersion();
    }
    void CancelReceipt() override { Ask("CANCEL"); }

    QByteArray Ask(const QByteArray& Request)
    {
        Write(Request + '\n');
        return Answer();
    }
    QByteArray Answer()
    {
        // The predicate ends the read once the collected answer ends with LF, so "PART", a pause
        // and "IAL\n" come back joined as "PARTIAL\n".
        return ReadAnswer('\n', 255, {}, [](const QByteArray& A) { return A.endsWith('\n'); });
    }
    // Writes without reading; used with BYE so the device drops the connection and nobody waits
    // for an answer.
    void Send(const QByteArray& Request) { Write(Request + '\n'); }

    QStringList Lines;
};

// TScriptedDevice::Pause splits a reply into two deliveries, Close makes the device drop the
// connection, and an empty reply means no answer at all.
QByteArray Answers(const QByteArray& Request)
{
    if (Request == "VER")
        return "TEST 1.0 online\n";
    if (Request == "PIECES")
        return QByteArray("PART") + TScriptedDevice::Pause + "IAL\n";
    if (Request == "BYE" || Request == "HANG")
        return TScriptedDevice::Close;
    if (Request == "SILENT")
        return {};
    return "OK\n";
}

// Connections are numbered from 1 in the order the device accepted them.
QList<QByteArray> RequestsOf(const TScriptedDevice& Device, int Connection)
{
    QList<QByteArray> Result;
    for (const auto& [C, R] : Device.Requests())
        if (C == Connection)
            Result << R;
    return Result;
}
}

TEST(FiscalPrinterLink, PortTextChoosesTheLink)
{
    // IP is the text before any colon, yet only the dotted address with a port counts as network:
    // "printer:1" stays serial.
    struct Case { QString port; bool network; QString ip; };
    const Case cases[] = {
        {u"COM3"_qs, false, u"COM3"_qs},
        {u"192.168.1.20:9100"_qs, true, u"192.168.1.20"_qs},
        {u"printer:1"_qs, false, u"printer"_qs},
        {u"/dev/ttyUSB0"_qs, false, u"/dev/ttyUSB0"_qs},
    };
    for (const Case& c : cases) {
        TLineDriver P;
        P.SetPort(c.port);
        EXPECT_EQ(P.Network(), c.network) << c.port.toStdString();
        EXPECT_EQ(P.IP(), c.ip) << c.port.toStdString();
    }
}

TEST(FiscalPrinterLink, ConnectsOverTcpAndSerial)
{
    for (bool Tcp : {true, false}) {
        SCOPED_TRACE(Tcp ? "tcp" : "serial");
        auto Device = Tcp ? TScriptedDevice::Tcp(Answers) : TScriptedDevice::Pty(Answers);
        TLineDriver P;
        P.SetPort(Device->Port());
        ASSERT_TRUE(P.Connect());
        EXPECT_TRUE(P.GetConnected());
        EXPECT_EQ(P.GetVersion(), u"TEST 1.0 online"_qs);
        // A document left open by an earlier run is cancelled.
        EXPECT_EQ(RequestsOf(*Device, 1), (QList<QByteArray>{"VER", "CANCEL", "VER"}));
        EXPECT_EQ(P.Ask("PIECES"), "PARTIAL\n");
        EXPECT_EQ(P.Lines.first(), u"Connecting..."_qs);
        EXPECT_TRUE(P.Lines.contains(u"Connected"_qs));
        // The network line appears only on the TCP run.
        EXPECT_EQ(P.Lines.contains(u"Netwok connected"_qs), Tcp);
        P.Disconnect();
        EXPECT_FALSE(P.GetConnected());
    }
}

TEST(FiscalPrinterLink, KeptTransactionIsNotCancelled)
{
    auto Device = TScriptedDevice::Tcp(Answers);
    TLineDriver P;
    P.SetKeepTransaction(true);
    P.SetPort(Device->Port());
    ASSERT_TRUE(P.Connect());
    // With the transaction kept, connection 1 sees only the version query: no CANCEL and no second
    // VER.
    EXPECT_EQ(RequestsOf(*Device, 1), QList<QByteArray>{"VER"});
}

TEST(FiscalPrinterLink, NoVersionMeansNotConnected)
{
    // Three ways to get no version: a blank answer, a port nobody listens on any more, and no
    // port.
    auto Mute = TScriptedDevice::Tcp([](const QByteArray&) { return QByteArray(" \n"); });
    auto Nobody = TScriptedDevice::Tcp(Answers);
    const QString NobodyPort = Nobody->Port();
    Nobody.reset();
    for (const QString& Port : {Mute->Port(), NobodyPort, QString()}) {
        TLineDriver P;
        P.SetPort(Port);
        EXPECT_FALSE(P.Connect()) << Port.toStdString();
        EXPECT_FALSE(P.GetConnected());
        EXPECT_EQ(P.Lines.last(), u"Can't connect"_qs);
    }
}

TEST(FiscalPrinterLink, FailedWriteReconnectsOnce)
{
    auto Device = TScriptedDevice::Tcp(Answers);
    TLineDriver P;
    P.SetPort(Device->Port());
    ASSERT_TRUE(P.Connect());
    P.Send("BYE");
    // Waits until the device has seen the drop, so the next write meets a dead link.
    ASSERT_TRUE(WaitFor([&] { return Device->ConnectionsClosed() == 1; }));

    // Only the link is opened anew: no version query, and above all no
    // cancel of the document the device holds open.
    EXPECT_EQ(P.Ask("SALE"), "OK\n");
    EXPECT_TRUE(P.Lines.contains(u"Reconnecting"_qs));
    EXPECT_EQ(RequestsOf(*Device, 2), (QList<QByteArray>{"SALE"}));

    // The connection drops again: the reconnection is armed anew by the
    // successful write.
    P.Send("BYE");
    ASSERT_TRUE(WaitFor([&] { return Device->ConnectionsClosed() == 2; }));
    EXPECT_EQ(P.Ask("SALE"), "OK\n");
    EXPECT_EQ(RequestsOf(*Device, 3).last(), "SALE");
}

TEST(FiscalPrinterLink, WriteThatCannotReconnectRaises)
{
    auto Device = TScriptedDevice::Tcp(Answers);
    TLineDriver P;
    P.SetPort(Device->Port());
    ASSERT_TRUE(P.Connect());
    P.Send("BYE");
    ASSERT_TRUE(WaitFor([&] { return Device->ConnectionsClosed() == 1; }));
    // With the device stopped the single reconnect attempt fails, the write raises, and no second
    // attempt is logged.
    Device->Stop();
    EXPECT_THROW(P.Send("SALE"), ELinkFault);
    EXPECT_EQ(P.Lines.count(u"Reconnecting"_qs), 1);
}

TEST(FiscalPrinterLink, ReadFailureAbortsLaterWaits)
{
    auto Device = TScriptedDevice::Tcp(Answers);
    TLineDriver P;
    P.SetPort(Device->Port());
    ASSERT_TRUE(P.Connect());
    EXPECT_FALSE(P.ReadAborted());

    QElapsedTimer Clock;
    Clock.start();
    // HANG closes the connection without a reply, which marks the reading aborted.
    EXPECT_EQ(P.Ask("HANG"), QByteArray());
    EXPECT_TRUE(P.ReadAborted());
    // The default budget is 12 s; an aborted reading does not wait for it.
    EXPECT_EQ(P.Answer(), QByteArray());
    // The second read returns at once instead of spending the retry budget.
    EXPECT_LT(Clock.elapsed(), RetryBudgetMs() / 2);
}

TEST(FiscalPrinterLink, SilentDeviceIsWaitedForTheBudgetOnly)
{
    auto Device = TScriptedDevice::Tcp(Answers);
    TLineDriver P;
    P.SetPort(Device->Port());
    ASSERT_TRUE(P.Connect());
    // The scope sets 8 read attempts for this test only; at 50 ms each the silent read lasts at
    // least 400 ms.
    TRetryBudgetScope Budget(8);   // 8 × 50 ms
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_EQ(P.Ask("SILENT"), QByteArray());
    EXPECT_GE(Clock.elapsed(), 400);
    // Silence used up the budget but is not an abort, so later reads still wait.
    EXPECT_FALSE(P.ReadAborted());
    // The device is still served afterwards.
    EXPECT_EQ(P.Ask("SALE"), "OK\n");
}
