/*
 * Reads an input device's name, location, serial, bus and ids from sysfs under a root and decides
 * from its key capability bitmap whether it is a keyboard. InputDevicePath then builds a
 * '#'-separated path from those facts for the raw-input manager.
 */
#include "devices/InputDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <linux/input-event-codes.h>

namespace {
QString ReadLine(const QString& Path)
{
    QFile F(Path);
    // A missing or unreadable file gives an empty string, which the id fields then parse as 0.
    if (!F.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(F.readAll()).trimmed();
}

// The key bitmap of capabilities/key: words of a C long in hex, the most
// significant first.
bool HasKey(const QStringList& Words, int Code)
{
    constexpr int Bits = int(sizeof(long) * 8);
    const int Word = Code / Bits;
    // Words missing from the front of the bitmap stand for zero bits.
    if (Word >= Words.size())
        return false;
    bool Ok = false;
    // Most significant word first: with 64-bit longs, code 70 is word 1, the second from the end,
    // bit 6.
    const qulonglong Value = Words[Words.size() - 1 - Word].toULongLong(&Ok, 16);
    return Ok && (Value >> (Code % Bits)) & 1;
}

bool LooksLikeKeyboard(const QString& KeyBitmap)
{
    const QStringList Words = KeyBitmap.split(u' ', Qt::SkipEmptyParts);
    // Codes KEY_1 to KEY_0 are consecutive, so this checks all ten digit keys.
    for (int Code = KEY_1; Code <= KEY_0; ++Code)
        if (!HasKey(Words, Code))
            return false;
    return HasKey(Words, KEY_ENTER);
}

// "#" separates the parts of a path; a name must not add parts.
QString Part(QString Text)
{
    return Text.replace(u'#', u'_');
}
}

std::optional<TInputDevice> ReadInputDevice(const QString& Root, const QString& Node)
{
    const QString Dir
        = QDir(Root).filePath(u"sys/class/input/"_qs + QFileInfo(Node).fileName() + u"/device"_qs);
    // The name file alone decides whether the device exists; the other files may be absent.
    if (!QFileInfo(Dir + u"/name"_qs).exists())
        return std::nullopt;
    TInputDevice D;
    D.Name = ReadLine(Dir + u"/name"_qs);
    D.Phys = ReadLine(Dir + u"/phys"_qs);
    D.Uniq = ReadLine(Dir + u"/uniq"_qs);
    D.Bus = ReadLine(Dir + u"/id/bustype"_qs).toInt(nullptr, 16);
    D.Vendor = ReadLine(Dir + u"/id/vendor"_qs).toInt(nullptr, 16);
    D.Product = ReadLine(Dir + u"/id/product"_qs).toInt(nullptr, 16);
    D.Keyboard = LooksLikeKeyboard(ReadLine(Dir + u"/capabilities/key"_qs));
    return D;
}

QString InputDevicePath(const TInputDevice& Device)
{
    QString Identity = QStringLiteral("VID_%1&PID_%2")
                           .arg(Device.Vendor, 4, 16, QChar(u'0'))
                           .arg(Device.Product, 4, 16, QChar(u'0'))
                           .toUpper();
    QString Port = Device.Phys;
    static const QRegularExpression Interface(u"/input(\\d+)$"_qs);
    const QRegularExpressionMatch M = Interface.match(Port);
    if (M.hasMatch()) {
        // A Phys ending in /input1 adds &MI_01, and the port keeps only what precedes /input1.
        Identity += QStringLiteral("&MI_%1").arg(M.captured(1).toInt(), 2, 10, QChar(u'0'));
        Port.truncate(M.capturedStart());
    }
    if (!Device.Uniq.isEmpty())
        Identity += u"&SER_"_qs + Device.Uniq;
    // Part on each piece keeps the path at four parts even when a serial or name holds '#'.
    return u"INPUT#"_qs + Part(Identity) + u'#' + Part(Port) + u'#' + Part(Device.Name);
}
