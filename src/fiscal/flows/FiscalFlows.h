#pragma once

#include "core/Currency.h"
#include "core/IStringList.h"
#include "fiscal/Fiscalizer.h"
#include "fiscal/flows/FiscalPage.h"

#include <QDate>
#include <QString>
#include <functional>
#include <pugixml.hpp>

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
    // Prints the sales document (XML text). True with ResultText
    // "number/date" when the printer's count of documents says it made
    // the document; false with ErrorText otherwise (what was left open
    // cancelled), or when it cannot tell (ErrorText then asks the cashier
    // to check the paper before printing again).
    bool PrintDocument(const QString& Xml, QString& ResultText, QString& ErrorText);
    // Prints and calls receiptPrinted(Id, ok, text) in the page, always,
    // also when the printer cannot be reached, within the document's
    // deadline (DocumentClock.h).
    void PrintReceipt(int Id, const QString& Xml);
    void TestFiscalSettings();
    void PrintTestReceipt();
    void PrintDailyReport();
    void PrintMonthlyReport(int Year, int Month);

private:
    // The state of one document while it is printed.
    struct TDocument {
        IStringList HeaderFields;
        bool IsInvoice = false;
        bool PaymentsGiven = false;
        Currency Total;
    };

    void ReadHeader(const pugi::xml_node& Row, TDocument& Doc);
    void AddLine(const pugi::xml_node& Row, TDocument& Doc);
    void AddDocumentPayment(const pugi::xml_node& Row, TDocument& Doc);
    // Closes the document; its number on the device.
    QString FinishDocument(TDocument& Doc);
    // "number/date" for the page.
    QString ResultOf(const QString& Number) const;
    QString ConnectErrorText() const;

    TmtFiscalizer& FFiscalizer;
    const TUISettings& FSettings;
    IFiscalPage& FPage;
    std::function<QDate()> FToday;
};
