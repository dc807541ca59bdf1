/*
 * Checks how the Farex driver turns the library's result codes and answers into errors, log lines
 * and follow-up calls. Each test makes the StandIn library fail or answer in a chosen way through
 * a control line. It then calls the fiscalizer or printer and compares the raised text, the log
 * and the recorded calls. OpenReceipt leaves a connected bench with one 4.00 line on an open
 * receipt and an empty call record, so later counts hold only what the step under test sent.
 */
#include "FarexBench.h"

#include <gtest/gtest.h>

namespace {
const QString P = u"[FISCALIZER] "_qs;
// Log line for an answer that can't be read. Without the P prefix it is also the text that gets
// raised.
const QString BadAnswer = u"[FISCALIZER] BLAD DRUKARKI: DRUKARKA ZWROCILA NIEWLASCIWE DANE, SPROBOJ PONOWNIE"_qs;

void OpenReceipt(TFarexBench& B)
{
    ASSERT_TRUE(B.Connect());
    B.Fiscalizer.BeginReceipt({}, false);
    B.Fiscalizer.AddItemByLetter(u"Chleb"_qs, u"szt"_qs, 1, u'A', 4, 4, {}, {}, 0, false);
    B.ForgetCalls();
}
}

TEST(FarexResult, EachCodeReportsItsTextAndLogsTheSevenValues)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    struct TCase {
        int P0;
        int P1;
        QString Text;
    };
    // Worked: -1 and -2 both give the port text, trailing space included, whatever the second code
    // is. -4/48 gives just "48", while -4/90 gives the unknown-code text led by both codes.
    const TCase Cases[] = {
        {-1, 0, u"Comm Port not Opened "_qs},
        {-2, 9, u"Comm Port not Opened "_qs},
        {-3, 0, u"Time Out"_qs},
        {-4, 1, u"operation code is wrong"_qs},
        {-4, 20, u"tax rate which is expected to sale is not programmed"_qs},
        {-4, 48, u"48"_qs},
        {-4, 89, u"plu in nand flash full"_qs},
        {-5, 1, u"Printer error, printer is busy."_qs},
        {-6, 1, u"cannot be reached to the fiscal memory"_qs},
        {-6, 7, u"microprocessor ROM checksum error (software is damaged)"_qs},
        // Codes the printer has no text for still fail the operation.
        {-7, 0, u"-7/0: Niewykryty kod błędu."_qs},
        {-4, 90, u"-4/90: Niewykryty kod błędu."_qs},
        {-5, 2, u"-5/2: Niewykryty kod błędu."_qs},
        {-6, 0, u"-6/0: Niewykryty kod błędu."_qs},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text.toStdString());
        TFarexBench B;
        ASSERT_TRUE(B.Connect());
        // The log line shows P2 to P6 as 11 to 15, taken from the values that follow the two
        // codes.
        B.Control(u"fail cmZReport %1 %2 0 11 12 13 14 15\n"_qs.arg(C.P0).arg(C.P1));
        EXPECT_EQ(ErrorOf([&] { B.Fiscalizer.DailyReport(); }), C.Text);
        EXPECT_TRUE(B.Logged(P + u"RES P0[%1]; P1[%2]; P2[11]; P3[12]; P4[13]; P5[14]; P6[15]; "_qs.arg(C.P0).arg(C.P1)));
        // The log line is the call name, a dash, then the error text.
        EXPECT_TRUE(B.Logged(P + u"cmZReport - "_qs + C.Text));
    }
}

TEST(FarexResult, AnErrorTheHandlerTakesIsNotRaised)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    QStringList Handled;
    // A handler that returns true takes the error, so nothing is raised and ErrorOf gives "<no
    // error>".
    B.Printer()->SetOnError([&](const QString& Err) {
        Handled << Err;
        return true;
    });
    B.Control(u"fail cmOpenDrawer -3\n"_qs);
    EXPECT_EQ(ErrorOf([&] { B.Printer()->OpenDrawer(); }), u"<no error>"_qs);
    EXPECT_EQ(Handled, QStringList{u"Time Out"_qs});
}

