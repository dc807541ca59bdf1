#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace pugi {
class xml_node;
}

// Reading the attributes of a command and writing those of an answer.
namespace NovitusXml {

QString Attr(const pugi::xml_node &Node, const char *Name);
bool Has(const pugi::xml_node &Node, const char *Name);
// An amount "12.30" in grosze; nothing when it is not one.
std::optional<std::int64_t> Amount(const pugi::xml_node &Node, const char *Name);
// A value "10.00" or a percentage "10%": Percent is set for the latter,
// in hundredths of a percent.
struct TValue {
    std::int64_t Amount = 0;
    bool Percent = false;
};
std::optional<TValue> Value(const pugi::xml_node &Node, const char *Name);

// ` name="value"`, the value escaped.
QString Out(const char *Name, const QString &Value);
QString Money(std::int64_t Grosze);

} // namespace NovitusXml
