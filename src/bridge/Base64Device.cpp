#include "bridge/Base64Device.h"

#include <algorithm>
#include <cstring>

TBase64Device::TBase64Device(const QByteArray& File, QObject* Parent)
    : QIODevice(Parent)
    , FFile(File)
{
    // Unbuffered: each read encodes just the piece asked for, at pos().
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TBase64Device::readData(char* Data, qint64 MaxSize)
{
    const qint64 Start = pos();
    const qint64 End = std::min(size(), Start + MaxSize);
    if (Start >= size())
        return -1;
    // Every 3 bytes of the file are 4 characters of the text: the groups
    // that cover the piece, encoded on their own.
    const qint64 FirstGroup = Start / 4;
    const qint64 From = FirstGroup * 3;
    const qint64 To = std::min<qint64>((End + 3) / 4 * 3, FFile.size());
    const QByteArray Text = QByteArray::fromRawData(FFile.constData() + From, To - From).toBase64();
    std::memcpy(Data, Text.constData() + (Start - FirstGroup * 4), static_cast<size_t>(End - Start));
    return End - Start;
}
