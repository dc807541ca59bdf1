#pragma once

#include <QDateTime>

// The project's one date-time type: days since 30 December 1899 (local
// time), the fraction being the time of day. The page and the printer
// reports see this number; conversions to QDateTime are exact to the
// millisecond.
using TDateTime = double;

TDateTime DateTimeFromQt(const QDateTime& value);
QDateTime DateTimeToQt(TDateTime value);
TDateTime Now();
