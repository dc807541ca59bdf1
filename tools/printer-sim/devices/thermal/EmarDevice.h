#pragma once

#include "devices/thermal/ThermalDevice.h"

// An Emar printer: the Thermal protocol with its own check code, written
// with one hexadecimal digit when its value is below 16. The check covers
// every byte of the body, however long.
class TEmarDevice : public TThermalDevice {
public:
    explicit TEmarDevice(TPaperRoll &Paper);

    QString Protocol() const override;
    static QByteArray CheckCode(const QByteArray &Body);

protected:
    std::optional<QByteArray> StripCheckCode(const QByteArray &Body) const override;
};
