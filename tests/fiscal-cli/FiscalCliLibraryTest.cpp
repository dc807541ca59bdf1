// kalvetor-fiscal through the drivers that print by a maker's library: a
// copy of the program in a folder of its own, with the stand-in library
// beside it (or without it), run as a separate process.

#include "CliSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {
const QString Examples = QStringLiteral(KALVETOR_SOURCE_DIR "/tools/fiscal-cli/examples/");

// One protocol that prints through a library, and how its stand-in is told
// where to print and what to fail.
struct TLibraryCase {
    const char* Protocol;
    const char* Port;
    QString StandIn;
    QString LibraryFile;
    // Points the stand-in at Folder for its paper and state.
    std::function<void(QProcessEnvironment&, const QString& Folder)> UseFolder;
    QString PaperFile;
    // Makes every sale line fail; gives the driver's message for it.
    std::function<void(QProcessEnvironment&, const QString& Folder)> FailSaleLine;
    QString SaleLineMessage;
    QString ReceiptMark, InvoiceMark, DailyMark, MonthlyMark;
    // Why the example invoice, which has no payments, is refused; empty
    // where the printer prints invoices.
    QString InvoiceRefusal;
};

void WriteFile(const QString& Path, const QByteArray& Data)
{
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly)) << Path.toStdString();
    File.write(Data);
}

const std::vector<TLibraryCase>& Cases()
{
    static const std::vector<TLibraryCase> List{
        {"elzab", "COM1", QStringLiteral(ELZAB_STAND_IN), u"libelzabdr.so"_qs,
         [](QProcessEnvironment& Env, const QString& Folder) {
             Env.insert(u"KALVETOR_ELZAB_PAPER"_qs, Folder + u"/paper.txt"_qs);
             Env.insert(u"KALVETOR_ELZAB_STATE"_qs, Folder + u"/state.txt"_qs);
         },
         u"paper.txt"_qs,
         [](QProcessEnvironment& Env, const QString&) { Env.insert(u"KALVETOR_ELZAB_FAIL"_qs, u"pReceiptItem:6"_qs); },
         u"Nieprawidłowa stawka PTU"_qs, u"PARAGON FISKALNY"_qs, u"FAKTURA FV/2024/05/0042"_qs,
         u"RAPORT FISKALNY DOBOWY"_qs, u"2024-02"_qs, {}},
        {"farex", "/dev/ttyS0", QStringLiteral(FAREX_STAND_IN), u"libfprnuser.so"_qs,
         [](QProcessEnvironment& Env, const QString& Folder) { Env.insert(u"FPRNUSER_SIM_DIR"_qs, Folder); },
         u"fprnuser-paper.txt"_qs,
         [](QProcessEnvironment&, const QString& Folder) {
             WriteFile(Folder + u"/fprnuser-sim.ctl"_qs, "fail cmSaleItem -4 19\n");
         },
         u"sale tax type is not between 1-12"_qs, u"PARAGON FISKALNY"_qs, u"PARAGON ANULOWANY"_qs, u"RAPORT FISKALNY DOBOWY"_qs,
         u"2024-02"_qs, u"Płatności nie pokrywają sumy paragonu"_qs},
    };
    return List;
}

// A program folder holding a copy of kalvetor-fiscal and, if asked, the
// stand-in library; the stand-in's files go to a folder of their own.
class TProgramFolder {
public:
    TProgramFolder(const TLibraryCase& Case, bool WithLibrary) : FCase(Case)
    {
        FReady = FProgram.isValid() && FData.isValid() &&
                 QFile::copy(QStringLiteral(KALVETOR_BIN_DIR "/kalvetor-fiscal"), Program()) &&
                 (!WithLibrary || QFile::copy(Case.StandIn, FProgram.filePath(Case.LibraryFile)));
        FEnv = QProcessEnvironment::systemEnvironment();
        Case.UseFolder(FEnv, FData.path());
    }
    bool Ready() const { return FReady; }
    QString Program() const { return FProgram.filePath(u"kalvetor-fiscal"_qs); }
    QProcessEnvironment& Environment() { return FEnv; }
    QString Data() const { return FData.path(); }

    TRun Run(const QStringList& Command)
    {
        // Away from the program folder, so the library is found by the
        // program's own place and not by the working folder.
        return RunProgram(Program(),
                          QStringList{u"--protocol"_qs, QString::fromLatin1(FCase.Protocol), u"--port"_qs,
                                      QString::fromLatin1(FCase.Port)} +
                              Command,
                          FEnv, QDir::tempPath());
    }
    QString Paper() const
    {
        QFile File(FData.filePath(FCase.PaperFile));
        return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
    }

private:
    const TLibraryCase& FCase;
    QTemporaryDir FProgram;
    QTemporaryDir FData;
    QProcessEnvironment FEnv;
    bool FReady = false;
};

