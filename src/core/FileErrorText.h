#pragma once

#include <QString>

class QFileDevice;

// What went wrong with File, for the person at the till: one Polish
// sentence they can act on (a missing file, no permission, a full disk),
// then the system's own text in parentheses for the technician.
QString FileErrorText(const QFileDevice& File);
