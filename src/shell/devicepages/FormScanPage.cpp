/*
 * Hands a scanned file to the window's page by storing it in the shell's results and running a
 * script that names its address, and forwards console and inform calls to the form.
 */
#include "shell/devicepages/FormScanPage.h"

#include "bridge/UiBridge.h"
#include "bridge/UiResults.h"
#include "bridge/UiScript.h"
#include "shell/browser/BrowserPage.h"
#include "shell/program/Trace.h"
#include "shell/program/UI.h"
#include "shell/window/FormBase.h"

void TFormScanPage::Deliver(const QString& Id, const QString& MimeType, const QByteArray& File)
{
    // As every call into the page: only a document of the service hears it.
    TBrowserPage* Page = FForm.BrowserPage();
    if (!Page)
        return;
    if (!Page->ShowsSupportedDocument()) {
        Trace(u"script"_qs, u"onScan withheld from "_qs + Page->url().toString());
        return;
    }
    // Add returns the address from which the page's script fetches the file.
    const QUrl Address = UI->Results().Add(File);
    Page->runJavaScript(UiScanDeliveryScript(Address, Id, MimeType), UiBridgeWorldId);
}

void TFormScanPage::ConsoleLog(const QString& Text)
{
    FForm.ConsoleLog(Text);
}

void TFormScanPage::Inform(const QString& Text)
{
    FForm.Inform(Text);
}
