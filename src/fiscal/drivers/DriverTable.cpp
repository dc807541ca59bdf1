/*
 * Maps each protocol to a factory that builds a fresh driver, and gives a protocol missing from
 * the map the Thermal driver.
 */
#include "fiscal/drivers/DriverTable.h"

#include "fiscal/drivers/elzab/ElzabPrinter.h"
#include "fiscal/drivers/emar/EmarPrinter.h"
#include "fiscal/drivers/farex/FarexPrinter.h"
#include "fiscal/drivers/novitus/NovitusXMLPrinter.h"
#include "fiscal/drivers/posnet/PosnetPrinter.h"
#include "fiscal/drivers/thermal/ThermalPrinter.h"

// A driver lives in drivers/<name>/ and is added here: its header and one
// line of the table.

namespace {
// Each instantiation is a plain function returning a new driver of that type, so the table can
// store it as a TPrinterFactory.
template <class TDriver>
std::unique_ptr<TmtFiscalPrinter> Make()
{
    return std::make_unique<TDriver>();
}
}

const std::map<TFiscalProtocol, TPrinterFactory>& DriverTable()
{
    // Function-local static: built once on the first call, so every later lookup shares one table.
    static const std::map<TFiscalProtocol, TPrinterFactory> Table{
        {fpThermal, Make<TmtThermalPrinter>},
        {fpPosnet, Make<TmtPosnetPrinter>},
        {fpNovitusXML, Make<TmtNovitusXMLPrinter>},
        {fpElzab, Make<TmtElzabPrinter>},
        {fpEmar, Make<TmtEmarPrinter>},
        {fpFarex, Make<TmtFarexPrinter>},
    };
    return Table;
}

std::unique_ptr<TmtFiscalPrinter> CreateFiscalPrinter(TFiscalProtocol Protocol)
{
    const auto& Table = DriverTable();
    auto It = Table.find(Protocol);
    if (It == Table.end())
        It = Table.find(fpThermal);
    // The second end check means a table without Thermal yields null instead of calling a missing
    // factory.
    return It == Table.end() ? nullptr : It->second();
}
