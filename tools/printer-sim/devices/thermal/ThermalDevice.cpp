#include "devices/thermal/ThermalDevice.h"

#include "sim/Money.h"
#include "sim/PrinterSimulator.h"

#include <algorithm>

namespace {

// The device's error codes, as its status query reports them.
enum : int {
    // Run and the handlers return these values. Execute stores the result in FLastError, which
    // StatusAnswer and DocumentAnswer report; zero means success.
    ErrCheckCode = 2,
    ErrParams = 3,
    ErrData = 4,
    ErrHeader = 12,
    ErrName = 16,
    ErrQuantity = 17,
    ErrRate = 18,
    ErrPrice = 19,
    ErrValue = 20,
    ErrNoTransaction = 21,
    ErrVoid = 22,
    ErrLineNumber = 23,
    ErrCashier = 25,
    ErrPaidShort = 26,
    ErrTotal = 27,
    ErrNotStarted = 29,
    ErrPaid = 30,
    ErrCashNegative = 32,
    ErrAmounts = 34,
    ErrCashAmount = 51,
    ErrExtraLine = 82,
    ErrPaymentSent = 91,
    ErrInTransaction = 95,
    ErrUnknown = 254,
    ErrReportRange = 1024,
    ErrWrongMode = 1031,
    ErrBuyerNip = 1098,
};

// Returns whether QByteArray::toInt accepted the text. Callers must check the result, because
// Value is overwritten (with 0) even on failure, and empty input fails.
bool Int(const QByteArray &Bytes, int &Value)
{
    bool ok = false;
    Value = Bytes.toInt(&ok);
    return ok;
}

// Zero-pads to at least two digits: 7 gives "07", while 123 stays "123".
QString Two(int Value)
{
    return QStringLiteral("%1").arg(Value, 2, 10, QChar(u'0'));
}

} // namespace

// Derived devices such as the Emar one replace this version string afterwards through SetVersion.
TThermalDevice::TThermalDevice(TPaperRoll &Paper)
    : TFiscalSimDevice(Paper, QStringLiteral("THERMAL SIM/1.00"), QStringLiteral("SIM12345678"), false)
{
    // The fiscal memory begins with the record of the device's set-up,
    // which readers of daily reports pass over.
    TRecord setup;
    // Code 11 marks set-up and daily reports use code 10, so the code-10 counts in DailyReport and
    // Status never include this record.
    setup.Code = 11;
    setup.When = Now();
    FMemory << setup;
}

// Prints a receipt that was closed but held back, so it still reaches the paper roll.
TThermalDevice::~TThermalDevice()
{
    FlushClosedReceipt();
}

QString TThermalDevice::Protocol() const
{
    return QStringLiteral("thermal");
}

// Seeds with 255 rather than 0, so an empty body yields 0xFF. Example: the single byte "A" (0x41)
// gives 0xFF ^ 0x41 = 0xBE.
unsigned char TThermalDevice::Xor(const QByteArray &Bytes)
{
    unsigned char v = 255;
    for (char c : Bytes)
        v ^= static_cast<unsigned char>(c);
    return v;
}

// Always two uppercase hex digits: a value of 0x0B becomes "0B". The call in StripCheckCode binds
// to this static version, so a subclass with another format must override StripCheckCode too.
QByteArray TThermalDevice::CheckCode(const QByteArray &Body)
{
    return QByteArray::number(Xor(Body), 16).toUpper().rightJustified(2, '0');
}

// The last two characters are the code, compared case-insensitively on the received side. Bodies
// shorter than two characters are rejected.
std::optional<QByteArray> TThermalDevice::StripCheckCode(const QByteArray &Body) const
{
    if (Body.size() < 2)
        return std::nullopt;
    const QByteArray command = Body.chopped(2);
    if (Body.right(2).toUpper() != CheckCode(command))
        return std::nullopt;
    return command;
}

// Returns nullopt while no complete frame is available. For a complete frame, its first two bytes
// are skipped and Execute's reply, possibly empty, is returned.
std::optional<QByteArray> TThermalDevice::Take(QByteArray &Pending)
{
    const auto frame = TakeFrame(Pending, QByteArray("\x1bP", 2), QByteArray("\x1b\\", 2), QStringLiteral("frame"));
    if (!frame)
        return std::nullopt;
    return Execute(frame->mid(2));
}

