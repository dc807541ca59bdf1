/*
 * Binds the JSON keys id and description to two string members through a table built once for all
 * instances.
 */
#include "core/json/SignInfoJson.h"

TSignInfoJson::TSignInfoJson()
{
    RestoreDefaults();
}

const TJsonComponent::TProperties& TSignInfoJson::Properties() const
{
    static const TProperties properties = {
        Text("id", &TSignInfoJson::id),
        Text("description", &TSignInfoJson::description),
    };
    return properties;
}
