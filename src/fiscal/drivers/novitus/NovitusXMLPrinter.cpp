/*
 * Drives Novitus printers by exchanging XML commands over the base class's link. Every command
 * goes through SendCommand, which first drops stale bytes, then wraps the command in a packet with
 * a CRC-32 and reads the reply. When no reply arrives, it asks for the device's error code, which
 * it turns into a message and a possible cancel of the current document. A document starts with
 * BeginReceipt or BeginInvoice, which record FDocumentKind for that cancel. Its items, containers
 * and payments are sent as single elements, and EndDocument builds the closing element and reads
 * the document number. Connect switches the device to silent error mode and loads the tax rates,
 * stored as letter=rate lines, that TaxGroup and GetTaxRate depend on.
 */
#include "fiscal/drivers/novitus/NovitusXMLPrinter.h"

#include "core/Exception.h"
#include "core/TextUtils.h"
#include "core/Windows1250.h"
#include "core/Xml.h"
#include "fiscal/ReadRetryBudget.h"
#include "fiscal/drivers/novitus/NovitusErrors.h"
#include "fiscal/drivers/novitus/NovitusText.h"

#include <zlib.h>

// Type names of the payment kinds 0 to 7.
static const char* const PaymentTypes[]
    = { "cash", "card", "cheque", "bon", "credit", "transfer", "account", "foreign" };

// Sent after an empty reply. The device answers with an error element whose value attribute holds
// the code, 0 meaning no error.
static const QByteArray ErrorQuery = R"(<error action="get" value="" />)";

static QString Amount(double Value)
{
    // Every amount in a command goes out with two decimals.
    return FormatDec(2, Value);
}

static QString DateText(TDateTime Value)
{
    // Day, month and year with dashes, the first two zero-padded; used for report ranges and
    // invoice dates.
    return DateTimeToQt(Value).toString(u"dd-MM-yyyy"_qs);
}

static QString DateTimeText(TDateTime Value)
{
    // Minutes are the finest unit sent, so seconds are dropped.
    return DateTimeToQt(Value).toString(u"dd-MM-yyyy HH:mm"_qs);
}

// The printer writes "dd-mm-yyyy hh:nn", seconds optional.
static TDateTime ParseDeviceDateTime(const QString& Text)
{
    // Qt's fromString must match the whole text, so the formats are tried from longest to
    // shortest. A text with minutes fails the first format and matches the second; a date alone
    // gives midnight. An empty text matches none and raises.
    for (const char* Format : { "dd-MM-yyyy HH:mm:ss", "dd-MM-yyyy HH:mm", "dd-MM-yyyy" }) {
        const QDateTime D = QDateTime::fromString(Text, QString::fromLatin1(Format));
        if (D.isValid())
            return DateTimeFromQt(D);
    }
    throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(Text));
}

static TDateTime StartOfToday()
{
    // Local midnight of the computer's current date, not the printer's.
    return DateTimeFromQt(QDateTime(QDate::currentDate(), QTime(0, 0)));
}

static QString KindName(bool Invoice)
{
    // These are the element names of the two document kinds, used in begin, cancel and close
    // commands.
    return Invoice ? u"invoice"_qs : u"receipt"_qs;
}

// ---- Envelope and exchange ----

QByteArray TmtNovitusXMLPrinter::ControlSum(const QByteArray& Data)
{
    // zlib's CRC-32 starts from the value crc32(0, nullptr, 0) returns. The result is written in
    // upper-case hex and padded to eight digits, so a CRC of 0x1A2B becomes "00001A2B".
    const uLong Crc
        = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(Data.constData()), uInt(Data.size()));
    return QByteArray::number(quint32(Crc), 16).toUpper().rightJustified(8, '0');
}

QByteArray TmtNovitusXMLPrinter::FrameCommand(const QByteArray& Cmd)
{
    // The CRC covers only the command, not the packet tags around it.
    return "<packet crc=\"" + ControlSum(Cmd) + "\">" + Cmd + "</packet>";
}

