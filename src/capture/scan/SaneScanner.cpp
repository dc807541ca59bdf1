/*
 * Drives a scan from choosing a device to its end. Sources caches the device list of the opened
 * session. Acquire opens the chosen device, asks the dialogs for options, applies them and starts
 * a TScanAcquisition, whose signals are passed on as OnAcquire and OnTransferComplete while a
 * progress window can cancel it. An acquisition that has not finished when it has to go is handed
 * to a TStuckAcquisition together with its device and session, so all three are freed only after
 * AllDone. Calls are expected in the order LoadLibrary, OpenSourceManager, SelectSource, then
 * Acquire.
 */
#include "capture/scan/SaneScanner.h"

#include "capture/scan/SaneDevice.h"
#include "capture/scan/SaneLibrary.h"
#include "capture/scan/SaneSession.h"
#include "capture/scan/ScanAcquisition.h"
#include "capture/scan/ScanDialogs.h"
#include "capture/scan/ScanProgress.h"
#include "core/Exception.h"

namespace {
// The JPEG quality handed to every acquisition.
constexpr int JpegQuality = 90;

// An acquisition that did not come out of the library when asked, with the
// scanner and the library it is inside: they go once it has ended, if ever.
struct TStuckAcquisition : QObject {
    std::unique_ptr<TScanAcquisition> Acquisition;
    std::unique_ptr<TSaneDevice> Device;
    std::unique_ptr<TSaneSession> Session;

    ~TStuckAcquisition() override
    {
        // Members would be destroyed in reverse order of declaration (session first), so explicit
        // resets free the acquisition before the device it reads from, and the device before the
        // session.
        Acquisition.reset();
        Device.reset();
        Session.reset();
    }
};
}

TSaneScanner::TSaneScanner(TScanDialogs& Dialogs, QObject* Parent) : QObject(Parent), FDialogs(Dialogs) {}

TSaneScanner::~TSaneScanner()
{
    // The progress window goes first, so its cancel callback can no longer reach an object being
    // destroyed.
    FProgress.reset();
    if (FAcquisition && !FAcquisition->Finished()) {
        FAcquisition->Cancel();
        // Most backends stop within a piece of data.
        FAcquisition->wait(TScanAcquisition::TLimits().CancelGraceMs);
        LetGoOfStuckAcquisition();
    }
    FAcquisition.reset();
    FDevice.reset();
    FSession.reset();
}

void TSaneScanner::LetGoOfStuckAcquisition()
{
    if (!FAcquisition || FAcquisition->Finished())
        return;
    // Dropping its connections to this scanner keeps the Ended handler from touching this object
    // later.
    FAcquisition->disconnect(this);
    auto* Stuck = new TStuckAcquisition;
    Stuck->Acquisition = std::move(FAcquisition);
    Stuck->Device = std::move(FDevice);
    Stuck->Session = std::move(FSession);
    // The holder deletes itself, and with it the acquisition, device and session, once AllDone
    // arrives.
    connect(Stuck->Acquisition.get(), &TScanAcquisition::AllDone, Stuck, &QObject::deleteLater);
    Stuck->Acquisition->Cancel();
}

bool TSaneScanner::LoadLibrary(QString* Why)
{
    FLibrary = TSaneLibrary::System(Why);
    return FLibrary != nullptr;
}

void TSaneScanner::OpenSourceManager()
{
    // The session is made once, and only after the library has loaded.
    if (!FSession && FLibrary)
        FSession = std::make_unique<TSaneSession>(*FLibrary);
}

