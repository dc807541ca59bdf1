/*
 * Tests TmtFiscalizer, the shell that makes a protocol driver at each Connect, prefixes its lines,
 * narrows or widens the retry budget around connects and closings, and decides a document's
 * outcome from the device's count of documents rather than from what the closing answered.
 * TScriptDriver stands in for a real driver: every call is appended to the shared TScript::Calls,
 * and its answers come from TScript fields the tests set between steps. The fixture installs a
 * factory that records each requested protocol and hands out drivers over the same script, and
 * routes the connected and disconnected events into Calls too, so driver calls and events can be
 * compared in one ordered list.
 */
#include "core/Exception.h"
#include "fiscal/Fiscalizer.h"
#include "fiscal/LinkFault.h"
#include "fiscal/ReadRetryBudget.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// What the test wants the device to do, and what the drivers were asked.
struct TScript {
    // What Connect returns and what GetConnected then reports.
    bool ConnectResult = true;
    bool EndFails = false;
    // Counted before EndFails throws, so a closing can make a document and still report an error.
    bool EndCloses = true;   // a closing makes a document, also when it fails
    bool MarkFails = false;  // the count of documents cannot be read
    // The device's count of documents; ReadDocumentMark gives it as both the count and the printed
    // number, so a closing that takes 41 to 42 yields "42".
    qint64 Documents = 0;
    bool DateFails = false;
    // Runs inside the driver's Connect, letting a test call back into the fiscalizer while it is
    // connecting.
    std::function<void()> DuringConnect;
    QStringList Calls;
};

// A driver that plays its device from the script instead of a link.
class TScriptDriver : public TmtFiscalPrinter {
public:
    explicit TScriptDriver(TScript& Script) : S(Script) {}

    bool Connect() override
    {
        // The attempts recorded here show the retry budget in force during a connect (30 in these
        // tests).
        S.Calls << u"Connect %1 attempts=%2"_qs.arg(Port()).arg(RetryAttempts());
        Log(u"driver line"_qs);
        if (S.DuringConnect)
            S.DuringConnect();
        FUp = S.ConnectResult;
        return FUp;
    }
    void Disconnect() override
    {
        S.Calls << u"Disconnect"_qs;
        FUp = false;
    }
    bool GetConnected() override { return FUp; }
    void BeginReceipt(const QString& Nip, bool) override { S.Calls << u"BeginReceipt "_qs + Nip; }
    void CancelReceipt() override { S.Calls << u"CancelReceipt"_qs; }
    TDocumentMark ReadDocumentMark(bool) override
    {
        if (S.MarkFails)
            throw ELinkFault(u"no answer"_qs);
        // Count, its text as the number, and no third part.
        return {S.Documents, QString::number(S.Documents), std::nullopt};
    }
    void AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double) override
    {
        S.Calls << u"AddPayment %1 %2 %3"_qs.arg(Kind).arg(Name).arg(Amount);
    }
    QString EndReceipt(const QString& Text) override { return End(u"EndReceipt "_qs + Text); }
    QString EndInvoice(const QString& Text) override { return End(u"EndInvoice "_qs + Text); }
    void DailyReport() override { S.Calls << u"DailyReport"_qs; }
    void MonthlyReport(int Year, int Month) override { S.Calls << u"MonthlyReport %1-%2"_qs.arg(Year).arg(Month); }
    TDateTime GetPrinterDate() override
    {
        if (S.DateFails)
            throw Exception(u"no answer"_qs);
        return 45000.5;
    }

private:
    QString End(const QString& Call)
    {
        // Records the budget in force during a closing (90 in these tests).
        S.Calls << Call + u" attempts=%1"_qs.arg(RetryAttempts());
        if (S.EndCloses)
            ++S.Documents;
        // The count is raised first on purpose: the throw models a closing that made its document
        // and then failed.
        if (S.EndFails)
            throw Exception(u"(18) Błąd"_qs);
        return u"77"_qs;
    }

    TScript& S;
    bool FUp = false;
};

class FiscalizerTest : public testing::Test {
protected:
    FiscalizerTest()
    {
        // Each Connect asks for a new driver, so Protocols grows by one per Connect.
        F.SetDriverFactory([this](TFiscalProtocol Protocol) {
            Protocols << Protocol;
            return std::make_unique<TScriptDriver>(S);
        });
        F.SetOnLog([this](const QString& Text) { Log << Text; });
        F.SetOnConnected([this] { S.Calls << u"OnConnected"_qs; });
        F.SetOnDisconnected([this] { S.Calls << u"OnDisconnected"_qs; });
    }

