/*
 * Checks the receipt record and the base printer that fills it. The record derives the receipt
 * total, the paid sum, the cash sum and the change from its item lines, its discount, its payments
 * and its deposit containers, cutting each sum toward zero to whole cents. Clear resets all of it.
 * The printer's item, container, payment and discount calls are checked for what they store in
 * that record and for how they widen the quantity precision.
 */
#include "fiscal/FiscalPrinter.h"
#include "fiscal/receipt/ReceiptRecords.h"

#include <gtest/gtest.h>

namespace {
Currency Money(double Value)
{
    return Currency::FromDouble(Value);
}

// Sets only the line's value, since the totals read nothing else from an item.
void AddLine(TReceiptRecords& R, double Value)
{
    IContainer Item = TContainer::New();
    Item->SetValue(Value);
    R.Items.append(Item);
}

void AddPay(TReceiptRecords& R, std::uint8_t Kind, double Amount)
{
    IPayment P = TPayment::New();
    P->SetKind(Kind);
    P->SetAmount(Amount);
    R.Payments.append(P);
}
}

TEST(ReceiptRecords, DerivedTotals)
{
    // The money fields of each case are expected results, compared after conversion through Money.
    struct Pay { std::uint8_t kind; double amount; };
    struct Case {
        const char* what;
        std::vector<double> lines;
        QString discountName;
        double discount;
        std::vector<Pay> payments;
        double receipt, paid, cash, change;
    };
    // Cash counts only kind 0 payments: in the second case 10.00 of card kind 1 stays out, and in
    // the last case 5.009 of kind 3 is left out too. Last case traced: 7.999 is cut to 7.99, 5.009
    // + 5.009 = 10.018 is cut to 10.01, and the change is 10.01 - 7.99 = 2.02.
    const Case cases[] = {
        {"no payment: change is minus the total", {4.50, 2.50}, {}, 0, {}, 7.00, 0, 0, -7.00},
        {"cash and card covering the total", {15.50}, {}, 0, {{0, 10.00}, {1, 5.50}}, 15.50, 15.50, 10.00, 0},
        {"10.005 is cut, not rounded up", {5.0025, 5.0025}, {}, 0, {{0, 20}}, 10.00, 20.00, 20.00, 10.00},
        {"active discount lowers the total", {10.00}, u"Rabat"_qs, 1.00, {{0, 10}}, 9.00, 10.00, 10.00, 1.00},
        {"discount without a name is ignored", {10.00}, {}, 1.00, {{0, 10}}, 10.00, 10.00, 10.00, 0},
        {"sums are cut toward zero", {7.999}, {}, 0, {{0, 5.009}, {3, 5.009}}, 7.99, 10.01, 5.00, 2.02},
    };
    for (const Case& c : cases) {
        TReceiptRecords R;
        for (double v : c.lines)
            AddLine(R, v);
        R.Discount->SetName(c.discountName);
        R.Discount->SetValue(Money(c.discount));
        for (const Pay& p : c.payments)
            AddPay(R, p.kind, p.amount);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(R.ReceiptTotal(), Money(c.receipt));
        EXPECT_EQ(R.PaymentsTotal(), Money(c.paid));
        EXPECT_EQ(R.CashTotal(), Money(c.cash));
        EXPECT_EQ(R.Change(), Money(c.change));
    }
}

TEST(ReceiptRecords, ChangeCountsDepositsTakenAndReturned)
{
    auto Container = [](double Quantity, double Price) {
        IContainer C = TContainer::New();
        C->SetQuantity(Quantity);
        C->SetPrice(Price);
        return C;
    };
    TReceiptRecords R;
    AddLine(R, 9.99);
    AddPay(R, 0, 20);
    R.ContainersIssued.append(Container(2, 0.50));
    R.ContainersReturned.append(Container(1, 3));
    // 20.00 paid for 9.99 of goods, 1.00 deposit taken and 3.00 given back.
    EXPECT_EQ(R.ReceiptTotal(), Money(9.99));
    EXPECT_EQ(R.Change(), Money(12.01));
    R.ContainersReturned.clear();
    // Without the returned deposit: 20.00 - 9.99 - 1.00 = 9.01.
    EXPECT_EQ(R.Change(), Money(9.01));
}

