/*
 * Forwards each IFiscalPage call unchanged to the method of the same name on the window's form, so
 * the printing flows reach the page only through TFormBase.
 */
#include "shell/devicepages/FormFiscalPage.h"

#include "shell/window/FormBase.h"

void TFormFiscalPage::RunScript(const QString& Script)
{
    FForm.RunScript(Script);
}

void TFormFiscalPage::ShowError(const QString& Title, const QString& Message)
{
    FForm.ShowError(Title, Message);
}

void TFormFiscalPage::ShowSuccess(const QString& Title, const QString& Message)
{
    FForm.ShowSuccess(Title, Message);
}

void TFormFiscalPage::ShowLoader(const QString& Text)
{
    FForm.ShowLoader(Text);
}

void TFormFiscalPage::HideLoader()
{
    FForm.HideLoader();
}

void TFormFiscalPage::Inform(const QString& Text)
{
    FForm.Inform(Text);
}

void TFormFiscalPage::ConsoleLog(const QString& Text)
{
    FForm.ConsoleLog(Text);
}
