#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"

#include <QString>
#include <memory>
#include <vector>

// One tax group of a daily report.
class TTotalizer {
public:
    QString Name;          // tax letter, upper case
    double Rate = 0;       // percent, as programmed in the printer
    Currency ReceiptSale;
    Currency ReceiptTax;
    Currency InvoiceSale;
    Currency InvoiceTax;
};

class TTotalizers {
public:
    // Appends a new item and returns it; the collection owns it.
    TTotalizer& Add();
    int Count() const { return int(FItems.size()); }
    TTotalizer& Items(int Index) { return *FItems.at(Index); }
    const TTotalizer& Items(int Index) const { return *FItems.at(Index); }

private:
    std::vector<std::unique_ptr<TTotalizer>> FItems;   // items keep their address while the list grows
};

// One daily fiscal report read back from a printer; the caller of the driver
// operation that returns it owns it.
class TFiscalDailyReport {
public:
    TDateTime Date = 0;
    TDateTime ReportDateFrom = 0;
    TDateTime ReportDateTo = 0;
    QString No;
    int InvoiceCount = 0;
    Currency InvoiceSale;
    Currency InvoiceTax;
    int CanceledInvoiceCount = 0;
    Currency CanceledInvoiceValue;
    int ReceiptCount = 0;
    Currency ReceiptSale;
    Currency ReceiptTax;
    int CanceledRecepitCount = 0;
    Currency CanceledRecepitValue;
    TTotalizers Totalizers;
};
