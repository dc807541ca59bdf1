/*
 * Keeps the seven tax rates of a simulated device, gathers a day's sales per tax letter and prints
 * them as report rows. Set fills TTaxTable from text, and PaperRates hands the letters in use to
 * documents. TDayRecord collects closed and cancelled documents and can sum several days for a
 * periodic report. PrintLetterTotals turns one record into rows through PrintTaxTotals.
 */
#include "sim/TaxTable.h"

#include "sim/Money.h"

QString TTaxTable::Set(const QStringList &Entries)
{
    if (Entries.size() != Letters)
        return QStringLiteral("seven rates are needed, A to G");
    // Parsed into a local copy, so one bad entry leaves Rates as it was.
    std::array<int, Letters> rates {};
    for (int i = 0; i < Letters; ++i) {
        const QString r = Entries[i].trimmed().toLower();
        if (r == u"zw") {
            rates[i] = Exempt;
        } else if (r == u"-") {
            rates[i] = Unused;
        } else {
            // The amount comes back in hundredths, so "8.5" becomes 850; 100% or more is refused
            // because it would reach the Exempt marker.
            const auto v = ParseAmount(r.toLatin1(), true);
            if (!v || *v < 0 || *v >= Exempt)
                return QStringLiteral("not a rate: %1").arg(Entries[i]);
            rates[i] = int(*v);
        }
    }
    Rates = rates;
    return {};
}

// With the default rates this gives A 2300, B 800, C 500, D 0 and F -1; E and G are left out.
QMap<QChar, int> TTaxTable::PaperRates() const
{
    QMap<QChar, int> rates;
    for (int i = 0; i < Letters; ++i)
        if (InUse(i))
            rates.insert(Letter(i), Rates[i] == Exempt ? -1 : Rates[i]);
    return rates;
}

void TDayRecord::Add(const TSaleDocument &Sale, bool Invoice, const QDateTime &At)
{
    // From is set only by the first document, whether it is closed or cancelled.
    if (!From.isValid())
        From = At;
    const auto sales = Sale.LetterTotals();
    for (auto it = sales.begin(); it != sales.end(); ++it)
        (Invoice ? InvoiceSales : ReceiptSales)[TTaxTable::Index(it.key())] += it.value();
    ++(Invoice ? Invoices : Receipts);
}

void TDayRecord::Cancel(const TSaleDocument &Sale, bool Invoice, const QDateTime &At)
{
    if (!From.isValid())
        From = At;
    ++(Invoice ? CancelledInvoices : CancelledReceipts);
    (Invoice ? CancelledInvoiceValue : CancelledReceiptValue) += Sale.Total();
}

// Number, From and When stay those of this record.
void TDayRecord::Add(const TDayRecord &Other)
{
    Receipts += Other.Receipts;
    Invoices += Other.Invoices;
    CancelledReceipts += Other.CancelledReceipts;
    CancelledReceiptValue += Other.CancelledReceiptValue;
    CancelledInvoices += Other.CancelledInvoices;
    CancelledInvoiceValue += Other.CancelledInvoiceValue;
    for (int i = 0; i < TTaxTable::Letters; ++i) {
        ReceiptSales[i] += Other.ReceiptSales[i];
        InvoiceSales[i] += Other.InvoiceSales[i];
    }
}

void PrintTaxTotals(TPaperDocument &Doc, const std::array<std::int64_t, TTaxTable::Letters> &Sales,
                    const TTaxTable &Tax)
{
    std::int64_t all = 0;
    std::int64_t allTax = 0;
    // A letter not in use adds to neither the sales sum nor the tax sum.
    for (int i = 0; i < TTaxTable::Letters; ++i) {
        if (!Tax.InUse(i))
            continue;
        const QChar letter = TTaxTable::Letter(i);
        all += Sales[i];
        // A tax-free letter counts towards total sales but gets no tax row.
        if (Tax.Rates[i] == TTaxTable::Exempt) {
            Doc.Row(QStringLiteral("SPRZEDAŻ ZWOLNIONA ") + letter, FormatAmount(Sales[i]));
            continue;
        }
        const std::int64_t tax = TaxOfGross(Sales[i], Tax.Rates[i]);
        allTax += tax;
        Doc.Row(QStringLiteral("SPRZEDAŻ OPODATKOWANA ") + letter, FormatAmount(Sales[i]));
        Doc.Row(QStringLiteral("PTU %1 %2%").arg(letter).arg(FormatAmount(Tax.Rates[i])), FormatAmount(tax));
    }
    Doc.Row(QStringLiteral("SUMA PTU"), FormatAmount(allTax));
    Doc.Row(QStringLiteral("ŁĄCZNA SPRZEDAŻ"), FormatAmount(all));
}

void PrintLetterTotals(TPaperDocument &Doc, const TDayRecord &Day, const TTaxTable &Tax)
{
    std::array<std::int64_t, TTaxTable::Letters> sales {};
    // The receipt sales and invoice sales of each letter are reported together.
    for (int i = 0; i < TTaxTable::Letters; ++i)
        sales[i] = Day.Sales(i);
    PrintTaxTotals(Doc, sales, Tax);
    Doc.Row(QStringLiteral("Paragony"), QString::number(Day.Receipts));
    Doc.Row(QStringLiteral("Faktury"), QString::number(Day.Invoices));
    Doc.Row(QStringLiteral("Paragony anulowane"), QString::number(Day.CancelledReceipts));
    Doc.Row(QStringLiteral("Wartość anulowanych"), FormatAmount(Day.CancelledReceiptValue));
}
