/*
 * Keeps an ordered list of text lines behind a shared pointer and offers several views of it.
 * Strings and SetStrings give indexed access. Values and SetValues treat lines as name=value
 * pairs, taking the first line whose name matches. Text and SetText give a CRLF-joined form.
 * DelimitedText and SetDelimitedText handle quoted items split by FDelimiter. ToJSON builds an
 * array. Every method reads or rewrites the single store FLines. Indexed access raises Exception
 * when the index is outside the list.
 */
#include "core/IStringList.h"

#include "core/Exception.h"
#include "core/TextUtils.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr QChar QuoteChar = u'"';

// The valid range is 0 to Count-1. Insert passes Count+1, so inserting at the end is allowed.
void CheckIndex(int Index, int Count)
{
    if (Index < 0 || Index >= Count)
        throw Exception(QStringLiteral("List index (%1) out of bounds").arg(Index));
}

QString NameOf(const QString& Line)
{
    // The split is at the first '=', so "a=b=c" has the name "a" and the value "b=c". A line
    // without '=' has an empty name and an empty value.
    const qsizetype at = Line.indexOf(u'=');
    return at < 0 ? QString() : Line.left(at);
}

QString ValueOf(const QString& Line)
{
    const qsizetype at = Line.indexOf(u'=');
    return at < 0 ? QString() : Line.mid(at + 1);
}

// A JSON string literal; U+2028/2029 are escaped too, so the text is also a
// valid JavaScript literal when a page receives it in a script.
QString JsonString(const QString& Text)
{
    QString out = QStringLiteral("\"");
    for (const QChar ch : Text) {
        switch (ch.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (ch.unicode() < 0x20 || ch.unicode() == 0x2028 || ch.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QChar(u'0'));
            else
                out += ch;
        }
    }
    return out + u'"';
}

} // namespace

IStringList TIStringList::New()
{
    return std::make_shared<TIStringList>();
}

IStringList Explode(const QString& Text, const QString& Delimiter)
{
    IStringList List = TIStringList::New();
    // When ExplodeList returns no value, the result is an empty list.
    for (const QString& Part : ExplodeList(Text, Delimiter, true, true).value_or(QStringList()))
        List->Add(Part);
    return List;
}

int TIStringList::Count() const
{
    return int(FLines.size());
}

QString TIStringList::Strings(int Index) const
{
    CheckIndex(Index, Count());
    return FLines[Index];
}

void TIStringList::SetStrings(int Index, const QString& Line)
{
    CheckIndex(Index, Count());
    FLines[Index] = Line;
}

QString TIStringList::Names(int Index) const
{
    return NameOf(Strings(Index));
}

QString TIStringList::Values(const QString& Name) const
{
    // Names are compared with SameText, and only lines that contain '=' are considered.
    const int index = IndexOfName(Name);
    if (index < 0)
        return {};
    QString value = ValueOf(FLines[index]);
    // This handles the '_' marker that SetValues writes for an empty value.
    RemoveFirstIf(value, u'_');
    return value;
}

void TIStringList::SetValues(const QString& Name, const QString& Value)
{
    // The line of an empty value stays in the list, marked by "_".
    const QString line = Name + u'=' + (Value.isEmpty() ? QStringLiteral("_") : Value);
    const int index = IndexOfName(Name);
    // When the name is absent, the line is appended. Otherwise the first matching line is
    // replaced, and its name takes the spelling passed here.
    if (index < 0)
        FLines.append(line);
    else
        FLines[index] = line;
}