    bool ConnectTo(const QString& Port)
    {
        F.SetPort(Port);
        return F.Connect();
    }

    TScript S;
    TmtFiscalizer F;
    QStringList Log;
    QList<TFiscalProtocol> Protocols;
};
}

TEST(FiscalProtocols, NamesAndLookup)
{
    // Entries read "index=name" in protocol order.
    const IStringList List = TmtFiscalizer::GetFiscalProtocols();
    EXPECT_EQ(List->ToStringList(), (QStringList{u"0=Thermal"_qs, u"1=Posnet"_qs, u"2=Novitus XML"_qs,
                                                 u"3=Elzab"_qs, u"4=Farex"_qs, u"5=Emar"_qs}));
    struct Case { QString name; int protocol; };
    const Case cases[] = {
        {u"novitus xml"_qs, fpNovitusXML}, {u"EMAR"_qs, fpEmar}, {u"Novitus"_qs, -1}, {QString(), -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FiscalProtocolFromName(c.name), c.protocol) << c.name.toStdString();
    EXPECT_EQ(FiscalProtocolName(TFiscalProtocol(-1)), QString());
}

TEST_F(FiscalizerTest, ConnectWithoutPortCreatesAnUnconnectedPrinter)
{
    // Without a port the printer object is made but the driver's Connect is never called.
    EXPECT_FALSE(F.Connect());
    EXPECT_NE(F.Printer(), nullptr);
    EXPECT_FALSE(F.Connected());
    EXPECT_TRUE(S.Calls.isEmpty());
    EXPECT_EQ(Log, (QStringList{u"[FISCALIZER] Create Printer"_qs, u"[FISCALIZER] Connect finished"_qs}));
    EXPECT_EQ(F.ProtocolName(), QString());
}

TEST_F(FiscalizerTest, ConnectCreatesTheDriverOfTheProtocolWithANarrowBudget)
{
    F.SetProtocol(fpPosnet);
    F.SetRowSize(40);
    ASSERT_TRUE(ConnectTo(u"COM3"_qs));
    EXPECT_TRUE(F.Connected());
    EXPECT_EQ(Protocols, QList<TFiscalProtocol>{fpPosnet});
    // Only 30 attempts during the connect; the default is back once Connect returns.
    EXPECT_EQ(S.Calls, (QStringList{u"Connect COM3 attempts=30"_qs, u"OnConnected"_qs}));
    EXPECT_EQ(RetryAttempts(), DefaultRetryAttempts);
    EXPECT_EQ(F.Printer()->RowSize(), 40);
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] Connect Posnet on port: COM3"_qs));
    // The driver's own lines carry the prefix too.
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] driver line"_qs));

    // The next Connect replaces the printer.
    S.Calls.clear();
    ASSERT_TRUE(F.Connect());
    // A second Connect first disconnects and drops the old driver, firing OnDisconnected, before
    // making a new one.
    EXPECT_EQ(S.Calls.mid(0, 2), (QStringList{u"Disconnect"_qs, u"OnDisconnected"_qs}));
    EXPECT_EQ(Protocols.size(), 2);
}

TEST_F(FiscalizerTest, ConnectWhileConnectingIsRefused)
{
    bool Inner = true;
    // The inner Connect and Disconnect run while the outer Connect is still inside the driver; the
    // outer one still ends connected, with a single driver made.
    S.DuringConnect = [&] {
        Inner = F.Connect();
        F.Disconnect();
    };
    ASSERT_TRUE(ConnectTo(u"COM3"_qs));
    EXPECT_FALSE(Inner);
    EXPECT_TRUE(F.Connected());
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] Connecting in progress... exiting"_qs));
    EXPECT_TRUE(Log.contains(u"[FISCALIZER] Connecting"_qs));
    EXPECT_EQ(Protocols.size(), 1);
}

