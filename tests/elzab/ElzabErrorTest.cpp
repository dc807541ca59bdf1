#include "ElzabFixture.h"

#include "core/DateTime.h"
#include "support/ErrorOf.h"

#include <functional>

namespace {
const QString Nip = u"5260250274"_qs;
// The driver's text for library code 3, both raised and logged.
const QString BadArgument = u"Nieprawidłowy parametr"_qs;
// The driver's text for code 20, which also makes the driver reopen the link.
const QString LinkLost = u"Utracono połączenie z drukarką"_qs;

void AddMilk(TmtFiscalPrinter& Printer, double Rate = 23)
{
    Printer.AddItem(u"Mleko"_qs, u"szt"_qs, 1, Rate, 4.49, 4.49, {}, {}, 0, false);
}
}

// Each case arms code 3 on one entry point while a receipt with a buyer and an item is open. It
// expects the raised message, a log line "label - message", the failing call in the journal and a
// successful ReceiptCancel after it.
TEST_F(ElzabFixture, DeviceErrorsCancelTheReceiptAndAreRaised)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    using TOperation = std::function<void(TmtElzabPrinter&)>;
    // Several entry points are reached through the same driver call: BeginReceipt issues
    // ErasePayments, EraseLines and ReceiptBegin, and EndReceipt issues pFillLines,
    // pReceiptPurchaserNIP and ReceiptEnd.
    const TOperation Begin = [](TmtElzabPrinter& P) { P.BeginReceipt({}, false); };
    const TOperation End = [](TmtElzabPrinter& P) { P.EndReceipt(u"Dziękujemy"_qs); };
    // Call is the entry point as named in the journal and the fail setting, Label is the name the
    // driver logs it under, and Operation is the driver call that reaches it.
    struct Case {
        QString Call;
        QString Label;
        TOperation Operation;
    };
    const Case Cases[] = {
        {u"ErasePayments"_qs, u"fErasePayments"_qs, Begin},
        {u"EraseLines"_qs, u"fEraseLines"_qs, Begin},
        {u"ReceiptBegin"_qs, u"fReceiptBegin"_qs, Begin},
        {u"pInvoiceBegin"_qs, u"fpInvoiceBegin"_qs,
         [](TmtElzabPrinter& P) { P.BeginInvoice(u"FV 1"_qs, Nip, {}, u"Firma"_qs, 0, 0); }},
        {u"pReceiptItem"_qs, u"fpReceiptItem"_qs, [](TmtElzabPrinter& P) { AddMilk(P); }},
        {u"ReadVAT"_qs, u"fReadVAT"_qs, [](TmtElzabPrinter& P) { AddMilk(P, 7); }},
        {u"PackageItem"_qs, u"fPackageItem"_qs, [](TmtElzabPrinter& P) { P.ContainerSale(u"Butelka"_qs, 1, 0.5); }},
        {u"DiscountOrSurcharge"_qs, u"fDiscountOrSurcharge"_qs, [](TmtElzabPrinter& P) { P.Markup({}, 1); }},
        {u"pFillLines"_qs, u"fpFillLines"_qs, End},
        {u"pReceiptPurchaserNIP"_qs, u"fpReceiptPurchaserNIP"_qs, End},
        {u"ReceiptEnd"_qs, u"fReceiptEnd"_qs, End},
        {u"ReceiptNumber"_qs, u"fReceiptNumber"_qs, [](TmtElzabPrinter& P) { P.ReadDocumentNumber(); }},
        {u"DailyReport"_qs, u"fDailyReport"_qs, [](TmtElzabPrinter& P) { P.DailyReport(); }},
        {u"MonthlyReport"_qs, u"fMonthlyReport"_qs, [](TmtElzabPrinter& P) { P.MonthlyReport(2024, 2); }},
        {u"PeriodReport"_qs, u"fPeriodReport"_qs, [](TmtElzabPrinter& P) { P.PeriodicReport(45000, 45010); }},
        {u"ChangeTime"_qs, u"fChangeTime"_qs, [](TmtElzabPrinter& P) { P.SetPrinterDate(Now()); }},
        {u"pReadClock"_qs, u"fpReadClock"_qs, [](TmtElzabPrinter& P) { P.GetPrinterDate(); }},
        {u"fillAdditionalReceiptBarcode"_qs, u"ffillAdditionalReceiptBarcode"_qs,
         [](TmtElzabPrinter& P) { P.SetFooterBarcode(u"PA/1"_qs); }},
        {u"pReadTotal"_qs, u"fpReadTotal"_qs, [](TmtElzabPrinter& P) { P.GetCashState(); }},
        {u"DeviceType"_qs, u"fDeviceType"_qs, [](TmtElzabPrinter& P) { P.GetVersion(); }},
    };
    for (const Case& C : Cases) {
        // Disarmed so that connecting and opening the receipt succeed, and only the operation
        // meets the fault.
        Fail({});
        Log.clear();
        auto Printer = Connected();
        // An open receipt with a buyer: every failure below must cancel it.
        Printer->BeginReceipt(Nip, false);
        AddMilk(*Printer);
        // Journal lines from here on belong to the operation, so the searches below skip the setup
        // calls.
        const int Before = int(Journal().size());
        Fail(C.Call + u":3"_qs);
        EXPECT_EQ(ErrorOf([&] { C.Operation(*Printer); }), BadArgument) << C.Call.toStdString();
        EXPECT_TRUE(Log.contains(C.Label + u" - "_qs + BadArgument)) << Log.join(u'\n').toStdString();
        // The trailing '(' keeps a name from matching a longer one with the same start. Find
        // returns -1 when the call never happened, which fails the next check.
        const int Failed = Find(C.Call + u'(', Before);
        EXPECT_GE(Failed, Before) << C.Call.toStdString();
        // Searching from Failed + 1 requires the cancel to come after the failed call, not before
        // it.
        EXPECT_GT(Find(u"ReceiptCancel() = 0"_qs, Failed + 1), Failed) << C.Call.toStdString();
    }
}

