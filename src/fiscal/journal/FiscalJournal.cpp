#include "fiscal/journal/FiscalJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace
{
// Written to user_version on every open; nothing here reads it back.
constexpr int SchemaVersion = 1;

// Run in order on every open. IF NOT EXISTS leaves an existing table and its rows alone.
// printed_number, note, recovered and answered have defaults because Begin does not set them.
const char* const Schema[] = {
    "CREATE TABLE IF NOT EXISTS documents ("
    " id INTEGER PRIMARY KEY,"
    " created TEXT NOT NULL,"
    " updated TEXT NOT NULL,"
    " invoice INTEGER NOT NULL,"
    " doc_key TEXT NOT NULL,"
    " number TEXT NOT NULL,"
    " total INTEGER NOT NULL,"
    " protocol TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " device TEXT NOT NULL,"
    " count_before INTEGER NOT NULL,"
    " state TEXT NOT NULL,"
    " printed_number TEXT NOT NULL DEFAULT '',"
    " note TEXT NOT NULL DEFAULT '',"
    " recovered INTEGER NOT NULL DEFAULT 0,"
    " answered INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS documents_number ON documents(number)",
    "CREATE INDEX IF NOT EXISTS documents_state ON documents(state)",
    "CREATE INDEX IF NOT EXISTS documents_created ON documents(created)",
};

// The order must match the indices EntryFrom reads, 0 for id through 15 for answered.
const char* const Columns = "id, created, updated, invoice, doc_key, number, total, protocol, port, device, "
                            "count_before, state, printed_number, note, recovered, answered";

// States still waiting for the device: DropOld keeps them and Unsettled returns them.
const char* const UnsettledStates = "('begun', 'closing', 'unknown')";

// Sortable text, in UTC to the millisecond.
QString Stamp(const QDateTime& Time)
{
    // All stamps are UTC in one fixed ISO form, so the SQL text comparisons on created and updated
    // order them as times.
    return Time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime FromStamp(const QString& Text)
{
    // Text that does not parse gives an invalid QDateTime rather than an error.
    return QDateTime::fromString(Text, Qt::ISODateWithMs).toUTC();
}

TJournalEntry::TState StateFromName(const QString& Name)
{
    // Matched against the very names JournalStateName writes, so the two stay in step.
    for (const TJournalEntry::TState State : { TJournalEntry::Begun, TJournalEntry::Closing,
             TJournalEntry::Printed, TJournalEntry::NotPrinted, TJournalEntry::Unknown })
        if (JournalStateName(State) == Name)
            return State;
    // A name this version does not know is not taken for a settled one.
    return TJournalEntry::Unknown;
}

TJournalEntry EntryFrom(const QSqlQuery& Row)
{
    // recovered, answered and invoice are stored as 0 or 1 and read back with toBool.
    TJournalEntry E;
    E.Id = Row.value(0).toLongLong();
    E.Created = FromStamp(Row.value(1).toString());
    E.Updated = FromStamp(Row.value(2).toString());
    E.Invoice = Row.value(3).toBool();
    E.Key = Row.value(4).toString();
    E.Number = Row.value(5).toString();
    E.Total = Row.value(6).toLongLong();
    E.Protocol = Row.value(7).toString();
    E.Port = Row.value(8).toString();
    E.Device = Row.value(9).toString();
    E.CountBefore = Row.value(10).toLongLong();
    E.State = StateFromName(Row.value(11).toString());
    E.PrintedNumber = Row.value(12).toString();
    E.Note = Row.value(13).toString();
    E.Recovered = Row.value(14).toBool();
    E.Answered = Row.value(15).toBool();
    return E;
}
}

QString JournalStateName(TJournalEntry::TState State)
{
    // Unknown and any value outside the enum both give "unknown".
    switch (State) {
    case TJournalEntry::Begun:
        return u"begun"_qs;
    case TJournalEntry::Closing:
        return u"closing"_qs;
    case TJournalEntry::Printed:
        return u"printed"_qs;
    case TJournalEntry::NotPrinted:
        return u"not printed"_qs;
    case TJournalEntry::Unknown:
        break;
    }
    return u"unknown"_qs;
}

TFiscalJournal::TFiscalJournal(QString Path)
    : FPath(std::move(Path))
{
}

TFiscalJournal::~TFiscalJournal()
{
    // Close runs on the destroying thread, so the object must be destroyed on the thread that
    // opened it.
    Close();
}

void TFiscalJournal::Close()
{
    // A second Close, or a Close of a never-opened journal, does nothing.
    if (!FOpen)
        return;
    FOpen = false;
    {
        // The handle lives in its own scope so that no copy of the connection is alive when
        // removeDatabase runs.
        QSqlDatabase Db = QSqlDatabase::database(FConnection, false);
        Db.close();
    }
    QSqlDatabase::removeDatabase(FConnection);
}

QString TFiscalJournal::Where() const
{
    return FPath.isEmpty() ? u"w pamięci"_qs : FPath;
}

QString TFiscalJournal::Connection()
{
    // The first call on a thread opens the journal there.
    if (!FOpen)
        Open();
    return FConnection;
}

namespace
{
// One prepared statement on the named connection. Values bind in call order to the ? placeholders,
// and a failed prepare or exec throws EJournal with the database's error text.
class TStatement
{
public:
    TStatement(const QString& Connection, const QString& Where, const QString& Sql)
        : FQuery(QSqlDatabase::database(Connection, false))
        , FWhere(Where)
    {
        if (!FQuery.prepare(Sql))
            Fail();
    }
    TStatement& Bind(const QVariant& Value)
    {
        FQuery.addBindValue(Value);
        return *this;
    }
    QSqlQuery& Run()
    {
        if (!FQuery.exec())
            Fail();
        return FQuery;
    }

private:
    [[noreturn]] void Fail() const
    {
        throw EJournal(u"Dziennik fiskalny ("_qs + FWhere + u"): "_qs + FQuery.lastError().text());
    }

    QSqlQuery FQuery;
    QString FWhere;
};
}

void TFiscalJournal::Open()
{
    // A process-wide counter gives each open its own connection name. Two journals, or a reopen
    // after Close, therefore never share a Qt connection.
    static std::atomic<int> Counter { 0 };
    FConnection = u"kalvetor-fiscal-journal-%1"_qs.arg(++Counter);
    QString Error;
    {
        // Scoped like the handle in Close, so removeDatabase below finds no live copy.
        QSqlDatabase Db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, FConnection);
        if (!Db.isValid()) {
            Error = u"brak sterownika SQLite (QSQLITE)"_qs;
        } else {
            // Creates the file's folder first, so a file in a folder that does not exist yet can
            // still be opened.
            if (!FPath.isEmpty())
                QDir().mkpath(QFileInfo(FPath).absolutePath());
            Db.setDatabaseName(FPath.isEmpty() ? u":memory:"_qs : FPath);
            if (!Db.open())
                Error = Db.lastError().text();
        }
    }
    // On failure the name is removed and FOpen stays false, so the next call tries again under a
    // new name.
    if (!Error.isEmpty()) {
        QSqlDatabase::removeDatabase(FConnection);
        throw EJournal(u"Nie można otworzyć dziennika fiskalnego ("_qs + Where() + u"): "_qs + Error);
    }
    FOpen = true;
    try {
        // A writer waits for a reader (kalvetor-fiscal journal) rather than
        // failing at once.
        TStatement(FConnection, Where(), u"PRAGMA busy_timeout = 5000"_qs).Run();
        if (!FPath.isEmpty()) {
            TStatement Mode(FConnection, Where(), u"PRAGMA journal_mode = WAL"_qs);
            QSqlQuery& Answer = Mode.Run();
            // SQLite replies with the mode it actually took instead of failing, so the reply is
            // checked. Only a file journal is asked for WAL.
            if (!Answer.next() || Answer.value(0).toString().compare(u"wal"_qs, Qt::CaseInsensitive) != 0)
                throw EJournal(u"Dziennik fiskalny ("_qs + Where() + u"): nie można włączyć trybu WAL"_qs);
        }
        TStatement(FConnection, Where(), u"PRAGMA synchronous = FULL"_qs).Run();
        for (const char* Sql : Schema)
            TStatement(FConnection, Where(), QString::fromLatin1(Sql)).Run();
        TStatement(FConnection, Where(), u"PRAGMA user_version = %1"_qs.arg(SchemaVersion)).Run();
        // Pruning runs on every open, after the table exists.
        DropOld();
    } catch (...) {
        Close();
        throw;
    }
}

