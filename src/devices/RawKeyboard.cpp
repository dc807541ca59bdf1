#include "devices/RawKeyboard.h"

#include "devices/VirtualKeys.h"

QString TRawKeyboard::DevicePath(qint64 Handle) const
{
    for (const TRawKeyboardDevice& D : FDevices)
        if (D.Handle == Handle)
            return D.Path;
    return QString();
}

void TRawKeyboard::Report(int Code, bool IsUp, qint64 Handle, qint64 TimeMs)
{
    // Alt is followed in every event that arrives, also while disabled.
    const bool Plain = FSystemKeys.Reported(Handle, Code, IsUp);
    if (!FEnabled || !Plain || !FOnKey)
        return;
    if (const int Key = VirtualKeyFromEvdev(Code))
        FOnKey(Key, IsUp, Handle, TimeMs);
}
