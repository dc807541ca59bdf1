/*
 * Keeps one picture on a frameless child window. Show stores the new picture before calling
 * update(), so the repaint that follows draws that picture, not the old one.
 */
#include "shell/window/FrameWindow.h"

#include <QPainter>

TFrameWindow::TFrameWindow(QWindow* Parent) : QRasterWindow(Parent)
{
    setFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
}

void TFrameWindow::Show(const QPixmap& Picture, const QRect& Rect)
{
    FPicture = Picture;
    if (geometry() != Rect)
        setGeometry(Rect);
    if (!isVisible())
        show();
    update();
}

void TFrameWindow::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.drawPixmap(0, 0, FPicture);
}
