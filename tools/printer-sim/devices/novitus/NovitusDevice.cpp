#include "devices/novitus/NovitusDevice.h"

#include "sim/Money.h"
#include "sim/PrinterSimulator.h"

#include <QRegularExpression>
#include <pugixml.hpp>
#include <zlib.h>

namespace {

const QByteArray PacketOpen("<packet");
const QByteArray PacketClose("</packet>");

// The device's error codes.
enum : int {
    ErrCrc = 2,
    ErrParams = 3,
    ErrParam = 4,
    ErrDate = 7,
    ErrName = 16,
    ErrQuantity = 17,
    ErrPtu = 18,
    ErrPrice = 19,
    ErrNotStarted = 21,
    ErrStorno = 22,
    ErrPayment = 26,
    ErrTotal = 27,
    ErrCashNegative = 32,
    ErrCashAmount = 51,
    ErrDeposit = 83,
    ErrPaymentSent = 91,
    ErrInTransaction = 95,
    ErrDiscount = 1004,
    ErrData = 1005,
    ErrUnknown = 1022,
    ErrReportRange = 1024,
    ErrWrongMode = 1031,
    ErrNoItems = 1092,
    ErrBuyerNip = 1098,
    ErrBuyerName = 1104,
    ErrInvoiceNumber = 1109,
};

QString Attr(const pugi::xml_node &Node, const char *Name)
{
    return QString::fromUtf8(Node.attribute(Name).value());
}

std::optional<std::int64_t> AmountAttr(const pugi::xml_node &Node, const char *Name)
{
    return ParseAmount(QByteArray(Node.attribute(Name).value()));
}

// name="value" with the value escaped for XML.
QByteArray A(const char *Name, const QString &Value)
{
    QString v = Value;
    v.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    v.replace(u'"', QStringLiteral("&quot;"));
    return QByteArray(" ") + Name + "=\"" + v.toUtf8() + '"';
}

QString DateTimeText(const QDateTime &T)
{
    return T.toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}

std::optional<QDate> DateAttr(const pugi::xml_node &Node, const char *Name)
{
    const QDate d = QDate::fromString(Attr(Node, Name), QStringLiteral("dd-MM-yyyy"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QString PaymentName(const QString &Type)
{
    static const QMap<QString, QString> names {
        {QStringLiteral("cash"), QStringLiteral("Gotówka")}, {QStringLiteral("card"), QStringLiteral("Karta")},
        {QStringLiteral("cheque"), QStringLiteral("Czek")}, {QStringLiteral("bon"), QStringLiteral("Bon")},
        {QStringLiteral("credit"), QStringLiteral("Kredyt")}, {QStringLiteral("transfer"), QStringLiteral("Przelew")},
        {QStringLiteral("account"), QStringLiteral("Rachunek")}, {QStringLiteral("foreign"), QStringLiteral("Waluta")},
    };
    return names.value(Type);
}

bool ValidNip(QString Nip)
{
    Nip.remove(u'-').remove(u' ');
    static const QRegularExpression tenDigits(QStringLiteral("^[0-9]{10}$"));
    return tenDigits.match(Nip).hasMatch();
}

} // namespace

TNovitusDevice::TNovitusDevice(TPaperRoll &Paper)
    : TFiscalSimDevice(Paper, QStringLiteral("NOVITUS SIM 1.00"), QStringLiteral("SIM11223344"), false)
{
    // The fiscal memory begins with the record of the tax rates set up,
    // which readers of daily reports pass over.
    TMemoryRecord setup;
    setup.Type = QStringLiteral("taxrates");
    setup.Day.When = Now();
    FMemory << setup;
}

QString TNovitusDevice::Protocol() const
{
    return QStringLiteral("novitus");
}

QByteArray TNovitusDevice::Crc(const QByteArray &Bytes)
{
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(Bytes.constData()), uInt(Bytes.size()));
    return QByteArray::number(quint32(crc), 16).toUpper().rightJustified(8, '0');
}

QByteArray TNovitusDevice::Frame(const QByteArray &Element)
{
    return "<packet crc=\"" + Crc(Element) + "\">" + Element + PacketClose;
}

std::optional<QByteArray> TNovitusDevice::Take(QByteArray &Pending)
{
    const auto packet = TakeFrame(Pending, PacketOpen, PacketClose, QStringLiteral("packet"));
    if (!packet)
        return std::nullopt;
    return Execute(*packet);
}

QByteArray TNovitusDevice::Execute(const QByteArray &Packet)
{
    const QString shown = TPrinterSimulator::Printable(Packet);
    const qsizetype tagEnd = Packet.indexOf('>');
    const QByteArray tag = Packet.left(tagEnd);
    const QByteArray command = tagEnd < 0 ? QByteArray() : Packet.mid(tagEnd + 1);
    static const QRegularExpression crcAttr(QStringLiteral("^<packet\\s+crc=\"([0-9A-Fa-f]{8})\"\\s*$"));
    const auto match = crcAttr.match(QString::fromLatin1(tag));
    int code = 0;
    QByteArray answer;
    if (!match.hasMatch() || match.captured(1).toLatin1().toUpper() != Crc(command)) {
        Log(QStringLiteral("wrong check sum: ") + shown);
        code = ErrCrc;
    } else {
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_buffer(command.constData(), size_t(command.size()),
                                                              pugi::parse_default, pugi::encoding_utf8);
        const pugi::xml_node cmd = doc.document_element();
        if (!parsed || !cmd) {
            Log(QStringLiteral("not well-formed: ") + shown);
            code = ErrData;
        } else if (QByteArray(cmd.name()) == "error" && QByteArray(cmd.attribute("action").value()) == "get") {
            // The error query reports the last command's code and leaves it.
            return Frame("<error action=\"get\"" + A("value", QString::number(FLastError)) + " />");
        } else {
            code = Carry(QString::fromUtf8(cmd.name()), shown, [&] { return Run(cmd, answer); });
        }
    }
    FLastError = code;
    Log(QStringLiteral("%1 -> error %2").arg(shown).arg(code));
    if (code != 0)
        return FSilentErrors ? QByteArray() : Frame("<error" + A("value", QString::number(code)) + " />");
    return answer.isEmpty() ? QByteArray() : Frame(answer);
}

int TNovitusDevice::Run(const pugi::xml_node &Cmd, QByteArray &Answer)
{
    const QByteArray name = Cmd.name();
    const QString action = Attr(Cmd, "action");
    if (name == "info")
        return Info(Cmd, Answer);
    if (name == "taxrates")
        return action == u"get" ? TaxRates(Answer) : ErrParam;
    if (name == "error") {
        if (action != u"set")
            return ErrParam;
        FSilentErrors = Attr(Cmd, "value") == u"silent";
        return 0;
    }
    if (name == "dle") {
        Answer = "<dle" + A("online", QStringLiteral("yes")) + A("paper", QStringLiteral("yes"))
            + A("transaction", FDoc == TDoc::None ? QStringLiteral("no") : QStringLiteral("yes")) + "/>";
        return 0;
    }
    if (name == "enq") {
        Answer = "<enq" + A("fiscal", QStringLiteral("yes")) + A("lasterror", QString::number(FLastError)) + "/>";
        return 0;
    }
    if (name == "receipt" || name == "invoice") {
        const TDoc kind = name == "receipt" ? TDoc::Receipt : TDoc::Invoice;
        if (action == u"begin")
            return Begin(Cmd, kind);
        if (action == u"close")
            return Close(Cmd, kind);
        if (action == u"cancel")
            return Cancel();
        return ErrParam;
    }
    if (name == "item")
        return Item(Cmd);
    if (name == "container")
        return Container(Cmd);
    if (name == "payment")
        return Payment(Cmd);
    if (name == "discount")
        return FDoc == TDoc::None ? ErrNotStarted : Discount(FSale, Cmd);
    if (name == "report")
        return Report(Cmd);
    if (name == "cash")
        return CashMove(Cmd, Answer);
    if (name == "fiscalmemory")
        return FiscalMemory(Cmd, Answer);
    if (name == "header")
        return Header(Cmd);
    if (name == "clock") {
        if (FDoc != TDoc::None)
            return ErrWrongMode;
        const QDateTime t = QDateTime::fromString(Attr(Cmd, "date"), QStringLiteral("dd-MM-yyyy HH:mm"));
        if (!t.isValid())
            return ErrDate;
        FClockOffset = QDateTime::currentDateTime().secsTo(t);
        return 0;
    }
    if (name == "cashier") {
        if (FDoc != TDoc::None)
            return ErrWrongMode;
        if (action == u"login") {
            FCashier = Attr(Cmd, "name").trimmed();
            FCheckout = Attr(Cmd, "number").trimmed();
            return FCashier.isEmpty() ? ErrName : 0;
        }
        if (action == u"logoff") {
            FCashier.clear();
            return 0;
        }
        return ErrParam;
    }
    if (name == "control") {
        if (action == u"drawer") {
            Log(QStringLiteral("drawer opened"));
            return 0;
        }
        if (action == u"display") {
            for (const pugi::xml_attribute &a : Cmd.attributes())
                if (QByteArray(a.name()).startsWith("line"))
                    Log(QStringLiteral("display %1: %2").arg(QString::fromUtf8(a.name()), QString::fromUtf8(a.value())));
            return 0;
        }
        return ErrParam;
    }
    return ErrUnknown;
}

int TNovitusDevice::Info(const pugi::xml_node &Cmd, QByteArray &Answer)
{
    const QString action = Attr(Cmd, "action");
    QByteArray a;
    if (action == u"version") {
        a = A("version", FVersion) + A("date", QStringLiteral("01-01-2024 00:00"));
    } else if (action == u"date") {
        a = A("date", DateTimeText(Now()));
    } else if (action == u"transaction") {
        static const char *types[] = {"none", "receipt", "invoice"};
        a = A("type", QString::fromLatin1(types[int(FDoc)]));
    } else if (action == u"lasttransaction") {
        a = A("type", FLastKind == TDoc::Invoice ? QStringLiteral("invoice") : QStringLiteral("receipt"))
            + A("number", FLastNumber);
    } else if (action == u"checkout") {
        a = A("type", QStringLiteral("receipt")) + A("lasterror", QString::number(FLastError))
            + A("isfiscal", QStringLiteral("yes"))
            + A("receiptopen", FDoc == TDoc::None ? QStringLiteral("no") : QStringLiteral("yes"))
            + A("lastreceipterror", QStringLiteral("0")) + A("resetcount", QString::number(FMemory.size() - 1))
            + A("date", DateTimeText(Now())) + A("receiptcount", QString::number(FReceiptNumber))
            + A("cash", FormatAmount(FCash)) + A("uniqueno", FUniqueNumber)
            + A("lastreceipt", QString::number(FReceiptNumber)) + A("lastinvoice", QString::number(FInvoiceNumber))
            + A("lastprintout", FLastNumber);
    } else {
        return ErrParam;
    }
    Answer = "<info" + A("action", action) + a + "/>";
    return 0;
}

int TNovitusDevice::TaxRates(QByteArray &Answer) const
{
    Answer = "<taxrates action=\"get\">";
    for (int i = 0; i < TTaxTable::Letters; ++i) {
        if (!FTax.InUse(i))
            continue;
        const QString rate = FTax.Rates[i] == TTaxTable::Exempt ? QStringLiteral("free") : RateText(i);
        Answer += "<taxrate" + A("name", QString(TTaxTable::Letter(i))) + ">" + rate.toLatin1() + "</taxrate>";
    }
    Answer += "</taxrates>";
    return 0;
}

int TNovitusDevice::Begin(const pugi::xml_node &Cmd, TDoc Kind)
{
    if (FDoc != TDoc::None)
        return ErrInTransaction;
    FSale = TSaleDocument();
    FCashPaid = 0;
    if (Kind == TDoc::Receipt) {
        FSale.Title = QStringLiteral("PARAGON FISKALNY");
    } else {
        const QString number = Attr(Cmd, "number").trimmed();
        if (number.isEmpty())
            return ErrInvoiceNumber;
        FSale.Title = QStringLiteral("FAKTURA VAT ") + number;
        FSale.Buyer << QStringLiteral("Nabywca: ");
        for (const QString &line : QString::fromUtf8(Cmd.child_value("customer")).split(u'\n', Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty())
                FSale.Buyer << line.trimmed();
        if (!Attr(Cmd, "nip").trimmed().isEmpty())
            FSale.Buyer << QStringLiteral("NIP: ") + Attr(Cmd, "nip").trimmed();
        FSale.Buyer << QStringLiteral("Data sprzedaży: ") + Attr(Cmd, "selldate");
        FSale.Buyer << QStringLiteral("Termin płatności: ") + Attr(Cmd, "paymentdate");
        FSale.Buyer << QStringLiteral("Forma płatności: ") + Attr(Cmd, "paymentname");
    }
    FDoc = Kind;
    return 0;
}

int TNovitusDevice::Item(const pugi::xml_node &Cmd)
{
    if (FDoc == TDoc::None)
        return ErrNotStarted;
    if (!FSale.Payments.isEmpty())
        return ErrPaymentSent;
    TSaleLine line;
    line.Name = Attr(Cmd, "name").trimmed();
    if (line.Name.isEmpty())
        return ErrName;
    const auto quantity = ParseQuantity(QByteArray(Cmd.attribute("quantity").value()));
    if (!quantity || quantity->Digits <= 0)
        return ErrQuantity;
    line.Quantity = quantity->Text;
    const QString ptu = Attr(Cmd, "ptu");
    const int letter = ptu.size() == 1 ? TTaxTable::Index(ptu[0]) : -1;
    if (!FTax.InUse(letter))
        return ErrPtu;
    line.Letter = TTaxTable::Letter(letter);
    const auto price = AmountAttr(Cmd, "price");
    if (!price || *price <= 0)
        return ErrPrice;
    line.Price = *price;
    line.Value = LineValue(*quantity, *price);
    const QString action = Attr(Cmd, "action");
    if (action != u"sale" && action != u"storno")
        return ErrParam;
    line.Void = action == u"storno";
    if (line.Void && FSale.Sold(line.Name, line.Letter) < line.Value)
        return ErrStorno;
    FSale.Lines << line;
    return 0;
}

int TNovitusDevice::Container(const pugi::xml_node &Cmd)
{
    if (FDoc == TDoc::None)
        return ErrNotStarted;
    const auto price = AmountAttr(Cmd, "price");
    const auto quantity = ParseQuantity(QByteArray(Cmd.attribute("quantity").value()));
    const QString type = Attr(Cmd, "type");
    const QString action = Attr(Cmd, "action");
    if (!price || *price <= 0 || !quantity || quantity->Digits == 0 || (type != u"out" && type != u"in")
        || (action != u"sale" && action != u"storno"))
        return ErrDeposit;
    const TQuantity count {std::llabs(quantity->Digits), quantity->Scale, QString(quantity->Text).remove(u'-')};
    const bool issued = type == u"out";
    const std::int64_t value = (issued ? 1 : -1) * LineValue(count, *price);
    const QString name = QStringLiteral("%1 %2 x %3")
                             .arg(issued ? QStringLiteral("Kaucja pobrana") : QStringLiteral("Kaucja zwrócona"),
                                  count.Text, FormatAmount(*price));
    if (action == u"storno")
        return FSale.TakeBackDeposit(name, value) ? 0 : ErrDeposit;
    FSale.Deposits << TSaleAmount {name, value};
    return 0;
}

int TNovitusDevice::Payment(const pugi::xml_node &Cmd)
{
    if (FDoc == TDoc::None)
        return ErrNotStarted;
    const QString type = Attr(Cmd, "type");
    if (PaymentName(type).isEmpty() || Attr(Cmd, "action") != u"add")
        return ErrParam;
    const auto value = AmountAttr(Cmd, "value");
    if (!value || *value <= 0)
        return ErrPayment;
    const QString name = Attr(Cmd, "name").trimmed();
    FSale.Payments << TSaleAmount {name.isEmpty() ? PaymentName(type) : name, *value};
    if (type == u"cash")
        FCashPaid += *value;
    return 0;
}

int TNovitusDevice::Discount(TSaleDocument &Sale, const pugi::xml_node &Cmd)
{
    if (Sale.Lines.isEmpty())
        return ErrNoItems;
    const auto value = AmountAttr(Cmd, "value");
    if (!value || *value <= 0 || *value >= Sale.Total() || Attr(Cmd, "action") != u"discount")
        return ErrDiscount;
    Sale.Adjustments << TSaleAmount {QStringLiteral("Rabat ") + Attr(Cmd, "name").trimmed(), -*value};
    return 0;
}

int TNovitusDevice::Close(const pugi::xml_node &Cmd, TDoc Kind)
{
    if (FDoc == TDoc::None)
        return ErrNotStarted;
    if (FDoc != Kind)
        return ErrWrongMode;
    if (FSale.Lines.isEmpty() && FSale.Deposits.isEmpty())
        return ErrNoItems;
    if (!Cmd.attribute("total").empty()) {
        const auto total = AmountAttr(Cmd, "total");
        if (!total || *total != FSale.LinesTotal())
            return ErrTotal;
    }
    const QString nip = Attr(Cmd, "nip").trimmed();
    if (Kind == TDoc::Receipt && !nip.isEmpty() && !ValidNip(nip))
        return ErrBuyerNip;
    const QString buyer = Attr(Cmd, "buyer").trimmed();
    if (Kind == TDoc::Invoice && buyer.isEmpty())
        return ErrBuyerName;
    // Work on a copy so that a refused close leaves the document as it was.
    TSaleDocument sale = FSale;
    for (const pugi::xml_node &d : Cmd.children("discount")) {
        if (const int code = Discount(sale, d))
            return code;
    }
    if (Kind == TDoc::Invoice)
        sale.Buyer.first() += buyer;
    if (!nip.isEmpty() && Kind == TDoc::Receipt)
        sale.Buyer << QStringLiteral("NIP nabywcy: ") + nip;
    for (const pugi::xml_node &line : Cmd.child("additional").children("line"))
        sale.Footer << QString::fromUtf8(line.child_value());
    const QString systemNo = Attr(Cmd, "systemno").trimmed();
    if (!systemNo.isEmpty())
        sale.Footer << QStringLiteral("Nr systemowy: ") + systemNo;
    const std::int64_t due = sale.Total() + sale.DepositsTotal();
    std::int64_t paid = 0;
    for (const TSaleAmount &p : sale.Payments)
        paid += p.Value;
    std::int64_t cash = FCashPaid;
    if (sale.Payments.isEmpty()) {
        paid = cash = std::max<std::int64_t>(due, 0);
        sale.Payments << TSaleAmount {PaymentName(QStringLiteral("cash")), paid};
    }
    if (paid < due)
        return ErrPayment;
    sale.Change = paid - due;
    sale.Cashier = Attr(Cmd, "cashier").trimmed().isEmpty() ? FCashier : Attr(Cmd, "cashier").trimmed();
    sale.Checkout = Attr(Cmd, "checkout").trimmed().isEmpty() ? FCheckout : Attr(Cmd, "checkout").trimmed();
    const bool invoice = Kind == TDoc::Invoice;
    sale.Number = QString::number(invoice ? ++FInvoiceNumber : ++FReceiptNumber);
    FCash += cash - sale.Change;
    const QDateTime now = Now();
    FDay.Add(sale, invoice, now);
    FLastKind = Kind;
    FLastNumber = sale.Number;
    PrintSale(sale, now);
    FSale = TSaleDocument();
    FDoc = TDoc::None;
    return 0;
}

int TNovitusDevice::Cancel()
{
    // Either cancellation ends whatever document is open, so a driver that
    // lost track of the kind (a dropped link) can always start afresh.
    if (FDoc == TDoc::None)
        return 0;
    const QDateTime now = Now();
    FDay.Cancel(FSale, FDoc == TDoc::Invoice, now);
    if (!FSale.Lines.isEmpty() || !FSale.Deposits.isEmpty()) {
        FSale.Cancelled = true;
        FSale.Cashier = FCashier;
        FSale.Checkout = FCheckout;
        PrintSale(FSale, now);
    }
    FSale = TSaleDocument();
    FDoc = TDoc::None;
    return 0;
}

int TNovitusDevice::Report(const pugi::xml_node &Cmd)
{
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    const QString type = Attr(Cmd, "type");
    if (type == u"daily")
        return DailyReport();
    if (type == u"periodical") {
        const auto from = DateAttr(Cmd, "from");
        const auto to = DateAttr(Cmd, "to");
        if (!from || !to || *from > *to)
            return ErrReportRange;
        TDayRecord sum;
        int reports = 0;
        for (const TMemoryRecord &m : FMemory) {
            const TDayRecord &r = m.Day;
            if (m.Type != u"report" || r.When.date() < *from || r.When.date() > *to)
                continue;
            ++reports;
            sum.Add(r);
        }
        TPaperDocument doc = NewPrintout(Now());
        doc.Center(QStringLiteral("RAPORT FISKALNY OKRESOWY"));
        doc.Row(QStringLiteral("od %1").arg(from->toString(Qt::ISODate)), QStringLiteral("do %1").arg(to->toString(Qt::ISODate)));
        doc.Rule();
        PrintLetterTotals(doc, sum, FTax);
        doc.Row(QStringLiteral("Raporty dobowe"), QString::number(reports));
        FPaper.Print(doc);
        return 0;
    }
    if (type == u"cash") {
        TPaperDocument doc = NewPrintout(Now());
        doc.Center(QStringLiteral("RAPORT ZMIANOWY"));
        doc.Row(QStringLiteral("Kasjer"), Attr(Cmd, "cashier"));
        doc.Row(QStringLiteral("Kasa"), Attr(Cmd, "checkout"));
        doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
        FPaper.Print(doc);
        return 0;
    }
    return ErrParam;
}

int TNovitusDevice::DailyReport()
{
    TMemoryRecord r;
    r.Type = QStringLiteral("report");
    r.Day = FDay;
    r.Day.When = Now();
    r.Day.Number = int(std::count_if(FMemory.begin(), FMemory.end(),
                                     [](const TMemoryRecord &m) { return m.Type == u"report"; })) + 1;
    FMemory << r;
    FDay = TDayRecord();
    TPaperDocument doc = NewPrintout(r.Day.When);
    doc.Center(QStringLiteral("RAPORT FISKALNY DOBOWY"));
    doc.Row(QStringLiteral("Numer raportu"), QString::number(r.Day.Number));
    doc.Rule();
    PrintLetterTotals(doc, r.Day, FTax);
    FPaper.Print(doc);
    return 0;
}

int TNovitusDevice::CashMove(const pugi::xml_node &Cmd, QByteArray &Answer)
{
    const QString action = Attr(Cmd, "action");
    if (action == u"read") {
        Answer = "<cash" + A("action", action) + A("value", FormatAmount(FCash)) + "/>";
        return 0;
    }
    if (action != u"payin" && action != u"payout")
        return ErrParam;
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    const auto value = AmountAttr(Cmd, "value");
    if (!value || *value <= 0)
        return ErrCashAmount;
    const bool in = action == u"payin";
    if (!in && *value > FCash)
        return ErrCashNegative;
    FCash += in ? *value : -*value;
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(in ? QStringLiteral("WPŁATA DO KASY") : QStringLiteral("WYPŁATA Z KASY"));
    doc.Row(QStringLiteral("Kwota"), FormatAmount(*value));
    doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
    FPaper.Print(doc);
    return 0;
}

int TNovitusDevice::FiscalMemory(const pugi::xml_node &Cmd, QByteArray &Answer)
{
    const QString action = Attr(Cmd, "action");
    if (action == u"get") {
        const QDateTime from = QDateTime::fromString(Attr(Cmd, "from"), QStringLiteral("dd-MM-yyyy HH:mm"));
        if (!from.isValid())
            return ErrDate;
        FMemoryView.clear();
        for (int i = 0; i < FMemory.size(); ++i)
            if (FMemory[i].Day.When >= from)
                FMemoryView << i;
        FMemoryNext = 0;
        return 0;
    }
    if (action != u"next")
        return ErrParam;
    if (FMemoryNext >= FMemoryView.size()) {
        Answer = "<fiscalmemory type=\"end\"/>";
        return 0;
    }
    const TMemoryRecord &m = FMemory[FMemoryView[FMemoryNext++]];
    const TDayRecord &r = m.Day;
    if (m.Type != u"report") {
        Answer = "<fiscalmemory" + A("type", m.Type) + A("time", DateTimeText(r.When)) + "/>";
        return 0;
    }
    std::int64_t sale = 0, tax = 0, invoiceSale = 0, invoiceTax = 0;
    QByteArray totals;
    for (int i = 0; i < TTaxTable::Letters; ++i) {
        if (!FTax.InUse(i))
            continue;
        const int rate = FTax.Rates[i] == TTaxTable::Exempt ? 0 : FTax.Rates[i];
        const std::int64_t t = TaxOfGross(r.ReceiptSales[i], rate);
        const std::int64_t it = TaxOfGross(r.InvoiceSales[i], rate);
        sale += r.ReceiptSales[i];
        tax += t;
        invoiceSale += r.InvoiceSales[i];
        invoiceTax += it;
        const QString rateText = FTax.Rates[i] == TTaxTable::Exempt ? QStringLiteral("free") : RateText(i) + u'%';
        totals += "<ptu" + A("name", QString(TTaxTable::Letter(i))) + A("rate", rateText)
            + A("sale", FormatAmount(r.ReceiptSales[i])) + A("tax", FormatAmount(t))
            + A("invoicesale", FormatAmount(r.InvoiceSales[i])) + A("invoicetax", FormatAmount(it)) + "/>";
    }
    Answer = "<fiscalmemory" + A("type", QStringLiteral("report")) + A("number", QString::number(r.Number))
        + A("time", DateTimeText(r.When)) + A("receiptcount", QString::number(r.Receipts))
        + A("sale", FormatAmount(sale)) + A("tax", FormatAmount(tax))
        + A("invoicecount", QString::number(r.Invoices)) + A("invoicesale", FormatAmount(invoiceSale))
        + A("invoicetax", FormatAmount(invoiceTax)) + A("canceledreceiptcount", QString::number(r.CancelledReceipts))
        + ">" + totals + "</fiscalmemory>";
    return 0;
}

int TNovitusDevice::Header(const pugi::xml_node &Cmd)
{
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    if (Attr(Cmd, "action") != u"set")
        return ErrParam;
    QStringList lines;
    for (const pugi::xml_node &line : Cmd.children("line"))
        lines << QString::fromUtf8(line.child_value());
    if (lines.isEmpty())
        return ErrParams;
    FHeader = lines;
    return 0;
}

QString TNovitusDevice::RateText(int Letter) const
{
    return FormatAmount(FTax.Rates[Letter], FCommaRates ? u',' : u'.');
}

QString TNovitusDevice::Status() const
{
    static const char *docs[] = {"none", "receipt", "invoice"};
    return QStringLiteral("protocol=%1 document=%2 lines=%3 receipt=%4 invoice=%5 cash=%6 error=%7 silent_errors=%8 "
                          "reports=%9 printed=%10")
        .arg(Protocol(), QLatin1String(docs[int(FDoc)]))
        .arg(FSale.Lines.size()).arg(FReceiptNumber).arg(FInvoiceNumber)
        .arg(FormatAmount(FCash)).arg(FLastError).arg(FSilentErrors ? 1 : 0)
        .arg(FMemory.size() - 1)
        .arg(FPaper.Printed());
}
