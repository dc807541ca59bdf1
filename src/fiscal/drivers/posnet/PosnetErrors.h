#pragma once

#include "core/IStringList.h"

#include <QString>

// Error codes a Posnet printer reports behind "?" in an answer, as
// name=value lines: the code in decimal = "(code) text". Built once.
IStringList PosnetErrors();
// The message shown for an error code: its entry, or the code followed by
// ": Niewykryty kod błędu." when the list has none.
QString PosnetErrorMessage(int Code);
