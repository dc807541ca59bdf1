/*
 * Exercises the Farex driver over the StandIn library. Each test builds a TFarexBench, connects,
 * drives the fiscalizer or printer, and checks three records: the library calls by name with their
 * pipe-joined arguments, the log lines that start with P, and the printed paper. Control lines set
 * before a step make the library fail or answer in a chosen way. ForgetCalls clears the call
 * record, so later checks see only the calls of the step under test. The tax rates read at
 * connection decide the two-digit tax number sent with each sale line.
 */
#include "FarexBench.h"

#include "core/Exception.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Prefix that every expected log line in these tests starts with.
const QString P = u"[FISCALIZER] "_qs;

// One line of 2 × 2.50 = 5.00 under letter A, which the tests expect sent as tax number 01.
void SellBread(TFarexBench& B)
{
    B.Fiscalizer.AddItemByLetter(u"Chleb żytni"_qs, u"szt"_qs, 2, u'A', 2.5, 5.0, {}, {}, 0, false);
}
}

TEST(FarexConnect, OpensThePortOnceAndReadsTheRateFields)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect(u"COM2"_qs));
    // The port is opened at 9600, with the port name that was passed to Connect.
    EXPECT_EQ(B.CallsOf(u"OpenFPrn"_qs), QStringList{u"COM2|9600"_qs});
    EXPECT_TRUE(B.Logged(P + u"[LOAD LIBRARY] "_qs + TFarexBench::LibraryPath()));
    EXPECT_TRUE(B.Logged(P + u"Port: COM2"_qs));
    EXPECT_TRUE(B.Logged(P + u"cmUploadTaxRate - OK"_qs));
    // The seven rate fields come back as read, four digits each, and fields that hold no rate come
    // back as "----". Letters A to G map onto them in order.
    EXPECT_EQ(B.Fiscalizer.TaxRates()->ToStringList(),
              (QStringList{u"2300"_qs, u"0800"_qs, u"0500"_qs, u"0000"_qs, u"----"_qs, u"----"_qs, u"----"_qs}));

    // Connecting again while connected asks the library nothing.
    B.ForgetCalls();
    EXPECT_TRUE(B.Printer()->Connect());
    EXPECT_TRUE(B.Calls().isEmpty());

    Currency Rate = Currency::FromDouble(7);
    // A lowercase 'a' still finds the first rate, 2300.
    EXPECT_TRUE(B.Printer()->GetTaxRate(u'a', Rate));
    EXPECT_EQ(Rate, Currency::FromDouble(2300));
    Rate = Currency::FromDouble(7);
    // 'H' would be an eighth rate, past the seven that were read. A refused letter leaves Rate
    // untouched at 7.
    EXPECT_FALSE(B.Printer()->GetTaxRate(u'H', Rate));
    EXPECT_EQ(Rate, Currency::FromDouble(7));
    // 'E' is within the seven, but its field is "----", so it is refused too.
    EXPECT_FALSE(B.Printer()->GetTaxRate(u'E', Rate));

    EXPECT_EQ(B.Fiscalizer.Version(), u"FAREX V0107"_qs);
    // The header can't be read from this printer; the driver returns this fixed text instead.
    EXPECT_EQ(B.Printer()->GetHeader(), u"Drukarka nie pozwala na odczyt nagłówka"_qs);
    EXPECT_FALSE(B.Fiscalizer.InTransaction());
}

TEST(FarexConnect, AFailingOpenIsTriedExactlyTwice)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    struct TCase {
        QString Control;
        bool Connected;
    };
    // OpenFPrn is called exactly twice in both cases. The first control line makes both attempts
    // fail; the second lets the second attempt succeed. The error is logged, and the rates are
    // left unread, only when connecting fails.
    for (const TCase& C : {TCase{u"fail OpenFPrn 7\n"_qs, false}, TCase{u"fail OpenFPrn 7 0 1\n"_qs, true}}) {
        SCOPED_TRACE(C.Control.toStdString());
        TFarexBench B;
        B.Control(C.Control);
        EXPECT_EQ(B.Connect(), C.Connected);
        EXPECT_EQ(B.CallsOf(u"OpenFPrn"_qs), (QStringList{u"COM2|9600"_qs, u"COM2|9600"_qs}));
        EXPECT_EQ(B.Logged(P + u"FOpenFPrn: 7"_qs), !C.Connected);
        EXPECT_EQ(B.CallsOf(u"cmUploadTaxRate"_qs).size(), C.Connected ? 1 : 0);
    }
}

