/*
 * Lists the code-scan request's four text properties, each empty by default, and sets those
 * defaults on construction.
 */
#include "core/json/CodeInfoJson.h"

TCodeInfoJson::TCodeInfoJson()
{
    RestoreDefaults();
}

const TJsonComponent::TProperties& TCodeInfoJson::Properties() const
{
    static const TProperties properties = {
        Text("id", &TCodeInfoJson::id),
        Text("format", &TCodeInfoJson::format),
        Text("title", &TCodeInfoJson::title),
        Text("message", &TCodeInfoJson::message),
    };
    return properties;
}
