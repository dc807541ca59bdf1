// Receipts of 1, 20 and 100 lines printed through the fiscalizer to the
// printer simulator program, per protocol, against a reference measured in
// the same run: the same exchanges (the bytes the driver sent, recorded once
// through a loopback proxy) replayed directly on a socket, each request
// written and its answer read whole before the next one.
//
// Over a pseudo-terminal with the simulator pacing its answers at 9600
// baud, the 20-line receipt is set against the wire time of its bytes
// (10 bits a byte) plus the driver's fixed closing pause.
//
// Then the fiscal journal's cost: receipts with the journal on disk against
// the journal in memory, and its size per 1000 receipts.
//
//   bench_fiscal_receipt [--quick] [--journal]

#include "fiscal/Fiscalizer.h"
#include "fiscal/FiscalProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
struct TProtocolCase {
    const char* Name;         // for the fiscalizer
    const char* SimName;      // for the simulator's --protocol
    int ClosingPauseMs;       // the driver's fixed pause after closing a receipt
};

const TProtocolCase Protocols[] = {
    {"Thermal", "thermal", 300},
    {"Posnet", "posnet", 0},
    {"Novitus XML", "novitus", 0},
};

// One exchange: what the client wrote before the answer came back, and the
// answer. NewLink marks the first exchange on a new connection.
struct TExchange {
    QByteArray Request;
    QByteArray Answer;
    bool NewLink = false;
};
using TScript = std::vector<TExchange>;

[[noreturn]] void Fail(const QString& Text)
{
    throw std::runtime_error(Text.toStdString());
}

double Ms(const QElapsedTimer& Clock)
{
    return double(Clock.nsecsElapsed()) / 1e6;
}

// ---- The simulator program ----

class TSimulator {
public:
    TSimulator(const char* Protocol, const QString& Folder)
        : FPty(Folder + u"/printer-"_qs + QLatin1String(Protocol))
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QCoreApplication::applicationDirPath() + u"/kalvetor-printer-sim"_qs,
                       {u"--protocol"_qs, QLatin1String(Protocol), u"--tcp"_qs, u"0"_qs, u"--pty"_qs, FPty,
                        u"--control"_qs, u"0"_qs, u"--paper"_qs, Folder + u"/paper.txt"_qs});
        quint16 Control = 0;
        for (;;) {
            if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(10000))
                Fail(u"the simulator did not start"_qs);
            const QString Line = QString::fromUtf8(FProcess.readLine()).trimmed();
            if (Line.startsWith(u"tcp "_qs))
                FTcpPort = quint16(Line.section(u':', -1).toUInt());
            else if (Line.startsWith(u"control "_qs))
                Control = quint16(Line.section(u':', -1).toUInt());
            else if (Line == u"ready"_qs)
                break;
        }
        FControl.connectToHost(u"127.0.0.1"_qs, Control);
        if (!FControl.waitForConnected(5000))
            Fail(u"no control channel"_qs);
    }
    ~TSimulator()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    quint16 TcpPort() const { return FTcpPort; }
    const QString& Pty() const { return FPty; }
    void Control(const QString& Line)
    {
        FControl.write(Line.toUtf8() + '\n');
        FControl.waitForBytesWritten(5000);
        while (!FControl.canReadLine())
            if (!FControl.waitForReadyRead(5000))
                Fail(u"no control answer"_qs);
        const QByteArray Reply = FControl.readLine();
        if (!Reply.startsWith("ok"))
            Fail(u"control "_qs + Line + u": "_qs + QString::fromUtf8(Reply));
    }

private:
    QString FPty;
    QProcess FProcess;
    QTcpSocket FControl;
    quint16 FTcpPort = 0;
};

// ---- Raw links ----

int ListenLoopback(quint16& Port)
{
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof A;
    if (::bind(Fd, reinterpret_cast<sockaddr*>(&A), Len) != 0 || ::listen(Fd, 4) != 0)
        Fail(u"cannot listen"_qs);
    ::getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &Len);
    Port = ntohs(A.sin_port);
    return Fd;
}

