#include "FiscalCommand.h"

#include "TerminalPage.h"
#include "core/Exception.h"
#include "core/Xml.h"
#include "fiscal/Fiscalizer.h"
#include "fiscal/FiscalProtocol.h"
#include "fiscal/flows/FiscalFlows.h"
#include "fiscal/journal/FiscalJournal.h"
#include "fiscal/worker/PrinterWorker.h"
#include "settings/UISettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

const char* const FiscalCommandUsage =
    "  print FILE             print the sales document FILE (XML) as the page's\n"
    "                         printReceipt does: a receipt or, when its header says\n"
    "                         so, an invoice\n"
    "  test-receipt           print the test receipt (one line of 0.01)\n"
    "  test-settings          connect and show the printer's version\n"
    "  daily-report           print the daily report\n"
    "  monthly-report YEAR MONTH\n"
    "                         print the monthly report of that month\n"
    "  journal                the fiscal journal: every document sent to a\n"
    "                         printer, its number, total, printer and outcome\n"
    "  protocols              list the printer protocols\n"
    "  ports                  list the serial ports\n";

QString ShellDataDir()
{
    // Where the shell keeps its data when started without --data-dir.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Kalvetor/Kalvetor UI"_qs;
}

namespace {
struct TUsageError {
    QString Text;
};

QString MessageOf(const std::exception& E)
{
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->Message();
    return QString::fromUtf8(E.what());
}

void ExpectArguments(const TFiscalCommand& Command, int Count)
{
    if (Command.Arguments.size() != Count)
        throw TUsageError{u"%1 takes %2 argument(s), got %3"_qs.arg(Command.Name).arg(Count).arg(
            Command.Arguments.size())};
}

int Number(const QString& Text, const char* What, int Min, int Max)
{
    bool Ok = false;
    const int Value = Text.toInt(&Ok);
    if (!Ok || Value < Min || Value > Max)
        throw TUsageError{u"%1 must be a number from %2 to %3: %4"_qs.arg(QLatin1String(What)).arg(Min).arg(Max).arg(
            Text)};
    return Value;
}

// The fiscal settings the flows read: the settings file's tree, copied into
// a store without a file so the user's file is never written, with the
// command line's protocol and port over it.
void LoadSettings(const TFiscalCommand& Command, TUISettings& Settings)
{
    QString File = Command.SettingsFile;
    if (File.isEmpty()) {
        const QString Beside = QDir(QCoreApplication::applicationDirPath()).filePath(u"settings.json"_qs);
        if (QFileInfo::exists(Beside))
            File = Beside;
    } else if (!QFileInfo(File).isFile()) {
        throw TUsageError{u"settings file not found: "_qs + File};
    }
    if (!File.isEmpty()) {
        try {
            const TUISettings FromFile(File);
            Settings.LoadFromJSON(FromFile.AsJSON());
        } catch (const std::exception& E) {
            throw TUsageError{u"cannot read the settings file "_qs + File + u": "_qs + MessageOf(E)};
        }
    }
    if (!Command.Protocol.isEmpty()) {
        // A typing error must not silently select the Thermal driver, as
        // an unknown name in the settings does.
        if (FiscalProtocolFromName(Command.Protocol) < 0)
            throw TUsageError{u"unknown protocol \""_qs + Command.Protocol + u"\"; one of: "_qs +
                              FiscalProtocolNames().join(u", "_qs)};
        Settings.SetValue(u"/fiscal/protocol"_qs, Command.Protocol);
    }
    if (!Command.Port.isEmpty())
        Settings.SetValue(u"/fiscal/port"_qs, Command.Port);
    if (Settings.GetValue(u"/fiscal/port"_qs, QString()).isEmpty())
        throw TUsageError{u"no printer port: give --port, or --settings with a file that sets /fiscal/port"_qs};
}

QString ReadDocument(const QString& Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        throw TUsageError{u"cannot read "_qs + Path + u": "_qs + File.errorString()};
    const QString Text = QString::fromUtf8(File.readAll());
    // A file that is no XML is a bad input file, told before the printer
    // is touched; what the XML says is the flow's to judge.
    try {
        IXMLDocument Document;
        TXML::ParseXml(Text, Document);
    } catch (const EXMLDOMException& E) {
        throw TUsageError{Path + u": "_qs + E.Message()};
    }
    return Text;
}

// The command's flow, on the printer's thread.
void RunFlow(const QString& Name, int Id, const QString& Xml, int Year, int Month, TFiscalFlows& Flows,
             TmtFiscalizer& Fiscalizer, TTerminalPage& Page, QTextStream& Out)
{
    if (Name == u"print"_qs) {
        Flows.PrintReceipt(Id, Xml);
    } else if (Name == u"test-receipt"_qs) {
        Flows.PrintTestReceipt();
        // The page shows nothing for a receipt without a number; here that
        // is not a confirmed success.
        if (!Page.Failed() && !Page.Succeeded())
            Page.Fail(u"the printer reported no receipt number"_qs);
    } else if (Name == u"test-settings"_qs) {
        Flows.TestFiscalSettings();
    } else {
        if (Name == u"daily-report"_qs)
            Flows.PrintDailyReport();
        else
            Flows.PrintMonthlyReport(Year, Month);
        // The page learns nothing when the printer cannot be reached; the
        // terminal must not call that a success.
        if (!Page.Failed() && !Fiscalizer.Connected()) {
            Flows.ShowFiscalConnectError();
        } else if (!Page.Failed()) {
            Out << u"ok"_qs << Qt::endl;
        }
    }
    Fiscalizer.Disconnect();
}

int RunPrinterCommand(const TFiscalCommand& Command, QTextStream& Out, QTextStream& Err)
{
    // Everything that can be wrong with the command line is checked before
    // the printer is touched.
    const QString& Name = Command.Name;
    QString Xml;
    int Year = 0;
    int Month = 0;
    if (Name == u"print"_qs) {
        ExpectArguments(Command, 1);
        Xml = ReadDocument(Command.Arguments.at(0));
    } else if (Name == u"monthly-report"_qs) {
        ExpectArguments(Command, 2);
        Year = Number(Command.Arguments.at(0), "YEAR", 2000, 2099);
        Month = Number(Command.Arguments.at(1), "MONTH", 1, 12);
    } else if (Name == u"test-receipt"_qs || Name == u"test-settings"_qs || Name == u"daily-report"_qs) {
        ExpectArguments(Command, 0);
    } else {
        throw TUsageError{u"unknown command: "_qs + Name};
    }
    TUISettings Settings;
    LoadSettings(Command, Settings);

    // The same worker the window hands its commands to: the printer is
    // driven on its thread while this one waits.
    const auto Page = std::make_shared<TTerminalPage>(Out, Err, Command.Verbose);
    const QString Journal = Command.DataDir.isEmpty()
                                ? QString()
                                : QDir(Command.DataDir).filePath(QLatin1String(TFiscalJournal::FileName));
    TPrinterWorker Worker({}, Journal);
    Worker.Submit({Page, Settings.AsJSON(), QString(), [&](TFiscalFlows& Flows, TmtFiscalizer& Fiscalizer) {
                       RunFlow(Name, Command.Id, Xml, Year, Month, Flows, Fiscalizer, *Page, Out);
                   }});
    Worker.WaitUntilIdle();
    return Page->Failed() ? ExitFailed : ExitOk;
}

QString AmountText(qint64 Raw)
{
    return QString::number(double(Raw) / double(Currency::Scale), 'f', 2);
}

// One line per document, oldest first.
int ShowJournal(const TFiscalCommand& Command, QTextStream& Out)
{
    ExpectArguments(Command, 0);
    QDate Date;
    if (!Command.Date.isEmpty()) {
        Date = QDate::fromString(Command.Date, Qt::ISODate);
        if (!Date.isValid())
            throw TUsageError{u"--date must be YYYY-MM-DD: "_qs + Command.Date};
    }
    const QString Path = QDir(Command.DataDir.isEmpty() ? ShellDataDir() : Command.DataDir)
                             .filePath(QLatin1String(TFiscalJournal::FileName));
    // Reading must not leave an empty journal where the shell keeps none.
    if (!QFileInfo::exists(Path))
        throw TUsageError{u"no fiscal journal at "_qs + Path};
    TFiscalJournal Journal(Path);
    Out << u"begun\tkind\tnumber\ttotal\tstate\tprinted as\tprinter\tnote"_qs << Qt::endl;
    for (const TJournalEntry& E : Journal.Find(Date, Command.Number)) {
        Out << E.Created.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_qs) << u'\t'
            << (E.Invoice ? u"invoice"_qs : u"receipt"_qs) << u'\t' << (E.Number.isEmpty() ? u"-"_qs : E.Number)
            << u'\t' << AmountText(E.Total) << u'\t' << JournalStateName(E.State) << u'\t'
            << (E.PrintedNumber.isEmpty() ? u"-"_qs : E.PrintedNumber) << u'\t' << E.Protocol << u' ' << E.Port
            << (E.Device.isEmpty() ? QString() : u" ("_qs + E.Device + u')') << u'\t' << E.Note << Qt::endl;
    }
    return ExitOk;
}
}

int RunFiscalCommand(const TFiscalCommand& Command, QTextStream& Out, QTextStream& Err)
{
    try {
        if (Command.Name == u"journal"_qs)
            return ShowJournal(Command, Out);
        if (Command.Name == u"protocols"_qs || Command.Name == u"ports"_qs) {
            ExpectArguments(Command, 0);
            const IStringList List =
                Command.Name == u"protocols"_qs ? TmtFiscalizer::GetFiscalProtocols() : TmtFiscalizer::GetComPorts();
            for (int I = 0; I < List->Count(); ++I)
                Out << List->Strings(I) << Qt::endl;
            return ExitOk;
        }
        return RunPrinterCommand(Command, Out, Err);
    } catch (const TUsageError& E) {
        Err << u"kalvetor-fiscal: "_qs << E.Text << Qt::endl;
        return ExitUsage;
    } catch (const std::exception& E) {
        // The flows catch the printer's errors; what is left is unexpected.
        Err << u"kalvetor-fiscal: "_qs << MessageOf(E) << Qt::endl;
        return ExitFailed;
    }
}
