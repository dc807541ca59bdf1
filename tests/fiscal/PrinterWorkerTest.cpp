// The printer worker and the page proxy: the flows on the worker's thread
// give the page the calls they give it on the window's thread, in the same
// order; jobs run one at a time in the order handed in; a document id is
// not printed twice at once; closing down lets the running job end.

#include "core/Exception.h"
#include "fiscal/flows/FiscalFlows.h"
#include "fiscal/flows/MarshalledFiscalPage.h"
#include "fiscal/worker/PrinterWorker.h"
#include "settings/UISettings.h"
#include "sim/SimulatorThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {
// Every call with the thread it was made on; thread-safe, so a test can
// also see calls made where they should not be.
class TThreadPage : public IFiscalPage {
public:
    void RunScript(const QString& Script) override { Add(u"script "_qs + Script); }
    void ShowError(const QString& Title, const QString& Message) override
    {
        Add(u"error "_qs + Title + u": "_qs + Message);
    }
    void ShowSuccess(const QString& Title, const QString& Message) override
    {
        Add(u"success "_qs + Title + u": "_qs + Message);
    }
    void ShowLoader(const QString& Text) override { Add(u"loader "_qs + Text); }
    void HideLoader() override { Add(u"hide loader"_qs); }
    void Inform(const QString& Text) override
    {
        Add(u"inform "_qs + Text);
        if (OnInform)
            OnInform();
    }
    void ConsoleLog(const QString& Text) override { Add(u"console "_qs + Text); }

    void Add(const QString& Call)
    {
        const std::lock_guard Guard(Lock);
        Calls << Call;
        Threads.insert(QThread::currentThread());
    }
    QStringList Taken()
    {
        const std::lock_guard Guard(Lock);
        return Calls;
    }

    std::function<void()> OnInform;
    std::mutex Lock;
    QStringList Calls;
    QSet<QThread*> Threads;
};

