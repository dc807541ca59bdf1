#include "devices/SystemKeyFilter.h"

#include <linux/input-event-codes.h>

bool TSystemKeyFilter::Reported(qint64 Handle, int Code, bool IsUp)
{
    if (Code == KEY_LEFTALT) {
        if (IsUp)
            FAltHeld.remove(Handle);
        else
            FAltHeld.insert(Handle);
        return false;
    }
    return !FAltHeld.contains(Handle);
}