QByteArray TmtNovitusXMLPrinter::Transact(const QByteArray& Cmd, bool WaitAnswer)
{
    // The answer to a command repeats its element name followed by a blank.
    const qsizetype Blank = Cmd.indexOf(' ');
    // For example, `<info action="date" …` gives the tag "<info ". A command with no blank, such
    // as "<dle/>", has no tag, so only an error element ends its read.
    const QByteArray Tag = Blank < 0 ? QByteArray() : Cmd.left(Blank + 1);
    const QByteArray Framed = FrameCommand(Cmd);
    Log(DecodeWindows1250(Framed));
    Write(Framed);
    QByteArray Answer;
    if (WaitAnswer) {
        int Attempts = 0;
        // The read ends when the closing packet tag has arrived together with either an error
        // element or the command's own element. Attempts only numbers the debug lines of
        // incomplete reads.
        Answer = ReadAnswer('\0', 1024, {}, [&](const QByteArray& A) {
            const bool Complete = A.indexOf("</packet>") > 0
                && (A.indexOf("<error ") > 0 || (!Tag.isEmpty() && A.indexOf(Tag) > 0));
            if (!Complete)
                DebugLog(u"Novitus XML SendCommand: "_qs + QString::number(++Attempts));
            return Complete;
        });
    } else {
        // One read of what has already arrived, on TCP as on a serial link: a
        // device in silent error mode answers nothing here, and the error
        // query that follows an empty read waits for the device instead.
        Answer = ReadUntil('\0', 1024, {}, 0);
    }
    // Bytes in front of the first packet are dropped. An answer that starts with it, or lacks it,
    // stays as it is.
    const qsizetype Start = Answer.indexOf("<pack");
    if (Start > 0)
        Answer.remove(0, Start);
    Log(DecodeWindows1250(Answer));
    return Answer;
}

pugi::xml_node TmtNovitusXMLPrinter::AnswerElement(
    const QByteArray& Answer, const char* Name, std::shared_ptr<TXMLDocument>& Document)
{
    // Callers keep Document alive because the returned node points into the parsed tree.
    TXML::ParseXml(DecodeWindows1250(Answer), Document);
    return TXML::FindNode(Document->document_element(), QString::fromLatin1(Name));
}

QByteArray TmtNovitusXMLPrinter::SendCommand(const QByteArray& Cmd, bool WaitAnswer)
{
    // Whatever is still waiting belongs to an earlier exchange (the rest of
    // an answer cut short, or an error query's answer that came after the
    // command's own); left there it would pass for this command's answer.
    const QByteArray Stale = TakeWaiting();
    // Stale bytes are only logged, never parsed.
    if (!Stale.isEmpty())
        Log(u"Dropped: "_qs + DecodeWindows1250(Stale));
    QByteArray Answer = Transact(Cmd, WaitAnswer);
    int Code = 0;
    // An empty reply is usual for commands sent without waiting in silent mode, so it is only then
    // that the error code is asked for.
    if (Answer.isEmpty()) {
        QByteArray ErrorAnswer = Transact(ErrorQuery, true);
        // The device answers in order: an answer of the command that came
        // after its read stands in front of the packet with the error.
        const qsizetype ErrorAt = ErrorAnswer.indexOf("<error ");
        // For example, with "<packet…><info…/></packet><packet…><error value="5"/></packet>", the
        // first packet becomes the command's answer and code 5 is read from the second.
        const qsizetype Start = ErrorAt < 0 ? -1 : ErrorAnswer.lastIndexOf("<packet", ErrorAt);
        if (Start > 0) {
            Answer = ErrorAnswer.left(Start);
            ErrorAnswer.remove(0, Start);
        }
        if (!ErrorAnswer.isEmpty()) {
            IXMLDocument Doc;
            const pugi::xml_node Error = AnswerElement(ErrorAnswer, "error", Doc);
            bool Ok = false;
            // A missing or non-numeric value counts as code 0, no error.
            const int Value = TXML::GetAttr(Error, u"value"_qs).toInt(&Ok);
            Code = Ok ? Value : 0;
        }
    }
    if (Code != 0) {
        // The cancel callback targets the document kind recorded by the last Begin call.
        DeviceError(NovitusErrorMessage(Code), [this] { CancelDocument(FDocumentKind); });
    }
    // These are reached only when DeviceError returns. They re-arm the cancel guard that
    // CancelDocument clears and reset the retry budget after each completed exchange.
    FCancelGuard = true;
    ResetRetryBudget();
    return Answer;
}

QByteArray TmtNovitusXMLPrinter::Send(const QString& Cmd, bool WaitAnswer)
{
    // Commands are built as text and sent in Windows-1250, the encoding the answers are decoded
    // from.
    return SendCommand(EncodeWindows1250(Cmd), WaitAnswer);
}

void TmtNovitusXMLPrinter::CancelDocument(TDocumentKind Kind)
{
    // The guard is cleared before the cancel is sent and set again only once the cancel's own
    // exchange has returned.
    FCancelGuard = false;
    Send(QStringLiteral("<") + KindName(Kind == TDocumentKind::Invoice) + uR"( action="cancel"/>)"_qs, false);
}

