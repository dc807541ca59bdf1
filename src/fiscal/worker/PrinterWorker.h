#pragma once

#include "fiscal/Fiscalizer.h"
#include "fiscal/flows/FiscalPage.h"
#include "settings/UISettings.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class TFiscalFlows;

// The one thread that does fiscal work. It owns the fiscalizer, and so the
// one printer driver with its link, and carries out jobs one at a time in the
// order they were handed in, from whichever thread. A job's flows talk to the
// job's page; a page that belongs to a window is reached through a
// TMarshalledFiscalPage.
class TPrinterWorker : public QObject {
    Q_OBJECT
public:
    // Runs on the worker's thread with flows bound to the job's page and
    // settings.
    using TWork = std::function<void(TFiscalFlows& Flows, TmtFiscalizer& Fiscalizer)>;

    struct TJob {
        // Where the flows' calls go; it is also told of an error the work
        // did not handle itself ("Błąd").
        std::shared_ptr<IFiscalPage> Page;
        // The settings the flows read (a JSON object), as they were when the
        // job was handed in.
        QString Settings;
        // Not empty: a second job with the same key is refused while this
        // one waits or runs (one document printed once).
        QString Key;
        TWork Work;
    };

    enum class TAccepted { Queued, Duplicate };

    // Factory: the driver table, for tests (the real drivers by default);
    // JournalPath: the fiscal journal's file (in memory when empty).
    explicit TPrinterWorker(TmtFiscalizer::TDriverFactory Factory = {}, const QString& JournalPath = {});
    // Lets the running job end, drops the waiting ones (they never reached
    // the printer) and ends the thread. A job whose page waits for a window
    // must have that page detached first, or this would wait for ever.
    ~TPrinterWorker() override;

    TAccepted Submit(TJob Job);
    // Jobs waiting or running.
    int Pending() const;
    // Blocks until no job waits or runs; not for a window's thread.
    void WaitUntilIdle();

signals:
    // A job has ended; sent from the worker's thread, after every page call
    // the job made.
    void JobFinished(const QString& Key);
    // The last waiting job has ended.
    void Idle();

private:
    void Run();
    void RunJob(TJob& Job);

    TmtFiscalizer FFiscalizer;
    TUISettings FSettings;
    // The running job's page; only the worker's thread touches it.
    IFiscalPage* FPage = nullptr;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TJob> FQueue;
    bool FRunning = false;
    QString FRunningKey;
    bool FStopping = false;
    QThread* FThread = nullptr;
};