int ConnectLoopback(quint16 Port)
{
    const int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(Port);
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0)
        Fail(u"cannot connect"_qs);
    // A ping-pong client sends each request at once.
    const int One = 1;
    ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
    return Fd;
}

int OpenPty(const QString& Path)
{
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        Fail(u"cannot open "_qs + Path);
    termios T{};
    ::tcgetattr(Fd, &T);
    ::cfmakeraw(&T);
    ::tcsetattr(Fd, TCSANOW, &T);
    return Fd;
}

void WriteAll(int Fd, const QByteArray& Data)
{
    qsizetype Done = 0;
    while (Done < Data.size()) {
        const ssize_t N = ::write(Fd, Data.constData() + Done, size_t(Data.size() - Done));
        if (N <= 0)
            Fail(u"write failed"_qs);
        Done += N;
    }
}

// An answer is whole when it holds as many frame ends as the recorded one
// and ends with one; an answer without a frame end (a bare status byte) is
// whole at the recorded length.
bool AnswerComplete(const QByteArray& Recorded, const QByteArray& Got)
{
    for (const QByteArray& End : {QByteArray("\x1b\\"), QByteArray("\x03"), QByteArray("</packet>")}) {
        const qsizetype Count = Recorded.count(End);
        if (Count > 0)
            return Got.count(End) >= Count && Got.endsWith(End);
    }
    return Got.size() >= Recorded.size();
}

// Replays a recorded receipt on fresh links; returns the milliseconds taken.
double Replay(const TScript& Script, const std::function<int()>& OpenLink)
{
    QElapsedTimer Clock;
    Clock.start();
    int Fd = -1;
    for (const TExchange& E : Script) {
        if (E.NewLink || Fd < 0) {
            if (Fd >= 0)
                ::close(Fd);
            Fd = OpenLink();
        }
        WriteAll(Fd, E.Request);
        QByteArray Got;
        while (!E.Answer.isEmpty() && !AnswerComplete(E.Answer, Got)) {
            pollfd P{Fd, POLLIN, 0};
            if (::poll(&P, 1, 5000) <= 0)
                Fail(u"replay: no answer"_qs);
            char Buf[4096];
            const ssize_t N = ::read(Fd, Buf, sizeof Buf);
            if (N <= 0)
                Fail(u"replay: link closed"_qs);
            Got.append(Buf, N);
        }
    }
    if (Fd >= 0)
        ::close(Fd);
    return Ms(Clock);
}

// A loopback proxy in front of the simulator that cuts the traffic into
// exchanges: the client's bytes up to the answer that follows them.
class TRecorder {
public:
    explicit TRecorder(quint16 Upstream) : FUpstream(Upstream)
    {
        FListen = ListenLoopback(FPort);
        FThread = std::thread([this] { Run(); });
    }
    ~TRecorder() { Stop(); }
    quint16 Port() const { return FPort; }
    TScript Stop()
    {
        if (FThread.joinable()) {
            FStop = true;
            FThread.join();
            ::close(FListen);
        }
        return FScript;
    }

private:
    void Run()
    {
        int Client = -1;
        int Server = -1;
        while (!FStop) {
            std::vector<pollfd> P{{FListen, POLLIN, 0}};
            if (Client >= 0)
                P.push_back({Client, POLLIN, 0});
            if (Server >= 0)
                P.push_back({Server, POLLIN, 0});
            if (::poll(P.data(), nfds_t(P.size()), 20) <= 0)
                continue;
            if (P[0].revents & POLLIN) {
                if (Client >= 0)
                    ::close(Client), ::close(Server);
                Client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
                Server = ConnectLoopback(FUpstream);
                FNewLink = true;
            }
            char Buf[4096];
            for (size_t I = 1; I < P.size(); ++I) {
                if (!(P[I].revents & (POLLIN | POLLHUP)))
                    continue;
                const bool FromClient = P[I].fd == Client;
                const ssize_t N = ::read(P[I].fd, Buf, sizeof Buf);
                if (N <= 0) {
                    ::close(Client), ::close(Server);
                    Client = Server = -1;
                    break;
                }
                WriteAll(FromClient ? Server : Client, QByteArray(Buf, N));
                if (FromClient) {
                    if (FScript.empty() || !FScript.back().Answer.isEmpty() || FNewLink) {
                        FScript.push_back({});
                        FScript.back().NewLink = FNewLink;
                        FNewLink = false;
                    }
                    FScript.back().Request.append(Buf, N);
                } else if (!FScript.empty()) {
                    FScript.back().Answer.append(Buf, N);
                }
            }
        }
        if (Client >= 0)
            ::close(Client), ::close(Server);
    }

