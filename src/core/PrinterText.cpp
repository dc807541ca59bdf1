#include "core/TextUtils.h"

#include <QHash>

namespace {

// Letters that Unicode does not decompose into a base letter and a mark, and
// the typographic punctuation shops paste from office programs.
const QHash<char32_t, const char*>& FallbackTable()
{
    static const QHash<char32_t, const char*> table = {
        {U'ł', "l"}, {U'Ł', "L"}, {U'đ', "d"}, {U'Đ', "D"}, {U'ð', "d"}, {U'Ð', "D"},
        {U'ø', "o"}, {U'Ø', "O"}, {U'ß', "ss"}, {U'ẞ', "SS"}, {U'æ', "ae"}, {U'Æ', "AE"},
        {U'œ', "oe"}, {U'Œ', "OE"}, {U'þ', "th"}, {U'Þ', "TH"}, {U'ħ', "h"}, {U'Ħ', "H"},
        {U'ı', "i"}, {U'ŧ', "t"}, {U'Ŧ', "T"}, {U'ŋ', "n"}, {U'Ŋ', "N"}, {U'ĸ', "k"},
        {U'ƒ', "f"}, {U'×', "x"},
        {U'‘', "'"}, {U'’', "'"}, {U'‚', "'"}, {U'‛', "'"},
        {U'“', "\""}, {U'”', "\""}, {U'„', "\""}, {U'‟', "\""}, {U'«', "\""}, {U'»', "\""},
        {U'‐', "-"}, {U'‑', "-"}, {U'‒', "-"}, {U'–', "-"}, {U'—', "-"}, {U'―', "-"}, {U'−', "-"},
        // The slash of vulgar fractions, so "½" reads "1/2".
        {U'⁄', "/"},
    };
    return table;
}

bool IsMark(char32_t Code)
{
    switch (QChar::category(Code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

bool IsDigit(QChar Ch)
{
    return Ch >= u'0' && Ch <= u'9';
}

bool IsPrinterChar(QChar Ch)
{
    const char16_t c = Ch.unicode();
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ' || c == u'-' || c == u'.' || c == u'/'
        || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z');
}

} // namespace

QString ToAscii(const QString& Text)
{
    QString result;
    result.reserve(Text.size());
    const auto& table = FallbackTable();
    for (const char32_t code : QStringView(Text).toUcs4()) {
        if (code < 0x80) {
            result.append(QChar(char16_t(code)));
            continue;
        }
        QString ascii;
        if (const auto it = table.constFind(code); it != table.constEnd()) {
            ascii = QLatin1StringView(it.value());
        } else {
            // The ASCII letters of the decomposition once the marks are gone;
            // anything else left over makes the whole character one "?".
            const QString decomposed = QString::fromUcs4(&code, 1).normalized(QString::NormalizationForm_KD);
            bool convertible = true;
            for (const char32_t part : QStringView(decomposed).toUcs4()) {
                if (part < 0x80)
                    ascii.append(QChar(char16_t(part)));
                else if (const auto fit = table.constFind(part); fit != table.constEnd())
                    ascii.append(QLatin1StringView(fit.value()));
                else if (!IsMark(part))
                    convertible = false;
            }
            if (!convertible)
                ascii = QStringLiteral("?");
        }
        // Digits that stand for one character ("½", "²") must not run into
        // the number before them: "12½" is "12 1/2", not "121/2".
        if (!ascii.isEmpty() && IsDigit(ascii.front()) && !result.isEmpty() && IsDigit(result.back()))
            result.append(u' ');
        result.append(ascii);
    }
    return result;
}

QString PrinterText(const QString& Text, int MaxLen, bool Truncate)
{
    QString filtered;
    const QString ascii = ToAscii(Text);
    filtered.reserve(ascii.size());
    // Whether a character was dropped since the last one kept.
    bool dropped = false;
    for (qsizetype i = 0; i < ascii.size(); ++i) {
        const QChar ch = ascii[i];
        if (IsPrinterChar(ch)) {
            // A word dropped from between two blanks ("Jabłko & Mięta")
            // leaves one blank on paper, not a gap of two.
            if (!(dropped && ch == u' ' && !filtered.isEmpty() && filtered.back() == u' '))
                filtered.append(ch);
            dropped = false;
            continue;
        }
        dropped = true;
        // Dropped between two digits, a character would join them into
        // another number ("1,5 l" is not 15 litres): a comma there is the
        // decimal point, anything else a space.
        if (!filtered.isEmpty() && IsDigit(filtered.back()) && i + 1 < ascii.size() && IsDigit(ascii[i + 1]))
            filtered.append(ch == u',' ? u'.' : u' ');
    }
    // A negative length means "no limit", so the text is never blanked.
    if (!Truncate || MaxLen < 0)
        return filtered;
    return TrimText(filtered.left(MaxLen));
}