void TmtNovitusXMLPrinter::RequestDLE()
{
    // Neither command contains a blank, so they have no answer tag.
    SendCommand("<dle/>", false);
}

void TmtNovitusXMLPrinter::RequestENQ()
{
    SendCommand("<enq/>", false);
}

// ---- Connection, version, tax rates ----

bool TmtNovitusXMLPrinter::Connect()
{
    // A fresh link starts as a receipt, so an error before any Begin cancels a receipt.
    FDocumentKind = TDocumentKind::Receipt;
    const bool Result = TmtFiscalPrinter::Connect();
    if (Result) {
        // Silent mode comes first, so the rate query below and every later command already use the
        // empty-reply error query.
        SendCommand(R"(<error action="set" value="silent" />)", false);
        ReadTaxRates();
    }
    return Result;
}

QString TmtNovitusXMLPrinter::GetVersion()
{
    const QByteArray Answer = SendCommand(R"(<info action="version" version="" date=""/>)", true);
    if (!Answer.isEmpty()) {
        IXMLDocument Doc;
        const pugi::xml_node Info = AnswerElement(Answer, "info", Doc);
        // Without an answer or an info element, FVersion keeps its earlier value.
        if (Info)
            FVersion = TXML::GetAttr(Info, u"version"_qs);
    }
    return TmtFiscalPrinter::GetVersion();
}

void TmtNovitusXMLPrinter::ReadTaxRates()
{
    const QByteArray Answer = SendCommand(R"(<taxrates action="get" />)", true);
    if (Answer.isEmpty())
        return;
    IXMLDocument Doc;
    const pugi::xml_node Rates = AnswerElement(Answer, "taxrates", Doc);
    if (!Rates)
        return;
    // The old list is cleared only after a taxrates element is found, so a failed query keeps the
    // previous rates.
    FTaxRates->Clear();
    for (const pugi::xml_node& Rate : Rates.children()) {
        if (Rate.type() != pugi::node_element)
            continue;
        QString Value = QString::fromUtf8(Rate.child_value());
        // An exempt group is stored as rate 100.00, so TaxGroup finds it only for a rate of 100.
        // Text that is not a number stays as written.
        if (SameText(Value, u"free"_qs))
            Value = u"100.00"_qs;
        RemoveLastIf(Value, u'%');
        // "23%" or "23,00" are kept as 23.00, the form the line look-up uses.
        const double Number = StrToFloatAnyDef(Value, -1);
        if (Number >= 0)
            Value = FormatDec(2, Number);
        FTaxRates->Add(TXML::GetAttr(Rate, u"name"_qs) + QChar(u'=') + Value);
    }
}

QString TmtNovitusXMLPrinter::TaxGroup(double VatRate) const
{
    // The leading '=' anchors the rate to the start of the value, so 8 gives "=8.00", which does
    // not match "B=18.00".
    const QString Key = QStringLiteral("=") + FormatDec(2, VatRate);
    for (int I = 0; I < FTaxRates->Count(); ++I) {
        // The first match wins when two letters share a rate.
        if (ContainsText(FTaxRates->Strings(I), Key))
            return FTaxRates->Names(I);
    }
    throw Exception(u"Invalid tax rate"_qs);
}

bool TmtNovitusXMLPrinter::GetTaxRate(QChar Letter, Currency& Rate)
{
    // Values looks up the letter's name=value line, with lower case accepted.
    const QString Text = FTaxRates->Values(QString(UpperCaseChar(Letter)));
    if (Text.isEmpty())
        return false;
    Rate = Currency::FromDouble(StrToFloatAnyDef(Text, -1));
    return Rate != Currency::FromDouble(-1);
}

// ---- Queries ----

TDateTime TmtNovitusXMLPrinter::GetPrinterDate()
{
    const QByteArray Answer = SendCommand(R"(<info action="date" date="" />)", true);
    QString Date;
    if (!Answer.isEmpty()) {
        IXMLDocument Doc;
        Date = TXML::GetAttr(AnswerElement(Answer, "info", Doc), u"date"_qs);
    }
    // No answer or no date attribute leaves an empty text, which makes the parse raise.
    return ParseDeviceDateTime(Date);
}

void TmtNovitusXMLPrinter::SetPrinterDate(TDateTime Value)
{
    // The command is sent with minute precision.
    Send(u"<clock date=\""_qs + DateTimeText(Value) + u"\"></clock>"_qs, false);
}

