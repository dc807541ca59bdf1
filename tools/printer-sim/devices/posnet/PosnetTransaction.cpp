// Receipts, invoices and settlements of containers on the Posnet device.

#include "devices/posnet/PosnetArgs.h"
#include "devices/posnet/PosnetDevice.h"
#include "devices/posnet/PosnetErrors.h"
#include "sim/Money.h"

namespace {

// Type 1 and any type outside 0 to 8 give an empty name, which Payment treats as an unknown
// payment type.
QString PaymentName(int Type)
{
    switch (Type) {
    case 0: return QStringLiteral("Gotówka");
    case 2: return QStringLiteral("Karta");
    case 3: return QStringLiteral("Czek");
    case 4: return QStringLiteral("Bon");
    case 5: return QStringLiteral("Kredyt");
    case 6: return QStringLiteral("Inna");
    case 7: return QStringLiteral("Voucher");
    case 8: return QStringLiteral("Przelew");
    default: return {};
    }
}

// The keywords of the footer lines by their id.
QString FooterKeyword(int Id)
{
    // Indexed by footer id. Ids 24 and 25 hold null, and the table ends at id 40, so ids 41 and 42
    // have no keyword either.
    static const char *keywords[] = {
        "Nr transakcji", "Punkty", "Suma punktów", "Nr rejestracyjny", "Nazwisko", "Karta", "Numer karty",
        "Ważna do", "Kasjer", "Nazw. kasjera", "Zaliczka", "Waluta", "Przelicznik", "Nr zamówienia",
        "Nr pracownika", "Nazw. pracownika", "Konto przed tr.", "Przyznano", "Wykorzystano", "Konto po trans.",
        "Klient stały", "Voucher", "Wartość Voucher", "Zapłata Voucher", nullptr, nullptr,
        "Ilość sprzedanych towarów", "Numer pracownika", "Numer klienta", "Udzielono łącznie rabatów", "Numer",
        "Kod", "Nazwa", "Opis", "Liczba", "Klient", "Kwota", "Promocja", "Info", "Do faktury", "Ad.",
    };
    // The bounds and null checks turn every id without a keyword into an empty string, which
    // FooterLine prints as plain text.
    return Id >= 0 && Id < int(std::size(keywords)) && keywords[Id] ? QString::fromUtf8(keywords[Id]) : QString();
}

bool Whole(const TQuantity &Q)
{
    // Builds 10 to the power Scale. For example, Digits 3000 at Scale 3 (3.000) is whole, while
    // 2500 (2.500) leaves 500 and is not.
    std::int64_t scale = 1;
    for (int i = 0; i < Q.Scale; ++i)
        scale *= 10;
    return Q.Digits % scale == 0;
}

} // namespace

// Clears what a document collects. It leaves FDoc, FClosed and the footer extras (FSystemNumber,
// FBarcode, FInfoLine) to their callers.
void TPosnetDevice::ResetSale()
{
    FSale = TSaleDocument();
    FPayments.clear();
    FInvoiceNumber.clear();
    FInvoiceBuyer.clear();
    FInvoiceData.clear();
    FNip.clear();
    FNipLabel.clear();
    FBlockMode = false;
}

// The sales printed in this file go through here, so FPrintouts counts receipts, invoices,
// settlements and cancellations alike.
void TPosnetDevice::PrintSaleDocument(const TSaleDocument &Sale, const QDateTime &When)
{
    PrintSale(Sale, When);
    ++FPrintouts;
}

// Prints the receipt End held back for footer lines, and does nothing when none is held. New
// documents and reports call this first, so the held receipt is never overtaken on paper.
void TPosnetDevice::PrintClosed()
{
    if (!FClosed)
        return;
    PrintSaleDocument(*FClosed, FClosedAt);
    FClosed.reset();
}

std::int64_t TPosnetDevice::PercentAdjustment(std::int64_t Base, int Percent, bool Discount) const
{
    // Example with percent 1250 (12.50%) as a discount: dt1 gives -PercentOf(Base, 1250), and dt0
    // gives PercentOf(Base, 8750) - Base.
    const int sign = Discount ? -1 : 1;
    // discounttypeset dt1: the discount first, the value after it follows;
    // dt0: the value after the discount first, the discount is the rest.
    if (FDiscountFirst)
        return sign * PercentOf(Base, Percent);
    return PercentOf(Base, 10000 + sign * Percent) - Base;
}

