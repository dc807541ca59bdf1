#include "capture/scan/Scan.h"

#include "capture/scan/SaneScanner.h"
#include "capture/scan/ScanPage.h"
#include "capture/scan/ScanPdf.h"
#include "core/Exception.h"
#include "settings/UISettings.h"

#include <utility>

namespace {
const QString DeviceIdKey = u"/scanner/deviceId"_qs;
const QString DeviceNameKey = u"/scanner/deviceName"_qs;
}

TScan::TScan(IScanPage& Page, TUISettings& Settings, QWidget* DialogParent)
    : FPage(Page), FSettings(Settings), FDialogs(DialogParent)
{
}

TScan::~TScan() = default;

QString TScan::NotInstalledText()
{
    return u"Obsługa skanerów (SANE) nie jest zainstalowana."_qs;
}

QString TScan::NoScannerText()
{
    return u"Nie znaleziono skanera. Sprawdź, czy skaner jest włączony i podłączony do komputera (kabel USB albo "
           u"ta sama sieć), a w systemie jest zainstalowany jego sterownik SANE: polecenie „scanimage -L” powinno "
           u"go wymienić."_qs;
}

void TScan::ScanImage(const QString& Json)
{
    // A request that arrives while a dialog of the current one is open (its
    // event loop runs the command) waits until that dialog is closed.
    if (FRunning) {
        FPending = Json;
        FDialogs.CancelOpenDialog();
        return;
    }
    FRunning = true;
    std::optional<QString> Next = Json;
    while (Next) {
        FPending.reset();
        RunRequest(*Next);
        Next = FPending;
    }
    FRunning = false;
}

void TScan::RunRequest(const QString& Json)
{
    FScanInfo.reset();
    try {
        FScanInfo = TJsonComponent::CreateFromJSON<TScanInfoJson>(Json);
    } catch (const Exception&) {
        FScanInfo = std::make_unique<TScanInfoJson>();
        FScanInfo->id = Json;
    }
    if (FScanInfo->outputFormat.isEmpty())
        FScanInfo->outputFormat = u"PDF"_qs;

    // The previous request's acquisition stops here, and the pages it
    // collected go with it.
    FTwain.reset();
    FScanPdf.reset();
    FFailure.clear();
    FTwain = std::make_unique<TSaneScanner>(FDialogs);
    // Events come through the event loop with the scanner as their context:
    // the scanner's own code is never on the stack below them, and nothing
    // of a replaced scanner arrives.
    connect(
        FTwain.get(), &TSaneScanner::OnAcquire, FTwain.get(),
        [this](int Index, const TScannedPage& Page) { TwainAcquire(Index, Page); }, Qt::QueuedConnection);
    connect(
        FTwain.get(), &TSaneScanner::OnTransferComplete, FTwain.get(),
        [this](int Index, bool Canceled, const QString& ScannerFailure) {
            if (FFailure.isEmpty())
                FFailure = ScannerFailure;
            TwainTransferComplete(Index, Canceled);
            const QString Failure = std::exchange(FFailure, QString());
            if (!Failure.isEmpty()) {
                FPage.ConsoleLog(Failure);
                // Last: a request made while the box is open starts afresh.
                FPage.Inform(Failure);
            }
        },
        Qt::QueuedConnection);

    QString Why;
    if (!FTwain->LoadLibrary(&Why)) {
        FPage.Inform(NotInstalledText() + u"\n\n"_qs + Why);
        return;
    }
    try {
        FTwain->OpenSourceManager();
        // A selection dialog with nothing in it would not say why.
        if (FTwain->SourceCount() == 0) {
            FPage.ConsoleLog(NoScannerText());
            FPage.Inform(NoScannerText());
            return;
        }
        FTwain->SetSelectedIndex(StoredIndex());
        if (!FTwain->HasSelectedSource()) {
            FTwain->SelectSource();
            if (Replaced())
                return;
            StoreSelection();
        }
        FTwain->Acquire();
        if (Replaced() || FTwain->SourceLoaded())
            return;
        SelectAndAcquire();
    } catch (const Exception& E) {
        if (Replaced())
            return;
        FPage.ConsoleLog(E.Message());
        SelectAndAcquire();
    }
}

void TScan::SelectAndAcquire()
{
    // A second chance that is not remembered.
    FTwain->SelectSource();
    if (Replaced())
        return;
    FTwain->Acquire();
    // A scanner that was chosen but cannot be opened is worth telling; a
    // cancelled choice ends silently.
    if (!Replaced() && !FTwain->SourceLoaded() && FTwain->HasSelectedSource()) {
        FPage.ConsoleLog(FTwain->OpenError());
        FPage.Inform(FTwain->OpenError());
    }
}

int TScan::StoredIndex()
{
    const QString Name = FSettings.GetValue(DeviceNameKey, QString());
    if (Name.isEmpty())
        return FSettings.GetValue(DeviceIdKey, -1);
    const int Index = FTwain->FindSource(Name);
    // The index keeps naming the same scanner when the list's order changed.
    if (Index >= 0 && Index != FSettings.GetValue(DeviceIdKey, -1))
        FSettings.SetValue(DeviceIdKey, Index);
    return Index;
}

void TScan::StoreSelection()
{
    const int Index = FTwain->SelectedIndex();
    FSettings.SetValue(DeviceIdKey, Index);
    FSettings.SetValue(DeviceNameKey, FTwain->HasSelectedSource() ? FTwain->Source(Index).Name : QString());
}

bool TScan::PdfMode() const
{
    return FScanInfo && FScanInfo->outputFormat.compare(u"pdf"_qs, Qt::CaseInsensitive) == 0;
}

void TScan::TwainAcquire(int, const TScannedPage& Page)
{
    FPage.ConsoleLog(u"TwainAcquire"_qs);
    if (!FScanInfo || !FFailure.isEmpty())
        return;
    if (!PdfMode()) {
        FPage.ConsoleLog(u"TwainTransferComplete: onScan"_qs);
        FPage.Deliver(FScanInfo->id, u"image/jpeg"_qs, Page.Jpeg);
        return;
    }
    try {
        if (!FScanPdf)
            FScanPdf = std::make_unique<TScanPdf>(Page.Pixels.width(), Page.Pixels.height());
        FScanPdf->AddJpegPage(Page.Jpeg, Page.Pixels);
    } catch (const Exception& E) {
        // A document that lacks a page must not reach the page: the
        // transfer ends as cancelled, and says why.
        FFailure = E.Message();
        FTwain->CancelAcquisition();
    }
}

void TScan::TwainTransferComplete(int Index, bool Canceled)
{
    Canceled = Canceled || !FFailure.isEmpty();
    if (!Canceled && PdfMode() && FScanPdf) {
        try {
            const QByteArray Pdf = FScanPdf->Finish();
            FScanPdf.reset();
            FPage.ConsoleLog(u"TwainTransferComplete: onScan"_qs);
            FPage.Deliver(FScanInfo->id, u"application/pdf"_qs, Pdf);
        } catch (const Exception& E) {
            FFailure = E.Message();
        }
    }
    // A cancelled or failed document is dropped, so the next one starts empty.
    FScanPdf.reset();
    FScanInfo.reset();
    FPage.ConsoleLog(u"TwainTransferComplete: Index-"_qs + QString::number(Index)
                     + (Canceled ? u" Canceled"_qs : u" Not Canceled"_qs));
}
