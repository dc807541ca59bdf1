/*
 * Wraps an ISerialDevice as a byte reader with its own buffer: ReadAnsiChar refills the buffer
 * from ReadAvailable only once every byte in it has been handed out, and WaitForData answers from
 * that buffer before asking the device.
 */
#include "fiscal/transport/ComPort.h"

#include "core/Exception.h"
#include "fiscal/transport/SerialPortList.h"

TmtComPort::TmtComPort() : TmtComPort(CreateSerialDevice()) {}

TmtComPort::TmtComPort(std::unique_ptr<ISerialDevice> Device) : FDevice(std::move(Device)) {}

TmtComPort::~TmtComPort()
{
    try {
        SetActive(false);
    } catch (...) {
        // Closing is best effort when the link goes away.
    }
}

bool TmtComPort::Active() const { return FDevice->IsOpen(); }

void TmtComPort::SetActive(bool Value)
{
    if (Value == Active())
        return;
    // Opening and closing both drop unread bytes, so a reopened port never hands out bytes that
    // arrived before it.
    FBuffer.clear();
    FBufferPos = 0;
    if (Value)
        FDevice->Open(FDeviceName);
    else
        FDevice->Close();
}

bool TmtComPort::DataAvailable() { return Active() && (FBufferPos < FBuffer.size() || FDevice->BytesWaiting() > 0); }

char TmtComPort::ReadAnsiChar()
{
    if (FBufferPos == FBuffer.size()) {
        FBuffer = FDevice->ReadAvailable();
        FBufferPos = 0;
    }
    return FBufferPos < FBuffer.size() ? FBuffer[FBufferPos++] : char(0);
}

bool TmtComPort::WaitForData(int TimeoutMs)
{
    if (FBufferPos < FBuffer.size())
        return true;
    return FDevice->WaitReadable(TimeoutMs);
}

void TmtComPort::WriteString(const QByteArray& Text, int StallMs)
{
    try {
        FDevice->Write(Text, StallMs);
    } catch (const Exception&) {
        // One reopen, then one more try; an exception from the reopen or from the second write
        // reaches the caller.
        SetActive(false);
        SetActive(true);
        FDevice->Write(Text, StallMs);
    }
}

void TmtComPort::GetPorts(QStringList& List) { List.append(ListSerialPorts()); }
