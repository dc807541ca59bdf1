#pragma once

#include "core/json/JsonComponent.h"

// The parameters of a document scan (ui.scanImage).
class TScanInfoJson : public TJsonComponent
{
public:
    TScanInfoJson();

    QString id;
    QString outputFormat;

protected:
    const TProperties& Properties() const override;
};
