#pragma once

#include "fiscal/flows/FiscalPage.h"

#include <QStringList>

// A page that keeps its scripts, messages ("Title: Message") and notices in
// the order the flows send them.
class TRecordingFiscalPage : public IFiscalPage {
public:
    void RunScript(const QString& Script) override { Calls << Script; }
    void ShowError(const QString& Title, const QString& Message) override { Calls << Title + u": "_qs + Message; }
    void ShowSuccess(const QString& Title, const QString& Message) override { Calls << Title + u": "_qs + Message; }
    void ShowLoader(const QString&) override {}
    void HideLoader() override {}
    void Inform(const QString& Text) override { Calls << Text; }
    void ConsoleLog(const QString&) override {}
    QStringList Calls;
};
