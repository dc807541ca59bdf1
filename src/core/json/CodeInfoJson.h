#pragma once

#include "core/json/JsonComponent.h"

// A code scan the page asks for; carried with the view state.
class TCodeInfoJson : public TJsonComponent
{
public:
    TCodeInfoJson();

    QString id;
    QString format;
    QString title;
    QString message;

protected:
    const TProperties& Properties() const override;
};
