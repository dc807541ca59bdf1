#pragma once

#include "sim/PaperRoll.h"

#include <QChar>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// The tax rates A to G of a simulated device, in hundredths of a percent;
// Exempt and Unused mark a tax-free letter and a letter not in use.
struct TTaxTable {
    static constexpr int Letters = 7;
    static constexpr int Exempt = 10000;
    static constexpr int Unused = 10100;

    std::array<int, Letters> Rates {2300, 800, 500, 0, Unused, Exempt, Unused};

    // Seven entries: a percentage ("23", "8.5"), "zw" tax-free, "-" not in
    // use. Returns an error text, empty on success.
    QString Set(const QStringList &Entries);
    bool InUse(int Index) const { return Index >= 0 && Index < Letters && Rates[Index] != Unused; }
    // The letters in use for TSaleDocument::PrintTo; a tax-free letter as -1.
    QMap<QChar, int> PaperRates() const;
    static QChar Letter(int Index) { return QChar(char16_t(u'A' + Index)); }
    static int Index(QChar Letter) { return Letter.toUpper().unicode() - u'A'; }
};

// Sales since the last daily report, and one daily report of the fiscal
// memory once it is made.
struct TDayRecord {
    int Number = 0;
    QDateTime From;            // the first document of the day
    QDateTime When;            // the report itself
    int Receipts = 0;
    int Invoices = 0;
    int CancelledReceipts = 0;
    std::int64_t CancelledReceiptValue = 0;   // grosze
    int CancelledInvoices = 0;
    std::int64_t CancelledInvoiceValue = 0;   // grosze
    std::array<std::int64_t, TTaxTable::Letters> ReceiptSales {};
    std::array<std::int64_t, TTaxTable::Letters> InvoiceSales {};

    // Adds a closed document's sales per letter.
    void Add(const TSaleDocument &Sale, bool Invoice, const QDateTime &When);
    void Cancel(const TSaleDocument &Sale, bool Invoice, const QDateTime &When);
    // Adds another record's counts and sales (a periodic report's sum).
    void Add(const TDayRecord &Other);
    std::int64_t Sales(int Letter) const { return ReceiptSales[Letter] + InvoiceSales[Letter]; }
};

// Sales and tax per letter in use, then the sum of tax and of sales.
void PrintTaxTotals(TPaperDocument &Doc, const std::array<std::int64_t, TTaxTable::Letters> &Sales,
                    const TTaxTable &Tax);

// The body of a daily or periodic report: sales and tax per letter and
// their sums, then the document counts.
void PrintLetterTotals(TPaperDocument &Doc, const TDayRecord &Day, const TTaxTable &Tax);
