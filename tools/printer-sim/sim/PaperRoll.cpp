/*
 * Builds printouts and writes them to the roll. TPaperDocument collects entries and lays them out
 * into rows of the fixed width only at Render. TSaleDocument sums its lines, adjustments and
 * deposits, splits sales by tax letter, and writes itself into a TPaperDocument. TPaperRoll writes
 * each rendered document to its sink, followed by a rule of '=' and a blank line.
 */
#include "sim/PaperRoll.h"

#include "sim/Money.h"

#include <QFile>
#include <QIODevice>
#include <cstdio>
#include <cstdlib>

namespace {

// Breaks at the last space at or before Width and trims the space away; with no usable space the
// text is cut hard, so 45 characters without spaces become rows of 40 and 5.
QStringList Wrap(const QString &Text, int Width)
{
    QStringList rows;
    QString rest = Text;
    while (rest.size() > Width) {
        int cut = rest.lastIndexOf(u' ', Width);
        // A space only at index 0 would give an empty row and no progress, so that case is cut
        // hard as well.
        if (cut <= 0)
            cut = Width;
        rows << rest.left(cut).trimmed();
        rest = rest.mid(cut).trimmed();
    }
    rows << rest;
    return rows;
}

QString RateText(int Hundredths)
{
    // Rates are hundredths of a percent, so FormatAmount's two decimals print 2300 as "23.00%".
    return FormatAmount(Hundredths) + u'%';
}

} // namespace

void TPaperDocument::Center(const QString &Text) { FEntries.append({TKind::Center, Text, {}}); }
void TPaperDocument::Text(const QString &Text) { FEntries.append({TKind::Text, Text, {}}); }
void TPaperDocument::Row(const QString &Left, const QString &Right) { FEntries.append({TKind::Row, Left, Right}); }
void TPaperDocument::Rule(QChar Fill) { FEntries.append({TKind::Rule, QString(Fill), {}}); }

QString TPaperDocument::Render() const
{
    QStringList rows;
    for (const TEntry &e : FEntries) {
        switch (e.Kind) {
        case TKind::Center:
            for (const QString &r : Wrap(e.Left, Width))
                rows << QString((Width - r.size()) / 2, u' ') + r;
            break;
        case TKind::Text:
            rows << Wrap(e.Left, Width);
            break;
        case TKind::Row:
            // Both parts share a row only with at least one space between them: 30 + 1 + 9 fits in
            // 40, padded with 40 - 30 - 9 = 1 space.
            if (e.Left.size() + 1 + e.Right.size() <= Width) {
                rows << e.Left + QString(Width - e.Left.size() - e.Right.size(), u' ') + e.Right;
            } else {
                rows << Wrap(e.Left, Width);
                rows << e.Right.rightJustified(Width);
            }
            break;
        case TKind::Rule:
            // A rule keeps its fill character as the entry's left text.
            rows << QString(Width, e.Left.at(0));
            break;
        }
    }
    // Every row, the last included, ends with a newline.
    return rows.join(u'\n') + u'\n';
}

std::int64_t TSaleDocument::LinesTotal() const
{
    std::int64_t sum = 0;
    // Net makes voided lines subtract and includes each line's own adjustment.
    for (const TSaleLine &l : Lines)
        sum += l.Net();
    return sum;
}

std::int64_t TSaleDocument::Sold(const QString &Name, QChar Letter) const
{
    std::int64_t sold = 0;
    for (const TSaleLine &l : Lines)
        if (l.Name == Name && l.Letter == Letter)
            sold += l.Net();
    return sold;
}

bool TSaleDocument::TakeBackDeposit(const QString &Name, std::int64_t Value)
{
    // Searches from the end, so only the latest matching deposit is removed, even when several
    // match.
    for (qsizetype i = Deposits.size() - 1; i >= 0; --i) {
        if (Deposits[i].Name == Name && Deposits[i].Value == Value) {
            Deposits.removeAt(i);
            return true;
        }
    }
    return false;
}

std::int64_t TSaleDocument::Total() const
{
    std::int64_t sum = LinesTotal();
    for (const TSaleAmount &a : Adjustments)
        sum += a.Value;
    return sum;
}

std::int64_t TSaleDocument::DepositsTotal() const
{
    std::int64_t sum = 0;
    for (const TSaleAmount &d : Deposits)
        sum += d.Value;
    return sum;
}

QMap<QChar, std::int64_t> TSaleDocument::LetterTotals() const
{
    QMap<QChar, std::int64_t> sales;
    for (const TSaleLine &l : Lines)
        sales[l.Letter] += l.Net();
    std::int64_t adjust = 0;
    // Adjustments bound to a letter go straight to it; unbound ones are collected to be spread.
    for (const TSaleAmount &a : Adjustments) {
        if (a.Letter.isNull())
            adjust += a.Value;
        else
            sales[a.Letter] += a.Value;
    }
    std::int64_t linesTotal = 0;
    for (const std::int64_t s : sales)
        linesTotal += s;
    // There is nothing to spread without an unbound adjustment, and a zero sum of letters would
    // divide by zero.
    if (adjust == 0 || linesTotal == 0)
        return sales;
    // Each letter takes its share; what rounding leaves goes to the letter
    // with the largest sale, so the letters add up to the total exactly.
    QChar largest = sales.firstKey();
    // Only a strictly larger sale replaces the candidate, so on a tie the first letter in key
    // order wins.
    for (auto it = sales.begin(); it != sales.end(); ++it)
        if (it.value() > sales[largest])
            largest = it.key();
    std::int64_t spread = 0;
    for (auto it = sales.begin(); it != sales.end(); ++it) {
        // Shares are truncated: adjust -100 over A 200 and B 100 gives A -66 and B -33; the
        // leftover -1 goes to A, leaving 133 + 67 = 200 = 300 - 100.
        const std::int64_t share = std::int64_t((__int128(adjust) * it.value()) / linesTotal);
        spread += share;
        it.value() += share;
    }
    sales[largest] += adjust - spread;
    return sales;
}

