#pragma once

#include "fiscal/transport/SerialDevice.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// The serial link of the printer drivers that speak their protocol
// themselves: the printers' fixed line settings, one-byte reads from what
// has arrived, and one reopen when a write fails (an adapter that was
// unplugged and plugged back). Used from one thread.
class TmtComPort {
public:
    TmtComPort();
    explicit TmtComPort(std::unique_ptr<ISerialDevice> Device);
    ~TmtComPort();  // closes; never raises
    TmtComPort(const TmtComPort&) = delete;
    TmtComPort& operator=(const TmtComPort&) = delete;

    // Takes effect at the next opening.
    QString DeviceName() const { return FDeviceName; }
    void SetDeviceName(const QString& Name) { FDeviceName = Name; }

    bool Active() const;
    // true opens DeviceName (raises Exception when it cannot); false closes
    // and forgets bytes not yet read.
    void SetActive(bool Value);

    // Open, and bytes are waiting right now.
    bool DataAvailable();
    // The next byte received, or 0 when none has arrived; never waits.
    // Raises Exception on a closed or failed port.
    char ReadAnsiChar();
    // Waits up to TimeoutMs until ReadAnsiChar has a byte to give (or will
    // raise for a failed link); false on time-out. Raises on a closed port.
    bool WaitForData(int TimeoutMs);
    // On failure reopens the port and writes once more; the second
    // failure raises. Each try gives up when the device takes nothing for
    // StallMs (ISerialDevice::WriteStallMs by default).
    void WriteString(const QByteArray& Text, int StallMs = ISerialDevice::WriteStallMs);

    // Appends the machine's serial ports.
    static void GetPorts(QStringList& List);

private:
    std::unique_ptr<ISerialDevice> FDevice;
    QString FDeviceName = QStringLiteral("COM1");
    // Received bytes; those before FBufferPos are handed out already.
    QByteArray FBuffer;
    qsizetype FBufferPos = 0;
};
