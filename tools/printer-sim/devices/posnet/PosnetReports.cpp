// Reports, the fiscal memory and non-fiscal forms on the Posnet device.

#include "devices/posnet/PosnetArgs.h"
#include "devices/posnet/PosnetDevice.h"
#include "devices/posnet/PosnetErrors.h"
#include "sim/Money.h"

#include <QCryptographicHash>

namespace {

// A day counts as empty when it has no receipts, invoices or cancellations and zero sales under
// every tax letter. Cancelled values are not examined.
bool Empty(const TDayRecord &Day)
{
    if (Day.Receipts != 0 || Day.Invoices != 0 || Day.CancelledReceipts != 0 || Day.CancelledInvoices != 0)
        return false;
    for (int i = 0; i < TTaxTable::Letters; ++i)
        if (Day.Sales(i) != 0)
            return false;
    return true;
}

// "2000-01-01;01:00" stands for a time that is not there (no sales).
QByteArray DateTimeField(const QDateTime &T)
{
    return T.isValid() ? PosnetDateTime(T) : QByteArray("2000-01-01;01:00");
}

QByteArray IsoField(const QDateTime &T)
{
    // The same placeholder as DateTimeField, in ISO form with a +01:00 offset.
    if (!T.isValid())
        return "2000-01-01T01:00:00+01:00";
    return PosnetIsoDateTime(T);
}

} // namespace

void TPosnetDevice::DailyReport(const TPosnetArgs &Args, TPosnetFields &)
{
    // da is optional here and is read only when Args.Has reports it.
    const std::optional<QDate> date = Args.Has("da") ? std::optional<QDate>(Args.Date("da")) : std::nullopt;
    // The up flag is read, but its value does not affect the report.
    Args.Bool("up", false);
    RequireNoTransaction();
    // Without a date the user confirms it on the printer; the simulator
    // confirms at once. A date sent must be the printer's.
    if (date && *date != Now().date())
        Refuse(PosnetError::WrongValue);
    // Refuses a second zero report in a row: the current day is empty and so is the last stored
    // record. With empty memory, the first report may be a zero one.
    if (Empty(FDay) && !FMemory.isEmpty() && Empty(FMemory.last()))
        Refuse(PosnetError::ZeroReport);
    // A receipt still held for footer lines is printed first, so it comes before the report on
    // paper.
    PrintClosed();
    TDayRecord r = FDay;
    r.When = Now();
    // Report numbers count from 1 in FMemory order, so report n sits at FMemory[n - 1], which
    // MemoryRecord relies on.
    r.Number = int(FMemory.size()) + 1;
    FMemory << r;
    // The day's counters start afresh once the record is stored.
    FDay = TDayRecord();
    TPaperDocument doc = NewPrintout(r.When);
    doc.Center(QStringLiteral("RAPORT FISKALNY DOBOWY"));
    doc.Row(QStringLiteral("Numer raportu"), QString::number(r.Number));
    doc.Rule();
    PrintLetterTotals(doc, r, FTax);
    Printed(doc);
}

void TPosnetDevice::MonthlyReport(const TPosnetArgs &Args, TPosnetFields &)
{
    // The day of the date sent is not used.
    const QDate date = Args.Date("da");
    Args.Bool("su", false);
    // Runs from the first to the last day of the sent month; for February of a leap year,
    // first.addMonths(1).addDays(-1) gives the 29th.
    const QDate first(date.year(), date.month(), 1);
    PeriodReport(first, first.addMonths(1).addDays(-1), QStringLiteral("RAPORT FISKALNY MIESIĘCZNY"));
}

void TPosnetDevice::PeriodicReport(const TPosnetArgs &Args, TPosnetFields &)
{
    const QDate from = Args.Date("fd");
    const QDate to = Args.Date("td");
    Args.Bool("su", false);
    // Equal dates are allowed and give a one-day period.
    if (from > to)
        Refuse(PosnetError::DateOrder);
    PeriodReport(from, to, QStringLiteral("RAPORT FISKALNY OKRESOWY"));
}

void TPosnetDevice::PeriodReport(const QDate &From, const QDate &To, const QString &Title)
{
    RequireNoTransaction();
    // Only the start is compared with today; an end in the future simply finds no later records.
    if (From > Now().date())
        Refuse(PosnetError::FromAfterToday);
    PrintClosed();
    TDayRecord sum;
    int reports = 0;
    // Records are chosen by the date of their report time, inclusive at both ends; reports counts
    // them and sum adds up their totals.
    for (const TDayRecord &r : std::as_const(FMemory)) {
        if (r.When.date() < From || r.When.date() > To)
            continue;
        ++reports;
        sum.Add(r);
    }
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(Title);
    doc.Row(QStringLiteral("od %1").arg(From.toString(Qt::ISODate)), QStringLiteral("do %1").arg(To.toString(Qt::ISODate)));
    doc.Rule();
    PrintLetterTotals(doc, sum, FTax);
    doc.Row(QStringLiteral("Raporty dobowe"), QString::number(reports));
    Printed(doc);
}

