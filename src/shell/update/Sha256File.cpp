/*
 * Takes the first line of a SHA-256 file, keeps its leading run of non-space characters in lower
 * case, and returns it only when it is exactly 64 hex digits.
 */
#include "shell/update/Sha256File.h"

#include <cctype>

std::optional<QByteArray> ParseSha256File(const QByteArray& Text)
{
    const qsizetype LineEnd = Text.indexOf('\n');
    // Only the first line counts, and trimming drops leading blanks and a trailing carriage
    // return.
    const QByteArray Line = (LineEnd < 0 ? Text : Text.first(LineEnd)).trimmed();
    qsizetype End = 0;
    while (End < Line.size() && !std::isspace(static_cast<unsigned char>(Line[End])))
        ++End;
    const QByteArray Digits = Line.first(End).toLower();
    if (Digits.size() != 64)
        return std::nullopt;
    for (const char C : Digits) {
        if (!std::isxdigit(static_cast<unsigned char>(C)))
            return std::nullopt;
    }
    return Digits;
}
