#pragma once

#include "capture/scan/ScannedPage.h"

#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

class TSaneDevice;

// How long a scanner may stay silent, and how long a cancel may take.
struct TScanLimits {
    int StallMs = 30000;
    int CancelGraceMs = 3000;
};

// Reads the pages of one acquisition on a thread of its own: each page is
// read into one reused raw page, encoded as JPEG there, and handed over as
// PageScanned; Ended comes once, last. Signals reach receivers in other
// threads through their event queues, so the main thread stays free while
// the scanner works.
//
// A scanner that sends nothing for StallMs (a cable pulled, a backend that
// hangs) ends the acquisition with StalledText. The library is never called
// from the main thread while the reading thread may be inside it: a cancel
// that the reading thread does not honour within CancelGraceMs is passed to
// the library from a helper thread, and one grace later the acquisition
// ends anyway (Abandoned). The object must then live on until Finished;
// AllDone says when.
class TScanAcquisition : public QThread
{
    Q_OBJECT
public:
    using TLimits = TScanLimits;

    // Reads at most PageLimit pages (0: until the feeder is empty) from
    // Device, which must outlive the acquisition; JPEG quality Quality.
    TScanAcquisition(TSaneDevice& Device, int PageLimit, int Resolution, int Quality, TLimits Limits = {});
    // Cancels and waits for both threads: only once Finished, or to block.
    ~TScanAcquisition() override;

    // Stops after the next piece of data; the acquisition's thread then
    // cancels the scan itself. Called on the object's thread, also before
    // the start.
    void Cancel();
    // Both the reading thread and the helper that cancels in the library
    // have ended.
    bool Finished() const;
    // Ended came without the reading thread, which is still inside the
    // library.
    bool Abandoned() const { return FAbandoned; }

    // The message of a scanner that stopped sending.
    static QString StalledText(int StallMs);

signals:
    void PageScanned(const TScannedPage& Page);
    // Percent of page Page read so far; at most once per percent.
    void Progress(int Page, int Percent);
    // Cancelled after Cancel, a stall or a failure; Failure is the user's
    // message of a device or encoding error or a stall, empty otherwise.
    void Ended(bool Cancelled, const QString& Failure);
    // Finished has become true.
    void AllDone();

protected:
    void run() override;

private:
    void Watch();
    void CancelFrom(qint64 Moment);
    void CheckDone();

    TSaneDevice& FDevice;
    const int FPageLimit;
    const int FResolution;
    const int FQuality;
    const TLimits FLimits;
    std::atomic<bool> FCancel { false };
    std::atomic<bool> FStalled { false };
    // Whoever ends first (the reading thread or the watch) sends Ended.
    std::atomic<bool> FEnded { false };
    // Milliseconds on the monotonic clock of the scanner's last sign of life.
    std::atomic<qint64> FActivity;
    // Main thread only.
    QTimer FWatch;
    qint64 FCancelAt = -1;
    bool FAbandoned = false;
    std::unique_ptr<QThread> FCanceller;
};
