/*
 * Reads typed values from the attributes of a command's XML node and writes escaped attributes for
 * an answer. Amounts are parsed and formatted through ParseAmount and FormatAmount.
 */
#include "devices/novitus/NovitusXml.h"

#include "sim/Money.h"

#include <pugixml.hpp>

QString NovitusXml::Attr(const pugi::xml_node &Node, const char *Name)
{
    return QString::fromUtf8(Node.attribute(Name).value());
}

bool NovitusXml::Has(const pugi::xml_node &Node, const char *Name)
{
    return !Node.attribute(Name).empty();
}

std::optional<std::int64_t> NovitusXml::Amount(const pugi::xml_node &Node, const char *Name)
{
    return ParseAmount(QByteArray(Node.attribute(Name).value()).trimmed());
}

std::optional<NovitusXml::TValue> NovitusXml::Value(const pugi::xml_node &Node, const char *Name)
{
    QByteArray text = QByteArray(Node.attribute(Name).value()).trimmed();
    // A trailing "%" is cut off before parsing, so "10%" and "10" parse the same digits and only
    // Percent tells them apart.
    const bool percent = text.endsWith('%');
    if (percent)
        text.chop(1);
    const auto amount = ParseAmount(text);
    if (!amount)
        return std::nullopt;
    return TValue {*amount, percent};
}

QString NovitusXml::Out(const char *Name, const QString &Value)
{
    QString v = Value;
    // "&" is replaced first so the "&" of the entities added after it is not escaped a second
    // time.
    v.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    v.replace(u'"', QStringLiteral("&quot;"));
    return u' ' + QString::fromLatin1(Name) + QStringLiteral("=\"") + v + u'"';
}

QString NovitusXml::Money(std::int64_t Grosze)
{
    return FormatAmount(Grosze);
}
