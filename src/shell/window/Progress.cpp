/*
 * Implements IProgress as a frameless dialog with a title, a percentage bar and a cancel cross
 * placed by hand. ShowProgress builds, titles and shows it, and hands back a shared pointer whose
 * deleter calls deleteLater, so the widget goes on the event loop after the last holder lets go.
 * The owner is held by QPointer, so centring falls back to the primary screen once the owner is
 * gone. The cross sets the cancel flag and calls the optional handler.
 */
#include "shell/window/Progress.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace
{
const int MinimumWidth = 600;
const int CrossSize = 25;
}

std::shared_ptr<IProgress> TProgress::ShowProgress(QWidget* Owner, const QString& Title)
{
    // Not a child of the owner: the owner's end must not pull the window
    // away from under a reference to it.
    std::shared_ptr<IProgress> Progress(
        new TProgress(Owner), [](IProgress* P) { static_cast<TProgress*>(P)->deleteLater(); });
    Progress->SetTitle(Title);
    Progress->Show();
    return Progress;
}

TProgress::TProgress(QWidget* Owner)
    : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , FOwner(Owner)
{
    // 200 of 255 makes the window about 78 percent opaque.
    setWindowOpacity(200.0 / 255.0);
    setMinimumWidth(MinimumWidth);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(10, 20, 10, 10);
    Layout->setSpacing(10);
    FLbTitle = new QLabel(this);
    FLbTitle->setAlignment(Qt::AlignCenter);
    QFont Font = FLbTitle->font();
    Font.setPixelSize(21);
    FLbTitle->setFont(Font);
    FPbProgress = new QProgressBar(this);
    FPbProgress->setFixedHeight(30);
    FPbProgress->setRange(0, 100);
    FPbProgress->setValue(0);
    FPbProgress->setTextVisible(true);
    Layout->addWidget(FLbTitle);
    Layout->addWidget(FPbProgress);

    FBtnCancel = new QToolButton(this);
    FBtnCancel->setObjectName(u"btnCancel"_qs);
    FBtnCancel->setAutoRaise(true);
    FBtnCancel->setFixedSize(CrossSize, CrossSize);
    FBtnCancel->setText(QString(QChar(0x2715)));
    FBtnCancel->setToolTip(u"Anuluj"_qs);
    FBtnCancel->setCursor(Qt::PointingHandCursor);
    connect(FBtnCancel, &QToolButton::clicked, this, &TProgress::CancelClicked);
    adjustSize();
}

void TProgress::CancelClicked()
{
    // The flag is set first, so a handler that reads Canceled already sees true.
    FCanceledFlag = true;
    if (FOnCancel)
        FOnCancel();
}

void TProgress::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    // The cross sits outside the layout, so each resize puts it back in the top right corner; at
    // width 600 it goes to x 575, and raise keeps it over the label and bar.
    FBtnCancel->move(width() - CrossSize, 0);
    FBtnCancel->raise();
}

void TProgress::SetMax(int Value)
{
    FPbProgress->setMaximum(Value);
}

void TProgress::SetMin(int Value)
{
    FPbProgress->setMinimum(Value);
}

void TProgress::SetPosition(int Value)
{
    FPbProgress->setValue(Value);
}

void TProgress::SetTitle(const QString& Text)
{
    FLbTitle->setText(Text);
    setWindowTitle(Text);
    // Resizing after a new text lets a long title widen the window past its minimum.
    adjustSize();
}

int TProgress::GetMax() const
{
    return FPbProgress->maximum();
}

int TProgress::GetMin() const
{
    return FPbProgress->minimum();
}

int TProgress::GetPosition() const
{
    return FPbProgress->value();
}

QString TProgress::GetTitle() const
{
    return FLbTitle->text();
}

void TProgress::Show()
{
    if (FOwner) {
        // Kept above the owner by the window manager, as a dialog of it.
        winId();
        if (QWindow* OwnerWindow = FOwner->window()->windowHandle())
            windowHandle()->setTransientParent(OwnerWindow);
    }
    CentreOnOwner();
    show();
    raise();
}

void TProgress::CentreOnOwner()
{
    adjustSize();
    QRect Area;
    if (FOwner)
        Area = FOwner->window()->frameGeometry();
    else if (QScreen* Screen = QGuiApplication::primaryScreen())
        Area = Screen->availableGeometry();
    // An owner frame at 0,0 sized 1920x1080 has its centre at 959,539, so a 600x100 window moves
    // to 659,489. With no owner and no screen the rectangle stays invalid and the window stays
    // put.
    if (Area.isValid())
        move(Area.center() - QPoint(width() / 2, height() / 2));
}

void TProgress::Close()
{
    // The window itself goes with the last reference to it.
    hide();
}

void TProgress::Hide()
{
    hide();
}