std::int64_t TPosnetDevice::Adjustment(const TPosnetArgs &Args, std::int64_t Base) const
{
    // rd defaults to a discount; false turns the result into a positive surcharge.
    const bool discount = Args.Bool("rd", true);
    const auto amount = Args.OptionalAmount("rw");
    // Without rp, rw is the adjustment itself and must be positive; with neither rp nor rw there
    // is no adjustment.
    if (!Args.Has("rp")) {
        if (!amount)
            return 0;
        if (*amount <= 0)
            Refuse(PosnetError::ZeroDiscount);
        return discount ? -*amount : *amount;
    }
    // A percentage in hundredths; rw, when sent as well, checks the result.
    const int percent = Args.Integer("rp");
    if (percent <= 0 || percent > 9999)
        Refuse(PosnetError::DiscountRange);
    const std::int64_t adjustment = PercentAdjustment(Base, percent, discount);
    // Compared against the magnitude, because rw is sent unsigned and the sign comes from rd.
    if (amount && *amount != std::llabs(adjustment))
        Refuse(PosnetError::CheckDiscount);
    return adjustment;
}

void TPosnetDevice::Begin(const TPosnetArgs &Args, TPosnetFields &)
{
    const bool block = Args.Bool("bm", false);
    RequireNoTransaction();
    if (FForm)
        Refuse(PosnetError::InTransaction);
    PrintClosed();
    // FSale can be cleared safely here: a held receipt was already printed from its own copy in
    // FClosed.
    ResetSale();
    FSale.Title = QStringLiteral("PARAGON FISKALNY");
    FBlockMode = block;
    FDoc = TDoc::Receipt;
}

void TPosnetDevice::InvoiceBegin(const TPosnetArgs &Args, TPosnetFields &)
{
    // Parameters this command does not define are passed over.
    Args.Text("nm", {});
    // copies and both widths are only validated (copies 0 to 9, widths 40 or 56) and are not kept.
    const int copies = Args.Integer("cc", 0);
    Args.Bool("co", true);
    const int dataWidth = Args.Integer("ln", 40);
    const int fiscalWidth = Args.Integer("fn", 40);
    RequireNoTransaction();
    if (FForm)
        Refuse(PosnetError::InTransaction);
    if (copies < 0 || copies > 9)
        Refuse(PosnetError::Copies);
    if ((dataWidth != 40 && dataWidth != 56) || (fiscalWidth != 40 && fiscalWidth != 56))
        Refuse(PosnetError::Parameter);
    PrintClosed();
    ResetSale();
    FDoc = TDoc::Invoice;
}

void TPosnetDevice::RequireInvoiceSection(int Section) const
{
    // Any invoice command outside an open invoice is refused before its section is examined.
    if (FDoc != TDoc::Invoice)
        Refuse(PosnetError::NoTransaction);
    // 0 the header, 1 the data, 2 the footer of the invoice.
    if (Section < 0 || Section > 2)
        Refuse(PosnetError::Parameter);
}

void TPosnetDevice::InvoiceNumber(const TPosnetArgs &Args, TPosnetFields &)
{
    const QString number = Args.Text("nb").trimmed();
    const int section = Args.Integer("sc");
    Args.Integer("at", 0);
    RequireInvoiceSection(section);
    // The length is counted after trimming.
    if (number.isEmpty() || number.size() > 40)
        Refuse(PosnetError::InvoiceNumber);
    FInvoiceNumber = number;
}

