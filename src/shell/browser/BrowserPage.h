#pragma once

#include <QWebEnginePage>
#include <functional>

class TFormBase;

// A page of one of the shell's windows: new windows the page opens go to the
// window's prepared popup window. Clipboard access from JavaScript follows
// the document shown: only a document of a supported host has it.
class TBrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // True: the navigation of that frame may go ahead.
    using TNavigationFilter = std::function<bool(const QUrl& Url, bool MainFrame)>;

    TBrowserPage(QWebEngineProfile* Profile, TFormBase* Form);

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

    TFormBase* FForm;
    TNavigationFilter FNavigationFilter;
};