TEST_F(FiscalizerTest, DocumentOperationsNeedAConnection)
{
    // After a failed connect every document call skips the driver: nothing reaches Calls, closings
    // return empty and the date is 0.
    S.ConnectResult = false;
    EXPECT_FALSE(ConnectTo(u"COM3"_qs));
    S.Calls.clear();
    F.BeginReceipt({}, false);
    F.AddPayment(0, {}, 1, 0);
    F.CancelReceipt();
    EXPECT_EQ(F.EndReceipt(u"X"_qs), QString());
    EXPECT_EQ(F.EndInvoice(u"X"_qs), QString());
    EXPECT_TRUE(S.Calls.isEmpty());
    EXPECT_EQ(F.PrinterDate(), 0);
}

TEST_F(FiscalizerTest, ReceiptDisconnectsAfterwardsInvoiceDoesNot)
{
    ASSERT_TRUE(ConnectTo(u"COM3"_qs));
    F.BeginReceipt(u"123"_qs, false);
    // The test expects 10.005 to reach the driver as 10.01.
    F.AddPayment(0, u"Gotówka"_qs, 10.005, 0);
    // The number returned is the device's count after the closing (0 to 1), not the driver's "77";
    // the receipt then disconnects and drops the printer.
    EXPECT_EQ(F.EndReceipt(u"FV/1"_qs), u"1"_qs);
    EXPECT_FALSE(F.Connected());
    EXPECT_EQ(F.Printer(), nullptr);
    EXPECT_EQ(S.Calls.mid(2), (QStringList{u"BeginReceipt 123"_qs, u"AddPayment 0 Gotówka 10.01"_qs,
                                           u"EndReceipt FV/1 attempts=90"_qs, u"Disconnect"_qs,
                                           u"OnDisconnected"_qs}));
    EXPECT_EQ(RetryAttempts(), DefaultRetryAttempts);

    ASSERT_TRUE(F.Connect());
    // An invoice returns the driver's own text and leaves the printer connected.
    EXPECT_EQ(F.EndInvoice(u"FV/2"_qs), u"77"_qs);
    EXPECT_TRUE(F.Connected());
    EXPECT_EQ(S.Calls.last(), u"EndInvoice FV/2 attempts=90"_qs);
}

TEST_F(FiscalizerTest, FailedReceiptStillDisconnects)
{
    ASSERT_TRUE(ConnectTo(u"COM3"_qs));
    S.EndFails = true;
    // Even when the closing throws, the printer is disconnected and the default budget restored.
    EXPECT_THROW(F.EndReceipt(u"X"_qs), Exception);
    EXPECT_FALSE(F.Connected());
    EXPECT_EQ(RetryAttempts(), DefaultRetryAttempts);
}

TEST_F(FiscalizerTest, ReportsConnectFirstAndStayConnected)
{
    F.SetPort(u"COM3"_qs);
    // A report connects on demand and stays connected, so the second report reuses the link: one
    // Connect in Calls.
    F.DailyReport();
    EXPECT_TRUE(F.Connected());
    F.MonthlyReport(2024, 2);
    EXPECT_EQ(S.Calls.filter(u"Report"_qs), (QStringList{u"DailyReport"_qs, u"MonthlyReport 2024-2"_qs}));
    EXPECT_EQ(S.Calls.count(u"Connect COM3 attempts=30"_qs), 1);

    S.ConnectResult = false;
    F.SetPort(u"COM4"_qs);
    // With the connect failing, the report is skipped without throwing and no report reaches the
    // driver.
    EXPECT_NO_THROW(F.DailyReport());
    EXPECT_EQ(S.Calls.filter(u"Report"_qs).size(), 2);
}

TEST_F(FiscalizerTest, Properties)
{
    // Copies above 9 are refused and the value stays 0.
    EXPECT_THROW(F.SetInvoiceCopies(10), Exception);
    EXPECT_EQ(F.InvoiceCopies(), 0);
    F.SetInvoiceCopies(9);
    EXPECT_TRUE(F.AutoDisconnect());
    EXPECT_EQ(F.Checkout(), -1);
    EXPECT_FALSE(F.Configured());

    ASSERT_TRUE(ConnectTo(u"10.0.0.5:9100"_qs));
    // Settings made before Connect are handed to the new printer.
    EXPECT_EQ(F.Printer()->InvoiceCopies(), 9);
    EXPECT_TRUE(F.Network());
    EXPECT_EQ(F.IP(), u"10.0.0.5"_qs);
    EXPECT_EQ(F.PrinterDate(), 45000.5);
    S.DateFails = true;
    // When the device's date cannot be read the current time is returned, within one second
    // (1/86400 of a day).
    EXPECT_NEAR(F.PrinterDate(), Now(), 1.0 / 86400);

    // A new port or protocol marks the fiscalizer unconnected until the next Connect.
    F.SetProtocol(fpEmar);
    EXPECT_FALSE(F.Connected());
}

