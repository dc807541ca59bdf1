/*
 * Shows a non-modal progress window at once (minimum duration 0) that neither closes nor resets
 * when it reaches 100. Its Cancel button calls OnCancel, and the window is deleted with the
 * object.
 */
#include "capture/scan/ScanProgress.h"

#include <QProgressDialog>

TScanProgress::TScanProgress(QWidget* Parent, std::function<void()> OnCancel)
    : FDialog(new QProgressDialog(u"Skanowanie…"_qs, u"Anuluj"_qs, 0, 100, Parent))
{
    FDialog->setWindowTitle(u"Skaner"_qs);
    FDialog->setWindowModality(Qt::NonModal);
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setMinimumDuration(0);
    QObject::connect(FDialog, &QProgressDialog::canceled, FDialog, [OnCancel = std::move(OnCancel)] { OnCancel(); });
    FDialog->show();
}

TScanProgress::~TScanProgress()
{
    delete FDialog.data();
}

void TScanProgress::SetPage(int Page, int Percent)
{
    // FDialog is a QPointer, so once the dialog is destroyed elsewhere it reads as null. This
    // method then does nothing, and the destructor deletes a null pointer.
    if (!FDialog)
        return;
    FDialog->setLabelText(QStringLiteral("Skanowanie strony %1…").arg(Page));
    FDialog->setValue(Percent);
}
