#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QToolButton;

// A progress display with a cancel cross: the update's download and the
// browser's downloads show how far they are through it. Used on the main
// thread only.
class IProgress
{
public:
    virtual ~IProgress() = default;

    virtual void SetMax(int Value) = 0;
    virtual void SetMin(int Value) = 0;
    virtual void SetPosition(int Value) = 0;
    virtual void SetTitle(const QString& Text) = 0;
    virtual int GetMax() const = 0;
    virtual int GetMin() const = 0;
    virtual int GetPosition() const = 0;
    virtual QString GetTitle() const = 0;
    // True once the user has pressed the cross. The display stays open: its
    // owner stops the work and closes it.
    virtual bool Canceled() const = 0;
    // Called when the user presses the cross, so that work with nothing
    // arriving (a stalled transfer) is stopped at once, not at its next step.
    virtual void SetOnCancel(std::function<void()> Handler) = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual void Hide() = 0;
};

// The progress window: borderless, slightly transparent, at least 600 pixels
// wide, centred on its owner and kept above it; the title, a bar that shows
// its percentage (a moving bar while the maximum is 0, for work of unknown
// size) and a cross in the top right corner.
class TProgress : public QWidget, public IProgress
{
    Q_OBJECT
public:
    // A new window showing Title above Owner (none: on its own). The window
    // lives as long as a reference to it.
    static std::shared_ptr<IProgress> ShowProgress(QWidget* Owner, const QString& Title);

    void SetMax(int Value) override;
    void SetMin(int Value) override;
    void SetPosition(int Value) override;
    void SetTitle(const QString& Text) override;
    int GetMax() const override;
    int GetMin() const override;
    int GetPosition() const override;
    QString GetTitle() const override;
    bool Canceled() const override { return FCanceledFlag; }
    void SetOnCancel(std::function<void()> Handler) override { FOnCancel = std::move(Handler); }
    void Show() override;
    void Close() override;
    void Hide() override;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    explicit TProgress(QWidget* Owner);
    void CancelClicked();
    void CentreOnOwner();

    QPointer<QWidget> FOwner;
    QLabel* FLbTitle = nullptr;
    QProgressBar* FPbProgress = nullptr;
    QToolButton* FBtnCancel = nullptr;
    bool FCanceledFlag = false;
    std::function<void()> FOnCancel;
};