void TFiscalJournal::DropOld()
{
    // With KeepDays 90, a printed row last updated 91 days ago is deleted and one updated 89 days
    // ago stays. Begun, closing and unknown rows stay whatever their age.
    const QString Limit = Stamp(QDateTime::currentDateTimeUtc().addDays(-KeepDays));
    TStatement(FConnection, Where(),
        u"DELETE FROM documents WHERE updated < ? AND state NOT IN "_qs + QLatin1String(UnsettledStates))
        .Bind(Limit)
        .Run();
}

qint64 TFiscalJournal::Begin(const TJournalEntry& Entry)
{
    // created and updated start equal, and state always starts as 'begun'.
    const QString Now = Stamp(QDateTime::currentDateTimeUtc());
    // Qt binds a null QString as NULL: COALESCE keeps such texts empty.
    TStatement Insert(Connection(), Where(),
        u"INSERT INTO documents (created, updated, invoice, doc_key, number, total, protocol, port, "
        "device, count_before, state) VALUES (?, ?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, COALESCE(?, ''), "
        "COALESCE(?, ''), COALESCE(?, ''), ?, 'begun')"_qs);
    // The ten binds must follow the placeholders' column order.
    Insert.Bind(Now)
        .Bind(Now)
        .Bind(Entry.Invoice ? 1 : 0)
        .Bind(Entry.Key)
        .Bind(Entry.Number)
        .Bind(Entry.Total)
        .Bind(Entry.Protocol)
        .Bind(Entry.Port)
        .Bind(Entry.Device)
        .Bind(Entry.CountBefore);
    // lastInsertId is the rowid, which id INTEGER PRIMARY KEY stands for.
    return Insert.Run().lastInsertId().toLongLong();
}