bool TmtNovitusXMLPrinter::GetInTransaction()
{
    const QByteArray Answer = SendCommand(R"(<info action="transaction"/>)", true);
    if (Answer.isEmpty())
        return false;
    IXMLDocument Doc;
    const pugi::xml_node Info = AnswerElement(Answer, "info", Doc);
    // Only an info element whose type is not "none" counts as an open document. No answer or no
    // element means none.
    return Info && !SameText(TXML::GetAttr(Info, u"type"_qs), u"none"_qs);
}

QString TmtNovitusXMLPrinter::ReadDocumentNumber()
{
    // Gives the number of the last transaction, so EndDocument reads it after the close.
    const QByteArray Answer = SendCommand(R"(<info action="lasttransaction"/>)", true);
    if (Answer.isEmpty())
        return {};
    IXMLDocument Doc;
    return TXML::GetAttr(AnswerElement(Answer, "info", Doc), u"number"_qs);
}

QString TmtNovitusXMLPrinter::CheckoutInfo(const QString& Attribute)
{
    // All checkout fields are requested at once, but only the one named is returned. Each call
    // sends a fresh query.
    const QByteArray Answer = SendCommand(
        R"(<info action="checkout" type="receipt" lasterror="?" isfiscal="?" receiptopen="?" lastreceipterror="?" resetcount="?" date="?" receiptcount="?" cash="?" uniqueno="?" lastreceipt="?" lastinvoice="?" lastprintout="?"></info>)",
        true);
    if (Answer.isEmpty())
        return {};
    IXMLDocument Doc;
    return TXML::GetAttr(AnswerElement(Answer, "info", Doc), Attribute);
}

double TmtNovitusXMLPrinter::GetCashState()
{
    QString Text = CheckoutInfo(u"cash"_qs);
    if (Text.isEmpty()) {
        // Sent without waiting. An empty read makes SendCommand ask for the error, and any reply
        // that came in front of the error packet becomes this answer.
        const QByteArray Answer = Send(u"<cash action=\"read\" checkout=\""_qs + QString::number(FCheckout)
                + u"\" cashier=\""_qs + NovitusAttribute(FCashier) + u"\"/>"_qs,
            false);
        // A printer that answers in XML gives the amount in the cash
        // element; anything else is taken as the amount itself.
        if (Answer.contains("<packet")) {
            IXMLDocument Doc;
            Text = TXML::GetAttr(AnswerElement(Answer, "cash", Doc), u"value"_qs);
        } else {
            Text = DecodeWindows1250(Answer);
        }
    }
    return StrToFloatAny(Text);
}

// ---- Cashier, reports, drawer, display, cash, header ----

void TmtNovitusXMLPrinter::CashierLogin(int Checkout, const QString& Cashier)
{
    // The comparison ignores case; the same cashier is not logged in again.
    if (SameText(Cashier, FCashier))
        return;
    TmtFiscalPrinter::CashierLogin(Checkout, Cashier);
    // FCheckout and FCashier are read after the base call, so the command carries whatever the
    // base method left in them.
    Send(u"<cashier action=\"login\" number=\""_qs + QString::number(FCheckout) + u"\" name=\""_qs + NovitusAttribute(FCashier)
            + u"\"/>"_qs,
        false);
}

void TmtNovitusXMLPrinter::CashierLogout(int Checkout, const QString& Cashier)
{
    // The logoff is sent before the base call, while FCashier still names the cashier who leaves.
    Send(u"<cashier action=\"logoff\" number=\""_qs + QString::number(FCheckout) + u"\" name=\""_qs + NovitusAttribute(FCashier)
            + u"\"/>"_qs,
        false);
    TmtFiscalPrinter::CashierLogout(Checkout, Cashier);
}

void TmtNovitusXMLPrinter::ShiftReport(const QString&, bool)
{
    // Both arguments are ignored, and the begin and end of the report are sent empty.
    Send(u"<report     type=\"cash\"     checkout=\""_qs + QString::number(FCheckout) + u"\" "_qs
            + u"    cashier=\""_qs + NovitusAttribute(FCashier) + u"\" "_qs + u"    begin=\"\" "_qs + u"    end=\"\" "_qs
            + u">"_qs + u"</report>"_qs,
        false);
}

void TmtNovitusXMLPrinter::SetFooterBarcode(const QString& Value)
{
    // Only whether the barcode is empty is used, in EndDocument's systemno.
    FFooterBarcode = Value;
}

void TmtNovitusXMLPrinter::DailyReport()
{
    // The report date is the computer's current date.
    Send(u"<report type=\"daily\" date=\""_qs + DateText(StartOfToday()) + u"\"/>"_qs, false);
}

