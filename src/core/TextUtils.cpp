/*
 * Locale-free text helpers. Case-insensitive comparison and search fold ASCII letters only, which
 * keeps every index of the folded text valid for the original. SplitParts hides quotes behind a
 * placeholder, cuts the text at each delimiter and hands trimmed parts to ExplodeList's callback,
 * which can stop the cut early. StrToDateFmt reads day, month and year in the order a format names
 * them, with an optional time, and HtmlColorToColor turns a web colour into a byte-swapped
 * integer.
 */
#include "core/TextUtils.h"

#include "core/Exception.h"

#include <QDate>
#include <QDebug>
#include <QTime>

#include <algorithm>

namespace {

// ASCII-only folding keeps every index of the text unchanged.
QString AsciiLower(const QString& Text)
{
    QString result = Text;
    for (QChar& ch : result)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    return result;
}

// Index of the first occurrence of Sub at or after From; an empty Sub is
// never found.
qsizetype FindText(const QString& Text, const QString& Sub, qsizetype From, bool IgnoreCase)
{
    if (Sub.isEmpty())
        return -1;
    if (IgnoreCase)
        return AsciiLower(Text).indexOf(AsciiLower(Sub), From);
    return Text.indexOf(Sub, From);
}

const QString QuotMark = QStringLiteral("&quot");

// The splitting shared by the two list builders: quotes are hidden while
// splitting so a part can never be cut inside one, then restored.
template <typename AddPart>
void SplitParts(QString Text, const QString& Delimiter, AddPart&& Add)
{
    Text.replace(u'"', QuotMark);
    // One leading delimiter is dropped, so ",a,b" yields "a" and "b" with no empty first part.
    if (!Delimiter.isEmpty() && Text.startsWith(Delimiter))
        Text.remove(0, Delimiter.size());
    const auto restore = [](const QString& Part) { return ReplaceText(Part, QuotMark, QStringLiteral("\"")); };
    qsizetype at;
    // An empty Delimiter is never found, so the whole text becomes one part.
    while ((at = FindText(Text, Delimiter, 0, false)) >= 0) {
        const QString part = Text.left(at);
        Text.remove(0, at + Delimiter.size());
        // Empty is judged before trimming: in "a, ,b" the middle part is " ", which is passed as
        // "" but not flagged Empty. A false return from Add stops the split.
        if (!Add(restore(TrimText(part)), part.isEmpty()))
            return;
    }
    // A trailing delimiter leaves nothing here, so "a,b," gives just two parts.
    if (!Text.isEmpty())
        Add(restore(TrimText(Text)), false);
}

} // namespace

