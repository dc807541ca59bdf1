#include "shell/SpeedButtonRotated.h"

#include <QPainter>

TSpeedButtonRotated::TSpeedButtonRotated(QWidget* Parent) : QToolButton(Parent)
{
    // The timer lives with the button: nothing can draw into a button that
    // is gone.
    connect(&FTimer, &QTimer::timeout, this, &TSpeedButtonRotated::Step);
}

void TSpeedButtonRotated::SetAnimate(bool Value)
{
    if (Value == Animate())
        return;
    if (!Value) {
        FTimer.stop();
        ShowFrame(FSource);
        return;
    }
    if (!FSaved) {
        // The icon as it was at the first start is the one that spins from
        // now on.
        FSaved = true;
        FSource = icon().pixmap(iconSize()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    FTimer.start(std::max(FRotationAngle, 1));
}

void TSpeedButtonRotated::Step()
{
    FAngle += FRotationAngle;
    if (FAngle > 360)
        FAngle = 0;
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
    if (FTimer.isActive())
        FTimer.setInterval(std::max(FRotationAngle, 1));
}

void TSpeedButtonRotated::ShowFrame(const QImage& Image)
{
    FFrame = Image;
    if (!Image.isNull())
        setIcon(QIcon(QPixmap::fromImage(Image)));
}