void TSaleDocument::PrintTo(TPaperDocument &Doc, const QMap<QChar, int> &Rates) const
{
    Doc.Center(Title);
    for (const QString &b : Buyer)
        Doc.Text(b);
    Doc.Rule();
    for (const TSaleLine &l : Lines) {
        // A voided line prints with "STORNO" and its values negated.
        Doc.Text(l.Void ? QStringLiteral("STORNO ") + l.Name : l.Name);
        Doc.Row(QStringLiteral("   %1 x %2").arg(l.Quantity, FormatAmount(l.Price)),
                FormatAmount(l.Void ? -l.Value : l.Value) + u' ' + l.Letter);
        if (l.Adjustment != 0)
            Doc.Row(QStringLiteral("   ") + l.AdjustmentName, FormatAmount(l.Void ? -l.Adjustment : l.Adjustment));
    }
    Doc.Rule();
    // A cancelled document prints only its mark, with no adjustments, tax, totals, deposits or
    // payments.
    if (Cancelled) {
        Doc.Center(QStringLiteral("*** ANULOWANY ***"));
    } else {
        for (const TSaleAmount &a : Adjustments)
            Doc.Row(a.Name, FormatAmount(a.Value));
        const auto sales = LetterTotals();
        std::int64_t taxSum = 0;
        for (auto it = sales.begin(); it != sales.end(); ++it) {
            // A letter missing from Rates defaults to -1 and prints as tax-free, just like a
            // negative rate.
            const int rate = Rates.value(it.key(), -1);
            if (rate < 0) {
                Doc.Row(QStringLiteral("SPRZEDAŻ ZWOLNIONA ") + it.key(), FormatAmount(it.value()));
                continue;
            }
            const std::int64_t tax = TaxOfGross(it.value(), rate);
            taxSum += tax;
            Doc.Row(QStringLiteral("SPRZEDAŻ OPODATKOWANA ") + it.key(), FormatAmount(it.value()));
            Doc.Row(QStringLiteral("PTU %1 %2").arg(it.key()).arg(RateText(rate)), FormatAmount(tax));
        }
        Doc.Row(QStringLiteral("SUMA PTU"), FormatAmount(taxSum));
        Doc.Row(QStringLiteral("SUMA PLN"), FormatAmount(Total()));
        for (const TSaleAmount &d : Deposits)
            Doc.Row(d.Name, FormatAmount(d.Value));
        // The payment block appears only when there are payments or change.
        if (!Payments.isEmpty() || Change != 0) {
            Doc.Rule();
            for (const TSaleAmount &p : Payments)
                Doc.Row(p.Name, FormatAmount(p.Value));
            Doc.Row(QStringLiteral("Reszta"), FormatAmount(Change));
        }
    }
    Doc.Rule();
    for (const QString &f : Footer)
        Doc.Text(f);
    // With no Number, the right side of the last row stays empty.
    Doc.Row(QStringLiteral("Kasa %1  Kasjer %2").arg(Checkout, Cashier),
            Number.isEmpty() ? QString() : QStringLiteral("nr %1").arg(Number));
}

TPaperRoll::TPaperRoll(QIODevice *Sink) : FSink(Sink) {}

TPaperRoll::~TPaperRoll() = default;

QString TPaperRoll::Open(const QString &Path)
{
    // The file is only adopted after it opens, so a failed Open keeps the previous sink.
    auto file = std::make_unique<QFile>();
    bool ok;
    if (Path == u"-") {
        // "-" wraps the process's standard output; a named file is appended to, not truncated.
        ok = file->open(stdout, QIODevice::WriteOnly);
    } else {
        file->setFileName(Path);
        ok = file->open(QIODevice::WriteOnly | QIODevice::Append);
    }
    if (!ok)
        return QStringLiteral("cannot open %1: %2").arg(Path, file->errorString());
    FFile = std::move(file);
    FSink = FFile.get();
    return {};
}

void TPaperRoll::Print(const TPaperDocument &Doc)
{
    // The count rises even with no sink, so Printed also counts printouts that were discarded.
    ++FPrinted;
    if (!FSink)
        return;
    FSink->write((Doc.Render() + QString(TPaperDocument::Width, u'=') + u'\n' + u'\n').toUtf8());
    // An explicit flush is done only when the sink is a QFile.
    if (auto *file = qobject_cast<QFile *>(FSink))
        file->flush();
}
