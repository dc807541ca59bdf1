#pragma once

class TmtFiscalPrinter;

// The operations whose answers a driver reads, in one fixed order, so that
// a recorded script and its mutations meet the same reads: connecting (the
// version, the tax rates, the cancel of a left-over document), the state
// queries, the daily report records, a receipt with a line by rate and one
// by letter, an invoice and the document numbers. Every failure is the
// driver's ordinary exception and is taken as an outcome. The Thermal
// driver pauses 300 ms after closing a receipt: its receipt is cancelled
// instead of closed.
void RunDriverSession(TmtFiscalPrinter& Printer);
