/*
 * Runs one acquisition's page loop on its own thread while a main-thread timer watches for silence
 * and for cancels that are not honoured. The reading thread marks each sign of life in FActivity
 * and ends by sending Ended. Watch, driven by FWatch, turns a stall into a cancel, hands the
 * library's cancel to a helper thread after one grace, and sends Ended itself after two. CheckDone
 * runs when either thread finishes and emits AllDone once both have.
 */
#include "capture/scan/ScanAcquisition.h"

#include "capture/scan/JpegEncoder.h"
#include "capture/scan/SaneDevice.h"
#include "capture/scan/SanePageReader.h"
#include "capture/scan/SignalGuard.h"
#include "core/Exception.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <new>

namespace
{
qint64 NowMs()
{
    return QDeadlineTimer::current().deadline();
}
}

TScanAcquisition::TScanAcquisition(
    TSaneDevice& Device, int PageLimit, int Resolution, int Quality, TLimits Limits)
    : FDevice(Device)
    , FPageLimit(PageLimit)
    , FResolution(Resolution)
    , FQuality(Quality)
    , FLimits(Limits)
    , FActivity(NowMs())
{
    // Registered so TScannedPage can travel in queued signals from the reading thread.
    qRegisterMetaType<TScannedPage>();
    // Polls about four times per stall period, kept within 10..1000 ms: the default 30000 ms stall
    // gives 7500, which is clamped to 1000.
    FWatch.setInterval(std::clamp(FLimits.StallMs / 4, 10, 1000));
    connect(&FWatch, &QTimer::timeout, this, &TScanAcquisition::Watch);
    connect(this, &QThread::finished, this, &TScanAcquisition::CheckDone);
    FWatch.start();
}

TScanAcquisition::~TScanAcquisition()
{
    FCancel = true;
    wait();
    if (FCanceller)
        FCanceller->wait();
}

QString TScanAcquisition::StalledText(int StallMs)
{
    return QStringLiteral(
        "Skaner przestał przesyłać dane (nic nie nadeszło przez %1 s), więc skanowanie przerwano. "
        "Sprawdź skaner i jego połączenie z komputerem, a potem zeskanuj dokument jeszcze raz.")
        .arg(StallMs / 1000.0, 0, 'g', 3);
}

void TScanAcquisition::Cancel()
{
    // A cancel already recorded keeps its first moment, so repeated calls do not push back the
    // grace deadlines.
    if (FCancelAt < 0)
        CancelFrom(NowMs());
}

void TScanAcquisition::CancelFrom(qint64 Moment)
{
    FCancel = true;
    FCancelAt = Moment;
    if (!FWatch.isActive() && !FEnded)
        FWatch.start();
}

bool TScanAcquisition::Finished() const
{
    return !isRunning() && (!FCanceller || !FCanceller->isRunning());
}

void TScanAcquisition::CheckDone()
{
    if (Finished())
        emit AllDone();
}

void TScanAcquisition::Watch()
{
    if (FEnded) {
        FWatch.stop();
        return;
    }
    const qint64 Now = NowMs();
    // Before the start, or after the thread has ended, with no cancel pending there is nothing to
    // time.
    if (!isRunning() && FCancelAt < 0)
        return;
    if (FCancelAt < 0 && Now - FActivity >= FLimits.StallMs) {
        // Backdating the cancel by one grace starts the helper on this tick, and Ended follows one
        // grace later: with the defaults, the helper runs after 30 s of silence and the
        // acquisition ends about 3 s after that.
        FStalled = true;
        // Silent already for much longer than a grace: the library's
        // cancel goes at once.
        CancelFrom(Now - FLimits.CancelGraceMs);
    }
    if (FCancelAt < 0)
        return;
    if (!FCanceller && Now - FCancelAt >= FLimits.CancelGraceMs) {
        // A backend blocked in a read is woken by its cancel, which the
        // library allows from any thread; should the cancel itself hang,
        // it hangs a helper, not the window.
        FCanceller.reset(QThread::create([this] { FDevice.Cancel(); }));
        connect(FCanceller.get(), &QThread::finished, this, &TScanAcquisition::CheckDone);
        FCanceller->start();
    }
    if (Now - FCancelAt >= 2 * FLimits.CancelGraceMs && !FEnded.exchange(true)) {
        FWatch.stop();
        // Set only here, so Abandoned means the watch, not the reading thread, sent Ended.
        FAbandoned = true;
        emit Ended(true, FStalled ? StalledText(FLimits.StallMs) : QString());
    }
}

void TScanAcquisition::run()
{
    const TSignalGuard Signals;
    TSanePageReader Reader(FDevice.Library(), FDevice.Handle(), FCancel);
    TRawPage Page;
    QString Failure;
    int Count = 0;
    bool Cancelled = false;
    try {
        // A PageLimit of 0 reads until the reader reports no more pages; with 3, the loop stops
        // once Count reaches 3.
        while (!FCancel && (FPageLimit == 0 || Count < FPageLimit)) {
            int LastPercent = -1;
            const auto Report = [&](std::size_t Read, std::size_t Expected) {
                // Each chunk refreshes the stall clock that Watch compares with StallMs.
                FActivity = NowMs();
                // Whole percent, 0 when the size is unknown: 150000 of 600000 bytes gives 25, and
                // the same percent is not emitted twice.
                const int Percent = Expected ? static_cast<int>(Read * 100 / Expected) : 0;
                if (Percent != LastPercent) {
                    LastPercent = Percent;
                    emit Progress(Count + 1, Percent);
                }
            };
            // Reset before each page so the wait for the next sheet counts from now, not from the
            // previous page's last chunk.
            FActivity = NowMs();
            const auto Result = Reader.Read(Page, Report);
            Signals.Restore();
            if (Result == TSanePageReader::TResult::Cancelled) {
                Cancelled = true;
                break;
            }
            if (Result == TSanePageReader::TResult::NoMorePages) {
                // An empty feeder before the first page is worth telling.
                if (Count == 0)
                    Failure = FDevice.Library().StatusText(SANE_STATUS_NO_DOCS);
                break;
            }
            Page.Resolution = FResolution;
            TScannedPage Scanned { EncodeJpeg(Page, FQuality), QSize(Page.Width, Page.Height) };
            ++Count;
            emit PageScanned(Scanned);
        }
    } catch (const Exception& E) {
        Failure = E.Message();
    } catch (const std::bad_alloc&) {
        // A page larger than the memory left (or a scanner announcing one).
        Failure = FDevice.Library().StatusText(SANE_STATUS_NO_MEM);
    }
    // Ends the batch: the device goes back to idle (a feeder may eject).
    FDevice.Library().Cancel(FDevice.Handle());
    Signals.Restore();
    Page.Release();
    // A stall replaces any message the library gave for the cancelled read.
    if (FStalled)
        Failure = StalledText(FLimits.StallMs);
    if (!FEnded.exchange(true))
        emit Ended(Cancelled || FCancel || !Failure.isEmpty(), Failure);
}