void TmtNovitusXMLPrinter::MonthlyReport(int Year, int Month)
{
    // An impossible month, such as 13, makes the date invalid and raises before anything is sent.
    const QDate First(Year, Month, 1);
    if (!First.isValid())
        throw Exception(QStringLiteral("Invalid date: month %1 of %2").arg(Month).arg(Year));
    // The last day is the day before the next month's first, for example the 29th for February of
    // a leap year.
    const QDate Last = First.addMonths(1).addDays(-1);
    PeriodicReport(
        DateTimeFromQt(QDateTime(First, QTime(0, 0))), DateTimeFromQt(QDateTime(Last, QTime(0, 0))));
}

void TmtNovitusXMLPrinter::PeriodicReport(TDateTime DateFrom, TDateTime DateTo)
{
    // DateText drops the time of day from both ends.
    Send(u"<report    type=\"periodical\"    from=\""_qs + DateText(DateFrom) + u"\" "_qs + u"   to=\""_qs
            + DateText(DateTo) + u"\" "_qs + u"   checkout=\""_qs + QString::number(FCheckout) + u"\" "_qs
            + u"   cashier=\""_qs + NovitusAttribute(FCashier) + u"\" "_qs + u"/>"_qs,
        false);
}

void TmtNovitusXMLPrinter::OpenDrawer()
{
    SendCommand(R"(<control action="drawer" />)", false);
}

void TmtNovitusXMLPrinter::DisplayText(const QStringList& Lines)
{
    // The display's lines are line1 to line8.
    QString Cmd = u"<control action=\"display\" "_qs;
    // Lines[0] becomes line1. Each text is escaped as an attribute.
    for (int I = 0; I < Lines.size(); ++I)
        Cmd += u"line"_qs + QString::number(I + 1) + u"=\""_qs + NovitusAttribute(Lines[I]) + u"\" "_qs;
    Send(Cmd + u"/>"_qs, false);
}

void TmtNovitusXMLPrinter::CashIn(double Value)
{
    Send(u"<cash action=\"payin\" value=\""_qs + Amount(Value) + u"\" checkout=\""_qs
            + QString::number(FCheckout) + u"\" cashier=\""_qs + NovitusAttribute(FCashier) + u"\"/>"_qs,
        false);
}

void TmtNovitusXMLPrinter::CashOut(double Value)
{
    Send(u"<cash action=\"payout\" value=\""_qs + Amount(Value) + u"\" checkout=\""_qs
            + QString::number(FCheckout) + u"\" cashier=\""_qs + NovitusAttribute(FCashier) + u"\"/>"_qs,
        false);
}

void TmtNovitusXMLPrinter::SetHeader(const QStringList& Lines)
{
    // Each line is one field of "other data" (index 8) of the online header.
    QString Cmd = u"<header_online action=\"set\">"_qs;
    // Only the first line is bold; all are centred.
    for (int I = 0; I < Lines.size(); ++I)
        Cmd += u"<line bold=\""_qs + (I == 0 ? u"yes"_qs : u"no"_qs)
            + u"\" align=\"center\" index1=\"8\" text1=\""_qs + NovitusAttribute(Lines[I]) + u"\"></line>"_qs;
    Send(Cmd + u"</header_online>"_qs, false);
}

QString TmtNovitusXMLPrinter::GetHeader()
{
    // A fixed text is returned without asking the device.
    return u"Unavaiable"_qs;
}

// ---- Documents ----

void TmtNovitusXMLPrinter::ClearReceipt()
{
    TmtFiscalPrinter::ClearReceipt();
    // The barcode is cleared with the receipt, so it is not carried to the next one.
    FFooterBarcode.clear();
}

void TmtNovitusXMLPrinter::BeginReceipt(const QString& Nip, bool Pharmaceutical)
{
    // The kind is set before anything is sent, so an error in the begin command itself cancels a
    // receipt.
    FDocumentKind = TDocumentKind::Receipt;
    TmtFiscalPrinter::BeginReceipt(Nip, Pharmaceutical);
    // Set for this receipt only, so a receipt that broke off cannot pass
    // its charges on to the next one.
    FPharmaceutical = Pharmaceutical;
    // The pharmaceutical attribute appears only when it is set.
    Send(u"<receipt action=\"begin\" mode=\"online\" "_qs
            + (Pharmaceutical ? u" pharmaceutical=\"yes\""_qs : QString()) + u"/>"_qs,
        false);
}

