#include "fiscal/transport/SerialDevice.h"

#include "core/Exception.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString SystemError(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

// poll() on one descriptor, resumed after signals until the deadline.
short PollFor(int Fd, short Events, QDeadlineTimer Deadline)
{
    pollfd p{Fd, Events, 0};
    for (;;) {
        const qint64 left = Deadline.remainingTime();
        const int rc = ::poll(&p, 1, left < 0 ? -1 : static_cast<int>(std::min<qint64>(left, INT_MAX)));
        if (rc >= 0)
            return rc == 0 ? 0 : p.revents;
        if (errno != EINTR)
            return POLLERR;
    }
}

class TPosixSerialDevice : public ISerialDevice {
public:
    ~TPosixSerialDevice() override { Close(); }

    void Open(const QString& Name) override
    {
        Close();
        FPath = SerialDevicePath(Name);
        const int fd = ::open(QFile::encodeName(FPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw Exception(QStringLiteral("can not open port %1: %2").arg(FPath, SystemError(errno)));
        try {
            Configure(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        FFd = fd;
    }

    void Close() override
    {
        if (FFd < 0)
            return;
        // Let written bytes leave, but no longer than a write may stall:
        // the kernel would otherwise hold close() for up to 30 s on a peer
        // that stopped taking data.
        const QDeadlineTimer deadline(WriteStallMs);
        int pending = 0;
        while (::ioctl(FFd, TIOCOUTQ, &pending) == 0 && pending > 0 && !deadline.hasExpired())
            ::usleep(5000);
        ::tcflush(FFd, TCOFLUSH);
        ::close(FFd);
        FFd = -1;
    }

    bool IsOpen() const override { return FFd >= 0; }

    qint64 BytesWaiting() override
    {
        int count = 0;
        if (FFd < 0 || ::ioctl(FFd, FIONREAD, &count) < 0)
            return 0;
        return count;
    }

    QByteArray ReadAvailable() override
    {
        RequireOpen("can not read from a closed port.");
        QByteArray data;
        char chunk[ReadChunkBytes];
        // One chunk at most: a device that sends without end must not keep
        // this loop going and the buffer growing.
        for (;;) {
            const ssize_t n = ::read(FFd, chunk, sizeof chunk - data.size());
            if (n > 0) {
                data.append(chunk, n);
                if (data.size() >= ReadChunkBytes)
                    return data;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return data;
            // End of file on a terminal means the line hung up (unplugged
            // adapter, closed peer); report what came before it first.
            if (!data.isEmpty())
                return data;
            throw Exception(n == 0 ? QStringLiteral("port %1 was disconnected.").arg(FPath)
                                   : QStringLiteral("can not read from port %1: %2").arg(FPath, SystemError(errno)));
        }
    }

    bool WaitReadable(int TimeoutMs) override
    {
        RequireOpen("can not read from a closed port.");
        return PollFor(FFd, POLLIN, QDeadlineTimer(std::max(TimeoutMs, 0))) != 0;
    }

    void Write(const QByteArray& Data, int StallMs) override
    {
        RequireOpen("can not write to a closed port.");
        qsizetype done = 0;
        while (done < Data.size()) {
            const ssize_t n = ::write(FFd, Data.constData() + done, Data.size() - done);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                throw Exception(QStringLiteral("can not write to port %1: %2").arg(FPath, SystemError(errno)));
            const short events = PollFor(FFd, POLLOUT, QDeadlineTimer(std::max(StallMs, 0)));
            if (events == 0)
                throw Exception(QStringLiteral("write to port %1 timed out.").arg(FPath));
            if (events & (POLLERR | POLLNVAL))
                throw Exception(QStringLiteral("can not write to port %1.").arg(FPath));
        }
    }

private:
    void RequireOpen(const char* Message) const
    {
        if (FFd < 0)
            throw Exception(QString::fromLatin1(Message));
    }

    void Configure(int Fd) const
    {
        // One user of a printer at a time: a second program (or a second
        // link in this one) would interleave its bytes with ours.
        if (::flock(Fd, LOCK_EX | LOCK_NB) < 0)
            throw Exception(QStringLiteral("port %1 is in use.").arg(FPath));

        termios tio{};
        if (::tcgetattr(Fd, &tio) < 0)
            throw Exception(QStringLiteral("%1 is not a serial port: %2").arg(FPath, SystemError(errno)));
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
        tio.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        // VMIN 1: with O_NONBLOCK an empty queue reads as EAGAIN, so a read
        // of 0 bytes can only mean a hang-up.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        if (::tcsetattr(Fd, TCSANOW, &tio) < 0)
            throw Exception(QStringLiteral("can not set up port %1: %2").arg(FPath, SystemError(errno)));
        // What arrived while the port was closed belongs to no exchange of
        // this link (the rest of an answer cut short, a device's babble).
        ::tcflush(Fd, TCIFLUSH);

        // Modem lines: a pseudo-terminal or a three-wire adapter has none
        // and refuses the call, which is no reason to give up the port.
        int lines = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(Fd, TIOCMBIS, &lines);
    }

    int FFd = -1;
    QString FPath;
};

}  // namespace

std::unique_ptr<ISerialDevice> CreateSerialDevice() { return std::make_unique<TPosixSerialDevice>(); }

QString SerialDevicePath(const QString& Name)
{
    static const QRegularExpression windowsName(QStringLiteral("^COM([1-9][0-9]*)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = windowsName.match(Name);
    if (m.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
    if (Name.startsWith(u'/'))
        return Name;
    return QStringLiteral("/dev/") + Name;
}