TEST_F(FiscalizerTest, OutcomeIsTheDevicesCountOfDocuments)
{
    // Whatever the closing said, the count of documents before the begin
    // and after the closing decides; a document not made is cancelled.
    struct Case {
        const char* Name;
        bool EndFails;
        bool EndCloses;
        bool CountUnreadable;
        TDocumentOutcome::TKind Kind;
    };
    // The count is 41 before the begin; a closing that makes its document takes it to 42 whatever
    // the closing reported, and a count that cannot be read gives Unknown.
    const Case Cases[] = {
        {"closed", false, true, false, TDocumentOutcome::Printed},
        {"closed, a command after the closing refused", true, true, false, TDocumentOutcome::Printed},
        {"closing taken, no document", false, false, false, TDocumentOutcome::NotPrinted},
        {"closing refused", true, false, false, TDocumentOutcome::NotPrinted},
        {"count unreadable after the closing", true, true, true, TDocumentOutcome::Unknown},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        S = TScript();
        S.Documents = 41;
        ASSERT_TRUE(ConnectTo(u"COM3"_qs));
        // Starting the clock before the begin is what lets the count before the document be taken.
        F.StartDocumentClock(u"key"_qs);
        F.BeginReceipt({}, false);
        S.EndFails = C.EndFails;
        S.EndCloses = C.EndCloses;
        S.MarkFails = C.CountUnreadable;
        S.Calls.clear();
        TDocumentOutcome Outcome;
        try {
            Outcome.Number = F.EndReceipt(u"PA/1"_qs);
            Outcome.Kind = TDocumentOutcome::Printed;
        } catch (const EDocumentNotPrinted& E) {
            // A document not printed or of unknown outcome arrives as EDocumentNotPrinted carrying
            // the outcome.
            Outcome = E.Outcome();
        }
        F.StopDocumentClock();
        EXPECT_EQ(Outcome.Kind, C.Kind) << Outcome.Reason.toStdString();
        EXPECT_EQ(Outcome.Number, C.Kind == TDocumentOutcome::Printed ? u"42"_qs : QString());
        EXPECT_EQ(S.Calls.contains(u"CancelReceipt"_qs), C.Kind == TDocumentOutcome::NotPrinted)
            << S.Calls.join(u", "_qs).toStdString();
        if (C.Kind == TDocumentOutcome::Unknown) {
            EXPECT_TRUE(Outcome.Reason.contains(u"Sprawdź wydruk w drukarce"_qs)) << Outcome.Reason.toStdString();
        }
        // Every case, printed or not, ends disconnected.
        EXPECT_FALSE(F.Connected());
    }
}

TEST_F(FiscalizerTest, UnknownOutcomeIsSettledInTheJournalAtTheNextConnect)
{
    for (const bool Made : {true, false}) {
        SCOPED_TRACE(Made ? "made" : "not made");
        S = TScript();
        ASSERT_TRUE(ConnectTo(u"COM3"_qs));
        F.StartDocumentClock(u"the document"_qs);
        F.BeginReceipt({}, false);
        // Made decides whether the failed closing still counted a document; the unreadable count
        // leaves the outcome unknown either way.
        S.EndCloses = Made;
        S.MarkFails = true;
        EXPECT_THROW(F.EndReceipt({}), EDocumentNotPrinted);
        F.StopDocumentClock();
        F.StartDocumentClock(u"the document"_qs);
        // While the outcome is unknown, the same key is not reported as printed earlier.
        EXPECT_EQ(F.EarlierPrint(false).Kind, TEarlierPrint::None);

        // The printer answers again: the truth is read and logged, and the
        // same document sent again is known as printed, once.
        S.MarkFails = false;
        Log.clear();
        // The next Connect reads the count again and settles the unknown entry from it.
        ASSERT_TRUE(F.Connect());
        const TEarlierPrint Earlier = F.EarlierPrint(false);
        EXPECT_EQ(Earlier.Kind, Made ? TEarlierPrint::Printed : TEarlierPrint::None);
        EXPECT_EQ(Earlier.Entry.PrintedNumber, Made ? u"1"_qs : QString());
        // An earlier print is answered once: asking again gives None, and a different key never
        // matches.
        EXPECT_EQ(F.EarlierPrint(false).Kind, TEarlierPrint::None);
        F.StartDocumentClock(u"another document"_qs);
        EXPECT_EQ(F.EarlierPrint(false).Kind, TEarlierPrint::None);
        EXPECT_TRUE(std::any_of(Log.begin(), Log.end(), [&](const QString& Line) {
            return Line.endsWith(Made ? u"was printed as number 1"_qs : u"was not printed"_qs);
        })) << Log.join(u'\n').toStdString();
        F.Disconnect();
    }
}

