#pragma once

#include <QByteArray>
#include <QString>

// A text for a maker's library (Elzab, Farex): a zero-terminated UTF-8
// string in which every control character is a space. A NUL would cut the
// text short and the library's own frames have no place for the others.
// Every text those drivers hand a library passes through it.
QByteArray LibraryText(const QString& Text);
