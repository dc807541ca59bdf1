/*
 * Decides from the journal whether a requested sale was printed before. A numbered sale takes the
 * verdict of its latest entry. An unnumbered one matches only a recovered, unanswered print with
 * its key, which is then marked answered.
 */
#include "fiscal/journal/EarlierPrint.h"

TEarlierPrint FindEarlierPrint(
    TFiscalJournal& Journal, const TJournalPrinter& Printer, const TJournalSale& Sale)
{
    TEarlierPrint Result;
    if (!Sale.Number.isEmpty()) {
        const auto Entry = Journal.LatestWithNumber(Sale.Number, Sale.Invoice, Printer);
        if (!Entry)
            return Result;
        Result.Entry = *Entry;
        // LatestWithNumber never returns a "not printed" row, so an entry that is not printed here
        // is begun, closing or unknown.
        if (Entry->State != TJournalEntry::Printed)
            Result.Kind = TEarlierPrint::Unsettled;
        else if (Entry->Total != Sale.Total)
            Result.Kind = TEarlierPrint::OtherTotal;
        else
            Result.Kind = TEarlierPrint::Printed;
        return Result;
    }
    if (Sale.Key.isEmpty())
        return Result;
    if (const auto Entry = Journal.RecoveredWithKey(Sale.Key, Sale.Invoice, Printer)) {
        Journal.MarkAnswered(Entry->Id);
        Result.Kind = TEarlierPrint::Printed;
        Result.Entry = *Entry;
    }
    return Result;
}
