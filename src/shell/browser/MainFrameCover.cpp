#include "shell/browser/MainFrameCover.h"

#include "shell/browser/Decoration.h"
#include "shell/program/Trace.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWidget>

TMainFrameCover::TMainFrameCover(QWebEnginePage* Page, QWidget* View, TIsServicePage IsServicePage,
                                 TFirstPage FirstPage)
    : QObject(Page), FPage(Page), FView(View), FIsServicePage(std::move(IsServicePage)),
      FFirstPage(std::move(FirstPage))
{
    connect(Page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& Info) {
        if (Info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            LoadStarted(Info.url());
        else
            LoadEnded();
    });
    connect(Page, &QWebEnginePage::urlChanged, this, &TMainFrameCover::Committed);
}

void TMainFrameCover::LoadStarted(const QUrl& Url)
{
    // Hidden before the document is there to be drawn.
    if (!Url.isEmpty() && !FIsServicePage(Url))
        Hide(Url);
}

void TMainFrameCover::Hide(const QUrl& Url)
{
    if (FView->isHidden())
        return;
    FView->hide();
    Trace(u"cover"_qs, u"hidden for "_qs + Url.toString());
}

void TMainFrameCover::LoadEnded()
{
    // A load that Chromium stopped before it committed (a data address,
    // say) left the page as it was.
    if (FView->isHidden() && FIsServicePage(FPage->url()))
        Show();
}

void TMainFrameCover::Show()
{
    FView->show();
    Trace(u"cover"_qs, u"shown for "_qs + FPage->url().toString());
}

void TMainFrameCover::Committed(const QUrl& Url)
{
    if (Url.isEmpty())
        return;
    if (FIsServicePage(Url)) {
        FLastServicePage = Url;
        if (FView->isHidden())
            Show();
        return;
    }
    Hide(Url);
    if (LoadEndActionFor(Url, 0) == TLoadEndAction::Recover)
        return;
    const QUrl Back = FLastServicePage.isEmpty() ? FFirstPage() : FLastServicePage;
    // A window started outside the service has nothing to go back to.
    if (!FIsServicePage(Back))
        return;
    Trace(u"cover"_qs, Url.toString() + u" -> "_qs + Back.toString());
    // Not from inside the browser's notification.
    QMetaObject::invokeMethod(this, [this, Back] { FPage->load(Back); }, Qt::QueuedConnection);
}
