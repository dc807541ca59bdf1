#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// One document the shell sent to a printer, as the fiscal journal keeps it.
struct TJournalEntry {
    // Begun: recorded, the closing not sent yet. Closing: the closing is
    // being sent. Printed and NotPrinted are settled; Unknown waits, like
    // the first two, for the device's count to settle it.
    enum TState { Begun, Closing, Printed, NotPrinted, Unknown };

    qint64 Id = 0;
    // UTC.
    QDateTime Created;
    QDateTime Updated;
    bool Invoice = false;
    // The hash of the page's document text; empty for the test receipt.
    QString Key;
    // The sales document's own number (nrdok); empty when it has none.
    QString Number;
    // The sum of the lines, in ten-thousandths (Currency::Raw).
    qint64 Total = 0;
    // The printer: protocol name, port, and the version text it reported.
    QString Protocol;
    QString Port;
    QString Device;
    // The device's count of closed documents of this kind before it began.
    qint64 CountBefore = 0;
    TState State = Begun;
    // Printed: the device's number of the document.
    QString PrintedNumber;
    // Why not printed, or how the outcome was settled.
    QString Note;
    // Settled from the device's count after a crash or an unknown outcome,
    // not by the print itself.
    bool Recovered = false;
    // A document without a number of its own that was already given as the
    // answer to a repeated request: it answers no further one.
    bool Answered = false;

    bool Settled() const { return State == Printed || State == NotPrinted; }
};

// "begun", "closing", "printed", "not printed", "unknown".
QString JournalStateName(TJournalEntry::TState State);
