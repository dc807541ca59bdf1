#include "core/Exception.h"
#include "fiscal/transport/ComPort.h"
#include "support/ErrorOf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The far end of a pseudo-terminal plays the printer; the port opens the
// terminal side by name.
class TPeer {
public:
    TPeer()
    {
        char name[256] = {};
        int slave = -1;
        if (::openpty(&FMaster, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        ::close(slave);
        ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
        FName = QString::fromLocal8Bit(name);
    }
    ~TPeer() { Unplug(); }

    const QString& Name() const { return FName; }
    int Fd() const { return FMaster; }

    void Unplug()
    {
        if (FMaster >= 0)
            ::close(FMaster);
        FMaster = -1;
    }

    void Send(const QByteArray& Data) const { ASSERT_EQ(::write(FMaster, Data.constData(), Data.size()), Data.size()); }

    // Collects what the port wrote until Count bytes came or a second passed.
    QByteArray Receive(qsizetype Count) const
    {
        QByteArray data;
        while (data.size() < Count) {
            pollfd p{FMaster, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                break;
            char chunk[256];
            const ssize_t n = ::read(FMaster, chunk, sizeof chunk);
            if (n <= 0)
                break;
            data.append(chunk, n);
        }
        return data;
    }

private:
    int FMaster = -1;
    QString FName;
};

}  // namespace

TEST(ComPort, OpensWithPrinterLineSettingsAndPassesBytesUnchanged)
{
    TPeer peer;
    TmtComPort port;
    EXPECT_EQ(port.DeviceName(), "COM1");
    port.SetDeviceName(peer.Name());
    EXPECT_FALSE(port.Active()) << "creating the port must not open it";

    port.SetActive(true);  // the terminal has no modem lines; that is no error
    ASSERT_TRUE(port.Active());

    termios tio{};
    ASSERT_EQ(::tcgetattr(peer.Fd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB));
    EXPECT_TRUE(tio.c_cflag & CRTSCTS);

    // Control bytes of the printer protocols must pass untouched: no echo,
    // no CR/LF translation, no XON/XOFF, no signal characters.
    const QByteArray frame("\x02" "#p\r\n\x03\x11\x13\x1b\x7f\xff", 11);
    port.WriteString(frame);
    EXPECT_EQ(peer.Receive(frame.size()), frame);

    EXPECT_FALSE(port.DataAvailable());
    EXPECT_EQ(port.ReadAnsiChar(), 0) << "nothing arrived: code 0 at once";
    EXPECT_FALSE(port.WaitForData(50));

    peer.Send(frame);
    ASSERT_TRUE(port.WaitForData(2000));
    EXPECT_TRUE(port.DataAvailable());
    QByteArray received;
    for (int tries = 0; received.size() < frame.size() && tries < 100; ++tries) {
        if (const char ch = port.ReadAnsiChar())
            received += ch;
        else
            port.WaitForData(100);
    }
    EXPECT_EQ(received, frame);
    EXPECT_EQ(port.ReadAnsiChar(), 0);
    EXPECT_FALSE(port.DataAvailable());
}

TEST(ComPort, BytesAlreadyBufferedCountAsAvailable)
{
    TPeer peer;
    TmtComPort port;
    port.SetDeviceName(peer.Name());
    port.SetActive(true);
    peer.Send("ab");
    ASSERT_TRUE(port.WaitForData(2000));
    ::usleep(20000);  // let both bytes reach the port's queue
    EXPECT_EQ(port.ReadAnsiChar(), 'a');
    // "b" now sits in the port's own buffer, not in the system's queue.
    EXPECT_TRUE(port.DataAvailable());
    EXPECT_TRUE(port.WaitForData(0));
    EXPECT_EQ(port.ReadAnsiChar(), 'b');

    // Closing forgets what was not read.
    peer.Send("cd");
    ASSERT_TRUE(port.WaitForData(2000));
    ::usleep(20000);
    EXPECT_EQ(port.ReadAnsiChar(), 'c');
    port.SetActive(false);
    port.SetActive(true);
    EXPECT_EQ(port.ReadAnsiChar(), 0);
}

TEST(ComPort, ClosedOrUnusablePortsRaise)
{
    TmtComPort closed;
    EXPECT_FALSE(closed.DataAvailable());
    EXPECT_EQ(ErrorOf([&] { closed.ReadAnsiChar(); }), "can not read from a closed port.");
    EXPECT_FALSE(ErrorOf([&] { closed.WaitForData(0); }).isEmpty());

    QTemporaryDir dir;
    QFile plain(dir.filePath("notaport"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    for (const QString& name : {dir.filePath("missing"), plain.fileName()}) {
        TmtComPort port;
        port.SetDeviceName(name);
        EXPECT_TRUE(ErrorOf([&] { port.SetActive(true); }).contains(name)) << name.toStdString();
        EXPECT_FALSE(port.Active());
    }

    // One user of a port at a time.
    TPeer peer;
    TmtComPort first, second;
    first.SetDeviceName(peer.Name());
    second.SetDeviceName(peer.Name());
    first.SetActive(true);
    EXPECT_THROW(second.SetActive(true), Exception);
    first.SetActive(false);
    second.SetActive(true);
    EXPECT_TRUE(second.Active());
}

TEST(ComPort, WriteReopensOnceAfterThePeerCameBack)
{
    // A stable name that udev would re-point when an adapter is plugged back.
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyPRINTER");
    auto peer = std::make_unique<TPeer>();
    ASSERT_TRUE(QFile::link(peer->Name(), link));

    TmtComPort port;
    port.SetDeviceName(link);
    port.SetActive(true);
    port.WriteString("1");
    EXPECT_EQ(peer->Receive(1), "1");

    peer->Unplug();
    EXPECT_TRUE(port.WaitForData(0)) << "a hang-up wakes a waiting reader";
    EXPECT_THROW(port.ReadAnsiChar(), Exception);

    peer = std::make_unique<TPeer>();
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(peer->Name(), link));
    port.WriteString("2");
    EXPECT_EQ(peer->Receive(1), "2");
    peer->Send("3");
    ASSERT_TRUE(port.WaitForData(2000));
    EXPECT_EQ(port.ReadAnsiChar(), '3');

    // Gone for good: the second attempt's failure reaches the caller.
    peer->Unplug();
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_THROW(port.WriteString("4"), Exception);
    EXPECT_FALSE(port.Active());
}

TEST(ComPort, WriteToAPeerThatStoppedReadingFailsInsteadOfHanging)
{
    TPeer peer;
    TmtComPort port;
    port.SetDeviceName(peer.Name());
    port.SetActive(true);
    const QByteArray big(1 << 20, 'x');  // far more than the terminal buffers
    EXPECT_TRUE(ErrorOf([&] { port.WriteString(big); }).contains("timed out"));
}

TEST(ComPort, DeviceNames)
{
    const std::pair<QString, QString> cases[] = {
        {"COM1", "/dev/ttyS0"},         {"com12", "/dev/ttyS11"},  {"ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/ttyACM1", "/dev/ttyACM1"}, {"COM0", "/dev/COM0"},     {"COMX", "/dev/COMX"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(SerialDevicePath(name), path) << name.toStdString();
}
