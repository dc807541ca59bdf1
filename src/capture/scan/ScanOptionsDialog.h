#pragma once

#include "capture/scan/ScanOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

// The settings of one acquisition, in place of a scanner maker's own dialog:
// source (flatbed or feeder), colour mode, resolution from what the device
// offers, and for a feeder either every page in it or a number of pages.
// A setting the device does not have is not shown.
class TScanOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TScanOptionsDialog(const QString& Title, const TScanCapabilities& Capabilities, QWidget* Parent = nullptr);

    TScanOptions Options() const;

    // Setters for a run without a person; false when the device does not
    // offer the value.
    bool SetSource(const QString& Source);
    bool SetMode(const QString& Mode);
    bool SetResolution(int Resolution);
    // 0: every page in the feeder; false when the source is no feeder.
    bool SetPages(int Pages);

private:
    void SourceChanged();

    QComboBox* FSource = nullptr;
    QComboBox* FMode = nullptr;
    QComboBox* FResolution = nullptr;
    QCheckBox* FAllPages = nullptr;
    QSpinBox* FPages = nullptr;
};