void TmtNovitusXMLPrinter::CancelReceipt()
{
    CancelDocument(TDocumentKind::Receipt);
}

void TmtNovitusXMLPrinter::CancelInvoice()
{
    CancelDocument(TDocumentKind::Invoice);
}

void TmtNovitusXMLPrinter::BeginInvoice(const QString& Number, const QString& Nip, const QString& PaymentForm,
    const QString& BuyerName, TDateTime SaleDate, TDateTime DueDate)
{
    FDocumentKind = TDocumentKind::Invoice;
    // An invoice never sends charges.
    FPharmaceutical = false;
    TmtFiscalPrinter::BeginInvoice(Number, Nip, PaymentForm, BuyerName, SaleDate, DueDate);
    // Kept for the buyer attribute of the closing element.
    FBuyerName = BuyerName;
    // The address goes in as element content, so its line breaks survive escaping.
    Send(u"<invoice  action=\"begin\"  number=\""_qs + NovitusAttribute(Number) + u"\" "_qs + u" nip=\""_qs + NovitusAttribute(Nip) + u"\" "_qs
            + u" description=\"both\" "_qs + u" paymentname=\""_qs + NovitusAttribute(PrepareText(PaymentForm, true))
            + u"\" "_qs + u" paymentdate=\""_qs + DateText(DueDate) + u"\" "_qs + u" recipient=\"\" "_qs
            + u" issuer=\"\" "_qs + u" copies=\"0\" "_qs + u" margins=\"yes\" "_qs
            + u" customernameoptions=\"info\" "_qs + u" sellernameoptions=\"none\" "_qs
            + u" signarea=\"yes\" "_qs + u" paidlabel=\"\" "_qs + u" selldate=\""_qs + DateText(SaleDate)
            + u"\" "_qs + u"> "_qs + u"<customer>"_qs + NovitusContent(PrepareText(FBuyerAddress, true)) + u"</customer>"_qs
            + u"</invoice>"_qs,
        false);
}

void TmtNovitusXMLPrinter::SendItem(const QString& Name, const QString& Unit, double Quantity,
    const QString& TaxGroup, double Price, const QString& Description, const QString& Plu, double Charge,
    bool Storno)
{
    // PrepareText runs before escaping, so whatever it produces is escaped too.
    Send(u"<item    name=\""_qs + NovitusAttribute(PrepareText(Name, true)) + u"\" "_qs + u"   quantity=\""_qs
            + FormatDec(FloatPrecision(), Quantity) + u"\" "_qs + u"   quantityunit=\""_qs
            + NovitusAttribute(PrepareText(Unit, true)) + u"\" "_qs + u"   ptu=\""_qs + NovitusAttribute(TaxGroup) + u"\" "_qs + u"   price=\""_qs
            + Amount(Price) + u"\" "_qs + u"   recipe=\"\" "_qs + u"   charge=\""_qs
            + (Charge > 0 && FPharmaceutical ? Amount(Charge) : QString()) + u"\" "_qs + u"   plu=\""_qs + NovitusAttribute(Plu)
            + u"\" "_qs + u"   description=\""_qs + NovitusAttribute(Description) + u"\" "_qs + u"   action=\""_qs
            + (Storno ? u"storno"_qs : u"sale"_qs) + u"\" "_qs + u">"_qs + u"</item>"_qs,
        false);
}

void TmtNovitusXMLPrinter::AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
    double Price, double Value, const QString& Description, const QString& Plu, double Charge, bool Storno)
{
    // The group is found first, so a rate the printer lacks records nothing.
    const QString Group = TaxGroup(VatRate);
    TmtFiscalPrinter::AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, Storno);
    // The looked-up group letter, not the rate, goes into the ptu attribute.
    SendItem(Name, Unit, Quantity, Group, Price, Description, Plu, Charge, Storno);
}

void TmtNovitusXMLPrinter::AddItemByLetter(const QString& Name, const QString& Unit, double Quantity,
    QChar TaxLetter, double Price, double Value, const QString& Description, const QString& Plu,
    double Charge, bool Storno)
{
    TmtFiscalPrinter::AddItemByLetter(
        Name, Unit, Quantity, TaxLetter, Price, Value, Description, Plu, Charge, Storno);
    // The letter goes into ptu unchecked against the loaded rates.
    SendItem(Name, Unit, Quantity, QString(TaxLetter), Price, Description, Plu, Charge, Storno);
}

void TmtNovitusXMLPrinter::VoidItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
    double Price, double Value, const QString& Description, const QString& Plu, double Charge)
{
    TmtFiscalPrinter::VoidItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge);
    // A void is a storno line with the same group look-up as a sale.
    AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, true);
}

