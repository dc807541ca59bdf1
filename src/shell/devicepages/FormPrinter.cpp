/*
 * Turns a window's fiscal commands into printer-worker jobs that answer through a marshalled page,
 * and handles closing. Once MayClose has found jobs pending, new commands are refused and the
 * worker's next Idle signal emits ReadyToClose. The marshalled page is shared with the submitted
 * jobs, so the destructor detaches it rather than relying on its release.
 */
#include "shell/devicepages/FormPrinter.h"

#include "fiscal/flows/FiscalFlows.h"
#include "settings/UISettings.h"
#include "shell/window/FormBase.h"
#include "shell/program/Trace.h"
#include "shell/program/UI.h"

TFormPrinter::TFormPrinter(TFormBase& Form, TPrinterWorker& Worker)
    : FForm(Form), FWorker(Worker), FPage(Form), FMarshalled(std::make_shared<TMarshalledFiscalPage>(FPage, this))
{
    connect(&FWorker, &TPrinterWorker::Idle, this, [this] {
        // Idle is ignored until MayClose has refused once; after that each Idle signal emits
        // ReadyToClose.
        if (FClosing) {
            Trace(u"close"_qs, u"the printer is done"_qs);
            emit ReadyToClose();
        }
    });
}

TFormPrinter::~TFormPrinter()
{
    FMarshalled->Detach();
}

bool TFormPrinter::HandleCommand(const TAsyncMessageData& Data)
{
    switch (Data.Command) {
    case cmdPrintReceipt:
        // Without an id the document text moved up into the first place.
        if (Data.HasArg(1)) {
            const int Id = Data.ArgInt(0);
            const QString Xml = Data.ArgText(1);
            Submit(u"receipt "_qs + QString::number(Id),
                   [Id, Xml](TFiscalFlows& Flows, TmtFiscalizer&) { Flows.PrintReceipt(Id, Xml); });
        } else if (Data.HasArg(0)) {
            FForm.ShowError(u"Drukarka fiskalna"_qs, u"Brak numeru dokumentu do wydruku."_qs);
        }
        return true;
    case cmdPrintTestReceipt:
        Submit({}, [](TFiscalFlows& Flows, TmtFiscalizer&) { Flows.PrintTestReceipt(); });
        return true;
    case cmdTestFiscalSettings:
        Submit({}, [](TFiscalFlows& Flows, TmtFiscalizer&) { Flows.TestFiscalSettings(); });
        return true;
    case cmdPrintDailyReport:
        Submit({}, [](TFiscalFlows& Flows, TmtFiscalizer&) { Flows.PrintDailyReport(); });
        return true;
    case cmdPrintMonthlyReport:
        // Year, then month; a single argument only shows an error, and no argument does nothing.
        if (Data.HasArg(1)) {
            const int Year = Data.ArgInt(0);
            const int Month = Data.ArgInt(1);
            Submit({}, [Year, Month](TFiscalFlows& Flows, TmtFiscalizer&) { Flows.PrintMonthlyReport(Year, Month); });
        } else if (Data.HasArg(0)) {
            FForm.ShowError(u"Drukarka fiskalna"_qs, u"Podaj rok i miesiąc raportu."_qs);
        }
        return true;
    default:
        return false;
    }
}

void TFormPrinter::SettleJournal()
{
    Submit({}, [](TFiscalFlows& Flows, TmtFiscalizer&) { Flows.SettleJournal(); });
}

void TFormPrinter::Submit(const QString& Key, TPrinterWorker::TWork Work)
{
    if (FClosing) {
        // The window is closing: a document not begun yet is not begun.
        FForm.ConsoleLog(u"Okno jest zamykane: polecenia drukarki nie są już przyjmowane."_qs);
        Trace(u"printer"_qs, u"refused while closing"_qs);
        return;
    }
    // The flows read the settings as they are now, when the command's turn
    // has come in the window's queue.
    const auto Accepted = FWorker.Submit({FMarshalled, UI->Settings().AsJSON(), Key, std::move(Work)});
    if (Accepted == TPrinterWorker::TAccepted::Duplicate) {
        // Its receiptPrinted answer comes when the first request ends.
        FForm.ConsoleLog(u"Dokument "_qs + Key.section(u' ', 1) +
                         u" jest już drukowany: powtórzone polecenie wydruku pominięto."_qs);
        Trace(u"printer"_qs, Key + u" already waiting or printing: not printed again"_qs);
    }
}

bool TFormPrinter::MayClose()
{
    const int Pending = FWorker.Pending();
    if (Pending == 0)
        return true;
    // The first refusal logs the job count; later ones only log that closing still waits.
    Trace(u"close"_qs, FClosing ? u"still waiting for the printer"_qs
                                : u"waiting for the printer (%1 job(s))"_qs.arg(Pending));
    // Set only when jobs remain, so a window closing with nothing pending never starts refusing
    // commands.
    FClosing = true;
    return false;
}