TEST(FarexResult, AFailedLineCancelsTheReceiptEvenWhenTransactionsAreKept)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    for (bool Online : {false, true}) {
        SCOPED_TRACE(Online);
        TFarexBench B;
        B.Fiscalizer.SetOnline(Online);
        OpenReceipt(B);
        B.Control(u"fail cmSaleItem -4 8\n"_qs);
        // Code -4/8 reads as a full buffer. A failed line cancels the receipt whether SetOnline is
        // false or true.
        EXPECT_EQ(ErrorOf([&] { B.Fiscalizer.AddItemByLetter(u"Ser"_qs, u"kg"_qs, 0.25, u'B', 30, 7.5, {}, {}, 0, false); }),
                  u"printer buffer is full"_qs);
        EXPECT_EQ(B.CallsOf(u"cmReceiptCancel"_qs).size(), 1);
        EXPECT_TRUE(B.Paper().contains(u"PARAGON ANULOWANY"_qs));
        // The failing call is logged with an F before its name.
        EXPECT_TRUE(B.Logged(P + u"FcmSaleItem - printer buffer is full"_qs));
    }
}

TEST(FarexResult, AFailedPaymentCancelsOnlyWhenTransactionsAreNotKept)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    for (bool Online : {false, true}) {
        SCOPED_TRACE(Online);
        TFarexBench B;
        B.Fiscalizer.SetOnline(Online);
        OpenReceipt(B);
        B.Control(u"fail cmPayment -4 28\n"_qs);
        EXPECT_EQ(ErrorOf([&] { B.Fiscalizer.AddPayment(0, u"Gotówka"_qs, 4, 0); }),
                  u"there is no money in the drawer, payment is not permitted anymore"_qs);
        // After a failed payment, the payment is logged as "after Error" in place of its name.
        EXPECT_TRUE(B.Logged(P + u"cmPayment after Error"_qs));
        EXPECT_FALSE(B.Logged(P + u"cmPayment after Gotowka"_qs));
        // With SetOnline true, the receipt stays open after a failed payment; with it false, one
        // cancel follows.
        EXPECT_EQ(B.CallsOf(u"cmReceiptCancel"_qs).size(), Online ? 0 : 1);
    }
}

TEST(FarexResult, AnErrorOfTheCancelEndsTheCheckWithThatError)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    OpenReceipt(B);
    // Both the payment and its cancel fail. The cancel's error, -5/1 busy, is the one raised.
    B.Control(u"fail cmPayment -4 28\nfail cmReceiptCancel -5 1\n"_qs);
    EXPECT_EQ(ErrorOf([&] { B.Fiscalizer.AddPayment(0, u"Karta"_qs, 4, 0); }), u"Printer error, printer is busy."_qs);
    EXPECT_TRUE(B.Logged(P + u"cmReceiptCancel - Printer error, printer is busy."_qs));
}

TEST(FarexResult, ASilentPrinterIsALinkFaultTheDriverDoesNotChase)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    // A time-out leaves unknown what the printer did: no cancel follows,
    // only the link is opened anew; the cancel asks the state once.
    struct TStep {
        std::function<void(TFarexBench&)> Run;
        int StatusQueries;
    };
    const TStep Steps[] = {
        {[](TFarexBench& B) { B.Fiscalizer.AddPayment(0, u"Karta"_qs, 4, 0); }, 0},
        {[](TFarexBench& B) { B.Fiscalizer.AddItemByLetter(u"Ser"_qs, u"szt"_qs, 1, u'A', 3, 3, {}, {}, 0, false); }, 0},
        {[](TFarexBench& B) { B.Fiscalizer.CancelReceipt(); }, 1},
    };
    for (const TStep& Step : Steps) {
        TFarexBench B;
        OpenReceipt(B);
        // The calls fail with -3, Time Out, whichever step runs.
        B.Control(u"fail * -3\n"_qs);
        EXPECT_EQ(ErrorOf([&] { Step.Run(B); }), u"Time Out"_qs);
        // Only the cancel step reads the status first, and only once. No step sends
        // cmReceiptCancel.
        EXPECT_EQ(B.CallsOf(u"cmSoftwareStatus"_qs).size(), Step.StatusQueries);
        EXPECT_TRUE(B.CallsOf(u"cmReceiptCancel"_qs).isEmpty());
        // The payment and line steps must log a reconnect. The cancel step is excused, as it ends
        // at its status query.
        EXPECT_TRUE(B.Logged(P + u"Reconnecting"_qs) || Step.StatusQueries > 0);
    }
}

