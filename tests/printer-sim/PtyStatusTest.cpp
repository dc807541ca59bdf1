// The simulator in this test's own thread, whose event loop never runs:
// what the device does can only come from the control command itself.

#include "SimTestSupport.h"
#include "devices/Devices.h"
#include "sim/PaperRoll.h"
#include "sim/PrinterSimulator.h"
#include "sim/SimDevice.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

TEST(PrinterSimStatus, CountsACommandAlreadyOnTheSerialLine)
{
    int Argc = 1;
    char Name[] = "test_printersim";
    char* Argv[] = { Name, nullptr };
    QCoreApplication App(Argc, Argv);
    QTemporaryDir Dir;
    TPaperRoll Paper;
    TPrinterSimulator Sim(CreateSimDevice(QStringLiteral("thermal"), Paper));
    const QString Link = Dir.filePath(QStringLiteral("printer"));
    Sim.OpenPty(Link);

    const int Fd = ::open(QFile::encodeName(Link).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(Fd, 0);
    const QByteArray Line = Frame("0$h83") + Frame("1$lChleb\r2.00\rB/3.50/7.00/B6");
    ASSERT_EQ(::write(Fd, Line.constData(), size_t(Line.size())), Line.size());
    // Time for the terminal to pass the bytes to the device's side.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // The sale line reached the device before the question: the state
    // the controller sees has it, as the paper will.
    const QString Status = Sim.Control(QStringLiteral("status"));
    EXPECT_TRUE(Status.contains(u"document=receipt lines=1")) << Status.toStdString();
    ::close(Fd);
}
