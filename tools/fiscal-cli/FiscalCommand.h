#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// Exit codes of kalvetor-fiscal.
enum TExitCode : int {
    ExitOk = 0,
    // The printer or the document failed, or the printer was not reached.
    ExitFailed = 1,
    // Bad command line, settings file or input file; nothing was sent.
    ExitUsage = 2,
};

// One run of the tool, as the command line gave it.
struct TFiscalCommand {
    QString Name;           // print, test-receipt, test-settings, ...
    QStringList Arguments;  // the command's own arguments
    QString Protocol;       // --protocol, empty: from the settings
    QString Port;           // --port, empty: from the settings
    QString SettingsFile;   // --settings, empty: settings.json beside the program if present
    int Id = 1;             // --id, the document id of receiptPrinted
    QString DataDir; // --data-dir, the shell's data folder (its fiscal journal)
    QString Date; // journal --date YYYY-MM-DD
    QString Number; // journal --number NR
    bool Verbose = false;
};

// The command names and their arguments, for the usage text.
extern const char* const FiscalCommandUsage;

// The shell's data folder when it is not given (--data-dir).
QString ShellDataDir();

// Carries out the command through the shell's printing flows; what the page
// would receive goes to Out, errors of the tool itself and (verbose) the
// console lines to Err.
int RunFiscalCommand(const TFiscalCommand& Command, QTextStream& Out, QTextStream& Err);
