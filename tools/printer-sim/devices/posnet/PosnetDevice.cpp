#include "devices/posnet/PosnetDevice.h"

#include "sim/Money.h"
#include "sim/PrinterSimulator.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr char Stx = 2;
constexpr char Etx = 3;

// The device's error codes.
enum : int {
    ErrUnknown = 1,
    ErrMissingField = 2,
    ErrConversion = 3,
    ErrCrc = 5,
    ErrFrame = 6,
    ErrCrcLength = 9,
    ErrNoCrc = 15,
    ErrCashNegative = 503,
    ErrVoid = 1990,
    ErrDiscountState = 1991,
    ErrNoItems = 1992,
    ErrDiscountValue = 1985,
    ErrVat = 2000,
    ErrNoTransaction = 2005,
    ErrPrice = 2006,
    ErrQuantity = 2007,
    ErrTotal = 2008,
    ErrDate = 2024,
    ErrNip = 2031,
    ErrInTransaction = 2038,
    ErrZeroReceipt = 2041,
    ErrFromDate = 2042,
    ErrToDate = 2043,
    ErrDateOrder = 2050,
    ErrPayments = 2054,
    ErrEmptyText = 2056,
    ErrState = 2060,
    ErrNipLength = 2096,
    ErrNoRecord = 384,
    ErrInvoiceNumber = 2533,
    ErrBuyer = 2535,
    ErrPaymentType = 2705,
    ErrPacksIssued = 2806,
    ErrPacksReturned = 2807,
    ErrPaymentSum = 2808,
    ErrPackVoid = 2853,
};

QString PaymentName(int Code)
{
    switch (Code) {
    case 0: return QStringLiteral("Gotówka");
    case 2: return QStringLiteral("Karta");
    case 3: return QStringLiteral("Czek");
    case 4: return QStringLiteral("Bon");
    case 5: return QStringLiteral("Kredyt");
    case 6: return QStringLiteral("Waluta");
    case 7: return QStringLiteral("Voucher");
    case 8: return QStringLiteral("Przelew");
    default: return {};
    }
}

