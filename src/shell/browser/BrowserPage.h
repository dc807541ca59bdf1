#pragma once

#include <QWebEnginePage>
#include <functional>

// A page of one of the shell's windows: new windows the page opens get the
// page that the window's popup source hands out. Clipboard access from
// JavaScript follows the documents shown: Qt grants it to a whole page,
// every frame included, so the page has it only while its main document is
// of a supported host and no document of another site has come into any of
// its frames since.
class TBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // True: the navigation of that frame may go ahead.
    using TNavigationFilter = std::function<bool(const QUrl& Url, NavigationType Type, bool MainFrame)>;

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
    void FollowDocuments();

    TPopupSource FPopupSource;
    TNavigationFilter FNavigationFilter;
    // A main-frame navigation went ahead and has not ended yet: the next
    // address change is its new document, with frames of its own.
    bool FMainDocumentComing = false;
    bool FOtherSiteInFrames = false;
};
