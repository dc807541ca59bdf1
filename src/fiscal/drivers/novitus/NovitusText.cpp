/*
 * Prepares texts for Novitus XML commands: attribute values lose every control character, element
 * text keeps line breaks.
 */
#include "fiscal/drivers/novitus/NovitusText.h"

#include "core/TextUtils.h"
#include "core/Xml.h"

QString NovitusAttribute(const QString& Text)
{
    return TXML::EscapeXml(WithoutControls(Text));
}

QString NovitusContent(const QString& Text)
{
    return TXML::EscapeXml(WithoutControls(Text, u"\r\n"));
}
