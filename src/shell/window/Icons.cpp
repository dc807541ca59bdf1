/*
 * Draws each top-bar icon on a transparent 32×32 pixmap with an antialiased, 3-pixel, round-capped
 * pen in the given colour, and wraps the pixmap in a QIcon.
 */
#include "shell/window/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon MakeIcon(TIcon Icon, const QColor& Color)
{
    QPixmap Pixmap(32, 32);
    Pixmap.fill(Qt::transparent);
    QPainter P(&Pixmap);
    P.setRenderHint(QPainter::Antialiasing);
    QPen Pen(Color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    P.setPen(Pen);
    switch (Icon) {
    case TIcon::Menu:
        for (int Y : {9, 16, 23})
            P.drawLine(6, Y, 26, Y);
        break;
    case TIcon::Reload: {
        // Qt measures arc angles in sixteenths of a degree: the arc starts at 60° and runs 300°,
        // which leaves a gap where the filled arrowhead is drawn.
        P.drawArc(QRectF(7, 7, 18, 18), 60 * 16, 300 * 16);
        QPainterPath Head;
        Head.moveTo(21, 4);
        Head.lineTo(26, 10);
        Head.lineTo(19, 12);
        Head.closeSubpath();
        P.setBrush(Color);
        P.drawPath(Head);
        break;
    }
    case TIcon::Close:
        P.drawLine(8, 8, 24, 24);
        P.drawLine(24, 8, 8, 24);
        break;
    case TIcon::Ocr:
        P.drawRect(QRectF(5, 8, 22, 16));
        // A thinner pen draws the text lines inside the frame. The last line, at Y 21, ends at 17
        // instead of 23, so it is shorter.
        P.setPen(QPen(Color, 2));
        for (int Y : {13, 17, 21})
            P.drawLine(9, Y, Y == 21 ? 17 : 23, Y);
        break;
    case TIcon::Info:
        P.drawEllipse(QRectF(5, 5, 22, 22));
        P.drawLine(16, 15, 16, 22);
        P.drawPoint(16, 10);
        break;
    }
    return QIcon(Pixmap);
}