std::optional<QStringList> ExplodeList(const QString& Text, const QString& Delimiter, bool KeepEmpty,
                                       bool AllowDuplicates)
{
    try {
        QStringList list;
        SplitParts(Text, Delimiter, [&](const QString& Part, bool Empty) {
            // An empty field ends the list when empty fields are not wanted;
            // what follows it is not read as fields.
            if (Empty && !KeepEmpty)
                return false;
            // Empty parts skip the duplicate check, and the check is exact, so "a" and "A" are
            // both kept; with KeepEmpty false, "a,,b" yields only "a".
            if (Empty || AllowDuplicates || !list.contains(Part))
                list.append(Part);
            return true;
        });
        return list;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString TrimText(const QString& Text)
{
    qsizetype first = 0;
    qsizetype last = Text.size();
    // Every unit up to U+0020 counts as blank, so control characters are trimmed but a no-break
    // space is not.
    while (first < last && Text[first].unicode() <= u' ')
        ++first;
    while (last > first && Text[last - 1].unicode() <= u' ')
        --last;
    return Text.mid(first, last - first);
}

QString WithoutControls(const QString& Text, QStringView Kept)
{
    QString result = Text;
    for (QChar& ch : result) {
        const char16_t c = ch.unicode();
        // C0 controls, DEL and the C1 range become spaces unless listed in Kept; the length never
        // changes.
        const bool control = c < u' ' || (c >= 0x7F && c <= 0x9F);
        if (control && !Kept.contains(ch))
            ch = u' ';
    }
    return result;
}

bool ContainsText(const QString& Text, const QString& Sub)
{
    return FindText(Text, Sub, 0, true) >= 0;
}

bool SameText(const QString& A, const QString& B)
{
    return A.size() == B.size() && AsciiLower(A) == AsciiLower(B);
}

int IndexText(const QString& Text, const QStringList& Values)
{
    for (int i = 0; i < Values.size(); ++i)
        if (SameText(Text, Values[i]))
            return i;
    return -1;
}

bool InTexts(const QString& Text, const QStringList& Values)
{
    return IndexText(Text, Values) >= 0;
}

QString CopyBefore(const QString& Text, QChar Ch)
{
    // A missing Ch gives an empty string, not the whole text.
    const qsizetype at = Text.indexOf(Ch);
    return at < 0 ? QString() : Text.left(at);
}

QString CopyAfter(const QString& Text, QChar Ch)
{
    const qsizetype at = Text.indexOf(Ch);
    return at < 0 ? QString() : Text.mid(at + 1, 999);
}

void RemoveFirstIf(QString& Text, QChar Ch)
{
    if (Text.startsWith(Ch))
        Text.remove(0, 1);
}

void RemoveLastIf(QString& Text, QChar Ch)
{
    if (Text.endsWith(Ch))
        Text.chop(1);
}

QString AppendIfMissing(const QString& Text, QChar Ch)
{
    return Text.isEmpty() || Text.endsWith(Ch) ? Text : Text + Ch;
}

void DeleteThrough(QString& Text, const QString& Sub)
{
    Text = TrimText(Text);
    const qsizetype at = FindText(Text, Sub, 0, false);
    // The text is trimmed first, then cut through the first character of the match: "ab:cd" with
    // ":" becomes "cd".
    if (at >= 0)
        Text.remove(0, at + 1);
}

QString PadRightZero(const QString& Text, int Len)
{
    const QString trimmed = TrimText(Text);
    // Qt pads without truncating, so "12" with Len 5 gives "12000" and a longer text stays whole;
    // PadLeftZero likewise turns "7" with Len 3 into "007".
    return trimmed.leftJustified(Len, u'0');
}

QString PadLeftZero(const QString& Text, int Len)
{
    const QString trimmed = TrimText(Text);
    return trimmed.rightJustified(Len, u'0');
}

QString DigitsOnly(const QString& Text)
{
    QString result;
    for (const QChar ch : Text)
        if (ch >= u'0' && ch <= u'9')
            result.append(ch);
    return result;
}

QString LowerCaseText(const QString& Text)
{
    return AsciiLower(Text);
}

QChar UpperCaseChar(QChar Ch)
{
    return Ch >= u'a' && Ch <= u'z' ? QChar(Ch.unicode() - (u'a' - u'A')) : Ch;
}

QString ReplaceText(const QString& Text, const QString& Old, const QString& New, const QString& Flags)
{
    // Empty Flags mean replace all and ignore case. Otherwise each behaviour needs its own flag,
    // "ra" or "ic", so "ra" alone replaces every exact match.
    const bool all = Flags.isEmpty() || ContainsText(Flags, QStringLiteral("ra"));
    const bool ignoreCase = Flags.isEmpty() || ContainsText(Flags, QStringLiteral("ic"));
    if (Old.isEmpty())
        return Text;
    const QString haystack = ignoreCase ? AsciiLower(Text) : Text;
    const QString needle = ignoreCase ? AsciiLower(Old) : Old;
    QString result;
    qsizetype from = 0;
    qsizetype at;
    // Matches are found in the folded copy but cut from Text, which works because folding keeps
    // positions. The search resumes after each match, so "aaa" with "aa" is replaced once.
    while ((at = haystack.indexOf(needle, from)) >= 0) {
        result += QStringView(Text).mid(from, at - from);
        result += New;
        from = at + Old.size();
        if (!all)
            break;
    }
    result += QStringView(Text).mid(from);
    return result;
}

QString ReplaceMany(const QString& Text, const QStringList& Olds, const QStringList& News)
{
    QString result = Text;
    for (int i = 0; i < Olds.size(); ++i) {
        // Missing News entries reuse the last one, and an empty News gives an empty replacement
        // through QList::value.
        const QString replacement = i < News.size() ? News[i] : News.value(News.size() - 1);
        result = ReplaceText(result, Olds[i], replacement);
    }
    return result;
}

QString ParentPath(const QString& Path)
{
    const QChar separator = Path.contains(u'/') ? u'/' : u'\\';
    QString path = Path;
    // A trailing separator is dropped unless it is the whole path: "/usr/lib/" gives "/usr",
    // "/usr" gives "/", and a path with no separator comes back unchanged.
    if (path.size() > 1 && path.endsWith(separator))
        path.chop(1);
    const qsizetype at = path.lastIndexOf(separator);
    if (at < 0)
        return Path;
    return at == 0 ? QString(separator) : path.left(at);
}

namespace {

// Reads an unsigned decimal number at Pos; -1 when there is none.
int ReadNumber(const QString& Text, qsizetype& Pos, int MaxDigits)
{
    int value = 0;
    int digits = 0;
    // MaxDigits caps the read and leaves any further digits in place, so the next separator check
    // fails on them.
    while (Pos < Text.size() && digits < MaxDigits && Text[Pos] >= u'0' && Text[Pos] <= u'9') {
        value = value * 10 + (Text[Pos].unicode() - u'0');
        ++Pos, ++digits;
    }
    return digits == 0 ? -1 : value;
}

bool Expect(const QString& Text, qsizetype& Pos, QChar Ch)
{
    if (Pos < Text.size() && Text[Pos] == Ch) {
        ++Pos;
        return true;
    }
    return false;
}

} // namespace

TDateTime StrToDateFmt(const QString& Text, const QString& Format, QChar DateSeparator)
{
    const Exception bad(QStringLiteral("\"%1\" is not a valid date and time").arg(Text));

    // The order of the three numbers follows the first y, m and d of the format.
    QString order;
    // e.g. "dd.mm.yyyy" gives "dmy" and "yyyy-mm-dd" gives "ymd"; letters are folded, so "MM"
    // counts as m.
    for (const QChar ch : AsciiLower(Format))
        if ((ch == u'y' || ch == u'm' || ch == u'd') && !order.contains(ch))
            order += ch;
    if (order.size() != 3)
        throw Exception(QStringLiteral("\"%1\" is not a valid date format").arg(Format));

    const QString text = TrimText(Text);
    qsizetype pos = 0;
    int year = -1, month = -1, day = -1;
    int yearDigits = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && !Expect(text, pos, DateSeparator))
            throw bad;
        const qsizetype start = pos;
        const int number = ReadNumber(text, pos, order[i] == u'y' ? 4 : 2);
        if (number < 0)
            throw bad;
        if (order[i] == u'y') {
            year = number;
            yearDigits = int(pos - start);
        } else if (order[i] == u'm') {
            month = number;
        } else {
            day = number;
        }
    }
    // The year is placed in the current century, then moved one century back or forward if it is
    // more than fifty years away; a four-digit "0095" is taken as written.
    if (yearDigits <= 2) {
        // Two-digit years fall within fifty years of the current one.
        const int current = QDate::currentDate().year();
        year += current / 100 * 100;
        if (year < current - 50)
            year += 100;
        else if (year > current + 50)
            year -= 100;
    }
    // QDate rejects month 13 or 30 February, which then raise the same error as a malformed text.
    const QDate date(year, month, day);
    if (!date.isValid())
        throw bad;

    QTime time(0, 0);
    if (pos < text.size()) {
        if (text[pos] != u' ' && text[pos] != u'T')
            throw bad;
        while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'T'))
            ++pos;
        const int hour = ReadNumber(text, pos, 2);
        if (hour < 0 || !Expect(text, pos, u':'))
            throw bad;
        const int minute = ReadNumber(text, pos, 2);
        int second = 0;
        int ms = 0;
        if (Expect(text, pos, u':')) {
            second = ReadNumber(text, pos, 2);
            // Milliseconds are read as a plain number, so ".5" means 5 ms, not 500.
            if (Expect(text, pos, u'.'))
                ms = ReadNumber(text, pos, 3);
        }
        // Seconds and milliseconds are optional, but any text left over after them fails.
        if (minute < 0 || second < 0 || ms < 0 || pos != text.size())
            throw bad;
        time = QTime(hour, minute, second, ms);
        if (!time.isValid())
            throw bad;
    }
    return DateTimeFromQt(QDateTime(date, time));
}

quint32 HtmlColorToColor(const QString& Text)
{
    QString hex = TrimText(Text);
    RemoveFirstIf(hex, u'#');
    if (hex.isEmpty())
        hex = QStringLiteral("FFFFFF");
    // The three-digit shorthand doubles each digit, so "abc" becomes "aabbcc"; an empty text or a
    // lone "#" counts as white.
    if (hex.size() == 3)
        hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
    const bool valid = hex.size() == 6 && std::all_of(hex.cbegin(), hex.cend(), [](QChar ch) {
        return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
    });
    if (!valid)
        throw Exception(QStringLiteral("\"%1\" is not a valid colour").arg(Text));
    const quint32 rgb = hex.toUInt(nullptr, 16);
    // Red and blue change places: "#102030" gives 0x302010, with red in the low byte.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

void DebugLog(const QString& Text)
{
    qDebug().noquote() << Text;
}
