#pragma once

#include <QImage>
#include <QTimer>
#include <QToolButton>

// A top-bar button whose icon spins while Animate is on: every
// RotationAngle milliseconds the icon turns by RotationAngle degrees. When it
// stops, the upright icon comes back.
class TSpeedButtonRotated : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButtonRotated(QWidget* Parent = nullptr);

    bool Animate() const { return FTimer.isActive(); }
    // Setting the current value does nothing.
    void SetAnimate(bool Value);
    int RotationAngle() const { return FRotationAngle; }
    // Read again at every step, so a change takes effect at the next frame.
    void SetRotationAngle(int Value) { FRotationAngle = Value; }

    float Angle() const { return FAngle; }
    // The frame last shown.
    const QImage& Frame() const { return FFrame; }
    // One animation step: advance the angle and show the turned icon.
    void Step();

private:
    void ShowFrame(const QImage& Image);

    QTimer FTimer;
    int FRotationAngle = 10;
    float FAngle = 0;
    bool FSaved = false;
    QImage FSource;
    QImage FFrame;
};
