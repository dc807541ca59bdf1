#pragma once

#include "capture/ocr/ComboOcrWrapper.h"
#include "capture/scan/Scan.h"
#include "core/json/ViewStateJson.h"
#include "fiscal/worker/PrinterWorker.h"
#include "shell/browser/Decoration.h"
#include "shell/window/FormBase.h"
#include "shell/devicepages/FormPrinter.h"
#include "shell/devicepages/FormScanPage.h"
#include "shell/update/Update.h"

#include <memory>

class TMenuPanel;
class QLabel;
class QToolButton;
class TSpeedButtonRotated;
class QWidget;

// The shell's main window: the service's page under the dark top bar.
class TMainForm : public TFormBase {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;

    void Navigate(const QString& Address);
    // The address itself when its host belongs to the service, else the
    // login address.
    QString NormalizeLocation(const QString& Address) const;
    static QString NormalizeLocation(const QString& Address, const QString& ServiceDomain, const QString& LoginUrl);
    void SignOut();
    // Keeps State as the current view state; none leaves the bar as it is.
    void ApplyViewState(std::unique_ptr<TViewStateJson> State);
    void ReapplyViewState();
    void UpdateCaption();
    // The shell's menu in the page: added, or taken away when it is there.
    void ToggleMenu();
    // The settings dialog in the page, filled from fresh settings.
    void ShowSettingsDialog();
    // The caption for a page title: the prefix, then the part after the
    // title's first "-" (trimmed), or the whole title without a dash.
    static QString CaptionFor(const QString& PageTitle);

protected:
    TFormBase* CreateChildForm() override;
    void HandleCommand(const TAsyncMessageData& Data) override;
    void ToggleFullscreen() override;
    void ApplyUiSettings() override;
    void KeyReleased(int Key) override;
    void WriteBounds() override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateTopBar();
    void RestoreBounds();
    void AddressChanged(const QUrl& Url);
    // The main window opens only the service's addresses; any other is
    // offered to the system's browser.
    bool NavigationAllowed(const QUrl& Url);
    // Decoration, or the way back from the page's sentinel address.
    void PageLoadEnded(const QUrl& Url, int StatusCode);
    // Starts the OCR reader, if there is one, and shows its state on btnOCR.
    void CreateOcr();
    // Hands a read result to the page.
    void OcrDone(const QStringList& Items);

    QWidget* FTopBar = nullptr;
    TMenuPanel* FPnlMenu = nullptr;
    QToolButton* FBtnInfo = nullptr;
    QToolButton* FBtnUpdate = nullptr;
    QToolButton* FBtnOcr = nullptr;
    TSpeedButtonRotated* FBtnReload = nullptr;
    QToolButton* FBtnClose = nullptr;

    QString FStartUrl;
    QString FPageTitle;
    bool FIsLoading = false;
    bool FFirstLoad = true;
    TDecoration FDecoration{TDecoration::DefaultFolder()};
    bool FBoundsRestored = false;
    std::unique_ptr<TViewStateJson> FViewState;
    QLabel* FLbClosing = nullptr;
    // The worker goes after the window's link to it: the link stops every
    // call into the page before the worker waits for its last job.
    std::unique_ptr<TPrinterWorker> FPrinterWorker;
    std::unique_ptr<TFormPrinter> FPrinter;
    // The OCR reader; none when its library could not be loaded.
    std::unique_ptr<TComboOcrWrapper> FOcr;
    TFormScanPage FScanPage{*this};
    std::unique_ptr<TScan> FScan;
    // The program's update; the shell ends the normal way once the
    // installer runs (after a receipt being printed).
    TUpdate FUpdate;
};
