#pragma once

#include "fiscal/flows/FiscalPage.h"

#include <QString>
#include <QTextStream>

// The page of the printing flows on a terminal: every call the page would
// receive is written as one line to Out (the script text, "bh(...)" for the
// error and success messages, "inform: ..." for a message box); console
// lines and the loader go to Log when verbose. Remembers whether the page
// was shown a failure or a success, for the exit code.
class TTerminalPage : public IFiscalPage {
public:
    TTerminalPage(QTextStream& Out, QTextStream& Log, bool Verbose);

    void RunScript(const QString& Script) override;
    void ShowError(const QString& Title, const QString& Message) override;
    void ShowSuccess(const QString& Title, const QString& Message) override;
    void ShowLoader(const QString& Text) override;
    void HideLoader() override;
    void Inform(const QString& Text) override;
    void ConsoleLog(const QString& Text) override;

    // A failure reached the page: an error message, a message box or a
    // receiptPrinted call with false.
    bool Failed() const { return FFailed; }
    // A success message or a receiptPrinted call with true.
    bool Succeeded() const { return FSucceeded; }
    // Also counts as a failure for the exit code.
    void Fail(const QString& Text);

private:
    void Line(const QString& Text);

    QTextStream& FOut;
    QTextStream& FLog;
    bool FVerbose;
    bool FFailed = false;
    bool FSucceeded = false;
};
