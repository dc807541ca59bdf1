#pragma once

#include "fiscal/transport/PrinterLink.h"

#include <QByteArray>

// The far end of an in-process link: it hears what the driver writes and
// answers with whatever bytes it likes.
class IInProcessDevice
{
public:
    virtual ~IInProcessDevice() = default;
    // Whether a new connection is taken; a refused one fails to open.
    virtual bool Accepts() = 0;
    // What the device sends back after hearing Data (empty: nothing).
    virtual QByteArray Hear(const QByteArray& Data) = 0;
};

// A printer link to a device in the same process, for feeding drivers at
// full speed. Bytes the device sent are there at once; a read that would
// have to wait for more finds that the device hung up: the link closes and
// raises, as a TCP link does when its peer closed. So a device that has
// said all it will costs no read time-outs, and the driver goes on through
// its own handling of a dropped link (reconnecting on the next write).
class TInProcessLink : public TmtPrinterLink
{
public:
    explicit TInProcessLink(IInProcessDevice& Device)
        : FDevice(Device)
    {
    }

    void Open() override;
    void Close() override { FOpen = false; }
    bool IsOpen() override { return FOpen; }
    void Write(const QByteArray& Data) override;
    bool WaitForData(int WaitMs) override;
    char TakeByte() override { return FReceived.at(FTaken++); }
    bool IsNetwork() const override { return true; }

private:
    IInProcessDevice& FDevice;
    QByteArray FReceived;
    qsizetype FTaken = 0;
    bool FOpen = false;
};
