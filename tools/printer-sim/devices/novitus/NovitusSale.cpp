// Receipts and invoices on the Novitus XML device.

#include "devices/novitus/NovitusDevice.h"
#include "devices/novitus/NovitusErrors.h"
#include "devices/novitus/NovitusXml.h"
#include "sim/Money.h"

#include <QRegularExpression>
#include <pugixml.hpp>

using namespace NovitusXml;

namespace {

// The payment types and what the printer prints for them ("voucher" is
// printed "Bon" and "bon" "Voucher").
QString PaymentName(const QString &Type)
{
    static const QMap<QString, QString> names {
        {QStringLiteral("cash"), QStringLiteral("Gotówka")}, {QStringLiteral("card"), QStringLiteral("Karta")},
        {QStringLiteral("cheque"), QStringLiteral("Czek")}, {QStringLiteral("voucher"), QStringLiteral("Bon")},
        {QStringLiteral("credit"), QStringLiteral("Kredyt")}, {QStringLiteral("transfer"), QStringLiteral("Przelew")},
        {QStringLiteral("account"), QStringLiteral("Rachunek")}, {QStringLiteral("foreign"), QStringLiteral("Waluta")},
        {QStringLiteral("mobile"), QStringLiteral("Płatność mobilna")}, {QStringLiteral("bon"), QStringLiteral("Voucher")},
    };
    // An unknown type yields an empty string, and Payment treats that as an invalid type.
    return names.value(Type);
}

bool ValidNip(QString Nip)
{
    // Dashes and blanks are removed first, so "123-456-78-90" passes as ten digits; the digits
    // themselves are not otherwise checked.
    Nip.remove(u'-').remove(u' ');
    static const QRegularExpression tenDigits(QStringLiteral("^[0-9]{10}$"));
    return tenDigits.match(Nip).hasMatch();
}

// An attribute whose values the protocol lists, compared without regard to
// case (the document writes "Sale" and "sale"); Default when it is absent.
QString Choice(const pugi::xml_node &Node, const char *Name, const QString &Default)
{
    // Values are trimmed and lower-cased, so " Online " reads as "online"; a blank value counts as
    // absent.
    const QString value = Attr(Node, Name).trimmed().toLower();
    return value.isEmpty() ? Default : value;
}

// An exchange rate, up to eight decimals ("4.32345678").
std::optional<TQuantity> Rate(const QByteArray &Text)
{
    // One to four whole digits and at most eight decimals, with no sign, so negative rates never
    // parse.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,4}(\\.[0-9]{1,8})?$"));
    if (!shape.match(QString::fromLatin1(Text)).hasMatch())
        return std::nullopt;
    const qsizetype point = Text.indexOf('.');
    TQuantity q;
    // The rate becomes integer digits plus a decimal scale: "4.325" gives Digits 4325 and Scale 3.
    // For "4" the remove position is past the end, so nothing is removed, giving Digits 4 and
    // Scale 0.
    q.Scale = point < 0 ? 0 : int(Text.size() - point - 1);
    q.Digits = QByteArray(Text).remove(point < 0 ? Text.size() : point, 1).toLongLong();
    q.Text = QString::fromLatin1(Text);
    return q;
}

} // namespace

