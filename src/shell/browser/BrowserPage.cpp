#include "shell/browser/BrowserPage.h"

#include "shell/program/Trace.h"
#include "shell/program/UI.h"

#include <QWebEngineHistory>
#include <QWebEngineSettings>

namespace {
// Whether a frame's new document is of a site that is not supported. Blank,
// srcdoc, data and javascript documents are made by a document already in
// the page, which was counted when it came.
bool IsOfOtherSite(const QUrl& Url)
{
    const QString Scheme = Url.scheme().toLower();
    if (Scheme == u"about" || Scheme == u"data" || Scheme == u"javascript")
        return false;
    return !UI->IsSupportedUrl(Scheme == u"blob" ? QUrl(Url.path()) : Url);
}
}

TBrowserPage::TBrowserPage(QWebEngineProfile* Profile, QObject* Owner, TPopupSource PopupSource)
    : QWebEnginePage(Profile, Owner), FPopupSource(std::move(PopupSource))
{
    // Granted once a supported document is shown, taken back as soon as
    // another one is on its way (acceptNavigationRequest).
    SetClipboardAccess(false);
    connect(this, &QWebEnginePage::urlChanged, this, [this] {
        if (FMainDocumentComing) {
            FMainDocumentComing = false;
            FOtherSiteInFrames = false;
        }
        FollowDocuments();
    });
    connect(this, &QWebEnginePage::loadFinished, this, [this] {
        // A navigation that ended without a new document (refused,
        // cancelled, a download) left the frames as they were.
        FMainDocumentComing = false;
        FollowDocuments();
    });
}

void TBrowserPage::FollowDocuments()
{
    SetClipboardAccess(ShowsSupportedDocument() && !FOtherSiteInFrames);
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

bool TBrowserPage::acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool IsMainFrame)
{
    if (FNavigationFilter && !FNavigationFilter(Url, Type, IsMainFrame))
        return false;
    if (IsMainFrame) {
        FMainDocumentComing = true;
        // The document that comes next may be of another site: it starts
        // without the clipboard.
        if (!UI->IsSupportedUrl(Url))
            SetClipboardAccess(false);
    } else if (IsOfOtherSite(Url) && !FOtherSiteInFrames) {
        // Before it arrives: the page's documents lose the clipboard with it.
        FOtherSiteInFrames = true;
        Trace(u"clipboard"_qs, u"a frame of "_qs + Url.toString() + u" came into "_qs + url().toString());
        SetClipboardAccess(false);
    }
    return true;
}

void TBrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message, int Line,
                                            const QString& Source)
{
    if (TraceEnabled())
        Trace(u"console"_qs, Message + u" ("_qs + Source + u':' + QString::number(Line) + u')');
}
