#pragma once

#include "InProcessLink.h"

#include <QString>
#include <memory>

// A driver of family TDriver whose every connection is an in-process link
// to Device, whatever its port says.
template <class TDriver> class TLinkedDriver : public TDriver
{
public:
    explicit TLinkedDriver(IInProcessDevice& Device)
        : FDevice(Device)
    {
        TDriver::SetPort(QStringLiteral("fuzz"));
    }

protected:
    std::unique_ptr<TmtPrinterLink> NewLink() override { return std::make_unique<TInProcessLink>(FDevice); }

private:
    IInProcessDevice& FDevice;
};
