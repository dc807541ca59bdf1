#pragma once

#include "InProcessLink.h"

#include <QByteArrayList>
#include <QString>
#include <memory>

class TPaperRoll;
class TSimDevice;

// One of the printer simulators, spoken to in process: each link keeps its
// own unfinished input, as the simulator's own links do, and the device
// state outlives a dropped connection. Every answer is kept in Heard, one
// entry per write, so a session can be replayed as a script.
class TSimulatedDevice : public IInProcessDevice
{
public:
    // Protocol as the simulator names it ("thermal", "posnet", "novitus").
    explicit TSimulatedDevice(const QString& Protocol);
    ~TSimulatedDevice() override;

    TSimDevice& Device() { return *FDevice; }
    // Documents printed so far.
    int Printed() const;
    const QByteArrayList& Heard() const { return FHeard; }

    bool Accepts() override;
    QByteArray Hear(const QByteArray& Data) override;

private:
    std::unique_ptr<TPaperRoll> FPaper;
    std::unique_ptr<TSimDevice> FDevice;
    QByteArray FPending;
    QByteArrayList FHeard;
};