    quint16 FUpstream;
    quint16 FPort = 0;
    int FListen = -1;
    bool FNewLink = false;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    TScript FScript;
};

// ---- Receipts through the fiscalizer ----

// One receipt as the page's flow prints it: connect, the journal's look
// for an earlier print, lines, one cash payment, close (which
// disconnects). Returns the milliseconds taken.
double PrintReceipt(TmtFiscalizer& Fiscalizer, const TProtocolCase& Protocol, const QString& Port, int Lines)
{
    static int Sale = 0;
    Fiscalizer.SetProtocol(FiscalProtocolFromName(QLatin1String(Protocol.Name)));
    Fiscalizer.SetPort(Port);
    QElapsedTimer Clock;
    Clock.start();
    Fiscalizer.StartDocumentClock(u"sale %1"_qs.arg(++Sale));
    if (!Fiscalizer.Connect())
        Fail(u"cannot connect to "_qs + Port);
    Fiscalizer.DescribeDocument(u"BENCH/%1"_qs.arg(Sale), Currency::FromDouble(2.50 * Lines));
    if (Fiscalizer.EarlierPrint(false).Kind != TEarlierPrint::None)
        Fail(u"a new sale found in the journal"_qs);
    Fiscalizer.BeginReceipt(QString(), false);
    for (int I = 1; I <= Lines; ++I)
        Fiscalizer.AddItemByLetter(u"Towar numer %1"_qs.arg(I), u"szt"_qs, 2, u'A', 1.25, 2.50, {}, {}, 0, false);
    Fiscalizer.AddPayment(0, u"Gotówka"_qs, 2.50 * Lines, 0);
    const QString Number = Fiscalizer.EndReceipt(u"BENCH"_qs);
    const double Elapsed = Ms(Clock);
    Fiscalizer.StopDocumentClock();
    if (Number.isEmpty())
        Fail(u"%1: no receipt number"_qs.arg(QLatin1String(Protocol.Name)));
    return Elapsed;
}

double PrintReceipt(const TProtocolCase& Protocol, const QString& Port, int Lines)
{
    TmtFiscalizer Fiscalizer;
    return PrintReceipt(Fiscalizer, Protocol, Port, Lines);
}

// How long a sleep of the closing pause really takes on this machine.
double SleepMs(int Ms)
{
    if (Ms <= 0)
        return 0;
    QElapsedTimer Clock;
    Clock.start();
    QThread::msleep(Ms);
    return ::Ms(Clock);
}

double Mean(const std::vector<double>& Values)
{
    double Sum = 0;
    for (double V : Values)
        Sum += V;
    return Sum / double(Values.size());
}

qsizetype Bytes(const TScript& Script, bool Requests, bool Answers)
{
    qsizetype Sum = 0;
    for (const TExchange& E : Script)
        Sum += (Requests ? E.Request.size() : 0) + (Answers ? E.Answer.size() : 0);
    return Sum;
}

qsizetype AnsweredExchanges(const TScript& Script)
{
    qsizetype Count = 0;
    for (const TExchange& E : Script)
        Count += E.Answer.isEmpty() ? 0 : 1;
    return Count;
}

