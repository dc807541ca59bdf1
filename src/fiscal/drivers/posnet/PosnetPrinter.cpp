/*
 * Drives Posnet fiscal printers over their TAB-separated text protocol: a command is a mnemonic
 * followed by fields, sent between STX and ETX with a CRC-16 check sum behind "#". Every command
 * goes through SendCommand, which frames, logs and writes it, waits for the matching answer when
 * asked, and turns an error code after "?" into a message for DeviceError, whose callback cancels
 * the open transaction. Documents run as trinit or trfvinit, then lines, containers, discounts and
 * payments, then trend and footer lines, each step also recorded in the base class. The seven tax
 * rates read at Connect fill FTaxRates, and a rate's index in that list is the tax group sent with
 * each line.
 */
#include "fiscal/drivers/posnet/PosnetPrinter.h"

#include "core/Exception.h"
#include "core/TextUtils.h"
#include "core/Windows1250.h"
#include "fiscal/ReadRetryBudget.h"
#include "fiscal/drivers/posnet/PosnetErrors.h"
#include "fiscal/drivers/posnet/PosnetField.h"

#include <array>

// Every command goes out between STX and ETX, and ETX is what the reader waits for at the end of
// an answer.
static constexpr char STX = '\x02';
static constexpr char ETX = '\x03';
// XON bytes in an answer are dropped both before it is judged complete and before it is returned,
// so they never reach GetField.
static constexpr char XON = '\x11';

// Payment codes of the payment kinds 0 to 7.
static const char* const PaymentCodes[] = { "0", "2", "3", "4", "5", "8", "8", "6" };
// Form numbers of the non-fiscal form kinds 0 to 5.
static const char* const FormCodes[] = { "2", "4", "5", "26", "28", "30" };

// CRC-16 table for polynomial 0x1021, most significant bit first; for example Table[1] is 0x1021,
// since 0x0100 reaches 0x8000 after seven shifts and the eighth shift applies the polynomial.
static constexpr std::array<quint16, 256> MakeCrcTable()
{
    std::array<quint16, 256> Table {};
    for (int I = 0; I < 256; ++I) {
        quint16 Crc = quint16(I << 8);
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc & 0x8000) ? quint16((Crc << 1) ^ 0x1021) : quint16(Crc << 1);
        Table[I] = Crc;
    }
    return Table;
}

// Built by the compiler, so no run-time set-up is needed before the first ControlSum.
static constexpr std::array<quint16, 256> CrcTable = MakeCrcTable();

// A field of one line, and one of several lines (PosnetField.h).
static QByteArray F(const char* Key, const QString& Value)
{
    return PosnetField(Key, Value);
}

static QByteArray FLines(const char* Key, const QString& Value)
{
    return PosnetField(Key, Value, true);
}

// Date only, as "yyyy-MM-dd"; the time of day is dropped.
static QString DateText(TDateTime Value)
{
    return DateTimeToQt(Value).toString(QStringLiteral("yyyy-MM-dd"));
}

// The printer writes dates as "yyyy-mm-dd", with the time after a blank or
// a semicolon.
static TDateTime ParseDeviceDateTime(const QString& Text)
{
    QString S = Text;
    S.replace(u';', u' ');
    // Longest format first, because a shorter one does not match text with more in it; an empty
    // text, such as a missing field, matches none and throws.
    for (const char* Format : { "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd" }) {
        const QDateTime D = QDateTime::fromString(S, QString::fromLatin1(Format));
        if (D.isValid())
            return DateTimeFromQt(D);
    }
    throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(Text));
}

