#pragma once

#include "core/Exception.h"
#include "fiscal/journal/JournalEntry.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

// A failed read or write of the journal; its message is for the cashier.
class EJournal : public Exception
{
public:
    using Exception::Exception;
};

// The printer a document went to.
struct TJournalPrinter {
    QString Protocol;
    QString Port;
};

// The fiscal journal: every document sent to a printer, recorded before its
// first command and at each change of state, so that after a reload, a
// crash or a power cut the shell knows what it printed.
//
// SQLite through Qt SQL, in write-ahead-log mode with synchronous=FULL:
// each write is a transaction of its own, on disk (the log fsynced) before
// the call returns. A write torn by a power cut fails its log checksum and
// is dropped whole when the file is opened again, so the entry keeps its
// last complete state: a settled outcome is never lost, and a "printed"
// is never written half.
//
// Settled documents whose last change is older than KeepDays are removed
// when the journal opens; unsettled ones stay until the device settles them.
//
// A Qt SQL connection belongs to one thread: the journal opens on its first
// use, on that thread, and must be closed there (Close).
class TFiscalJournal
{
public:
    static constexpr int KeepDays = 90;
    // Its file in the shell's data folder.
    static constexpr const char* FileName = "fiscal-journal.sqlite";

    // An empty Path keeps the journal in memory, for this process only.
    explicit TFiscalJournal(QString Path);
    ~TFiscalJournal();
    TFiscalJournal(const TFiscalJournal&) = delete;
    TFiscalJournal& operator=(const TFiscalJournal&) = delete;

    const QString& Path() const { return FPath; }
    void Close();

    // Each raises EJournal when the journal cannot be opened, read or
    // written.
    // Records a new document (its state Begun); returns its Id.
    qint64 Begin(const TJournalEntry& Entry);
    void SetState(qint64 Id, TJournalEntry::TState State, const QString& PrintedNumber, const QString& Note,
        bool Recovered = false);
    void MarkAnswered(qint64 Id);
    std::optional<TJournalEntry> Entry(qint64 Id);
    // Not settled yet on that printer, oldest first.
    QList<TJournalEntry> Unsettled(const TJournalPrinter& Printer);
    // The entry that speaks for a document with this number on that
    // printer: a printed one first, else one not settled yet; the latest
    // of them.
    std::optional<TJournalEntry> LatestWithNumber(
        const QString& Number, bool Invoice, const TJournalPrinter& Printer);
    // A document without a number with this Key, settled as printed after
    // a crash or an unknown outcome and not yet answered for; the latest.
    std::optional<TJournalEntry> RecoveredWithKey(
        const QString& Key, bool Invoice, const TJournalPrinter& Printer);
    // For the shop: the documents begun on Date (local time; any day when
    // null) with Number (any when empty), oldest first.
    QList<TJournalEntry> Find(const QDate& Date, const QString& Number);

private:
    // The open connection's name; opens it first when needed.
    QString Connection();
    // The journal's place, for messages.
    QString Where() const;
    void Open();
    void DropOld();

    QString FPath;
    QString FConnection;
    bool FOpen = false;
};