void RunProtocol(const TProtocolCase& Protocol, const QString& Folder, bool Quick)
{
    TSimulator Sim(Protocol.SimName, Folder);
    const QString TcpPort = u"127.0.0.1:%1"_qs.arg(Sim.TcpPort());

    std::printf("\n%s over loopback TCP (closing pause %d ms)\n", Protocol.Name, Protocol.ClosingPauseMs);
    std::printf("  lines  exchanges  receipt ms  ping-pong ms  per exchange us: driver  ping-pong"
                "  ratio  ratio incl. pause\n");
    TScript Script20;
    for (const int Lines : {1, 20, 100}) {
        // The recorded receipt is also the warm-up; a slow protocol gets
        // fewer rounds so the whole run stays within minutes.
        TRecorder Recorder(Sim.TcpPort());
        const double RecordedMs = PrintReceipt(Protocol, u"127.0.0.1:%1"_qs.arg(Recorder.Port()), Lines);
        const TScript Script = Recorder.Stop();
        const int Rounds = std::clamp(int(8000 / RecordedMs), 1, Quick ? 2 : 10);
        if (Lines == 20)
            Script20 = Script;
        std::vector<double> Driver;
        std::vector<double> Direct;
        std::vector<double> Pause;
        for (int R = 0; R < Rounds; ++R) {
            Driver.push_back(PrintReceipt(Protocol, TcpPort, Lines));
            Direct.push_back(Replay(Script, [&] { return ConnectLoopback(Sim.TcpPort()); }));
            Pause.push_back(SleepMs(Protocol.ClosingPauseMs));
        }
        const double D = Mean(Driver);
        const double P = Mean(Direct);
        const double Exchanges = double(AnsweredExchanges(Script));
        // The pause is a fixed wait of the protocol, not exchange time; it
        // is taken out as long as a sleep of that length lasts here.
        const double DriverExchanges = D - Mean(Pause);
        std::printf("  %5d  %9.0f  %10.2f  %12.2f  %24.1f  %9.1f  %5.2f  %17.2f\n", Lines, Exchanges, D, P,
                    1000 * DriverExchanges / Exchanges, 1000 * P / Exchanges, DriverExchanges / P,
                    D / (P + Protocol.ClosingPauseMs));
    }

    // The 20-line receipt over the pseudo-terminal, answers paced at 9600 baud.
    Sim.Control(u"baud 9600"_qs);
    std::vector<double> Driver;
    std::vector<double> Direct;
    for (int R = 0; R < (Quick ? 1 : 3); ++R) {
        Driver.push_back(PrintReceipt(Protocol, Sim.Pty(), 20));
        Direct.push_back(Replay(Script20, [&] { return OpenPty(Sim.Pty()); }));
    }
    Sim.Control(u"baud 0"_qs);
    const double D = Mean(Driver);
    const double P = Mean(Direct);
    const double AllBytes = double(Bytes(Script20, true, true));
    const double AnswerBytes = double(Bytes(Script20, false, true));
    const double WireAll = AllBytes * 10 / 9600 * 1000 + Protocol.ClosingPauseMs;
    const double WireAnswers = AnswerBytes * 10 / 9600 * 1000 + Protocol.ClosingPauseMs;
    std::printf("%s, 20 lines over a pseudo-terminal at 9600 baud\n", Protocol.Name);
    std::printf("  receipt %.1f ms; %.0f bytes exchanged (%.0f of them answers)\n", D, AllBytes, AnswerBytes);
    std::printf("  wire time of all bytes + pause     %8.1f ms  ratio %.3f\n", WireAll, D / WireAll);
    std::printf("  wire time of the answers + pause   %8.1f ms  ratio %.3f\n", WireAnswers, D / WireAnswers);
    std::printf("  same exchanges replayed + pause    %8.1f ms  ratio %.3f\n", P + Protocol.ClosingPauseMs,
                D / (P + Protocol.ClosingPauseMs));
}

qint64 FileSize(const QString& Path)
{
    qint64 Sum = 0;
    for (const QString& Suffix : {QString(), u"-wal"_qs, u"-shm"_qs})
        Sum += QFileInfo(Path + Suffix).size();
    return Sum;
}