// Code 77 has no library text. It is still raised, as "77: Niewykryty kod błędu.", and logged
// under the label.
TEST_F(ElzabFixture, CodeWithoutTextIsStillAnError)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    Printer->BeginReceipt({}, false);
    AddMilk(*Printer);
    Fail(u"ReceiptEnd:77"_qs);
    EXPECT_EQ(ErrorOf([&] { Printer->EndReceipt({}); }), u"77: Niewykryty kod błędu."_qs);
    EXPECT_TRUE(Log.contains(u"fReceiptEnd - 77: Niewykryty kod błędu."_qs));
}

TEST_F(ElzabFixture, HandledErrorsAndKeptTransactions)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    QStringList Handled;
    // A handler that returns true takes the error over, so nothing is raised and the handler gets
    // the message once.
    Printer->SetOnError([&](const QString& Err) {
        Handled << Err;
        return true;
    });
    Printer->BeginReceipt({}, false);
    Fail(u"pReceiptItem:3"_qs);
    EXPECT_EQ(ErrorOf([&] { AddMilk(*Printer); }), QString());
    EXPECT_EQ(Handled, QStringList{BadArgument});

    // With transactions kept open nothing cancels them: not connecting, not an error.
    Fail({});
    const int Before = int(Journal().size());
    // Kept has no log handler and keeps its transactions open, so neither Connect nor the failing
    // item issues a cancel.
    TmtElzabPrinter Kept;
    Kept.SetKeepTransaction(true);
    Kept.SetPort(u"COM3"_qs);
    ASSERT_TRUE(Kept.Connect());
    Kept.BeginReceipt({}, false);
    // Index of the receipt's start, so the last check looks only at calls after it.
    const int Begun = Find(u"ReceiptBegin"_qs, Before);
    Fail(u"pReceiptItem:3"_qs);
    EXPECT_EQ(ErrorOf([&] { AddMilk(Kept); }), BadArgument);
    // Only BeginReceipt's own cancels are there.
    EXPECT_EQ(Find(u"ReceiptCancel"_qs, Before), Find(u"ErasePayments"_qs, Before) - 2);
    EXPECT_EQ(Find(u"ReceiptCancel"_qs, Begun), -1);
}

// ReceiptCancel fails throughout, even during Connect, yet both documents print. Numbers 1 and 2
// show that receipts and invoices share one sequence. The failure is only logged.
TEST_F(ElzabFixture, FailingExtraCancelIsIgnored)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    Fail(u"ReceiptCancel:3"_qs);
    auto Printer = Connected();
    Printer->BeginReceipt({}, false);
    AddMilk(*Printer);
    EXPECT_EQ(Printer->EndReceipt({}), u"1"_qs);
    Printer->BeginInvoice(u"FV 2"_qs, Nip, {}, u"Firma"_qs, 0, 0);
    AddMilk(*Printer);
    EXPECT_EQ(Printer->EndInvoice({}), u"2"_qs);
    EXPECT_TRUE(Log.contains(u"fReceiptCancel - "_qs + BadArgument));
}

