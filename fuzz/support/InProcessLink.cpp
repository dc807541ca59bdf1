/*
 * Opens, writes and waits on an in-process device. The device's replies are buffered in FReceived
 * until TakeByte uses them.
 */
#include "InProcessLink.h"

#include "core/Exception.h"

void TInProcessLink::Open()
{
    if (!FDevice.Accepts())
        throw Exception(QStringLiteral("Connection refused"));
    FReceived.clear();
    FTaken = 0;
    FOpen = true;
}

void TInProcessLink::Write(const QByteArray& Data)
{
    if (!FOpen)
        throw Exception(QStringLiteral("Not Connected"));
    FReceived += FDevice.Hear(Data);
}

bool TInProcessLink::WaitForData(int WaitMs)
{
    // Unread bytes mean success. A wait of zero or less on an open link reports no data. Anything
    // else closes the link and throws.
    if (FTaken < FReceived.size())
        return true;
    if (FOpen && WaitMs <= 0)
        return false;
    FOpen = false;
    throw Exception(QStringLiteral("Connection Closed Gracefully."));
}
