#pragma once

#include <QSet>

// Windows hands a raw keyboard listener only plain key messages: the left
// Alt key and every key pressed or released while it is held are system keys
// and are not reported. The right Alt (AltGr on Polish keyboards) is a plain
// key. Kept per device, so one keyboard's Alt does not silence another.
class TSystemKeyFilter
{
public:
    // Whether the event (a Linux key code) of that device is reported.
    bool Reported(qint64 Handle, int Code, bool IsUp);
    void Forget(qint64 Handle) { FAltHeld.remove(Handle); }

private:
    QSet<qint64> FAltHeld;
};