// Amounts travel as whole grosze: "1234", "-500".
std::optional<std::int64_t> Grosze(const std::optional<QByteArray> &Text)
{
    if (!Text || Text->isEmpty() || Text->contains('.') || Text->contains(','))
        return std::nullopt;
    bool ok = false;
    const qlonglong v = Text->toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

std::optional<QDate> Date(const QString &Text)
{
    const QDate d = QDate::fromString(Text, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QString DateTimeText(const QDateTime &T)
{
    return T.toString(QStringLiteral("yyyy-MM-dd;HH:mm"));
}

} // namespace

TPosnetDevice::TPosnetDevice(TPaperRoll &Paper)
    : TFiscalSimDevice(Paper, QStringLiteral("POSNET SIM"), QStringLiteral("SIM87654321"), true)
{
}

TPosnetDevice::~TPosnetDevice()
{
    FlushClosedReceipt();
}

QString TPosnetDevice::Protocol() const
{
    return QStringLiteral("posnet");
}

QByteArray TPosnetDevice::Crc(const QByteArray &Bytes)
{
    quint16 crc = 0;
    for (char c : Bytes) {
        crc ^= quint16(quint8(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return QByteArray::number(crc, 16).toUpper().rightJustified(4, '0');
}

QByteArray TPosnetDevice::Frame(const QByteArray &Body)
{
    return Stx + Body + '#' + Crc(Body) + Etx;
}

std::optional<QByteArray> TPosnetDevice::TCommand::Field(const char *Key) const
{
    for (const auto &f : Fields)
        if (f.first == Key)
            return f.second;
    return std::nullopt;
}

QString TPosnetDevice::TCommand::Text(const char *Key) const
{
    return DeviceText(Field(Key).value_or(QByteArray()));
}

std::optional<QByteArray> TPosnetDevice::Take(QByteArray &Pending)
{
    const auto frame = TakeFrame(Pending, QByteArray(1, Stx), QByteArray(1, Etx), QStringLiteral("frame"));
    if (!frame)
        return std::nullopt;
    return Execute(frame->mid(1));
}

QByteArray TPosnetDevice::Answer(const QByteArray &Name, const TFields &Fields) const
{
    QByteArray body = Name + '\t';
    for (const auto &f : Fields)
        body += f.first + f.second + '\t';
    return Frame(body);
}

QByteArray TPosnetDevice::Error(const QByteArray &Name, int Code) const
{
    return Frame("ERR\tcm" + Name + "\t?" + QByteArray::number(Code) + '\t');
}

QByteArray TPosnetDevice::Execute(const QByteArray &Content)
{
    const QString shown = TPrinterSimulator::Printable(Content);
    const qsizetype mark = Content.lastIndexOf('#');
    const QByteArray body = mark < 0 ? Content : Content.left(mark);
    const QByteArray name = body.left(body.indexOf('\t'));
    auto fail = [&](int Code, const QString &Why) {
        FLastError = Code;
        Log(QStringLiteral("%1: %2 -> error %3").arg(Why, shown).arg(Code));
        return Error(name, Code);
    };
    if (mark < 0)
        return fail(ErrNoCrc, QStringLiteral("no check sum"));
    const QByteArray sum = Content.mid(mark + 1);
    if (sum.size() != 4)
        return fail(ErrCrcLength, QStringLiteral("check sum not four digits"));
    if (sum.toUpper() != Crc(body))
        return fail(ErrCrc, QStringLiteral("wrong check sum"));

    TCommand cmd;
    QList<QByteArray> items = body.split('\t');
    cmd.Name = items.takeFirst();
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    for (const QByteArray &item : items) {
        if (item.size() < 2)
            return fail(ErrFrame, QStringLiteral("field without a mnemonic"));
        cmd.Fields.append({item.left(2), item.mid(2)});
    }
    if (cmd.Name.isEmpty())
        return fail(ErrUnknown, QStringLiteral("empty command"));

    TFields out;
    const int code = Carry(QString::fromLatin1(cmd.Name), shown, [&] { return Run(cmd, out); });
    FLastError = code;
    Log(QStringLiteral("%1 -> error %2").arg(shown).arg(code));
    return code == 0 ? Answer(cmd.Name, out) : Error(cmd.Name, code);
}

int TPosnetDevice::Run(const TCommand &Cmd, TFields &Out)
{
    const QByteArray &n = Cmd.Name;
    if (n == "sid") {
        Out << TFields::value_type("nm", FVersion.toUtf8()) << TFields::value_type("vr", FRelease.toUtf8());
        return 0;
    }
    if (n == "vatget") {
        for (int i = 0; i < TTaxTable::Letters; ++i)
            Out.append({QByteArray("v") + char('a' + i), RateText(i).toLatin1()});
        return 0;
    }
    if (n == "strns") {
        Out.append({"to", QByteArray(Open() || FDoc == TDoc::Packs ? "1" : "0")});
        return 0;
    }
    if (n == "scnt") {
        Out.append({"bn", QByteArray::number(FReceiptNumber)});
        Out.append({"fn", QByteArray::number(FInvoiceNumber)});
        Out.append({"hn", QByteArray::number(FPrintoutNumber)});
        return 0;
    }
    if (n == "rtcget") {
        Out.append({"da", DateTimeText(Now()).toLatin1()});
        return 0;
    }
    if (n == "scashstate") {
        Out.append({"cs", QByteArray::number(qlonglong(FCash))});
        return 0;
    }
    if (n == "hdrget") {
        Out.append({"tx", (FHeader.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()});
        return 0;
    }
    if (n == "fmrecrd") {
        if (FMemory.isEmpty())
            return ErrNoRecord;
        MemoryRecord(Out);
        return 0;
    }
    if (n == "discounttypeset") {
        bool ok = false;
        const int type = Cmd.Field("dt").value_or(QByteArray()).toInt(&ok);
        if (!ok)
            return ErrMissingField;
        FDiscountType = type;
        return 0;
    }
    if (n == "rtcset")
        return SetClock(Cmd);
    if (n == "trinit") {
        if (Open() || FDoc == TDoc::Packs || FDoc == TDoc::Form)
            return ErrInTransaction;
        FlushClosedReceipt();
        Reset();
        FSale.Title = QStringLiteral("PARAGON FISKALNY");
        FDoc = TDoc::Receipt;
        return 0;
    }
    if (n == "trfvinit")
        return InvoiceInit(Cmd);
    if (n == "trline")
        return Line(Cmd);
    if (n == "trpack")
        return Pack(Cmd);
    if (n == "trpackinit") {
        // A receipt with no sale lines turns into a settlement of
        // containers, which starts afresh.
        if ((FDoc == TDoc::Receipt && !FSale.Lines.isEmpty()) || FDoc == TDoc::Invoice || FDoc == TDoc::Form)
            return ErrState;
        FlushClosedReceipt();
        Reset();
        FSale.Title = QStringLiteral("ROZLICZENIE OPAKOWAŃ");
        FDoc = TDoc::Packs;
        return 0;
    }
    if (n == "trpayment")
        return Payment(Cmd);
    if (n == "trdiscntbill")
        return DiscountBill(Cmd);
    if (n == "trnipset")
        return NipSet(Cmd);
    if (n == "trend")
        return End(Cmd);
    if (n == "trftrln")
        return FooterLine(Cmd);
    if (n == "trftrend")
        return FooterEnd();
    if (n == "trcancel")
        return Cancel();
    if (n == "trfvnumber" || n == "trfvbuyer" || n == "trfvfreedata" || n == "trfvcomment")
        return InvoiceData(Cmd);
    if (n == "login" || n == "logout") {
        if (Open())
            return ErrInTransaction;
        const QString name = Cmd.Text("na").trimmed();
        if (name.isEmpty())
            return ErrMissingField;
        FCashier = n == "login" ? name : QString();
        FCheckout = n == "login" ? Cmd.Text("nk").trimmed() : QString();
        return 0;
    }
    if (n == "ftrcfg") {
        FFooterBarcode = Cmd.Text("bc").trimmed();
        return 0;
    }
    if (n == "dailyrep")
        return DailyReport();
    if (n == "monthlyrep") {
        const auto first = Date(Cmd.Text("da"));
        if (!first || first->day() != 1)
            return ErrFromDate;
        return PeriodReport(*first, first->addMonths(1).addDays(-1), QStringLiteral("RAPORT FISKALNY MIESIĘCZNY"));
    }
    if (n == "periodicrepbydates") {
        const auto from = Date(Cmd.Text("fd"));
        const auto to = Date(Cmd.Text("td"));
        if (!from)
            return ErrFromDate;
        if (!to)
            return ErrToDate;
        if (*from > *to)
            return ErrDateOrder;
        return PeriodReport(*from, *to, QStringLiteral("RAPORT FISKALNY OKRESOWY"));
    }
    if (n == "shiftrep")
        return ShiftReport(Cmd);
    if (n == "formstart" || n == "formend")
        return Form(Cmd, n == "formstart");
    if (n == "opendrwr") {
        Log(QStringLiteral("drawer opened"));
        return 0;
    }
    if (n == "dsptxtline") {
        Log(QStringLiteral("display line %1: %2").arg(Cmd.Text("no"), Cmd.Text("ln")));
        return 0;
    }
    if (n == "cash")
        return CashMove(Cmd);
    if (n == "hdrset") {
        if (Open())
            return ErrInTransaction;
        QStringList lines = Cmd.Text("tx").split(QStringLiteral("\r\n"));
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        if (lines.isEmpty())
            return ErrEmptyText;
        FHeader = lines;
        return 0;
    }
    return ErrUnknown;
}

int TPosnetDevice::Line(const TCommand &Cmd)
{
    if (!Open())
        return ErrNoTransaction;
    if (!FPayments.isEmpty())
        return ErrState;
    const auto vt = Cmd.Field("vt");
    const auto pr = Cmd.Field("pr");
    const auto il = Cmd.Field("il");
    if (!vt || !pr || !il || !Cmd.Field("na"))
        return ErrMissingField;
    TSaleLine line;
    line.Name = Cmd.Text("na").trimmed();
    if (line.Name.isEmpty())
        return ErrEmptyText;
    bool ok = false;
    const int letter = vt->toInt(&ok);
    if (!ok || !FTax.InUse(letter))
        return ErrVat;
    line.Letter = TTaxTable::Letter(letter);
    const auto price = Grosze(pr);
    if (!price)
        return ErrConversion;
    if (*price <= 0)
        return ErrPrice;
    line.Price = *price;
    const auto quantity = ParseQuantity(*il);
    if (!quantity)
        return ErrConversion;
    if (quantity->Digits <= 0)
        return ErrQuantity;
    line.Quantity = quantity->Text;
    line.Value = LineValue(*quantity, *price);
    line.Void = Cmd.Field("st").value_or(QByteArray()) == "1";
    // Only what was sold under this name and letter can be taken back.
    if (line.Void && FSale.Sold(line.Name, line.Letter) < line.Value)
        return ErrVoid;
    FSale.Lines << line;
    return 0;
}

int TPosnetDevice::Pack(const TCommand &Cmd)
{
    if (!Open() && FDoc != TDoc::Packs)
        return ErrNoTransaction;
    const auto ne = Cmd.Field("ne");
    const auto price = Grosze(Cmd.Field("pr"));
    const auto il = Cmd.Field("il");
    if (!ne || !il || !Cmd.Field("pr"))
        return ErrMissingField;
    if (!price || (*ne != "0" && *ne != "1"))
        return ErrConversion;
    if (*price <= 0)
        return ErrPrice;
    const auto quantity = ParseQuantity(*il);
    if (!quantity)
        return ErrConversion;
    if (quantity->Digits <= 0)
        return ErrQuantity;
    const bool returned = *ne == "1";
    const bool storno = Cmd.Field("st").value_or(QByteArray()) == "1";
    const std::int64_t value = LineValue(*quantity, *price);
    const QString name = QStringLiteral("%1 %2 x %3")
                             .arg(returned ? QStringLiteral("Opakowanie zwrócone") : QStringLiteral("Opakowanie wydane"),
                                  quantity->Text, FormatAmount(*price));
    // A void takes back one earlier entry of the same kind, quantity and
    // price.
    if (storno)
        return FSale.TakeBackDeposit(name, returned ? -value : value) ? 0 : ErrPackVoid;
    FSale.Deposits << TSaleAmount {name, returned ? -value : value};
    return 0;
}

int TPosnetDevice::Payment(const TCommand &Cmd)
{
    if (!Open())
        return ErrNoTransaction;
    const auto ty = Cmd.Field("ty");
    const auto amount = Grosze(Cmd.Field("wa"));
    if (!ty || !Cmd.Field("wa"))
        return ErrMissingField;
    bool ok = false;
    const int code = ty->toInt(&ok);
    if (!ok || PaymentName(code).isEmpty())
        return ErrPaymentType;
    if (!amount || *amount <= 0)
        return ErrConversion;
    FPayments << TPayment {code, {PaymentName(code), *amount}};
    return 0;
}

int TPosnetDevice::DiscountBill(const TCommand &Cmd)
{
    if (!Open())
        return ErrNoTransaction;
    if (FSale.Lines.isEmpty())
        return ErrNoItems;
    if (!FPayments.isEmpty())
        return ErrDiscountState;
    const auto rd = Cmd.Field("rd");
    const auto value = Grosze(Cmd.Field("rw"));
    if (!rd || !Cmd.Field("rw"))
        return ErrMissingField;
    if (!value || (*rd != "0" && *rd != "1"))
        return ErrConversion;
    const bool discount = *rd == "1";
    if (*value <= 0 || (discount && *value >= FSale.Total()))
        return ErrDiscountValue;
    const QString name = Cmd.Text("na").trimmed();
    FSale.Adjustments << TSaleAmount {(discount ? QStringLiteral("Rabat ") : QStringLiteral("Narzut ")) + name,
                                      discount ? -*value : *value};
    return 0;
}

int TPosnetDevice::NipSet(const TCommand &Cmd)
{
    if (FDoc != TDoc::Receipt)
        return ErrNoTransaction;
    QString nip = Cmd.Text("ni");
    if (nip.trimmed().isEmpty())
        return ErrNip;
    nip.remove(u'-').remove(u' ');
    bool digits = true;
    for (QChar c : nip)
        digits = digits && c.isDigit();
    if (!digits || nip.size() != 10)
        return ErrNipLength;
    FSale.Buyer << QStringLiteral("NIP nabywcy: ") + nip;
    return 0;
}

int TPosnetDevice::End(const TCommand &Cmd)
{
    if (!Open())
        return ErrNoTransaction;
    if (FSale.Lines.isEmpty())
        return ErrNoItems;
    const auto to = Grosze(Cmd.Field("to"));
    if (!Cmd.Field("to"))
        return ErrMissingField;
    if (!to)
        return ErrConversion;
    if (*to != FSale.Total())
        return ErrTotal;
    if (*to <= 0)
        return ErrZeroReceipt;
    std::int64_t issued = 0;
    std::int64_t returned = 0;
    for (const TSaleAmount &d : FSale.Deposits)
        (d.Value > 0 ? issued : returned) += std::llabs(d.Value);
    const bool receipt = FDoc == TDoc::Receipt;
    if (receipt) {
        const auto op = Grosze(Cmd.Field("op"));
        const auto om = Grosze(Cmd.Field("om"));
        if (Cmd.Field("op") && (!op || std::llabs(*op) != issued))
            return ErrPacksIssued;
        if (Cmd.Field("om") && (!om || std::llabs(*om) != returned))
            return ErrPacksReturned;
    }
    const std::int64_t due = *to + FSale.DepositsTotal();
    std::int64_t paid = 0;
    std::int64_t cash = 0;
    for (const TPayment &p : FPayments) {
        paid += p.Amount.Value;
        if (p.Code == 0)
            cash += p.Amount.Value;
    }
    // Without payment commands "fp" is the cash handed over; nothing or 0
    // means exactly what is due. With them it must be their sum.
    const auto fp = Grosze(Cmd.Field("fp"));
    if (Cmd.Field("fp") && !fp)
        return ErrConversion;
    QList<TSaleAmount> payments;
    if (FPayments.isEmpty()) {
        paid = cash = fp && *fp > 0 ? *fp : std::max<std::int64_t>(due, 0);
        payments << TSaleAmount {PaymentName(0), paid};
    } else {
        if (fp && *fp != paid)
            return ErrPaymentSum;
        for (const TPayment &p : FPayments)
            payments << p.Amount;
    }
    if (paid < due)
        return ErrPayments;
    FSale.Payments = payments;
    FSale.Change = paid - due;
    FSale.Cashier = FCashier;
    FSale.Checkout = FCheckout;
    FCash += cash - FSale.Change;
    const QDateTime now = Now();
    FDay.Add(FSale, !receipt, now);
    FDoc = TDoc::None;
    FPayments.clear();
    if (receipt) {
        FSale.Number = QString::number(++FReceiptNumber);
        if (!FFooterBarcode.isEmpty())
            FSale.Footer << QStringLiteral("Kod: ") + FFooterBarcode;
        FClosed = FSale;
        FClosedAt = now;
    } else {
        FSale.Number = QString::number(++FInvoiceNumber);
        PrintSale(FSale, now);
    }
    FSale = TSaleDocument();
    return 0;
}

int TPosnetDevice::InvoiceInit(const TCommand &Cmd)
{
    if (Open() || FDoc == TDoc::Packs || FDoc == TDoc::Form)
        return ErrInTransaction;
    const QString number = Cmd.Text("nb").trimmed();
    if (number.isEmpty())
        return ErrInvoiceNumber;
    const QStringList buyer = Cmd.Text("na").split(u'\n', Qt::SkipEmptyParts);
    if (buyer.isEmpty() || buyer.first().trimmed().isEmpty())
        return ErrBuyer;
    FlushClosedReceipt();
    Reset();
    FSale.Title = QStringLiteral("FAKTURA VAT ") + number;
    FSale.Buyer << QStringLiteral("Nabywca: ") + buyer.first().trimmed();
    for (qsizetype i = 1; i < buyer.size(); ++i)
        FSale.Buyer << buyer[i].trimmed();
    const QString nip = Cmd.Text("ni").trimmed();
    if (!nip.isEmpty())
        FSale.Buyer << QStringLiteral("NIP: ") + nip;
    FSale.Buyer << QStringLiteral("Termin płatności: ") + Cmd.Text("pd").trimmed();
    if (Cmd.Field("pt"))
        FSale.Buyer << QStringLiteral("Forma płatności: ") + Cmd.Text("pt").trimmed();
    FDoc = TDoc::Invoice;
    return 0;
}

int TPosnetDevice::InvoiceData(const TCommand &Cmd)
{
    if (FDoc != TDoc::Invoice)
        return ErrNoTransaction;
    const QByteArray &n = Cmd.Name;
    if (n == "trfvnumber") {
        const QString number = Cmd.Text("nb").trimmed();
        if (number.isEmpty())
            return ErrInvoiceNumber;
        FSale.Title = QStringLiteral("FAKTURA VAT ") + number;
    } else if (n == "trfvbuyer") {
        const QString name = Cmd.Text("na").trimmed();
        if (name.isEmpty())
            return ErrBuyer;
        FSale.Buyer.first() = QStringLiteral("Nabywca: ") + name;
        FSale.Buyer << Cmd.Text("ad").split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
        const QString nip = Cmd.Text("ni").trimmed();
        if (!nip.isEmpty() && nip != u"---" && !FSale.Buyer.contains(QStringLiteral("NIP: ") + nip))
            FSale.Buyer << QStringLiteral("NIP: ") + nip;
    } else {
        const QString text = (n == "trfvcomment" ? Cmd.Text("nc") : Cmd.Text("tx")).trimmed();
        if (text.isEmpty())
            return ErrEmptyText;
        FSale.Footer << text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    }
    return 0;
}

int TPosnetDevice::FooterLine(const TCommand &Cmd)
{
    TSaleDocument *target = FClosed ? &*FClosed : Open() ? &FSale : nullptr;
    if (!target)
        return ErrNoTransaction;
    if (!Cmd.Field("id"))
        return ErrMissingField;
    const QString text = Cmd.Text("na").trimmed();
    if (!text.isEmpty())
        target->Footer << text;
    return 0;
}

int TPosnetDevice::FooterEnd()
{
    if (FDoc == TDoc::Packs) {
        if (FSale.Deposits.isEmpty())
            return ErrNoItems;
        const std::int64_t total = FSale.DepositsTotal();
        FCash += total;
        FSale.Payments << TSaleAmount {PaymentName(0), total};
        FSale.Cashier = FCashier;
        FSale.Checkout = FCheckout;
        ++FPrintoutNumber;
        PrintSale(FSale, Now());
        FSale = TSaleDocument();
        FDoc = TDoc::None;
        return 0;
    }
    if (!FClosed)
        return ErrState;
    FlushClosedReceipt();
    return 0;
}

int TPosnetDevice::Cancel()
{
    if (FDoc == TDoc::None)
        return 0;
    if (FDoc == TDoc::Receipt || FDoc == TDoc::Invoice) {
        const QDateTime now = Now();
        FDay.Cancel(FSale, FDoc == TDoc::Invoice, now);
        if (!FSale.Lines.isEmpty() || !FSale.Deposits.isEmpty()) {
            FSale.Cancelled = true;
            FSale.Cashier = FCashier;
            FSale.Checkout = FCheckout;
            PrintSale(FSale, now);
        }
    }
    FDoc = TDoc::None;
    Reset();
    return 0;
}

int TPosnetDevice::DailyReport()
{
    if (Open() || FDoc == TDoc::Packs)
        return ErrInTransaction;
    FlushClosedReceipt();
    TDayRecord r = FDay;
    r.When = Now();
    if (!r.From.isValid())
        r.From = r.When;
    r.Number = int(FMemory.size()) + 1;
    FMemory << r;
    FDay = TDayRecord();
    TPaperDocument doc = NewPrintout(r.When);
    doc.Center(QStringLiteral("RAPORT FISKALNY DOBOWY"));
    doc.Row(QStringLiteral("Numer raportu"), QString::number(r.Number));
    doc.Rule();
    PrintLetterTotals(doc, r, FTax);
    FPaper.Print(doc);
    ++FPrintoutNumber;
    return 0;
}

int TPosnetDevice::PeriodReport(const QDate &From, const QDate &To, const QString &Title)
{
    if (Open() || FDoc == TDoc::Packs)
        return ErrInTransaction;
    if (From > Now().date())
        return ErrFromDate;
    FlushClosedReceipt();
    TDayRecord sum;
    int reports = 0;
    for (const TDayRecord &r : FMemory) {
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
    FPaper.Print(doc);
    ++FPrintoutNumber;
    return 0;
}

int TPosnetDevice::CashMove(const TCommand &Cmd)
{
    if (Open() || FDoc == TDoc::Packs)
        return ErrInTransaction;
    const auto wp = Cmd.Field("wp");
    const auto amount = Grosze(Cmd.Field("kw"));
    if (!wp || !Cmd.Field("kw"))
        return ErrMissingField;
    if (!amount || *amount <= 0 || (*wp != "0" && *wp != "1"))
        return ErrConversion;
    const bool in = *wp == "1";
    if (!in && *amount > FCash)
        return ErrCashNegative;
    FlushClosedReceipt();
    FCash += in ? *amount : -*amount;
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(in ? QStringLiteral("WPŁATA DO KASY") : QStringLiteral("WYPŁATA Z KASY"));
    doc.Row(QStringLiteral("Kwota"), FormatAmount(*amount));
    doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
    FPaper.Print(doc);
    ++FPrintoutNumber;
    return 0;
}

int TPosnetDevice::ShiftReport(const TCommand &Cmd)
{
    if (Open() || FDoc == TDoc::Packs)
        return ErrInTransaction;
    const auto zr = Cmd.Field("zr");
    if (!Cmd.Field("sh") || !zr)
        return ErrMissingField;
    FlushClosedReceipt();
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(QStringLiteral("RAPORT ZMIANOWY"));
    doc.Row(QStringLiteral("Zmiana"), Cmd.Text("sh").trimmed());
    doc.Row(QStringLiteral("Kasjer"), FCashier);
    doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
    if (*zr == "1")
        doc.Text(QStringLiteral("Liczniki zmiany wyzerowane"));
    FPaper.Print(doc);
    ++FPrintoutNumber;
    return 0;
}

int TPosnetDevice::Form(const TCommand &Cmd, bool Start)
{
    const QString number = Cmd.Text("fn").trimmed();
    if (number.isEmpty())
        return ErrMissingField;
    if (Start) {
        if (FDoc != TDoc::None)
            return ErrInTransaction;
        FlushClosedReceipt();
        FFormNumber = number;
        FDoc = TDoc::Form;
        return 0;
    }
    if (FDoc != TDoc::Form || number != FFormNumber)
        return ErrState;
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(QStringLiteral("NIEFISKALNY"));
    doc.Text(QStringLiteral("Wydruk niefiskalny, formatka nr %1").arg(number));
    doc.Center(QStringLiteral("NIEFISKALNY"));
    FPaper.Print(doc);
    ++FPrintoutNumber;
    FDoc = TDoc::None;
    return 0;
}

int TPosnetDevice::SetClock(const TCommand &Cmd)
{
    if (Open())
        return ErrInTransaction;
    const QDateTime t = QDateTime::fromString(Cmd.Text("da"), QStringLiteral("yyyy-MM-dd;HH:mm"));
    if (!t.isValid())
        return ErrDate;
    FClockOffset = QDateTime::currentDateTime().secsTo(t);
    return 0;
}

void TPosnetDevice::MemoryRecord(TFields &Out) const
{
    // The latest daily report: counts, cancelled values in whole złoty,
    // sales per letter in grosze for receipts (pa-pg) and invoices (fa-fg).
    const TDayRecord &r = FMemory.last();
    Out.append({"no", QByteArray::number(r.Number)});
    Out.append({"da", DateTimeText(r.When).toLatin1()});
    Out.append({"ss", DateTimeText(r.From).toLatin1()});
    Out.append({"se", DateTimeText(r.When).toLatin1()});
    Out.append({"fn", QByteArray::number(r.Invoices)});
    Out.append({"fl", QByteArray::number(r.CancelledInvoices)});
    Out.append({"fo", QByteArray::number(qlonglong(r.CancelledInvoiceValue / 100))});
    Out.append({"pn", QByteArray::number(r.Receipts)});
    Out.append({"cn", QByteArray::number(r.CancelledReceipts)});
    Out.append({"ct", QByteArray::number(qlonglong(r.CancelledReceiptValue / 100))});
    for (int i = 0; i < TTaxTable::Letters; ++i)
        Out.append({QByteArray("p") + char('a' + i), QByteArray::number(qlonglong(r.ReceiptSales[i]))});
    for (int i = 0; i < TTaxTable::Letters; ++i)
        Out.append({QByteArray("f") + char('a' + i), QByteArray::number(qlonglong(r.InvoiceSales[i]))});
}

QString TPosnetDevice::RateText(int Letter) const
{
    // Tax-free letters report 100, letters not in use 101.
    return FormatAmount(FTax.Rates[Letter], FCommaRates ? u',' : u'.');
}

void TPosnetDevice::FlushClosedReceipt()
{
    if (!FClosed)
        return;
    PrintSale(*FClosed, FClosedAt);
    FClosed.reset();
}

void TPosnetDevice::Reset()
{
    FSale = TSaleDocument();
    FPayments.clear();
}

QString TPosnetDevice::Status() const
{
    static const char *docs[] = {"none", "receipt", "invoice", "containers", "form"};
    return QStringLiteral("protocol=%1 document=%2 lines=%3 receipt=%4 invoice=%5 cash=%6 error=%7 reports=%8 "
                          "printed=%9 discount_type=%10")
        .arg(Protocol(), QLatin1String(docs[int(FDoc)]))
        .arg(FSale.Lines.size()).arg(FReceiptNumber).arg(FInvoiceNumber)
        .arg(FormatAmount(FCash)).arg(FLastError).arg(FMemory.size())
        .arg(FPaper.Printed()).arg(FDiscountType);
}
