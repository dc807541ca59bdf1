#pragma once

#include <QString>

// The printer's error text for a failed result record, chosen by P0 and P1;
// empty for a code the printer documents no text for.
QString FarexErrorText(int P0, int P1);
