#pragma once

#include "core/json/JsonComponent.h"

// Location updates the page asks for; carried with the view state.
class TLocationInfoJson : public TJsonComponent
{
public:
    TLocationInfoJson();

    QString updateInterval;
    QString minimalDistance;
    QString accurateLocation;

protected:
    const TProperties& Properties() const override;
};
