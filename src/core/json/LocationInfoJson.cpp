/*
 * Binds the JSON keys updateInterval, minimalDistance and accurateLocation to string members, all
 * handled as text.
 */
#include "core/json/LocationInfoJson.h"

TLocationInfoJson::TLocationInfoJson()
{
    RestoreDefaults();
}

const TJsonComponent::TProperties& TLocationInfoJson::Properties() const
{
    // Built once; member pointers make the one table serve every instance.
    static const TProperties properties = {
        Text("updateInterval", &TLocationInfoJson::updateInterval),
        Text("minimalDistance", &TLocationInfoJson::minimalDistance),
        Text("accurateLocation", &TLocationInfoJson::accurateLocation),
    };
    return properties;
}
