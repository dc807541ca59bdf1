/*
 * Variant of the thermal device whose check code omits the leading zero, so an XOR value below 16
 * is one hex digit. Stripping tries two digits, then one, and accepts a length only when the
 * recomputed code has that length.
 */
#include "devices/thermal/EmarDevice.h"

TEmarDevice::TEmarDevice(TPaperRoll &Paper) : TThermalDevice(Paper)
{
    SetVersion(QStringLiteral("EMAR SIM/1.00"));
}

QString TEmarDevice::Protocol() const
{
    return QStringLiteral("emar");
}

QByteArray TEmarDevice::CheckCode(const QByteArray &Body)
{
    return QByteArray::number(Xor(Body), 16).toUpper();
}

std::optional<QByteArray> TEmarDevice::StripCheckCode(const QByteArray &Body) const
{
    // Whether the code has one digit or two follows from its value.
    for (int digits : {2, 1}) {
        if (Body.size() < digits)
            continue;
        const QByteArray command = Body.chopped(digits);
        const QByteArray code = CheckCode(command);
        // Example: XOR 0x0A gives "A", so the two-digit try fails on length and the one-digit try
        // matches.
        if (code.size() == digits && Body.right(digits).toUpper() == code)
            return command;
    }
    return std::nullopt;
}
