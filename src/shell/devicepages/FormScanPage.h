#pragma once

#include "capture/scan/ScanPage.h"

class TFormBase;

// The scan flow's view of a window's page.
class TFormScanPage : public IScanPage {
public:
    explicit TFormScanPage(TFormBase& Form) : FForm(Form) {}

    void RunScript(const QString& Script) override;
    void ConsoleLog(const QString& Text) override;
    void Inform(const QString& Text) override;

private:
    TFormBase& FForm;
};