const QList<TScanSource>& TSaneScanner::Sources()
{
    // The list is fetched once and cached; without a session, an empty list is cached. SANE_FALSE
    // asks for remote devices as well as local ones.
    if (!FSources) {
        QList<TScanSource> List;
        if (FSession) {
            const SANE_Device** Devices = nullptr;
            const SANE_Status Status = FLibrary->GetDevices(&Devices, SANE_FALSE);
            if (Status != SANE_STATUS_GOOD)
                throw Exception(u"Nie można odczytać listy skanerów: "_qs + FLibrary->StatusText(Status));
            const auto Text = [](SANE_String_Const S) { return S ? QString::fromLocal8Bit(S) : QString(); };
            // The device array ends with a null entry.
            for (const SANE_Device** D = Devices; D && *D; ++D)
                List.append({Text((*D)->name), Text((*D)->vendor), Text((*D)->model)});
        }
        FSources = List;
    }
    return *FSources;
}

int TSaneScanner::SourceCount()
{
    return static_cast<int>(Sources().size());
}

TScanSource TSaneScanner::Source(int Index)
{
    // An index outside the list gives an empty TScanSource.
    return Index >= 0 && Index < SourceCount() ? Sources()[Index] : TScanSource();
}

int TSaneScanner::FindSource(const QString& Name)
{
    for (int I = 0; I < SourceCount(); ++I)
        if (Sources()[I].Name == Name)
            return I;
    return -1;
}

bool TSaneScanner::HasSelectedSource()
{
    return FSelected >= 0 && FSelected < SourceCount();
}

void TSaneScanner::SelectSource()
{
    // The dialog gets the current choice and returns the new index.
    FSelected = FDialogs.SelectSource(Sources(), FSelected);
}

void TSaneScanner::Acquire()
{
    if (!HasSelectedSource())
        return;
    FProgress.reset();
    // A previous acquisition that is still running is handed off before the resets below could
    // destroy it together with its device.
    if (FAcquisition && !FAcquisition->Finished())
        LetGoOfStuckAcquisition();
    FAcquisition.reset();
    FDevice.reset();
    const int Index = FSelected;
    const TScanSource Scanner = Source(Index);
    try {
        FDevice = std::make_unique<TSaneDevice>(*FLibrary, Scanner.Name);
        FOpenError.clear();
    } catch (const Exception& E) {
        // The reason is kept in FOpenError, and Acquire returns without emitting any signal.
        FOpenError = E.Message();
        return;
    }

    const TScanCapabilities Capabilities = FDevice->Capabilities();
    const std::optional<TScanOptions> Options = FDialogs.AskOptions(Scanner, Capabilities);
    if (!Options) {
        // Closing the dialog ends the transfer, as the event loop delivers it.
        QMetaObject::invokeMethod(
            this, [this, Index] { emit OnTransferComplete(Index, true, QString()); }, Qt::QueuedConnection);
        return;
    }
    FDevice->Apply(*Options);

    // The chosen resolution, or else the device's current one, for example 300 when the dialog
    // left it at 0.
    const int Resolution = Options->Resolution > 0 ? Options->Resolution : Capabilities.Resolution;
    FAcquisition = std::make_unique<TScanAcquisition>(*FDevice, Options->PageLimit(), Resolution, JpegQuality);
    connect(FAcquisition.get(), &TScanAcquisition::PageScanned, this,
            [this, Index](const TScannedPage& Page) { emit OnAcquire(Index, Page); });
    connect(FAcquisition.get(), &TScanAcquisition::Progress, this, [this](int Page, int Percent) {
        if (FProgress)
            FProgress->SetPage(Page, Percent);
    });
    connect(FAcquisition.get(), &TScanAcquisition::Ended, this, [this, Index](bool Cancelled, const QString& Failure) {
        FProgress.reset();
        // An acquisition that reports Abandoned is handed off instead of being freed with this
        // scanner's members.
        if (FAcquisition->Abandoned())
            LetGoOfStuckAcquisition();
        emit OnTransferComplete(Index, Cancelled, Failure);
    });
    // The progress window is made after the connections and before start, so the first Progress
    // signal finds it in place.
    FProgress = std::make_unique<TScanProgress>(FDialogs.Parent(), [this] { CancelAcquisition(); });
    FAcquisition->start();
}

void TSaneScanner::CancelAcquisition()
{
    if (FAcquisition)
        FAcquisition->Cancel();
}
