// The fault matrix over the Farex library stand-in: every call of a
// receipt's and an invoice's print meets each of the seven faults in turn
// (support/FaultMatrix.h). The stand-in lives in this process, so the
// cells run one after another, each on a blank device.

#include "FarexBench.h"
#include "core/ProgramFolder.h"
#include "fiscal/flows/FiscalFlows.h"
#include "settings/UISettings.h"
#include "support/FaultMatrix.h"
#include "support/RecordingFiscalPage.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace FaultMatrix;

namespace
{
// One value of the stand-in's state file.
QString State(const QString& Key)
{
    QFile File(ProgramFolder() + u"/fprnuser-state.txt"_qs);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& Line : File.readAll().split('\n'))
        if (Line.startsWith(Key.toUtf8() + '='))
            return QString::fromUtf8(Line.mid(Key.size() + 1));
    return {};
}

// Calls of the printer carried out by the stand-in (its journal has them
// all; opening and closing the port are the library's own).
int PrinterCalls()
{
    const QStringList Calls = TFarexBench::Calls();
    return int(std::count_if(Calls.begin(), Calls.end(), [](const QString& Call) {
        return !Call.startsWith(u"OpenFPrn"_qs) && !Call.startsWith(u"CloseFPrn"_qs);
    }));
}

// One print through the page's flow on the bench's fiscalizer.
std::optional<TAnswer> Print(TFarexBench& B, const TDocument& Doc, int Id, QString& Error)
{
    TUISettings Settings;
    Settings.SetValue(u"/fiscal/port"_qs, u"COM2"_qs);
    Settings.SetValue(u"/fiscal/protocol"_qs, u"Farex"_qs);
    TRecordingFiscalPage Page;
    TFiscalFlows Flows(B.Fiscalizer, Settings, Page);
    Flows.PrintReceipt(Id, Doc.Xml);
    return TheAnswer(Page.Calls, Error);
}

// The number of the last receipt on the paper.
QString LastNumber(const QString& Paper)
{
    static const QRegularExpression Nr(u"NR PARAGONU (\\d+)"_qs);
    QString Number;
    for (const QRegularExpressionMatch& M : Nr.globalMatch(Paper))
        Number = QString::number(M.captured(1).toLongLong());
    return Number;
}

void RunMatrix(const TDocument& Doc)
{
    // A clean print counts the calls that reach the printer.
    int Count = 0;
    {
        TFarexBench B;
        QString Error;
        const std::optional<TAnswer> Clean = Print(B, Doc, 1, Error);
        ASSERT_TRUE(Clean && Clean->Ok) << Error.toStdString() << (Clean ? Clean->Text.toStdString() : "");
        Count = PrinterCalls();
    }
    ASSERT_GT(Count, 5);

    TTally Tally;
    for (const QString& Fault : Faults()) {
        for (int At = 1; At <= Count; ++At) {
            const QString Where = u"%1 at call %2: "_qs.arg(Fault).arg(At);
            TFarexBench B;
            TFarexBench::Control(u"timeout 20\nfault %1 %2\n"_qs.arg(Fault).arg(At));
            QString Error;
            const std::optional<TAnswer> First = Print(B, Doc, 1, Error);
            ASSERT_TRUE(First) << (Where + Error).toStdString();
            ++Tally[Fault][OutcomeOf(*First)];
            // A refusal of every later call of the same name refuses the
            // cancel too; nothing can close what stays open then.
            const bool OpenLeft = State(u"open"_qs) == u"1"_qs && Fault != u"refuse-always"_qs;
            QString Wrong = JudgeFirst(*First, State(u"receipt"_qs).toInt(), State(u"receipt"_qs), OpenLeft);
            if (Wrong.isEmpty() && !First->Ok) {
                TFarexBench::Control({});
                const std::optional<TAnswer> Again = Print(B, Doc, 2, Error);
                Wrong
                    = Again ? JudgeRetry(*Again, State(u"receipt"_qs).toInt(), State(u"receipt"_qs)) : Error;
                if (Wrong.isEmpty() && State(u"open"_qs) == u"1"_qs)
                    Wrong = u"printing again left a receipt open"_qs;
            }
            if (Wrong.isEmpty())
                Wrong = JudgePaper(TFarexBench::Paper(), Doc);
            if (Wrong.isEmpty() && LastNumber(TFarexBench::Paper()) != State(u"receipt"_qs))
                Wrong = u"the paper's number is not the device's"_qs;
            EXPECT_TRUE(Wrong.isEmpty()) << (Where + Wrong).toStdString();
        }
    }
    QString Summary
        = u"Farex %1: %2 calls x %3 faults ="_qs.arg(QLatin1String(Doc.Name)).arg(Count).arg(Faults().size());
    Summary += TallyText(Faults(), Tally);
    std::printf("%s\n", qPrintable(Summary));
}
}

TEST(FarexFaultMatrix, ReceiptPageHearsWhatThePrinterMadeWhateverTheFault)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    RunMatrix(Document(false));
}

TEST(FarexFaultMatrix, InvoicePageHearsWhatThePrinterMadeWhateverTheFault)
{
    BESIDE_LIBRARY(TLibrary::StandIn);
    RunMatrix(Document(true));
}