// When pFillPayment refuses, the driver sends the same payment through pSendPayment and the
// receipt stays open.
TEST_F(ElzabFixture, PaymentFallsBackToTheOlderCall)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    Printer->BeginReceipt({}, false);
    AddMilk(*Printer);
    Fail(u"pFillPayment:3"_qs);
    Printer->AddPayment(0, u"Gotówka"_qs, 5, 0);
    // AddPayment(0, "Gotówka", 5, 0) reaches the library as type 1, the name without its Polish
    // letter, and 500 hundredths.
    const int Refused = Find(u"pFillPayment(1, \"Gotowka\", 500, 0) = 3"_qs);
    const int Sent = Find(u"pSendPayment(1, \"Gotowka\", 500, 0) = 0"_qs);
    EXPECT_GE(Refused, 0) << Journal().join(u'\n').toStdString();
    EXPECT_GT(Sent, Refused);
    // The receipt is still open for the older call.
    EXPECT_EQ(Find(u"ReceiptCancel"_qs, Refused), -1);
    EXPECT_EQ(Printer->EndReceipt({}), u"1"_qs);
    EXPECT_TRUE(Paper().contains(u"Gotowka"_qs));

    // Both payment calls fail now. The error is raised and logged under pSendPayment's label, and
    // the receipt is cancelled.
    Fail(u"pFillPayment:3,pSendPayment:3"_qs);
    Printer->BeginReceipt({}, false);
    AddMilk(*Printer);
    const int Before = int(Journal().size());
    EXPECT_EQ(ErrorOf([&] { Printer->AddPayment(0, {}, 5, 0); }), BadArgument);
    // An empty payment name is sent as a single space.
    EXPECT_GE(Find(u"pSendPayment(1, \" \", 500, 0) = 3"_qs, Before), Before);
    EXPECT_TRUE(Log.contains(u"fpSendPayment - "_qs + BadArgument));
    EXPECT_GT(Find(u"ReceiptCancel() = 0"_qs, Before), Before);
}

// Drawer failures are logged but never raised.
TEST_F(ElzabFixture, DrawerErrorsAreOnlyLogged)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    Fail(u"OpenDrawer:3"_qs);
    EXPECT_EQ(ErrorOf([&] { Printer->OpenDrawer(); }), QString());
    EXPECT_TRUE(Log.contains(u"fOpenDrawer -"_qs + BadArgument));
}

TEST_F(ElzabFixture, LostLinkIsReopenedAndTheCallFails)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    Printer->BeginReceipt({}, false);
    Fail(u"pReceiptItem:20:1"_qs);
    const int Before = int(Journal().size());
    EXPECT_EQ(ErrorOf([&] { AddMilk(*Printer); }), LinkLost);
    // The reconnection must follow the failed item in this order: CommunicationEnd, ClosePort,
    // then CommunicationInit for port 3.
    int At = Find(u"pReceiptItem"_qs, Before);
    for (const QString& Call :
         {u"CommunicationEnd() = 0"_qs, u"ClosePort() = 0"_qs, u"CommunicationInit(3, 9600, 5) = 0"_qs}) {
        const int Next = Find(Call, At + 1);
        EXPECT_GT(Next, At) << Call.toStdString() << "\n" << Journal().join(u'\n').toStdString();
        // std::max keeps At from moving back when a call is missing (Next is -1), so the following
        // calls are still checked in order.
        At = std::max(At, Next);
    }
    // Only the link is opened anew: the open receipt is not cancelled.
    EXPECT_EQ(Find(u"ReceiptCancel"_qs, Before), -1) << Journal().join(u'\n').toStdString();
    EXPECT_TRUE(Printer->GetConnected());

    // The reopened link serves the next receipt.
    Printer->BeginReceipt({}, false);
    AddMilk(*Printer);
    // Number 1 shows that the interrupted receipt never ended and was not counted.
    EXPECT_EQ(Printer->EndReceipt({}), u"1"_qs);
}

TEST_F(ElzabFixture, LostLinkWhileConnectingOrClosing)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    // Connecting over a link that keeps being lost ends, unconnected.
    Fail(u"CommunicationInit:20"_qs);
    TmtElzabPrinter Printer;
    Printer.SetOnLog([this](const QString& Text) { Log << Text; });
    Printer.SetPort(u"COM3"_qs);
    // The inner EXPECT_FALSE checks Connect's result, and the outer check checks that nothing was
    // raised.
    EXPECT_EQ(ErrorOf([&] { EXPECT_FALSE(Printer.Connect()); }), QString());
    EXPECT_EQ(Count(u"CommunicationInit("_qs), 1);
    EXPECT_TRUE(Log.contains(u"fCommunicationCOMInit - "_qs + LinkLost));
    EXPECT_FALSE(Printer.GetConnected());

    // Closing over a lost link closes, with no reconnection.
    Fail({});
    auto Open = Connected();
    Fail(u"CommunicationEnd:20"_qs);
    Open->Disconnect();
    EXPECT_FALSE(Open->GetConnected());
    // Two inits in all: the failed Connect above and Open's. Disconnect adds none even though
    // CommunicationEnd reports a lost link.
    EXPECT_EQ(Count(u"CommunicationInit("_qs), 2);
    EXPECT_GT(Find(u"ClosePort() = 0"_qs), Find(u"CommunicationEnd() = 20"_qs));

    // A reconnection that fails is logged under the call's label.
    Fail({});
    auto Other = Connected();
    Other->BeginReceipt({}, false);
    // The item loses the link, then the reopening fails with code 1. The raised message stays
    // LinkLost, and the port failure is logged.
    Fail(u"pReceiptItem:20,CommunicationInit:1"_qs);
    EXPECT_EQ(ErrorOf([&] { AddMilk(*Other); }), LinkLost);
    EXPECT_TRUE(Log.contains(u"fCommunicationCOMInit - Nie można otworzyć portu komunikacyjnego"_qs))
        << Log.join(u'\n').toStdString();
}

