// Round trips of a one-line command to a device that answers at once, over
// loopback TCP and a pseudo-terminal: through the printer base (write, then
// wait for the complete answer) against the same exchange done directly on
// a socket or file descriptor. The ratio shows what the base's waiting
// costs; a driver must be served about as fast as the device answers.

#include "fiscal/FiscalPrinter.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
// Answers every line with "OK\n" until the peer goes away.
void Echo(int Fd)
{
    // Each read may carry several lines or part of one, so answers are counted by newline, not by
    // read.
    char Buf[256];
    for (;;) {
        const ssize_t N = ::read(Fd, Buf, sizeof Buf);
        // A return of 0 (the peer closed) or an error ends the exchange; the caller then closes
        // the descriptor.
        if (N <= 0)
            return;
        // Every newline in the chunk gets its own "OK\n", so "X\nX\n" read at once yields two
        // answers; a short write stops the echo.
        for (ssize_t I = 0; I < N; ++I)
            if (Buf[I] == '\n' && ::write(Fd, "OK\n", 3) != 3)
                return;
    }
}

// A loopback TCP listener whose accept thread gives each connection its own detached thread
// running Echo.
class TEchoServer {
public:
    TEchoServer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Addr{};
        Addr.sin_family = AF_INET;
        Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address leaves port 0, so bind picks a free port; getsockname then reads the
        // real one back into Addr.
        socklen_t Len = sizeof Addr;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&Addr), Len);
        ::listen(FListen, 8);
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Addr), &Len);
        FPort = ntohs(Addr.sin_port);
        // The accept loop ends only when accept fails, which the destructor's shutdown of the
        // listening socket brings about.
        FThread = std::thread([this] {
            for (;;) {
                const int Fd = ::accept(FListen, nullptr, nullptr);
                if (Fd < 0)
                    return;
                // Detached so the loop keeps accepting at once; each echo thread closes its own
                // descriptor when its peer goes away.
                std::thread([Fd] { Echo(Fd); ::close(Fd); }).detach();
            }
        });
    }
    // Shutdown comes before close so the blocked accept wakes and the join below can return.
    ~TEchoServer()
    {
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FThread.join();
    }
    quint16 Port() const { return FPort; }

private:
    int FListen = -1;
    quint16 FPort = 0;
    std::thread FThread;
};

