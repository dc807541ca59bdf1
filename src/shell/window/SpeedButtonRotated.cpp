#include "shell/window/SpeedButtonRotated.h"

#include "shell/window/FrameWindow.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QWindow>
#include <cmath>

TSpeedButtonRotated::TSpeedButtonRotated(QWidget* Parent) : QToolButton(Parent)
{
    // The clock lives with the button: nothing can draw into a button that
    // is gone. A precise timer never fires early, so frames never come
    // faster than the screen's.
    FClock.setTimerType(Qt::PreciseTimer);
    connect(&FClock, &QTimer::timeout, this, &TSpeedButtonRotated::Tick);
}

TSpeedButtonRotated::~TSpeedButtonRotated()
{
    delete FFrameWindow;
}

void TSpeedButtonRotated::SetAnimate(bool Value)
{
    if (Value == FAnimate)
        return;
    FAnimate = Value;
    if (!Value) {
        UpdateRunning();
        ShowFrame(FSource);
        return;
    }
    if (!FSaved) {
        // The icon as it was at the first start is the one that spins from
        // now on.
        FSaved = true;
        FSource = icon().pixmap(iconSize()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    UpdateRunning();
}

int TSpeedButtonRotated::FrameMs() const
{
    const QScreen* S = screen();
    const qreal Hz = S && S->refreshRate() >= 1 ? S->refreshRate() : 60;
    return std::max(StepMs(), int(std::ceil(1000 / Hz)));
}

bool TSpeedButtonRotated::OnScreen() const
{
    const QWidget* Window = window();
    const QWindow* Handle = Window->windowHandle();
    return isVisible() && !Window->isMinimized() && Handle && Handle->isExposed();
}

void TSpeedButtonRotated::UpdateRunning()
{
    WatchWindow();
    const bool Run = FAnimate && OnScreen();
    if (Run == FClock.isActive())
        return;
    if (Run) {
        // A pause is not made up for: the icon goes on from where it stopped.
        FTime.start();
        FLastStep = 0;
        FClock.start(FrameMs());
    } else {
        FClock.stop();
        if (FFrameWindow)
            FFrameWindow->hide();
    }
}

void TSpeedButtonRotated::WatchWindow()
{
    // Minimising and restoring reach the window, not the button.
    QWidget* Window = window();
    if (Window != this && FWatchedWidget != Window) {
        if (FWatchedWidget)
            FWatchedWidget->removeEventFilter(this);
        FWatchedWidget = Window;
        Window->installEventFilter(this);
    }
    QWindow* Handle = Window->windowHandle();
    if (Handle && FWatchedWindow != Handle) {
        if (FWatchedWindow)
            FWatchedWindow->removeEventFilter(this);
        FWatchedWindow = Handle;
        Handle->installEventFilter(this);
    }
}

bool TSpeedButtonRotated::eventFilter(QObject* Watched, QEvent* Event)
{
    if (FAnimate && (Watched == FWatchedWidget || Watched == FWatchedWindow)) {
        switch (Event->type()) {
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Expose:
            // The state is settled only after the event is handled.
            QMetaObject::invokeMethod(this, &TSpeedButtonRotated::UpdateRunning, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QToolButton::eventFilter(Watched, Event);
}

void TSpeedButtonRotated::showEvent(QShowEvent* Event)
{
    QToolButton::showEvent(Event);
    UpdateRunning();
}

void TSpeedButtonRotated::hideEvent(QHideEvent* Event)
{
    QToolButton::hideEvent(Event);
    UpdateRunning();
}

void TSpeedButtonRotated::Tick()
{
    if (!OnScreen()) {
        UpdateRunning();
        return;
    }
    const qint64 Due = (FTime.elapsed() - FLastStep) / StepMs();
    if (Due <= 0)
        return;
    FLastStep += Due * StepMs();
    for (qint64 I = 0; I < Due; ++I)
        AdvanceAngle();
    DrawRotated();
    FClock.setInterval(FrameMs());
    emit FrameShown();
}

void TSpeedButtonRotated::Step()
{
    AdvanceAngle();
    DrawRotated();
}

void TSpeedButtonRotated::AdvanceAngle()
{
    FAngle += FRotationAngle;
    if (FAngle > 360)
        FAngle = 0;
}

void TSpeedButtonRotated::DrawRotated()
{
    QImage Rotated(FSource.size(), QImage::Format_ARGB32_Premultiplied);
    Rotated.fill(Qt::transparent);
    {
        QPainter P(&Rotated);
        P.setRenderHint(QPainter::SmoothPixmapTransform);
        P.setRenderHint(QPainter::Antialiasing);
        const QPointF Centre(FSource.width() / 2, FSource.height() / 2);
        P.translate(Centre);
        P.rotate(FAngle);
        P.translate(-Centre);
        P.drawImage(0, 0, FSource);
    }
    ShowFrame(Rotated);
}

void TSpeedButtonRotated::ShowFrame(const QImage& Image)
{
    FFrame = Image;
    FFrameIcon = Image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(Image));
    Present();
}

void TSpeedButtonRotated::Present()
{
    QWidget* Window = window();
    QWindow* Handle = Window->windowHandle();
    if (!FAnimate || !Handle || Window == this || !OnScreen()) {
        if (FFrameWindow)
            FFrameWindow->hide();
        update();
        return;
    }
    if (!FFrameWindow)
        FFrameWindow = new TFrameWindow(Handle);
    // The button as the window would draw it, its background included.
    QWidget* Parent = parentWidget();
    FFrameWindow->Show(Parent->grab(geometry()), QRect(mapTo(Window, QPoint()), size()));
}

void TSpeedButtonRotated::paintEvent(QPaintEvent*)
{
    QStylePainter P(this);
    QStyleOptionToolButton Option;
    initStyleOption(&Option);
    // After the first start the button shows its frames, as the icon it
    // had then.
    if (FSaved)
        Option.icon = FFrameIcon;
    P.drawComplexControl(QStyle::CC_ToolButton, Option);
}
