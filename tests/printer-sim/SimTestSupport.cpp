/*
 * Helpers for tests that drive the printer simulator. Frame wraps a command body in ESC P … ESC \.
 * TSimProcess starts the simulator program in a temporary folder and reads its stdout lines until
 * "ready". Those lines give the TCP and control ports, and it then holds a loopback connection for
 * one-line control commands. TLinkClient owns one file descriptor, either a TCP socket or the
 * opened pseudo-terminal, and sends frames and reads answers up to a terminator. Control needs a
 * Start that returned true, because FControl stays -1 until then.
 */
#include "SimTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

QByteArray Frame(const QByteArray &Body)
{
    // The explicit length of 2 keeps each two-byte escape exact. For example, Frame("#v") gives
    // ESC, 'P', '#', 'v', ESC, '\\'.
    return QByteArray("\x1bP", 2) + Body + QByteArray("\x1b\\", 2);
}

namespace {

// Returns -1 when the connect fails, closing the socket first so nothing leaks.
int ConnectLoopback(quint16 Port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// PtyLink is set before the launch, so callers can use it even when Start fails.
bool TSimProcess::Start(const QStringList &Extra)
{
    PtyLink = FDir.filePath(QStringLiteral("printer"));
    QStringList args {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--pty"), PtyLink,
                      QStringLiteral("--control"), QStringLiteral("0"), QStringLiteral("--paper"),
                      FDir.filePath(QStringLiteral("paper.txt"))};
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(KALVETOR_BIN_DIR "/kalvetor-printer-sim"), args + Extra);
    QElapsedTimer clock;
    clock.start();
    // Waits up to 10 s in total, 200 ms per wait. A process that has exited ends the wait early
    // instead of spinning until the deadline.
    while (clock.elapsed() < 10000) {
        if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(200)) {
            if (FProcess.state() == QProcess::NotRunning)
                break;
            continue;
        }
        while (FProcess.canReadLine()) {
            const QString line = QString::fromUtf8(FProcess.readLine()).trimmed();
            // "ready" is not added to Announcements. Both ports must have been seen before it, and
            // the control connection is opened only at this point.
            if (line == u"ready") {
                if (TcpPort == 0 || FControlPort == 0) {
                    ADD_FAILURE() << "endpoints not announced: " << Announcements.join(u'|').toStdString();
                    return false;
                }
                FControl = ConnectLoopback(FControlPort);
                return FControl >= 0;
            }
            Announcements << line;
            // The port is whatever follows the last ':' on the line, so "tcp x:40123" gives 40123.
            // A missing or non-numeric tail gives 0, which fails the check at "ready".
            if (line.startsWith(u"tcp "))
                TcpPort = quint16(line.section(u':', -1).toUInt());
            if (line.startsWith(u"control "))
                FControlPort = quint16(line.section(u':', -1).toUInt());
        }
    }
    ADD_FAILURE() << "the simulator did not get ready";
    return false;
}

TSimProcess::~TSimProcess()
{
    if (FControl >= 0)
        close(FControl);
    // Asks the process to stop and waits up to 5 s. If it is still running it is killed and waited
    // for again, so no child outlives the test.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

QString TSimProcess::Control(const QString &Line)
{
    const QByteArray out = Line.toUtf8() + '\n';
    if (write(FControl, out.constData(), size_t(out.size())) != out.size())
        return QStringLiteral("<write failed>");
    QByteArray reply;
    char c = 0;
    pollfd p {FControl, POLLIN, 0};
    // Reads one byte at a time until '\n', which is dropped, allowing 5 s per byte. A timeout or a
    // closed socket returns whatever arrived so far.
    while (poll(&p, 1, 5000) > 0 && read(FControl, &c, 1) == 1 && c != '\n')
        reply += c;
    return QString::fromUtf8(reply);
}

QString TSimProcess::Paper() const
{
    QFile f(FDir.filePath(QStringLiteral("paper.txt")));
    // An empty string stands for a paper file that does not exist yet.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TLinkClient TLinkClient::Tcp(quint16 Port)
{
    return TLinkClient(ConnectLoopback(Port));
}

TLinkClient TLinkClient::Pty(const QString &Path)
{
    // O_NOCTTY keeps the test process from taking the pseudo-terminal as its controlling terminal.
    const int fd = open(QFile::encodeName(Path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        termios t {};
        tcgetattr(fd, &t);
        // Raw mode turns off echo, line buffering and CR/NL translation, so frame bodies
        // containing '\r' reach the device unchanged.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return TLinkClient(fd);
}

TLinkClient::TLinkClient(TLinkClient &&Other) noexcept : FFd(Other.FFd)
{
    // The moved-from client gets -1, so only one destructor closes the descriptor.
    Other.FFd = -1;
}

TLinkClient::~TLinkClient()
{
    if (FFd >= 0)
        close(FFd);
}

void TLinkClient::Send(const QByteArray &Bytes)
{
    ASSERT_EQ(write(FFd, Bytes.constData(), size_t(Bytes.size())), Bytes.size());
}

TLinkClient::TRead TLinkClient::Read(int TimeoutMs, const QByteArray &End)
{
    TRead r;
    QElapsedTimer clock;
    clock.start();
    // QByteArray::endsWith is true for an empty End, so passing one returns before any read.
    while (!r.Bytes.endsWith(End) && clock.elapsed() < TimeoutMs) {
        pollfd p {FFd, POLLIN, 0};
        // The wait is the time still left, at least 1 ms. A poll timeout or error just loops back
        // to the clock check.
        if (poll(&p, 1, int(std::max<qint64>(1, TimeoutMs - clock.elapsed()))) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(FFd, buffer, sizeof buffer);
        // A read of 0 means end of file. Any error other than EINTR or EAGAIN also counts as the
        // link closing, and both cases end the read.
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) {
            r.Closed = true;
            break;
        }
        if (n > 0) {
            r.Bytes.append(buffer, n);
            ++r.Reads;
        }
    }
    r.ElapsedMs = clock.elapsed();
    return r;
}

QByteArray TLinkClient::Ask(const QByteArray &Body)
{
    Send(Frame(Body));
    // A command that sends no answer returns empty bytes, but only after the full default timeout
    // of 5 s.
    return Read().Bytes;
}

int TLinkClient::Error()
{
    const QByteArray a = Ask("23#s");
    // ESC P 1 # X error;...
    if (!a.startsWith("\x1bP1#X"))
        return -1;
    // mid(5) skips ESC P "1#X", and the first ';' field is the error code. An answer of ESC P
    // "1#X22;…" gives 22.
    return a.mid(5).split(';').value(0).toInt();
}