TEST(FarexConnect, CloseThatFailsKeepsThePrinterConnected)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    // When the library refuses the close, the driver stays connected, so a later Disconnect tries
    // again. That makes two CloseFPrn calls in all.
    B.Control(u"fail CloseFPrn 3\n"_qs);
    B.Printer()->Disconnect();
    EXPECT_TRUE(B.Printer()->GetConnected());
    B.Control({});
    B.Printer()->Disconnect();
    EXPECT_FALSE(B.Printer()->GetConnected());
    EXPECT_EQ(B.CallsOf(u"CloseFPrn"_qs).size(), 2);
}

TEST(FarexReceipt, PrintsLinesAndPaymentsAndReturnsTheNumberWithoutLeadingZeros)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    // Two receipts in a row. Each EndReceipt drops the connection, so every pass reconnects, and
    // the returned number grows from 1 to 2.
    for (const QString& Expected : {u"1"_qs, u"2"_qs}) {
        ASSERT_TRUE(B.Connect());
        B.ForgetCalls();
        B.Fiscalizer.BeginReceipt({}, false);
        SellBread(B);
        B.Fiscalizer.AddItem(u"Mleko"_qs, u"l"_qs, 1, 8, 3.2, 3.2, {}, {}, 0, false);
        B.Fiscalizer.AddPayment(0, u"Gotówka"_qs, 10, 0);
        EXPECT_EQ(B.Fiscalizer.EndReceipt(u"dziękujemy"_qs), Expected);
        // A receipt ends the connection; the device keeps its numbering.
        EXPECT_FALSE(B.Fiscalizer.Connected());
    }
    // Worked: rate 23 is the first rate field, so it goes as 01; rate 8 is the second, so it goes
    // as 02. Prices carry two decimals, and names are sent unchanged.
    EXPECT_EQ(B.CallsOf(u"cmSaleItem"_qs),
              (QStringList{u"2|szt|2.50|01|Chleb żytni|0|0.00"_qs, u"1|l|3.20|02|Mleko|0|0.00"_qs}));
    // The payment name loses its diacritics, so Gotówka becomes Gotowka, and the amount carries
    // two decimals.
    EXPECT_EQ(B.CallsOf(u"cmPayment"_qs), QStringList{u"0|Gotowka|10.00"_qs});
    // ForgetCalls at the start of each pass keeps only the second receipt's calls, so exactly one
    // close is recorded.
    EXPECT_EQ(B.CallsOf(u"CloseFPrn"_qs).size(), 1);
    // The rate is logged times 100, so 8 shows as 800.
    EXPECT_TRUE(B.Logged(P + u"AddProduct - PTU: 800"_qs));
    EXPECT_TRUE(B.Logged(P + u"AddProduct - PTU Index: 02"_qs));
    EXPECT_TRUE(B.Logged(P + u"cmPayment after Gotowka"_qs));
    EXPECT_TRUE(B.Logged(P + u"GetReceiptID"_qs));

    const QString Paper = B.Paper();
    EXPECT_TRUE(Paper.contains(u"Chleb żytni"_qs));
    // 5.00 + 3.20 gives a total of 8.20; paying 10.00 leaves 1.80 change. The paper keeps the
    // zero-padded 000002, while EndReceipt returned "2".
    EXPECT_TRUE(Paper.contains(QRegularExpression(u"SUMA PLN +8\\.20\\n"_qs))) << Paper.toStdString();
    EXPECT_TRUE(Paper.contains(QRegularExpression(u"RESZTA +1\\.80\\n"_qs)));
    EXPECT_TRUE(Paper.contains(u"NR PARAGONU 000002"_qs));
}

TEST(FarexReceipt, RatesAndLettersBecomeTaxNumbers)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    B.Fiscalizer.BeginReceipt({}, false);
    B.ForgetCalls();

    // A rate the printer does not hold is refused before anything is sent.
    EXPECT_EQ(ErrorOf([&] { B.Fiscalizer.AddItem(u"X"_qs, u"szt"_qs, 1, 7, 1, 1, {}, {}, 0, false); }),
              u"Invalid tax rate"_qs);
    EXPECT_TRUE(B.Calls().isEmpty());

    // Rate 5 is the third field, so it goes as 03; letter D is the fourth, so it goes as 04.
    B.Fiscalizer.AddItem(u"Sok"_qs, u"szt"_qs, 1, 5, 4, 4, {}, {}, 0, false);
    B.Fiscalizer.AddItemByLetter(u"Woda"_qs, u"szt"_qs, 1, u'D', 2, 2, {}, {}, 0, false);
    EXPECT_EQ(B.CallsOf(u"cmSaleItem"_qs), (QStringList{u"1|szt|4.00|03|Sok|0|0.00"_qs, u"1|szt|2.00|04|Woda|0|0.00"_qs}));

    // The letter is taken as it comes: "c" is tax number 35, which the printer refuses.
    EXPECT_EQ(ErrorOf([&] { B.Fiscalizer.AddItemByLetter(u"Y"_qs, u"szt"_qs, 1, u'c', 1, 1, {}, {}, 0, false); }),
              u"sale tax type is not between 1-12"_qs);
    // The line is still sent, with tax number 35 ('c' − 'A' + 1). The error comes from the
    // printer's refusal.
    EXPECT_EQ(B.CallsOf(u"cmSaleItem"_qs).last(), u"1|szt|1.00|35|Y|0|0.00"_qs);
}