TEST_F(ElzabFixture, ConnectOutcomes)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    struct Case {
        QString Fail;
        QString Vat;
        QString Error;   // raised by Connect
        bool Result;
        bool DriverConnected;
        QString LogLine;
    };
    // A failed port raises and leaves the driver unconnected. A failed rate read, or a table of
    // eight zero rates, returns false but leaves the driver connected. A failed cancel still
    // connects.
    const Case Cases[] = {
        {u"CommunicationInit:1"_qs, {}, u"Nie można otworzyć portu komunikacyjnego"_qs, false, false,
         u"fCommunicationCOMInit - Nie można otworzyć portu komunikacyjnego"_qs},
        {u"ReadVAT:3"_qs, {}, {}, false, true, u"fReadVAT - "_qs + BadArgument},
        {{}, u"0,0,0,0,0,0,0,0"_qs, {}, false, true, u"can't read TaxRates"_qs},
        {u"ReceiptCancel:3"_qs, {}, {}, true, true, u"fReceiptCancel - "_qs + BadArgument},
    };
    for (const Case& C : Cases) {
        Fail(C.Fail);
        Set("KALVETOR_ELZAB_VAT", C.Vat);
        Log.clear();
        TmtElzabPrinter Printer;
        Printer.SetOnLog([this](const QString& Text) { Log << Text; });
        Printer.SetPort(u"COM3"_qs);
        // Result starts opposite to the expected value, so the check fails if Connect never
        // assigns it.
        bool Result = !C.Result;
        EXPECT_EQ(ErrorOf([&] { Result = Printer.Connect(); }), C.Error) << C.Fail.toStdString();
        // When Connect raises, Result is never assigned, so it is compared only in the cases
        // without an error.
        if (C.Error.isEmpty()) {
            EXPECT_EQ(Result, C.Result) << C.Fail.toStdString() << C.Vat.toStdString();
        }
        EXPECT_EQ(Printer.GetConnected(), C.DriverConnected) << C.Fail.toStdString() << C.Vat.toStdString();
        EXPECT_TRUE(Log.contains(C.LogLine)) << Log.join(u'\n').toStdString();
    }

    // Through the fiscalizer the error reaches the caller, unconnected.
    Fail(u"CommunicationInit:1"_qs);
    Log.clear();
    TmtFiscalizer Fiscalizer;
    SetUpFiscalizer(Fiscalizer);
    // The fiscalizer passes the driver's message up, and afterwards reports neither connected nor
    // connecting.
    EXPECT_EQ(ErrorOf([&] { Fiscalizer.Connect(); }), u"Nie można otworzyć portu komunikacyjnego"_qs);
    EXPECT_FALSE(Fiscalizer.Connected());
    EXPECT_FALSE(Fiscalizer.Connecting());
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] Connect finished"_qs));
}

TEST_F(ElzabFixture, RateTheDeviceDoesNotHave)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    auto Printer = Connected();
    Printer->BeginReceipt({}, false);
    EXPECT_EQ(ErrorOf([&] { AddMilk(*Printer, 7); }), u"Invalid tax rate"_qs);
    // Two rate reads: Connect's and one more when rate 7 is not found. No item is sent.
    EXPECT_EQ(Count(u"ReadVAT"_qs), 2);
    EXPECT_EQ(Count(u"pReceiptItem"_qs), 0);
}

TEST_F(ElzabFixture, UnreadableClock)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TmtFiscalizer Fiscalizer;
    SetUpFiscalizer(Fiscalizer);
    ASSERT_TRUE(Fiscalizer.Connect());
    // Each clock text has a fault: no seconds, month 13, or seconds that are not digits. The
    // raised message ends with the text itself.
    for (const QString& Text : {u"24.05.17;13:45"_qs, u"24.13.01;10:00:00"_qs, u"24.05.17;13:45:xx"_qs}) {
        Set("KALVETOR_ELZAB_CLOCK", Text);
        EXPECT_TRUE(ErrorOf([&] { Fiscalizer.Printer()->GetPrinterDate(); }).endsWith(Text)) << Text.toStdString();
        // The fiscalizer answers with the current time instead.
        EXPECT_NEAR(Fiscalizer.PrinterDate(), Now(), 1.0 / 24 / 60);
    }
}
