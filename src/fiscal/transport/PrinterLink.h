#pragma once

#include <QByteArray>

// The byte link between a printer driver and its device: a serial port or
// a TCP connection. Reads never sleep blindly: they wait on the link itself
// and return as soon as bytes are there. Failures raise Exception.
class TmtPrinterLink {
public:
    virtual ~TmtPrinterLink() = default;

    // Gives up after TimeoutMs.
    virtual void Open(int TimeoutMs) = 0;
    // Never raises.
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    // Gives up when the device takes nothing for TimeoutMs.
    virtual void Write(const QByteArray& Data, int TimeoutMs) = 0;
    // Waits up to WaitMs for at least one received byte; true when one is
    // there. WaitMs 0 only looks. Raises when the link cannot be read.
    virtual bool WaitForData(int WaitMs) = 0;
    // Takes one received byte; call only after WaitForData returned true.
    virtual char TakeByte() = 0;
    // TCP: an unanswered read of this length counts as one read time-out.
    virtual bool IsNetwork() const = 0;
};
