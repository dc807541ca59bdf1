/*
 * Checks how serial ports are listed, through ListSerialPorts, ListSerialPortDetails,
 * StableSerialName, StableNameLabel and the program's GetComPorts. The fixture builds a device
 * folder and a sysfs tty folder in temporary directories and points TSerialRoots at them. Device
 * nodes are empty files, and some have a sysfs type file. Tests add serial/by-id links as relative
 * symlinks, so the code under test has to resolve them the way it would in a real device folder.
 */
#include "fiscal/transport/SerialPortList.h"
#include "fiscal/Fiscalizer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Creates an empty file; the file is closed when F goes out of scope.
void Touch(const QString& Path)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Path.toStdString();
}

// A device folder as udev leaves it: plain nodes, and stable names in
// serial/by-id leading to some of them (relative links, as udev makes).
class SerialPortListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Roots.Dev = Dev.path();
        Roots.SysTty = Sys.path();
        // The list mixes ports with names that must not be listed (tty1, ttyprintk, ptmx, ttyUSBx,
        // console), and it has ttyS10 before ttyS2 to test the ordering.
        for (const char* Name : { "ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB0", "ttyUSB1", "ttyACM0",
                 "tty1", "ttyprintk", "ptmx", "ttyUSBx", "console" })
            Touch(Dev.filePath(Name));
        // ttyS1 has no UART behind it; ttyS2 has no sysfs entry and is kept.
        for (const auto& [Name, Type] :
            { std::pair { "ttyS0", "4\n" }, { "ttyS1", "0\n" }, { "ttyS10", "4\n" } }) {
            ASSERT_TRUE(QDir(Sys.path()).mkpath(Name));
            QFile F(Sys.filePath(QString(Name) + "/type"));
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(Type);
        }
    }

    // Full path of a stable name inside the temporary device folder.
    QString ById(const QString& Name) const { return Dev.filePath("serial/by-id/" + Name); }

    void LinkById(const QString& Name, const QString& Target) const
    {
        ASSERT_TRUE(QDir(Dev.path()).mkpath("serial/by-id"));
        // A relative symlink target is resolved from the link's own folder, so "../../ttyUSB1"
        // inside serial/by-id reaches the ttyUSB1 file at the root of Dev.
        ASSERT_TRUE(QFile::link(Target, ById(Name)));
    }

    QTemporaryDir Dev, Sys;
    TSerialRoots Roots;
};

} // namespace

// The expected order puts ttyS10 after ttyS2, so numbers inside names are compared as numbers.
// ttyS1 is left out because of its sysfs type file.
TEST_F(SerialPortListTest, PlainPortsInNumericOrderWithoutEmptyUarts)
{
    QStringList Expected;
    for (const char* Name : { "ttyACM0", "ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1" })
        Expected << Dev.filePath(Name);
    EXPECT_EQ(ListSerialPorts(Roots), Expected);
    // A device root that does not exist gives an empty list rather than an error.
    Roots.Dev = Dev.filePath("none");
    EXPECT_TRUE(ListSerialPorts(Roots).isEmpty());
}

TEST_F(SerialPortListTest, EachUsbPortOnceUnderItsStableName)
{
    LinkById("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "../../ttyUSB1");
    LinkById("usb-Posnet_Thermal_HS_0042-if00", "../../ttyACM0");
    // An adapter unplugged a moment ago: its link leads nowhere.
    LinkById("usb-Gone_Adapter_X-if00-port0", "../../ttyUSB7");

    // Each device reached by a working link is listed once, under its stable name and before the
    // plain ports: ttyUSB1 and ttyACM0 are no longer listed by their plain names. The dangling
    // link to ttyUSB7 is not listed at all.
    const QList<TSerialPort> Ports = ListSerialPortDetails(Roots);
    QStringList Names, Labels;
    for (const TSerialPort& P : Ports) {
        Names << P.Name;
        Labels << P.Label;
    }
    EXPECT_EQ(Names,
        (QStringList { ById("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"),
            ById("usb-Posnet_Thermal_HS_0042-if00"), Dev.filePath("ttyS0"), Dev.filePath("ttyS2"),
            Dev.filePath("ttyS10"), Dev.filePath("ttyUSB0") }));
    // A stable port is labelled with the text from its name plus the device name in parentheses,
    // while a plain port is labelled with its path.
    EXPECT_EQ(Labels.mid(0, 2),
        (QStringList { "FTDI FT232R USB UART A1B2C3 (ttyUSB1)", "Posnet Thermal HS 0042 (ttyACM0)" }));
    EXPECT_EQ(Ports.at(0).Device, Dev.filePath("ttyUSB1"));
    EXPECT_EQ(Labels.at(2), Dev.filePath("ttyS0"));
}

TEST_F(SerialPortListTest, StableNameOfASavedPlainName)
{
    LinkById("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "../../ttyUSB1");
    const QString Stable = ById("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0");
    const std::pair<QString, QString> Cases[] = {
        { Dev.filePath("ttyUSB1"), Stable }, // the device has one
        { Dev.filePath("ttyUSB0"), QString() }, // no stable name leads there
        { Stable, QString() }, // it is the stable name already
        { Dev.filePath("ttyUSB5"), QString() }, // not plugged in
    };
    for (const auto& [Saved, Expected] : Cases)
        EXPECT_EQ(StableSerialName(Saved, Roots), Expected) << Saved.toStdString();
}

TEST_F(SerialPortListTest, TheProgramsListFollowsTheFoldersTheEnvironmentNames)
{
    LinkById("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "../../ttyUSB1");
    // Setting these environment variables before the call, and unsetting them after it, makes the
    // program's own list read the temporary folders.
    qputenv("KALVETOR_DEV_ROOT", Dev.path().toLocal8Bit());
    qputenv("KALVETOR_SYS_TTY_ROOT", Sys.path().toLocal8Bit());
    const QStringList Listed = TmtFiscalizer::GetComPorts()->ToStringList();
    qunsetenv("KALVETOR_DEV_ROOT");
    qunsetenv("KALVETOR_SYS_TTY_ROOT");
    EXPECT_EQ(Listed, ListSerialPorts(Roots));
    EXPECT_EQ(Listed.value(0), ById("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0"));
}

TEST(SerialPortLabel, MakerModelAndSerialFromTheStableName)
{
    // Each label drops the "usb-" prefix and the trailing interface (and port) parts, and turns
    // underscores into spaces; a hyphen inside a word, as in "Deon-E", stays. A name without that
    // form, such as "if00", comes back unchanged.
    const std::pair<const char*, const char*> Cases[] = {
        { "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "FTDI FT232R USB UART A1B2C3" },
        { "usb-1a86_USB_Serial-if00-port0", "1a86 USB Serial" },
        { "usb-Novitus_Deon-E_123-if02", "Novitus Deon-E 123" },
        { "if00", "if00" },
    };
    for (const auto& [Name, Label] : Cases)
        EXPECT_EQ(StableNameLabel(QString::fromLatin1(Name)), QString::fromLatin1(Label)) << Name;
}
