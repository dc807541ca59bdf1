#include "fiscal/worker/PrinterWorker.h"

#include "core/Exception.h"
#include "fiscal/flows/FiscalFlows.h"

#include <QThread>

TPrinterWorker::TPrinterWorker(TmtFiscalizer::TDriverFactory Factory, const QString& JournalPath)
{
    if (Factory)
        FFiscalizer.SetDriverFactory(std::move(Factory));
    FFiscalizer.UseJournal(JournalPath);
    // Set once, as a window sets it: setting it again would take the
    // "[FISCALIZER] " prefix off the lines of a printer still connected.
    // The lines reach the console of the page whose job is running.
    FFiscalizer.SetOnLog([this](const QString& Text) {
        if (FPage)
            FPage->ConsoleLog(Text);
    });
    FThread = QThread::create([this] { Run(); });
    FThread->setObjectName(u"printer"_qs);
    FThread->start();
}

TPrinterWorker::~TPrinterWorker()
{
    {
        const std::lock_guard Guard(FLock);
        FStopping = true;
        FQueue.clear();
    }
    FChanged.notify_all();
    FThread->wait();
    delete FThread;
}

TPrinterWorker::TAccepted TPrinterWorker::Submit(TJob Job)
{
    {
        const std::lock_guard Guard(FLock);
        if (!Job.Key.isEmpty()) {
            bool Known = FRunning && FRunningKey == Job.Key;
            for (const TJob& Waiting : FQueue)
                Known = Known || Waiting.Key == Job.Key;
            if (Known)
                return TAccepted::Duplicate;
        }
        FQueue.push_back(std::move(Job));
    }
    FChanged.notify_all();
    return TAccepted::Queued;
}

int TPrinterWorker::Pending() const
{
    const std::lock_guard Guard(FLock);
    return int(FQueue.size()) + (FRunning ? 1 : 0);
}

void TPrinterWorker::WaitUntilIdle()
{
    std::unique_lock Guard(FLock);
    FChanged.wait(Guard, [this] { return FQueue.empty() && !FRunning; });
}

void TPrinterWorker::Run()
{
    for (;;) {
        TJob Job;
        {
            std::unique_lock Guard(FLock);
            FChanged.wait(Guard, [this] { return FStopping || !FQueue.empty(); });
            if (FStopping)
                break;
            Job = std::move(FQueue.front());
            FQueue.pop_front();
            FRunning = true;
            FRunningKey = Job.Key;
        }
        RunJob(Job);
        bool NowIdle = false;
        {
            const std::lock_guard Guard(FLock);
            FRunning = false;
            FRunningKey.clear();
            NowIdle = FQueue.empty();
        }
        FChanged.notify_all();
        emit JobFinished(Job.Key);
        if (NowIdle)
            emit Idle();
    }
    // The driver and its link, and the journal's connection, were made on
    // this thread and end on it.
    try {
        FFiscalizer.Disconnect();
    } catch (...) {
        // Nothing is left to tell: the program is ending.
    }
    FFiscalizer.CloseJournal();
}

void TPrinterWorker::RunJob(TJob& Job)
{
    IFiscalPage& Page = *Job.Page;
    FPage = &Page;
    // As a window's command queue does with a failure the performing code
    // did not report: the page is told, and the program goes on.
    const auto Failed = [&Page](const QString& Text) {
        qWarning("printer job failed: %s", qUtf8Printable(Text));
        Page.ShowError(u"Błąd"_qs, Text);
    };
    try {
        FSettings.LoadFromJSON(Job.Settings);
        TFiscalFlows Flows(FFiscalizer, FSettings, Page);
        Job.Work(Flows, FFiscalizer);
    } catch (const Exception& E) {
        Failed(E.Message());
    } catch (const std::exception& E) {
        Failed(QString::fromLocal8Bit(E.what()));
    } catch (...) {
        Failed(u"Nieznany błąd drukarki fiskalnej."_qs);
    }
    FPage = nullptr;
}
