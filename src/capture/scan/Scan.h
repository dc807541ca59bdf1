#pragma once

#include "capture/scan/ScanDialogs.h"
#include "capture/scan/ScannedPage.h"
#include "core/json/ScanInfoJson.h"

#include <QObject>
#include <memory>
#include <optional>

class IScanPage;
class TSaneScanner;
class TScanPdf;
class TUISettings;

// Document scanning for the page (ui.scanImage): picks the scanner (kept
// in the settings), runs an acquisition, and hands the result to the page
// as onScan calls: one JPEG per page, or one PDF of all pages.
//
// Settings: "/scanner/deviceId" is the index of the chosen scanner in the
// scanner list (-1: none); "/scanner/deviceName" its device name, which is
// looked up first because the list's order can change between runs.
class TScan : public QObject {
    Q_OBJECT
public:
    // Dialogs are modal to DialogParent.
    TScan(IScanPage& Page, TUISettings& Settings, QWidget* DialogParent = nullptr);
    ~TScan() override;

    // The command "scanImage": a request (JSON of the scan info) replaces
    // the one under way.
    void ScanImage(const QString& Json);

    // What a missing scanner library shows in place of a scan.
    static QString NotInstalledText();
    // What a request shows when the library lists no scanner at all.
    static QString NoScannerText();

    // The events of the scanner layer. A failure while a page is taken (or
    // a document saved) ends the transfer as cancelled; it is shown when the
    // transfer has ended.
    void TwainAcquire(int Index, const TScannedPage& Page);
    void TwainTransferComplete(int Index, bool Canceled);

private:
    void RunRequest(const QString& Json);
    void SelectAndAcquire();
    // The stored scanner's index: found by name, else the stored index.
    int StoredIndex();
    void StoreSelection();
    bool PdfMode() const;
    // True when a newer request arrived while a dialog of this one was open.
    bool Replaced() const { return FPending.has_value(); }

    IScanPage& FPage;
    TUISettings& FSettings;
    TScanDialogs FDialogs;
    std::unique_ptr<TScanInfoJson> FScanInfo;
    std::unique_ptr<TSaneScanner> FTwain;
    std::unique_ptr<TScanPdf> FScanPdf;
    // Why the transfer under way delivers nothing.
    QString FFailure;
    // A request is being set up (dialogs may be open); a newer one waits here.
    bool FRunning = false;
    std::optional<QString> FPending;
};
