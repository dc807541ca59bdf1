#include "shell/devicepages/FormScanPage.h"

#include "shell/window/FormBase.h"

void TFormScanPage::RunScript(const QString& Script)
{
    FForm.RunScript(Script);
}

void TFormScanPage::ConsoleLog(const QString& Text)
{
    FForm.ConsoleLog(Text);
}

void TFormScanPage::Inform(const QString& Text)
{
    FForm.Inform(Text);
}
