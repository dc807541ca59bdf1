#pragma once

#include "core/Exception.h"

#include <QString>
#include <functional>

// The message of the Exception that Operation raises; empty when none.
inline QString ErrorOf(const std::function<void()>& Operation)
{
    try {
        Operation();
    } catch (const Exception& E) {
        return E.Message();
    }
    return {};
}
