#include "core/Currency.h"

#include <cmath>

Currency Currency::FromDouble(double value)
{
    return FromRaw(static_cast<std::int64_t>(std::llround(value * double(Scale))));
}
