#include "shell/window/ChildForm.h"

#include "shell/browser/Downloads.h"
#include "shell/program/Trace.h"

#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

TChildForm::TChildForm(TFormBase* Owner) : TFormBase(Owner)
{
    // Title bar with maximise and close boxes only, above the other windows.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Popup"_qs);
    // Qt reports no geometry for a request that names only a width or a
    // height, so a popup starts at the least size a requested one gets.
    resize(1280, 900);
    CreateBrowser();
    setCentralWidget(BrowserControl());

    QWebEnginePage* P = Page();
    connect(P, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& Geometry) {
        FRequested = Geometry;
        if (FFeaturesApplied)
            ApplyPopupFeatures();
    });
    connect(P, &QWebEnginePage::loadStarted, this, &TChildForm::ShowWhenReady);
    connect(P, &QWebEnginePage::urlChanged, this, &TChildForm::ShowWhenReady);
    connect(P, &QWebEnginePage::loadFinished, this, [this] {
        ShowWhenReady();
        ConsoleLog(u"ChromiumLoadEnd"_qs);
    });
    connect(P, &QWebEnginePage::titleChanged, this, [this](const QString& Title) {
        FTitle = Title;
        QueueCommand(cmdCefUpdateCaption);
    });
    connect(P, &QWebEnginePage::windowCloseRequested, this, [this] { QueueCommand(cmdCefDestroy); });
    // A popup opened only for a download has no page of its own to show
    // once the download ends.
    connect(Downloads(), &TDownloads::Ended, this, [this] {
        Trace(u"popup"_qs, QStringLiteral("download ended, %1 documents").arg(Page()->history()->count()));
        if (Page()->history()->count() == 0)
            close();
    });
}

TFormBase* TChildForm::CreateChildForm()
{
    return new TChildForm(this);
}

QWebEnginePage* TChildForm::TakePopup()
{
    FHasPopup = true;
    // Centred on the window that opened it, unless the page places it.
    if (QWidget* Owner = parentWidget()) {
        QRect Centred = geometry();
        Centred.moveCenter(Owner->geometry().center());
        move(Centred.topLeft());
    }
    // The page's requested geometry arrives after it is created.
    QMetaObject::invokeMethod(this, &TChildForm::ApplyPopupFeatures, Qt::QueuedConnection);
    return Page();
}

void TChildForm::ShowWhenReady()
{
    if (FHasPopup && !isVisible())
        show();
}

void TChildForm::ApplyPopupFeatures()
{
    FFeaturesApplied = true;
    if (FRequested.isNull())
        return;
    QRect Target = geometry();
    if (FRequested.x() != 0 || FRequested.y() != 0)
        Target.moveTopLeft(FRequested.topLeft());
    if (FRequested.width() > 0)
        Target.setWidth(std::max(FRequested.width(), 1280));
    if (FRequested.height() > 0)
        Target.setHeight(std::max(FRequested.height(), 900));
    setGeometry(FitToDesktop(Target, VirtualDesktop()));
    Trace(u"popup"_qs, QStringLiteral("%1x%2").arg(width()).arg(height()));
}

void TChildForm::showEvent(QShowEvent* Event)
{
    if (windowState() == Qt::WindowNoState)
        setGeometry(FitToDesktop(geometry(), VirtualDesktop()));
    TFormBase::showEvent(Event);
}

void TChildForm::HandleCommand(const TAsyncMessageData& Data)
{
    TFormBase::HandleCommand(Data);
    switch (Data.Command) {
    case cmdCefDestroy:
        close();
        break;
    case cmdCefUpdateCaption:
        setWindowTitle(FTitle);
        break;
    default:
        break;
    }
}
