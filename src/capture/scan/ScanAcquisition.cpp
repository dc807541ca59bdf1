#include "capture/scan/ScanAcquisition.h"

#include "capture/scan/JpegEncoder.h"
#include "capture/scan/SaneDevice.h"
#include "capture/scan/SanePageReader.h"
#include "capture/scan/SignalGuard.h"
#include "core/Exception.h"

#include <QTimer>
#include <new>

TScanAcquisition::TScanAcquisition(TSaneDevice& Device, int PageLimit, int Resolution, int Quality)
    : FDevice(Device), FPageLimit(PageLimit), FResolution(Resolution), FQuality(Quality)
{
    qRegisterMetaType<TScannedPage>();
}

TScanAcquisition::~TScanAcquisition()
{
    FCancel = true;
    if (!wait(CancelGrace)) {
        FDevice.Cancel();
        wait();
    }
}

void TScanAcquisition::Cancel()
{
    FCancel = true;
    QTimer::singleShot(CancelGrace, this, [this] {
        if (isRunning())
            FDevice.Cancel();
    });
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
        while (!FCancel && (FPageLimit == 0 || Count < FPageLimit)) {
            int LastPercent = -1;
            const auto Report = [&](std::size_t Read, std::size_t Expected) {
                const int Percent = Expected ? static_cast<int>(Read * 100 / Expected) : 0;
                if (Percent != LastPercent) {
                    LastPercent = Percent;
                    emit Progress(Count + 1, Percent);
                }
            };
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
            TScannedPage Scanned{EncodeJpeg(Page, FQuality), QSize(Page.Width, Page.Height)};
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
    emit Ended(Cancelled || FCancel || !Failure.isEmpty(), Failure);
}
