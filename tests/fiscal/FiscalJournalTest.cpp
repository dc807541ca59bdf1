// The fiscal journal: what it answers for a document asked again, what it
// keeps, and what is left of it after the process dies while writing.
#include "fiscal/journal/FiscalJournal.h"
#include "fiscal/journal/EarlierPrint.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const TJournalPrinter Thermal { u"Thermal"_qs, u"/dev/ttyUSB0"_qs };

TJournalEntry Document(const QString& Number, qint64 Total, const QString& Key = u"key"_qs,
    bool Invoice = false, const TJournalPrinter& Printer = Thermal)
{
    TJournalEntry E;
    E.Invoice = Invoice;
    E.Key = Key;
    E.Number = Number;
    E.Total = Total;
    E.Protocol = Printer.Protocol;
    E.Port = Printer.Port;
    E.CountBefore = 7;
    return E;
}

class FiscalJournalTest : public ::testing::Test
{
protected:
    QString Path() const { return Dir.filePath(QLatin1String(TFiscalJournal::FileName)); }
    QTemporaryDir Dir;
};
}

TEST_F(FiscalJournalTest, ADocumentAskedAgainIsAnsweredByTheRuleOfItsNumber)
{
    TFiscalJournal J(Path());
    // PA/1 printed for 12.50; PA/2 left closing by a crash; PA/3 not
    // printed; an unnumbered sale printed in the flow; another settled as
    // printed after a crash; an invoice FV/1 printed.
    J.SetState(J.Begin(Document(u"PA/1"_qs, 125000)), TJournalEntry::Printed, u"101"_qs, {});
    J.SetState(J.Begin(Document(u"PA/2"_qs, 10000)), TJournalEntry::Closing, {}, {});
    J.SetState(J.Begin(Document(u"PA/3"_qs, 10000)), TJournalEntry::NotPrinted, {}, u"Anulowany."_qs);
    J.SetState(J.Begin(Document({}, 30000, u"bread"_qs)), TJournalEntry::Printed, u"102"_qs, {});
    J.SetState(J.Begin(Document({}, 40000, u"crashed"_qs)), TJournalEntry::Printed, u"103"_qs, {}, true);
    J.SetState(J.Begin(Document(u"FV/1"_qs, 50000, u"inv"_qs, true)), TJournalEntry::Printed, u"7"_qs, {});

    const TJournalPrinter Other { u"Posnet"_qs, u"/dev/ttyUSB0"_qs };
    struct TCase {
        const char* Name;
        TJournalPrinter Printer;
        TJournalSale Sale;
        TEarlierPrint::TKind Kind;
        const char* Number;
    } Cases[] = {
        { "numbered, same total", Thermal, { false, u"other text"_qs, u"PA/1"_qs, 125000 },
            TEarlierPrint::Printed, "101" },
        { "numbered, other total", Thermal, { false, u"key"_qs, u"PA/1"_qs, 125100 },
            TEarlierPrint::OtherTotal, "101" },
        { "numbered, on another printer", Other, { false, u"key"_qs, u"PA/1"_qs, 125000 },
            TEarlierPrint::None, "" },
        { "numbered, as an invoice", Thermal, { true, u"key"_qs, u"PA/1"_qs, 125000 }, TEarlierPrint::None,
            "" },
        { "numbered, left closing", Thermal, { false, u"key"_qs, u"PA/2"_qs, 10000 },
            TEarlierPrint::Unsettled, "" },
        { "numbered, not printed", Thermal, { false, u"key"_qs, u"PA/3"_qs, 10000 }, TEarlierPrint::None,
            "" },
        { "numbered, never seen", Thermal, { false, u"key"_qs, u"PA/9"_qs, 10000 }, TEarlierPrint::None, "" },
        { "invoice", Thermal, { true, u"inv"_qs, u"FV/1"_qs, 50000 }, TEarlierPrint::Printed, "7" },
        { "unnumbered, printed by its flow", Thermal, { false, u"bread"_qs, {}, 30000 }, TEarlierPrint::None,
            "" },
        { "unnumbered, settled after a crash", Thermal, { false, u"crashed"_qs, {}, 40000 },
            TEarlierPrint::Printed, "103" },
        { "unnumbered, the same again", Thermal, { false, u"crashed"_qs, {}, 40000 }, TEarlierPrint::None,
            "" },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TEarlierPrint Earlier = FindEarlierPrint(J, C.Printer, C.Sale);
        EXPECT_EQ(Earlier.Kind, C.Kind);
        EXPECT_EQ(Earlier.Entry.PrintedNumber, QString::fromLatin1(C.Number));
    }
    J.Close();
}

