#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Where the machine's serial ports are found: the device folder, whose
// serial/by-id holds the stable names udev gives USB serial ports, and the
// kernel's tty class folder. The variables KALVETOR_DEV_ROOT and
// KALVETOR_SYS_TTY_ROOT move them (a test's fake folders, a container).
struct TSerialRoots {
    QString Dev = QStringLiteral("/dev");
    QString SysTty = QStringLiteral("/sys/class/tty");

    static TSerialRoots FromEnvironment();
    QString ById() const { return Dev + QStringLiteral("/serial/by-id"); }
};

struct TSerialPort {
    // What is saved and opened: the stable name when the port has one.
    QString Name;
    // The device node the name stands for now ("/dev/ttyUSB0").
    QString Device;
    // For people: maker, model and serial number read from a stable name,
    // with the device node ("FTDI FT232R USB UART A1B2C3 (ttyUSB0)"); the
    // name itself for a port without one.
    QString Label;
};

// The serial ports as they are now, each once: every stable name that
// leads to a device, in name order, then /dev/ttyS*, /dev/ttyUSB* and
// /dev/ttyACM* that no stable name leads to, in numeric order, without
// the ttyS entries the kernel keeps for UARTs that are not fitted.
QList<TSerialPort> ListSerialPortDetails(const TSerialRoots& Roots = TSerialRoots::FromEnvironment());
// Their names.
QStringList ListSerialPorts(const TSerialRoots& Roots = TSerialRoots::FromEnvironment());

// The stable name that leads to the device Name opens now ("COM1",
// "ttyUSB0", a path), or empty: no stable name leads there, the device is
// not there, or Name is that stable name already.
QString StableSerialName(const QString& Name, const TSerialRoots& Roots = TSerialRoots::FromEnvironment());

// "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0" read as "FTDI FT232R USB
// UART A1B2C3": the bus and the interface are left out.
QString StableNameLabel(const QString& FileName);