// A missing field gives an empty text, which fails toInt, so an absent key throws rather than
// reading as zero.
static int IntegerField(const QByteArray& Answer, const QString& Key)
{
    const QString S = TmtPosnetPrinter::GetField(Answer, Key);
    bool Ok = false;
    const int Value = S.toInt(&Ok);
    if (!Ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return Value;
}

// Tax as Rate percent of Value, through a double: 100.00 at 23 gives 23.00.
static Currency Percent(Currency Value, double Rate)
{
    return Currency::FromDouble(Value.ToDouble() * Rate / 100.0);
}

// ---- Framing and the exchange ----

QByteArray TmtPosnetPrinter::ControlSum(const QByteArray& Data)
{
    // Bodies over MaxBodyLength are refused before anything is written to the device.
    if (Data.size() > MaxBodyLength)
        throw Exception(QStringLiteral("Range check error: command of %1 bytes is longer than %2")
                            .arg(Data.size())
                            .arg(MaxBodyLength));
    // The CRC starts at 0 and is printed as four upper-case hex digits, left-padded with zeros: a
    // sum of 0x1A becomes "001A".
    quint16 Crc = 0;
    for (const char C : Data)
        Crc = quint16((Crc << 8) ^ CrcTable[((Crc >> 8) ^ quint8(C)) & 0xFF]);
    return QByteArray::number(Crc, 16).toUpper().rightJustified(4, '0');
}

QByteArray TmtPosnetPrinter::FrameCommand(QByteArray Body)
{
    // The check sum follows as a field of its own, so the body must end with TAB; the sum covers
    // that TAB but not the "#". An empty body stays empty and frames as "#0000".
    if (!Body.isEmpty() && !Body.endsWith('\t'))
        Body += '\t';
    return Body + '#' + ControlSum(Body);
}

QByteArray TmtPosnetPrinter::Transact(const QByteArray& Framed, bool WaitAnswer)
{
    // The mnemonic with its TAB, e.g. "sid\t" from "sid\t#…"; an answer is recognised by echoing
    // it.
    const QByteArray Mnemonic = Framed.left(Framed.indexOf('\t') + 1);
    Write(STX + Framed + ETX);
    // A command that is not awaited returns an empty answer, which ParseErrorCode reads as no
    // error.
    if (!WaitAnswer)
        return {};
    int Attempts = 0;
    QByteArray Answer = ReadAnswer(ETX, 255, QByteArray("\t\x02\x03\r\n", 5), [&](const QByteArray& A) {
        QByteArray Clean = A;
        Clean.replace(XON, "");
        // An answer is whole when it starts with the mnemonic, carries an "ERR\t" field, or holds
        // the mnemonic somewhere and ends at ETX; each partial read is counted in the debug log.
        const bool Complete = Clean.startsWith(Mnemonic) || Clean.contains("ERR\t")
            || (!Clean.isEmpty() && Clean.contains(Mnemonic) && Clean.endsWith(ETX));
        if (!Complete)
            DebugLog(u"Posnet SendCommand: "_qs + QString::number(++Attempts));
        return Complete;
    });
    Answer.replace(XON, "");
    Log(DecodeWindows1250(Answer));
    return Answer;
}

QByteArray TmtPosnetPrinter::SendCommand(const QByteArray& Cmd, bool WaitAnswer)
{
    const QByteArray Framed = FrameCommand(Cmd);
    Log(DecodeWindows1250(Framed));
    const QByteArray Answer = Transact(Framed, WaitAnswer);
    // Code 0 means no "?" was found; -1 means text after "?" that is not a number, which is still
    // passed on as an error.
    const int Code = ParseErrorCode(Answer);
    if (Code != 0) {
        const QString Message = PosnetErrorMessage(Code);
        Log(Message);
        DeviceError(Message, [this] { CancelTransaction(); });
    }
    // The cancel guard and the retry budget are restored after every command that gets past the
    // error check, so changes made for one command, as in EndReceiptLines, do not outlast the next
    // completed one.
    FCancelGuard = true;
    ResetRetryBudget();
    return Answer;
}

int TmtPosnetPrinter::ParseErrorCode(const QByteArray& Answer)
{
    // The first "?" anywhere in the answer marks the code; it runs to the next TAB, so "?123"
    // followed by TAB gives 123.
    const qsizetype Mark = Answer.indexOf('?');
    if (Mark < 0)
        return 0;
    QByteArray Text = Answer.mid(Mark + 1);
    const qsizetype Tab = Text.indexOf('\t');
    if (Tab >= 0)
        Text.truncate(Tab);
    bool Ok = false;
    const int Code = Text.toInt(&Ok);
    return Ok ? Code : -1;
}

QString TmtPosnetPrinter::GetField(const QByteArray& Answer, const QString& Key)
{
    if (Answer.isEmpty())
        return {};
    QString Rest = DecodeWindows1250(Answer);
    // The first field is the mnemonic and is skipped; e.g. in "sid\tnmABC\tvr1.0\t#…" the key "vr"
    // gives "1.0". The first item whose two leading letters match, in any case, wins, and a
    // missing key gives an empty text.
    Rest.remove(0, Rest.indexOf(u'\t') + 1);
    for (const QString& Item : Rest.split(u'\t')) {
        if (Item.left(2).compare(Key, Qt::CaseInsensitive) == 0)
            return TrimText(Item.mid(2, 999));
    }
    return {};
}

QString TmtPosnetPrinter::FormatAmount(double Amount)
{
    // Amounts go out in hundredths without a point: 12.34 becomes "1234.00", cut at the point to
    // "1234"; anything below a hundredth is cut off, not rounded.
    const QString Text = FormatDec(2, Amount * 100);
    return Text.left(Text.indexOf(u'.'));
}

// ---- Connection, version, tax rates ----

bool TmtPosnetPrinter::Connect()
{
    const bool Result = TmtFiscalPrinter::Connect();
    if (Result) {
        // The discount type is set and the tax rates are read right after connecting, so TaxGroup
        // has a list before the first line; failures here throw from SendCommand.
        SendCommand("discounttypeset" + F("dt", u"1"_qs), true);
        ReadTaxRates();
    }
    return Result;
}

QString TmtPosnetPrinter::GetVersion()
{
    const QByteArray Answer = SendCommand("sid", true);
    // The device's name and version, joined by a blank, are stored for the base class to return.
    FVersion = GetField(Answer, u"nm"_qs) + u' ' + GetField(Answer, u"vr"_qs);
    return TmtFiscalPrinter::GetVersion();
}

void TmtPosnetPrinter::ReadTaxRates()
{
    const QByteArray Answer = SendCommand("vatget", true);
    if (Answer.isEmpty())
        throw Exception(u"Transmission error"_qs);
    QString Rest = DecodeWindows1250(Answer);
    Rest.remove(0, Rest.indexOf(u'\t') + 1);
    QStringList Rates;
    for (const QString& Item : Rest.split(u'\t')) {
        // Reading stops at the check-sum field, which starts with "#", or once seven rates are
        // held; each item's first two letters are its key.
        if (Item.startsWith(u'#') || Rates.size() == 7)
            break;
        // Devices write "23,00"; a rate that reads as a number is kept with
        // two decimals and a point, the form the line look-up uses.
        QString Rate = Item.mid(2).replace(u',', u'.');
        bool Ok = false;
        const double Value = Rate.toDouble(&Ok);
        if (Ok)
            Rate = FormatDec(2, Value);
        Rates << Rate;
    }
    // Fewer than seven rates throws before the old list is cleared, so the rates read earlier stay
    // in place.
    if (Rates.size() < 7)
        throw Exception(QStringLiteral("The printer reported %1 tax rates instead of 7").arg(Rates.size()));
    FTaxRates->Clear();
    for (const QString& Rate : Rates) {
        Log(u"PTU: "_qs + Rate);
        FTaxRates->Add(Rate);
    }
}

int TmtPosnetPrinter::TaxGroup(double VatRate)
{
    // A negative rate picks index 5 without looking at the list.
    if (VatRate < 0)
        return 5;
    // The rate is matched by its exact two-decimal text, so 8 is looked up as "8.00", the form
    // ReadTaxRates stores.
    const QString Key = FormatDec(2, VatRate);
    Log(Key + u" = "_qs + QString::number(VatRate));
    if (FTaxRates->Count() == 0)
        ReadTaxRates();
    const int Index = FTaxRates->IndexOf(Key);
    if (Index < 0)
        throw Exception(u"Invalid tax rate"_qs);
    return Index;
}

bool TmtPosnetPrinter::GetTaxRate(QChar Letter, Currency& Rate)
{
    // Letter A is index 0, as in TaxGroup; an empty entry or one that is not a number, read as -1,
    // gives false.
    const QString Text = FTaxRates->Strings(UpperCaseChar(Letter).unicode() - u'A');
    if (Text.isEmpty())
        return false;
    Rate = Currency::FromDouble(StrToFloatAnyDef(Text, -1));
    return Rate != Currency::FromDouble(-1);
}

// ---- Queries and simple commands ----

bool TmtPosnetPrinter::GetInTransaction()
{
    return GetField(SendCommand("strns", true), u"to"_qs) == u"1";
}

TDateTime TmtPosnetPrinter::GetPrinterDate()
{
    return ParseDeviceDateTime(GetField(SendCommand("rtcget", true), u"da"_qs));
}

void TmtPosnetPrinter::SetPrinterDate(TDateTime Value)
{
    // Date and time joined by ";", to the minute; seconds are not sent.
    SendCommand("rtcset" + F("da", DateTimeToQt(Value).toString(u"yyyy-MM-dd;HH:mm"_qs)), true);
}

QString TmtPosnetPrinter::ReadDocumentNumber()
{
    const QByteArray Answer = SendCommand("scnt", true);
    // The receipt or invoice counter, chosen by FIsInvoice; when that field is empty the "hn"
    // field is used.
    const QString Number = GetField(Answer, FIsInvoice ? u"fn"_qs : u"bn"_qs);
    return Number.isEmpty() ? GetField(Answer, u"hn"_qs) : Number;
}

void TmtPosnetPrinter::CashierLogin(int Checkout, const QString& Cashier)
{
    // The same cashier, compared case-insensitively, is not logged in again.
    if (SameText(Cashier, FCashier))
        return;
    // The base class runs first, so FCashier and FCheckout already hold the new values that the
    // login command sends.
    TmtFiscalPrinter::CashierLogin(Checkout, Cashier);
    SendCommand("login" + F("na", FCashier) + F("nk", QString::number(FCheckout)), true);
}

void TmtPosnetPrinter::CashierLogout(int Checkout, const QString& Cashier)
{
    // Sent before the base class runs, so the cashier and checkout still held are the ones logged
    // out.
    SendCommand("logout" + F("na", FCashier) + F("nk", QString::number(FCheckout)), true);
    TmtFiscalPrinter::CashierLogout(Checkout, Cashier);
}

void TmtPosnetPrinter::ShiftReport(const QString& Name, bool ResetCounters)
{
    // Reports are not awaited, so no answer is read and no device error is checked for them.
    SendCommand("shiftrep" + F("sh", Name) + F("zr", ResetCounters ? u"1"_qs : u"0"_qs), false);
}

void TmtPosnetPrinter::SetFooterBarcode(const QString& Value)
{
    SendCommand("ftrcfg" + F("bc", Value), true);
}

void TmtPosnetPrinter::DailyReport()
{
    SendCommand("dailyrep", false);
}

void TmtPosnetPrinter::MonthlyReport(int Year, int Month)
{
    if (Month < 1 || Month > 12)
        throw Exception(QStringLiteral("Invalid month %1").arg(Month));
    // The day is always 01: month 3 sends the year followed by "-03-01".
    SendCommand(
        "monthlyrep" + F("da", QStringLiteral("%1-%2-01").arg(Year).arg(Month, 2, 10, QChar(u'0'))), false);
}

void TmtPosnetPrinter::PeriodicReport(TDateTime DateFrom, TDateTime DateTo)
{
    SendCommand("periodicrepbydates" + F("fd", DateText(DateFrom)) + F("td", DateText(DateTo)), false);
}

void TmtPosnetPrinter::NonFiscalForm(std::uint8_t Kind)
{
    if (Kind > 5)
        throw Exception(QStringLiteral("Range check error: form kind %1 is above 5").arg(Kind));
    // "2" is put in front of the table's code: kind 3 gives "226". The form is started with an
    // empty "al" field and ended at once.
    const QString Form = QStringLiteral("2") + QString::fromLatin1(FormCodes[Kind]);
    SendCommand("formstart" + F("fn", Form) + F("fh", u"0"_qs) + F("al", {}), true);
    SendCommand("formend" + F("fn", Form), true);
}

void TmtPosnetPrinter::OpenDrawer()
{
    SendCommand("opendrwr", true);
}

void TmtPosnetPrinter::DisplayText(const QStringList& Lines)
{
    // Each line is its own command, numbered from 0 in "no", on display 0.
    for (int I = 0; I < Lines.size(); ++I)
        SendCommand("dsptxtline" + F("id", u"0"_qs) + F("no", QString::number(I)) + F("ln", Lines[I]), true);
}

void TmtPosnetPrinter::CashIn(double Amount)
{
    // "wp" 1 puts cash in and 0, in CashOut, takes it out; the amount goes in hundredths.
    SendCommand("cash" + F("kw", FormatAmount(Amount)) + F("wp", u"1"_qs), true);
}

void TmtPosnetPrinter::CashOut(double Amount)
{
    SendCommand("cash" + F("kw", FormatAmount(Amount)) + F("wp", u"0"_qs), true);
}

double TmtPosnetPrinter::GetCashState()
{
    // The device counts cash in hundredths, so "12345" reads as 123.45.
    return StrToFloatAny(GetField(SendCommand("scashstate", true), u"cs"_qs)) / 100.0;
}

void TmtPosnetPrinter::SetHeader(const QStringList& Lines)
{
    // Lines end at LF; pr1 keeps the header (pr0 would only print a test).
    QString Text;
    for (const QString& Line : Lines)
        Text += Line + u'\n';
    SendCommand("hdrset" + FLines("tx", Text) + F("pr", u"1"_qs), true);
}

QString TmtPosnetPrinter::GetHeader()
{
    return GetField(SendCommand("hdrget", true), u"tx"_qs);
}

// ---- Documents ----

void TmtPosnetPrinter::Discount(const QString& Name, double Value)
{
    TmtFiscalPrinter::Discount(Name, Value);
    // "rd" 1 makes the bill command a discount; Markup sends the same command with 0.
    SendCommand("trdiscntbill" + F("na", Name) + F("rd", u"1"_qs) + F("rw", FormatAmount(Value)), true);
}

void TmtPosnetPrinter::Markup(const QString& Name, double Value)
{
    // Unlike Discount, the name goes through PrepareText and nothing is recorded in the base
    // class.
    SendCommand(
        "trdiscntbill" + F("na", PrepareText(Name, true)) + F("rd", u"0"_qs) + F("rw", FormatAmount(Value)),
        true);
}

void TmtPosnetPrinter::BeginReceipt(const QString& Nip, bool Pharmaceutical)
{
    TmtFiscalPrinter::BeginReceipt(Nip, Pharmaceutical);
    // Only the start is sent here; the NIP kept by the base class reaches the printer in
    // EndReceiptLines.
    SendCommand("trinit", true);
}

void TmtPosnetPrinter::CancelTransaction()
{
    // The guard is false while trcancel is sent, and SendCommand sets it again once that command
    // completes.
    FCancelGuard = false;
    SendCommand("trcancel", true);
}

void TmtPosnetPrinter::CancelReceipt()
{
    CancelTransaction();
}

void TmtPosnetPrinter::CancelInvoice()
{
    CancelTransaction();
}

void TmtPosnetPrinter::BeginInvoice(const QString& Number, const QString& Nip, const QString& PaymentForm,
    const QString& BuyerName, TDateTime SaleDate, TDateTime DueDate)
{
    TmtFiscalPrinter::BeginInvoice(Number, Nip, PaymentForm, BuyerName, SaleDate, DueDate);
    // The invoice number goes in both "nb" and "nm".
    QByteArray Cmd = "trfvinit" + F("nb", Number) + F("nm", Number) + F("ni", Nip);
    // Online devices get only the buyer's name here and the address later through trfvbuyer;
    // others get name and address as one field of several lines, with CRLF turned into LF, and
    // "co" and "cm" 0 when no copies are wanted.
    if (FOnlineDevice) {
        Cmd += F("na", FBuyerName);
    } else {
        QString Address = FBuyerAddress;
        Address.replace(u"\r\n"_qs, u"\n"_qs);
        Cmd += FLines("na", FBuyerName + u'\n' + Address);
        if (InvoiceCopies() == 0)
            Cmd += F("co", u"0"_qs) + F("cm", u"0"_qs);
    }
    // A due date of 0 or below prints the paid text instead of a date.
    Cmd += F("pd", DueDate > 0 ? DateText(DueDate) : PrepareText(u"Zapłacono"_qs, true));
    if (FOnlineDevice)
        Cmd += F("cc", QString::number(InvoiceCopies()));
    else
        Cmd += F("pt", PrepareText(PaymentForm, true));
    SendCommand(Cmd, true);
}

void TmtPosnetPrinter::SendLine(const QString& Name, int TaxGroup, double Price, double Quantity, bool Storno)
{
    // Price in hundredths, quantity with FloatPrecision decimals, and "st" only for a storno.
    QByteArray Cmd = "trline" + F("na", PrepareText(Name, true)) + F("vt", QString::number(TaxGroup))
        + F("pr", FormatAmount(Price));
    if (Storno)
        Cmd += F("st", u"1"_qs);
    Cmd += F("il", FormatDec(FloatPrecision(), Quantity));
    SendCommand(Cmd, true);
}

void TmtPosnetPrinter::AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
    double Price, double Value, const QString& Description, const QString& Plu, double Charge, bool Storno)
{
    // The group is found first, so a rate the printer lacks records nothing.
    const int Group = TaxGroup(VatRate);
    TmtFiscalPrinter::AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, Storno);
    SendLine(Name, Group, Price, Quantity, Storno);
}

