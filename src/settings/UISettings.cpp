/*
 * Implements the JSON settings store. The constructor reads a bounded regular file through
 * ReadRegularFile and ParseObject into FTree. Getters walk the tree with Find and convert
 * leniently, and setters go through Place, which builds missing objects and marks the store
 * modified. Flush, or the destructor, writes FileText atomically. FModified is the only link
 * between setters and writes, so a store that was only read is never rewritten.
 */
#include "settings/UISettings.h"

#include "core/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <limits>

namespace
{

using TJson = nlohmann::ordered_json;

// Raises Exception with the reader's message prefixed by Source, or with
// NotObject when the text is JSON but no object.
TJson ParseObject(const QByteArray& Text, const QString& Source, const QString& NotObject)
{
    TJson tree;
    try {
        tree = ReadJson(Text, TUISettings::Limits);
    } catch (const Exception& e) {
        // The reader's message is rewrapped with Source, so it names the file or text that was
        // bad.
        throw Exception(QStringLiteral("%1: %2").arg(Source, e.Message()));
    }
    if (!tree.is_object())
        throw Exception(NotObject);
    return tree;
}

QStringList PathNames(const QString& Path)
{
    return Path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// A text of decimal digits (optional sign, surrounding blanks allowed) that
// fits an int.
bool TextToInt(const TJson& Value, int& Result)
{
    bool ok = false;
    // toInt accepts a sign and surrounding blanks but fails on overflow, so "2147483648" gives
    // false.
    Result = QString::fromStdString(Value.get_ref<const std::string&>()).toInt(&ok, 10);
    return ok;
}

bool NumberToInt(const TJson& Value, int& Result)
{
    // Unsigned values get their own check because a uint64 above the int64 range would turn
    // negative if read as int64.
    if (Value.is_number_unsigned()) {
        const auto n = Value.get<std::uint64_t>();
        if (n > std::uint64_t(std::numeric_limits<int>::max()))
            return false;
        Result = int(n);
        return true;
    }
    const auto n = Value.get<std::int64_t>();
    // Example: -3000000000 is below the int range and is refused, so the caller falls back to its
    // default.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return false;
    Result = int(n);
    return true;
}

Exception FileError(const QString& Filename, const QString& Why)
{
    return Exception(QStringLiteral("\"%1\": %2").arg(Filename, Why));
}

// The whole text of a regular file of at most Limits.MaxBytes. A pipe or a
// device is refused before it is opened: reading one could wait forever or
// never end.
QByteArray ReadRegularFile(const QString& Filename)
{
    const auto Fail = [&](const QString& Why) { return FileError(Filename, Why); };
    const QFileInfo info(Filename);
    // isFile is false for pipes, devices and folders, so they are refused before any open.
    if (!info.isFile())
        throw Fail(QStringLiteral("not a regular file"));
    const auto maxBytes = TUISettings::Limits.MaxBytes;
    if (info.size() > maxBytes)
        throw Fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        throw Fail(file.errorString());
    // Read up to the end, or past the limit when the file grew since.
    QByteArray text;
    text.reserve(info.size() + 1);
    // The loop stops once more than maxBytes have been collected, so a file growing while it is
    // read cannot keep this going; the size check below then refuses it.
    while (!file.atEnd() && text.size() <= maxBytes) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        text += chunk;
    }
    if (file.error() != QFileDevice::NoError)
        throw Fail(file.errorString());
    if (text.size() > maxBytes)
        throw Fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    return text;
}

} // namespace

TUISettings::TUISettings() = default;

TUISettings::TUISettings(const QString& Filename)
    : FFilename(Filename)
{
    // A missing file leaves an empty tree; the first Flush after a change creates it.
    if (!QFileInfo::exists(Filename))
        return;
    const QByteArray text = ReadRegularFile(Filename);
    FTree = ParseObject(text, QStringLiteral("\"%1\"").arg(Filename),
        QStringLiteral("\"%1\" is not a valid JSON configuration file.").arg(Filename));
}

TUISettings::~TUISettings()
{
    try {
        // A destructor must not throw, so any failure from Flush is only logged.
        Flush();
    } catch (const std::exception& e) {
        qWarning("Settings not written: %s", e.what());
    } catch (...) {
        qWarning("Settings not written");
    }
}

