#pragma once

#include <QString>
#include <memory>

class TContainer;
// One sale line or one returnable container, shared by the receipt lists.
using IContainer = std::shared_ptr<TContainer>;

class TContainer {
public:
    static IContainer New() { return std::make_shared<TContainer>(); }

    const QString& GetName() const { return FName; }
    double GetPrice() const { return FPrice; }
    double GetQuantity() const { return FQuantity; }
    double GetValue() const { return FValue; }
    void SetName(const QString& Value) { FName = Value; }
    void SetPrice(double Value) { FPrice = Value; }
    void SetQuantity(double Value) { FQuantity = Value; }
    void SetValue(double Value) { FValue = Value; }

private:
    QString FName;          // already prepared for printing
    double FQuantity = 0;   // containers: absolute value of the signed quantity
    double FPrice = 0;      // gross unit price
    double FValue = 0;      // gross line value; containers leave it 0
};
