// The window's thread while a 20-line receipt prints to the printer
// simulator over a pseudo-terminal paced at 9600 baud. A timer ticks every
// 10 ms on that thread and keeps its worst lateness (the longest stall).
// Three cases alternate, each round:
//
// - nothing printing: the thread only ticks, as long as a receipt lasts;
// - on the window's thread: the flow runs there, as every fiscal command
//   once did (the stall is the whole receipt);
// - on the printer worker: the window's thread hands the command over and
//   gets the page's calls back through the marshalled page.
//
// Also set against each other: the receipt's time, from the command to the
// page's receiptPrinted call, on the worker and on the window's thread, and
// the page's calls, which must be the same in both.
//
//   bench_window_stall [--rounds N] [--protocol thermal|posnet|novitus]

#include "fiscal/Fiscalizer.h"
#include "fiscal/flows/FiscalFlows.h"
#include "fiscal/flows/MarshalledFiscalPage.h"
#include "fiscal/worker/PrinterWorker.h"
#include "settings/UISettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {
constexpr int TickMs = 10;
constexpr int Lines = 20;

[[noreturn]] void Fail(const QString& Text)
{
    throw std::runtime_error(Text.toStdString());
}

// The simulator program on a pseudo-terminal whose answers are paced at
// 9600 baud.
class TPacedSimulator {
public:
    TPacedSimulator(const QString& Protocol, const QString& Folder) : FPty(Folder + u"/printer"_qs)
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QCoreApplication::applicationDirPath() + u"/kalvetor-printer-sim"_qs,
                       {u"--protocol"_qs, Protocol, u"--pty"_qs, FPty, u"--baud"_qs, u"9600"_qs, u"--paper"_qs,
                        Folder + u"/paper.txt"_qs});
        for (;;) {
            if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(10000))
                Fail(u"the simulator did not start"_qs);
            if (FProcess.readLine().trimmed() == "ready")
                return;
        }
    }
    ~TPacedSimulator()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    const QString& Pty() const { return FPty; }

private:
    QString FPty;
    QProcess FProcess;
};

QString SalesDocument()
{
    QString Rows;
    for (int I = 1; I <= Lines; ++I)
        Rows += u"<row><field name=\"nazwa\">Towar numer %1</field><field name=\"sztuk\">2</field>"
                "<field name=\"s_cena_brutto\">1.25</field><field name=\"stawka_symbol\">A</field></row>"_qs.arg(I);
    return u"<dokument><table name=\"dk_faktury\"><row><field name=\"id_dt\">2</field>"
           "<field name=\"nrdok\">PA/1/2026</field><field name=\"forma_platnosci\">Gotówka</field></row></table>"
           "<table name=\"dk_faktury_pr\">"_qs +
           Rows + u"</table></dokument>"_qs;
}

// The page on the window's thread: keeps every call, and notes the moment
// the document's answer (or the connection error) arrives.
class TWindowPage : public IFiscalPage {
public:
    void RunScript(const QString& Script) override { Add(u"script "_qs + Script, Script.startsWith(u"receiptPrinted("_qs)); }
    void ShowError(const QString& Title, const QString& Message) override
    {
        Add(u"error "_qs + Title + u": "_qs + Message, true);
    }
    void ShowSuccess(const QString& Title, const QString& Message) override { Add(u"success "_qs + Title + Message); }
    void ShowLoader(const QString& Text) override { Add(u"loader "_qs + Text); }
    void HideLoader() override { Add(u"hide loader"_qs); }
    void Inform(const QString& Text) override { Add(u"inform "_qs + Text); }
    void ConsoleLog(const QString& Text) override { Add(u"console "_qs + Text); }

    void Reset(std::function<void()> Answered)
    {
        Calls.clear();
        FAnswered = std::move(Answered);
    }
    QStringList Calls;

private:
    void Add(const QString& Call, bool Answer = false)
    {
        Calls << Call;
        if (Answer && FAnswered)
            FAnswered();
    }
    std::function<void()> FAnswered;
};

// A 10 ms timer on this thread and its worst lateness.
class TStallMeter {
public:
    TStallMeter()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 Now = FClock.nsecsElapsed();
            FLongest = std::max(FLongest, Now - FLast - qint64(TickMs) * 1000000);
            FLast = Now;
        });
    }
    void Start()
    {
        FLongest = 0;
        FClock.start();
        FLast = 0;
        FTimer.start(TickMs);
    }
    // The longest stall in milliseconds.
    double Stop()
    {
        FTimer.stop();
        return double(FLongest) / 1e6;
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
};

struct TCase {
    double ReceiptMs = 0;
    double StallMs = 0;
};