TEST_F(FiscalJournalTest, OpeningDropsSettledDocumentsPastTheKeepingTimeOnly)
{
    qint64 Old = 0, OldUnsettled = 0, Recent = 0;
    {
        TFiscalJournal J(Path());
        Old = J.Begin(Document(u"PA/1"_qs, 1));
        J.SetState(Old, TJournalEntry::Printed, u"1"_qs, {});
        OldUnsettled = J.Begin(Document(u"PA/2"_qs, 1));
        J.SetState(OldUnsettled, TJournalEntry::Unknown, {}, {});
        Recent = J.Begin(Document(u"PA/3"_qs, 1));
        J.SetState(Recent, TJournalEntry::NotPrinted, {}, {});
    }
    {
        // The first two were last changed a day past the keeping time.
        QSqlDatabase Db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"aging"_qs);
        Db.setDatabaseName(Path());
        ASSERT_TRUE(Db.open());
        const QString Then = QDateTime::currentDateTimeUtc()
                                 .addDays(-TFiscalJournal::KeepDays - 1)
                                 .toString(Qt::ISODateWithMs);
        QSqlQuery Q(Db);
        ASSERT_TRUE(
            Q.exec(u"UPDATE documents SET updated = '%1' WHERE id IN (%2, %3)"_qs.arg(Then).arg(Old).arg(
                OldUnsettled)));
    }
    QSqlDatabase::removeDatabase(u"aging"_qs);
    TFiscalJournal J(Path());
    EXPECT_FALSE(J.Entry(Old));
    EXPECT_TRUE(J.Entry(OldUnsettled));
    EXPECT_TRUE(J.Entry(Recent));
}

TEST_F(FiscalJournalTest, AFailedOpenIsAPolishErrorAndNotAJournal)
{
    // A folder where the file should be.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QLatin1String(TFiscalJournal::FileName)));
    TFiscalJournal J(Path());
    try {
        J.Begin(Document(u"PA/1"_qs, 1));
        FAIL() << "a journal that cannot be opened took a document";
    } catch (const EJournal& E) {
        EXPECT_TRUE(E.Message().startsWith(u"Nie można otworzyć dziennika fiskalnego"_qs))
            << E.Message().toStdString();
    }
}

namespace
{
// Writes documents through states in a child process, reporting on Report
// each write once it returned ("id state"), until it is killed.
pid_t StartWriter(const QString& Path, int Report)
{
    const pid_t Pid = ::fork();
    if (Pid != 0)
        return Pid;
    TFiscalJournal J(Path);
    for (int I = 1;; ++I) {
        const qint64 Id = J.Begin(Document(u"PA/%1"_qs.arg(I), I));
        ::dprintf(Report, "%lld %d\n", Id, int(TJournalEntry::Begun));
        J.SetState(Id, TJournalEntry::Closing, {}, {});
        ::dprintf(Report, "%lld %d\n", Id, int(TJournalEntry::Closing));
        J.SetState(Id, TJournalEntry::Printed, QString::number(I), {});
        ::dprintf(Report, "%lld %d\n", Id, int(TJournalEntry::Printed));
    }
}

// The last state reported for each id; All holds what was read already.
std::map<qint64, int> ReadReport(int Fd, QByteArray All)
{
    std::map<qint64, int> States;
    char Buf[4096];
    for (ssize_t N; (N = ::read(Fd, Buf, sizeof Buf)) > 0;)
        All.append(Buf, N);
    for (const QByteArray& Line : All.split('\n')) {
        const QList<QByteArray> Parts = Line.split(' ');
        if (Parts.size() == 2)
            States[Parts[0].toLongLong()] = Parts[1].toInt();
    }
    return States;
}
}

