/*
 * Binds the JSON keys id, resolution, compressionRatio and allowMultiple to string members; even
 * allowMultiple is handled as text.
 */
#include "core/json/PhotoInfoJson.h"

TPhotoInfoJson::TPhotoInfoJson()
{
    RestoreDefaults();
}

const TJsonComponent::TProperties& TPhotoInfoJson::Properties() const
{
    // One table shared by every instance.
    static const TProperties properties = {
        Text("id", &TPhotoInfoJson::id),
        Text("resolution", &TPhotoInfoJson::resolution),
        Text("compressionRatio", &TPhotoInfoJson::compressionRatio),
        Text("allowMultiple", &TPhotoInfoJson::allowMultiple),
    };
    return properties;
}