QString Today()
{
    return QLocale(QLocale::Polish).toString(QDate::currentDate(), QLocale::ShortFormat);
}

std::string Printed(int Id, const QString& Number)
{
    return u"receiptPrinted(%1,true, \"%2/%3\");"_qs.arg(Id).arg(Number, Today()).toStdString();
}

TEST(FiscalCliLibraryTest, PrintsDocumentsAndReports)
{
    for (const TLibraryCase& Case : Cases()) {
        SCOPED_TRACE(Case.Protocol);
        TProgramFolder Folder(Case, true);
        ASSERT_TRUE(Folder.Ready());

        TRun Run = Folder.Run({u"--id"_qs, u"7"_qs, u"print"_qs, Examples + u"paragon.xml"_qs});
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
        EXPECT_EQ(Run.Out.trimmed().toStdString(), Printed(7, u"1"_qs));
        EXPECT_TRUE(Folder.Paper().contains(Case.ReceiptMark)) << Folder.Paper().toStdString();

        // Farex prints an invoice as a receipt that its payments close; one
        // left open must neither pass for printed nor block the report.
        Run = Folder.Run({u"print"_qs, Examples + u"faktura.xml"_qs});
        if (Case.InvoiceRefusal.isEmpty()) {
            EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
            // The device numbers receipts and invoices in one sequence.
            EXPECT_EQ(Run.Out.trimmed().toStdString(), Printed(1, u"2"_qs));
        } else {
            EXPECT_EQ(Run.ExitCode, 1);
            EXPECT_TRUE(Run.Out.startsWith(u"receiptPrinted(1,false, \""_qs + Case.InvoiceRefusal))
                << Run.Out.toStdString();
        }
        EXPECT_TRUE(Folder.Paper().contains(Case.InvoiceMark)) << Folder.Paper().toStdString();

        Run = Folder.Run({u"daily-report"_qs});
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString() << Run.Out.toStdString();
        EXPECT_EQ(Run.Out.trimmed().toStdString(), "ok");
        EXPECT_TRUE(Folder.Paper().contains(Case.DailyMark)) << Folder.Paper().toStdString();

        Run = Folder.Run({u"monthly-report"_qs, u"2024"_qs, u"2"_qs});
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString() << Run.Out.toStdString();
        EXPECT_EQ(Run.Out.trimmed().toStdString(), "ok");
        EXPECT_TRUE(Folder.Paper().contains(Case.MonthlyMark)) << Folder.Paper().toStdString();
    }
}

TEST(FiscalCliLibraryTest, FailedSaleLineIsReported)
{
    for (const TLibraryCase& Case : Cases()) {
        SCOPED_TRACE(Case.Protocol);
        TProgramFolder Folder(Case, true);
        ASSERT_TRUE(Folder.Ready());
        Case.FailSaleLine(Folder.Environment(), Folder.Data());
        const TRun Run = Folder.Run({u"--id"_qs, u"3"_qs, u"print"_qs, Examples + u"paragon.xml"_qs});
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_TRUE(Run.Out.startsWith(u"receiptPrinted(3,false, \""_qs)) << Run.Out.toStdString();
        EXPECT_TRUE(Run.Out.contains(Case.SaleLineMessage)) << Run.Out.toStdString();
        EXPECT_FALSE(Folder.Paper().contains(u"SUMA"_qs)) << Folder.Paper().toStdString();
    }
}

TEST(FiscalCliLibraryTest, MissingLibraryFailsClearly)
{
    for (const TLibraryCase& Case : Cases()) {
        SCOPED_TRACE(Case.Protocol);
        TProgramFolder Folder(Case, false);
        ASSERT_TRUE(Folder.Ready());
        for (const QStringList& Command :
             {QStringList{u"print"_qs, Examples + u"paragon.xml"_qs}, QStringList{u"daily-report"_qs}}) {
            const TRun Run = Folder.Run(Command);
            EXPECT_EQ(Run.ExitCode, 1) << Command.join(u' ').toStdString();
            EXPECT_TRUE((Run.Out + Run.Err).contains(u"Brak biblioteki drukarki "_qs))
                << Run.Out.toStdString() << Run.Err.toStdString();
            EXPECT_TRUE((Run.Out + Run.Err).contains(Case.LibraryFile));
        }
    }
}
}