void TPosnetDevice::InvoiceBuyer(const TPosnetArgs &Args, TPosnetFields &)
{
    const QString name = Args.Text("na").trimmed();
    const QString nip = Args.Text("ni").trimmed();
    const QString address = Args.Text("ad", {});
    const int section = Args.Integer("sc");
    Args.Integer("at", 0);
    RequireInvoiceSection(section);
    // Name and NIP are both mandatory, with limits of 256 and 20 characters after trimming.
    if (name.isEmpty() || name.size() > 256 || nip.isEmpty() || nip.size() > 20)
        Refuse(PosnetError::Buyer);
    FInvoiceBuyer = name;
    // The trimmed name is non-empty and cannot start with a newline, so names.first() always
    // exists; each name line becomes a buyer line, and the first gets the "Nabywca: " prefix.
    const QStringList names = name.split(u'\n', Qt::SkipEmptyParts);
    FSale.Buyer = {QStringLiteral("Nabywca: ") + names.first().trimmed()};
    for (qsizetype i = 1; i < names.size(); ++i)
        FSale.Buyer << names[i].trimmed();
    // Address lines that are blank after trimming are dropped; the NIP line always comes last.
    for (const QString &line : address.split(u'\n', Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            FSale.Buyer << line.trimmed();
    FSale.Buyer << QStringLiteral("NIP: ") + nip;
}

void TPosnetDevice::InvoiceFreeData(const TPosnetArgs &Args, TPosnetFields &)
{
    const QString text = Args.Text("tx");
    const int section = Args.Integer("sc", 1);
    RequireInvoiceSection(section);
    // Free data and footer lines share one limit of 100 in total; section 2 goes to the footer and
    // the others to the invoice data.
    if (FInvoiceData.size() + FSale.Footer.size() >= 100)
        Refuse(PosnetError::TransactionState);
    (section == 2 ? FSale.Footer : FInvoiceData) << text.trimmed();
}

void TPosnetDevice::Line(const TPosnetArgs &Args, TPosnetFields &)
{
    const QString name = Args.Text("na").trimmed();
    const int letter = Args.Integer("vt");
    const std::int64_t price = Args.Amount("pr");
    const bool storno = Args.Bool("st", false);
    const auto total = Args.OptionalAmount("wa");
    const TQuantity quantity = Args.Number("il", "1");
    // These texts are read but not used; rn is read again below as the adjustment's name.
    for (const char *text : {"op", "jm", "rn", "np", "nc"})
        Args.Text(text, {});
    // The order of the checks decides which code a request with several faults gets: document
    // state first, then name, VAT letter, price and quantity.
    if (FDoc == TDoc::Packs)
        Refuse(PosnetError::TransactionState);
    if (!Open())
        Refuse(PosnetError::NoTransaction);
    // No more lines can be added once a payment has been entered.
    if (!FPayments.isEmpty())
        Refuse(PosnetError::TransactionState);
    if (name.isEmpty())
        Refuse(PosnetError::NameError);
    if (!FTax.InUse(letter))
        Refuse(PosnetError::Vat);
    if (price <= 0)
        Refuse(PosnetError::Price);
    if (quantity.Digits <= 0)
        Refuse(PosnetError::Quantity);
    TSaleLine line;
    line.Name = name;
    line.Letter = TTaxTable::Letter(letter);
    line.Price = price;
    line.Quantity = quantity.Text;
    // wa, when sent, must equal the value LineValue works out from quantity and price.
    line.Value = LineValue(quantity, price);
    line.Void = storno;
    if (total && *total != line.Value)
        Refuse(PosnetError::CheckLine);
    // The line's own value is the base for a percentage; after the adjustment, the line must still
    // be worth more than zero.
    line.Adjustment = Adjustment(Args, line.Value);
    if (line.Value + line.Adjustment <= 0)
        Refuse(PosnetError::DiscountAfterValue);
    if (line.Adjustment != 0)
        line.AdjustmentName = (line.Adjustment < 0 ? QStringLiteral("Rabat ") : QStringLiteral("Narzut "))
            + Args.Text("rn", {}).trimmed();
    // A void needs FSale.Sold for the same name and letter to cover the voided value after its
    // adjustment.
    if (storno && FSale.Sold(line.Name, line.Letter) < line.Value + line.Adjustment)
        Refuse(PosnetError::VoidState);
    FSale.Lines << line;
}

void TPosnetDevice::NipSet(const TPosnetArgs &Args, TPosnetFields &)
{
    const QString nip = Args.Text("ni");
    Args.Bool("dw", true);
    const QString label = Args.Text("ds", QStringLiteral("NIP NABYWCY:"));
    if (FDoc != TDoc::Receipt)
        Refuse(PosnetError::NoTransaction);
    // The length is checked before trimming, so blanks count towards the 30.
    if (nip.isEmpty() || nip.size() > 30)
        Refuse(PosnetError::Nip);
    // Blanks alone: no NIP section.
    FNip = nip.trimmed();
    FNipLabel = label.trimmed();
}

void TPosnetDevice::DiscountBill(const TPosnetArgs &Args, TPosnetFields &)
{
    // With neither rp nor rw this is a frame error (a missing mandatory field), thrown directly,
    // so Refusal answers with the ERR form.
    if (!Args.Has("rp") && !Args.Has("rw"))
        throw TPosnetFailure {PosnetFrame::MandatoryField, {}};
    const QString name = Args.Text("na", {}).trimmed();
    // Bill discounts apply to receipts only. An open invoice gets a different code from having no
    // transaction.
    if (FDoc == TDoc::Invoice)
        Refuse(PosnetError::TransactionState);
    if (FDoc != TDoc::Receipt)
        Refuse(PosnetError::NoTransaction);
    if (FSale.Lines.isEmpty())
        Refuse(PosnetError::NoItems);
    if (!FPayments.isEmpty())
        Refuse(PosnetError::DiscountState);
    // The discount is worked out on the current total and kept as a separate named amount rather
    // than changing the lines.
    const std::int64_t total = FSale.Total();
    const std::int64_t adjustment = Adjustment(Args, total);
    if (total + adjustment <= 0)
        Refuse(PosnetError::DiscountAfterValue);
    FSale.Adjustments << TSaleAmount {
        (adjustment < 0 ? QStringLiteral("Rabat ") : QStringLiteral("Narzut ")) + name, adjustment};
}

void TPosnetDevice::PacksBegin(const TPosnetArgs &, TPosnetFields &)
{
    // A receipt begun and still empty becomes a settlement of containers.
    const bool emptyReceipt = FDoc == TDoc::Receipt && FSale.Lines.isEmpty() && FSale.Deposits.isEmpty();
    // Any other open document, or a receipt that already has lines or deposits, is refused.
    if (FDoc != TDoc::None && !emptyReceipt)
        Refuse(PosnetError::InTransaction);
    if (FForm)
        Refuse(PosnetError::InTransaction);
    PrintClosed();
    // Everything the empty receipt collected is dropped, and its title is replaced.
    ResetSale();
    FSale.Title = QStringLiteral("ROZLICZENIE OPAKOWAŃ");
    FDoc = TDoc::Packs;
}

void TPosnetDevice::Pack(const TPosnetArgs &Args, TPosnetFields &)
{
    Args.Text("na", {});
    const bool returned = Args.Bool("ne", false);
    const bool storno = Args.Bool("st", false);
    const std::int64_t price = Args.Amount("pr");
    const TQuantity quantity = Args.Number("il", "1");
    const auto total = Args.OptionalAmount("wa");
    Args.Text("de", {});
    if (FDoc == TDoc::Invoice)
        Refuse(PosnetError::TransactionState);
    if (FDoc != TDoc::Receipt && FDoc != TDoc::Packs)
        Refuse(PosnetError::NoTransaction);
    if (price <= 0)
        Refuse(PosnetError::Price);
    if (quantity.Digits <= 0)
        Refuse(PosnetError::Quantity);
    // Containers are counted in whole numbers only.
    if (!Whole(quantity))
        Refuse(PosnetError::NotWhole);
    const std::int64_t value = LineValue(quantity, price);
    if (total && *total != value)
        Refuse(PosnetError::CheckPack);
    // The name carries direction, quantity and price, so a void finds only an entry that matches
    // all three.
    const QString name = QStringLiteral("%1 %2 x %3")
                             .arg(returned ? QStringLiteral("Opakowanie zwrócone") : QStringLiteral("Opakowanie wydane"),
                                  quantity.Text, FormatAmount(price));
    // Issued containers are positive and returned ones negative; DepositsTotal adds them up with
    // these signs.
    const std::int64_t signedValue = returned ? -value : value;
    // A void takes back one earlier entry of the same kind, quantity and price.
    if (storno) {
        if (!FSale.TakeBackDeposit(name, signedValue))
            Refuse(PosnetError::PackVoid);
        return;
    }
    FSale.Deposits << TSaleAmount {name, signedValue};
}

void TPosnetDevice::Payment(const TPosnetArgs &Args, TPosnetFields &)
{
    const int type = Args.Integer("ty");
    const std::int64_t amount = Args.Amount("wa");
    const QString name = Args.Text("na", {}).trimmed();
    // re marks the entry as change handed back rather than money received, and End keeps the two
    // apart.
    const bool change = Args.Bool("re", false);
    if (FDoc == TDoc::Invoice)
        Refuse(PosnetError::TransactionState);
    if (FDoc != TDoc::Receipt)
        Refuse(PosnetError::NoTransaction);
    if (PaymentName(type).isEmpty())
        Refuse(PosnetError::PaymentType);
    if (amount <= 0)
        Refuse(PosnetError::ZeroPayment);
    // The name of a cash payment is not printed.
    FPayments << TPayment {type, amount, type == 0 || name.isEmpty() ? PaymentName(type) : name, change};
}

void TPosnetDevice::End(const TPosnetArgs &Args, TPosnetFields &)
{
    // All control values are optional, and each one sent must match what the device works out.
    const auto total = Args.OptionalAmount("to");
    const auto issuedSent = Args.OptionalAmount("op");
    const auto returnedSent = Args.OptionalAmount("om");
    const auto paidSent = Args.OptionalAmount("fp");
    const auto changeSent = Args.OptionalAmount("re");
    // Without fe the footer ends by itself; fe0 waits for trftrln/trftrend.
    const bool footerEnds = Args.Bool("fe", true);
    // A settlement of containers ends here; the controls read above are not checked for it.
    if (FDoc == TDoc::Packs) {
        SettlePacks();
        return;
    }
    if (!Open())
        Refuse(PosnetError::NoTransaction);
    const bool invoice = FDoc == TDoc::Invoice;
    if (invoice && FInvoiceNumber.isEmpty())
        Refuse(PosnetError::InvoiceNumber);
    if (invoice && FInvoiceBuyer.isEmpty())
        Refuse(PosnetError::Buyer);
    if (FSale.Lines.isEmpty())
        Refuse(PosnetError::NoItems);
    const std::int64_t sum = FSale.Total();
    if (total && *total != sum)
        Refuse(PosnetError::Total);
    // A sale of zero or less is refused even when deposits would leave something due.
    if (sum <= 0)
        Refuse(PosnetError::ZeroReceipt);
    std::int64_t issued = 0, returned = 0;
    // Issued and returned deposits are summed as magnitudes, and op and om are also compared as
    // magnitudes.
    for (const TSaleAmount &d : FSale.Deposits)
        (d.Value > 0 ? issued : returned) += std::llabs(d.Value);
    if (issuedSent && std::llabs(*issuedSent) != issued)
        Refuse(PosnetError::CheckPacksIssued);
    if (returnedSent && std::llabs(*returnedSent) != returned)
        Refuse(PosnetError::CheckPacksReturned);
    std::int64_t paid = 0, changeGiven = 0, cash = 0, cashChange = 0;
    QList<TSaleAmount> payments;
    // Totals money received and change given separately, and the cash part (type 0) of each for
    // the drawer; only received payments are printed.
    for (const TPayment &p : FPayments) {
        (p.Change ? changeGiven : paid) += p.Amount;
        if (p.Type == 0)
            (p.Change ? cashChange : cash) += p.Amount;
        if (!p.Change)
            payments << TSaleAmount {p.Name, p.Amount};
    }
    // fp is checked against the payment forms only when there are some; without them, fp is the
    // cash handed over.
    if (paidSent && !FPayments.isEmpty() && *paidSent != paid)
        Refuse(PosnetError::CheckPayments);
    if (changeSent && *changeSent != changeGiven)
        Refuse(PosnetError::CheckChange);
    // Example: sum 1000 plus a returned container of -300 makes due 700.
    const std::int64_t due = sum + FSale.DepositsTotal();
    if (FPayments.isEmpty()) {
        // No payment forms: fp is the cash handed over, by default exactly
        // what is due.
        paid = cash = paidSent && *paidSent > 0 ? *paidSent : std::max<std::int64_t>(due, 0);
        payments << TSaleAmount {PaymentName(0), paid};
    }
    if (paid < due)
        Refuse(PosnetError::Payments);
    // Change sent as payment forms must settle the sum exactly; otherwise
    // the device works the change out and gives it in cash.
    if (changeGiven > 0 && paid - changeGiven != due)
        Refuse(PosnetError::Payments);
    // With no change entries, all change is taken from the cash drawer, whatever the payment types
    // were.
    if (changeGiven == 0)
        cashChange = paid - due;
    FSale.Payments = payments;
    FSale.Change = paid - due;
    // The drawer gains the cash received minus the cash change.
    FCash += cash - cashChange;
    if (!FNip.isEmpty())
        FSale.Footer << FNipLabel + u' ' + FNip;
    if (!FSystemNumber.isEmpty())
        FSale.Footer << QStringLiteral("Nr sys.: ") + FSystemNumber;
    if (!FBarcode.isEmpty())
        FSale.Footer << QStringLiteral("Kod: ") + FBarcode;
    if (!FInfoLine.isEmpty())
        FSale.Footer << FInfoLine;
    // The system number and barcode apply to one receipt only; the info line stays when FInfoKept
    // is set.
    FSystemNumber.clear();
    FBarcode.clear();
    if (!FInfoKept)
        FInfoLine.clear();
    // The sale is signed and added to the day's totals now, even if its printout is held for
    // footer lines.
    SignSale(FSale);
    const QDateTime now = Now();
    FDay.Add(FSale, invoice, now);
    // A copy is taken because ResetSale below clears FSale.
    TSaleDocument sale = FSale;
    const bool block = FBlockMode;
    // FDoc is cleared before printing or holding, so the following commands see no open
    // transaction.
    FDoc = TDoc::None;
    // Invoices are printed at once and never held in FClosed, so FooterLine and FooterEnd do not
    // apply to them.
    if (invoice) {
        sale.Title = QStringLiteral("FAKTURA VAT ") + FInvoiceNumber;
        sale.Buyer << FInvoiceData;
        sale.Number = QString::number(++FInvoices);
        FLastKind = 33;
        ResetSale();
        PrintSaleDocument(sale, now);
        return;
    }
    sale.Number = QString::number(++FReceipts);
    FLastKind = block ? 17 : 16;
    ResetSale();
    // The receipt is held in FClosed. With fe0 it waits for FooterLine and FooterEnd, and any
    // later command that calls PrintClosed prints it first.
    FClosed = sale;
    FClosedAt = now;
    if (footerEnds)
        PrintClosed();
}

void TPosnetDevice::SettlePacks()
{
    // A settlement needs at least one container entry.
    if (FSale.Deposits.isEmpty())
        Refuse(PosnetError::NoItems);
    const std::int64_t total = FSale.DepositsTotal();
    // The drawer takes the signed total, so more returns than issues lower the cash.
    FCash += total;
    FSale.Payments << TSaleAmount {PaymentName(0), total};
    SignSale(FSale);
    const TSaleDocument sale = FSale;
    FDoc = TDoc::None;
    FLastKind = 48;
    ResetSale();
    PrintSaleDocument(sale, Now());
}

void TPosnetDevice::FooterLine(const TPosnetArgs &Args, TPosnetFields &)
{
    const int id = Args.Integer("id");
    const QString text = Args.Text("na", {}).trimmed();
    Args.Bool("sw", false);
    Args.Bool("sh", false);
    // Footer lines go only to a receipt held after End; an invoice never reaches FClosed.
    if (FDoc == TDoc::Invoice || !FClosed)
        Refuse(PosnetError::TransactionState);
    // Ids 0 to 42 are accepted, and an empty text is accepted but adds nothing.
    if (id < 0 || id > 42)
        Refuse(PosnetError::Parameter);
    if (text.isEmpty())
        return;
    QString line;
    // Id 25 has no keyword; its text is indented by 15 blanks instead.
    if (id == 25)
        line = QString(15, u' ') + text;
    else if (FooterKeyword(id).isEmpty())
        line = text;   // a text of its own, without a keyword
    else
        line = FooterKeyword(id) + QStringLiteral(": ") + text;
    FClosed->Footer << line;
}

void TPosnetDevice::FooterEnd(const TPosnetArgs &, TPosnetFields &)
{
    // Like End, this also ends a settlement of containers.
    if (FDoc == TDoc::Packs) {
        SettlePacks();
        return;
    }
    if (!FClosed)
        Refuse(PosnetError::TransactionState);
    PrintClosed();
}

void TPosnetDevice::Cancel(const TPosnetArgs &, TPosnetFields &)
{
    // Cancels the transaction or the printout in progress; a receipt
    // already ended is fiscal and only its footer ends here.
    PrintClosed();
    // A started form is dropped without a printout.
    FForm.reset();
    if (Open()) {
        const bool invoice = FDoc == TDoc::Invoice;
        const QDateTime now = Now();
        // FDay.Cancel runs for any open transaction, even an empty one. The counter and the
        // cancelled printout only follow when lines or deposits were entered.
        FDay.Cancel(FSale, invoice, now);
        if (!FSale.Lines.isEmpty() || !FSale.Deposits.isEmpty()) {
            ++(invoice ? FCancelledInvoices : FCancelledReceipts);
            TSaleDocument sale = FSale;
            // Only the copy is marked, signed and printed; FSale itself is cleared below.
            sale.Cancelled = true;
            SignSale(sale);
            PrintSaleDocument(sale, now);
        }
    }
    // This runs even when nothing was open, so Cancel always leaves no document in progress.
    FDoc = TDoc::None;
    ResetSale();
}
