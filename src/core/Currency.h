#pragma once

#include <compare>
#include <cstdint>

// Fixed-point money: a signed 64-bit count of ten-thousandths of the unit.
// Sums and roundings of amounts go through this type so they are exact.
class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(std::int64_t raw) { Currency c; c.FRaw = raw; return c; }
    // Rounds to the nearest ten-thousandth, halves away from zero.
    static Currency FromDouble(double value);

    constexpr std::int64_t Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / double(Scale); }

    constexpr Currency operator+(Currency o) const { return FromRaw(FRaw + o.FRaw); }
    constexpr Currency operator-(Currency o) const { return FromRaw(FRaw - o.FRaw); }
    constexpr Currency operator-() const { return FromRaw(-FRaw); }
    Currency& operator+=(Currency o) { FRaw += o.FRaw; return *this; }
    Currency& operator-=(Currency o) { FRaw -= o.FRaw; return *this; }
    constexpr auto operator<=>(const Currency&) const = default;

private:
    std::int64_t FRaw = 0;
};

// A x B rounded to Decimals places (0 to 4), halves away from zero, exactly:
// nothing is rounded on the way. A result beyond the range is held at its
// end, so a limit check after it still sees it as too large.
Currency MultiplyRounded(Currency A, Currency B, int Decimals);