TEST(FarexReceipt, VoidedLinesAndContainers)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    B.Fiscalizer.BeginReceipt({}, false);
    SellBread(B);
    // A voided line goes as cmCancelItem with the same fields as the sale. Its rate of 23 maps to
    // 01, just as in the sale.
    B.Printer()->VoidItem(u"Chleb żytni"_qs, u"szt"_qs, 1, 23, 2.5, 2.5, {}, {}, 0);
    B.Printer()->ContainerSale(u"Butelka"_qs, 2, 0.5);
    B.Printer()->ContainerReturn(u"Butelka"_qs, 1, 0.5);
    EXPECT_EQ(B.CallsOf(u"cmCancelItem"_qs), QStringList{u"1|szt|2.50|01|Chleb żytni|0|0.00"_qs});
    // Containers go as sale lines with an empty unit, price and tax number. The count comes first
    // and the deposit last, and the sixth field is 0 for a sale and 1 for a return.
    EXPECT_EQ(B.CallsOf(u"cmSaleItem"_qs).mid(1),
              (QStringList{u"2||0.00||Butelka|0|0.50"_qs, u"1||0.00||Butelka|1|0.50"_qs}));
    B.Fiscalizer.AddPayment(0, u"Karta"_qs, 3, 0);
    EXPECT_EQ(B.Fiscalizer.EndReceipt({}), u"1"_qs);
    // 5.00 sold − 2.50 voided + 2 × 0.50 deposit − 1 × 0.50 returned = 3.00.
    EXPECT_TRUE(B.Paper().contains(QRegularExpression(u"SUMA PLN +3\\.00\\n"_qs))) << B.Paper().toStdString();
}

TEST(FarexInvoice, IsPrintedByItsPaymentsAndGetsTheReceiptNumber)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    B.Fiscalizer.BeginInvoice(u"FV/1/2026"_qs, u"5260001246"_qs, u"przelew"_qs, u"Firma sp. z o.o."_qs, 46000, 46014);
    B.Fiscalizer.SetBuyerAddress(u"ul. Polna 1"_qs);
    SellBread(B);
    // Payment type 2 is sent as 0, as the cmPayment record checked below shows.
    B.Fiscalizer.AddPayment(2, u"Przelew"_qs, 5, 0);
    // The printer counts invoices with its receipts: the count is what tells
    // that the invoice was made, and gives its number.
    EXPECT_EQ(B.Fiscalizer.EndInvoice(u"x"_qs), u"1"_qs);
    // Unlike EndReceipt, EndInvoice leaves the printer connected.
    EXPECT_TRUE(B.Fiscalizer.Connected());
    EXPECT_TRUE(B.Paper().contains(u"NR PARAGONU 000001"_qs));
    EXPECT_EQ(B.CallsOf(u"cmPayment"_qs), QStringList{u"0|Przelew|5.00"_qs});
}

TEST(FarexReceipt, DocumentItsPaymentsLeaveOpenIsCancelledAndFails)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    for (bool Invoice : {false, true}) {
        SCOPED_TRACE(Invoice);
        ASSERT_TRUE(B.Connect());
        B.ForgetCalls();
        if (Invoice)
            B.Fiscalizer.BeginInvoice(u"FV/2/2026"_qs, u"5260001246"_qs, u"przelew"_qs, u"Firma"_qs, 46000, 46014);
        else
            B.Fiscalizer.BeginReceipt({}, false);
        SellBread(B);
        // Only 2.00 is paid against 5.00 sold. Ending the document cancels it on the printer, once
        // per document, and raises this error.
        B.Fiscalizer.AddPayment(0, u"Gotówka"_qs, 2, 0);
        EXPECT_EQ(ErrorOf([&] { Invoice ? B.Fiscalizer.EndInvoice({}) : B.Fiscalizer.EndReceipt({}); }),
                  u"Płatności nie pokrywają sumy paragonu, paragon anulowano."_qs);
        EXPECT_EQ(B.CallsOf(u"cmReceiptCancel"_qs).size(), 1);
    }
    // One cancelled-receipt print appears for each of the two documents.
    EXPECT_EQ(B.Paper().count(u"PARAGON ANULOWANY"_qs), 2);
}

