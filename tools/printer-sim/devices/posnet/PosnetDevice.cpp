/*
 * Simulates a Posnet fiscal printer. Take cuts a frame out of the incoming bytes. Execute parses
 * it and dispatches by mnemonic, through the Commands table, to a member handler; each handler
 * reads typed parameters from TPosnetArgs and appends answer fields. A handler refuses by throwing
 * TPosnetFailure, which Execute turns into the error code of the answer and into FLastError. The
 * handlers in this file that check device state do so only after reading their parameters, so a
 * malformed parameter is reported before an open transaction.
 */
#include "devices/posnet/PosnetDevice.h"

#include "devices/posnet/PosnetArgs.h"
#include "devices/posnet/PosnetErrors.h"
#include "sim/Money.h"
#include "sim/PrinterSimulator.h"

namespace {

constexpr char Stx = 2;
constexpr char Etx = 3;

// The printed lines of a header: lines end at LF; "&&" prints "&", any
// other character behind "&" is a format mark and is not printed.
QStringList HeaderLines(const QString &Text)
{
    QStringList lines;
    for (const QString &raw : Text.split(u'\n')) {
        QString line;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'&') {
                if (i + 1 < raw.size() && raw[i + 1] == u'&')
                    line += u'&';
                // Skips the character after "&", which is either the second "&" of a pair or a
                // format mark; a "&" at the very end of a line is simply dropped.
                ++i;
            } else if (raw[i] != u'\r') {
                line += raw[i];
            }
        }
        // A line that is blank once its marks are removed is not kept; the others are trimmed.
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

} // namespace

TPosnetDevice::TPosnetDevice(TPaperRoll &Paper)
    : TFiscalSimDevice(Paper, QStringLiteral("POSNET SIM ONLINE"), QStringLiteral("SIM87654321"), true),
      FHeaderText(QStringLiteral("&c&1SYMULATOR DRUKARKI FISKALNEJ&1"))
{
    FHeader = HeaderLines(FHeaderText);
}

TPosnetDevice::~TPosnetDevice()
{
    PrintClosed();
}

QString TPosnetDevice::Protocol() const
{
    return QStringLiteral("posnet");
}

std::optional<QByteArray> TPosnetDevice::Take(QByteArray &Pending)
{
    const auto frame = TakeFrame(Pending, QByteArray(1, Stx), QByteArray(1, Etx), QStringLiteral("frame"));
    if (!frame)
        return std::nullopt;
    // mid(1) drops the first byte, the STX, before the content is parsed.
    return Execute(frame->mid(1));
}

const QHash<QByteArray, TPosnetDevice::TCommand> &TPosnetDevice::Commands()
{
    // prncancel and trcancel both map to Cancel.
    static const QHash<QByteArray, TCommand> commands {
        {"sid", &TPosnetDevice::Sid},
        {"vatget", &TPosnetDevice::VatGet},
        {"strns", &TPosnetDevice::TransactionState},
        {"scnt", &TPosnetDevice::Counters},
        {"rtcget", &TPosnetDevice::ClockGet},
        {"rtcset", &TPosnetDevice::ClockSet},
        {"scashstate", &TPosnetDevice::CashState},
        {"hdrget", &TPosnetDevice::HeaderGet},
        {"hdrset", &TPosnetDevice::HeaderSet},
        {"discounttypeset", &TPosnetDevice::DiscountTypeSet},
        {"ftrcfg", &TPosnetDevice::FooterConfig},
        {"login", &TPosnetDevice::Login},
        {"logout", &TPosnetDevice::Logout},
        {"opendrwr", &TPosnetDevice::Drawer},
        {"dsptxtline", &TPosnetDevice::DisplayLine},
        {"cash", &TPosnetDevice::Cash},
        {"dailyrep", &TPosnetDevice::DailyReport},
        {"monthlyrep", &TPosnetDevice::MonthlyReport},
        {"periodicrepbydates", &TPosnetDevice::PeriodicReport},
        {"shiftrep", &TPosnetDevice::ShiftReport},
        {"fmrecrd", &TPosnetDevice::MemoryRecord},
        {"formstart", &TPosnetDevice::FormStart},
        {"formend", &TPosnetDevice::FormEnd},
        {"trinit", &TPosnetDevice::Begin},
        {"trfvinit", &TPosnetDevice::InvoiceBegin},
        {"trfvnumber", &TPosnetDevice::InvoiceNumber},
        {"trfvbuyer", &TPosnetDevice::InvoiceBuyer},
        {"trfvfreedata", &TPosnetDevice::InvoiceFreeData},
        {"trline", &TPosnetDevice::Line},
        {"trnipset", &TPosnetDevice::NipSet},
        {"trdiscntbill", &TPosnetDevice::DiscountBill},
        {"trpackinit", &TPosnetDevice::PacksBegin},
        {"trpack", &TPosnetDevice::Pack},
        {"trpayment", &TPosnetDevice::Payment},
        {"trend", &TPosnetDevice::End},
        {"trftrln", &TPosnetDevice::FooterLine},
        {"trftrend", &TPosnetDevice::FooterEnd},
        {"prncancel", &TPosnetDevice::Cancel},
        {"trcancel", &TPosnetDevice::Cancel},
    };
    return commands;
}

