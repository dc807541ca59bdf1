/*
 * Checks that GetHardwareKey builds a key from the disk serials found under a fake sysfs and udev
 * tree rooted in a temporary folder. A serial is read from the block device itself, from its
 * device folder, from a vpd_pg80 page or from udev's ID_SERIAL_SHORT, and it is trimmed. A disk
 * without a serial gives "<null>". Entries that are not physical disks are skipped, and the pieces
 * are joined in sorted order.
 */
#include "core/Exception.h"
#include "settings/HardwareKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A fake machine: sys/block and run/udev/data below a temporary folder.
class FakeMachine {
public:
    // Parent folders are created first, so any path below the root can be written directly.
    void Write(const QString& Path, const QByteArray& Bytes)
    {
        const QString full = FRoot.filePath(Path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Bytes);
    }
    // A disk with its device link and device numbers.
    void Disk(const QString& Name, const QByteArray& Numbers)
    {
        QDir().mkpath(FRoot.filePath("sys/block/" + Name + "/device"));
        Write("sys/block/" + Name + "/dev", Numbers + "\n");
    }
    QString Root() const { return FRoot.path(); }

private:
    QTemporaryDir FRoot;
};

} // namespace

TEST(HardwareKey, JoinsTheSerialsOfPhysicalDisksInSerialOrder)
{
    FakeMachine machine;
    machine.Disk("vda", "254:0");
    machine.Write("sys/block/vda/serial", "VIRT-7\n");
    machine.Disk("nvme0n1", "259:0");
    machine.Write("sys/block/nvme0n1/device/serial", "S4EWNX0  \n");
    machine.Disk("sda", "8:0");
    // Only the text after the binary prefix counts, with its leading spaces trimmed.
    machine.Write("sys/block/sda/device/vpd_pg80", QByteArray("\x00\x80\x00\x0A  WD-12345", 14));
    machine.Disk("sdb", "8:16");
    // ID_SERIAL_SHORT is used and ID_SERIAL is ignored.
    machine.Write("run/udev/data/b8:16", "S:disk/by-id/usb-x\nE:ID_SERIAL=Kingston_X\nE:ID_SERIAL_SHORT=ABCDEF\n");
    machine.Disk("vdb", "254:16");
    machine.Write("sys/block/vdb/serial", "\n");

    // Listed by the system but not disks of their own.
    QDir().mkpath(machine.Root() + "/sys/block/loop0");
    QDir().mkpath(machine.Root() + "/sys/block/dm-0");
    machine.Disk("sr0", "11:0");
    machine.Write("sys/block/sr0/device/type", "5\n");
    machine.Disk("nvme0c0n1", "259:1");
    machine.Write("sys/block/nvme0c0n1/hidden", "1\n");
    machine.Write("sys/block/nvme0c0n1/device/serial", "S4EWNX0\n");
    machine.Disk("mmcblk0boot0", "179:8");
    machine.Write("sys/block/mmcblk0boot0/device/serial", "0x1234\n");

    // Sorted by character code: "<" comes before the letters, then A, S, V, W. The hidden
    // duplicate, the boot partition, the optical drive and the device-less entries contribute
    // nothing.
    EXPECT_EQ(GetHardwareKey(machine.Root()), "<null>ABCDEFS4EWNX0VIRT-7WD-12345");
}

TEST(HardwareKey, SingleDiskWithoutSerialAndNoDisks)
{
    FakeMachine single;
    single.Disk("sda", "8:0");
    EXPECT_EQ(GetHardwareKey(single.Root()), "<null>");

    FakeMachine none;
    QDir().mkpath(none.Root() + "/sys/block/loop0");
    // A machine with no disks gives an empty key, while a missing sys/block throws.
    EXPECT_EQ(GetHardwareKey(none.Root()), "");

    FakeMachine unreadable;
    EXPECT_THROW(GetHardwareKey(unreadable.Root()), Exception);
}