TEST(FarexCancel, SendsTheCancelOnlyWhenTheStatusShowsAnOpenReceipt)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    B.Fiscalizer.BeginReceipt({}, false);
    SellBread(B);

    // Any flag but "1" at position 35 counts as no open receipt.
    B.Control(u"answer cmSoftwareStatus "_qs + StatusAnswer(u'2') + u'\n');
    B.Fiscalizer.CancelReceipt();
    EXPECT_TRUE(B.CallsOf(u"cmReceiptCancel"_qs).isEmpty());

    B.Control({});
    B.Fiscalizer.CancelReceipt();
    // The cancel is sent with no arguments, which the record holds as one empty string.
    EXPECT_EQ(B.CallsOf(u"cmReceiptCancel"_qs), QStringList{QString()});
    EXPECT_TRUE(B.Paper().contains(u"PARAGON ANULOWANY"_qs));
}

TEST(FarexReports, DailyMonthlyAndPeriodic)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    // No Connect is called here: the daily report connects by itself on the port set here.
    B.Fiscalizer.SetPort(u"COM2"_qs);
    // The daily report connects first.
    B.Fiscalizer.DailyReport();
    EXPECT_TRUE(B.Fiscalizer.Connected());
    B.Fiscalizer.MonthlyReport(2026, 11);
    // The times of day are dropped. The call carries the day, month and year of each end of the
    // period, after a leading 1.
    B.Printer()->PeriodicReport(DateTimeFromQt(QDateTime(QDate(2026, 11, 1), QTime(8, 0))),
                                DateTimeFromQt(QDateTime(QDate(2026, 11, 30), QTime(0, 0))));
    EXPECT_EQ(B.CallsOf(u"cmZReport"_qs).size(), 1);
    EXPECT_EQ(B.CallsOf(u"cmMemReportMonthly"_qs), QStringList{u"1|2026|11"_qs});
    EXPECT_EQ(B.CallsOf(u"cmMemReportByDate"_qs), QStringList{u"1|1|11|2026|30|11|2026"_qs});
    const QString Paper = B.Paper();
    EXPECT_TRUE(Paper.contains(u"RAPORT FISKALNY DOBOWY"_qs));
    EXPECT_TRUE(Paper.contains(u"2026-11"_qs));
    EXPECT_TRUE(Paper.contains(u"2026-11-01 - 2026-11-30"_qs));
    EXPECT_TRUE(B.Logged(P + u"cmMemReportByDate - OK"_qs));
}

TEST(FarexCash, InOutStateAndDrawer)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    TmtFarexPrinter& Printer = *B.Printer();
    Printer.CashIn(100);
    Printer.CashOut(30.5);
    // 100.00 − 30.50 = 69.50.
    EXPECT_DOUBLE_EQ(Printer.GetCashState(), 69.5);
    // The oversized payout is still sent, as the cmPaidOut 500.00 record shows; the error text is
    // the printer's refusal.
    EXPECT_EQ(ErrorOf([&] { Printer.CashOut(500); }),
              u"total which is expected to be paid out from drawer is more than total in drawer"_qs);
    B.Fiscalizer.OpenDrawer();
    EXPECT_EQ(B.CallsOf(u"cmReceiveCash"_qs), QStringList{u"100.00"_qs});
    EXPECT_EQ(B.CallsOf(u"cmPaidOut"_qs), (QStringList{u"30.50"_qs, u"500.00"_qs}));
    EXPECT_EQ(B.CallsOf(u"cmOpenDrawer"_qs).size(), 1);
}

TEST(FarexReceipt, StandInRoundsLineValuesAsATill)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    B.Fiscalizer.BeginReceipt({}, false);
    // 0.35 kg × 39.90 = 13.965, which rounds to 13.97. That matches both the value passed and the
    // payment.
    B.Fiscalizer.AddItemByLetter(u"Ser"_qs, u"kg"_qs, 0.35, u'A', 39.90, 13.97, {}, {}, 0, false);
    // An empty payment name is accepted.
    B.Fiscalizer.AddPayment(0, {}, 13.97, 0);
    EXPECT_EQ(B.Fiscalizer.EndReceipt({}), u"1"_qs);
    EXPECT_TRUE(B.Paper().contains(QRegularExpression(u"SUMA PLN +13\\.97\\n"_qs))) << B.Paper().toStdString();
}
