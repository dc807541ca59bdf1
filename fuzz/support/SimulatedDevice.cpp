/*
 * Drives a simulator made for a protocol over its own paper roll. Written bytes are buffered in
 * FPending and fed to the simulator. Each write's answer is recorded.
 */
#include "SimulatedDevice.h"

#include "devices/Devices.h"
#include "sim/PaperRoll.h"
#include "sim/SimDevice.h"

// FPaper is declared before FDevice, so the roll exists when the simulator receives it.
TSimulatedDevice::TSimulatedDevice(const QString& Protocol)
    : FPaper(std::make_unique<TPaperRoll>())
    , FDevice(CreateSimDevice(Protocol, *FPaper))
{
    if (!FDevice)
        qFatal("no simulator for %s", qPrintable(Protocol));
}

TSimulatedDevice::~TSimulatedDevice() = default;

int TSimulatedDevice::Printed() const
{
    return FPaper->Printed();
}

bool TSimulatedDevice::Accepts()
{
    // A new connection starts with no unfinished input.
    FPending.clear();
    return true;
}

QByteArray TSimulatedDevice::Hear(const QByteArray& Data)
{
    FPending += Data;
    QByteArray Answer;
    // Every part Take yields for this write is joined into one answer. The answer is appended to
    // FHeard even when it is empty.
    while (const auto Part = FDevice->Take(FPending))
        Answer += *Part;
    FHeard.append(Answer);
    return Answer;
}
