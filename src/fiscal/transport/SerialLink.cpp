#include "fiscal/transport/SerialLink.h"

#include "fiscal/transport/ComPort.h"

TmtSerialLink::TmtSerialLink(const QString& DeviceName) : FComPort(std::make_unique<TmtComPort>())
{
    FComPort->SetDeviceName(DeviceName);
}

TmtSerialLink::~TmtSerialLink() = default;

void TmtSerialLink::Open(int)
{
    // Opening a local device does not wait.
    FComPort->SetActive(true);
}

void TmtSerialLink::Close()
{
    try {
        FComPort->SetActive(false);
    } catch (...) {
        // Closing a port that has gone away has nothing left to report.
    }
}

bool TmtSerialLink::IsOpen()
{
    return FComPort->Active();
}

void TmtSerialLink::Write(const QByteArray& Data, int TimeoutMs)
{
    FComPort->WriteString(Data, TimeoutMs);
}

bool TmtSerialLink::WaitForData(int WaitMs)
{
    return FComPort->WaitForData(WaitMs);
}

char TmtSerialLink::TakeByte()
{
    return FComPort->ReadAnsiChar();
}