void TFiscalJournal::SetState(
    qint64 Id, TJournalEntry::TState State, const QString& PrintedNumber, const QString& Note, bool Recovered)
{
    // printed_number, note and recovered are overwritten on each call, so an empty Note clears an
    // earlier one. An Id with no row changes nothing and raises nothing.
    TStatement(Connection(), Where(),
        u"UPDATE documents SET state = ?, printed_number = COALESCE(?, ''), note = COALESCE(?, ''), "
        u"recovered = ?, "
        "updated = ? "
        "WHERE id = ?"_qs)
        .Bind(JournalStateName(State))
        .Bind(PrintedNumber)
        .Bind(Note)
        .Bind(Recovered ? 1 : 0)
        .Bind(Stamp(QDateTime::currentDateTimeUtc()))
        .Bind(Id)
        .Run();
}

void TFiscalJournal::MarkAnswered(qint64 Id)
{
    // Also sets updated, which restarts the KeepDays clock for that row.
    TStatement(Connection(), Where(), u"UPDATE documents SET answered = 1, updated = ? WHERE id = ?"_qs)
        .Bind(Stamp(QDateTime::currentDateTimeUtc()))
        .Bind(Id)
        .Run();
}

namespace
{
QList<TJournalEntry> AllOf(QSqlQuery& Query)
{
    QList<TJournalEntry> Result;
    while (Query.next())
        Result.append(EntryFrom(Query));
    return Result;
}

std::optional<TJournalEntry> FirstOf(QSqlQuery& Query)
{
    // Only the first row is read; the callers select by primary key or with LIMIT 1.
    if (Query.next())
        return EntryFrom(Query);
    return std::nullopt;
}
}

std::optional<TJournalEntry> TFiscalJournal::Entry(qint64 Id)
{
    return FirstOf(TStatement(
        Connection(), Where(), u"SELECT %1 FROM documents WHERE id = ?"_qs.arg(QLatin1String(Columns)))
                       .Bind(Id)
                       .Run());
}

QList<TJournalEntry> TFiscalJournal::Unsettled(const TJournalPrinter& Printer)
{
    return AllOf(TStatement(Connection(), Where(),
        u"SELECT %1 FROM documents WHERE protocol = ? AND port = ? AND state IN %2 ORDER BY id"_qs.arg(
            QLatin1String(Columns), QLatin1String(UnsettledStates)))
                     .Bind(Printer.Protocol)
                     .Bind(Printer.Port)
                     .Run());
}

std::optional<TJournalEntry> TFiscalJournal::LatestWithNumber(
    const QString& Number, bool Invoice, const TJournalPrinter& Printer)
{
    return FirstOf(TStatement(Connection(), Where(),
        u"SELECT %1 FROM documents WHERE number = ? AND invoice = ? AND protocol = ? AND port = ? "
        "AND state <> 'not printed' ORDER BY state = 'printed' DESC, id DESC LIMIT 1"_qs.arg(
            QLatin1String(Columns)))
                       .Bind(Number)
                       .Bind(Invoice ? 1 : 0)
                       .Bind(Printer.Protocol)
                       .Bind(Printer.Port)
                       .Run());
}

std::optional<TJournalEntry> TFiscalJournal::RecoveredWithKey(
    const QString& Key, bool Invoice, const TJournalPrinter& Printer)
{
    return FirstOf(TStatement(Connection(), Where(),
        u"SELECT %1 FROM documents WHERE doc_key = ? AND number = '' AND invoice = ? "
        "AND protocol = ? AND port = ? AND state = 'printed' AND recovered = 1 "
        "AND answered = 0 ORDER BY id DESC LIMIT 1"_qs.arg(QLatin1String(Columns)))
                       .Bind(Key)
                       .Bind(Invoice ? 1 : 0)
                       .Bind(Printer.Protocol)
                       .Bind(Printer.Port)
                       .Run());
}

QList<TJournalEntry> TFiscalJournal::Find(const QDate& Date, const QString& Number)
{
    // WHERE 1 lets each filter below be appended with AND.
    QString Sql = u"SELECT %1 FROM documents WHERE 1"_qs.arg(QLatin1String(Columns));
    QVariantList Values;
    if (Date.isValid()) {
        Sql += u" AND created >= ? AND created < ?"_qs;
        // The local day's half-open bounds, from its start up to the next day's start, become UTC
        // stamps to compare with created.
        Values << Stamp(Date.startOfDay()) << Stamp(Date.addDays(1).startOfDay());
    }
    if (!Number.isEmpty()) {
        Sql += u" AND number = ?"_qs;
        Values << Number;
    }
    TStatement Query(Connection(), Where(), Sql + u" ORDER BY id"_qs);
    // Values bind in the order their placeholders were appended.
    for (const QVariant& Value : Values)
        Query.Bind(Value);
    return AllOf(Query.Run());
}
