#include "settings/HardwareKey.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray ReadSmall(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

QString Clean(const QByteArray& Bytes)
{
    QByteArray text = Bytes;
    text.replace('\0', ' ');
    return QString::fromUtf8(text).trimmed();
}

// SCSI inquiry page 0x80: a four-byte header, then the unit serial number.
QString SerialFromVpd(const QByteArray& Page)
{
    if (Page.size() < 4 || quint8(Page[1]) != 0x80)
        return {};
    const int length = (quint8(Page[2]) << 8) | quint8(Page[3]);
    return Clean(Page.mid(4, length));
}

QString SerialFromUdev(const QString& UdevData, const QString& DeviceNumbers)
{
    if (DeviceNumbers.isEmpty())
        return {};
    const QByteArray data = ReadSmall(UdevData + QStringLiteral("/b") + DeviceNumbers);
    for (const QByteArray& line : data.split('\n'))
        if (line.startsWith("E:ID_SERIAL_SHORT="))
            return Clean(line.mid(18));
    return {};
}

bool IsPhysicalDisk(const QString& Dir, const QString& Name)
{
    if (!QFileInfo::exists(Dir + QStringLiteral("/device")))
        return false;   // loop, ram, zram, device-mapper, md
    if (Clean(ReadSmall(Dir + QStringLiteral("/hidden"))) == u"1")
        return false;   // a multipath path of a disk that is listed itself
    if (Clean(ReadSmall(Dir + QStringLiteral("/device/type"))) == u"5" || Name.startsWith(u"sr"))
        return false;   // optical drive
    if (Name.startsWith(u"fd")
        || (Name.startsWith(u"mmcblk") && (Name.contains(u"boot") || Name.endsWith(u"rpmb"))))
        return false;   // floppy, and the extra areas of an eMMC chip
    return true;
}

// The first source that knows the serial: the disk's own attribute
// (virtio), its controller's (NVMe, MMC), the SCSI serial page (SATA, SAS),
// then udev's record (USB).
QString DiskSerial(const QString& Dir, const QString& UdevData)
{
    for (const char* attribute : {"/serial", "/device/serial"}) {
        const QString serial = Clean(ReadSmall(Dir + QLatin1StringView(attribute)));
        if (!serial.isEmpty())
            return serial;
    }
    QString serial = SerialFromVpd(ReadSmall(Dir + QStringLiteral("/device/vpd_pg80")));
    if (serial.isEmpty())
        serial = SerialFromUdev(UdevData, Clean(ReadSmall(Dir + QStringLiteral("/dev"))));
    return serial.isEmpty() ? QStringLiteral("<null>") : serial;
}

} // namespace

QString GetHardwareKey(const QString& Root)
{
    const QString blockDir = Root + QStringLiteral("/sys/block");
    const QDir block(blockDir);
    if (!block.exists())
        throw Exception(QStringLiteral("Cannot list the disks in \"%1\"").arg(blockDir));
    QStringList serials;
    for (const QString& name : block.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString dir = blockDir + u'/' + name;
        if (IsPhysicalDisk(dir, name))
            serials.append(DiskSerial(dir, Root + QStringLiteral("/run/udev/data")));
    }
    serials.sort();
    return serials.join(QString());
}

QString GetHardwareKey()
{
    return GetHardwareKey(QString());
}