const TUISettings::TJson* TUISettings::Find(const QString& Path) const
{
    const QStringList names = PathNames(Path);
    // A path with no names, such as "/" or "", finds nothing rather than the root.
    if (names.isEmpty())
        return nullptr;
    const TJson* node = &FTree;
    for (const QString& name : names) {
        // Passing through a non-object, e.g. /fiscal/port/x where port is a string, gives not
        // found.
        if (!node->is_object())
            return nullptr;
        const auto it = node->find(name.toStdString());
        if (it == node->end())
            return nullptr;
        node = &*it;
    }
    return node;
}

TUISettings::TJson& TUISettings::Place(const QString& Path)
{
    const QStringList names = PathNames(Path);
    if (names.isEmpty())
        throw Exception(QStringLiteral("\"%1\" is not a valid settings path.").arg(Path));
    // A path of 65 names is refused before anything in the tree changes.
    if (names.size() > Limits.MaxDepth)
        throw Exception(QStringLiteral("\"%1\" names more than %2 levels.").arg(Path).arg(Limits.MaxDepth));
    TJson* node = &FTree;
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        // operator[] creates a missing name as null, which becomes an object here; an existing
        // string there is replaced and its value lost.
        TJson& child = (*node)[names[i].toStdString()];
        if (!child.is_object())
            child = TJson::object();
        node = &child;
    }
    // Set before the caller assigns, so storing an equal value also counts as a change.
    FModified = true;
    return (*node)[names.last().toStdString()];
}

QString TUISettings::GetValue(const QString& Path, const QString& Default) const
{
    const TJson* value = Find(Path);
    if (!value)
        return Default;
    switch (value->type()) {
    case TJson::value_t::string:
        return QString::fromStdString(value->get_ref<const std::string&>());
    case TJson::value_t::boolean:
        return value->get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned:
    case TJson::value_t::number_float:
        // dump gives the JSON form: 42 becomes "42", 1.5 becomes "1.5".
        return QString::fromStdString(value->dump());
    default:
        return Default;
    }
}

int TUISettings::GetValue(const QString& Path, int Default) const
{
    const TJson* value = Find(Path);
    int result = 0;
    // A float such as 3.0 takes neither branch and yields Default.
    if (value && value->is_number_integer() && NumberToInt(*value, result))
        return result;
    if (value && value->is_string() && TextToInt(*value, result))
        return result;
    return Default;
}

bool TUISettings::GetBoolean(const QString& Path, bool Default) const
{
    const TJson* value = Find(Path);
    if (!value)
        return Default;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0;
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get_ref<const std::string&>());
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        int number = 0;
        if (TextToInt(*value, number))
            return number != 0;
    }
    return Default;
}

void TUISettings::SetValue(const QString& Path, const QString& Value)
{
    Place(Path) = Value.toStdString();
}

void TUISettings::SetValue(const QString& Path, int Value)
{
    Place(Path) = Value;
}

void TUISettings::SetBoolean(const QString& Path, bool Value)
{
    Place(Path) = Value;
}

void TUISettings::Flush()
{
    if (!FModified || FFilename.isEmpty())
        return;
    WriteFileText(FFilename, FileText());
    // Reached only after a successful write; a throw leaves FModified set, so the destructor tries
    // again.
    FModified = false;
}

QByteArray TUISettings::FileText() const
{
    if (!WithinJsonLimits(FTree, Limits))
        throw Exception(QStringLiteral("The settings hold more than %1 values or %2 levels.")
                            .arg(Limits.MaxValues)
                            .arg(Limits.MaxDepth));
    const QByteArray text
        = QByteArray::fromStdString(FTree.dump(2, ' ', false, TJson::error_handler_t::replace)) + '\n';
    if (text.size() > Limits.MaxBytes)
        throw Exception(QStringLiteral("The settings take more than %1 bytes.").arg(Limits.MaxBytes));
    return text;
}

void TUISettings::WriteFileText(const QString& FileName, const QByteArray& Text)
{
    // QSaveFile writes a temporary file beside the target, syncs it to disk
    // and renames it over the target only when everything was written.
    QSaveFile file(FileName);
    // A short write counts as failure; without commit the temporary file is dropped and the target
    // keeps its content.
    if (!file.open(QIODevice::WriteOnly) || file.write(Text) != Text.size() || !file.commit())
        throw FileError(FileName, file.errorString());
}

QString TUISettings::AsJSON() const
{
    return QString::fromStdString(FTree.dump(-1, ' ', false, TJson::error_handler_t::replace));
}

void TUISettings::LoadFromJSON(const QString& Text)
{
    // ParseObject finishes before the assignment, so a failing text leaves FTree unchanged.
    FTree = ParseObject(
        Text.toUtf8(), QStringLiteral("Settings"), QStringLiteral("Settings text is not a JSON object."));
    FModified = true;
}