QString TIStringList::Text() const
{
    QString text;
    // Every line, the last one included, ends in CRLF, so ["a","b"] gives "a\r\nb\r\n". An empty
    // list gives an empty string.
    for (const QString& line : FLines)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TIStringList::SetText(const QString& Text)
{
    FLines.clear();
    qsizetype start = 0;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (Text[i] != u'\r' && Text[i] != u'\n')
            continue;
        FLines.append(Text.mid(start, i - start));
        // CRLF counts as one break, so "a\r\n\nb" gives "a", "", "b". A final break adds no line
        // ("a\n" gives ["a"]), so SetText(Text()) gives back the same lines.
        if (Text[i] == u'\r' && i + 1 < n && Text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        FLines.append(Text.mid(start));
}

QChar TIStringList::Delimiter() const
{
    return FDelimiter;
}

void TIStringList::SetDelimiter(QChar Delimiter)
{
    FDelimiter = Delimiter;
}

bool TIStringList::StrictDelimiter() const
{
    return FStrictDelimiter;
}

void TIStringList::SetStrictDelimiter(bool Strict)
{
    FStrictDelimiter = Strict;
}

QString TIStringList::DelimitedText() const
{
    // A lone empty line must stay distinguishable from an empty list.
    if (FLines.size() == 1 && FLines[0].isEmpty())
        return QString(2, QuoteChar);
    QStringList items;
    for (const QString& line : FLines) {
        // Example with ',' and non-strict mode: a b becomes "a b", and say "hi" becomes "say
        // ""hi""". An item without a quote, delimiter or blank is written bare.
        const bool quote = std::any_of(line.cbegin(), line.cend(), [this](QChar ch) {
            return ch == QuoteChar || ch == FDelimiter || (!FStrictDelimiter && ch.unicode() <= u' ');
        });
        if (quote) {
            QString inner = line;
            inner.replace(QuoteChar, QString(2, QuoteChar));
            items.append(QuoteChar + inner + QuoteChar);
        } else {
            items.append(line);
        }
    }
    return items.join(FDelimiter);
}

void TIStringList::SetDelimitedText(const QString& Text)
{
    FLines.clear();
    const qsizetype n = Text.size();
    qsizetype p = 0;
    // Characters up to the space are skipped only in non-strict mode.
    const auto skipBlanks = [&] {
        if (!FStrictDelimiter)
            while (p < n && Text[p].unicode() <= u' ')
                ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        // Example: "x""y",z gives x"y and z. Text after a closing quote that is not a delimiter
        // starts a new item, so "a"b gives "a" and "b".
        if (Text[p] == QuoteChar) {
            // Quoted item: a doubled quote is one quote; an unclosed quote
            // runs to the end.
            ++p;
            while (p < n) {
                if (Text[p] == QuoteChar) {
                    if (p + 1 < n && Text[p + 1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += Text[p++];
            }
        } else {
            const qsizetype start = p;
            // In non-strict mode a blank also ends an item, and the next character starts another:
            // "a b" gives ["a","b"]. Two delimiters in a row give an empty item: "a,,b" gives "a",
            // "", "b".
            while (p < n && Text[p] != FDelimiter && (FStrictDelimiter || Text[p].unicode() > u' '))
                ++p;
            item = Text.mid(start, p - start);
        }
        FLines.append(item);
        skipBlanks();
        if (p < n && Text[p] == FDelimiter) {
            // A delimiter at the very end gives a final empty item: "a," gives ["a",""].
            if (p + 1 == n)
                FLines.append(QString());
            ++p;
            skipBlanks();
        }
    }
}

int TIStringList::Add(const QString& Line)
{
    FLines.append(Line);
    // The return value is the index of the appended line.
    return Count() - 1;
}

void TIStringList::Clear()
{
    FLines.clear();
}

void TIStringList::Delete(int Index)
{
    CheckIndex(Index, Count());
    FLines.removeAt(Index);
}

void TIStringList::Insert(int Index, const QString& Line)
{
    CheckIndex(Index, Count() + 1);
    FLines.insert(Index, Line);
}

int TIStringList::IndexOf(const QString& Line) const
{
    // This needs an exact, whole-line match.
    return int(FLines.indexOf(Line));
}

int TIStringList::IndexOfName(const QString& Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (FLines[i].contains(u'=') && SameText(NameOf(FLines[i]), Name))
            return i;
    return -1;
}

int TIStringList::IndexOfText(const QString& Line) const
{
    return IndexText(Line, FLines);
}

bool TIStringList::Contains(const QString& Line) const
{
    // The line matches either whole or as a name, so "a" is found in ["a=1"].
    return IndexOf(Line) >= 0 || IndexOfName(Line) >= 0;
}

QString TIStringList::ValueDef(const QString& Name, const QString& Default) const
{
    // The value is trimmed. An absent name or a blank value both give Default.
    const QString value = TrimText(Values(Name));
    return value.isEmpty() ? Default : value;
}

bool TIStringList::GetBool(const QString& Name) const
{
    // Only "true" counts, in any case and with surrounding blanks; an absent name gives false.
    return LowerCaseText(TrimText(Values(Name))) == u"true";
}

int TIStringList::GetInt(const QString& Name, int Default) const
{
    bool ok = false;
    // Example: " 42 " gives 42. "4x" or an absent name gives Default.
    const int value = LowerCaseText(TrimText(Values(Name))).toInt(&ok, 10);
    return ok ? value : Default;
}

double TIStringList::GetFloat(const QString& Name, double Default) const
{
    return StrToFloatAnyDef(LowerCaseText(TrimText(Values(Name))), Default);
}

QString TIStringList::Join(const QString& Separator) const
{
    QString result;
    for (const QString& line : FLines) {
        result += line;
        // The separator goes after each non-empty line that does not already end with it. Empty
        // lines add nothing, so ["a","","b;"] with ";" gives "a;b;".
        if (!line.isEmpty() && !line.endsWith(Separator))
            result += Separator;
    }
    return result;
}

QString TIStringList::ToJSON() const
{
    // If any line has a non-blank name, every line becomes an object. A line without '=' then
    // gives an empty name and an empty value: ["a=1","x"] gives [{"name": "a", "value":
    // "1"},{"name": "", "value": ""}].
    const bool named = std::any_of(FLines.cbegin(), FLines.cend(),
                                   [](const QString& line) { return !TrimText(NameOf(line)).isEmpty(); });
    QStringList items;
    for (const QString& line : FLines) {
        if (named)
            items.append(QStringLiteral("{\"name\": %1, \"value\": %2}")
                             .arg(JsonString(NameOf(line)), JsonString(ValueOf(line))));
        else
            items.append(JsonString(line));
    }
    return u'[' + items.join(u',') + u']';
}

QStringList TIStringList::ToStringList() const
{
    return FLines;
}

void TIStringList::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\": %2").arg(FileName, file.errorString()));
    QByteArray data = file.readAll();
    // A failed read is caught here, after a successful open.
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\": %2").arg(FileName, file.errorString()));
    // A leading three-byte marker is removed so that it does not end up in the first line.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    SetText(QString::fromUtf8(data));
}

void TIStringList::SaveToFile(const QString& FileName) const
{
    // Written beside the target and renamed over it, so a failed write
    // leaves the old file whole.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file \"%1\": %2").arg(FileName, file.errorString()));
    for (const QString& line : FLines)
        file.write(line.toUtf8() + '\n');
    // Only commit replaces the target file. A failure here raises Exception and leaves the old
    // file in place.
    if (!file.commit())
        throw Exception(QStringLiteral("Cannot write file \"%1\": %2").arg(FileName, file.errorString()));
}
