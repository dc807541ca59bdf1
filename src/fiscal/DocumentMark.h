#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Where the device's count of closed documents of one kind (receipts, or
// invoices) stands. Read before a document begins and after its closing,
// it tells whether the document was made: a count that moved on means
// printed, one that did not means not printed.
struct TDocumentMark {
    qint64 Counter = 0;
    // The number of the last closed document as the device shows it.
    QString Number;
    // Whether a document is open, where the same answer tells it.
    std::optional<bool> Open;
};