TEST_F(FiscalizerTest, ADocumentACrashLeftUnsettledIsSettledFromTheCountAtTheNextStart)
{
    // The device's count is 5 when the document begins; ClosedSince is how far it moved before the
    // restart.
    struct TCase {
        const char* Name;
        TJournalEntry::TState Left; // the state the crash left it in
        int ClosedSince;             // documents the device closed since it began
        bool CountUnreadable;
        TJournalEntry::TState Settled;
        const char* Number;
    } Cases[] = {
        {"begun: its closing never went", TJournalEntry::Begun, 1, false, TJournalEntry::NotPrinted, ""},
        {"closing, not made", TJournalEntry::Closing, 0, false, TJournalEntry::NotPrinted, ""},
        {"closing, made", TJournalEntry::Closing, 1, false, TJournalEntry::Printed, "6"},
        {"unknown, made and another after it", TJournalEntry::Unknown, 2, false, TJournalEntry::Printed, ""},
        {"closing, the count unreadable", TJournalEntry::Closing, 1, true, TJournalEntry::Closing, ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Dir;
        const QString Path = Dir.filePath(u"journal.sqlite"_qs);
        S = TScript();
        S.Documents = 5;
        // Each shell gets its own factory over the shared script and the same journal file, so the
        // restarted one reads what the crashed one left.
        const auto Start = [&](TmtFiscalizer& Shell) {
            Shell.SetDriverFactory([this](TFiscalProtocol) { return std::make_unique<TScriptDriver>(S); });
            Shell.UseJournal(Path);
            Shell.SetPort(u"COM3"_qs);
            return Shell.Connect();
        };
        {
            // The shell that crashes: the document begun, its state moved
            // on as far as the crash let it, no outcome.
            TmtFiscalizer Crashed;
            ASSERT_TRUE(Start(Crashed));
            Crashed.StartDocumentClock(u"sale"_qs);
            Crashed.DescribeDocument(u"PA/1"_qs, Currency::FromDouble(10));
            Crashed.BeginReceipt({}, false);
            // value(0) gives an empty entry if nothing with number PA/1 was found.
            const qint64 Id = Crashed.Journal().Find({}, u"PA/1"_qs).value(0).Id;
            if (C.Left != TJournalEntry::Begun)
                Crashed.Journal().SetState(Id, C.Left, {}, {});
            // The journal is closed with no outcome recorded, which leaves the entry as the crash
            // would.
            Crashed.CloseJournal();
        }
        S.Documents += C.ClosedSince;
        S.MarkFails = C.CountUnreadable;
        TmtFiscalizer Restarted;
        ASSERT_TRUE(Start(Restarted));
        const TJournalEntry Entry = Restarted.Journal().Find({}, u"PA/1"_qs).value(0);
        EXPECT_EQ(Entry.State, C.Settled);
        EXPECT_EQ(Entry.PrintedNumber, QString::fromLatin1(C.Number));
        // The same sale asked again is answered only when it was printed.
        Restarted.StartDocumentClock(u"sale"_qs);
        Restarted.DescribeDocument(u"PA/1"_qs, Currency::FromDouble(10));
        // Printed is answered as printed, an entry still closing as unsettled, and anything else
        // as not printed before.
        const TEarlierPrint::TKind Expected = C.Settled == TJournalEntry::Printed ? TEarlierPrint::Printed
                                              : C.Settled == TJournalEntry::Closing ? TEarlierPrint::Unsettled
                                                                                     : TEarlierPrint::None;
        EXPECT_EQ(Restarted.EarlierPrint(false).Kind, Expected);
        Restarted.CloseJournal();
    }
}
