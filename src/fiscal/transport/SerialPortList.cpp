/*
 * Lists serial ports from two places: the stable names in the by-id folder, each resolved to its
 * device node, and the plain ttyS, ttyUSB and ttyACM nodes of the device folder.
 * ListSerialPortDetails puts the stable names first and adds a plain node only when no stable name
 * resolves to the same device, so a port appears once. StableSerialName uses the same resolution
 * to map any port name to the stable one.
 */
#include "fiscal/transport/SerialPortList.h"

#include "fiscal/transport/SerialDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace
{

QString Environment(const char* Name, const QString& Default)
{
    const QString Value = qEnvironmentVariable(Name);
    // An empty variable counts as unset and keeps the default.
    return Value.isEmpty() ? Default : Value;
}

// The device a name leads to, links followed; empty when it is not there.
QString DeviceOf(const QString& Path)
{
    return QFileInfo(Path).canonicalFilePath();
}

struct TPlainPort {
    QString Kind;
    int Number;
    QString Path;
};

std::vector<TPlainPort> PlainPorts(const TSerialRoots& Roots)
{
    static const QRegularExpression SerialName(QStringLiteral("^tty(S|USB|ACM)([0-9]+)$"));
    std::vector<TPlainPort> Ports;
    const QDir Dev(Roots.Dev);
    // Device nodes are not regular files, so QDir::System is what lets them be listed.
    for (const QString& Entry : Dev.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch M = SerialName.match(Entry);
        if (!M.hasMatch())
            continue;
        if (M.captured(1) == u'S') {
            // The kernel creates ttyS0..ttySn whether or not a UART is
            // there; its type 0 marks a port with no hardware behind it.
            QFile Type(Roots.SysTty + u'/' + Entry + QStringLiteral("/type"));
            // A type file that cannot be read keeps the port; only a readable 0 drops it.
            if (Type.open(QIODevice::ReadOnly) && Type.readAll().trimmed() == "0")
                continue;
        }
        Ports.push_back({ M.captured(1), M.captured(2).toInt(), Dev.filePath(Entry) });
    }
    std::sort(Ports.begin(), Ports.end(), [](const TPlainPort& A, const TPlainPort& B) {
        // Kinds compare as strings (ACM, S, USB) and numbers as integers, so ttyS10 follows ttyS2
        // instead of ttyS1.
        return A.Kind != B.Kind ? A.Kind < B.Kind : A.Number < B.Number;
    });
    return Ports;
}

// The stable names that lead to a device now, in name order.
QList<TSerialPort> StablePorts(const TSerialRoots& Roots)
{
    QList<TSerialPort> Ports;
    const QDir ById(Roots.ById());
    for (const QString& Entry :
        ById.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString Path = ById.filePath(Entry);
        const QString Device = DeviceOf(Path);
        if (Device.isEmpty())
            continue;
        Ports.append({ Path, Device,
            StableNameLabel(Entry) + QStringLiteral(" (%1)").arg(QFileInfo(Device).fileName()) });
    }
    return Ports;
}

} // namespace

TSerialRoots TSerialRoots::FromEnvironment()
{
    TSerialRoots Roots;
    Roots.Dev = Environment("KALVETOR_DEV_ROOT", Roots.Dev);
    Roots.SysTty = Environment("KALVETOR_SYS_TTY_ROOT", Roots.SysTty);
    return Roots;
}

QString StableNameLabel(const QString& FileName)
{
    static const QRegularExpression Bus(QStringLiteral("^[a-z]+-"));
    static const QRegularExpression Interface(QStringLiteral("-if[0-9A-Fa-f]+(-port[0-9]+)?$"));
    QString Text = FileName;
    Text.remove(Bus).remove(Interface).replace(u'_', u' ');
    // A name that nothing is left of once the bus and interface parts are gone is returned
    // unchanged.
    return Text.trimmed().isEmpty() ? FileName : Text.trimmed();
}

QList<TSerialPort> ListSerialPortDetails(const TSerialRoots& Roots)
{
    QList<TSerialPort> Ports = StablePorts(Roots);
    QSet<QString> Named;
    for (const TSerialPort& P : Ports)
        Named.insert(P.Device);
    for (const TPlainPort& P : PlainPorts(Roots)) {
        // Compared by canonical device, so a plain node that a stable name already leads to is
        // skipped.
        const QString Device = DeviceOf(P.Path);
        if (!Named.contains(Device))
            Ports.append({ P.Path, Device, P.Path });
    }
    return Ports;
}

QStringList ListSerialPorts(const TSerialRoots& Roots)
{
    QStringList Names;
    for (const TSerialPort& P : ListSerialPortDetails(Roots))
        Names << P.Name;
    return Names;
}

QString StableSerialName(const QString& Name, const TSerialRoots& Roots)
{
    // COM names and bare names become paths first, the same way opening the port maps them.
    const QString Path = SerialDevicePath(Name);
    const QString Device = DeviceOf(Path);
    if (Device.isEmpty())
        return {};
    // StablePorts is in name order, so the first stable name for the device wins; absolute paths
    // are compared so that Name given as that stable name yields empty.
    for (const TSerialPort& P : StablePorts(Roots))
        if (P.Device == Device)
            return QFileInfo(P.Name).absoluteFilePath() == QFileInfo(Path).absoluteFilePath() ? QString()
                                                                                              : P.Name;
    return {};
}