void TPosnetDevice::Refuse(int Code)
{
    throw TPosnetFailure {Code, {}};
}

QByteArray TPosnetDevice::Execute(const QByteArray &Content)
{
    const QString shown = TPrinterSimulator::Printable(Content);
    TPosnetRequest request;
    TPosnetFailure failure;
    TPosnetFields out;
    // The checks run in order: a parse failure, then an immediate "!" command, then an unknown
    // mnemonic; only after all of them does a handler run.
    if (const auto broken = PosnetFrame::Parse(Content, request)) {
        failure = *broken;
    } else if (request.Name.startsWith('!')) {
        // Only status commands run at once, and none of them is served.
        failure.Code = PosnetFrame::ImmediateForbidden;
    } else if (!Commands().contains(request.Name)) {
        failure.Code = PosnetFrame::CommandUnknown;
    } else {
        const TCommand command = Commands().value(request.Name);
        // Only TPosnetFailure is caught. The lambda returns 0 or the failure's code, and it keeps
        // the whole failure, parameter name included, for the refusal below.
        failure.Code = Carry(QString::fromLatin1(request.Name), shown, [&] {
            try {
                (this->*command)(TPosnetArgs(request, FCodePage), out);
                return 0;
            } catch (const TPosnetFailure &F) {
                failure = F;
                return F.Code;
            }
        });
    }
    // FLastError is set on every command, and back to 0 on success.
    FLastError = failure.Code;
    Log(QStringLiteral("%1 -> error %2").arg(shown).arg(failure.Code));
    if (failure.Code == 0)
        return PosnetFrame::Answer(request, out);
    // The last argument tells Refusal whether the mnemonic is one of the served commands.
    return PosnetFrame::Refusal(request, failure, Commands().contains(request.Name));
}

void TPosnetDevice::RequireNoTransaction() const
{
    // Open() does not count a settlement of containers, so Packs is checked on its own here.
    if (Open() || FDoc == TDoc::Packs)
        Refuse(PosnetError::InTransaction);
}

void TPosnetDevice::Sid(const TPosnetArgs &, TPosnetFields &Out)
{
    Out << TPosnetFields::value_type("nm", EncodePosnetText(FVersion, FCodePage))
        << TPosnetFields::value_type("vr", EncodePosnetText(FRelease, FCodePage));
}

QString TPosnetDevice::RateText(int Letter) const
{
    // Always with a comma; 100,00 marks a tax-free letter, 101,00 one not in use.
    return FormatAmount(FTax.Rates[Letter], u',');
}

void TPosnetDevice::VatGet(const TPosnetArgs &, TPosnetFields &Out)
{
    for (int i = 0; i < TTaxTable::Letters; ++i)
        Out.append({QByteArray("v") + char('a' + i), RateText(i).toLatin1()});
}

void TPosnetDevice::TransactionState(const TPosnetArgs &, TPosnetFields &Out)
{
    // An open document overrides the kind of the last document printed.
    int kind = FLastKind;
    if (FDoc == TDoc::Receipt)
        kind = FBlockMode ? 17 : 16;
    else if (FDoc == TDoc::Invoice)
        kind = 33;
    else if (FDoc == TDoc::Packs)
        kind = 48;
    // to is "1" while any document is open, a settlement of containers included.
    Out.append({"to", QByteArray(FDoc == TDoc::None ? "0" : "1")});
    Out.append({"ts", QByteArray::number(kind)});
    const auto sales = FSale.LetterTotals();
    for (int i = 0; i < TTaxTable::Letters; ++i)
        Out.append({QByteArray("v") + char('a' + i), QByteArray::number(qlonglong(sales.value(TTaxTable::Letter(i))))});
    std::int64_t issued = 0, returned = 0, paid = 0, change = 0;
    for (const TSaleAmount &d : FSale.Deposits)
        (d.Value > 0 ? issued : returned) += std::llabs(d.Value);
    for (const TPayment &p : FPayments)
        (p.Change ? change : paid) += p.Amount;
    Out.append({"pp", QByteArray::number(qlonglong(issued))});
    Out.append({"pm", QByteArray::number(qlonglong(returned))});
    Out.append({"re", QByteArray::number(qlonglong(change))});
    Out.append({"fp", QByteArray::number(qlonglong(paid))});
    // fe is "1" while an ended receipt is still waiting for the end of its footer.
    Out.append({"fe", QByteArray(FClosed ? "1" : "0")});
}

