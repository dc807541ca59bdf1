/*
 * Simulates a fiscal printer that speaks an XML packet protocol. Take cuts one packet frame from
 * the received bytes, and Execute checks it (check sum, buffer size, well-formed XML) and runs
 * each element through Run. Run dispatches on element name and action attribute to handlers; each
 * handler returns an error code, 0 for success, and may append answer elements to a shared string.
 * A refusal gives no answer bytes; its code stays in FLastError for the enq, error and info
 * queries. The handlers share the base class state: the open document FDoc and its sale, the tax
 * table, the day totals, the counters and the fiscal memory.
 */
#include "devices/novitus/NovitusDevice.h"

#include "devices/novitus/NovitusErrors.h"
#include "devices/novitus/NovitusPacket.h"
#include "devices/novitus/NovitusXml.h"
#include "sim/Money.h"
#include "sim/PrinterSimulator.h"

#include <pugixml.hpp>

using namespace NovitusXml;

namespace {

// Markers that delimit one packet in the received byte stream.
const QByteArray PacketOpen("<packet");
const QByteArray PacketClose("</packet>");
// The device's communication buffer.
constexpr qsizetype BufferSize = 5000;

// Day-month-year with hours and minutes, the first form Clock accepts.
QString DateTimeText(const QDateTime &T)
{
    return T.toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}

// The yes/no form of the boolean answer attributes.
QString YesNo(bool Value)
{
    return Value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

TNovitusDevice::TNovitusDevice(TPaperRoll &Paper)
    : TFiscalSimDevice(Paper, QStringLiteral("NOVITUS SIM 1.00"), QStringLiteral("SIM11223344"), false)
{
    // The fiscal memory begins with the record of the tax rates set up,
    // which readers of daily reports pass over.
    TMemoryRecord setup;
    // Stamped with the device's current time and a copy of the rates in use.
    setup.Type = QStringLiteral("taxrates");
    setup.Day.When = Now();
    setup.Rates = FTax.Rates;
    FMemory << setup;
}

QString TNovitusDevice::Protocol() const
{
    return QStringLiteral("novitus");
}

// No value while no complete frame has arrived, so the caller waits for more bytes; otherwise the
// answer, which may be empty.
std::optional<QByteArray> TNovitusDevice::Take(QByteArray &Pending)
{
    const auto packet = TakeFrame(Pending, PacketOpen, PacketClose, QStringLiteral("packet"));
    if (!packet)
        return std::nullopt;
    return Execute(*packet);
}

// Commands that only read state. Execute clears FLastError after every successful command except
// these, so a query sent after a refusal still finds its code. fiscalmemory counts as a query
// whatever its action; cash counts only with action read.
bool TNovitusDevice::IsQuery(const pugi::xml_node &Cmd)
{
    const QByteArray name = Cmd.name();
    const QString action = Attr(Cmd, "action");
    return name == "dle" || name == "enq" || name == "info" || (name == "taxrates" && action == u"get")
        || (name == "cash" && action == u"read") || (name == "error" && action == u"get")
        || (name == "cashier" && action == u"state") || name == "fiscalmemory"
        || (name == "header_online" && action == u"get");
}

QByteArray TNovitusDevice::Execute(const QByteArray &Packet)
{
    const QString shown = TPrinterSimulator::Printable(Packet);
    // Bytes that do not read as a packet are only logged: there is no answer, and FLastError keeps
    // its value.
    const auto content = NovitusPacket::Read(Packet);
    if (!content) {
        Log(QStringLiteral("not a packet: ") + shown);
        return {};
    }
    // Records the code and logs it; it always yields empty bytes, so the refused command gets no
    // answer of its own.
    auto fail = [&](int Code, const QString &Why) {
        FLastError = Code;
        Log(QStringLiteral("%1: %2 -> error %3").arg(Why, shown).arg(Code));
        return QByteArray();
    };
    // The check sum is judged before the size and the XML.
    if (!content->CrcOk)
        return fail(NovitusError::Crc, QStringLiteral("wrong check sum"));
    // The packet plus the length of the closing tag must fit in 5000 bytes: 4991 bytes pass (4991
    // + 9 = 5000), and 4992 are refused.
    if (Packet.size() + PacketClose.size() > BufferSize)
        return fail(NovitusError::BufferOverflow, QStringLiteral("packet over the buffer"));
    pugi::xml_document doc;
    const QByteArray xml = NovitusPacket::SeparateAttributes(content->Commands).toUtf8();
    // parse_fragment lets one packet hold several top-level command elements; a parse failure
    // refuses the whole packet before any command runs.
    if (!doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default | pugi::parse_fragment,
                         pugi::encoding_utf8))
        return fail(NovitusError::Data, QStringLiteral("not well-formed"));
    QString answers;
    // Commands run in document order; text and other non-element nodes are skipped.
    for (const pugi::xml_node &cmd : doc.children()) {
        if (cmd.type() != pugi::node_element)
            continue;
        // Run is called through Carry with the element name and the shown packet, and the code
        // that Carry returns decides what follows.
        const int code = Carry(QString::fromUtf8(cmd.name()), shown, [&] { return Run(cmd, answers); });
        // Commands before the refused one keep their effects and their answers: in <dle/><x/>, if
        // x is refused, the dle answer is still sent.
        if (code != 0) {
            // The rest of the packet is not carried out.
            fail(code, QStringLiteral("refused"));
            break;
        }
        if (!IsQuery(cmd))
            FLastError = 0;
    }
    Log(QStringLiteral("%1 -> error %2").arg(shown).arg(FLastError));
    // The reply carries a check sum only when the request did; with no answers, nothing is sent.
    return answers.isEmpty() ? QByteArray() : NovitusPacket::Write(answers, content->HasCrc);
}

// Dispatches on the element name and passes Answer only to handlers that may reply; an unknown
// name gives NovitusError::Unknown.
int TNovitusDevice::Run(const pugi::xml_node &Cmd, QString &Answer)
{
    const QByteArray name = Cmd.name();
    const QString action = Attr(Cmd, "action");
    if (name == "dle") {
        // A fixed status: always online, with no paper or printer error.
        Answer += QStringLiteral("<dle") + Out("online", YesNo(true)) + Out("papererror", YesNo(false))
            + Out("printererror", YesNo(false)) + QStringLiteral("/>");
        return 0;
    }
    if (name == "enq") {
        // The last transaction counts as correct unless its state is "canceled".
        const bool correct = FLastState != u"canceled";
        Answer += QStringLiteral("<enq") + Out("fiscal", YesNo(true)) + Out("lastcommanderror", YesNo(FLastError != 0))
            + Out("intransaction", YesNo(FDoc != TDoc::None)) + Out("lasttransactioncorrect", YesNo(correct))
            + QStringLiteral("/>");
        return 0;
    }
    if (name == "error") {
        if (action == u"get") {
            Answer += QStringLiteral("<error") + Out("action", action) + Out("value", QString::number(FLastError))
                + QStringLiteral("/>");
            return 0;
        }
        // The mode says whether the printer shows errors on its display;
        // either way they wait for the error query.
        const QString mode = Attr(Cmd, "value");
        // Only action set is taken, with value display, silent or none; no value stores display.
        if (action != u"set" || (!mode.isEmpty() && mode != u"display" && mode != u"silent"))
            return NovitusError::Param;
        FErrorMode = mode.isEmpty() ? QStringLiteral("display") : mode;
        return 0;
    }
    if (name == "info")
        return Info(Cmd, Answer);
    if (name == "taxrates") {
        // Only reading the rates is accepted; any other action gives NovitusError::Param.
        if (action != u"get")
            return NovitusError::Param;
        Answer += TaxRates();
        return 0;
    }
    if (name == "receipt" || name == "invoice") {
        // Receipts and invoices share Begin and Close, told apart by kind; cancel needs no kind.
        const TDoc kind = name == "receipt" ? TDoc::Receipt : TDoc::Invoice;
        if (action == u"begin")
            return Begin(Cmd, kind);
        if (action == u"close")
            return Close(Cmd, kind);
        if (action == u"cancel")
            return Cancel();
        return NovitusError::Param;
    }
    if (name == "item")
        return Item(Cmd);
    if (name == "container")
        return Container(Cmd);
    if (name == "payment")
        return Payment(Cmd);
    if (name == "discount")
        return SubtotalDiscount(Cmd);
    if (name == "report")
        return Report(Cmd);
    if (name == "cash")
        return CashMove(Cmd, Answer);
    if (name == "fiscalmemory")
        return FiscalMemory(Cmd, Answer);
    if (name == "clock")
        return Clock(Cmd);
    if (name == "cashier")
        return Cashier(Cmd, Answer);
    if (name == "control")
        return Control(Cmd);
    if (name == "header_online")
        return HeaderOnline(Cmd, Answer);
    return NovitusError::Unknown;
}

// Each known action appends one info element; an unknown action appends nothing and gives
// NovitusError::Param.
int TNovitusDevice::Info(const pugi::xml_node &Cmd, QString &Answer) const
{
    const QString action = Attr(Cmd, "action");
    if (action == u"version") {
        // The version answer carries an empty date attribute, and the date answer an empty version
        // attribute.
        Answer += QStringLiteral("<info") + Out("action", action) + Out("version", FVersion) + Out("date", {})
            + QStringLiteral("/>");
    } else if (action == u"date") {
        Answer += QStringLiteral("<info") + Out("action", action) + Out("version", {}) + Out("date", DateTimeText(Now()))
            + QStringLiteral("/>");
    } else if (action == u"checkout") {
        Answer += CheckoutInfo(Cmd);
    } else if (action == u"transaction") {
        Answer += TransactionInfo();
    } else if (action == u"lasttransaction") {
        Answer += LastTransactionInfo();
    } else if (action == u"drawer") {
        // The drawer always reads as closed.
        Answer += QStringLiteral("<info") + Out("action", action) + Out("state", QStringLiteral("close"))
            + QStringLiteral("/>");
    } else {
        return NovitusError::Param;
    }
    return 0;
}

QString TNovitusDevice::CheckoutInfo(const pugi::xml_node &Cmd) const
{
    // The totalizers of receipts (or of invoices) since the daily report.
    const bool invoices = Attr(Cmd, "type") == u"invoice";
    // Any type other than invoice reports the receipt totals; resetcount is always 0.
    QString a = QStringLiteral("<info") + Out("action", QStringLiteral("checkout"))
        + Out("type", invoices ? QStringLiteral("invoice") : QStringLiteral("receipt"))
        + Out("lasterror", QString::number(FLastError)) + Out("isfiscal", YesNo(true))
        + Out("receiptopen", YesNo(FDoc != TDoc::None)) + Out("lastreceipterror", YesNo(FLastState == u"canceled"))
        + Out("resetcount", QStringLiteral("0")) + Out("date", Now().toString(QStringLiteral("dd-MM-yyyy")))
        + Out("receiptcount", QString::number(FDay.Receipts)) + Out("cash", Money(FCash))
        + Out("uniqueno", FUniqueNumber) + Out("lastreceipt", QString::number(FReceiptNumber))
        + Out("lastinvoice", QString::number(FInvoiceNumber)) + Out("lastprintout", QString::number(FPrintoutNumber))
        + u'>';
    // One ptu element for each letter in use, holding that letter's day total for the chosen
    // document kind.
    for (int i = 0; i < TTaxTable::Letters; ++i)
        if (FTax.InUse(i))
            a += QStringLiteral("<ptu") + Out("name", QString(TTaxTable::Letter(i))) + u'>'
                + Money(invoices ? FDay.InvoiceSales[i] : FDay.ReceiptSales[i]) + QStringLiteral("</ptu>");
    return a + QStringLiteral("</info>");
}

QString TNovitusDevice::TransactionInfo() const
{
    // With no document open, the answer carries only type none.
    if (FDoc == TDoc::None)
        return QStringLiteral("<info") + Out("action", QStringLiteral("transaction")) + Out("type", QStringLiteral("none"))
            + QStringLiteral("/>");
    const auto sales = FSale.LetterTotals();
    std::int64_t gross = 0, net = 0;
    QString totals;
    // For each letter in the open sale, TaxOfGross takes the tax out of the gross at that letter's
    // rate (0 for an exempt letter), and net is gross minus tax; the sums go into nettotal and
    // grosstotal.
    for (auto it = sales.begin(); it != sales.end(); ++it) {
        const int rate = FTax.Rates[TTaxTable::Index(it.key())];
        const std::int64_t tax = rate == TTaxTable::Exempt ? 0 : TaxOfGross(it.value(), rate);
        gross += it.value();
        net += it.value() - tax;
        totals += QStringLiteral("<total") + Out("name", QString(it.key())) + Out("tax", Money(tax))
            + Out("net", Money(it.value() - tax)) + Out("gross", Money(it.value())) + QStringLiteral("></total>");
    }
    QString a = QStringLiteral("<info") + Out("action", QStringLiteral("transaction")) + Out("nettotal", Money(net))
        + Out("grosstotal", Money(gross))
        + Out("type", FDoc == TDoc::Receipt ? QStringLiteral("receipt") : QStringLiteral("invoice"));
    // Only a receipt carries the online/offline mode.
    if (FDoc == TDoc::Receipt)
        a += Out("mode", FOffline ? QStringLiteral("offline") : QStringLiteral("online"));
    return a + u'>' + totals + QStringLiteral("</info>");
}

QString TNovitusDevice::LastTransactionInfo() const
{
    // The document open, or else the last one ended.
    const bool open = FDoc != TDoc::None;
    const TSaleDocument &sale = open ? FSale : FLastSale;
    // With nothing open and no document ended yet, the answer is a bare info element with only its
    // action.
    if (!open && FLastKind == TDoc::None)
        return QStringLiteral("<info") + Out("action", QStringLiteral("lasttransaction")) + QStringLiteral("/>");
    // An open sale reports state open, the current time, and an empty number and system number; an
    // ended one reports its stored state, time and numbers.
    QString a = QStringLiteral("<info") + Out("action", QStringLiteral("lasttransaction")) + Out("total", Money(sale.Total()))
        + Out("type", QStringLiteral("receipt")) + Out("state", open ? QStringLiteral("open") : FLastState)
        + Out("number", open ? QString() : sale.Number) + Out("date", DateTimeText(open ? Now() : FLastWhen))
        + Out("printoutno", QString::number(FPrintoutNumber)) + Out("checkout", sale.Checkout)
        + Out("cashier", sale.Cashier) + Out("systemno", open ? QString() : FLastSystemNumber)
        + Out("rest", Money(sale.Change)) + u'>';
    for (const TSaleLine &l : sale.Lines)
        a += QStringLiteral("<item") + Out("name", l.Name) + Out("quantity", l.Quantity) + Out("ptu", QString(l.Letter))
            + Out("price", Money(l.Price)) + Out("total", Money(l.Void ? -l.Value : l.Value))
            + Out("totalafterdiscount", Money(l.Net())) + QStringLiteral("></item>");
    for (const TSaleAmount &d : sale.Deposits)
        a += QStringLiteral("<container") + Out("total", Money(d.Value)) + QStringLiteral("></container>");
    for (const TSaleAmount &p : sale.Payments)
        a += QStringLiteral("<payment") + Out("name", p.Name) + Out("value", Money(p.Value)) + QStringLiteral("></payment>");
    return a + QStringLiteral("</info>");
}

// Rates are in hundredths of a percent. An exempt rate becomes "free"; Percent appends the sign
// that the taxrates answer uses.
QString TNovitusDevice::RateText(int Rate, bool Percent) const
{
    if (Rate == TTaxTable::Exempt)
        return QStringLiteral("free");
    // 2300 -> "23", 850 -> "8.5"
    QString text = FormatAmount(Rate);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return Percent ? text + u'%' : text;
}

// The rate of the letter at index Letter, always with the percent sign.
QString TNovitusDevice::RateText(int Letter) const
{
    return RateText(FTax.Rates[Letter], true);
}

QString TNovitusDevice::TaxRates() const
{
    // In the form of the setting command: <ptu name="A">23%</ptu>, "free"
    // for a tax-free letter; letters not in use are left out.
    QString a = QStringLiteral("<taxrates") + Out("action", QStringLiteral("get")) + u'>';
    for (int i = 0; i < TTaxTable::Letters; ++i)
        if (FTax.InUse(i))
            a += QStringLiteral("<ptu") + Out("name", QString(TTaxTable::Letter(i))) + u'>' + RateText(i)
                + QStringLiteral("</ptu>");
    return a + QStringLiteral("</taxrates>");
}

int TNovitusDevice::LetterOf(const pugi::xml_node &Cmd) const
{
    // The ptu attribute must be one character after trimming, so " A " is letter A and "AB" is
    // nothing. The result is -1 unless the tax table has that letter in use.
    const QString ptu = Attr(Cmd, "ptu").trimmed();
    const int letter = ptu.size() == 1 ? TTaxTable::Index(ptu[0]) : -1;
    return FTax.InUse(letter) ? letter : -1;
}

// These actions only log or are accepted with no effect. paperfeed needs a non-negative whole
// number of lines, and an action not listed gives NovitusError::Param.
int TNovitusDevice::Control(const pugi::xml_node &Cmd)
{
    const QString action = Attr(Cmd, "action");
    if (action == u"drawer") {
        Log(QStringLiteral("drawer opened"));
    } else if (action == u"display") {
        // Lines 1 to 8; other attributes are not lines of the display.
        for (int i = 1; i <= 8; ++i) {
            const QByteArray name = "line" + QByteArray::number(i);
            if (Has(Cmd, name.constData()))
                Log(QStringLiteral("display line %1: %2").arg(i).arg(Attr(Cmd, name.constData())));
        }
    } else if (action == u"display_external") {
        Log(QStringLiteral("customer display: ") + Attr(Cmd, "text"));
    } else if (action == u"paperfeed") {
        bool ok = false;
        const int lines = Attr(Cmd, "value").toInt(&ok);
        if (!ok || lines < 0)
            return NovitusError::Param;
        Log(QStringLiteral("paper fed %1 lines").arg(lines));
    } else if (action != u"beep" && action != u"no_display_external" && action != u"clear_display"
               && action != u"menu_open") {
        return NovitusError::Param;
    }
    return 0;
}

int TNovitusDevice::Cashier(const pugi::xml_node &Cmd, QString &Answer)
{
    const QString action = Attr(Cmd, "action");
    // State can be read at any time; login and logoff are refused with NovitusError::WrongMode
    // while a document is open.
    if (action == u"state") {
        Answer += QStringLiteral("<cashier") + Out("action", action) + Out("number", FCheckout) + Out("name", FCashier)
            + QStringLiteral("/>");
        return 0;
    }
    if (FDoc != TDoc::None)
        return NovitusError::WrongMode;
    if (action == u"login") {
        // Number and name are both optional.
        FCashier = Attr(Cmd, "name").trimmed();
        FCheckout = Attr(Cmd, "number").trimmed();
        return 0;
    }
    if (action == u"logoff") {
        FCashier.clear();
        FCheckout.clear();
        return 0;
    }
    return NovitusError::Param;
}

int TNovitusDevice::HeaderOnline(const pugi::xml_node &Cmd, QString &Answer)
{
    const QString action = Attr(Cmd, "action");
    if (action == u"get") {
        // Get returns each stored line with its attributes exactly as they were set, in their
        // original order.
        Answer += QStringLiteral("<header_online") + Out("action", action) + u'>';
        for (const auto &line : std::as_const(FHeaderLines)) {
            Answer += QStringLiteral("<line");
            for (const auto &a : line)
                Answer += Out(a.first.toLatin1().constData(), a.second);
            Answer += QStringLiteral("></line>");
        }
        Answer += QStringLiteral("</header_online>");
        return 0;
    }
    if (action != u"set")
        return NovitusError::Param;
    // Changing the header is refused while a document is open.
    if (FDoc != TDoc::None)
        return NovitusError::WrongMode;
    // Each line holds up to seven fields (index1..7 the kind, text1..7 the
    // text); the printed line is its texts in order.
    QList<QList<std::pair<QString, QString>>> lines;
    QStringList printed;
    // Nothing is stored until every line has passed, so one bad index leaves the old header in
    // place.
    for (const pugi::xml_node &line : Cmd.children("line")) {
        QList<std::pair<QString, QString>> attributes;
        for (const pugi::xml_attribute &a : line.attributes())
            attributes.append({QString::fromUtf8(a.name()), QString::fromUtf8(a.value())});
        QStringList texts;
        for (int i = 1; i <= 7; ++i) {
            const QByteArray index = "index" + QByteArray::number(i);
            const QByteArray text = "text" + QByteArray::number(i);
            bool ok = false;
            const int kind = Attr(line, index.constData()).toInt(&ok);
            // An index attribute, when present, must be a whole number from 0 to 8.
            if (Has(line, index.constData()) && (!ok || kind < 0 || kind > 8))
                return NovitusError::Param;
            // Texts are trimmed and blank ones dropped: text1="ONE" and text3=" TWO " print as
            // "ONE TWO".
            if (!Attr(line, text.constData()).trimmed().isEmpty())
                texts << Attr(line, text.constData()).trimmed();
        }
        // A line with no text is still stored for get but prints nothing.
        lines << attributes;
        if (!texts.isEmpty())
            printed << texts.join(u' ');
    }
    // With no text in any line, the command fails with NovitusError::Params and the header is
    // unchanged.
    if (printed.isEmpty())
        return NovitusError::Params;
    FHeaderLines = lines;
    FHeader = printed;
    return 0;
}

int TNovitusDevice::Clock(const pugi::xml_node &Cmd)
{
    // Setting the clock is refused while a document is open.
    if (FDoc != TDoc::None)
        return NovitusError::WrongMode;
    const QString text = Attr(Cmd, "date").trimmed();
    QDateTime t = QDateTime::fromString(text, QStringLiteral("dd-MM-yyyy HH:mm"));
    // The form without seconds is tried first, then the form with them.
    if (!t.isValid())
        t = QDateTime::fromString(text, QStringLiteral("dd-MM-yyyy HH:mm:ss"));
    if (!t.isValid())
        return NovitusError::Date;
    // Only the difference in seconds from the host's current time is stored, not the time itself.
    FClockOffset = QDateTime::currentDateTime().secsTo(t);
    return 0;
}

QString TNovitusDevice::Status() const
{
    // Indexed by int(FDoc), so its order has to follow the values of TDoc.
    static const char *docs[] = {"none", "receipt", "invoice"};
    // reports counts only fiscal memory records of type report, so the tax-rate record made by the
    // constructor is not among them.
    return QStringLiteral("protocol=%1 document=%2 lines=%3 receipt=%4 invoice=%5 cash=%6 error=%7 error_mode=%8 "
                          "reports=%9 printed=%10")
        .arg(Protocol(), QLatin1String(docs[int(FDoc)]))
        .arg(FSale.Lines.size()).arg(FReceiptNumber).arg(FInvoiceNumber)
        .arg(FormatAmount(FCash)).arg(FLastError).arg(FErrorMode)
        .arg(std::count_if(FMemory.begin(), FMemory.end(), [](const TMemoryRecord &m) { return m.Type == u"report"; }))
        .arg(FPaper.Printed());
}
