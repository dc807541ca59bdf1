/*
 * Gives each new window a page opens to the page its form's PopupRequested returns, and writes the
 * page's JavaScript console messages to the trace while tracing is on.
 */
#include "shell/BrowserPage.h"

#include "shell/FormBase.h"
#include "shell/Trace.h"

TBrowserPage::TBrowserPage(QWebEngineProfile* Profile, TFormBase* Form) : QWebEnginePage(Profile, Form), FForm(Form)
{
}

QWebEnginePage* TBrowserPage::createWindow(WebWindowType)
{
    return FForm->PopupRequested();
}

void TBrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& Message, int Line,
                                            const QString& Source)
{
    // The line is built only when tracing is on, as "message (source:line)".
    if (TraceEnabled())
        Trace(u"console"_qs, Message + u" ("_qs + Source + u':' + QString::number(Line) + u')');
}
