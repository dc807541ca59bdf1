// Fuzz target: the sales document the page passes to ui.printReceipt, read
// by the print flow and printed through the Posnet and the Novitus XML
// drivers on their simulators, in process.

#include "FuzzSetup.h"
#include "LinkedDriver.h"
#include "SimulatedDevice.h"
#include "fiscal/Fiscalizer.h"
#include "fiscal/drivers/novitus/NovitusXMLPrinter.h"
#include "fiscal/drivers/posnet/PosnetPrinter.h"
#include "fiscal/flows/FiscalFlows.h"
#include "settings/UISettings.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace
{

class TSilentPage : public IFiscalPage
{
public:
    void RunScript(const QString&) override { }
    void ShowError(const QString&, const QString&) override { }
    void ShowSuccess(const QString&, const QString&) override { }
    void ShowLoader(const QString&) override { }
    void HideLoader() override { }
    void Inform(const QString&) override { }
    void ConsoleLog(const QString&) override { }
};

template <class TDriver> void Print(const QString& Xml, const QString& Protocol, const QString& Simulator)
{
    TSimulatedDevice Device(Simulator);
    TmtFiscalizer Fiscalizer;
    Fiscalizer.SetDriverFactory([&](TFiscalProtocol) -> std::unique_ptr<TmtFiscalPrinter> {
        return std::make_unique<TLinkedDriver<TDriver>>(Device);
    });
    TUISettings Settings;
    Settings.SetValue(QStringLiteral("/fiscal/protocol"), Protocol);
    Settings.SetValue(QStringLiteral("/fiscal/port"), QStringLiteral("fuzz"));
    TSilentPage Page;
    TFiscalFlows Flows(Fiscalizer, Settings, Page);
    Flows.SetToday([] { return QDate(2024, 5, 17); });
    try {
        Flows.PrintReceipt(1, Xml);
    } catch (const std::exception&) {
        // A printer that cannot be connected is reported by the window.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const QString Xml = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    Print<TmtPosnetPrinter>(Xml, QStringLiteral("Posnet"), QStringLiteral("posnet"));
    Print<TmtNovitusXMLPrinter>(Xml, QStringLiteral("Novitus XML"), QStringLiteral("novitus"));
    return 0;
}
