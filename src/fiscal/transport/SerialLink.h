#pragma once

#include "fiscal/transport/PrinterLink.h"

#include <QString>
#include <memory>

class TmtComPort;

// A printer's serial link over TmtComPort, which carries the printers'
// fixed line settings and reopens the port once when a write fails.
class TmtSerialLink : public TmtPrinterLink {
public:
    explicit TmtSerialLink(const QString& DeviceName);
    ~TmtSerialLink() override;

    void Open(int TimeoutMs) override;
    void Close() override;
    bool IsOpen() override;
    void Write(const QByteArray& Data, int TimeoutMs) override;
    bool WaitForData(int WaitMs) override;
    char TakeByte() override;
    bool IsNetwork() const override { return false; }

private:
    std::unique_ptr<TmtComPort> FComPort;
};