TEST_F(FiscalJournalTest, KilledWhileWritingItKeepsEveryWriteThatReturned)
{
    for (const int AfterMs : { 30, 170, 400 }) {
        SCOPED_TRACE(AfterMs);
        QFile::remove(Path());
        QFile::remove(Path() + u"-wal"_qs);
        QFile::remove(Path() + u"-shm"_qs);
        int Pipe[2];
        ASSERT_EQ(::pipe(Pipe), 0);
        const pid_t Writer = StartWriter(Path(), Pipe[1]);
        ::close(Pipe[1]);
        // The clock starts at the first write that returned, however long
        // a loaded machine takes to get there.
        char First[64];
        const ssize_t Got = ::read(Pipe[0], First, sizeof First);
        ASSERT_GT(Got, 0);
        ::usleep(AfterMs * 1000);
        ::kill(Writer, SIGKILL);
        ::waitpid(Writer, nullptr, 0);
        const std::map<qint64, int> Reported = ReadReport(Pipe[0], QByteArray(First, Got));
        ::close(Pipe[0]);
        ASSERT_FALSE(Reported.empty());

        TFiscalJournal J(Path());
        for (const auto& [Id, State] : Reported) {
            const auto Entry = J.Entry(Id);
            ASSERT_TRUE(Entry) << Id;
            // The write that returned is there; one more may have reached the
            // disk before the kill, never more.
            EXPECT_GE(int(Entry->State), State) << Id;
            EXPECT_LE(int(Entry->State), State + 1) << Id;
            if (Entry->State == TJournalEntry::Printed) {
                EXPECT_EQ(Entry->PrintedNumber, Entry->Number.section(u'/', 1));
            }
        }
        J.Close();
    }
}

TEST_F(FiscalJournalTest, ATornLastRecordIsDroppedWholeAndNoPrintIsMadeUp)
{
    // How the last write reached the disk when the power went.
    struct TTear {
        const char* Name;
        bool Truncate;
        int Bytes;
    } Tears[] = {
        { "its last byte missing", true, 1 },
        { "half its page missing", true, 2048 },
        { "its end garbled", false, 64 },
    };
    for (const TTear& T : Tears) {
        SCOPED_TRACE(T.Name);
        for (const QString& Suffix : { QString(), u"-wal"_qs, u"-shm"_qs })
            QFile::remove(Path() + Suffix);
        // A child settles PA/1 as printed, takes PA/2 to closing and then
        // to printed, and dies without closing the journal: the writes stay
        // in the write-ahead log.
        int Pipe[2];
        ASSERT_EQ(::pipe(Pipe), 0);
        const pid_t Writer = ::fork();
        if (Writer == 0) {
            TFiscalJournal J(Path());
            J.SetState(J.Begin(Document(u"PA/1"_qs, 1)), TJournalEntry::Printed, u"1"_qs, {});
            const qint64 Id = J.Begin(Document(u"PA/2"_qs, 2));
            J.SetState(Id, TJournalEntry::Closing, {}, {});
            J.SetState(Id, TJournalEntry::Printed, u"2"_qs, {});
            ::dprintf(Pipe[1], "done\n");
            ::pause();
        }
        ::close(Pipe[1]);
        char Buf[8] = {};
        ASSERT_GT(::read(Pipe[0], Buf, sizeof Buf), 0);
        ::close(Pipe[0]);
        ::kill(Writer, SIGKILL);
        ::waitpid(Writer, nullptr, 0);

        QFile Wal(Path() + u"-wal"_qs);
        ASSERT_TRUE(Wal.open(QIODevice::ReadWrite));
        const qint64 Size = Wal.size();
        ASSERT_GT(Size, T.Bytes);
        if (T.Truncate) {
            ASSERT_TRUE(Wal.resize(Size - T.Bytes));
        } else {
            Wal.seek(Size - T.Bytes);
            QByteArray End = Wal.read(T.Bytes);
            for (char& C : End)
                C = char(~C);
            Wal.seek(Size - T.Bytes);
            Wal.write(End);
        }
        Wal.close();

        TFiscalJournal J(Path());
        const QList<TJournalEntry> All = J.Find({}, {});
        ASSERT_EQ(All.size(), 2);
        EXPECT_EQ(All[0].State, TJournalEntry::Printed);
        EXPECT_EQ(All[0].PrintedNumber, u"1"_qs);
        // The torn "printed" is gone whole: the document waits, closing,
        // for the device's count.
        EXPECT_EQ(All[1].State, TJournalEntry::Closing);
        EXPECT_EQ(All[1].PrintedNumber, QString());
        J.Close();
    }
}