void TmtPosnetPrinter::AddItemByLetter(const QString& Name, const QString& Unit, double Quantity,
    QChar TaxLetter, double Price, double Value, const QString& Description, const QString& Plu,
    double Charge, bool Storno)
{
    // Here the base class records first, and the group is taken straight from the letter, A as 0,
    // without checking it against the list.
    TmtFiscalPrinter::AddItemByLetter(
        Name, Unit, Quantity, TaxLetter, Price, Value, Description, Plu, Charge, Storno);
    SendLine(Name, TaxLetter.unicode() - u'A', Price, Quantity, Storno);
}

void TmtPosnetPrinter::VoidItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
    double Price, double Value, const QString& Description, const QString& Plu, double Charge)
{
    TmtFiscalPrinter::VoidItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge);
    // A voided item is sent as a storno line; AddItem records the item in the base class as well.
    AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, true);
}

void TmtPosnetPrinter::SendContainer(double Quantity, double Price, bool Storno, int Decimals)
{
    // "ne" 0 for a positive quantity and 1 otherwise, with the quantity sent without sign: -2 at
    // three decimals gives "ne" 1 and "2.000".
    SendCommand("trpack" + F("ne", Quantity > 0 ? u"0"_qs : u"1"_qs) + F("pr", FormatAmount(Price))
            + F("st", Storno ? u"1"_qs : u"0"_qs) + F("il", FormatDec(Decimals, qAbs(Quantity))),
        true);
}

