// The fault matrix over the simulated families (Thermal, Emar, Posnet,
// Novitus XML), each over TCP and over a pseudo-terminal: every command of
// a receipt and of an invoice meets each of the seven faults in turn, and
// the page's answer is held against what the device made (see
// support/FaultMatrix.h). The cells of one family, link and document run
// side by side, each with its own simulator and fiscalizer.

#include "support/FaultMatrix.h"
#include "fiscal/DocumentClock.h"
#include "fiscal/Fiscalizer.h"
#include "fiscal/ReadRetryBudget.h"
#include "fiscal/flows/FiscalFlows.h"
#include "settings/UISettings.h"
#include "sim/SimulatorThread.h"
#include "support/RecordingFiscalPage.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace FaultMatrix;

namespace
{

struct TFamily {
    const char* Name;
    const char* Protocol; // as the settings name it
    const char* SimProtocol; // as the simulator names it
};

const TFamily Families[] = {
    { "Thermal", "Thermal", "thermal" },
    { "Emar", "Emar", "emar" },
    { "Posnet", "Posnet", "posnet" },
    { "NovitusXML", "Novitus XML", "novitus" },
};

enum class TLink { Tcp, Pty };

// Short waits, so a cell of a silent printer ends in about two seconds:
// answers are waited for 240 × 2 ms, a document's own work may take 1.2 s
// plus its wire time, reading its outcome 0.6 s more. They belong to the
// thread that prints.
void ShortWaits()
{
    SetBaseRetryDelayMs(2);
    TDocumentClock::SetAllowanceMs(1200);
    TDocumentClock::SetReserveMs(600);
}

// The usual waits, for printing again on a printer that works.
void UsualWaits()
{
    SetBaseRetryDelayMs(DefaultRetryDelayMs);
    TDocumentClock::ResetTimes();
}

// A fresh simulated device of the family behind the link, and the page's
// print flow set up for it.
struct TBench {
    TBench(const TFamily& Family, TLink Link)
        : Sim(QString::fromLatin1(Family.SimProtocol))
    {
        QString Port;
        if (Link == TLink::Tcp) {
            Port = Sim.ListenTcp();
        } else {
            Port = Dir.filePath(u"printer"_qs);
            Sim.OpenPty(Port);
        }
        Settings.SetValue(u"/fiscal/port"_qs, Port);
        Settings.SetValue(u"/fiscal/protocol"_qs, QString::fromLatin1(Family.Protocol));
    }

    // The page's answer to one print of Doc; Error says what went wrong
    // around it (no answer, two answers, too late).
    std::optional<TAnswer> Print(const TDocument& Doc, int Id, QString& Error)
    {
        Page.Calls.clear();
        QElapsedTimer Clock;
        Clock.start();
        Flows.PrintReceipt(Id, Doc.Xml);
        const qint64 Elapsed = Clock.elapsed();
        // The deadline as the document's bytes set it; the slack is for a
        // machine busy with other tests.
        const qint64 Deadline = Fiscalizer.DocumentClock().DeadlineMs() + 1500;
        if (Elapsed > Deadline)
            Error = u"the page heard after %1 ms, the deadline was %2 ms"_qs.arg(Elapsed).arg(Deadline);
        QString Missing;
        const std::optional<TAnswer> Answer = TheAnswer(Page.Calls, Missing);
        if (!Missing.isEmpty())
            Error = Missing;
        return Answer;
    }

    // One name=value of the device's status.
    QString Status(const QString& Name)
    {
        static const QRegularExpression Pair(u"(\\w+)=(\\S*)"_qs);
        const QString Line = Sim.Control(u"status"_qs);
        for (const QRegularExpressionMatch& M : Pair.globalMatch(Line))
            if (M.captured(1) == Name)
                return M.captured(2);
        return {};
    }