// Runs the event loop while Start begins the work; ends a little after the
// page got its answer, so the tick after a blocked stretch is counted.
TCase Measure(TStallMeter& Meter, TWindowPage& Page, const std::function<void()>& Start)
{
    QEventLoop Loop;
    QElapsedTimer Clock;
    TCase Result;
    Page.Reset([&] {
        Result.ReceiptMs = double(Clock.nsecsElapsed()) / 1e6;
        QTimer::singleShot(3 * TickMs, &Loop, &QEventLoop::quit);
    });
    Meter.Start();
    QTimer::singleShot(5 * TickMs, &Loop, [&] {
        Clock.start();
        Start();
    });
    QTimer Limit;
    Limit.setSingleShot(true);
    QObject::connect(&Limit, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Limit.start(60000);
    Loop.exec();
    Result.StallMs = Meter.Stop();
    if (Result.ReceiptMs == 0)
        Fail(u"no answer within 60 s"_qs);
    return Result;
}

double Idle(TStallMeter& Meter, double Ms)
{
    QEventLoop Loop;
    Meter.Start();
    QTimer::singleShot(int(Ms), &Loop, &QEventLoop::quit);
    Loop.exec();
    return Meter.Stop();
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t N = Values.size();
    return N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

double Max(const std::vector<double>& Values)
{
    return *std::max_element(Values.begin(), Values.end());
}

// The calls with every number masked: the receipt number and the date in
// the answer differ from one receipt to the next.
QStringList Masked(QStringList Calls)
{
    static const QRegularExpression Digits(u"\\d+"_qs);
    for (QString& Call : Calls)
        Call.replace(Digits, u"#"_qs);
    return Calls;
}
}

int main(int argc, char** argv)
{
    // The drivers' debug lines (one per incomplete read) would bury the table.
    QLoggingCategory::setFilterRules(u"*.debug=false"_qs);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    const auto Option = [&](const QString& Name, const QString& Default) {
        const qsizetype At = Args.indexOf(Name);
        return At >= 0 && At + 1 < Args.size() ? Args.at(At + 1) : Default;
    };
    const int Rounds = std::max(1, Option(u"--rounds"_qs, u"3"_qs).toInt());
    const QString SimProtocol = Option(u"--protocol"_qs, u"thermal"_qs);
    const QString Protocol = SimProtocol == u"novitus"_qs ? u"Novitus XML"_qs : SimProtocol;

    try {
        QTemporaryDir Folder;
        TPacedSimulator Sim(SimProtocol, Folder.path());
        TUISettings Settings;
        Settings.SetValue(u"/fiscal/protocol"_qs, Protocol);
        Settings.SetValue(u"/fiscal/port"_qs, Sim.Pty());
        const QString Xml = SalesDocument();

        TWindowPage Page;
        TStallMeter Meter;
        // As the window once did: the fiscalizer and the flows on its thread.
        TmtFiscalizer Fiscalizer;
        Fiscalizer.SetOnLog([&Page](const QString& Text) { Page.ConsoleLog(Text); });
        TFiscalFlows Flows(Fiscalizer, Settings, Page);
        // As the window does now.
        TPrinterWorker Worker;
        QObject Window;
        const auto Marshalled = std::make_shared<TMarshalledFiscalPage>(Page, &Window);

        std::vector<double> IdleStall, OwnReceipt, OwnStall, WorkerReceipt, WorkerStall;
        QStringList OwnCalls, WorkerCalls;
        std::printf("20-line receipt, %s over a pseudo-terminal at 9600 baud; the window's thread ticks every "
                    "%d ms\n\n",
                    qPrintable(Protocol), TickMs);
        std::printf("  round  nothing printing   on the window's thread       on the printer worker\n");
        std::printf("         stall ms           receipt ms  stall ms         receipt ms  stall ms\n");
        for (int R = 1; R <= Rounds; ++R) {
            const TCase Own = Measure(Meter, Page, [&] { Flows.PrintReceipt(R, Xml); });
            OwnCalls = Page.Calls;
            const TCase Threaded = Measure(Meter, Page, [&] {
                Worker.Submit({Marshalled, Settings.AsJSON(), QString(),
                               [R, Xml](TFiscalFlows& F, TmtFiscalizer&) { F.PrintReceipt(R, Xml); }});
            });
            WorkerCalls = Page.Calls;
            const double Quiet = Idle(Meter, Own.ReceiptMs);
            for (const QStringList* Calls : {&OwnCalls, &WorkerCalls})
                if (!Calls->last().startsWith(u"script receiptPrinted(%1,true,"_qs.arg(R)))
                    Fail(u"the receipt was not printed: "_qs + Calls->last());
            if (Masked(OwnCalls) != Masked(WorkerCalls))
                Fail(u"the page's calls differ between the window's thread and the worker"_qs);
            IdleStall.push_back(Quiet);
            OwnReceipt.push_back(Own.ReceiptMs);
            OwnStall.push_back(Own.StallMs);
            WorkerReceipt.push_back(Threaded.ReceiptMs);
            WorkerStall.push_back(Threaded.StallMs);
            std::printf("  %5d  %8.1f           %10.1f  %8.1f         %10.1f  %8.1f\n", R, Quiet, Own.ReceiptMs,
                        Own.StallMs, Threaded.ReceiptMs, Threaded.StallMs);
        }
        Marshalled->Detach();

        const double Ratio = Median(WorkerReceipt) / Median(OwnReceipt);
        std::printf("\n  median   %8.1f           %10.1f  %8.1f         %10.1f  %8.1f\n", Median(IdleStall),
                    Median(OwnReceipt), Median(OwnStall), Median(WorkerReceipt), Median(WorkerStall));
        std::printf("\nThe page received the same %lld calls in the same order both ways.\n",
                    static_cast<long long>(WorkerCalls.size()));
        std::printf("Longest stall while the worker printed: median %.1f ms, worst round %.1f ms (goal <= 50);\n"
                    "with nothing printing: median %.1f ms, worst round %.1f ms (the machine's own).\n",
                    Median(WorkerStall), Max(WorkerStall), Median(IdleStall), Max(IdleStall));
        std::printf("Receipt on the worker / on the window's thread (medians): %.3f (goal <= 1.02).\n", Ratio);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "bench_window_stall: %s\n", E.what());
        return 1;
    }
    return 0;
}
