/*
 * Every operation walks the descendant's Properties table, restoring, reading or writing each row.
 * Text comes in through ReadJson and must be an object. Files are read through LoadFromStream and
 * written through SaveToStream into a QSaveFile.
 */
#include "core/json/JsonComponent.h"

#include "core/Exception.h"
#include "core/json/JsonReader.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

namespace
{

// The page's text is read within the default limits, in linear time.
nlohmann::ordered_json ParseObject(const QByteArray& Text)
{
    nlohmann::ordered_json json = ReadJson(Text);
    // Any other top-level value, such as an array or a number, is refused.
    if (!json.is_object())
        throw Exception(QStringLiteral("The JSON text is not an object."));
    return json;
}

} // namespace

void TJsonComponent::RestoreDefaults()
{
    for (const TProperty& property : Properties())
        property.Restore(*this);
}

void TJsonComponent::Apply(const TJson& Object)
{
    for (const TProperty& property : Properties()) {
        const auto member = Object.find(property.Name);
        if (member != Object.end())
            property.Read(*this, *member);
    }
}

TJsonComponent::TJson TJsonComponent::ToJson() const
{
    TJson json = TJson::object();
    for (const TProperty& property : Properties())
        json[property.Name] = property.Write(*this);
    return json;
}

void TJsonComponent::LoadFromString(const QString& Text)
{
    // Parsing comes first, so text that fails leaves every field as it was.
    const TJson json = ParseObject(Text.toUtf8());
    RestoreDefaults();
    Apply(json);
}

void TJsonComponent::LoadFromStream(QIODevice& Stream)
{
    // A random-access device is read from its start; a sequential one is read from wherever it
    // stands.
    if (!Stream.isSequential())
        Stream.seek(0);
    Apply(ParseObject(Stream.readAll()));
}

void TJsonComponent::SaveToStream(QIODevice& Stream) const
{
    // Compact output; invalid UTF-8 is replaced rather than making dump throw.
    const QByteArray text
        = QByteArray::fromStdString(ToJson().dump(-1, ' ', false, TJson::error_handler_t::replace));
    if (Stream.write(text) != text.size())
        throw Exception(Stream.errorString());
}

void TJsonComponent::LoadFromFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("\"%1\": %2").arg(FileName, file.errorString()));
    LoadFromStream(file);
}

void TJsonComponent::SaveToFile(const QString& FileName) const
{
    // QSaveFile replaces the target only on commit, so a failed write leaves the existing file in
    // place.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("\"%1\": %2").arg(FileName, file.errorString()));
    SaveToStream(file);
    if (!file.commit())
        throw Exception(QStringLiteral("\"%1\": %2").arg(FileName, file.errorString()));
}
