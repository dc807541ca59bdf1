/*
 * Turns doubles into the fixed-point type and multiplies two amounts exactly in 128-bit integers.
 */
#include "core/Currency.h"

#include <algorithm>
#include <cmath>
#include <limits>

Currency Currency::FromDouble(double value)
{
    return FromRaw(static_cast<std::int64_t>(std::llround(value * double(Scale))));
}

Currency MultiplyRounded(Currency A, Currency B, int Decimals)
{
    // The product counts 10^-8 units; one step is the unit of the result.
    __int128 Step = Currency::Scale * Currency::Scale;
    // Example: Decimals 2 cuts Step from 10^8 to 10^6. Then 1.2345 × 2 has a product of 12345 ×
    // 20000 = 246,900,000. Adding the half step (500,000) and dividing by 10^6 gives 247 steps,
    // which is raw 24700, or 2.47.
    for (int I = std::clamp(Decimals, 0, 4); I > 0; --I)
        Step /= 10;
    const __int128 Product = static_cast<__int128>(A.Raw()) * B.Raw();
    const __int128 Half = Step / 2;
    const __int128 Steps = (Product >= 0 ? Product + Half : Product - Half) / Step;
    const __int128 Raw = Steps * (Step / Currency::Scale);
    constexpr __int128 Max = std::numeric_limits<std::int64_t>::max();
    // The result is held to ±INT64_MAX.
    return Currency::FromRaw(static_cast<std::int64_t>(std::clamp<__int128>(Raw, -Max, Max)));
}
