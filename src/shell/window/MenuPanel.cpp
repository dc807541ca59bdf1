/*
 * Builds the top bar's menu entry: a styled panel holding an icon button and a title label. It
 * turns hovering into a two-colour highlight and clicks into one Clicked signal. The icon button's
 * own click is forwarded straight to Clicked. A press on the title falls through to the panel,
 * which emits Clicked on a left release inside itself.
 */
#include "shell/window/MenuPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace {
const char* const PanelColor = "#3d3d3d";
const char* const HoverColor = "#232323";
}

TMenuPanel::TMenuPanel(const QIcon& Icon, QWidget* Parent) : QWidget(Parent)
{
    setObjectName(u"pnlMenu"_qs);
    setCursor(Qt::PointingHandCursor);
    // Without this attribute a plain QWidget subclass paints no style sheet background, so the
    // highlight would not show.
    setAttribute(Qt::WA_StyledBackground);
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(3);

    FImage = new QToolButton(this);
    FImage->setObjectName(u"menuImage"_qs);
    FImage->setAutoRaise(true);
    FImage->setIcon(Icon);
    FImage->setIconSize(QSize(24, 24));
    FImage->setFixedSize(50, 50);
    connect(FImage, &QToolButton::clicked, this, &TMenuPanel::Clicked);

    // The title takes no mouse events: a click on it is the panel's.
    FTitle = new QLabel(u"KALVETOR UI"_qs, this);
    FTitle->setObjectName(u"lbMenuTitle"_qs);
    FTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    FTitle->setFixedWidth(200);
    FTitle->setContentsMargins(0, 0, 0, 5);
    FTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont Font = FTitle->font();
    Font.setPixelSize(20);
    Font.setBold(true);
    FTitle->setFont(Font);

    Layout->addWidget(FImage);
    Layout->addWidget(FTitle);
    // Sets the resting colours at once; otherwise none are applied until the mouse first enters.
    SetHighlight(false);
}

void TMenuPanel::SetHighlight(bool On)
{
    // One sheet colours both the panel and the title, so the two always share a background.
    setStyleSheet(QStringLiteral("#pnlMenu, #lbMenuTitle { background: %1; } #lbMenuTitle { color: %2; }")
                      .arg(QLatin1String(On ? HoverColor : PanelColor), On ? u"#FFFFFF"_qs : u"#C0C0C0"_qs));
}

void TMenuPanel::enterEvent(QEnterEvent* Event)
{
    SetHighlight(true);
    QWidget::enterEvent(Event);
}

void TMenuPanel::leaveEvent(QEvent* Event)
{
    SetHighlight(false);
    QWidget::leaveEvent(Event);
}

void TMenuPanel::mousePressEvent(QMouseEvent* Event)
{
    // Accepted, so the release comes here and goes no further.
    Event->accept();
}

void TMenuPanel::mouseReleaseEvent(QMouseEvent* Event)
{
    Event->accept();
    // Testing the rectangle makes a press that is dragged off the panel and released outside it a
    // cancel, not a click.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()))
        emit Clicked();
}
