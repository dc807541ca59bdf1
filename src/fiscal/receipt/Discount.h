#pragma once

#include "core/Currency.h"

#include <QString>
#include <memory>

class TDiscount;
// The one discount on the whole receipt.
using IDiscount = std::shared_ptr<TDiscount>;

class TDiscount {
public:
    static IDiscount New() { return std::make_shared<TDiscount>(); }

    const QString& GetName() const { return FName; }
    Currency GetValue() const { return FValue; }
    void SetName(const QString& Value) { FName = Value; }
    void SetValue(Currency Value) { FValue = Value; }
    // A discount without a name is never applied, whatever its value.
    bool IsActive() const { return !FName.isEmpty() && FValue != Currency(); }
    void Clear() { FName.clear(); FValue = Currency(); }

private:
    QString FName;
    Currency FValue;
};