void TmtPosnetPrinter::ContainerSale(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerSale(Name, Quantity, Price);
    SendContainer(Quantity, Price, false, FloatPrecision());
}

void TmtPosnetPrinter::ContainerReturn(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerReturn(Name, Quantity, Price);
    // A return is the same container command sent as a storno.
    SendContainer(Quantity, Price, true, FloatPrecision());
}

void TmtPosnetPrinter::AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate)
{
    if (Kind > 7)
        throw Exception(QStringLiteral("Range check error: payment kind %1 is above 7").arg(Kind));
    // Payments are recorded even for an invoice, so the base totals include them.
    TmtFiscalPrinter::AddPayment(Kind, Name, Amount, Rate);
    // An invoice takes no payment forms; its payment form is printed as
    // one of its data lines.
    if (FIsInvoice)
        return;
    // Kinds 5 and 6 share payment code "8".
    SendCommand(
        "trpayment" + F("ty", QString::fromLatin1(PaymentCodes[Kind])) + F("wa", FormatAmount(Amount)), true);
}

QString TmtPosnetPrinter::EndReceipt(const QString& Text)
{
    return EndDocument(false, Text);
}

QString TmtPosnetPrinter::EndInvoice(const QString& Text)
{
    return EndDocument(true, Text);
}

