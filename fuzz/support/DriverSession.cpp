/*
 * Runs one fixed sequence of driver operations on a printer. Each step is wrapped so that a
 * standard exception ends only that step. The printer is disconnected at the end.
 */
#include "DriverSession.h"

#include "fiscal/FiscalPrinter.h"
#include "fiscal/drivers/thermal/ThermalPrinter.h"

#include <exception>

namespace
{
// Only std::exception and its subclasses are swallowed here. Any other thrown type leaves the
// session.
template <class TOperation> void Attempt(TOperation&& Operation)
{
    try {
        Operation();
    } catch (const std::exception&) {
    }
}
}

void RunDriverSession(TmtFiscalPrinter& Printer)
{
    // This is false only for the Thermal driver. That driver's receipt ends with CancelReceipt,
    // and every other family's receipt ends with EndReceipt.
    const bool ReceiptClose = !dynamic_cast<TmtThermalPrinter*>(&Printer);
    TmtFiscalPrinter& P = Printer;
    // The operations go on after a failed connection too: each write then
    // tries to connect again, as in the shell.
    Attempt([&] { P.Connect(); });
    Attempt([&] { P.GetInTransaction(); });
    Attempt([&] { P.GetPrinterDate(); });
    Attempt([&] { P.GetCashState(); });
    Attempt([&] { P.ReadDailyReport(); });
    Attempt([&] {
        Currency Rate;
        P.GetTaxRate(u'A', Rate);
    });
    // The whole receipt shares one Attempt. A throw from BeginReceipt or from a line skips the
    // remaining lines and the close or cancel.
    Attempt([&] {
        P.BeginReceipt(QString(), false);
        P.AddItem(QStringLiteral("Chleb żytni"), QStringLiteral("szt"), 2, 23, 4.5, 9, {}, {}, 0, false);
        P.AddItemByLetter(QStringLiteral("Mleko"), QStringLiteral("l"), 1.5, u'B', 3, 4.5, {}, {}, 0, false);
        P.AddPayment(0, QStringLiteral("Gotówka"), 20, 0);
        if (ReceiptClose)
            P.EndReceipt(QStringLiteral("NR/1"));
        else
            P.CancelReceipt();
    });
    Attempt([&] {
        P.BeginInvoice(QStringLiteral("FV/1"), QStringLiteral("5260250995"), QStringLiteral("przelew"),
            QStringLiteral("Firma"), 45000, 45014);
        P.AddItem(QStringLiteral("Usługa"), QStringLiteral("szt"), 1, 8, 100, 100, {}, {}, 0, false);
        P.EndInvoice(QStringLiteral("FV/1"));
    });
    Attempt([&] { P.ReadDocumentNumber(); });
    // Disconnect is not wrapped, so an exception from it reaches the caller.
    P.Disconnect();
}
