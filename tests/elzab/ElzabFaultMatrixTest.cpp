// The fault matrix over the Elzab library stand-in: every call of a
// receipt's and an invoice's print meets each of the seven faults in turn
// (support/FaultMatrix.h). The stand-in lives in this process, so the
// cells run one after another; its calls cost no waiting but a silent
// printer's time-out, which the cells shorten.

#include "ElzabFixture.h"
#include "fiscal/flows/FiscalFlows.h"
#include "settings/UISettings.h"
#include "support/FaultMatrix.h"
#include "support/RecordingFiscalPage.h"

#include <QRegularExpression>

using namespace FaultMatrix;

namespace
{
// Calls about the link or the library itself; every other call goes to the
// printer and counts for the faults.
bool ReachesThePrinter(const QString& JournalLine)
{
    static const QStringList Own { u"pErrMessage("_qs, u"pDllVersion("_qs, u"ClearDebugMode("_qs,
        u"CommunicationInit("_qs, u"CommunicationInit2("_qs, u"CommunicationEnd("_qs, u"ClosePort("_qs };
    for (const QString& Call : Own)
        if (JournalLine.startsWith(Call))
            return false;
    return true;
}

// The page's print flow as a window keeps it: one fiscalizer for every
// print, which remembers a document whose outcome the printer could not
// tell.
struct TBench {
    TBench()
    {
        Settings.SetValue(u"/fiscal/port"_qs, u"COM3"_qs);
        Settings.SetValue(u"/fiscal/protocol"_qs, u"Elzab"_qs);
    }
    // One print; Error says what went wrong around the answer.
    std::optional<TAnswer> Print(const TDocument& Doc, int Id, QString& Error)
    {
        Page.Calls.clear();
        Flows.PrintReceipt(Id, Doc.Xml);
        return TheAnswer(Page.Calls, Error);
    }

    TUISettings Settings;
    TmtFiscalizer Fiscalizer;
    TRecordingFiscalPage Page;
    TFiscalFlows Flows { Fiscalizer, Settings, Page };
};

class ElzabFaultMatrix : public ElzabFixture
{
protected:
    // The documents the stand-in printed since From (a paper offset) and
    // the number of the last one.
    QStringList PrintedSince(qsizetype From, QString& Number) const
    {
        static const QRegularExpression Nr(u"Nr (\\d+)"_qs);
        const QString Part = Paper().mid(From);
        for (const QRegularExpressionMatch& M : Nr.globalMatch(Part))
            Number = M.captured(1);
        return Totals(Part);
    }

    void RunMatrix(const TDocument& Doc)
    {
        Set("KALVETOR_ELZAB_TIMEOUT_MS", u"20"_qs);
        Set("KALVETOR_ELZAB_FAULT", {});
        // A clean print counts the calls that reach the printer.
        const qsizetype Before = Journal().size();
        QString Error;
        const std::optional<TAnswer> Clean = TBench().Print(Doc, 1, Error);
        ASSERT_TRUE(Clean && Clean->Ok) << Error.toStdString() << (Clean ? Clean->Text.toStdString() : "");
        const QStringList Calls = Journal().mid(Before);
        const int Count = int(std::count_if(Calls.begin(), Calls.end(), ReachesThePrinter));
        ASSERT_GT(Count, 5);

        TTally Tally;
        for (const QString& Fault : Faults()) {
            for (int At = 1; At <= Count; ++At) {
                const QString Where = u"%1 at call %2: "_qs.arg(Fault).arg(At);
                const qsizetype Start = Paper().size();
                TBench B;
                Set("KALVETOR_ELZAB_FAULT", u"%1:%2"_qs.arg(Fault).arg(At));
                const std::optional<TAnswer> First = B.Print(Doc, 1, Error);
                ASSERT_TRUE(First) << (Where + Error).toStdString();
                ++Tally[Fault][OutcomeOf(*First)];
                QString Number;
                QStringList Printed = PrintedSince(Start, Number);
                QString Wrong = JudgeFirst(*First, int(Printed.size()), Number, std::nullopt);
                if (Wrong.isEmpty() && !First->Ok) {
                    Set("KALVETOR_ELZAB_FAULT", {});
                    const std::optional<TAnswer> Again = B.Print(Doc, 2, Error);
                    Printed = PrintedSince(Start, Number);
                    Wrong = Again ? JudgeRetry(*Again, int(Printed.size()), Number) : Error;
                }
                if (Wrong.isEmpty() && Printed != QStringList { Doc.Total })
                    Wrong = u"the paper holds documents of "_qs + Printed.join(u", "_qs);
                EXPECT_TRUE(Wrong.isEmpty()) << (Where + Wrong).toStdString();
                Set("KALVETOR_ELZAB_FAULT", {});
            }
        }
        QString Summary = u"Elzab %1: %2 calls x %3 faults ="_qs.arg(QLatin1String(Doc.Name))
                              .arg(Count)
                              .arg(Faults().size());
        Summary += TallyText(Faults(), Tally);
        std::printf("%s\n", qPrintable(Summary));
    }
};
}

TEST_F(ElzabFaultMatrix, ReceiptPageHearsWhatThePrinterMadeWhateverTheFault)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    RunMatrix(Document(false));
}

TEST_F(ElzabFaultMatrix, InvoicePageHearsWhatThePrinterMadeWhateverTheFault)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    RunMatrix(Document(true));
}