// Runs the window's event loop until Done holds (or 30 s have passed).
bool ServeUntil(const std::function<bool()>& Done)
{
    QElapsedTimer Clock;
    Clock.start();
    while (!Done() && Clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

QString Receipt(const QString& Number, const QString& Name)
{
    return u"<dokument><table name=\"dk_faktury\"><row><field name=\"id_dt\">2</field><field name=\"nrdok\">"_qs +
           Number + u"</field></row></table><table name=\"dk_faktury_pr\"><row><field name=\"nazwa\">"_qs + Name +
           u"</field><field name=\"sztuk\">1</field><field name=\"s_cena_brutto\">2.50</field>"
           "<field name=\"stawka_symbol\">A</field></row></table></dokument>"_qs;
}

// The commands of the page, each as the window hands it over; with
// Refused the printer refuses the payment (a message box, then the loader
// goes).
const struct {
    const char* Name;
    std::function<void(TFiscalFlows&)> Run;
    bool Refused = false;
} Commands[] = {
    {"receipt", [](TFiscalFlows& F) { F.PrintReceipt(7, Receipt(u"PA/7"_qs, u"Mleko"_qs)); }},
    {"not a document", [](TFiscalFlows& F) { F.PrintReceipt(8, u"<dokument>"_qs); }},
    {"settings test", [](TFiscalFlows& F) { F.TestFiscalSettings(); }},
    {"test receipt", [](TFiscalFlows& F) { F.PrintTestReceipt(); }},
    {"daily report", [](TFiscalFlows& F) { F.PrintDailyReport(); }},
    {"test receipt refused", [](TFiscalFlows& F) { F.PrintTestReceipt(); }, true},
};

// A Thermal printer simulated behind loopback TCP, and the settings that
// point at it.
struct TPrinter {
    TPrinter() : Sim(u"thermal"_qs)
    {
        Settings.SetValue(u"/fiscal/protocol"_qs, u"Thermal"_qs);
        Settings.SetValue(u"/fiscal/port"_qs, Sim.ListenTcp());
    }
    TSimulatorThread Sim;
    TUISettings Settings;
};
}

TEST(PrinterWorker, PageGetsTheSameCallsInTheSameOrderAsOnTheWindowsThread)
{
    // Each command once on this thread, as the window ran them, and once on
    // the worker, each on a fresh printer, so numbers and texts agree.
    TPrinter Direct;
    TThreadPage DirectPage;
    TmtFiscalizer Fiscalizer;
    Fiscalizer.SetOnLog([&DirectPage](const QString& Text) { DirectPage.ConsoleLog(Text); });
    TFiscalFlows Flows(Fiscalizer, Direct.Settings, DirectPage);

    TPrinter Threaded;
    TThreadPage WindowPage;
    QObject Window;
    const auto Marshalled = std::make_shared<TMarshalledFiscalPage>(WindowPage, &Window);
    TPrinterWorker Worker;

    std::atomic<int> Finished = 0;
    QObject::connect(&Worker, &TPrinterWorker::JobFinished, &Window, [&] { ++Finished; });
    // The two printers listen on different ports, and their clocks tell
    // the moment of each report.
    static const QRegularExpression Port(u"127\\.0\\.0\\.1:\\d+"_qs);
    static const QRegularExpression Clock(u"\\d{4}/\\d\\d/\\d\\d/\\d\\d/\\d\\d/\\d\\d"_qs);
    const auto Calls = [](QStringList List) {
        return List.replaceInStrings(Port, u"PORT"_qs).replaceInStrings(Clock, u"TIME"_qs).join(u'\n').toStdString();
    };
    for (const auto& Command : Commands) {
        for (TSimulatorThread* Sim : {&Direct.Sim, &Threaded.Sim})
            ASSERT_TRUE(Sim->Control(Command.Refused ? u"fail $b 18"_qs : u"fail $b 0"_qs).startsWith(u"ok"_qs));
        DirectPage.Calls.clear();
        Command.Run(Flows);

        WindowPage.Calls.clear();
        const int Before = Finished;
        Worker.Submit({Marshalled, Threaded.Settings.AsJSON(), {}, [&](TFiscalFlows& F, TmtFiscalizer&) {
                           Command.Run(F);
                       }});
        ASSERT_TRUE(ServeUntil([&] { return Finished > Before; })) << Command.Name;

        EXPECT_EQ(Calls(WindowPage.Taken()), Calls(DirectPage.Calls)) << Command.Name;
        EXPECT_FALSE(DirectPage.Calls.filter(u"console "_qs).isEmpty()) << Command.Name;
        EXPECT_EQ(DirectPage.Calls.filter(u"inform "_qs).size(), Command.Refused ? 1 : 0) << Command.Name;
    }
    // Every call reached the page on the window's thread.
    EXPECT_EQ(WindowPage.Threads, QSet<QThread*>{QThread::currentThread()});
    EXPECT_EQ(Threaded.Sim.Printed(), Direct.Sim.Printed());
    Marshalled->Detach();
}

TEST(PrinterWorker, TwoDocumentsHandedInAtOnceArePrintedWholeOneAfterTheOther)
{
    TPrinter Printer;
    const auto Page = std::make_shared<TThreadPage>();
    TPrinterWorker Worker;
    // Two windows' threads hand in a receipt each at the same moment.
    std::latch Together(2);
    const auto HandIn = [&](int Id, const QString& Name) {
        Together.arrive_and_wait();
        const QString Xml = Receipt(u"PA/%1"_qs.arg(Id), Name);
        Worker.Submit({Page, Printer.Settings.AsJSON(), u"receipt %1"_qs.arg(Id),
                       [Id, Xml](TFiscalFlows& F, TmtFiscalizer&) { F.PrintReceipt(Id, Xml); }});
    };
    std::thread A(HandIn, 1, u"Chleb"_qs);
    std::thread B(HandIn, 2, u"Mleko"_qs);
    A.join();
    B.join();
    Worker.WaitUntilIdle();

    const QStringList Answers = Page->Taken().filter(u"script receiptPrinted"_qs);
    ASSERT_EQ(Answers.size(), 2) << Page->Taken().join(u'\n').toStdString();
    for (const QString& Answer : Answers)
        EXPECT_TRUE(Answer.contains(u",true,"_qs)) << Answer.toStdString();
    // On paper: one receipt, its closing, then the other.
    const QString Paper = Printer.Sim.Paper();
    static const QRegularExpression Order(u"PARAGON FISKALNY.*(Chleb|Mleko).*PA/\\d.*PARAGON FISKALNY.*(Chleb|Mleko).*PA/\\d"_qs,
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto Match = Order.match(Paper);
    ASSERT_TRUE(Match.hasMatch()) << Paper.toStdString();
    EXPECT_NE(Match.captured(1), Match.captured(2));
    EXPECT_EQ(Printer.Sim.Printed(), 2);
}

TEST(PrinterWorker, JobsRunOneAtATimeOnOneThreadInTheOrderHandedIn)
{
    const auto Page = std::make_shared<TThreadPage>();
    TPrinterWorker Worker;
    std::mutex Lock;
    QList<int> HandedIn;
    QList<int> Ran;
    QSet<QThread*> Threads;
    std::atomic<int> Running = 0;
    std::atomic<bool> Overlap = false;
    const auto HandIn = [&](int First) {
        for (int I = First; I < First + 50; ++I) {
            // Recorded under the same lock as the submission, so HandedIn
            // is the order the worker received.
            const std::lock_guard Guard(Lock);
            HandedIn << I;
            Worker.Submit({Page, u"{}"_qs, {}, [&, I](TFiscalFlows&, TmtFiscalizer&) {
                               Overlap = Overlap || ++Running > 1;
                               {
                                   const std::lock_guard G(Lock);
                                   Ran << I;
                                   Threads.insert(QThread::currentThread());
                               }
                               --Running;
                           }});
        }
    };
    std::thread A(HandIn, 0);
    std::thread B(HandIn, 1000);
    A.join();
    B.join();
    Worker.WaitUntilIdle();
    EXPECT_EQ(Ran, HandedIn);
    EXPECT_FALSE(Overlap);
    ASSERT_EQ(Threads.size(), 1);
    EXPECT_NE(*Threads.begin(), QThread::currentThread());
    EXPECT_EQ(Worker.Pending(), 0);
}

TEST(PrinterWorker, ADocumentIdIsRefusedWhileItWaitsOrPrints)
{
    const auto Page = std::make_shared<TThreadPage>();
    TPrinterWorker Worker;
    std::binary_semaphore Started(0), Release(0);
    std::atomic<int> Printed = 0;
    const auto Print = [&](bool Hold) {
        return [&, Hold](TFiscalFlows&, TmtFiscalizer&) {
            if (Hold) {
                Started.release();
                Release.acquire();
            }
            ++Printed;
        };
    };
    using A = TPrinterWorker::TAccepted;
    EXPECT_EQ(Worker.Submit({Page, u"{}"_qs, u"receipt 7"_qs, Print(true)}), A::Queued);
    Started.acquire();
    EXPECT_EQ(Worker.Submit({Page, u"{}"_qs, u"receipt 7"_qs, Print(false)}), A::Duplicate);   // printing
    EXPECT_EQ(Worker.Submit({Page, u"{}"_qs, u"receipt 8"_qs, Print(false)}), A::Queued);
    EXPECT_EQ(Worker.Submit({Page, u"{}"_qs, u"receipt 8"_qs, Print(false)}), A::Duplicate);   // waiting
    EXPECT_EQ(Worker.Submit({Page, u"{}"_qs, QString(), Print(false)}), A::Queued);
    EXPECT_EQ(Worker.Submit({Page, u"{}"_qs, QString(), Print(false)}), A::Queued);            // no id: each runs
    EXPECT_EQ(Worker.Pending(), 4);
    Release.release();
    Worker.WaitUntilIdle();
    EXPECT_EQ(Printed, 4);
    // Once answered, the same id may be printed again (after "not printed"
    // printing again is how the page retries).
    EXPECT_EQ(Worker.Submit({Page, u"{}"_qs, u"receipt 7"_qs, Print(false)}), A::Queued);
    Worker.WaitUntilIdle();
    EXPECT_EQ(Printed, 5);
}

TEST(PrinterWorker, AnErrorTheWorkDidNotHandleReachesThePageAndTheWorkerGoesOn)
{
    const auto Page = std::make_shared<TThreadPage>();
    TPrinterWorker Worker;
    Worker.Submit({Page, u"{}"_qs, {}, [](TFiscalFlows&, TmtFiscalizer&) { throw Exception(u"Brak papieru"_qs); }});
    Worker.Submit({Page, u"[1]"_qs, {}, [](TFiscalFlows&, TmtFiscalizer&) { FAIL() << "ran with broken settings"; }});
    Worker.Submit({Page, u"{}"_qs, {}, [&](TFiscalFlows&, TmtFiscalizer&) { Page->Add(u"next"_qs); }});
    Worker.WaitUntilIdle();
    const QStringList Calls = Page->Taken();
    ASSERT_EQ(Calls.size(), 3) << Calls.join(u'\n').toStdString();
    EXPECT_EQ(Calls.at(0), u"error Błąd: Brak papieru"_qs);
    EXPECT_TRUE(Calls.at(1).startsWith(u"error Błąd: "_qs));
    EXPECT_EQ(Calls.at(2), u"next"_qs);
}

TEST(PrinterWorker, EndingTheWorkerLetsTheRunningJobFinishAndDropsTheWaiting)
{
    const auto Page = std::make_shared<TThreadPage>();
    std::binary_semaphore Started(0);
    std::atomic<bool> FirstDone = false, SecondRan = false;
    {
        TPrinterWorker Worker;
        Worker.Submit({Page, u"{}"_qs, {}, [&](TFiscalFlows&, TmtFiscalizer&) {
                           Started.release();
                           QThread::msleep(200);
                           FirstDone = true;
                       }});
        Worker.Submit({Page, u"{}"_qs, {}, [&](TFiscalFlows&, TmtFiscalizer&) { SecondRan = true; }});
        Started.acquire();
    }
    EXPECT_TRUE(FirstDone);
    EXPECT_FALSE(SecondRan);
}

TEST(MarshalledFiscalPage, CallsReachTheWindowsThreadInOrderAndAMessageBoxWaitsForItsAnswer)
{
    TThreadPage Target;
    QObject Window;
    TMarshalledFiscalPage Page(Target, &Window);
    std::atomic<bool> Answered = false;
    std::atomic<bool> ReturnedEarly = false;
    Target.OnInform = [&] {
        // The box is open on the window's thread; the flow is still waiting.
        QThread::msleep(50);
        Answered = true;
    };
    std::thread Flow([&] {
        Page.ShowLoader(u"Trwa wydruk"_qs);
        Page.Inform(u"Błąd wydruku"_qs);
        ReturnedEarly = !Answered;
        Page.HideLoader();
    });
    ASSERT_TRUE(ServeUntil([&] { return Target.Taken().size() == 3; }));
    Flow.join();
    EXPECT_FALSE(ReturnedEarly);
    EXPECT_EQ(Target.Taken(), (QStringList{u"loader Trwa wydruk"_qs, u"inform Błąd wydruku"_qs, u"hide loader"_qs}));
    EXPECT_EQ(Target.Threads, QSet<QThread*>{QThread::currentThread()});
}

TEST(MarshalledFiscalPage, ADetachedPageReleasesAWaitingMessageBoxAndDropsLaterCalls)
{
    TThreadPage Target;
    auto Window = std::make_unique<QObject>();
    TMarshalledFiscalPage Page(Target, Window.get());
    std::binary_semaphore Asking(0);
    std::atomic<bool> Returned = false;
    std::thread Flow([&] {
        Asking.release();
        Page.Inform(u"Błąd wydruku"_qs);
        Returned = true;
        Page.ConsoleLog(u"po zamknięciu"_qs);
    });
    Asking.acquire();
    // The window goes away without serving its queue.
    Page.Detach();
    Window.reset();
    Flow.join();
    EXPECT_TRUE(Returned);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Target.Taken().isEmpty());
}
