#pragma once

#include <QPixmap>
#include <QRasterWindow>

// A small native window of its own inside another window that shows one
// picture. Painting it touches nothing else: a window whose content is
// composed on the GPU (as one holding a web view is) is not composed again
// for it. Mouse and keyboard pass through it to the window below.
class TFrameWindow : public QRasterWindow {
    Q_OBJECT
public:
    explicit TFrameWindow(QWindow* Parent);

    // Shows Picture at Rect of the parent window.
    void Show(const QPixmap& Picture, const QRect& Rect);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QPixmap FPicture;
};
