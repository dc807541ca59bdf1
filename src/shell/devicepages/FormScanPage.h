#pragma once

#include "capture/scan/ScanPage.h"

class TFormBase;

// The scan flow's view of a window's page.
class TFormScanPage : public IScanPage
{
public:
    explicit TFormScanPage(TFormBase& Form)
        : FForm(Form)
    {
    }

    // The file waits in the shell's results for the page's isolated world,
    // which fetches it and calls onScan: no script carries the file.
    void Deliver(const QString& Id, const QString& MimeType, const QByteArray& File) override;
    void ConsoleLog(const QString& Text) override;
    void Inform(const QString& Text) override;

private:
    TFormBase& FForm;
};
