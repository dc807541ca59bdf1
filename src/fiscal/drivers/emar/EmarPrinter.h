#pragma once

#include "fiscal/drivers/thermal/ThermalPrinter.h"

// Emar devices speak the Thermal protocol and differ only in how they write
// the check code.
class TmtEmarPrinter : public TmtThermalPrinter {
public:
    // 255 XOR every body byte, in upper-case hexadecimal without a leading
    // zero. Every byte counts, also in bodies of 256 bytes or more.
    QByteArray ControlSum(const QByteArray& Data) override;
};
