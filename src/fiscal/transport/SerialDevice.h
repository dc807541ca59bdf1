#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// One serial device as the operating system offers it. Every call that
// fails raises Exception with a message naming the device.
class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;

    // Opens Name with the printers' fixed line settings: 9600 baud, 8 data
    // bits, no parity, 1 stop bit, RTS/CTS flow control, DTR and RTS
    // asserted. A device that has no modem lines (a pseudo-terminal) still
    // opens.
    virtual void Open(const QString& Name) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Bytes that can be read right now.
    virtual qint64 BytesWaiting() = 0;
    // Whatever has arrived, without waiting, up to ReadChunkBytes; empty
    // when nothing has.
    virtual QByteArray ReadAvailable() = 0;
    // True when a read will not come back empty: data arrived, or the link
    // failed (the read then raises). False after TimeoutMs without either.
    virtual bool WaitReadable(int TimeoutMs) = 0;
    // Writes everything; raises when the device takes nothing for StallMs
    // (flow control held back by a dead peer).
    virtual void Write(const QByteArray& Data, int StallMs) = 0;

    static constexpr int WriteStallMs = 2000;
    static constexpr int ReadChunkBytes = 4096;
};

std::unique_ptr<ISerialDevice> CreateSerialDevice();

// The device a port name stands for: "COM3" (as typed on Windows) is the
// third serial port, /dev/ttyS2; a bare name lies in /dev; a path is kept.
QString SerialDevicePath(const QString& Name);
