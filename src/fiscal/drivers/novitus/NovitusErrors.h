#pragma once

#include "core/IStringList.h"

#include <QString>

// Error codes a Novitus printer reports through its error query, as
// name=value lines: the code in decimal = "(code) text". Built once.
IStringList NovitusErrors();
// The message shown for an error code: its entry; for 254 "Rozkaz nie
// został rozpoznany"; otherwise the code followed by ": Niewykryty kod
// błędu.".
QString NovitusErrorMessage(int Code);
