#pragma once

#include "capture/scan/ScanOptions.h"

#include <QDialog>

class QDialogButtonBox;
class QListWidget;

// The choice of a scanner: the scanners the library found, by vendor and
// model with the device name; a list without scanners says so and only
// cancels.
class TSourceSelectDialog : public QDialog {
    Q_OBJECT
public:
    // Selected is the row marked at first (the first row when outside).
    TSourceSelectDialog(const QList<TScanSource>& Sources, int Selected, QWidget* Parent = nullptr);

    // The marked row, or -1.
    int Choice() const;
    // Marks the scanner called Name (the first one for an empty name);
    // false when there is none such.
    bool Mark(const QString& Name);

private:
    QList<TScanSource> FSources;
    QListWidget* FList = nullptr;
    QDialogButtonBox* FButtons = nullptr;
};
