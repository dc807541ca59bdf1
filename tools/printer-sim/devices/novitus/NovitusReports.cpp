// Reports, cash and the fiscal memory on the Novitus XML device.

#include "devices/novitus/NovitusDevice.h"
#include "devices/novitus/NovitusErrors.h"
#include "devices/novitus/NovitusXml.h"
#include "sim/Money.h"

#include <pugixml.hpp>

using namespace NovitusXml;

namespace {

QString DateTimeText(const QDateTime &T)
{
    return T.toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}

std::optional<QDate> DateOf(const QString &Text)
{
    const QDate d = QDate::fromString(Text.trimmed(), QStringLiteral("dd-MM-yyyy"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

} // namespace

// Dispatches a report by its type. Every report type returns WrongMode while a receipt or invoice
// is open, and an unknown type returns Param.
int TNovitusDevice::Report(const pugi::xml_node &Cmd)
{
    if (FDoc != TDoc::None)
        return NovitusError::WrongMode;
    const QString type = Attr(Cmd, "type");
    if (type == u"daily") {
        // The date is optional; a date that is not today would wait for a
        // confirmation on the keyboard, which the simulator gives at once.
        if (Has(Cmd, "date") && !DateOf(Attr(Cmd, "date")))
            return NovitusError::Date;
        // Only the format of the date is checked; its value does not change the report.
        return DailyReport();
    }
    if (type == u"periodical")
        return PeriodicReport(Cmd);
    if (type == u"cash") {
        TPaperDocument doc = NewPrintout(Now());
        doc.Center(QStringLiteral("RAPORT ZMIANOWY"));
        doc.Row(QStringLiteral("Kasjer"), Attr(Cmd, "cashier"));
        doc.Row(QStringLiteral("Kasa"), Attr(Cmd, "checkout"));
        doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
        // Each printout advances the counter that memory records show as lastprintout.
        ++FPrintoutNumber;
        FPaper.Print(doc);
        return 0;
    }
    return NovitusError::Param;
}

// Ends the day. It stores the day's totals as a new report record, resets the running day, and
// prints the letter totals.
int TNovitusDevice::DailyReport()
{
    TMemoryRecord r;
    r.Type = QStringLiteral("report");
    r.Day = FDay;
    r.Day.When = Now();
    // The rates are stored with the record, so a later read shows the rates in force when the
    // report was made.
    r.Rates = FTax.Rates;
    // Only report records are counted: with two reports and one taxrates record stored, the new
    // report gets number 3.
    r.Day.Number = int(std::count_if(FMemory.begin(), FMemory.end(),
                                     [](const TMemoryRecord &m) { return m.Type == u"report"; })) + 1;
    FMemory << r;
    // The reset comes after the copy, so the next day's totals start from zero.
    FDay = TDayRecord();
    TPaperDocument doc = NewPrintout(r.Day.When);
    doc.Center(QStringLiteral("RAPORT FISKALNY DOBOWY"));
    doc.Row(QStringLiteral("Numer raportu"), QString::number(r.Day.Number));
    doc.Rule();
    PrintLetterTotals(doc, r.Day, FTax);
    ++FPrintoutNumber;
    FPaper.Print(doc);
    return 0;
}

// Sums the stored daily reports in a range and prints the letter totals with a count of the
// reports included. The range is by report number when both bounds are integers, and by date
// otherwise.
int TNovitusDevice::PeriodicReport(const pugi::xml_node &Cmd)
{
    // from and to are dates, or numbers of daily reports.
    const QString fromText = Attr(Cmd, "from");
    const QString toText = Attr(Cmd, "to");
    bool fromNumber = false, toNumber = false;
    const int fromNo = fromText.toInt(&fromNumber);
    const int toNo = toText.toInt(&toNumber);
    const auto from = DateOf(fromText);
    const auto to = DateOf(toText);
    // A number mixed with a date falls back to dates, where the number does not parse as a date,
    // so the result is ReportRange.
    const bool byNumbers = fromNumber && toNumber;
    if (!byNumbers && (!from || !to))
        return NovitusError::ReportRange;
    // A reversed range is refused; equal bounds select a single report or a single day.
    if (byNumbers ? fromNo > toNo : *from > *to)
        return NovitusError::ReportRange;
    const QString kind = Attr(Cmd, "kind");
    if (!kind.isEmpty() && kind != u"full" && kind != u"salesummary" && kind != u"monthllyfull"
        && kind != u"monthlysummary" && kind != u"billingfull" && kind != u"billingsummary")
        return NovitusError::Param;
    TDayRecord sum;
    int reports = 0;
    for (const TMemoryRecord &m : std::as_const(FMemory)) {
        const TDayRecord &r = m.Day;
        if (m.Type != u"report")
            continue;
        // Both bounds are inclusive, and dates are compared on the report's day alone, ignoring
        // its time.
        const bool in = byNumbers ? r.Number >= fromNo && r.Number <= toNo
                                  : r.When.date() >= *from && r.When.date() <= *to;
        if (!in)
            continue;
        ++reports;
        sum.Add(r);
    }
    // A range that matches nothing still prints, showing zero totals and zero reports.
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(QStringLiteral("RAPORT FISKALNY OKRESOWY"));
    doc.Row(QStringLiteral("od %1").arg(fromText), QStringLiteral("do %1").arg(toText));
    doc.Rule();
    PrintLetterTotals(doc, sum, FTax);
    doc.Row(QStringLiteral("Raporty dobowe"), QString::number(reports));
    ++FPrintoutNumber;
    FPaper.Print(doc);
    return 0;
}

// Handles the cash drawer. A read answers the drawer sum and is allowed even while a document is
// open. A payin or payout needs no open document and a positive amount, and a payout may not take
// more than the drawer holds.
int TNovitusDevice::CashMove(const pugi::xml_node &Cmd, QString &Answer)
{
    const QString action = Attr(Cmd, "action");
    if (action == u"read") {
        Answer += QStringLiteral("<cash") + Out("action", action) + Out("value", Money(FCash)) + QStringLiteral("/>");
        return 0;
    }
    if (action != u"payin" && action != u"payout")
        return NovitusError::Param;
    if (FDoc != TDoc::None)
        return NovitusError::WrongMode;
    const auto value = Amount(Cmd, "value");
    if (!value || *value <= 0)
        return NovitusError::CashAmount;
    const bool in = action == u"payin";
    // FCash cannot go below zero through a payout: a payout larger than FCash returns CashNegative
    // and changes nothing.
    if (!in && *value > FCash)
        return NovitusError::CashNegative;
    FCash += in ? *value : -*value;
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(in ? QStringLiteral("WPŁATA DO KASY") : QStringLiteral("WYPŁATA Z KASY"));
    doc.Row(QStringLiteral("Kwota"), FormatAmount(*value));
    doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
    ++FPrintoutNumber;
    FPaper.Print(doc);
    return 0;
}

// Reads the memory in two steps. A get collects the indices of the chosen records into FMemoryView
// and resets the cursor. Each next answers one record and advances; once the view is used up, next
// answers type "end", and it keeps doing so on later calls.
int TNovitusDevice::FiscalMemory(const pugi::xml_node &Cmd, QString &Answer)
{
    const QString action = Attr(Cmd, "action");
    if (action == u"get") {
        // From a date and time, or from a record number; the records are
        // read one by one with "next".
        const QString from = Attr(Cmd, "from").trimmed();
        bool number = false;
        // from is tried as a number first, a 1-based record number. from="3" keeps the records
        // from index 2 onward, and 0 or a negative number keeps all of them.
        const int first = from.toInt(&number);
        // Otherwise from must parse as day-month-year hours:minutes, and a record counts if it was
        // made at or after that moment.
        QDateTime since = QDateTime::fromString(from, QStringLiteral("dd-MM-yyyy HH:mm"));
        if (!number && !since.isValid())
            return NovitusError::Date;
        // The clear comes after the checks, so a refused get leaves the previous view and cursor
        // in place.
        FMemoryView.clear();
        for (int i = 0; i < FMemory.size(); ++i)
            if (number ? i + 1 >= first : FMemory[i].Day.When >= since)
                FMemoryView << i;
        FMemoryNext = 0;
        return 0;
    }
    if (action != u"next")
        return NovitusError::Param;
    if (FMemoryNext >= FMemoryView.size()) {
        Answer += QStringLiteral("<fiscalmemory") + Out("type", QStringLiteral("end")) + QStringLiteral("></fiscalmemory>");
        return 0;
    }
    // The view holds indices taken at the time of the get, so records added later are not read
    // until the next get.
    Answer += MemoryRecord(FMemory[FMemoryView[FMemoryNext++]]);
    return 0;
}

// Renders one memory record as a fiscalmemory element. A rates record lists only the letters in
// use, each with its rate. A report lists receipt and invoice sales and tax per letter, together
// with running totals up to and including this report.
QString TNovitusDevice::MemoryRecord(const TMemoryRecord &Record) const
{
    const TDayRecord &r = Record.Day;
    if (Record.Type != u"report") {
        QString a = QStringLiteral("<fiscalmemory") + Out("type", Record.Type) + Out("time", DateTimeText(r.When)) + u'>';
        for (int i = 0; i < TTaxTable::Letters; ++i)
            if (Record.Rates[i] != TTaxTable::Unused)
                a += QStringLiteral("<ptu") + Out("name", QString(TTaxTable::Letter(i))) + u'>'
                    + RateText(Record.Rates[i], true) + QStringLiteral("</ptu>");
        return a + QStringLiteral("</fiscalmemory>");
    }
    std::int64_t sale = 0, tax = 0, invoiceSale = 0, invoiceTax = 0;
    QString totals;
    for (int i = 0; i < TTaxTable::Letters; ++i) {
        const int rate = Record.Rates[i];
        if (rate == TTaxTable::Unused)
            continue;
        // An exempt letter carries no tax, so its tax is computed at rate 0.
        const int taxRate = rate == TTaxTable::Exempt ? 0 : rate;
        const std::int64_t t = TaxOfGross(r.ReceiptSales[i], taxRate);
        const std::int64_t it = TaxOfGross(r.InvoiceSales[i], taxRate);
        sale += r.ReceiptSales[i];
        tax += t;
        invoiceSale += r.InvoiceSales[i];
        invoiceTax += it;
        totals += QStringLiteral("<ptu") + Out("name", QString(TTaxTable::Letter(i))) + Out("rate", RateText(rate, true))
            + Out("sale", Money(r.ReceiptSales[i])) + Out("tax", Money(t)) + Out("totaltax", Money(t))
            + Out("invoicesale", Money(r.InvoiceSales[i])) + Out("invoicetax", Money(it))
            + Out("invoicetotaltax", Money(it)) + QStringLiteral("></ptu>");
    }
    // The running totals since fiscalisation are the simulator's sums of
    // the reports in its memory.
    std::int64_t totalSale = 0, totalTax = 0, invoiceTotalSale = 0, invoiceTotalTax = 0;
    // Only reports numbered up to this one are summed, so report 2 totals reports 1 and 2 even
    // when report 3 exists.
    for (const TMemoryRecord &m : FMemory) {
        if (m.Type != u"report" || m.Day.Number > r.Number)
            continue;
        for (int i = 0; i < TTaxTable::Letters; ++i) {
            // Unused letters are taken at rate 0 here, but their sales still go into the totals.
            const int taxRate = m.Rates[i] == TTaxTable::Exempt || m.Rates[i] == TTaxTable::Unused ? 0 : m.Rates[i];
            totalSale += m.Day.ReceiptSales[i];
            totalTax += TaxOfGross(m.Day.ReceiptSales[i], taxRate);
            invoiceTotalSale += m.Day.InvoiceSales[i];
            invoiceTotalTax += TaxOfGross(m.Day.InvoiceSales[i], taxRate);
        }
    }
    // lastreceipt, lastinvoice and lastprintout are the device's current counters, not the values
    // at the time of the report. The fields from currencyname onward are constant.
    return QStringLiteral("<fiscalmemory") + Out("type", QStringLiteral("report")) + Out("time", DateTimeText(r.When))
        + Out("receiptcount", QString::number(r.Receipts)) + Out("invoicecount", QString::number(r.Invoices))
        + Out("canceledreceiptcount", QString::number(r.CancelledReceipts)) + Out("number", QString::number(r.Number))
        + Out("lastreceipt", QString::number(FReceiptNumber)) + Out("lastinvoice", QString::number(FInvoiceNumber))
        + Out("lastprintout", QString::number(FPrintoutNumber)) + Out("sale", Money(sale)) + Out("tax", Money(tax))
        + Out("totalsale", Money(totalSale)) + Out("totaltax", Money(totalTax))
        + Out("invoicesale", Money(invoiceSale)) + Out("invoicetax", Money(invoiceTax))
        + Out("invoicetotalsale", Money(invoiceTotalSale)) + Out("invoicetotaltax", Money(invoiceTotalTax))
        + Out("currencyname", QStringLiteral("PLN")) + Out("non_taxable", Money(0)) + Out("tickets", QStringLiteral("0"))
        + Out("normal", QStringLiteral("0")) + Out("subsidy", QStringLiteral("0")) + Out("reduced", QStringLiteral("0"))
        + Out("abroad", QStringLiteral("0")) + u'>' + totals + QStringLiteral("</fiscalmemory>");
}
