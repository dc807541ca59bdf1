#pragma once

#include "core/json/JsonComponent.h"

// A signature the page asks for; carried with the view state.
class TSignInfoJson : public TJsonComponent
{
public:
    TSignInfoJson();

    QString id;
    QString description;

protected:
    const TProperties& Properties() const override;
};
