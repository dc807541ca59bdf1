// kalvetor-fiscal: the shell's fiscal commands from a terminal. It prints a
// sales document, the test receipt or a report through the same flows the
// page uses, and writes what the page would have received.

#include "FiscalCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {
const char* const Usage =
    "Usage: kalvetor-fiscal [options] COMMAND [ARGUMENTS]\n"
    "\n"
    "Runs one fiscal command of the shell against a printer, without the web\n"
    "application, and writes on standard output what the page would receive:\n"
    "the receiptPrinted(...) call, the bh(...) messages, \"inform: ...\" for a\n"
    "message box, \"ok\" after a report.\n"
    "\n"
    "Commands:\n"
    "%1"
    "\n"
    "Options:\n"
    "  --protocol NAME        Thermal, Posnet, \"Novitus XML\", Elzab, Farex or Emar\n"
    "                         (letter case ignored)\n"
    "  --port PORT            a serial port (/dev/ttyUSB0) or HOST:PORT for a\n"
    "                         printer on the network (192.168.1.20:9100)\n"
    "  --settings FILE        settings.json to take /fiscal/protocol and\n"
    "                         /fiscal/port from (default: settings.json beside\n"
    "                         this program, if present); --protocol and --port\n"
    "                         win over it; the file is never written\n"
    "  --id N                 the document id passed to receiptPrinted (default 1)\n"
    "  --data-dir DIR         the shell's data folder, whose fiscal journal\n"
    "                         print records in and journal reads; print without\n"
    "                         it keeps its journal in memory, journal reads the\n"
    "                         shell's own by default:\n"
    "                         %2\n"
    "  --date YYYY-MM-DD      journal: only documents begun that day\n"
    "  --number NR            journal: only the sales document NR\n"
    "  -v, --verbose          the page's console lines (every command sent to\n"
    "                         the printer) on standard error\n"
    "  -h, --help             this text\n"
    "\n"
    "Exit status: 0 done, 1 the printer or the document failed (or the printer\n"
    "was not reached), 2 bad command line, settings file or input file.\n"
    "\n"
    "Examples:\n"
    "  kalvetor-fiscal --protocol thermal --port /dev/ttyUSB0 test-settings\n"
    "  kalvetor-fiscal --port 127.0.0.1:9100 print paragon.xml\n"
    "  kalvetor-fiscal --settings ~/settings.json monthly-report 2024 5\n"
    "  kalvetor-fiscal journal --number PAR/2026/12/0456\n";

bool ShowDebug = false;

// The debug log repeats what the console lines say; it is shown only with
// --verbose, so standard error stays for the tool's own messages.
void MessageHandler(QtMsgType Type, const QMessageLogContext&, const QString& Text)
{
    if (Type == QtDebugMsg && !ShowDebug)
        return;
    std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
}

QString UsageText()
{
    return QString::fromUtf8(Usage).arg(QString::fromUtf8(FiscalCommandUsage), ShellDataDir());
}
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(MessageHandler);
    QCoreApplication App(argc, argv);
    QTextStream Out(stdout);
    QTextStream Err(stderr);

    QCommandLineParser Parser;
    Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption Protocol(u"protocol"_qs, QString(), u"NAME"_qs);
    const QCommandLineOption Port(u"port"_qs, QString(), u"PORT"_qs);
    const QCommandLineOption Settings(u"settings"_qs, QString(), u"FILE"_qs);
    const QCommandLineOption Id(u"id"_qs, QString(), u"N"_qs);
    const QCommandLineOption DataDir(u"data-dir"_qs, QString(), u"DIR"_qs);
    const QCommandLineOption Date(u"date"_qs, QString(), u"YYYY-MM-DD"_qs);
    const QCommandLineOption Number(u"number"_qs, QString(), u"NR"_qs);
    const QCommandLineOption Verbose(QStringList{u"v"_qs, u"verbose"_qs});
    const QCommandLineOption Help(QStringList{u"h"_qs, u"help"_qs});
    Parser.addOptions({Protocol, Port, Settings, Id, DataDir, Date, Number, Verbose, Help});

    if (!Parser.parse(App.arguments())) {
        Err << u"kalvetor-fiscal: "_qs << Parser.errorText() << u"\n\n"_qs << UsageText();
        return ExitUsage;
    }
    if (Parser.isSet(Help)) {
        Out << UsageText();
        return ExitOk;
    }
    const QStringList Positional = Parser.positionalArguments();
    if (Positional.isEmpty()) {
        Err << u"kalvetor-fiscal: no command given\n\n"_qs << UsageText();
        return ExitUsage;
    }

    TFiscalCommand Command;
    Command.Name = Positional.first();
    Command.Arguments = Positional.mid(1);
    Command.Protocol = Parser.value(Protocol);
    Command.Port = Parser.value(Port);
    Command.SettingsFile = Parser.value(Settings);
    Command.DataDir = Parser.value(DataDir);
    Command.Date = Parser.value(Date);
    Command.Number = Parser.value(Number);
    Command.Verbose = Parser.isSet(Verbose);
    ShowDebug = Command.Verbose;
    if (Parser.isSet(Id)) {
        bool Ok = false;
        Command.Id = Parser.value(Id).toInt(&Ok);
        if (!Ok) {
            Err << u"kalvetor-fiscal: --id must be a whole number: "_qs << Parser.value(Id) << Qt::endl;
            return ExitUsage;
        }
    }
    return RunFiscalCommand(Command, Out, Err);
}