void TPosnetDevice::Counters(const TPosnetArgs &, TPosnetFields &Out)
{
    // rd is the number of day records kept in FMemory.
    Out.append({"rd", QByteArray::number(FMemory.size())});
    Out.append({"hn", QByteArray::number(FPrintouts)});
    Out.append({"bn", QByteArray::number(FReceipts)});
    Out.append({"fn", QByteArray::number(FInvoices)});
    Out.append({"nu", EncodePosnetText(FUniqueNumber, FCodePage)});
    Out.append({"bc", QByteArray::number(FCancelledReceipts)});
    Out.append({"bt", QByteArray::number(FReceipts)});
    Out.append({"fc", QByteArray::number(FCancelledInvoices)});
}

void TPosnetDevice::ClockGet(const TPosnetArgs &, TPosnetFields &Out)
{
    const QDateTime now = Now();
    Out.append({"da", PosnetDateTime(now)});
    Out.append({"tm", PosnetIsoDateTime(now)});
}

void TPosnetDevice::ClockSet(const TPosnetArgs &Args, TPosnetFields &)
{
    const QDateTime t = Args.DateTime("da");
    // st is read only so that a malformed value refuses the command; the value itself is not used.
    Args.Bool("st", false);
    RequireNoTransaction();
    // Only the difference from the host's current time, in seconds, is stored.
    FClockOffset = QDateTime::currentDateTime().secsTo(t);
}

void TPosnetDevice::CashState(const TPosnetArgs &, TPosnetFields &Out)
{
    Out.append({"cs", QByteArray::number(qlonglong(FCash))});
}

void TPosnetDevice::HeaderGet(const TPosnetArgs &, TPosnetFields &Out)
{
    Out.append({"tx", EncodePosnetText(FHeaderText, FCodePage)});
}

void TPosnetDevice::HeaderSet(const TPosnetArgs &Args, TPosnetFields &)
{
    const QString text = Args.Text("tx");
    const bool save = Args.Bool("pr");
    RequireNoTransaction();
    const QStringList lines = HeaderLines(text);
    // A text that leaves no printable line is refused before anything is printed or stored.
    if (lines.isEmpty())
        Refuse(PosnetError::EmptyText);
    // The receipt still waiting for its footer is handled before the header is stored or printed.
    PrintClosed();
    // With pr set, the header is stored without printing; otherwise a test copy is printed and the
    // old header stays.
    if (save) {
        FHeaderText = text;
        FHeader = lines;
        return;
    }
    // A test print of the header, not kept.
    TPaperDocument doc;
    for (const QString &h : lines)
        doc.Center(h);
    doc.Center(QStringLiteral("N I E F I S K A L N Y"));
    Printed(doc);
}

void TPosnetDevice::DiscountTypeSet(const TPosnetArgs &Args, TPosnetFields &)
{
    // Without dt the way discounts are worked out stays as it was.
    FDiscountFirst = Args.Bool("dt", FDiscountFirst);
}

void TPosnetDevice::FooterConfig(const TPosnetArgs &Args, TPosnetFields &)
{
    // cc and cn replace the pending values only when they are sent; when absent, the pending ones
    // are kept.
    const std::optional<QString> cashier = Args.Has("cc") ? std::optional<QString>(Args.Text("cc")) : std::nullopt;
    const std::optional<QString> checkout = Args.Has("cn") ? std::optional<QString>(Args.Text("cn")) : std::nullopt;
    const bool kept = Args.Bool("ca", FSignKept);
    const QString system = Args.Text("sn", FSystemNumber);
    const QString barcode = Args.Text("bc", FBarcode);
    // bb and fe, like bb above, are read only so a malformed value refuses the command; their
    // values are not used.
    Args.Integer("bb", 0);
    const QString info = Args.Text("ln", FInfoLine);
    const bool infoKept = Args.Bool("lb", FInfoKept);
    Args.Integer("fe", 0);
    // Nothing is assigned until every parameter has parsed, so a refused ftrcfg changes no
    // setting.
    if (cashier)
        FFooterCashier = *cashier;
    if (checkout)
        FFooterCheckout = *checkout;
    FSignKept = kept;
    FSystemNumber = system;
    FBarcode = barcode;
    FInfoLine = info;
    FInfoKept = infoKept;
}

