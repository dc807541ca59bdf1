#pragma once

#include "core/IStringList.h"

#include <QString>

// The printer's error texts, one line per code: "code=(code) text".
// Built once and shared for the life of the program.
IStringList ThermalErrorTable();

// Codes the printers document; any other non-zero code is reported as
// an undetected one.
bool IsKnownThermalErrorCode(int Code);

// The message shown to the user for a non-zero error code: the code, ": "
// and the table text (empty for a known code the table has no line for),
// or "Niewykryty kod błędu." for an unknown code.
QString ThermalErrorMessage(int Code);
