#pragma once

#include "bridge/CommandTable.h"
#include "fiscal/flows/MarshalledFiscalPage.h"
#include "fiscal/worker/PrinterWorker.h"
#include "shell/devicepages/FormFiscalPage.h"

#include <QObject>
#include <memory>

class TFormBase;

// A window's fiscal commands: each becomes a job of the printer worker whose
// flows answer in the window's page, so the window stays alive while the
// printer works. A document id already waiting or printing is not printed a
// second time. A window that is closing waits for the jobs it handed in.
class TFormPrinter : public QObject {
    Q_OBJECT
public:
    TFormPrinter(TFormBase& Form, TPrinterWorker& Worker);
    // Nothing reaches the window's page after this.
    ~TFormPrinter() override;

    // Hands the fiscal commands to the worker; false for any other command.
    bool HandleCommand(const TAsyncMessageData& Data);
    // Has the fiscal journal's unsettled documents settled by the printer
    // now (at the shell's start), not only at the next print.
    void SettleJournal();
    // True when the window may close now. Otherwise it must wait:
    // ReadyToClose follows once the printer is done, and fiscal commands
    // are refused from now on.
    bool MayClose();
    bool Closing() const { return FClosing; }

signals:
    void ReadyToClose();

private:
    void Submit(const QString& Key, TPrinterWorker::TWork Work);

    TFormBase& FForm;
    TPrinterWorker& FWorker;
    TFormFiscalPage FPage;
    std::shared_ptr<TMarshalledFiscalPage> FMarshalled;
    bool FClosing = false;
};