void TPosnetDevice::Login(const TPosnetArgs &Args, TPosnetFields &)
{
    const QString name = Args.Text("na");
    const QString checkout = Args.Text("nk", FCheckout);
    const bool print = Args.Bool("dr", false);
    RequireNoTransaction();
    // A name of only spaces is refused.
    if (name.trimmed().isEmpty())
        Refuse(PosnetError::EmptyText);
    FCashier = name.trimmed();
    FCheckout = checkout.trimmed();
    if (print) {
        PrintClosed();
        TPaperDocument doc = NewPrintout(Now());
        doc.Center(QStringLiteral("LOGOWANIE KASJERA"));
        doc.Row(QStringLiteral("Kasjer"), FCashier);
        doc.Row(QStringLiteral("Kasa"), FCheckout);
        Printed(doc);
    }
}

void TPosnetDevice::Logout(const TPosnetArgs &Args, TPosnetFields &)
{
    // na and nk are optional and checked only for their form.
    Args.Text("na", {});
    Args.Text("nk", {});
    RequireNoTransaction();
    FCashier.clear();
    FCheckout.clear();
}

void TPosnetDevice::Drawer(const TPosnetArgs &, TPosnetFields &)
{
    Log(QStringLiteral("drawer opened"));
}

void TPosnetDevice::DisplayLine(const TPosnetArgs &Args, TPosnetFields &)
{
    const int id = Args.Integer("id");
    const int line = Args.Integer("no");
    const QString text = Args.Text("ln");
    Args.Integer("th", 0);
    // Only display 0 is accepted, and a text longer than 30 characters is refused.
    if (id != 0)
        Refuse(PosnetError::Parameter);
    if (text.size() > 30)
        Refuse(PosnetError::DisplayText);
    Log(QStringLiteral("display line %1: %2").arg(line).arg(text));
}

void TPosnetDevice::Cash(const TPosnetArgs &Args, TPosnetFields &)
{
    const std::int64_t amount = Args.Amount("kw");
    const bool in = Args.Bool("wp");
    RequireNoTransaction();
    // A zero or negative amount is refused; wp alone gives the direction.
    if (amount <= 0)
        Refuse(PosnetError::WrongValue);
    PrintClosed();
    // A payment out above the cash leaves the cash at zero.
    FCash = in ? FCash + amount : std::max<std::int64_t>(FCash - amount, 0);
    TPaperDocument doc = NewPrintout(Now());
    doc.Center(in ? QStringLiteral("WPŁATA DO KASY") : QStringLiteral("WYPŁATA Z KASY"));
    doc.Row(QStringLiteral("Kwota"), FormatAmount(amount));
    doc.Row(QStringLiteral("Stan kasy"), FormatAmount(FCash));
    Printed(doc);
}

void TPosnetDevice::SignSale(TSaleDocument &Sale)
{
    // A cashier or checkout set for one printout wins over the logged-in one, and it is cleared
    // afterwards unless ca kept it.
    Sale.Cashier = FFooterCashier.value_or(FCashier);
    Sale.Checkout = FFooterCheckout.value_or(FCheckout);
    if (!FSignKept) {
        FFooterCashier.reset();
        FFooterCheckout.reset();
    }
}

void TPosnetDevice::Printed(TPaperDocument &Doc)
{
    FPaper.Print(Doc);
    // FPrintouts counts only the printouts that go through this method.
    ++FPrintouts;
}

bool TPosnetDevice::Control(const QStringList &Words, QString &Reply)
{
    if (Words.value(0).toLower() != u"codepage")
        return TFiscalSimDevice::Control(Words, Reply);
    bool ok = false;
    const int page = Words.value(1).toInt(&ok);
    // Exactly one argument, an integer from 0 to 2, is accepted; the number is cast straight to
    // TPosnetCodePage, whose values match it.
    if (Words.size() != 2 || !ok || page < 0 || page > 2) {
        Reply = QStringLiteral("error codepage takes 0 (Windows-1250), 1 (Latin 2) or 2 (Mazovia)");
        return true;
    }
    FCodePage = TPosnetCodePage(page);
    Reply = QStringLiteral("ok");
    return true;
}

QString TPosnetDevice::Status() const
{
    // docs is indexed by int(FDoc), so its order must follow TDoc.
    static const char *docs[] = {"none", "receipt", "invoice", "containers"};
    return QStringLiteral("protocol=%1 document=%2 lines=%3 receipt=%4 invoice=%5 cash=%6 error=%7 reports=%8 "
                          "printed=%9 discount_first=%10 code_page=%11 footer_pending=%12")
        .arg(Protocol(), QLatin1String(docs[int(FDoc)]))
        .arg(FSale.Lines.size()).arg(FReceipts).arg(FInvoices)
        .arg(FormatAmount(FCash)).arg(FLastError).arg(FMemory.size())
        .arg(FPaper.Printed()).arg(FDiscountFirst ? 1 : 0).arg(int(FCodePage)).arg(FClosed ? 1 : 0);
}