void TPosnetDevice::ShiftReport(const TPosnetArgs &Args, TPosnetFields &)
{
    const QString shift = Args.Text("sh").trimmed();
    const bool reset = Args.Bool("zr", false);
    RequireNoTransaction();
    // Checked after trimming, so surrounding blanks do not count towards the 8 characters.
    if (shift.size() > 8)
        Refuse(PosnetError::Parameter);
    PrintClosed();
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(QStringLiteral("RAPORT ZMIANOWY"));
    doc.Row(QStringLiteral("Zmiana"), shift);
    doc.Row(QStringLiteral("Kasjer"), FCashier);
    doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
    // zr only adds a printed line; nothing in the device state changes here.
    if (reset)
        doc.Text(QStringLiteral("Liczniki zmiany wyzerowane"));
    Printed(doc);
}

void TPosnetDevice::MemoryRecord(const TPosnetArgs &Args, TPosnetFields &Out)
{
    // Without "no" the latest daily report.
    const int number = Args.Integer("no", int(FMemory.size()));
    if (number < 1 || number > FMemory.size())
        Refuse(PosnetError::NoRecord);
    const TDayRecord &r = FMemory[number - 1];
    const bool sales = !Empty(r);
    auto amount = [](std::int64_t Grosze) { return QByteArray::number(qlonglong(Grosze)); };
    Out.append({"da", DateTimeField(r.When)});
    Out.append({"tm", IsoField(r.When)});
    Out.append({"no", QByteArray::number(r.Number)});
    for (int i = 0; i < TTaxTable::Letters; ++i)
        Out.append({QByteArray("f") + char('a' + i), amount(r.InvoiceSales[i])});
    Out.append({"fn", QByteArray::number(r.Invoices)});
    Out.append({"fo", amount(r.CancelledInvoiceValue)});
    Out.append({"fl", QByteArray::number(r.CancelledInvoices)});
    for (int i = 0; i < TTaxTable::Letters; ++i)
        Out.append({QByteArray("p") + char('a' + i), amount(r.ReceiptSales[i])});
    Out.append({"pn", QByteArray::number(r.Receipts)});
    Out.append({"ct", amount(r.CancelledReceiptValue)});
    Out.append({"cn", QByteArray::number(r.CancelledReceipts)});
    Out.append({"cc", QByteArray("0")});
    Out.append({"nn", QByteArray("0")});
    // Period start and end are real times only for a day with sales; otherwise they are the
    // placeholders of DateTimeField and IsoField.
    Out.append({"ss", DateTimeField(sales ? r.From : QDateTime())});
    Out.append({"is", IsoField(sales ? r.From : QDateTime())});
    Out.append({"se", DateTimeField(sales ? r.When : QDateTime())});
    Out.append({"ie", IsoField(sales ? r.When : QDateTime())});
    Out.append({"fs", QByteArray("0")});
    Out.append({"lt", QByteArray("0")});
    Out.append({"ot", QByteArray("0")});
    Out.append({"ft", QByteArray("0")});
    // si is the upper-case hexadecimal SHA-1 of every field already in Out, each mnemonic and
    // value joined in order with no separators. Adding, removing or reordering any field above
    // changes the signature.
    QByteArray signed_;
    for (const auto &f : std::as_const(Out))
        signed_ += f.first + f.second;
    Out.append({"si", QCryptographicHash::hash(signed_, QCryptographicHash::Sha1).toHex().toUpper()});
}

void TPosnetDevice::FormStart(const TPosnetArgs &Args, TPosnetFields &)
{
    const int form = Args.Integer("fn");
    Args.Integer("fh", 0);
    Args.Text("al", {});
    RequireNoTransaction();
    if (FForm)
        Refuse(PosnetError::FormStarted);
    // Accepted form numbers are 2 to 43, 200 and 201; 0, 1 and everything else are refused.
    if (!((form >= 2 && form <= 43) || form == 200 || form == 201))
        Refuse(PosnetError::FormUnknown);
    PrintClosed();
    // While FForm is set, Begin, InvoiceBegin and PacksBegin are refused; FormEnd and Cancel clear
    // it.
    FForm = form;
}

void TPosnetDevice::FormEnd(const TPosnetArgs &Args, TPosnetFields &)
{
    const int form = Args.Integer("fn");
    if (!FForm)
        Refuse(PosnetError::FormNotStarted);
    // The number sent must match the started form; after a mismatch the form stays open.
    if (form != *FForm)
        Refuse(PosnetError::FormUnknown);
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(QStringLiteral("NIEFISKALNY"));
    doc.Text(QStringLiteral("Wydruk niefiskalny, formatka nr %1").arg(form));
    doc.Center(QStringLiteral("NIEFISKALNY"));
    Printed(doc);
    // Cleared only after printing, so any refusal above leaves the form started.
    FForm.reset();
}
