/*
 * Binds the JSON keys id and outputFormat of a scan request to two string members, both handled as
 * text.
 */
#include "core/json/ScanInfoJson.h"

TScanInfoJson::TScanInfoJson()
{
    RestoreDefaults();
}

const TJsonComponent::TProperties& TScanInfoJson::Properties() const
{
    static const TProperties properties = {
        Text("id", &TScanInfoJson::id),
        Text("outputFormat", &TScanInfoJson::outputFormat),
    };
    return properties;
}
