#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

class TFrameWindow;

// A top-bar button whose icon spins while Animate is on: every
// RotationAngle milliseconds the icon turns by RotationAngle degrees. When it
// stops, the upright icon comes back.
//
// Frames come no faster than the screen shows them; the steps due since the
// last frame are taken together, so the icon keeps its speed. While
// spinning, the frames go to a small native window over the button, so the
// rest of the window (a web view composed on the GPU) is not composed again
// for each one. Nothing runs while the button is hidden or its window
// minimised.
class TSpeedButtonRotated : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButtonRotated(QWidget* Parent = nullptr);
    ~TSpeedButtonRotated() override;

    bool Animate() const { return FAnimate; }
    // Setting the current value does nothing.
    void SetAnimate(bool Value);
    int RotationAngle() const { return FRotationAngle; }
    // Read again at every step, so a change takes effect at the next step.
    void SetRotationAngle(int Value) { FRotationAngle = Value; }

    float Angle() const { return FAngle; }
    // The frame last shown.
    const QImage& Frame() const { return FFrame; }
    // One animation step: advance the angle and show the turned icon.
    void Step();
    // Animating, and on a window the screen shows: frames are being made.
    bool Running() const { return FClock.isActive(); }
    // Milliseconds between frames while running: a step, but not less than
    // the screen's frame.
    int FrameInterval() const { return FClock.interval(); }

signals:
    // A paced frame has been shown.
    void FrameShown();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int StepMs() const { return std::max(FRotationAngle, 1); }
    // The clock's period: a step, but not shorter than the screen's frame.
    int FrameMs() const;
    bool OnScreen() const;
    // Starts or pauses the frames as the button is shown or not.
    void UpdateRunning();
    void WatchWindow();
    void Tick();
    void AdvanceAngle();
    void DrawRotated();
    void ShowFrame(const QImage& Image);
    void Present();

    bool FAnimate = false;
    int FRotationAngle = 10;
    float FAngle = 0;
    bool FSaved = false;
    QImage FSource;
    QImage FFrame;
    QIcon FFrameIcon;
    QTimer FClock;
    // Time since the frames (re)started, and the moment of the last step.
    QElapsedTimer FTime;
    qint64 FLastStep = 0;
    QPointer<TFrameWindow> FFrameWindow;
    QPointer<QWidget> FWatchedWidget;
    QPointer<QWindow> FWatchedWindow;
};
