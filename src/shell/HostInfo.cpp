/*
 * Answers what the page may ask about the workstation. The version text and caption prefix come
 * from version macros the build must define, and the host name comes from Qt. The hardware key
 * joins disk serials read from sysfs and udev's runtime records. The fiscal protocol and serial
 * port lists are returned empty.
 */
#include "shell/HostInfo.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#ifndef KALVETOR_VERSION_MINOR
#error "KALVETOR_VERSION_MINOR must come from the build"
#endif

QString CurrentVersionText()
{
    return QStringLiteral("%1.%2_%3").arg(KALVETOR_VERSION_MINOR).arg(KALVETOR_VERSION_TWEAK).arg(u"DESKTOP"_qs);
}

QString CaptionPrefix()
{
    return QStringLiteral("Kalvetor UI V%1.%2: ").arg(KALVETOR_VERSION_MINOR).arg(KALVETOR_VERSION_TWEAK);
}

QString WorkstationName()
{
    return QSysInfo::machineHostName().left(127);
}

namespace {
QByteArray ReadSmall(const QString& Path)
{
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 64 KiB. A file that is missing or cannot be opened yields an empty array,
    // which the callers treat as no value.
    return F.read(64 * 1024);
}

// The serial udev recorded for the block device, else the one the kernel
// exposes for NVMe and some SCSI disks.
QString DiskSerial(const QString& Block)
{
    // The dev file holds major:minor, for example 8:0, which names udev's record
    // /run/udev/data/b8:0.
    const QByteArray Dev = ReadSmall(u"/sys/block/"_qs + Block + u"/dev"_qs).trimmed();
    if (!Dev.isEmpty()) {
        const QByteArray Udev = ReadSmall(u"/run/udev/data/b"_qs + QString::fromLatin1(Dev));
        // The prefix is 18 characters long, so mid(18) keeps only the serial. The first matching
        // line wins.
        for (const QByteArray& Line : Udev.split('\n'))
            if (Line.startsWith("E:ID_SERIAL_SHORT="))
                return QString::fromUtf8(Line.mid(18));
    }
    const QByteArray Serial = ReadSmall(u"/sys/block/"_qs + Block + u"/device/serial"_qs).trimmed();
    return Serial.isEmpty() ? u"<null>"_qs : QString::fromUtf8(Serial);
}
}

QString HardwareKey()
{
    QDir Blocks(u"/sys/block"_qs);
    QString Key;
    // The directories are sorted by name, so the key stays the same from run to run: sda then sdb
    // give the serial of sda followed by the serial of sdb.
    for (const QString& Block : Blocks.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Physical disks only: a device link and no virtual/optical kind.
        if (!QFileInfo::exists(u"/sys/block/"_qs + Block + u"/device"_qs))
            continue;
        if (Block.startsWith(u"sr") || Block.startsWith(u"loop") || Block.startsWith(u"ram"))
            continue;
        Key += DiskSerial(Block);
    }
    return Key;
}

QString FiscalProtocolsJson()
{
    return {};
}

QString ComPortsJson()
{
    return {};
}
