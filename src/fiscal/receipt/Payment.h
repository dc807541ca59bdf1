#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class TPayment;
// One payment of the receipt.
using IPayment = std::shared_ptr<TPayment>;

class TPayment {
public:
    static IPayment New() { return std::make_shared<TPayment>(); }

    std::uint8_t GetKind() const { return FKind; }
    const QString& GetName() const { return FName; }
    double GetAmount() const { return FAmount; }
    void SetKind(std::uint8_t Value) { FKind = Value; }
    void SetName(const QString& Value) { FName = Value; }
    void SetAmount(double Value) { FAmount = Value; }

private:
    std::uint8_t FKind = 0;   // payment form code as the page gives it; 0 is cash
    QString FName;            // already prepared for printing
    double FAmount = 0;
};
