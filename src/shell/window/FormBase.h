#pragma once

#include "bridge/CommandTable.h"

#include <QMainWindow>
#include <QPointer>

class QSplitter;
class QWebEnginePage;
class QWebEngineView;
class QWebEngineFullScreenRequest;
class TBrowserPage;
class TDownloads;
class TFormDevices;
class TUiBridge;

// The base of every window that shows a browser: the page operations the
// rest of the shell uses, the command queue, function keys, fullscreen,
// developer tools and popups.
class TFormBase : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormBase(QWidget* Parent = nullptr);
    ~TFormBase() override;

    // Page operations; each does nothing while the window has no page.
    void RunScript(const QString& Code);
    void ConsoleLog(const QString& Text);
    void ShowError(const QString& Title, const QString& Message);
    void ShowSuccess(const QString& Title, const QString& Message);
    void ShowLoader(const QString& Text);
    void HideLoader();
    bool Ask(const QString& Question);
    void Inform(const QString& Text);

    // Runs the command later on the main thread, after what is queued now;
    // dropped if the window is gone by then.
    void QueueCommand(int Command, const QVariantList& Args = {});

    QWebEnginePage* Page() const;
    TBrowserPage* BrowserPage() const { return FPage; }
    QWebEngineView* View() const { return FView; }
    // The downloads of the window's page.
    TDownloads* Downloads() const { return FDownloads; }
    // The control holding the browser and the developer tools.
    QWidget* BrowserControl() const;
    const QString& Location() const { return FLocation; }

    // Gives the page of the prepared popup window to a new window of this
    // page, and queues the preparation of the next one.
    QWebEnginePage* PopupRequested();

    // A window that sticks out of the desktop by more than 10 pixels is
    // pulled back inside; Desktop is the virtual screen.
    static QRect FitToDesktop(const QRect& Rect, const QRect& Desktop);
    static QRect VirtualDesktop();

protected:
    // Creates the window's page and view; derived windows call it once.
    void CreateBrowser();
    virtual void HandleCommand(const TAsyncMessageData& Data);
    virtual void ToggleFullscreen();
    virtual void ApplyUiSettings() {}
    virtual void KeyReleased(int Key);
    // The window that waits, hidden, for the page's next popup; made by the
    // window class that knows popup windows.
    virtual TFormBase* CreateChildForm() = 0;
    // Only a window made for a popup holds one: it hands its page to the
    // popup being opened.
    virtual bool HasPopup() const { return false; }
    virtual QWebEnginePage* TakePopup() { return nullptr; }
    virtual void PageFullScreenRequested();
    void RunCommand(const TAsyncMessageData& Data);
    void CreateNextChild();
    void ToggleDevTools();
    void FullscreenThroughPage();
    void SendSettingsToPage();
    void SaveSettingsFromPage(const QString& Json);
    virtual void WriteBounds() {}
    void OpenUrlOutside(const QString& Url);

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Shown: the listeners take their stored devices; hidden: they stop.
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

    QString FLocation;
    QPointer<TFormBase> PendingChild;

private:
    QSplitter* FSplitter = nullptr;
    QWebEngineView* FView = nullptr;
    QWebEngineView* FDevTools = nullptr;
    TBrowserPage* FPage = nullptr;
    TUiBridge* FBridge = nullptr;
    TFormDevices* FDevices = nullptr;
    TDownloads* FDownloads = nullptr;
};
