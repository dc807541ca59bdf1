#pragma once

#include <QPointer>
#include <functional>

class QProgressDialog;
class QWidget;

// The small window that shows how far a scan is while the main window stays
// usable; its Cancel button stops the scan. Closed with the object.
class TScanProgress {
public:
    TScanProgress(QWidget* Parent, std::function<void()> OnCancel);
    ~TScanProgress();

    TScanProgress(const TScanProgress&) = delete;
    TScanProgress& operator=(const TScanProgress&) = delete;

    void SetPage(int Page, int Percent);

private:
    QPointer<QProgressDialog> FDialog;
};
