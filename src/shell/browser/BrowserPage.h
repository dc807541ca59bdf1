#pragma once

#include <QWebEnginePage>
#include <functional>

// A page of one of the shell's windows: new windows the page opens get the
// page that the window's popup source hands out. Clipboard access from JavaScript follows
// the document shown: only a document of a supported host has it.
class TBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // True: the navigation of that frame may go ahead.
    using TNavigationFilter = std::function<bool(const QUrl& Url, bool MainFrame)>;

    // The page a new window of this page is shown in.
    using TPopupSource = std::function<QWebEnginePage*()>;

    TBrowserPage(QWebEngineProfile* Profile, QObject* Owner, TPopupSource PopupSource);

    // Applied to every navigation of the page, in any frame, redirects
    // included; without one every navigation goes ahead.
    void SetNavigationFilter(TNavigationFilter Filter) { FNavigationFilter = std::move(Filter); }

    // Whether the main frame shows a document of a supported host: both the
    // address shown and the last committed one are supported, so a document
    // of another site that has replaced the page, or is about to, never
    // counts.
    bool ShowsSupportedDocument() const;

protected:
    QWebEnginePage* createWindow(WebWindowType Type) override;
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message, int Line,
                                  const QString& Source) override;

private:
    void SetClipboardAccess(bool On);

    TPopupSource FPopupSource;
    TNavigationFilter FNavigationFilter;
};