// Splits a body into parameters (digits and ';'), a name of '#' or '$' plus a letter, and the data
// after it. Example: "1;0$h" gives Params ["1","0"], Name "$h" and empty Data. "#v" gives no
// Params. One trailing ';' before the name is dropped, so "1;$y" yields ["1"], but inner empty
// fields such as "1;;2" stay as empty params. Any other character before the name makes parsing
// fail.
std::optional<TThermalDevice::TCommand> TThermalDevice::Parse(const QByteArray &Body)
{
    qsizetype i = 0;
    while (i < Body.size() && ((Body[i] >= '0' && Body[i] <= '9') || Body[i] == ';'))
        ++i;
    // At least the two name characters must follow the parameters.
    if (i + 2 > Body.size())
        return std::nullopt;
    const char kind = Body[i];
    const char letter = Body[i + 1];
    if ((kind != '#' && kind != '$') || !((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')))
        return std::nullopt;
    TCommand cmd;
    cmd.Name = Body.mid(i, 2);
    cmd.Data = Body.mid(i + 2);
    QByteArray params = Body.left(i);
    if (params.endsWith(';'))
        params.chop(1);
    if (!params.isEmpty())
        cmd.Params = params.split(';');
    return cmd;
}

// Only these commands skip the check code: "#v", "#s", and "$d" whose first parameter is 1.
bool TThermalDevice::IsQuery(const TCommand &Cmd)
{
    return Cmd.Name == "#v" || Cmd.Name == "#s" || (Cmd.Name == "$d" && Cmd.Params.value(0) == "1");
}

// The text goes through toLatin1, so characters outside Latin-1 cannot be carried in a reply.
QByteArray TThermalDevice::Answer(const QByteArray &Code, const QString &Text)
{
    return QByteArray("\x1bP", 2) + Code + "#X" + Text.toLatin1() + QByteArray("\x1b\\", 2);
}

// The first parse covers the whole body, check code included, only to tell whether it is a query.
// For any other command, the code is stripped and the rest parsed again, so handlers never see the
// code in Data. Either failure returns an empty reply and sets FLastError without running
// anything.
QByteArray TThermalDevice::Execute(const QByteArray &Body)
{
    const QString shown = TPrinterSimulator::Printable(Body);
    const auto cmd = Parse(Body);
    if (!cmd) {
        Log(QStringLiteral("not a command: ") + shown);
        FLastError = ErrUnknown;
        return {};
    }
    if (IsQuery(*cmd))
        return Query(*cmd);
    const auto stripped = StripCheckCode(Body);
    const auto real = stripped ? Parse(*stripped) : std::nullopt;
    if (!real) {
        Log(QStringLiteral("wrong check code: ") + shown);
        FLastError = ErrCheckCode;
        return {};
    }
    QByteArray answer;
    // The handler fills answer, but it is sent only when the code is zero. Queries never reach
    // here, so FLastError always describes the last checked command.
    const int code = Carry(QString::fromLatin1(real->Name), shown, [&] { return Run(*real, answer); });
    FLastError = code;
    Log(QStringLiteral("%1 -> error %2").arg(shown).arg(code));
    return code == 0 ? answer : QByteArray();
}

QByteArray TThermalDevice::Query(const TCommand &Cmd)
{
    if (Cmd.Name == "#v")
        return Answer("1", FVersion);
    if (Cmd.Name == "$d") {
        Log(QStringLiteral("drawer opened"));
        return {};
    }
    // For "#s" the first parameter picks the report; an unknown selector gives no reply.
    const QByteArray what = Cmd.Params.value(0);
    if (what == "23")
        return Answer("1", StatusAnswer());
    if (what == "50")
        return Answer("1", DocumentAnswer());
    if (what == "100") {
        const bool open = FDoc == TDoc::Receipt || FDoc == TDoc::Invoice;
        // Readers skip the first character and the delimiter after it, and
        // take the flag as the second field of the rest.
        return Answer("1", QStringLiteral("1;0;%1;%2;%3#").arg(open ? 1 : 0).arg(FLineCounter).arg(int(FDoc)));
    }
    if (what == "26") {
        // Selects the fiscal memory record that "27#s" returns.
        if (!Int(Cmd.Data.split('/').value(0), FSelectedRecord))
            FSelectedRecord = 0;
        // Selecting sends no reply. A non-numeric selector leaves FSelectedRecord at 0, which
        // RecordAnswer treats as out of range.
        return {};
    }
    if (what == "27") {
        // RecordAnswer chooses the reply code as well as the text.
        QByteArray code;
        const QString text = RecordAnswer(code);
        return Answer(code, text);
    }
    return {};
}

int TThermalDevice::Run(const TCommand &Cmd, QByteArray &Answer)
{
    const QByteArray &n = Cmd.Name;
    if (n == "#c") {
        // The clock reply gives the year minus 2000 and no zero padding on any field, unlike
        // StatusAnswer.
        const QDateTime t = Now();
        Answer = TThermalDevice::Answer("1", QStringLiteral("%1;%2;%3;%4;%5;%6")
                                                 .arg(t.date().year() - 2000).arg(t.date().month()).arg(t.date().day())
                                                 .arg(t.time().hour()).arg(t.time().minute()).arg(t.time().second()));
        return 0;
    }
    if (n == "#t") {
        Answer = TThermalDevice::Answer("1", FormatAmount(FCash));
        return 0;
    }
    if (n == "#e" || n == "$r") {
        int mode = 0;
        // Both commands take exactly one parameter in 0..3. The conditional picks the member:
        // FErrorMode for "#e", FRMode for "$r".
        if (Cmd.Params.size() != 1 || !Int(Cmd.Params[0], mode) || mode < 0 || mode > 3)
            return ErrParams;
        (n == "#e" ? FErrorMode : FRMode) = mode;
        return 0;
    }
    if (n == "$c")
        return SetClock(Cmd);
    if (n == "$h")
        return BeginDocument(Cmd);
    if (n == "$l")
        return SaleLine(Cmd);
    if (n == "$n")
        return Adjustment(Cmd);
    if (n == "$b")
        return Payment(Cmd);
    if (n == "$y")
        return CloseReceipt(Cmd);
    if (n == "$e")
        return CancelOrCloseInvoice(Cmd);
    if (n == "$z")
        return Extra(Cmd);
    if (n == "$d")
        return DrawerDisplayOrContainer(Cmd);
    if (n == "$w")
        return Form(Cmd);
    if (n == "$f")
        return Header(Cmd);
    if (n == "#r")
        return DailyReport();
    if (n == "#o")
        return PeriodicReport(Cmd);
    if (n == "#k")
        return ShiftReport(Cmd);
    if (n == "#i" || n == "#d")
        return CashMove(Cmd, n == "#i");
    if (n == "#p" || n == "#q")
        return Cashier(Cmd, n == "#p");
    // Any name not listed fails as an unknown command.
    return ErrUnknown;
}

// One parameter opens a receipt and eleven open an invoice. Any open document, including a form,
// is refused. Every failing check returns before FlushClosedReceipt and before FDoc changes, so a
// rejected command has no effect.
int TThermalDevice::BeginDocument(const TCommand &Cmd)
{
    if (FDoc != TDoc::None)
        return ErrInTransaction;
    TSaleDocument sale;
    if (Cmd.Params.size() == 1) {
        sale.Title = QStringLiteral("PARAGON FISKALNY");
        FlushClosedReceipt();
        FDoc = TDoc::Receipt;
    } else if (Cmd.Params.size() == 11) {
        // Nine texts, each ending in CR: number, buyer name, address, NIP,
        // due date, payment form, two empty lines and "#1". With a first
        // parameter 1 the buyer name comes last instead of second.
        const QList<QByteArray> t = Cmd.Data.split('\r');
        // Params[1] picks the layout. With "2", the name is t[1], and o = 1 shifts the address,
        // NIP, due date and payment form to t[2]..t[5]. With "1", those sit at t[1]..t[4] and the
        // name is t[8].
        const bool nameSecond = Cmd.Params[1] == "2";
        if (!nameSecond && Cmd.Params[1] != "1")
            return ErrParams;
        // Nine CR-terminated texts split into ten pieces, the last being whatever follows the
        // final CR.
        if (t.size() != 10 || t[0].trimmed().isEmpty())
            return ErrData;
        const int o = nameSecond ? 1 : 0;
        sale.Title = QStringLiteral("FAKTURA VAT ") + DeviceText(t[0]).trimmed();
        sale.Buyer << QStringLiteral("Nabywca: ") + DeviceText(nameSecond ? t[1] : t[8]).trimmed();
        if (!t[1 + o].trimmed().isEmpty())
            sale.Buyer << DeviceText(t[1 + o]).trimmed();
        if (!t[2 + o].trimmed().isEmpty())
            sale.Buyer << QStringLiteral("NIP: ") + DeviceText(t[2 + o]).trimmed();
        sale.Buyer << QStringLiteral("Termin płatności: ") + DeviceText(t[3 + o]).trimmed();
        sale.Buyer << QStringLiteral("Forma płatności: ") + DeviceText(t[4 + o]).trimmed();
        FlushClosedReceipt();
        FDoc = TDoc::Invoice;
    } else {
        return ErrParams;
    }
    FSale = sale;
    FPayments.clear();
    // The line counter restarts, so the first sale line of the new document must be numbered 1.
    FLineCounter = 0;
    return 0;
}

// The parameter is the line number: 0 voids earlier sales, and any other value must be exactly one
// more than FLineCounter. Once a payment has been sent with $b, no more lines are accepted.
int TThermalDevice::SaleLine(const TCommand &Cmd)
{
    if (FDoc != TDoc::Receipt && FDoc != TDoc::Invoice)
        return ErrNoTransaction;
    int number = 0;
    if (Cmd.Params.size() != 1 || !Int(Cmd.Params[0], number) || number < 0)
        return ErrParams;
    if (!FPayments.isEmpty())
        return ErrPaymentSent;
    // name CR quantity CR letter/price/value/
    const QList<QByteArray> parts = Cmd.Data.split('\r');
    if (parts.size() != 3)
        return ErrData;
    TSaleLine line;
    line.Name = DeviceText(parts[0]).trimmed();
    if (line.Name.isEmpty() || line.Name.size() > 40)
        return ErrName;
    const auto quantity = ParseQuantity(parts[1]);
    if (!quantity || quantity->Digits <= 0)
        return ErrQuantity;
    line.Quantity = quantity->Text;
    // Letter, price and value are required; extra fields, such as the empty one after the final
    // '/', are ignored.
    const QList<QByteArray> f = parts[2].split('/');
    if (f.size() < 3)
        return ErrData;
    // 'A' maps to 0. Anything but a single character gives -1 before the InUse check.
    const int letter = f[0].size() == 1 ? f[0][0] - 'A' : -1;
    if (!FTax.InUse(letter))
        return ErrRate;
    line.Letter = TTaxTable::Letter(letter);
    const auto price = ParseAmount(f[1]);
    if (!price || *price <= 0)
        return ErrPrice;
    line.Price = *price;
    const auto value = ParseAmount(f[2]);
    // The value must equal LineValue of the quantity and price exactly, so any rounding difference
    // on the sender's side fails with ErrValue.
    if (!value || *value != LineValue(*quantity, *price))
        return ErrValue;
    line.Value = *value;
    line.Void = number == 0;
    if (line.Void) {
        // A void takes back what was sold; no tax group may go below zero.
        std::int64_t sold = 0;
        for (const TSaleLine &l : FSale.Lines)
            if (l.Letter == line.Letter)
                sold += l.Void ? -l.Value : l.Value;
        // Example: sales of 1000 and a void of 300 in one letter leave 700, so a further void of
        // 800 fails while 700 passes.
        if (sold < line.Value)
            return ErrVoid;
    } else {
        if (number != FLineCounter + 1)
            return ErrLineNumber;
        FLineCounter = number;
    }
    FSale.Lines << line;
    return 0;
}

int TThermalDevice::Adjustment(const TCommand &Cmd)
{
    if (FDoc != TDoc::Receipt && FDoc != TDoc::Invoice)
        return ErrNoTransaction;
    int kind = 0;
    // Kind 1 is a discount and kind 2 a surcharge. The discount is stored with a negative sign and
    // the surcharge with a positive one.
    if (Cmd.Params.size() != 1 || !Int(Cmd.Params[0], kind) || (kind != 1 && kind != 2))
        return ErrParams;
    // name CR value/
    const QList<QByteArray> parts = Cmd.Data.split('\r');
    if (parts.size() != 2)
        return ErrData;
    const QString name = DeviceText(parts[0]).trimmed();
    if (name.isEmpty())
        return ErrName;
    const auto value = ParseAmount(parts[1].split('/').value(0));
    if (!value || *value <= 0)
        return ErrTotal;
    const bool discount = kind == 1;
    // A discount is checked against the total at the moment it is sent.
    if (discount && *value > FSale.Total())
        return ErrValue;
    FSale.Adjustments << TSaleAmount {(discount ? QStringLiteral("Rabat ") : QStringLiteral("Narzut ")) + name,
                                      discount ? -*value : *value};
    return 0;
}

int TThermalDevice::Payment(const TCommand &Cmd)
{
    if (FDoc != TDoc::Receipt && FDoc != TDoc::Invoice)
        return ErrNoTransaction;
    int kind = 0;
    // Only Params[1], the kind, is read, and it must be 0..9. Kind 0 counts as cash when
    // CloseReceipt falls back to these records.
    if (Cmd.Params.size() != 2 || !Int(Cmd.Params[1], kind) || kind < 0 || kind > 9)
        return ErrParams;
    // amount/name CR
    const QList<QByteArray> parts = Cmd.Data.split('\r');
    const qsizetype slash = parts[0].indexOf('/');
    // Exactly one CR must be present, so the split yields the field and an empty remainder, and
    // the field needs a '/' between amount and name.
    if (parts.size() != 2 || slash < 0)
        return ErrData;
    const auto amount = ParseAmount(parts[0].left(slash));
    if (!amount || *amount <= 0)
        return ErrPaid;
    // A payment without a name prints under its kind's own name, as the
    // shell sends cash with no name at all.
    QString name = DeviceText(parts[0].mid(slash + 1)).trimmed();
    if (name.isEmpty())
        name = kind == 0 ? QStringLiteral("Gotówka") : QStringLiteral("Płatność");
    FPayments << TPaymentRecord {kind, {name, *amount}};
    return 0;
}

// Only a receipt closes here; invoices close through $e mode 1.
int TThermalDevice::CloseReceipt(const TCommand &Cmd)
{
    if (FDoc == TDoc::None)
        return ErrNotStarted;
    if (FDoc != TDoc::Receipt)
        return ErrWrongMode;
    // Parameters: 0;3;1;0;0;issued;returned;0;payments;change;paid;kind...
    const QList<QByteArray> &p = Cmd.Params;
    int issued = 0;
    int returned = 0;
    int payments = 0;
    // Example: payments = 2 requires exactly 13 parameters, with the two kinds at positions 11 and
    // 12.
    if (p.size() < 11 || !Int(p[5], issued) || !Int(p[6], returned) || !Int(p[8], payments)
        || issued < 0 || returned < 0 || payments < 0 || p.size() != 11 + payments)
        return ErrParams;
    QList<int> kinds;
    for (int i = 0; i < payments; ++i) {
        int kind = 0;
        if (!Int(p[11 + i], kind))
            return ErrParams;
        kinds << kind;
    }
    // Texts: checkout, cashier (or NIP), "0", payment names, two lines per
    // container; then the amounts: total/0/0/paid/payments.../change/containers.../
    const QList<QByteArray> texts = Cmd.Data.split('\r');
    const int containers = issued + returned;
    // Example: 2 payments with one issued and one returned container need 3 + 2 + 4 + 1 = 10
    // CR-separated pieces, the last holding the slash-separated amounts.
    if (texts.size() != 3 + payments + 2 * containers + 1)
        return ErrData;
    const QList<QByteArray> amounts = texts.last().split('/');
    // The total is at index 0, the payment amounts start at index 4, and the change directly
    // follows them.
    if (amounts.size() < 4 + payments + 1 + containers)
        return ErrAmounts;
    const auto total = ParseAmount(amounts[0]);
    // The total sent must match FSale.Total() exactly.
    if (!total || *total != FSale.Total())
        return ErrTotal;
    QList<TSaleAmount> paid;
    std::int64_t cash = 0;
    for (int i = 0; i < payments; ++i) {
        const auto amount = ParseAmount(amounts[4 + i]);
        if (!amount)
            return ErrAmounts;
        paid << TSaleAmount {DeviceText(texts[3 + i]).trimmed(), *amount};
        if (kinds[i] == 0)
            cash += *amount;
    }
    const auto change = ParseAmount(amounts[4 + payments]);
    if (!change)
        return ErrAmounts;

    // Payments listed in the close command take precedence, then those sent earlier with $b.
    // Otherwise one cash payment of exactly what is due is assumed, so a close with no payment
    // data always passes the coverage check.
    if (paid.isEmpty()) {
        for (const TPaymentRecord &r : FPayments) {
            paid << r.Amount;
            if (r.Kind == 0)
                cash += r.Amount.Value;
        }
    }
    const std::int64_t due = *total + FSale.DepositsTotal();
    if (paid.isEmpty()) {
        paid << TSaleAmount {QStringLiteral("Gotówka"), due};
        cash = paid.front().Value;
    }
    // Payment forms must cover what is due; the receipt stays open.
    std::int64_t paidSum = 0;
    for (const TSaleAmount &a : paid)
        paidSum += a.Value;
    if (paidSum < due)
        return ErrPaidShort;
    FSale.Payments = paid;
    // A negative change is stored as zero. FCash grows by cash-kind payments minus change, so
    // non-cash payments leave the till balance unchanged.
    FSale.Change = std::max<std::int64_t>(*change, 0);
    FSale.Checkout = DeviceText(texts[0]).trimmed();
    FSale.Cashier = DeviceText(texts[1]).trimmed();
    // The receipt number advances only on a successful close. StatusAnswer and DocumentAnswer
    // report it.
    FSale.Number = QString::number(++FReceiptNumber);
    FCash += cash - FSale.Change;
    AddSales(FSale);
    ++FDay.Receipts;
    ++FShiftReceipts;
    FLastDocKind = 1;
    FLastDocNumber = FReceiptNumber;
    FLastDocLines = int(FSale.Lines.size());
    FLastDocTime = Now();
    FDoc = TDoc::None;
    FPayments.clear();
    // Devices of the Elzab family take their closing lines before the
    // close, so nothing more comes for this receipt.
    if (FVersion.contains(QStringLiteral("elzab"), Qt::CaseInsensitive)) {
        PrintSale(FSale, FLastDocTime);
    } else {
        // The receipt is held so that footer lines sent afterwards with $z 20;30 or 20;25 can
        // still be added. The next command that calls FlushClosedReceipt prints it, or the
        // destructor does.
        FClosedReceipt = FSale;
        FClosedAt = FLastDocTime;
    }
    FSale = TSaleDocument();
    return 0;
}

// Mode 0 cancels whatever is open. A form is dropped without printing, and nothing open is
// accepted as a no-op. A receipt or invoice prints as cancelled, with its total added to the day's
// cancelled value and no document number used. Mode 1 closes an invoice.
int TThermalDevice::CancelOrCloseInvoice(const TCommand &Cmd)
{
    int mode = 0;
    if (Cmd.Params.isEmpty() || !Int(Cmd.Params[0], mode))
        return ErrParams;
    if (mode == 0) {
        if (FDoc == TDoc::Form) {
            FDoc = TDoc::None;
            return 0;
        }
        if (FDoc == TDoc::None)
            return 0;
        FSale.Cancelled = true;
        ++FDay.Cancelled;
        FDay.CancelledValue += FSale.Total();
        FSale.Cashier = FCashier;
        FSale.Checkout = FCheckout;
        PrintSale(FSale, Now());
        FDoc = TDoc::None;
        FSale = TSaleDocument();
        FPayments.clear();
        return 0;
    }
    if (mode != 1)
        return ErrParams;
    if (FDoc == TDoc::None)
        return ErrNotStarted;
    if (FDoc != TDoc::Invoice)
        return ErrWrongMode;
    // CR cash/total/
    QByteArray data = Cmd.Data;
    // One leading CR is removed so the fields parse as "cash/total/".
    if (data.startsWith('\r'))
        data.remove(0, 1);
    const QList<QByteArray> f = data.split('/');
    const auto cash = f.size() >= 2 ? ParseAmount(f[0]) : std::nullopt;
    const auto total = f.size() >= 2 ? ParseAmount(f[1]) : std::nullopt;
    if (!cash || !total)
        return ErrAmounts;
    if (*total != FSale.Total())
        return ErrTotal;
    std::int64_t paidSum = 0;
    for (const TPaymentRecord &r : FPayments) {
        FSale.Payments << r.Amount;
        paidSum += r.Amount.Value;
    }
    // Without $b payments, a positive cash field becomes the only payment. With neither, the
    // invoice has no payment lines and zero change.
    if (FSale.Payments.isEmpty() && *cash > 0) {
        FSale.Payments << TSaleAmount {QStringLiteral("Gotówka"), *cash};
        paidSum = *cash;
    }
    // Example: payments of 5000 against a total of 4200 give change 800; a shortfall gives 0, not
    // a negative change.
    FSale.Change = FSale.Payments.isEmpty() ? 0 : std::max<std::int64_t>(paidSum - *total, 0);
    FSale.Cashier = FCashier;
    FSale.Checkout = FCheckout;
    FSale.Number = QString::number(++FInvoiceNumber);
    // Only the command's cash field feeds FCash, whatever kinds the $b payments had.
    FCash += *cash - FSale.Change;
    AddSales(FSale);
    ++FDay.Invoices;
    FLastDocKind = 2;
    FLastDocNumber = FInvoiceNumber;
    FLastDocLines = int(FSale.Lines.size());
    FLastDocTime = Now();
    PrintSale(FSale, FLastDocTime);
    FDoc = TDoc::None;
    FSale = TSaleDocument();
    FPayments.clear();
    return 0;
}

// Dispatches on the joined parameters. "28;0" prints a held receipt, "12" is accepted with no
// effect, "100;1" adds the buyer NIP to an open receipt, and "20;30" or "20;25" add a footer line.
// Only the first CR-separated data field is used as text.
int TThermalDevice::Extra(const TCommand &Cmd)
{
    const QByteArray p = Cmd.Params.join(';');
    if (p == "28;0") {
        FlushClosedReceipt();
        return 0;
    }
    if (p == "12")
        return 0;
    const QString text = DeviceText(Cmd.Data.split('\r').value(0));
    if (p == "100;1") {
        if (FDoc != TDoc::Receipt)
            return ErrNoTransaction;
        if (text.trimmed().isEmpty())
            return ErrBuyerNip;
        FSale.Buyer << QStringLiteral("NIP nabywcy: ") + text.trimmed();
        return 0;
    }
    if (p == "20;30" || p == "20;25") {
        // A held closed receipt takes priority over an open document, so footer lines sent right
        // after a close land on the receipt just closed.
        TSaleDocument *target = FClosedReceipt ? &*FClosedReceipt
                              : (FDoc == TDoc::Receipt || FDoc == TDoc::Invoice) ? &FSale : nullptr;
        if (!target)
            return ErrNoTransaction;
        target->Footer << text;
        return 0;
    }
    return ErrExtraLine;
}

// Parameters 1 (drawer) and 2 (display) are only logged and work in any state. The deposit kinds
// 6, 10, 7 and 11 need an open receipt or invoice.
int TThermalDevice::DrawerDisplayOrContainer(const TCommand &Cmd)
{
    int what = 0;
    if (Cmd.Params.size() != 1 || !Int(Cmd.Params[0], what))
        return ErrParams;
    if (what == 1) {
        Log(QStringLiteral("drawer opened"));
        return 0;
    }
    if (what == 2) {
        Log(QStringLiteral("display: ") + DeviceText(Cmd.Data));
        return 0;
    }
    int sign = 0;
    QString name;
    switch (what) {
    case 6: sign = 1; name = QStringLiteral("Kaucja pobrana"); break;
    case 10: sign = -1; name = QStringLiteral("Anulowanie kaucji pobranej"); break;
    case 7: sign = -1; name = QStringLiteral("Kaucja zwrócona"); break;
    case 11: sign = 1; name = QStringLiteral("Anulowanie kaucji zwróconej"); break;
    default: return ErrParams;
    }
    if (FDoc != TDoc::Receipt && FDoc != TDoc::Invoice)
        return ErrNoTransaction;
    // price/ CR quantity CR
    const QList<QByteArray> parts = Cmd.Data.split('\r');
    if (parts.size() < 2)
        return ErrData;
    const auto price = ParseAmount(parts[0].split('/').value(0));
    if (!price || *price <= 0)
        return ErrPrice;
    const auto quantity = ParseQuantity(parts[1]);
    if (!quantity || quantity->Digits <= 0)
        return ErrQuantity;
    // The description embeds the quantity text and formatted price; the stored value is LineValue
    // times the sign chosen above.
    FSale.Deposits << TSaleAmount {QStringLiteral("%1 %2 x %3").arg(name, quantity->Text, FormatAmount(*price)),
                                   sign * LineValue(*quantity, *price)};
    return 0;
}

// Mode 0 opens a non-fiscal form with the code in Params[1]. Mode 1 prints a page marked
// non-fiscal naming that code, then closes the form.
int TThermalDevice::Form(const TCommand &Cmd)
{
    int mode = 0;
    if (Cmd.Params.isEmpty() || !Int(Cmd.Params[0], mode))
        return ErrParams;
    if (mode == 0) {
        if (FDoc != TDoc::None)
            return ErrInTransaction;
        if (Cmd.Params.size() != 2 || !Int(Cmd.Params[1], FFormCode))
            return ErrParams;
        FlushClosedReceipt();
        FDoc = TDoc::Form;
        return 0;
    }
    if (mode != 1)
        return ErrParams;
    if (FDoc != TDoc::Form)
        return ErrWrongMode;
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(QStringLiteral("NIEFISKALNY"));
    doc.Text(QStringLiteral("Wydruk niefiskalny, formularz nr %1").arg(FFormCode));
    doc.Center(QStringLiteral("NIEFISKALNY"));
    FPaper.Print(doc);
    FDoc = TDoc::None;
    return 0;
}

// Replaces the receipt header; this is allowed only when no document is open.
int TThermalDevice::Header(const TCommand &Cmd)
{
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    if (Cmd.Params.size() != 1)
        return ErrParams;
    // Lines ending in CR LF, then the byte 255.
    if (!Cmd.Data.endsWith('\xff'))
        return ErrData;
    // Example: "AB\r\nCD\r\n" followed by byte 255 splits into ["AB","CD",""], and the empty last
    // element left by the final CR LF is dropped.
    QStringList lines = DeviceText(Cmd.Data.chopped(1)).split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    bool blank = true;
    for (const QString &l : lines) {
        if (l.size() > 40)
            return ErrHeader;
        blank = blank && l.trimmed().isEmpty();
    }
    // At most ten lines, each of at most 40 characters, and at least one not blank.
    if (blank || lines.size() > 10)
        return ErrHeader;
    FlushClosedReceipt();
    FHeader = lines;
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(QStringLiteral("NOWY NAGŁÓWEK"));
    FPaper.Print(doc);
    return 0;
}

// The report number is one more than the stored code-10 records. The day's totals are copied into
// fiscal memory, printed, and then FDay restarts.
int TThermalDevice::DailyReport()
{
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    FlushClosedReceipt();
    TRecord r = FDay;
    r.Code = 10;
    r.When = Now();
    r.Number = 1 + int(std::count_if(FMemory.begin(), FMemory.end(), [](const TRecord &m) { return m.Code == 10; }));
    FMemory << r;
    TPaperDocument doc = NewPrintout(r.When);
    doc.Center(QStringLiteral("RAPORT FISKALNY DOBOWY"));
    doc.Row(QStringLiteral("Numer raportu"), QString::number(r.Number));
    doc.Rule();
    PrintTaxTotals(doc, r.Sales, FTax);
    doc.Row(QStringLiteral("Paragony"), QString::number(r.Receipts));
    doc.Row(QStringLiteral("Faktury"), QString::number(r.Invoices));
    doc.Row(QStringLiteral("Paragony anulowane"), QString::number(r.Cancelled));
    doc.Row(QStringLiteral("Wartość anulowanych"), FormatAmount(r.CancelledValue));
    FPaper.Print(doc);
    // FDay restarts from a default TRecord; FCash and the shift counters carry over.
    FDay = TRecord();
    return 0;
}

// Six parameters give the from and to dates as year offset from 2000, month and day; extra
// parameters are ignored. It sums the daily reports dated within the range, both ends included.
int TThermalDevice::PeriodicReport(const TCommand &Cmd)
{
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    int v[6] = {};
    if (Cmd.Params.size() < 6)
        return ErrParams;
    for (int i = 0; i < 6; ++i)
        if (!Int(Cmd.Params[i], v[i]))
            return ErrParams;
    const QDate from(2000 + v[0], v[1], v[2]);
    const QDate to(2000 + v[3], v[4], v[5]);
    if (!from.isValid() || !to.isValid() || from > to)
        return ErrReportRange;
    FlushClosedReceipt();
    std::array<std::int64_t, Letters> sales {};
    int reports = 0;
    int receipts = 0;
    for (const TRecord &r : FMemory) {
        if (r.Code != 10 || r.When.date() < from || r.When.date() > to)
            continue;
        ++reports;
        receipts += r.Receipts;
        for (int i = 0; i < Letters; ++i)
            sales[i] += r.Sales[i];
    }
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(QStringLiteral("RAPORT FISKALNY OKRESOWY"));
    doc.Row(QStringLiteral("od %1").arg(from.toString(Qt::ISODate)), QStringLiteral("do %1").arg(to.toString(Qt::ISODate)));
    doc.Rule();
    PrintTaxTotals(doc, sales, FTax);
    doc.Row(QStringLiteral("Raporty dobowe"), QString::number(reports));
    doc.Row(QStringLiteral("Paragony"), QString::number(receipts));
    FPaper.Print(doc);
    return 0;
}

// Mode 0 prints the shift counters and then zeroes them; mode 23 prints them without resetting.
// FCash is printed but never reset here.
int TThermalDevice::ShiftReport(const TCommand &Cmd)
{
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    int mode = 0;
    if (Cmd.Params.size() != 1 || !Int(Cmd.Params[0], mode) || (mode != 0 && mode != 23))
        return ErrParams;
    // shift name CR cashier CR checkout CR
    const QList<QByteArray> parts = Cmd.Data.split('\r');
    if (parts.size() < 3)
        return ErrData;
    FlushClosedReceipt();
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(QStringLiteral("RAPORT ZMIANOWY"));
    doc.Row(QStringLiteral("Zmiana"), DeviceText(parts[0]).trimmed());
    doc.Row(QStringLiteral("Kasjer"), DeviceText(parts[1]).trimmed());
    doc.Row(QStringLiteral("Kasa"), DeviceText(parts[2]).trimmed());
    doc.Row(QStringLiteral("Paragony"), QString::number(FShiftReceipts));
    doc.Row(QStringLiteral("Sprzedaż"), FormatAmount(FShiftSales));
    doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
    if (mode == 0) {
        doc.Text(QStringLiteral("Liczniki zmiany wyzerowane"));
        FShiftReceipts = 0;
        FShiftSales = 0;
    }
    FPaper.Print(doc);
    return 0;
}

int TThermalDevice::CashMove(const TCommand &Cmd, bool In)
{
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    const auto amount = ParseAmount(Cmd.Data.split('/').value(0));
    if (!amount || *amount <= 0)
        return ErrCashAmount;
    // A payout larger than FCash is refused; a payout of exactly FCash leaves zero.
    if (!In && *amount > FCash)
        return ErrCashNegative;
    FlushClosedReceipt();
    FCash += In ? *amount : -*amount;
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(In ? QStringLiteral("WPŁATA DO KASY") : QStringLiteral("WYPŁATA Z KASY"));
    doc.Row(QStringLiteral("Kwota"), FormatAmount(*amount));
    doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
    FPaper.Print(doc);
    return 0;
}

// A login stores the cashier and checkout that cancelled receipts and closed invoices print. A
// logout clears only the cashier and keeps the checkout. Receipts closed with $y take these names
// from the close command instead.
int TThermalDevice::Cashier(const TCommand &Cmd, bool Login)
{
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    // cashier CR checkout CR
    const QList<QByteArray> parts = Cmd.Data.split('\r');
    if (parts.size() < 2)
        return ErrData;
    const QString cashier = DeviceText(parts[0]).trimmed();
    const QString checkout = DeviceText(parts[1]).trimmed();
    if (cashier.isEmpty() || cashier.size() > 32)
        return ErrCashier;
    FlushClosedReceipt();
    TPaperDocument doc = NewPrintout(Now());
    if (Login) {
        FCashier = cashier;
        FCheckout = checkout;
        doc.Center(QStringLiteral("ZALOGOWANO KASJERA"));
    } else {
        FCashier.clear();
        doc.Center(QStringLiteral("WYLOGOWANO KASJERA"));
    }
    doc.Row(QStringLiteral("Kasjer"), cashier);
    doc.Row(QStringLiteral("Kasa"), checkout);
    FPaper.Print(doc);
    return 0;
}

// Stores only an offset in seconds between the requested time and the current local time in
// FClockOffset.
int TThermalDevice::SetClock(const TCommand &Cmd)
{
    if (FDoc != TDoc::None)
        return ErrWrongMode;
    int v[6] = {};
    if (Cmd.Params.size() != 6)
        return ErrParams;
    for (int i = 0; i < 6; ++i)
        if (!Int(Cmd.Params[i], v[i]))
            return ErrParams;
    // A year field n below 100 means 2000 + n; larger values are used as full years.
    const QDateTime t(QDate(v[0] < 100 ? 2000 + v[0] : v[0], v[1], v[2]), QTime(v[3], v[4], v[5]));
    if (!t.isValid())
        return ErrData;
    FClockOffset = QDateTime::currentDateTime().secsTo(t);
    return 0;
}

// Prints r / 100 and r % 100 as two digits each, so 2300 gives "23.00", or "23,00" when
// FCommaRates is set, and 500 gives "05.00".
QString TThermalDevice::RateText(int Letter) const
{
    const int r = FTax.Rates[Letter];
    return Two(r / 100) + (FCommaRates ? u',' : u'.') + Two(r % 100);
}

// The second and fourth fields are fixed at 1 and 0. The per-letter sales come from FDay, so they
// restart after each daily report.
QString TThermalDevice::StatusAnswer() const
{
    // error;fiscal;transaction;0;error mode;yy;mm;dd / rates A-G / receipts /
    // sales A-G since the daily report / cash / unique number
    const QDate d = Now().date();
    const bool open = FDoc == TDoc::Receipt || FDoc == TDoc::Invoice;
    QStringList head {QString::number(FLastError), QStringLiteral("1"), QString::number(open ? 1 : 0),
                      QStringLiteral("0"), QString::number(FErrorMode), Two(d.year() % 100), Two(d.month()),
                      Two(d.day())};
    QStringList rest;
    for (int i = 0; i < Letters; ++i)
        rest << RateText(i);
    rest << QString::number(FReceiptNumber);
    for (int i = 0; i < Letters; ++i)
        rest << FormatAmount(FDay.Sales[i]);
    rest << FormatAmount(FCash) << FUniqueNumber;
    return head.join(u';') + u'/' + rest.join(u'/');
}

// Before any document has closed, FLastDocTime is invalid and the current time is used.
// CloseReceipt sets the kind to 1 and an invoice close sets it to 2.
QString TThermalDevice::DocumentAnswer() const
{
    // kind;receipts;invoices;error;yyyy/mm/dd/hh/mm/ss/lines/number/
    const QDateTime t = FLastDocTime.isValid() ? FLastDocTime : Now();
    return QStringLiteral("%1;%2;%3;%4;%5/%6/%7/%8/%9/%10/%11/%12/")
        .arg(FLastDocKind).arg(FReceiptNumber).arg(FInvoiceNumber).arg(FLastError)
        .arg(t.date().year()).arg(Two(t.date().month())).arg(Two(t.date().day()))
        .arg(Two(t.time().hour())).arg(Two(t.time().minute())).arg(Two(t.time().second()))
        .arg(FLastDocLines).arg(FLastDocNumber);
}

// FSelectedRecord is 1-based, so 1 is the set-up record written by the constructor. Any value out
// of range yields reply code 25 and empty text.
QString TThermalDevice::RecordAnswer(QByteArray &Code) const
{
    if (FSelectedRecord < 1 || FSelectedRecord > FMemory.size()) {
        Code = "25";
        return {};
    }
    const TRecord &r = FMemory[FSelectedRecord - 1];
    const QString when = QStringLiteral("%1;%2;%3;%4;%5;%6")
                             .arg(r.When.date().year()).arg(Two(r.When.date().month())).arg(Two(r.When.date().day()))
                             .arg(Two(r.When.time().hour())).arg(Two(r.When.time().minute()))
                             .arg(Two(r.When.time().second()));
    QStringList amounts;
    // Daily reports give counters and per-letter sales. Other records, such as the set-up record,
    // give the current tax rates rather than values stored in the record.
    if (r.Code == 10) {
        // date;receipts;cancelled;report number;cancelled value in grosze / sales A-G /
        Code = "10";
        for (std::int64_t s : r.Sales)
            amounts << FormatAmount(s);
        return QStringLiteral("%1;%2;%3;%4;%5/").arg(when).arg(r.Receipts).arg(r.Cancelled).arg(r.Number)
                   .arg(r.CancelledValue)
            + amounts.join(u'/') + u'/';
    }
    Code = QByteArray::number(r.Code);
    for (int i = 0; i < Letters; ++i)
        amounts << RateText(i);
    return when + u'/' + amounts.join(u'/') + u'/';
}

// Prints the held receipt with its close time, not the flush time, then clears it so it prints at
// most once.
void TThermalDevice::FlushClosedReceipt()
{
    if (!FClosedReceipt)
        return;
    PrintSale(*FClosedReceipt, FClosedAt);
    FClosedReceipt.reset();
}

// Letter keys map 'A' to index 0 of FDay.Sales. The shift counter adds Total() rather than the
// per-letter sums.
void TThermalDevice::AddSales(const TSaleDocument &Sale)
{
    const auto sales = Sale.LetterTotals();
    for (auto it = sales.begin(); it != sales.end(); ++it)
        FDay.Sales[it.key().unicode() - u'A'] += it.value();
    FShiftSales += Sale.Total();
}

// A one-line diagnostic summary. It names int(FDoc) through a four-entry table and counts code-10
// records the way DailyReport numbers them.
QString TThermalDevice::Status() const
{
    static const char *docs[] = {"none", "receipt", "invoice", "form"};
    return QStringLiteral("protocol=%1 document=%2 lines=%3 receipt=%4 invoice=%5 last_number=%6 cash=%7 "
                          "error=%8 reports=%9 printed=%10")
        .arg(Protocol(), QLatin1String(docs[int(FDoc)]))
        .arg(FLineCounter).arg(FReceiptNumber).arg(FInvoiceNumber).arg(FLastDocNumber)
        .arg(FormatAmount(FCash)).arg(FLastError)
        .arg(std::count_if(FMemory.begin(), FMemory.end(), [](const TRecord &m) { return m.Code == 10; }))
        .arg(FPaper.Printed());
}