void TmtNovitusXMLPrinter::SendContainer(const char* Action, double Quantity, double Price)
{
    // A positive quantity is sent as type "out"; zero or negative as "in". The name is not sent.
    Send(u"<container action=\""_qs + QString::fromLatin1(Action) + u"\" price=\""_qs + Amount(Price)
            + u"\" type=\""_qs + (Quantity > 0 ? u"out"_qs : u"in"_qs) + u"\" quantity=\""_qs
            + FormatDec(FloatPrecision(), Quantity) + u"\"/>"_qs,
        false);
}

void TmtNovitusXMLPrinter::ContainerSale(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerSale(Name, Quantity, Price);
    SendContainer("sale", Quantity, Price);
}

void TmtNovitusXMLPrinter::ContainerReturn(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerReturn(Name, Quantity, Price);
    SendContainer("storno", Quantity, Price);
}

void TmtNovitusXMLPrinter::AddPayment(std::uint8_t Kind, const QString& Name, double Value, double Rate)
{
    // An out-of-range kind raises before the base records the payment. Kinds 0 to 7 index
    // PaymentTypes, so 1 becomes "card".
    if (Kind > 7)
        throw Exception(QStringLiteral("Range check error: payment kind %1 is above 7").arg(Kind));
    TmtFiscalPrinter::AddPayment(Kind, Name, Value, Rate);
    // A rate of zero or less is sent as "1".
    Send(u"<payment type=\""_qs + QString::fromLatin1(PaymentTypes[Kind]) + u"\" name=\""_qs
            + NovitusAttribute(PrepareText(Name, true)) + u"\" mode=\"payment\" action=\"add\" value=\""_qs + Amount(Value)
            + u"\" rate=\""_qs + (Rate > 0 ? Amount(Rate) : u"1"_qs) + u"\"/>"_qs,
        false);
}

QString TmtNovitusXMLPrinter::EndReceipt(const QString& Text)
{
    return EndDocument(TDocumentKind::Receipt, Text);
}

QString TmtNovitusXMLPrinter::EndInvoice(const QString& Text)
{
    return EndDocument(TDocumentKind::Invoice, Text);
}

QString TmtNovitusXMLPrinter::EndDocument(TDocumentKind Kind, const QString& Text)
{
    const bool Invoice = Kind == TDocumentKind::Invoice;
    const QString Name = KindName(Invoice);
    const TReceiptRecords& R = Receipt();
    QString DiscountElement;
    // An invoice gets the discount as its own command before the close; a receipt carries it
    // inside the closing element.
    if (R.Discount->IsActive())
        DiscountElement = u"<discount value=\""_qs + Amount(R.Discount->GetValue().ToDouble())
            + u"\" name=\""_qs + NovitusAttribute(R.Discount->GetName()) + u"\" descid=\"1\" action=\"discount\"/>"_qs;
    if (Invoice && !DiscountElement.isEmpty())
        Send(DiscountElement, false);

    QString Cmd = QStringLiteral("<") + Name + u"   action=\"close\" "_qs + u"   systemno=\""_qs
        + (FFooterBarcode.isEmpty() ? QString() : u"#"_qs) + NovitusAttribute(Text) + u"\" "_qs;
    Cmd += u"   "_qs;
    if (Invoice)
        Cmd += u"buyer=\""_qs + NovitusAttribute(PrepareText(FBuyerName, true)) + u"\" "_qs;
    Cmd += u"   "_qs;
    if (FCheckout > 0)
        Cmd += u"checkout=\""_qs + QString::number(FCheckout) + u"\" "_qs;
    Cmd += u"   "_qs;
    if (!FCashier.isEmpty())
        Cmd += u"cashier=\""_qs + NovitusAttribute(PrepareText(FCashier, true)) + u"\" "_qs;
    Cmd += u"   "_qs;
    // The total attribute is added only when the receipt total is above zero, and its value comes
    // from ItemsTotal.
    if (ReceiptTotal() > Currency())
        Cmd += u"total=\""_qs + Amount(ItemsTotal()) + u"\" "_qs;
    Cmd += u"   "_qs;
    // The NIP is written on receipts only; an invoice took it in its begin command.
    if (!Invoice && !FNip.isEmpty())
        Cmd += u"nip=\""_qs + NovitusAttribute(FNip) + u"\" "_qs;
    Cmd += u"   "_qs + u">"_qs;
    if (!R.ExtraLines.isEmpty()) {
        Cmd += u"<additional type=\"definition\" >"_qs;
        for (const QString& Line : R.ExtraLines)
            Cmd += u"<line>"_qs + NovitusContent(PrepareText(Line, true)) + u"</line>"_qs;
        Cmd += u"</additional>"_qs;
    }
    if (!Invoice)
        Cmd += DiscountElement;
    Cmd += u"</"_qs + Name + QChar(u'>');
    Send(Cmd, false);
    // The pharmaceutical flag ends with the document, whatever the next one is.
    FPharmaceutical = false;
    return ReadDocumentNumber();
}

