#pragma once

#include "fiscal/Fiscalizer.h"
#include "fiscal/flows/FiscalPage.h"
#include "fiscal/flows/SalesDocument.h"

#include <QDate>
#include <QString>
#include <functional>

class TUISettings;

// The fiscal commands of the page: a sales document printed as a receipt or
// an invoice, the settings test, the test receipt and the fiscal reports.
// Each reads the fiscal settings anew, drives the fiscalizer and answers
// through the page. Owns no window.
class TFiscalFlows {
public:
    TFiscalFlows(TmtFiscalizer& Fiscalizer, const TUISettings& Settings, IFiscalPage& Page);

    // Today's date, for the result text and the test receipt's closing text.
    void SetToday(std::function<QDate()> Today) { FToday = std::move(Today); }

    void ReadFiscalSettings();
    void ShowFiscalConnectError();
    // Prints the sales document (XML text), unless the journal shows it
    // printed on this printer already: then true with that print's
    // "number/date", nothing printed. True with ResultText
    // "number/date" when the printer's count of documents says it made
    // the document; false with ErrorText otherwise (what was left open
    // cancelled), or when it cannot tell (ErrorText then asks the cashier
    // to check the paper before printing again).
    bool PrintDocument(const QString& Xml, QString& ResultText, QString& ErrorText);
    // Prints and calls receiptPrinted(Id, ok, text) in the page, always,
    // also when the printer cannot be reached, within the document's
    // deadline (DocumentClock.h).
    void PrintReceipt(int Id, const QString& Xml);
    // Connects to the configured printer when the journal left documents
    // unsettled on it, so they are settled now (the shell's start).
    void SettleJournal();
    void TestFiscalSettings();
    void PrintTestReceipt();
    void PrintDailyReport();
    void PrintMonthlyReport(int Year, int Month);

private:
    // What the connected printer takes.
    TDocumentLimits Limits() const;
    void BeginDocument(const TSalesDocument& Doc);
    void AddLine(const TDocumentLine& Line);
    // Closes the document; its number on the device.
    QString FinishDocument(const TSalesDocument& Doc);
    // "number/date" for the page.
    QString ResultOf(const QString& Number) const;
    // True when the journal forbids printing Doc: its earlier print is the
    // answer (ResultText), or ErrorText says why it is not printed.
    bool AnsweredFromJournal(const TSalesDocument& Doc, QString& ResultText, QString& ErrorText);
    QString ConnectErrorText() const;

    TmtFiscalizer& FFiscalizer;
    const TUISettings& FSettings;
    IFiscalPage& FPage;
    std::function<QDate()> FToday;
};