QString TmtPosnetPrinter::EndDocument(bool Invoice, const QString& Text)
{
    if (Invoice)
        EndInvoiceLines(Text);
    else
        EndReceiptLines(Text);
    // The number is read after the document is closed; ReadDocumentNumber picks the invoice or
    // receipt counter by FIsInvoice.
    return ReadDocumentNumber();
}

void TmtPosnetPrinter::EndReceiptLines(const QString& Text)
{
    const TReceiptRecords& R = Receipt();
    if (!R.Items.isEmpty()) {
        bool NipFailed = false;
        if (!FNip.isEmpty()) {
            // Thirty read attempts and the cancel guard cleared for trnipset alone; SendCommand
            // restores both after it or, if it throws, after the next command that completes.
            SetRetryAttempts(30);
            FCancelGuard = false;
            try {
                SendCommand("trnipset" + F("ni", FNip), true);
            } catch (const Exception&) {
                // A printer that refuses the buyer's NIP prints it in the footer.
                NipFailed = true;
            }
        }
        // "to" is the receipt total, "op" and "om" the containers issued and returned, "fp" the
        // payments, all in hundredths.
        SendCommand("trend" + F("to", FormatAmount(ReceiptTotal().ToDouble()))
                + F("op", FormatAmount(ContainersIssuedTotal()))
                + F("om", FormatAmount(ContainersReturnedTotal()))
                + F("fp", FormatAmount(PaymentsTotal().ToDouble())) + F("fe", u"0"_qs),
            true);
        if (NipFailed)
            SendCommand("trftrln" + F("id", u"25"_qs) + F("na", u"NIP: "_qs + FNip), true);
        // The footer line with Text, id 30, follows the NIP line, id 25, when there is one.
        SendCommand("trftrln" + F("id", u"30"_qs) + F("na", Text), true);
    } else {
        // A receipt of containers only.
        SendCommand("trpackinit", true);
        // Containers only: issued ones go with "ne" 0 and returned ones with "ne" 1, quantities at
        // two decimals without sign.
        for (const IContainer& C : R.ContainersIssued)
            SendCommand("trpack" + F("ne", u"0"_qs) + F("pr", FormatAmount(C->GetPrice())) + F("st", u"0"_qs)
                    + F("il", FormatDec(2, qAbs(C->GetQuantity()))),
                true);
        for (const IContainer& C : R.ContainersReturned)
            SendCommand("trpack" + F("ne", u"1"_qs) + F("pr", FormatAmount(C->GetPrice())) + F("st", u"0"_qs)
                    + F("il", FormatDec(2, qAbs(C->GetQuantity()))),
                true);
    }
    // Every receipt, with items or with containers only, ends with trftrend.
    SendCommand("trftrend", true);
}