// The fiscal journal's cost: 20-line receipts over TCP with the journal on
// disk (write-ahead log, synchronous=FULL: three fsynced writes a receipt)
// against the same receipts with the journal in memory, alternating, each
// series with one fiscalizer as the shell keeps one. The simulator answers
// at once, as no printer does; the comparison is repeated with each answer
// 1 ms late, still quicker than a device that prints. Then the journal's
// size per 1000 receipts.
void RunJournal(const TProtocolCase& Protocol, const QString& Folder, bool Quick)
{
    TSimulator Sim(Protocol.SimName, Folder);
    const QString Port = u"127.0.0.1:%1"_qs.arg(Sim.TcpPort());
    const QString Path = Folder + u"/journal-"_qs + QLatin1String(Protocol.SimName) + u".sqlite"_qs;
    TmtFiscalizer OnDisk;
    OnDisk.UseJournal(Path);
    TmtFiscalizer InMemory;
    PrintReceipt(OnDisk, Protocol, Port, 20);
    PrintReceipt(InMemory, Protocol, Port, 20);
    // The median: one slow fsync of a machine shared with others must not
    // decide the ratio, nor hide a steady cost.
    const auto Median = [](std::vector<double> V) {
        std::sort(V.begin(), V.end());
        return V[V.size() / 2];
    };
    const auto Compare = [&](const char* Label, int Rounds) {
        std::vector<double> Disk;
        std::vector<double> Memory;
        for (int R = 0; R < Rounds; ++R) {
            Disk.push_back(PrintReceipt(OnDisk, Protocol, Port, 20));
            Memory.push_back(PrintReceipt(InMemory, Protocol, Port, 20));
        }
        const double D = Median(Disk);
        const double M = Median(Memory);
        std::printf("%-12s %-18s  %9.2f  %9.2f  %6.3f  %9.3f\n", Protocol.Name, Label, D, M, D / M, D - M);
    };
    Compare("at once", Quick ? 10 : 40);
    if (Protocol.ClosingPauseMs > 0)
        return;
    Sim.Control(u"delay 1"_qs);
    Compare("answers 1 ms late", Quick ? 5 : 15);
    Sim.Control(u"delay 0"_qs);

    // The size: the entries of 1000 receipts as the flow writes them, the
    // journal closed before and after as the shell closes it (the log then
    // folded into the file).
    OnDisk.CloseJournal();
    const qint64 Before = FileSize(Path);
    const int Receipts = Quick ? 200 : 1000;
    for (int R = 0; R < Receipts; ++R)
        PrintReceipt(OnDisk, Protocol, Port, 1);
    OnDisk.CloseJournal();
    const qint64 After = FileSize(Path);
    std::printf("  journal: %.1f KiB per 1000 receipts (%d receipts: %lld -> %lld bytes)\n",
                double(After - Before) / 1024.0 * 1000.0 / Receipts, Receipts, Before, After);
}

// The drivers' debug lines (one per incomplete read) would bury the table.
void QuietDebug(QtMsgType Type, const QMessageLogContext&, const QString& Text)
{
    if (Type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
}
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(QuietDebug);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication App(argc, argv);
    const bool Quick = App.arguments().contains(u"--quick"_qs);
    QTemporaryDir Folder;
    try {
        const bool JournalOnly = App.arguments().contains(u"--journal"_qs);
        if (!JournalOnly)
            for (const TProtocolCase& Protocol : Protocols)
                RunProtocol(Protocol, Folder.path(), Quick);
        std::printf("\nThe fiscal journal: 20-line receipts over TCP, journal on disk against in memory (median "
                    "ms)\n");
        std::printf("%-12s %-18s  %9s  %9s  %6s  %9s\n", "protocol", "device", "on disk", "in memory", "ratio",
                    "cost ms");
        for (const TProtocolCase& Protocol : Protocols)
            RunJournal(Protocol, Folder.path(), Quick);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "bench_fiscal_receipt: %s\n", E.what());
        return 1;
    }
    std::printf("\nGoals: per exchange within 2x the ping-pong over TCP (\"ratio\"); the paced receipt within "
                "1.15x of wire time plus the closing pause; the journal on disk within 1.05x of in memory.\n");
    return 0;
}
