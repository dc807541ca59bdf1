#include "sim/PtyEndpoint.h"

#include "sim/PrinterSimulator.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

std::runtime_error SystemError(const QString &What)
{
    return std::runtime_error(QStringLiteral("%1: %2").arg(What, QString::fromLocal8Bit(strerror(errno))).toStdString());
}

} // namespace

TPtyEndpoint::TPtyEndpoint(TPrinterSimulator &Sim, const QString &LinkPath, QObject *Parent)
    : QObject(Parent), FSim(Sim), FLinkPath(LinkPath)
{
    if (!FLinkPath.isEmpty()) {
        const QFileInfo info(FLinkPath);
        if (info.exists() && !info.isSymLink())
            throw std::runtime_error(QStringLiteral("%1 exists and is not a symbolic link").arg(FLinkPath).toStdString());
    }
    OpenTerminal();
}

TPtyEndpoint::~TPtyEndpoint()
{
    RemoveLinkPath();
}

QString TPtyEndpoint::Announcement() const
{
    return FLinkPath.isEmpty() ? QStringLiteral("pty %1").arg(FSlavePath)
                               : QStringLiteral("pty %1 %2").arg(FSlavePath, FLinkPath);
}

void TPtyEndpoint::OpenTerminal()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        throw SystemError(QStringLiteral("openpty"));
    // Bytes pass unchanged in both directions, as on a serial line. The
    // simulator keeps the slave side open itself so the terminal lives on
    // between clients.
    termios tio {};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    FSlavePath = QString::fromLocal8Bit(name);

    if (!FLinkPath.isEmpty()) {
        // Replaced in one step, so a client never finds the link missing.
        const QString temporary = FLinkPath + QStringLiteral(".new");
        QFile::remove(temporary);
        if (symlink(name, QFile::encodeName(temporary).constData()) != 0
            || rename(QFile::encodeName(temporary).constData(), QFile::encodeName(FLinkPath).constData()) != 0) {
            const auto error = SystemError(QStringLiteral("cannot link %1").arg(FLinkPath));
            ::close(master);
            ::close(slave);
            throw error;
        }
    }

    auto *link = new TPtyLink(FSim, master, slave, QStringLiteral("pty %1").arg(FSlavePath), this);
    connect(link, &TSimLink::Closed, this, [this] {
        const int goneMs = FSim.VanishMs();
        if (goneMs <= 0) {
            Reopen();
            return;
        }
        // The path goes before the terminal closes (with the link object),
        // so it never names a terminal number another program may get.
        RemoveLinkPath();
        FSim.Announce(QStringLiteral("gone %1").arg(FLinkPath.isEmpty() ? FSlavePath : FLinkPath));
        QTimer::singleShot(goneMs, this, &TPtyEndpoint::Reopen);
    });
    FSim.AddLink(link);
}

void TPtyEndpoint::Reopen()
{
    try {
        OpenTerminal();
        FSim.Announce(Announcement());
    } catch (const std::exception &e) {
        FSim.Announce(QStringLiteral("error %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void TPtyEndpoint::RemoveLinkPath()
{
    // Only while it still names our terminal.
    if (!FLinkPath.isEmpty() && QFileInfo(FLinkPath).symLinkTarget() == FSlavePath)
        QFile::remove(FLinkPath);
}

TPtyLink::TPtyLink(TPrinterSimulator &Sim, int Master, int Slave, const QString &Name, QObject *Parent)
    : TSimLink(Sim, Name, Parent), FMaster(Master), FSlave(Slave),
      FNotifier(new QSocketNotifier(Master, QSocketNotifier::Read, this))
{
    connect(FNotifier, &QSocketNotifier::activated, this, &TPtyLink::ReadAvailable);
}

TPtyLink::~TPtyLink()
{
    CloseDescriptors();
}

void TPtyLink::ReadAvailable()
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // End of file or an error: the terminal is gone.
        if (!bytes.isEmpty())
            Received(bytes);
        TransportLost();
        return;
    }
    if (!bytes.isEmpty())
        Received(bytes);
}

qint64 TPtyLink::WriteSome(const QByteArray &Bytes)
{
    for (;;) {
        const ssize_t n = ::write(FMaster, Bytes.constData(), size_t(Bytes.size()));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? 0 : -1;
    }
}

void TPtyLink::CloseTransport(bool Graceful)
{
    FNotifier->setEnabled(false);
    if (!Graceful) {
        // The descriptors close with this object, once the endpoint has put
        // a new terminal behind the link path: closed first, the old
        // terminal's number could go to another program while the path
        // still names it, and a client reconnecting then would reach that
        // program instead of this device.
        deleteLater();
        return;
    }
    // The hang-up waits until the client has read the last answer (or for
    // two seconds at most): the bytes still unread sit in the slave's input
    // queue, which the simulator's own slave descriptor can see.
    auto *poll = new QTimer(this);
    FClosing.start();
    connect(poll, &QTimer::timeout, this, [this, poll] {
        int unread = 0;
        if (ioctl(FSlave, FIONREAD, &unread) == 0 && unread > 0 && FClosing.elapsed() < 2000)
            return;
        poll->stop();
        CloseDescriptors();
        deleteLater();
    });
    poll->start(10);
}

void TPtyLink::CloseDescriptors()
{
    if (FMaster >= 0)
        ::close(FMaster);
    if (FSlave >= 0)
        ::close(FSlave);
    FMaster = FSlave = -1;
}
