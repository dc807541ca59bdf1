/*
 * Declares the adapter through which the printing flows talk to one window's page via its form.
 */
#pragma once

#include "fiscal/flows/FiscalPage.h"

class TFormBase;

// The printing flows' view of a window's page.
class TFormFiscalPage : public IFiscalPage {
public:
    explicit TFormFiscalPage(TFormBase& Form) : FForm(Form) {}

    void RunScript(const QString& Script) override;
    void ShowError(const QString& Title, const QString& Message) override;
    void ShowSuccess(const QString& Title, const QString& Message) override;
    void ShowLoader(const QString& Text) override;
    void HideLoader() override;
    void Inform(const QString& Text) override;
    void ConsoleLog(const QString& Text) override;

private:
    // Held by reference, so the form must outlive this adapter.
    TFormBase& FForm;
};
