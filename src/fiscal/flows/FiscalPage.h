#pragma once

#include <QString>

// What the printing flows need from the page that asked for them; the
// window showing the page implements it.
class IFiscalPage {
public:
    virtual ~IFiscalPage() = default;

    virtual void RunScript(const QString& Script) = 0;
    virtual void ShowError(const QString& Title, const QString& Message) = 0;
    virtual void ShowSuccess(const QString& Title, const QString& Message) = 0;
    virtual void ShowLoader(const QString& Text) = 0;
    virtual void HideLoader() = 0;
    // A modal message box.
    virtual void Inform(const QString& Text) = 0;
    virtual void ConsoleLog(const QString& Text) = 0;
};
