#pragma once

#include "capture/scan/ScannedPage.h"

#include <QThread>
#include <atomic>

class TSaneDevice;

// Reads the pages of one acquisition on a thread of its own: each page is
// read into one reused raw page, encoded as JPEG there, and handed over as
// PageScanned; Ended comes once, last. Signals reach receivers in other
// threads through their event queues, so the main thread stays free while
// the scanner works.
class TScanAcquisition : public QThread {
    Q_OBJECT
public:
    // Reads at most PageLimit pages (0: until the feeder is empty) from
    // Device, which must outlive the acquisition; JPEG quality Quality.
    TScanAcquisition(TSaneDevice& Device, int PageLimit, int Resolution, int Quality);
    // Cancels and waits for the thread.
    ~TScanAcquisition() override;

    // Stops after the next piece of data; the acquisition's thread then
    // cancels the scan itself. Some backends (SANE's own test backend among
    // them) kill their reader thread on a cancel and can hang when that
    // thread is just starting, so the library's cancel is called from
    // elsewhere only for a scanner that stays silent for CancelGrace.
    // Called on the object's thread, also before the start.
    void Cancel();
    static constexpr int CancelGrace = 3000;   // milliseconds

signals:
    void PageScanned(const TScannedPage& Page);
    // Percent of page Page read so far; at most once per percent.
    void Progress(int Page, int Percent);
    // Cancelled after Cancel or a failure; Failure is the user's message of
    // a device or encoding error, empty otherwise.
    void Ended(bool Cancelled, const QString& Failure);

protected:
    void run() override;

private:
    TSaneDevice& FDevice;
    const int FPageLimit;
    const int FResolution;
    const int FQuality;
    std::atomic<bool> FCancel{false};
};