TEST(FarexResult, AWrongStatusAnswerIsALinkFault)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    // Documents' outcomes are read from the status: one that is not a
    // status answer must not read as "no receipt open" or number 0.
    const QString Answers[] = {
        StatusAnswer(u'1').left(47),
        StatusAnswer(u'1', u"000042"_qs, u"O1"_qs),
    };
    for (const QString& Answer : Answers) {
        SCOPED_TRACE(Answer.toStdString());
        TFarexBench B;
        OpenReceipt(B);
        B.Control(u"answer cmSoftwareStatus "_qs + Answer + u'\n');
        // Clearing the log lets the bad-answer check below find this pass's line only.
        B.Log.clear();
        const QString Raised = BadAnswer.mid(P.size());
        // A bad status answer sends no cancel, and reading the version or the document mark fails
        // with the same text.
        EXPECT_EQ(ErrorOf([&] { B.Fiscalizer.CancelReceipt(); }), Raised);
        EXPECT_TRUE(B.CallsOf(u"cmReceiptCancel"_qs).isEmpty());
        EXPECT_TRUE(B.Logged(BadAnswer));
        EXPECT_EQ(ErrorOf([&] { B.Printer()->GetVersion(); }), Raised);
        EXPECT_EQ(ErrorOf([&] { B.Printer()->ReadDocumentMark(false); }), Raised);
    }
    // A good answer gives the number without its leading zeros.
    TFarexBench B;
    ASSERT_TRUE(B.Connect());
    // Worked: "000042" reads as number "42" and counter 42.
    B.Control(u"answer cmSoftwareStatus "_qs + StatusAnswer(u'0', u"000042"_qs) + u'\n');
    EXPECT_EQ(B.Printer()->ReadDocumentNumber(), u"42"_qs);
    EXPECT_EQ(B.Printer()->ReadDocumentMark(false).Counter, 42);
}

TEST(FarexResult, TaxRateAnswersAreTakenOnlyWhenLongEnoughAndStartingO0)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    struct TCase {
        QString Answer;
        QStringList Rates;
    };
    // The first answer is 29 characters: O0, then seven four-digit fields, the last cut to three.
    // All of them are taken as read. An answer cut to 26 characters, or one starting O1, gives no
    // rates and logs the bad answer.
    const TCase Cases[] = {
        {u"O0230008000500000011112222333"_qs,
         {u"2300"_qs, u"0800"_qs, u"0500"_qs, u"0000"_qs, u"1111"_qs, u"2222"_qs, u"333"_qs}},
        {u"O023000800050000001111222233"_qs.left(26), {}},
        {u"O12300080005000000111122223333"_qs, {}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Answer.toStdString());
        TFarexBench B;
        B.Control(u"answer cmUploadTaxRate "_qs + C.Answer + u'\n');
        ASSERT_TRUE(B.Connect());
        EXPECT_EQ(B.Fiscalizer.TaxRates()->ToStringList(), C.Rates);
        EXPECT_EQ(B.Logged(BadAnswer), C.Rates.isEmpty());
    }
}

TEST(FarexResult, AFailedRateReadStillConnects)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    TFarexBench B;
    // A timed-out rate read is logged and leaves zero rates, yet Connect still succeeds.
    B.Control(u"fail cmUploadTaxRate -3\n"_qs);
    EXPECT_TRUE(B.Connect());
    EXPECT_TRUE(B.Logged(P + u"cmUploadTaxRate - Time Out"_qs));
    EXPECT_EQ(B.Fiscalizer.TaxRates()->Count(), 0);
}
