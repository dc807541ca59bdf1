#include "shell/browser/BrowserPage.h"

#include "shell/program/Trace.h"
#include "shell/program/UI.h"

#include <QWebEngineHistory>
#include <QWebEngineSettings>

TBrowserPage::TBrowserPage(QWebEngineProfile* Profile, QObject* Owner, TPopupSource PopupSource)
    : QWebEnginePage(Profile, Owner), FPopupSource(std::move(PopupSource))
{
    // Granted once a supported document is shown, taken back as soon as
    // another one is on its way (acceptNavigationRequest).
    SetClipboardAccess(false);
    const auto Follow = [this] { SetClipboardAccess(ShowsSupportedDocument()); };
    connect(this, &QWebEnginePage::urlChanged, this, Follow);
    connect(this, &QWebEnginePage::loadFinished, this, Follow);
}

bool TBrowserPage::ShowsSupportedDocument() const
{
    const QUrl Committed = history()->currentItem().url();
    return UI->IsSupportedUrl(url()) && UI->IsSupportedUrl(Committed);
}

void TBrowserPage::SetClipboardAccess(bool On)
{
    QWebEngineSettings* S = settings();
    const bool Changed = S->testAttribute(QWebEngineSettings::JavascriptCanAccessClipboard) != On
        || S->testAttribute(QWebEngineSettings::JavascriptCanPaste) != On;
    // Applied even when unchanged, so the values reach whatever contents the
    // page holds now: a popup's page adopts contents made for its opener.
    S->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, On);
    S->setAttribute(QWebEngineSettings::JavascriptCanPaste, On);
    if (Changed)
        Trace(u"clipboard"_qs, (On ? u"granted to "_qs : u"withheld from "_qs) + url().toString());
}

QWebEnginePage* TBrowserPage::createWindow(WebWindowType)
{
    return FPopupSource ? FPopupSource() : nullptr;
}

bool TBrowserPage::acceptNavigationRequest(const QUrl& Url, NavigationType, bool IsMainFrame)
{
    if (FNavigationFilter && !FNavigationFilter(Url, IsMainFrame))
        return false;
    // The document that comes next may be of another site: it starts
    // without the clipboard.
    if (IsMainFrame && !UI->IsSupportedUrl(Url))
        SetClipboardAccess(false);
    return true;
}

void TBrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message, int Line,
                                            const QString& Source)
{
    if (TraceEnabled())
        Trace(u"console"_qs, Message + u" ("_qs + Source + u':' + QString::number(Line) + u')');
}
