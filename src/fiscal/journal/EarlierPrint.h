#pragma once

#include "fiscal/journal/FiscalJournal.h"

#include <QString>

// What the journal knows of a sales document asked for again.
struct TEarlierPrint {
    // Printed: it was printed (Entry says as which number, and when);
    // OtherTotal: its number was printed with another total; Unsettled:
    // a print of it waits for the device to tell its outcome.
    enum TKind { None, Printed, OtherTotal, Unsettled };
    TKind Kind = None;
    TJournalEntry Entry;
};

// The document as the page sent it.
struct TJournalSale {
    bool Invoice = false;
    QString Key;
    QString Number;
    qint64 Total = 0;
};

// A document with a number of its own is the document of that number on
// that printer: printed once, never again. A document without one is known
// only by a print the journal settled after a crash or an unknown outcome
// with the very same text, and only once (two equal sales a minute apart are
// two sales): that print is then marked as answered for. Raises EJournal.
TEarlierPrint FindEarlierPrint(
    TFiscalJournal& Journal, const TJournalPrinter& Printer, const TJournalSale& Sale);
