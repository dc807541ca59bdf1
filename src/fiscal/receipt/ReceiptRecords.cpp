#include "fiscal/receipt/ReceiptRecords.h"

#include "core/TextUtils.h"

namespace {
// Amounts are first rounded to four decimals, then cut to two.
Currency Truncated(double Value)
{
    return TruncDec(Currency::FromDouble(Value), 2);
}

double ContainersTotal(const QList<IContainer>& List)
{
    double Sum = 0;
    for (const IContainer& C : List)
        Sum += C->GetQuantity() * C->GetPrice();
    return Sum;
}
}

void TReceiptRecords::Clear()
{
    Items.clear();
    ContainersIssued.clear();
    ContainersReturned.clear();
    Payments.clear();
    ExtraLines.clear();
    Discount->Clear();
}

double TReceiptRecords::ItemsTotal() const
{
    double Sum = 0;
    for (const IContainer& Item : Items)
        Sum += Item->GetValue();
    return Sum;
}

Currency TReceiptRecords::DiscountValue() const
{
    return Discount->IsActive() ? Discount->GetValue() : Currency();
}

Currency TReceiptRecords::ReceiptTotal() const
{
    return Truncated(ItemsTotal() - DiscountValue().ToDouble());
}

Currency TReceiptRecords::PaymentsTotal() const
{
    double Sum = 0;
    for (const IPayment& P : Payments)
        Sum += P->GetAmount();
    return Truncated(Sum);
}

Currency TReceiptRecords::CashTotal() const
{
    double Sum = 0;
    for (const IPayment& P : Payments)
        if (P->GetKind() == 0)
            Sum += P->GetAmount();
    return Truncated(Sum);
}

Currency TReceiptRecords::Change() const
{
    // The customer pays the deposits taken and is paid back those returned,
    // so they belong to what is due even though the fiscal total leaves
    // them out.
    const Currency Deposits = Currency::FromDouble(ContainersIssuedTotal() - ContainersReturnedTotal());
    return TruncDec(PaymentsTotal() - ReceiptTotal() - Deposits, 2);
}

double TReceiptRecords::ContainersIssuedTotal() const
{
    return ContainersTotal(ContainersIssued);
}

double TReceiptRecords::ContainersReturnedTotal() const
{
    return ContainersTotal(ContainersReturned);
}