QByteArray TmtPosnetPrinter::TrfvFreeData(const QString& Text)
{
    // Free data lines are sent with "sc" 1; the number and buyer commands use 0.
    return "trfvfreedata" + F("tx", Text) + F("sc", u"1"_qs);
}

void TmtPosnetPrinter::EndInvoiceLines(const QString& Text)
{
    const QStringList& Extra = Receipt().ExtraLines;
    if (!Extra.isEmpty()) {
        // Online devices get one free data line each; others get a single comment field that opens
        // with CRLF and holds the lines joined by LF, passed through PrepareText.
        if (FOnlineDevice) {
            for (const QString& Line : Extra)
                SendCommand(TrfvFreeData(Line), true);
        } else {
            QString Joined;
            for (const QString& Line : Extra)
                Joined += Line + u'\n';
            SendCommand("trfvcomment" + FLines("nc", u"\r\n"_qs + PrepareText(Joined, true)), true);
        }
    }
    // Text is used only on online devices, trimmed, as the number sent with trfvnumber.
    if (FOnlineDevice) {
        SendCommand("trfvnumber" + F("nb", TrimText(Text)) + F("sc", u"0"_qs), true);
        // A buyer with no NIP is sent as "---".
        SendCommand("trfvbuyer" + F("na", FBuyerName) + F("ni", FNip.isEmpty() ? u"---"_qs : FNip)
                + FLines("ad", FBuyerAddress) + F("sc", u"0"_qs),
            true);
        SendCommand(
            TrfvFreeData(PrepareText(u"Data sprzedaży"_qs, true) + u": "_qs + DateText(FSaleDate)), true);
        SendCommand(TrfvFreeData(PrepareText(u"Forma płatności"_qs, true) + u": "_qs + FPaymentForm), true);
        SendCommand(TrfvFreeData(PrepareText(u"Termin płatności"_qs, true) + u": "_qs
                        + (FDueDate > 0 ? DateText(FDueDate) : PrepareText(u"Zapłacono"_qs, true))),
            true);
        if (!FAccountText.isEmpty())
            SendCommand(TrfvFreeData(FAccountText), true);
    }
    // An invoice ends at trend with the total; no footer end is sent for it.
    SendCommand("trend" + F("to", FormatAmount(ReceiptTotal().ToDouble())), true);
}

