#pragma once

#include "fiscal/FiscalPrinter.h"
#include "fiscal/FiscalProtocol.h"

#include <functional>
#include <map>
#include <memory>

using TPrinterFactory = std::function<std::unique_ptr<TmtFiscalPrinter>()>;

// The drivers built into the program, one entry per protocol.
const std::map<TFiscalProtocol, TPrinterFactory>& DriverTable();

// A new driver for the protocol. A protocol without a driver of its own (a
// value outside the list, or a driver this build lacks) gets the Thermal
// driver; null only when that is missing too.
std::unique_ptr<TmtFiscalPrinter> CreateFiscalPrinter(TFiscalProtocol Protocol);