// ---- Daily report from fiscal memory ----

std::unique_ptr<TFiscalDailyReport> TmtNovitusXMLPrinter::ReadDailyReport()
{
    const QString From = u"\" from=\""_qs + DateTimeText(StartOfToday()) + u"\" />"_qs;
    // "get" starts reading fiscal memory from today's midnight, then each "next" returns one
    // record.
    Send(u"<fiscalmemory action=\"get"_qs + From, false);
    // At most MaxFiscalMemoryRounds records are read. A record of type report is returned, an end
    // record or an empty reply gives null, and anything else moves to the next record.
    for (int Round = 0; Round < MaxFiscalMemoryRounds; ++Round) {
        const QByteArray Answer = Send(u"<fiscalmemory action=\"next"_qs + From, true);
        if (Answer.isEmpty())
            return nullptr;
        IXMLDocument Doc;
        TXML::ParseXml(DecodeWindows1250(Answer), Doc);
        const pugi::xml_node Root = Doc->document_element();
        const pugi::xml_node Node = TXML::FindNode(Root, u"//fiscalmemory"_qs, u"type"_qs, u"report"_qs);
        if (!Node) {
            if (TXML::FindNode(Root, u"//fiscalmemory"_qs, u"type"_qs, u"end"_qs))
                return nullptr;
            continue;
        }
        auto Report = std::make_unique<TFiscalDailyReport>();
        Report->No = TXML::GetAttr(Node, u"number"_qs);
        Report->Date = ParseDeviceDateTime(TXML::GetAttr(Node, u"time"_qs));
        // A daily record covers one moment, so its date is both ends of the range.
        Report->ReportDateFrom = Report->Date;
        Report->ReportDateTo = Report->Date;
        Report->InvoiceCount = TXML::GetAttrInt(Node, u"invoicecount"_qs, 0);
        Report->InvoiceSale = Currency::FromDouble(TXML::GetAttrFloat(Node, u"invoicesale"_qs, 0));
        Report->InvoiceTax = Currency::FromDouble(TXML::GetAttrFloat(Node, u"invoicetax"_qs, 0));
        Report->ReceiptCount = TXML::GetAttrInt(Node, u"receiptcount"_qs, 0);
        Report->ReceiptSale = Currency::FromDouble(TXML::GetAttrFloat(Node, u"sale"_qs, 0));
        Report->ReceiptTax = Currency::FromDouble(TXML::GetAttrFloat(Node, u"tax"_qs, 0));
        Report->CanceledRecepitCount = TXML::GetAttrInt(Node, u"canceledreceiptcount"_qs, 0);
        for (const pugi::xml_node& Child : Node.children()) {
            if (Child.type() != pugi::node_element)
                continue;
            TTotalizer& T = Report->Totalizers.Add();
            T.Name = TXML::GetAttr(Child, u"name"_qs);
            QString Rate = TXML::GetAttr(Child, u"rate"_qs);
            // Unlike ReadTaxRates, which stores an exempt group as 100.00, an exempt totalizer
            // gets rate 0.
            if (SameText(Rate, u"free"_qs))
                Rate = u"0%"_qs;
            RemoveLastIf(Rate, u'%');
            T.Rate = StrToFloatAny(Rate);
            T.ReceiptSale = Currency::FromDouble(TXML::GetAttrFloat(Child, u"sale"_qs, 0));
            T.ReceiptTax = Currency::FromDouble(TXML::GetAttrFloat(Child, u"tax"_qs, 0));
            T.InvoiceSale = Currency::FromDouble(TXML::GetAttrFloat(Child, u"invoicesale"_qs, 0));
            T.InvoiceTax = Currency::FromDouble(TXML::GetAttrFloat(Child, u"invoicetax"_qs, 0));
        }
        return Report;
    }
    // Raised only when every round brought neither a report, an end record nor an empty reply.
    throw Exception(QStringLiteral("No daily report in the fiscal memory answers after %1 records")
                        .arg(MaxFiscalMemoryRounds));
}
