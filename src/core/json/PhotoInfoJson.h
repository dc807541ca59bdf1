#pragma once

#include "core/json/JsonComponent.h"

// A photo the page asks for; carried with the view state.
class TPhotoInfoJson : public TJsonComponent
{
public:
    TPhotoInfoJson();

    QString id;
    QString resolution;
    QString compressionRatio;
    QString allowMultiple;

protected:
    const TProperties& Properties() const override;
};
