#pragma once

#include <QString>
#include <ostream>

// GoogleTest shows QString values (alone or in containers) as their text.
inline void PrintTo(const QString& Text, std::ostream* Stream)
{
    *Stream << '"' << Text.toStdString() << '"';
}