// A pseudo-terminal whose master side is answered by a thread; clients open the slave side by the
// name in FName.
class TEchoPty {
public:
    TEchoPty()
    {
        char Name[256] = {};
        int Slave = -1;
        ::openpty(&FMaster, &Slave, Name, nullptr, nullptr);
        ::close(Slave);
        FName = QString::fromLocal8Bit(Name);
        FThread = std::thread([this] {
            char Buf[256];
            for (;;) {
                pollfd P{FMaster, POLLIN, 0};
                // The 100 ms timeout bounds how long the destructor's join waits after FStop is
                // set.
                if (::poll(&P, 1, 100) < 0 || FStop)
                    return;
                if (!(P.revents & POLLIN)) {
                    if (FStop)
                        return;
                    continue;
                }
                const ssize_t N = ::read(FMaster, Buf, sizeof Buf);
                // A failed or empty read does not end the thread; it waits 1 ms and polls again,
                // so clients may come and go.
                if (N <= 0) {
                    ::usleep(1000);
                    continue;
                }
                for (ssize_t I = 0; I < N; ++I)
                    if (Buf[I] == '\n')
                        (void)!::write(FMaster, "OK\n", 3);
            }
        });
    }
    ~TEchoPty()
    {
        // FStop is set before join, and the master is closed only after it, so the thread never
        // reads a closed descriptor.
        FStop = true;
        FThread.join();
        ::close(FMaster);
    }
    const QString& Name() const { return FName; }

private:
    int FMaster = -1;
    QString FName;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// The smallest driver on the printer base: Ask writes one line and waits for one newline-ended
// answer.
class TLineDriver : public TmtFiscalPrinter {
public:
    QString GetVersion() override
    {
        FVersion = QString::fromLatin1(Ask("VER")).trimmed();
        return TmtFiscalPrinter::GetVersion();
    }
    void CancelReceipt() override {}
    QByteArray Ask(const QByteArray& Line)
    {
        Write(Line + '\n');
        // The completion check ends the wait as soon as the answer ends with a newline, which with
        // the echo peers is right after "OK\n".
        return ReadAnswer('\n', 255, {}, [](const QByteArray& A) { return A.endsWith('\n'); });
    }
};

// Connecting happens before the timed loop, so only round trips are measured.
void Printer(benchmark::State& State, const QString& Port)
{
    TLineDriver P;
    P.SetPort(Port);
    if (!P.Connect()) {
        State.SkipWithError("cannot connect");
        return;
    }
    for (auto _ : State)
        if (P.Ask("X") != "OK\n") {
            State.SkipWithError("bad answer");
            return;
        }
}

void BM_TcpDirect(benchmark::State& State)
{
    // Static, so one server serves all repetitions of this benchmark; BM_TcpPrinter keeps its own.
    static TEchoServer Server;
    QTcpSocket S;
    S.connectToHost(QStringLiteral("127.0.0.1"), Server.Port());
    S.waitForConnected(5000);
    for (auto _ : State) {
        S.write("X\n");
        S.waitForBytesWritten(5000);
        QByteArray A;
        // The answer may arrive in parts; buffered bytes are read before waiting again.
        while (!A.endsWith('\n') && (S.bytesAvailable() > 0 || S.waitForReadyRead(5000)))
            A += S.readAll();
        benchmark::DoNotOptimize(A);
    }
}

void BM_TcpPrinter(benchmark::State& State)
{
    static TEchoServer Server;
    Printer(State, QStringLiteral("127.0.0.1:%1").arg(Server.Port()));
}

void BM_PtyDirect(benchmark::State& State)
{
    static TEchoPty Pty;
    const int Fd = ::open(Pty.Name().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    // Raw mode stops the slave from echoing "X\n" back and from processing the line, so only the
    // master's "OK\n" arrives.
    termios T{};
    ::tcgetattr(Fd, &T);
    ::cfmakeraw(&T);
    ::tcsetattr(Fd, TCSANOW, &T);
    for (auto _ : State) {
        (void)!::write(Fd, "X\n", 2);
        std::string A;
        char Buf[16];
        while (A.empty() || A.back() != '\n') {
            pollfd P{Fd, POLLIN, 0};
            ::poll(&P, 1, 5000);
            const ssize_t N = ::read(Fd, Buf, sizeof Buf);
            // A failed read leaves the loop with a partial answer rather than blocking.
            if (N <= 0)
                break;
            A.append(Buf, N);
        }
        benchmark::DoNotOptimize(A);
    }
    ::close(Fd);
}

void BM_PtyPrinter(benchmark::State& State)
{
    static TEchoPty Pty;
    Printer(State, Pty.Name());
}

BENCHMARK(BM_TcpDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TcpPrinter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PtyDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PtyPrinter)->Unit(benchmark::kMicrosecond);

// Prints, after the usual table, each printer round trip as a ratio of the
// direct exchange measured in the same run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override
    {
        // Times are kept by benchmark name before the usual printing; a later run of the same name
        // overwrites the earlier.
        for (const Run& R : Runs)
            FTimes[R.benchmark_name()] = R.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(Runs);
    }
    void PrintRatios() const
    {
        for (const char* Link : {"Tcp", "Pty"}) {
            const auto Direct = FTimes.find(std::string("BM_") + Link + "Direct");
            const auto Printer = FTimes.find(std::string("BM_") + Link + "Printer");
            // Both runs must exist, as a filter may skip one; for example printer 30 µs and direct
            // 20 µs print 1.50.
            if (Direct != FTimes.end() && Printer != FTimes.end() && Direct->second > 0)
                std::printf("%s: printer round trip / direct round trip = %.2f\n", Link,
                            Printer->second / Direct->second);
        }
    }

private:
    std::map<std::string, double> FTimes;
};
}

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    TRatioReporter Reporter;
    // Passing the reporter lets ReportRuns collect every time; PrintRatios must come after all
    // runs.
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