    QTemporaryDir Dir;
    TSimulatorThread Sim;
    TUISettings Settings;
    TmtFiscalizer Fiscalizer;
    TRecordingFiscalPage Page;
    TFiscalFlows Flows { Fiscalizer, Settings, Page };
};

struct TCase {
    int Family;
    TLink Link;
    bool Invoice;
};

std::string CaseName(const TCase& C)
{
    return std::string(Families[C.Family].Name) + (C.Link == TLink::Tcp ? "OverTcp" : "OverPty")
        + (C.Invoice ? "Invoice" : "Receipt");
}

struct TCellResult {
    QString Failure;
    QString Outcome; // "printed", "not printed", "unknown"
};

// One cell: the document printed while command At meets Fault, then
// printed again after a false; every check of the matrix on the way.
TCellResult RunCell(const TCase& C, const QString& Fault, int At)
{
    ShortWaits();
    const TDocument& Doc = Document(C.Invoice);
    const QString Counter = C.Invoice ? u"invoice"_qs : u"receipt"_qs;
    TBench B(Families[C.Family], C.Link);
    TCellResult Result;
    const QString Where = u"%1 at command %2: "_qs.arg(Fault).arg(At);
    if (!B.Sim.Control(u"fault %1 %2"_qs.arg(Fault).arg(At)).startsWith(u"ok"_qs))
        return { Where + u"the simulator refused the fault"_qs, {} };

    QString Error;
    const std::optional<TAnswer> First = B.Print(Doc, 1, Error);
    if (!First)
        return { Where + Error, {} };
    Result.Outcome = OutcomeOf(*First);
    // A device that refuses a command always refuses the cancel too when it
    // goes by the same name (Thermal's "$e", Novitus's "receipt"): then
    // nothing can close what stays open, and printing again must cope.
    const bool OpenLeft = B.Status(u"document"_qs) != u"none"_qs && Fault != u"refuse-always"_qs;
    QString Wrong = JudgeFirst(*First, B.Status(Counter).toInt(), B.Status(Counter), OpenLeft);
    if (Wrong.isEmpty())
        Wrong = Error;
    if (Wrong.isEmpty() && !First->Ok) {
        // The printer works again; the cashier prints the same document.
        UsualWaits();
        B.Sim.Control(u"reset"_qs);
        const std::optional<TAnswer> Again = B.Print(Doc, 2, Error);
        Wrong = Again ? JudgeRetry(*Again, B.Status(Counter).toInt(), B.Status(Counter)) : Error;
        if (Wrong.isEmpty() && B.Status(u"document"_qs) != u"none"_qs)
            Wrong = u"printing again left a document open"_qs;
    }
    B.Sim.SwitchOff();
    if (Wrong.isEmpty())
        Wrong = JudgePaper(B.Sim.Paper(), Doc);
    if (!Wrong.isEmpty())
        Result.Failure = Where + Wrong;
    return Result;
}

class FaultMatrix : public testing::TestWithParam<TCase>
{
};

TEST_P(FaultMatrix, PageHearsWhatTheDeviceMadeWhateverTheFault)
{
    const TCase C = GetParam();
    const TDocument& Doc = Document(C.Invoice);

    // A clean print counts the document's commands, queries included.
    int Commands = 0;
    {
        ShortWaits();
        TBench B(Families[C.Family], C.Link);
        QString Error;
        const std::optional<TAnswer> Answer = B.Print(Doc, 1, Error);
        ASSERT_TRUE(Answer && Answer->Ok)
            << Error.toStdString() << (Answer ? Answer->Text.toStdString() : "");
        Commands = B.Status(u"commands"_qs).toInt();
        UsualWaits();
    }
    ASSERT_GT(Commands, 5);

    struct TCell {
        QString Fault;
        int At;
    };
    // Besides the seven: answers cut short, and answers without end.
    const QStringList Kinds = Faults() + QStringList { u"truncate"_qs, u"flood"_qs };
    std::vector<TCell> Cells;
    for (const QString& Fault : Kinds)
        for (int At = 1; At <= Commands; ++At)
            Cells.push_back({ Fault, At });

    // Cells mostly wait for the printer; eight at a time keep two cores
    // far from busy.
    std::atomic<size_t> Next = 0;
    std::mutex Lock;
    std::vector<QString> Failures;
    TTally Tally;
    std::vector<std::thread> Workers;
    QElapsedTimer Clock;
    Clock.start();
    for (int W = 0; W < 8; ++W)
        Workers.emplace_back([&] {
            for (size_t I = Next++; I < Cells.size(); I = Next++) {
                const TCellResult R = RunCell(C, Cells[I].Fault, Cells[I].At);
                std::lock_guard Guard(Lock);
                if (!R.Failure.isEmpty())
                    Failures.push_back(R.Failure);
                ++Tally[Cells[I].Fault][R.Outcome];
            }
        });
    for (std::thread& W : Workers)
        W.join();

    for (const QString& F : Failures)
        ADD_FAILURE() << F.toStdString();
    QString Summary
        = u"%1: %2 commands x %3 faults = %4 cells in %5 s;"_qs.arg(QString::fromStdString(CaseName(C)))
              .arg(Commands)
              .arg(Kinds.size())
              .arg(Cells.size())
              .arg(double(Clock.elapsed()) / 1000, 0, 'f', 1);
    Summary += TallyText(Kinds, Tally);
    std::printf("%s\n", qPrintable(Summary));
}

std::vector<TCase> AllCases()
{
    std::vector<TCase> Cases;
    for (int F = 0; F < int(std::size(Families)); ++F)
        for (TLink L : { TLink::Tcp, TLink::Pty })
            for (bool Invoice : { false, true })
                Cases.push_back({ F, L, Invoice });
    return Cases;
}

INSTANTIATE_TEST_SUITE_P(FamilyLinkDocument, FaultMatrix, testing::ValuesIn(AllCases()),
    [](const testing::TestParamInfo<TCase>& Info) { return CaseName(Info.param); });

} // namespace
