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
    // Prints the sales document (XML text). False with ErrorText set when
    // anything failed; ResultText is "number/date", or "-100" when the
    // printer gave no number.
    bool PrintDocument(const QString& Xml, QString& ResultText, QString& ErrorText);
    // Prints and calls receiptPrinted(Id, ok, text) in the page.
    void PrintReceipt(int Id, const QString& Xml);
    void TestFiscalSettings();
    void PrintTestReceipt();
    void PrintDailyReport();
    void PrintMonthlyReport(int Year, int Month);

private:
    // What the connected printer takes.
    TDocumentLimits Limits() const;
    void BeginDocument(const TSalesDocument& Doc);
    void AddLine(const TDocumentLine& Line);
    QString FinishDocument(const TSalesDocument& Doc);

    TmtFiscalizer& FFiscalizer;
    const TUISettings& FSettings;
    IFiscalPage& FPage;
    std::function<QDate()> FToday;
};
