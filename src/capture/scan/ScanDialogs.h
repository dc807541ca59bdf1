#pragma once

#include "capture/scan/ScanAutoAnswer.h"
#include "capture/scan/ScanOptions.h"

#include <QPointer>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The scanner's dialogs as the scan flow asks them: modal to Parent, or,
// in a run set to answer itself, filled in from the answer and never
// shown, each answer written as one line to the note function.
class TScanDialogs {
public:
    explicit TScanDialogs(QWidget* Parent = nullptr) : FParent(Parent) {}

    static void SetAutoAnswer(const TScanAutoAnswer& Answer, std::function<void(const QString&)> Note);

    // The chosen scanner's index in Sources, or -1 when cancelled.
    int SelectSource(const QList<TScanSource>& Sources, int Selected);
    // The settings for an acquisition from Source; none when cancelled.
    std::optional<TScanOptions> AskOptions(const TScanSource& Source, const TScanCapabilities& Capabilities);
    // Closes the dialog that is open, as if cancelled.
    void CancelOpenDialog();

    QWidget* Parent() const { return FParent; }

private:
    QWidget* FParent;
    QPointer<QDialog> FOpen;
};