// Opens a receipt or an invoice. It refuses to open a second document, checks the receipt options
// or collects the invoice buyer lines, then replaces the current sale and drops any earlier
// payments.
int TNovitusDevice::Begin(const pugi::xml_node &Cmd, TDoc Kind)
{
    if (FDoc != TDoc::None)
        return NovitusError::AlreadyStarted;
    TSaleDocument sale;
    if (Kind == TDoc::Receipt) {
        const QString mode = Choice(Cmd, "mode", QStringLiteral("online"));
        const QString pharmaceutical = Choice(Cmd, "pharmaceutical", QStringLiteral("no"));
        if ((mode != u"online" && mode != u"offline") || (pharmaceutical != u"yes" && pharmaceutical != u"no"))
            return NovitusError::Param;
        // Only a receipt sets FOffline; an invoice leaves the previous value unchanged.
        FOffline = mode == u"offline";
        sale.Title = QStringLiteral("PARAGON FISKALNY");
    } else {
        // Every attribute of the invoice is optional.
        const QString number = Attr(Cmd, "number").trimmed();
        // Without a number, the trim removes the trailing blank, leaving just "FAKTURA VAT".
        sale.Title = (QStringLiteral("FAKTURA VAT ") + number).trimmed();
        // The first Buyer line is kept as "Nabywca: " so that Close can append the buyer attribute
        // to it.
        sale.Buyer << QStringLiteral("Nabywca: ");
        // The customer element's text is split into lines; blank lines are dropped and the rest
        // are trimmed.
        for (const QString &line : QString::fromUtf8(Cmd.child_value("customer")).split(u'\n', Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty())
                sale.Buyer << line.trimmed();
        const QString nip = Attr(Cmd, "nip").trimmed();
        if (!nip.isEmpty())
            sale.Buyer << QStringLiteral("NIP: ") + nip;
        if (Has(Cmd, "selldate"))
            sale.Buyer << QStringLiteral("Data sprzedaży: ") + Attr(Cmd, "selldate");
        if (Has(Cmd, "paymentdate"))
            sale.Buyer << QStringLiteral("Termin płatności: ") + Attr(Cmd, "paymentdate");
        if (!Attr(Cmd, "paymentname").trimmed().isEmpty())
            sale.Buyer << QStringLiteral("Forma płatności: ") + Attr(Cmd, "paymentname").trimmed();
    }
    // The document state changes only after every check has passed.
    FSale = sale;
    FPayments.clear();
    FDoc = Kind;
    return 0;
}

// Appends one adjustment to Sale. The value is either fixed or a percentage of a base, which is
// the sale total or one letter's total. A discount must leave the base positive: with a base of
// 1000, a fixed discount of 1000 is refused, while a markup of 1000 is accepted.
int TNovitusDevice::Discount(TSaleDocument &Sale, const pugi::xml_node &Cmd, int Letter)
{
    const auto value = Value(Cmd, "value");
    const QString action = Choice(Cmd, "action", QStringLiteral("discount"));
    if (!value || value->Amount <= 0 || (action != u"discount" && action != u"markup"))
        return NovitusError::Discount;
    // A letter with no sales has no entry, so value() gives 0 and the discount is refused below.
    const std::int64_t base = Letter < 0 ? Sale.Total() : Sale.LetterTotals().value(TTaxTable::Letter(Letter));
    const std::int64_t amount = value->Percent ? PercentOf(base, int(value->Amount)) : value->Amount;
    const bool discount = action == u"discount";
    if (base <= 0 || (discount && amount >= base))
        return NovitusError::Discount;
    const QString name = Attr(Cmd, "name").trimmed();
    // A letter-bound adjustment carries its letter; a whole-sale adjustment carries a null QChar.
    Sale.Adjustments << TSaleAmount {(discount ? QStringLiteral("Rabat ") : QStringLiteral("Narzut ")) + name,
                                     discount ? -amount : amount,
                                     Letter < 0 ? QChar() : TTaxTable::Letter(Letter)};
    return 0;
}

// Adds one sale or void line to the open document. Lines are refused once any payment is recorded.
// Checks run in order (name, quantity, letter, price, total, action), and the first one that fails
// decides the returned code.
int TNovitusDevice::Item(const pugi::xml_node &Cmd)
{
    if (FDoc == TDoc::None)
        return NovitusError::NotStarted;
    if (!FPayments.isEmpty())
        return NovitusError::WrongMode;
    TSaleLine line;
    line.Name = Attr(Cmd, "name").trimmed();
    if (line.Name.isEmpty())
        return NovitusError::Name;
    // A quantity of zero or less, or one that fails to parse, gives Quantity.
    const auto quantity = ParseQuantity(QByteArray(Cmd.attribute("quantity").value()));
    if (!quantity || quantity->Digits <= 0)
        return NovitusError::Quantity;
    line.Quantity = quantity->Text;
    const int letter = LetterOf(Cmd);
    if (letter < 0)
        return NovitusError::Ptu;
    line.Letter = TTaxTable::Letter(letter);
    const auto price = Amount(Cmd, "price");
    if (!price || *price <= 0)
        return NovitusError::Price;
    line.Price = *price;
    line.Value = LineValue(*quantity, *price);
    // total, when sent, checks quantity x price.
    if (Has(Cmd, "total") && Amount(Cmd, "total") != line.Value)
        return NovitusError::Value;
    const QString action = Choice(Cmd, "action", QStringLiteral("sale"));
    if (action != u"sale" && action != u"storno")
        return NovitusError::Param;
    line.Void = action == u"storno";
    // A discount or markup inside the item is the item's own.
    if (const pugi::xml_node d = Cmd.child("discount")) {
        // The item's own discount is computed on a document holding only this line, so a
        // percentage applies to this line's value. Void is cleared there so that a void line still
        // forms the base.
        TSaleDocument single;
        single.Lines << line;
        single.Lines.first().Void = false;
        if (const int code = Discount(single, d))
            return code;
        line.Adjustment = single.Adjustments.first().Value;
        line.AdjustmentName = single.Adjustments.first().Name;
    }
    // A void may take back no more than was sold under the same name and letter, with the item's
    // adjustment included in the value.
    if (line.Void && FSale.Sold(line.Name, line.Letter) < line.Value + line.Adjustment)
        return NovitusError::Storno;
    FSale.Lines << line;
    return 0;
}

// Applies a discount or markup to the sale so far, on the whole sale or on one letter; the sale
// needs at least one line.
int TNovitusDevice::SubtotalDiscount(const pugi::xml_node &Cmd)
{
    if (FDoc == TDoc::None)
        return NovitusError::NotStarted;
    if (FSale.Lines.isEmpty())
        return NovitusError::NoItems;
    const QString type = Choice(Cmd, "type", QStringLiteral("subtotal"));
    if (type == u"intransaction") {
        // Shown on the display only; "none" withdraws the discounts and
        // the payments given so far.
        if (Choice(Cmd, "action", QStringLiteral("discount")) == u"none") {
            // Clearing FPayments here also lets Item accept lines again, since Item refuses lines
            // while payments exist.
            FSale.Adjustments.clear();
            FPayments.clear();
        }
        return 0;
    }
    if (type != u"subtotal")
        return NovitusError::Param;
    // total, when sent, must equal the current total before this discount.
    if (Has(Cmd, "total") && Amount(Cmd, "total") != FSale.Total())
        return NovitusError::Total;
    int letter = -1;
    // Only an explicit ptu narrows the discount; an unknown letter returns Ptu rather than falling
    // back to the whole sale.
    if (Has(Cmd, "ptu")) {
        letter = LetterOf(Cmd);
        if (letter < 0)
            return NovitusError::Ptu;
    }
    return Discount(FSale, Cmd, letter);
}

// Records a packaging deposit. "out" is a deposit taken and counts positive; "in" is one returned
// and counts negative. The quantity defaults to 1 and its sign is dropped, so only the type
// decides the sign.
int TNovitusDevice::Container(const pugi::xml_node &Cmd)
{
    if (FDoc == TDoc::None)
        return NovitusError::NotStarted;
    const auto price = Amount(Cmd, "price");
    const QByteArray quantityText = Has(Cmd, "quantity") ? QByteArray(Cmd.attribute("quantity").value()) : "1";
    const auto quantity = ParseQuantity(quantityText);
    const QString type = Choice(Cmd, "type", QStringLiteral("out"));
    const QString action = Choice(Cmd, "action", QStringLiteral("sale"));
    // Every invalid input gives the same Deposit code.
    if (!price || *price <= 0 || !quantity || quantity->Digits == 0 || (type != u"out" && type != u"in")
        || (action != u"sale" && action != u"storno"))
        return NovitusError::Deposit;
    const TQuantity count {std::llabs(quantity->Digits), quantity->Scale, QString(quantity->Text).remove(u'-')};
    const bool issued = type == u"out";
    const std::int64_t value = (issued ? 1 : -1) * LineValue(count, *price);
    const QString name = QStringLiteral("%1 %2 x %3")
                             .arg(issued ? QStringLiteral("Kaucja pobrana") : QStringLiteral("Kaucja zwrócona"),
                                  count.Text, FormatAmount(*price));
    // A void takes back an entry of this receipt, or else stands as an
    // entry of its own (a deposit taken on an earlier receipt).
    if (action == u"storno") {
        // TakeBackDeposit is tried first with this name and value; when it reports no match, an
        // entry of the opposite sign is added.
        if (!FSale.TakeBackDeposit(name, value))
            FSale.Deposits << TSaleAmount {QStringLiteral("Storno ") + name, -value};
        return 0;
    }
    FSale.Deposits << TSaleAmount {name, value};
    return 0;
}

// Adds or clears a payment of one of the named types. A clear removes the latest payment of that
// type and returns Payment when there is none. Both actions are refused with NotStarted when no
// document is open.
int TNovitusDevice::Payment(const pugi::xml_node &Cmd)
{
    if (FDoc == TDoc::None)
        return NovitusError::NotStarted;
    // The document's own examples write the type as "typ" and the action
    // "add" as "dodaj"; the device takes both.
    const QString type = Has(Cmd, "type") ? Choice(Cmd, "type", {}) : Choice(Cmd, "typ", {});
    QString action = Choice(Cmd, "action", QStringLiteral("add"));
    if (action == u"dodaj")
        action = QStringLiteral("add");
    if (PaymentName(type).isEmpty() || (action != u"add" && action != u"clear"))
        return NovitusError::Param;
    if (action == u"clear") {
        // The scan runs from the end, so one command removes only the most recent payment of the
        // type.
        for (qsizetype i = FPayments.size() - 1; i >= 0; --i) {
            if (FPayments[i].Type == type) {
                FPayments.removeAt(i);
                return 0;
            }
        }
        return NovitusError::Payment;
    }
    const auto value = Amount(Cmd, "value");
    if (!value || *value <= 0)
        return NovitusError::Payment;
    // A rate other than 1: the value is in a foreign currency.
    std::int64_t amount = *value;
    if (Has(Cmd, "rate")) {
        const auto rate = Rate(QByteArray(Cmd.attribute("rate").value()).trimmed());
        if (!rate || rate->Digits <= 0)
            return NovitusError::Payment;
        // The value is converted with LineValue, with the rate in the quantity's place: a value of
        // 100 at rate 4.5 is handled like quantity 4.5 at price 100.
        amount = LineValue(*rate, *value);
    }
    const QString mode = Choice(Cmd, "mode", QStringLiteral("payment"));
    if (mode != u"payment" && mode != u"rest")
        return NovitusError::Param;
    // "rest" only says the change is shown in that currency.
    if (mode == u"rest")
        return 0;
    const QString name = Attr(Cmd, "name").trimmed();
    // Without a name, the printed label is the type's name from PaymentName.
    FPayments << TPayment {type, {name.isEmpty() ? PaymentName(type) : name, amount}};
    return 0;
}

// Finishes the open document. It checks the kind, the contents, the total and a receipt NIP, then
// adds closing discounts, buyer and footer lines and payments on a copy. Only after all of that
// does it commit numbers, cash, day totals and the last-document state, print, and clear the open
// document.
int TNovitusDevice::Close(const pugi::xml_node &Cmd, TDoc Kind)
{
    if (FDoc == TDoc::None)
        return NovitusError::NotStarted;
    if (FDoc != Kind)
        return NovitusError::WrongMode;
    // A document holding only deposits can still be closed.
    if (FSale.Lines.isEmpty() && FSale.Deposits.isEmpty())
        return NovitusError::NoItems;
    // total checks the sale before the discount given in the closing.
    if (Has(Cmd, "total") && Amount(Cmd, "total") != FSale.Total())
        return NovitusError::Total;
    const QString nip = Attr(Cmd, "nip").trimmed();
    if (Kind == TDoc::Receipt && !nip.isEmpty() && !ValidNip(nip))
        return NovitusError::BuyerNip;
    // Work on a copy so that a refused close leaves the document as it was.
    TSaleDocument sale = FSale;
    for (const pugi::xml_node &d : Cmd.children("discount"))
        if (const int code = Discount(sale, d))
            return code;
    if (Kind == TDoc::Invoice && Has(Cmd, "buyer"))
        sale.Buyer.first() += Attr(Cmd, "buyer").trimmed();
    if (!nip.isEmpty() && Kind == TDoc::Receipt)
        sale.Buyer << QStringLiteral("NIP nabywcy: ") + nip;
    for (const pugi::xml_node &a : Cmd.children("additional")) {
        if (Choice(a, "type", QStringLiteral("line")) == u"definition") {
            for (const pugi::xml_node &line : a.children("line"))
                sale.Footer << QString::fromUtf8(line.child_value()).trimmed();
        } else {
            sale.Footer << QStringLiteral("Linia dodatkowa %1: %2").arg(Attr(a, "id"), Attr(a, "value"));
        }
    }
    // "@" or "#" in front asks for the number as a QR code or a bar code.
    QString systemNo = Attr(Cmd, "systemno").trimmed();
    if (systemNo.startsWith(u'@') || systemNo.startsWith(u'#'))
        systemNo.remove(0, 1);
    if (!systemNo.isEmpty())
        sale.Footer << QStringLiteral("Nr systemowy: ") + systemNo;
    // The amount due includes deposits, which are negative for returned packaging.
    const std::int64_t due = sale.Total() + sale.DepositsTotal();
    std::int64_t paid = 0;
    std::int64_t cash = 0;
    for (const TPayment &p : std::as_const(FPayments)) {
        sale.Payments << p.Amount;
        paid += p.Amount.Value;
        if (p.Type == u"cash")
            cash += p.Amount.Value;
    }
    // What the payments leave unpaid is paid in cash.
    if (paid < due) {
        sale.Payments << TSaleAmount {PaymentName(QStringLiteral("cash")), due - paid};
        cash += due - paid;
        paid = due;
    }
    // An overpayment becomes change: due 100 with cash 150 gives change 50.
    sale.Change = paid - due;
    sale.Cashier = Attr(Cmd, "cashier").trimmed().isEmpty() ? FCashier : Attr(Cmd, "cashier").trimmed();
    sale.Checkout = Attr(Cmd, "checkout").trimmed().isEmpty() ? FCheckout : Attr(Cmd, "checkout").trimmed();
    const bool invoice = Kind == TDoc::Invoice;
    // Receipts and invoices have separate counters; the pre-increment makes the first receipt
    // number 1.
    sale.Number = QString::number(invoice ? ++FInvoiceNumber : ++FReceiptNumber);
    // The drawer gains the cash paid less the change: cash 150 with change 50 adds 100.
    FCash += cash - sale.Change;
    const QDateTime now = Now();
    FDay.Add(sale, invoice, now);
    FLastKind = Kind;
    FLastSale = sale;
    FLastState = QStringLiteral("close");
    FLastWhen = now;
    FLastSystemNumber = systemNo;
    ++FPrintoutNumber;
    PrintSale(sale, now);
    // The reset comes last, so a later Cancel finds no document open.
    FSale = TSaleDocument();
    FPayments.clear();
    FDoc = TDoc::None;
    return 0;
}

// Cancels the open document of either kind, entering it into the day's totals and recording it as
// the last document; with nothing open it succeeds and does nothing.
int TNovitusDevice::Cancel()
{
    // Either cancellation ends whatever document is open, so a driver that
    // lost track of the kind (a dropped link) can always start afresh.
    if (FDoc == TDoc::None)
        return 0;
    const QDateTime now = Now();
    FDay.Cancel(FSale, FDoc == TDoc::Invoice, now);
    // The cancelled printout shows the device's own cashier and checkout.
    FSale.Cashier = FCashier;
    FSale.Checkout = FCheckout;
    // An empty document gets no printout and does not advance the printout counter, but it still
    // becomes the last document with the state "canceled".
    if (!FSale.Lines.isEmpty() || !FSale.Deposits.isEmpty()) {
        FSale.Cancelled = true;
        ++FPrintoutNumber;
        PrintSale(FSale, now);
    }
    FLastKind = FDoc;
    FLastSale = FSale;
    FLastState = QStringLiteral("canceled");
    FLastWhen = now;
    FLastSystemNumber.clear();
    FSale = TSaleDocument();
    FPayments.clear();
    FDoc = TDoc::None;
    return 0;
}