// ---- Daily report from fiscal memory ----

std::unique_ptr<TFiscalDailyReport> TmtPosnetPrinter::ReadDailyReport()
{
    const QByteArray A = SendCommand("fmrecrd", true);
    // An empty answer gives no report rather than an error.
    if (A.isEmpty())
        return nullptr;
    auto Report = std::make_unique<TFiscalDailyReport>();
    Report->No = GetField(A, u"no"_qs);
    Report->Date = ParseDeviceDateTime(GetField(A, u"da"_qs));
    Report->ReportDateFrom = ParseDeviceDateTime(GetField(A, u"ss"_qs));
    Report->ReportDateTo = ParseDeviceDateTime(GetField(A, u"se"_qs));
    Report->InvoiceCount = IntegerField(A, u"fn"_qs);
    Report->CanceledInvoiceCount = IntegerField(A, u"fl"_qs);
    // Cancelled values are totalizers: hundredths, like the sales.
    Report->CanceledInvoiceValue
        = Currency::FromRaw(qint64(IntegerField(A, u"fo"_qs)) * (Currency::Scale / 100));
    Report->ReceiptCount = IntegerField(A, u"pn"_qs);
    Report->CanceledRecepitCount = IntegerField(A, u"cn"_qs);
    Report->CanceledRecepitValue
        = Currency::FromRaw(qint64(IntegerField(A, u"ct"_qs)) * (Currency::Scale / 100));
    // Tax groups A to G are read from keys "pa" to "pg" and "fa" to "fg", and the report's names
    // are the upper-case letters.
    const QString Letters = u"abcdefg"_qs;
    for (int I = 0; I < Letters.size(); ++I) {
        TTotalizer& T = Report->Totalizers.Add();
        T.Name = Letters[I].toUpper();
        // The rate at the same index in FTaxRates, whose seven entries ReadTaxRates ensures, gives
        // each group's tax.
        T.Rate = StrToFloatAny(FTaxRates->Strings(I));
        T.ReceiptSale = Currency::FromRaw(qint64(IntegerField(A, QStringLiteral("p") + Letters[I])) * 100);
        T.InvoiceSale = Currency::FromRaw(qint64(IntegerField(A, QStringLiteral("f") + Letters[I])) * 100);
        T.ReceiptTax = Percent(T.ReceiptSale, T.Rate);
        T.InvoiceTax = Percent(T.InvoiceSale, T.Rate);
        // The report totals sum the seven groups.
        Report->ReceiptSale += T.ReceiptSale;
        Report->ReceiptTax += T.ReceiptTax;
        Report->InvoiceSale += T.InvoiceSale;
        Report->InvoiceTax += T.InvoiceTax;
    }
    return Report;
}
