// Peak memory of kalvetor-fiscal printing the example receipt while the
// printer simulator answers one command with bytes that never end, per
// protocol and link, and at three places of the print: the first answer
// (while connecting), an answer amid the sale lines and the last answer
// (the count of receipts read after the closing). The reference, measured
// in the same run, is the same print to a printer that answers well.
//
// The figure is the program's peak resident set (ru_maxrss of wait4); the
// goal is a flat line: far below 64 MiB and about the reference.
//
//   bench_fiscal_flood

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
[[noreturn]] void Fail(const QString& Text)
{
    throw std::runtime_error(Text.toStdString());
}

// The simulator program on a free TCP port and a pseudo-terminal, with a
// control channel.
class TSimulator
{
public:
    TSimulator(const QString& Protocol, const QString& Folder, const QStringList& Faults)
        : FPty(Folder + u"/printer-"_qs + Protocol)
    {
        QStringList Args { u"--protocol"_qs, Protocol, u"--tcp"_qs, u"0"_qs, u"--pty"_qs, FPty,
            u"--control"_qs, u"0"_qs, u"--paper"_qs, Folder + u"/paper.txt"_qs };
        for (const QString& Fault : Faults)
            Args << u"--fault"_qs << Fault;
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QCoreApplication::applicationDirPath() + u"/kalvetor-printer-sim"_qs, Args);
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < 10000) {
            if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(200))
                continue;
            const QString Line = QString::fromUtf8(FProcess.readLine()).trimmed();
            if (Line.startsWith(u"tcp "_qs))
                FTcp = Line.mid(4);
            else if (Line.startsWith(u"control "_qs))
                FControlPort = quint16(Line.section(u':', -1).toUInt());
            else if (Line == u"ready"_qs)
                return;
        }
        Fail(u"the simulator did not start"_qs);
    }
    ~TSimulator()
    {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }

    QString Port(bool Tcp) const { return Tcp ? FTcp : FPty; }

    // Commands the device has taken so far.
    int Commands()
    {
        QTcpSocket Control;
        Control.connectToHost(u"127.0.0.1"_qs, FControlPort);
        if (!Control.waitForConnected(5000))
            Fail(u"no control channel"_qs);
        Control.write("status\n");
        while (!Control.canReadLine() && Control.waitForReadyRead(5000)) { }
        static const QRegularExpression Count(u"commands=(\\d+)"_qs);
        return Count.match(QString::fromUtf8(Control.readLine())).captured(1).toInt();
    }

private:
    QString FPty;
    QProcess FProcess;
    QString FTcp;
    quint16 FControlPort = 0;
};

struct TPrint {
    long PeakKiB = 0;
    qint64 Ms = 0;
    QString Answer;
};

// kalvetor-fiscal run to its end, its peak memory taken from wait4.
TPrint PrintReceipt(const QString& Protocol, const QString& Port)
{
    const QByteArray Program
        = (QCoreApplication::applicationDirPath() + u"/kalvetor-fiscal"_qs).toLocal8Bit();
    const QByteArray ProtocolArg = Protocol.toLocal8Bit();
    const QByteArray PortArg = Port.toLocal8Bit();
    const QByteArray Document
        = QByteArrayLiteral(KALVETOR_SOURCE_DIR "/tools/fiscal-cli/examples/paragon.xml");
    int Out[2];
    if (::pipe(Out) != 0)
        Fail(u"no pipe"_qs);
    QElapsedTimer Clock;
    Clock.start();
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::dup2(Out[1], STDOUT_FILENO);
        ::close(Out[0]);
        ::close(Out[1]);
        ::execl(Program.constData(), Program.constData(), "--protocol", ProtocolArg.constData(), "--port",
            PortArg.constData(), "print", Document.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(Out[1]);
    QByteArray Text;
    char Buffer[4096];
    for (ssize_t N; (N = ::read(Out[0], Buffer, sizeof Buffer)) > 0;)
        Text.append(Buffer, N);
    ::close(Out[0]);
    int Status = 0;
    rusage Usage {};
    if (::wait4(Child, &Status, 0, &Usage) != Child)
        Fail(u"kalvetor-fiscal was lost"_qs);
    TPrint Result;
    Result.Ms = Clock.elapsed();
    Result.PeakKiB = Usage.ru_maxrss;
    Result.Answer = WIFSIGNALED(Status) ? u"killed by signal %1"_qs.arg(WTERMSIG(Status))
                                        : QString::fromUtf8(Text).trimmed().section(u'\n', -1).left(60);
    return Result;
}

struct TProtocol {
    const char* Sim;
    const char* Fiscal;
};
}

int main(int argc, char** argv)
{
    QCoreApplication App(argc, argv);
    const TProtocol Protocols[]
        = { { "thermal", "Thermal" }, { "posnet", "Posnet" }, { "novitus", "Novitus XML" } };
    try {
        QTemporaryDir Folder;
        std::printf("%-8s %-4s %-10s %9s %9s %7s %8s  %s\n", "protocol", "link", "flood at", "peak MiB",
            "ref MiB", "ratio", "ms", "the page heard");
        long Worst = 0;
        for (const TProtocol& P : Protocols) {
            for (const bool Tcp : { true, false }) {
                const QString Protocol = QString::fromLatin1(P.Fiscal);
                int Commands = 0;
                TPrint Reference;
                {
                    TSimulator Sim(QString::fromLatin1(P.Sim), Folder.path(), {});
                    Reference = PrintReceipt(Protocol, Sim.Port(Tcp));
                    Commands = Sim.Commands();
                }
                const std::pair<const char*, int> Places[]
                    = { { "first", 1 }, { "middle", Commands / 2 }, { "last", Commands } };
                for (const auto& [Name, At] : Places) {
                    TSimulator Sim(QString::fromLatin1(P.Sim), Folder.path(), { u"flood:%1"_qs.arg(At) });
                    const TPrint Flood = PrintReceipt(Protocol, Sim.Port(Tcp));
                    Worst = std::max(Worst, Flood.PeakKiB);
                    std::printf("%-8s %-4s %-6s %3d %9.1f %9.1f %7.2f %8lld  %s\n", P.Sim,
                        Tcp ? "tcp" : "pty", Name, At, Flood.PeakKiB / 1024.0, Reference.PeakKiB / 1024.0,
                        double(Flood.PeakKiB) / double(Reference.PeakKiB), static_cast<long long>(Flood.Ms),
                        qPrintable(Flood.Answer));
                }
            }
        }
        std::printf("highest peak: %.1f MiB (goal: below 64 MiB)\n", Worst / 1024.0);
        return Worst < 64 * 1024 ? 0 : 1;
    } catch (const std::exception& E) {
        std::fprintf(stderr, "bench_fiscal_flood: %s\n", E.what());
        return 2;
    }
}
