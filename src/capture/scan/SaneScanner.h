#pragma once

#include "capture/scan/SaneSession.h"
#include "capture/scan/ScanOptions.h"
#include "capture/scan/ScannedPage.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>

class TSaneDevice;
class TScanAcquisition;
class TScanDialogs;
class TScanProgress;

// Access to the scanners through the scanner library, one object per scan
// request: the library, its list of scanners by index, the selected one,
// the selection dialog, and an acquisition whose pages and end arrive as
// events on the object's thread. Destroying it stops an acquisition under
// way, closes the scanner and lets the library go; an acquisition stuck in
// the library keeps its scanner and the library until it comes out.
class TSaneScanner : public QObject {
    Q_OBJECT
public:
    explicit TSaneScanner(TScanDialogs& Dialogs, QObject* Parent = nullptr);
    ~TSaneScanner() override;

    // Loads the scanner library; false when it is missing or unusable, with
    // the reason in Why.
    bool LoadLibrary(QString* Why = nullptr);
    // Starts the library; raises Exception when it does not start.
    void OpenSourceManager();

    // The scanners, listed on first use.
    int SourceCount();
    TScanSource Source(int Index);
    // The index of the scanner called Name, or -1.
    int FindSource(const QString& Name);

    int SelectedIndex() const { return FSelected; }
    void SetSelectedIndex(int Index) { FSelected = Index; }
    // True when the selected index points into the list.
    bool HasSelectedSource();
    // Asks the user for a scanner: the selected index becomes the choice,
    // or -1 when cancelled.
    void SelectSource();

    // Opens the selected scanner, asks for the acquisition's settings in the
    // options dialog and starts it. Without a selected scanner it does
    // nothing; a scanner that cannot be opened leaves SourceLoaded false
    // (OpenError says why). A cancelled options dialog ends the transfer as
    // cancelled. Raises Exception when the scanner refuses the settings.
    void Acquire();
    bool SourceLoaded() const { return FDevice != nullptr; }
    const QString& OpenError() const { return FOpenError; }

    // Stops the acquisition; the transfer ends as cancelled.
    void CancelAcquisition();

signals:
    // A page of the acquisition from the scanner at Index.
    void OnAcquire(int Index, const TScannedPage& Page);
    // The end of the transfer, once; Failure is the message of an error
    // that ended it (empty for a user's cancel or a normal end).
    void OnTransferComplete(int Index, bool Canceled, const QString& Failure);

private:
    const QList<TScanSource>& Sources();

    TScanDialogs& FDialogs;
    const TSaneLibrary* FLibrary = nullptr;
    void LetGoOfStuckAcquisition();

    std::unique_ptr<TSaneSession> FSession;
    std::optional<QList<TScanSource>> FSources;
    int FSelected = -1;
    std::unique_ptr<TSaneDevice> FDevice;
    QString FOpenError;
    std::unique_ptr<TScanProgress> FProgress;
    std::unique_ptr<TScanAcquisition> FAcquisition;
};
