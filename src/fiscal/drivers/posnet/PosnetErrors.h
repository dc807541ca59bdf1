#pragma once

#include "core/IStringList.h"

// Error codes a Posnet printer reports behind "?" in an answer, as
// name=value lines: the code in decimal = "(code) text". Built once.
IStringList PosnetErrors();
