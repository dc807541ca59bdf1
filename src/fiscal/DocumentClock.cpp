#include "fiscal/DocumentClock.h"

#include <algorithm>

namespace
{
thread_local int Allowance = TDocumentClock::DefaultAllowanceMs;
thread_local int Reserve = TDocumentClock::DefaultReserveMs;
}

int TDocumentClock::AllowanceMs()
{
    return Allowance;
}
int TDocumentClock::ReserveMs()
{
    return Reserve;
}
void TDocumentClock::SetAllowanceMs(int Ms)
{
    Allowance = Ms;
}
void TDocumentClock::SetReserveMs(int Ms)
{
    Reserve = Ms;
}

void TDocumentClock::ResetTimes()
{
    Allowance = DefaultAllowanceMs;
    Reserve = DefaultReserveMs;
}

void TDocumentClock::Start()
{
    FClock.start();
    FWireBytes = 0;
    FRunning = true;
    FResolving = false;
}

qint64 TDocumentClock::DeadlineMs() const
{
    const qint64 WireMs = FWireBytes * 10 * 1000 / LineBaud;
    return Allowance + 2 * WireMs + Reserve;
}

qint64 TDocumentClock::RemainingMs() const
{
    if (!FRunning)
        return -1;
    const qint64 End = DeadlineMs() - (FResolving ? 0 : Reserve);
    return std::max<qint64>(End - FClock.elapsed(), 0);
}

int TDocumentClock::Cap(int Ms) const
{
    const qint64 Left = RemainingMs();
    return Left < 0 ? Ms : int(std::min<qint64>(Ms, Left));
}