TEST(ReceiptRecords, ClearEmptiesEverything)
{
    TReceiptRecords R;
    AddLine(R, 1);
    AddPay(R, 0, 1);
    R.ContainersIssued.append(TContainer::New());
    R.ContainersReturned.append(TContainer::New());
    R.ExtraLines.append(u"x"_qs);
    R.Discount->SetName(u"Rabat"_qs);
    R.Discount->SetValue(Money(1));
    R.Clear();
    EXPECT_TRUE(R.Items.isEmpty() && R.Payments.isEmpty() && R.ExtraLines.isEmpty());
    EXPECT_TRUE(R.ContainersIssued.isEmpty() && R.ContainersReturned.isEmpty());
    // A discount with no name counts as inactive, as the DerivedTotals case without a name shows.
    EXPECT_FALSE(R.Discount->IsActive());
    EXPECT_EQ(R.Discount->GetName(), QString());
}

// The base printer records what the receipt flow sends it.
TEST(ReceiptRecords, PrinterRecordsLinesContainersAndPayments)
{
    TmtFiscalPrinter P;
    // The name is cut to 30 characters and its Polish letters become plain ASCII. The recorded
    // value is 3, the sixth argument.
    P.AddItem(u"Ser żółty plastry extra duże opakowanie 500 g"_qs, u"szt"_qs, 2, 23, 1.5, 3, {}, {}, 0, false);
    // A negative quantity is recorded as a returned container with a positive quantity, so 2 × 0.5
    // gives a returned total of 1. The 3 × 10 below gives an issued total of 30.
    P.ContainerSale(u"Butelka"_qs, -2, 0.5);
    P.ContainerSale(u"Skrzynka"_qs, 3, 10);
    P.AddPayment(0, u"Gotówka"_qs, 4.5, 0);
    P.Discount(u"Rabat"_qs, 0.255);

    const TReceiptRecords& R = P.Receipt();
    ASSERT_EQ(R.Items.size(), 1);
    EXPECT_EQ(R.Items[0]->GetName(), u"Ser zolty plastry extra duze o"_qs);   // cut to RowSize 30
    EXPECT_EQ(R.Items[0]->GetValue(), 3);
    ASSERT_EQ(R.ContainersReturned.size(), 1);
    EXPECT_EQ(R.ContainersReturned[0]->GetQuantity(), 2);
    ASSERT_EQ(R.ContainersIssued.size(), 1);
    EXPECT_DOUBLE_EQ(P.ContainersIssuedTotal(), 30);
    EXPECT_DOUBLE_EQ(P.ContainersReturnedTotal(), 1);
    ASSERT_EQ(R.Payments.size(), 1);
    EXPECT_EQ(R.Payments[0]->GetName(), u"Gotowka"_qs);
    EXPECT_EQ(P.DiscountValue(), Money(0.255));
    // 3 - 0.255 = 2.745, which is cut to 2.74 and not rounded up.
    EXPECT_EQ(P.ReceiptTotal(), Money(2.74));

    // A cancelled container is not recorded.
    P.ContainerReturn(u"Butelka"_qs, 1, 0.5);
    EXPECT_EQ(R.ContainersIssued.size() + R.ContainersReturned.size(), 2);
}

TEST(ReceiptRecords, QuantityPrecisionOnlyWidens)
{
    TmtFiscalPrinter P;
    P.AddItem(u"A"_qs, {}, 1.125, 23, 1, 1.13, {}, {}, 0, false);
    EXPECT_EQ(P.FloatPrecision(), 3);
    P.AddItemByLetter(u"B"_qs, {}, 0.5, u'A', 1, 0.5, {}, {}, 0, false);
    EXPECT_EQ(P.FloatPrecision(), 3);
    // The voided quantity 0.0001 still widens the precision to 4, but the void adds no item line.
    P.VoidItem(u"C"_qs, {}, 0.0001, 23, 1, 0, {}, {}, 0);
    EXPECT_EQ(P.FloatPrecision(), 4);
    EXPECT_EQ(P.Receipt().Items.size(), 2);
}
