#pragma once

#include "core/Currency.h"
#include "fiscal/receipt/Container.h"
#include "fiscal/receipt/Discount.h"
#include "fiscal/receipt/Payment.h"

#include <QList>
#include <QStringList>

// What the printer has been told about the open document, in call order.
// Drivers read it when they close the document; the totals are computed on
// every call, never cached, so they always match the lists.
class TReceiptRecords {
public:
    QList<IContainer> Items;
    QList<IContainer> ContainersIssued;
    QList<IContainer> ContainersReturned;
    QList<IPayment> Payments;
    QStringList ExtraLines;
    IDiscount Discount = TDiscount::New();

    void Clear();

    double ItemsTotal() const;                 // plain floating sum of the line values
    Currency DiscountValue() const;            // 0 unless the discount is active
    Currency ReceiptTotal() const;             // truncated to two decimals
    Currency PaymentsTotal() const;            // truncated to two decimals
    Currency CashTotal() const;                // payments of kind 0, truncated to two decimals
    Currency Change() const;                   // payments minus what is due (total and deposits); negative when short
    double ContainersIssuedTotal() const;      // sum of quantity × price
    double ContainersReturnedTotal() const;
};
