#pragma once

#include "core/IStringList.h"

// Error codes a Novitus printer reports through its error query, as
// name=value lines: the code in decimal = "(code) text". Built once.
IStringList NovitusErrors();
