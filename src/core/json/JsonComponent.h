#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

class QIODevice;

// A small object whose JSON form is one object with a member per property,
// named exactly as the property. Each descendant lists its properties once,
// in a table of name, kind, default and field, which reading, writing and
// restoring the defaults all walk. The properties are public fields named
// like their JSON members; their defaults live only in the table.
//
// Reading applies a JSON object property by property in table order; the
// member of exactly the property's name (letter case counts) sets it, a
// missing member leaves it unchanged, members that name no property are
// ignored. A text property takes a string, or a number or boolean as its
// JSON text; a boolean property takes only a boolean; a member of any other
// kind is ignored like a missing one. A nested-component property is never
// filled from the text: it stays none.
//
// Writing gives every property: texts as strings, booleans as booleans, a
// nested component as its own JSON form or null when it is none.
class TJsonComponent
{
public:
    virtual ~TJsonComponent() = default;

    // A new T with its defaults, read from Text. Raises Exception with the
    // reader's message when Text is not a JSON object.
    template <class T> static std::unique_ptr<T> CreateFromJSON(const QString& Text)
    {
        auto component = std::make_unique<T>();
        component->LoadFromString(Text);
        return component;
    }

    // Back to the defaults, then reads Text. Raises Exception when Text is
    // not a JSON object, leaving the component as it was.
    void LoadFromString(const QString& Text);
    // Reads the whole stream, from its start, as UTF-8 JSON and applies it
    // over the current values. Raises Exception like LoadFromString.
    void LoadFromStream(QIODevice& Stream);
    // Writes the JSON form as UTF-8 text. Raises Exception on a write error.
    void SaveToStream(QIODevice& Stream) const;
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName) const;

protected:
    using TJson = nlohmann::ordered_json;

    // One row of a descendant's property table.
    struct TProperty {
        const char* Name;
        std::function<void(TJsonComponent&)> Restore;
        std::function<void(TJsonComponent&, const TJson&)> Read;
        std::function<TJson(const TJsonComponent&)> Write;
    };
    using TProperties = std::vector<TProperty>;

    template <class T> static TProperty Text(const char* Name, QString T::*Field, const QString& Default = {})
    {
        return { Name, [=](TJsonComponent& C) { static_cast<T&>(C).*Field = Default; },
            [=](TJsonComponent& C, const TJson& Value) {
                if (Value.is_string())
                    static_cast<T&>(C).*Field = QString::fromStdString(Value.get_ref<const std::string&>());
                else if (Value.is_number() || Value.is_boolean())
                    static_cast<T&>(C).*Field = QString::fromStdString(Value.dump());
            },
            [=](const TJsonComponent& C) { return TJson((static_cast<const T&>(C).*Field).toStdString()); } };
    }

    template <class T> static TProperty Boolean(const char* Name, bool T::*Field, bool Default)
    {
        return { Name, [=](TJsonComponent& C) { static_cast<T&>(C).*Field = Default; },
            [=](TJsonComponent& C, const TJson& Value) {
                if (Value.is_boolean())
                    static_cast<T&>(C).*Field = Value.get<bool>();
            },
            [=](const TJsonComponent& C) { return TJson(static_cast<const T&>(C).*Field); } };
    }

    // Defaults to none; reading leaves it none.
    template <class T, class Nested>
    static TProperty Component(const char* Name, std::unique_ptr<Nested> T::*Field)
    {
        return { Name, [=](TJsonComponent& C) { (static_cast<T&>(C).*Field).reset(); },
            [](TJsonComponent&, const TJson&) {},
            [=](const TJsonComponent& C) {
                const auto& nested = static_cast<const T&>(C).*Field;
                return nested ? static_cast<const TJsonComponent&>(*nested).ToJson() : TJson();
            } };
    }

    virtual const TProperties& Properties() const = 0;
    // Descendants call this from their constructor.
    void RestoreDefaults();

private:
    void Apply(const TJson& Object);
    TJson ToJson() const;
};
