/*
 * Drives printers that speak the Thermal protocol by building each command as a byte body and
 * sending it through one chain. Send goes to SendCommand, which appends the check code; SendRaw
 * and Exchange frame the body and read the answer. SendCommand then asks for the "23#s" status,
 * whose first field is the error code, and hands any non-zero code to DeviceError. Status reads go
 * through Query, which asks once more on a reopened link (not while connecting). In a document,
 * sale lines are numbered by FLineCounter from zero at BeginReceipt or BeginInvoice, and
 * EndReceipt rebuilds its closing command from the FReceipt records. FCancelGuard is set after
 * every checked command that passes and cleared before the commands that open or end a document.
 */
#include "fiscal/drivers/thermal/ThermalPrinter.h"

#include "core/Exception.h"
#include "core/IStringList.h"
#include "core/TextUtils.h"
#include "fiscal/LinkFault.h"
#include "fiscal/ReadRetryBudget.h"
#include "fiscal/drivers/thermal/ThermalErrors.h"
#include "fiscal/drivers/thermal/ThermalFrame.h"

#include <QDate>
#include <QLocale>
#include <QThread>
#include <cmath>

// Ends each text field inside a body, so every name, NIP or cashier is followed by it.
static const char CR = '\r';
// Position matches the position of the rate in FTaxRates: rate 0 is letter A, rate 5 is F.
static const char* const TaxLetters[] = { "A", "B", "C", "D", "E", "F", "G" };
// Protocol codes of the payment kinds 0 to 7 and of the non-fiscal forms 0 to 5.
static const char* const PaymentTypeCodes[] = { "0", "1", "2", "3", "5", "6", "6", "4" };
// Indexed by the NonFiscalForm kind, for example kind 3 sends "0;26$w"; NonFiscalForm checks the
// kind against the six entries first.
static const char* const FormCodes[] = { "2", "4", "5", "26", "28", "30" };
// Bytes the answer reader keeps besides the printable ones.
static const QByteArray AnswerBytes = QByteArray("\\/P\x1b\r");
// Fiscal memories hold a few thousand records; a device that never reports
// the end of them must not hold the program forever.
static const int MaxDailyRecords = 100000;
// The longest answer: the status holds about twenty fields, a fiscal memory
// record a few more.
static const int MaxAnswerBytes = 1024;
// Lets the reader judge, from the first two bytes alone, that the bytes cannot be an answer.
static const QByteArray FrameStart = QByteArray("\x1bP", 2);
// The pause before the number is read after a receipt, in read-retry delays
// (300 ms at the default 50 ms).
static const int ClosingPauseDelays = 6;

static QByteArray IntBytes(qint64 Value)
{
    return QByteArray::number(Value);
}

// Formatted with two decimals by FormatDec, then turned into wire bytes by the base class.
static QByteArray AmountBytes(double Value)
{
    return TmtFiscalPrinter::ToWire(FormatDec(2, Value));
}

static QByteArray AmountBytes(Currency Value)
{
    return AmountBytes(Value.ToDouble());
}

// Fixed notation with the fewest digits that read back to the same value, so 23.0 prints as "23";
// it is used only to log the rate beside its two-decimal key.
static QString ShortestText(double Value)
{
    return QString::number(Value, 'f', QLocale::FloatingPointShortest);
}

// An Exception's what() is its message in UTF-8.
static QString MessageOf(const std::exception& E)
{
    return QString::fromUtf8(E.what());
}

// A field that does not parse throws with its text rather than counting as 0, so a garbled answer
// stops the parse.
static int IntField(const IStringList& Fields, int Index)
{
    const QString Text = Fields->Strings(Index);
    bool Ok = false;
    const int Value = Text.toInt(&Ok);
    if (!Ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(Text));
    return Value;
}

// Date and time from the first six numeric fields (year, month, day, hour,
// minute, second); YearBase is added to the year.
static TDateTime DateTimeFields(const IStringList& Fields, int YearBase)
{
    // QDate and QTime become invalid on out-of-range parts (with base 2000, fields 24;2;30 give 30
    // February 2024), and the check below turns that into an Exception.
    const QDate Date(YearBase + IntField(Fields, 0), IntField(Fields, 1), IntField(Fields, 2));
    const QTime Time(IntField(Fields, 3), IntField(Fields, 4), IntField(Fields, 5));
    if (!Date.isValid() || !Time.isValid())
        throw Exception(QStringLiteral("Invalid date"));
    return DateTimeFromQt(QDateTime(Date, Time));
}

// ---- Link ----

QByteArray TmtThermalPrinter::ControlSum(const QByteArray& Data)
{
    return ThermalCheckCode(Data);
}

TmtThermalPrinter::TmtThermalPrinter()
{
    // Caps the bytes read for one answer at MaxAnswerBytes.
    SetAnswerLimit(MaxAnswerBytes);
}

bool TmtThermalPrinter::Exchange(const QByteArray& Cmd, bool WaitAnswer, QByteArray& Payload)
{
    // Cleared first, so a failed exchange leaves no earlier answer code or payload to be taken as
    // this one's.
    FLastAnswerCode.clear();
    Payload.clear();
    Write(ThermalFrame(Cmd));
    if (!WaitAnswer)
        return true;
    int Attempts = 0;
    // The exchange is over once the frame has ended, or once its first
    // bytes show it cannot be an answer.
    const QByteArray Answer = ReadAnswer('\\', 255, AnswerBytes, [&](const QByteArray& Part) {
        // A complete frame, or two or more bytes that do not begin with ESC 'P', ends the read;
        // each read that does not end it is counted and logged.
        const bool Over = IsCompleteThermalAnswer(Part)
            || (Part.size() >= FrameStart.size() && !Part.startsWith(FrameStart));
        if (!Over)
            DebugLog(QStringLiteral("Thermal SendCommand: ") + QString::number(++Attempts));
        return Over;
    });
    if (Answer.isEmpty())
        return false;
    Log(QStringLiteral("Received: ") + FromWire(Answer));
    // A partial answer is logged above but reported as no answer.
    if (!IsCompleteThermalAnswer(Answer))
        return false;
    // FLastAnswerCode is the text before '#', which ReadDailyReport tests.
    Payload = CutThermalAnswer(Answer, FLastAnswerCode);
    return true;
}

QByteArray TmtThermalPrinter::SendRaw(const QByteArray& Cmd, bool WaitAnswer)
{
    QByteArray Payload;
    Exchange(Cmd, WaitAnswer, Payload);
    return Payload;
}

QByteArray TmtThermalPrinter::Query(const QByteArray& Cmd)
{
    QByteArray Payload;
    if (Exchange(Cmd, true, Payload))
        return Payload;
    // A status query changes nothing on the device: asked again on a fresh
    // link, it tells what the first one would have.
    if (!FConnecting) {
        Log(QStringLiteral("No answer to %1, asking again").arg(FromWire(Cmd)));
        Reopen();
        if (Exchange(Cmd, true, Payload))
            return Payload;
    }
    // The header documents this as raising ELinkFault.
    LinkFault(QStringLiteral("Drukarka nie odpowiedziała na zapytanie ") + FromWire(Cmd));
}

QByteArray TmtThermalPrinter::SendCommand(const QByteArray& Cmd, bool WaitAnswer)
{
    // The check code covers only the body: for "#r", 255 XOR 0x23 XOR 0x72 gives "AE".
    const QByteArray Body = Cmd + ControlSum(Cmd);
    Log(FromWire(Body));
    const QByteArray Answer = SendRaw(Body, WaitAnswer);
    // The error code is read after every command, even one sent without waiting for an answer.
    const int Code = ReadErrorCode();
    if (Code != 0) {
        const QString Message = ThermalErrorMessage(Code);
        Log(QString::number(Code) + QStringLiteral(": ") + Message);
        // CancelReceipt is given to DeviceError as the way to cancel the open document; if
        // DeviceError throws, the guard and retry budget below are left as they were.
        DeviceError(Message, [this] { CancelReceipt(); });
    }
    FCancelGuard = true;
    ResetRetryBudget();
    return Answer;
}

int TmtThermalPrinter::ReadErrorCode()
{
    // The command's outcome is known only from this answer: without it,
    // or with a code that is no number, the command may or may not have
    // been carried out.
    const IStringList Fields = Explode(FromWire(Query("23#s")), QStringLiteral(";"));
    bool Ok = false;
    // An empty answer leaves Ok false and so is a link fault, not code 0.
    const int Code = Fields->Count() > 0 ? Fields->Strings(0).toInt(&Ok) : 0;
    if (!Ok)
        LinkFault(QStringLiteral("Nieczytelny stan błędu drukarki"));
    return Code;
}

// ---- Connection and device state ----

QString TmtThermalPrinter::GetVersion()
{
    // Kept in FVersion, where EndReceipt looks for device names to choose its closing form.
    FVersion = FromWire(SendRaw("#v", true));
    return TmtFiscalPrinter::GetVersion();
}

bool TmtThermalPrinter::Connect()
{
    if (!TmtFiscalPrinter::Connect())
        return false;
    // Each start-up command goes through SendCommand, so it gets its own error check.
    Send("1#e");
    Send("1$r");
    ReadTaxRates();
    return true;
}

void TmtThermalPrinter::ReadTaxRates()
{
    QByteArray Answer;
    // Uses Exchange directly, so a missing answer gets no second try and throws an Exception, not
    // ELinkFault.
    if (!Exchange("23#s", true, Answer) || Answer.isEmpty())
        throw Exception(QStringLiteral("Transmission error"));
    FTaxRates->Clear();
    QString Text = FromWire(Answer);
    // Everything up to and including the first '/' is dropped; the rates are the seven fields
    // after it.
    DeleteThrough(Text, QStringLiteral("/"));
    const IStringList Fields = Explode(Text, QStringLiteral("/"));
    for (int I = 0; I < 7; ++I) {
        // Some devices write the rates with a decimal comma.
        QString Rate = Fields->Strings(I).replace(u',', u'.');
        // AddItem looks up FormatDec(2, rate) in this list, so each rate must end up in the same
        // text form: "23" becomes "23.00" and "8,00" becomes "8.00" before RemoveFirstIf is
        // applied with '0'.
        if (!Rate.contains(u'.'))
            Rate += QStringLiteral(".00");
        else if (Rate != QStringLiteral("0.00"))
            RemoveFirstIf(Rate, u'0');
        FTaxRates->Add(Rate);
    }
}

bool TmtThermalPrinter::GetTaxRate(QChar Letter, Currency& Rate)
{
    return LetterTaxRate(Letter, Rate);
}

void TmtThermalPrinter::SetPrinterDate(TDateTime Value)
{
    // The date goes out with a four-digit year, while GetPrinterDate reads it back as an offset
    // from 2000.
    Send(ToWire(DateTimeToQt(Value).toString(QStringLiteral("yyyy;MM;dd;HH;mm;ss"))) + "$c");
}

TDateTime TmtThermalPrinter::GetPrinterDate()
{
    // The answer's year field is added to 2000, so "24;5;1;..." gives 2024.
    return DateTimeFields(Explode(FromWire(SendCommand("1#c", true)), QStringLiteral(";")), 2000);
}

bool TmtThermalPrinter::GetInTransaction()
{
    // Read without a check code or error query, so asking does not change the error state.
    const QString Answer = FromWire(SendRaw("100;0#s", true));
    const qsizetype Hash = Answer.indexOf(u'#');
    // The status fields lie between the payload's first character and its '#'; with no '#' there
    // are none, and the answer counts as not in a transaction.
    const QString Status = Hash < 1 ? QString() : Answer.mid(1, Hash - 1);
    const IStringList Fields = Explode(Status, QStringLiteral(";"));
    return Fields->Count() > 1 && Fields->Strings(1) == QStringLiteral("1");
}

QString TmtThermalPrinter::ReadDocumentNumber()
{
    // A malformed answer gives no number rather than an error: the document
    // has been printed by now and must not be reported as failed.
    const QString Answer = FromWire(SendRaw("50#s", true));
    if (Answer.isEmpty())
        return {};
    const IStringList Fields = Explode(Answer, QStringLiteral(";"));
    // One field means the short form: the part before the first '/' without its first character,
    // so "a57/" gives "57".
    if (Fields->Count() == 1)
        return Explode(Answer, QStringLiteral("/"))->Strings(0).mid(1);
    if (Fields->Count() < 5)
        return {};
    const IStringList Parts = Explode(Fields->Strings(4), QStringLiteral("/"));
    // The long form holds the number as the eighth '/' part of the fifth field.
    return Parts->Count() > 7 ? Parts->Strings(7) : QString();
}

TDocumentMark TmtThermalPrinter::ReadDocumentMark(bool Invoice)
{
    // kind;receipts;invoices;error;date/lines/number/ - or, on some
    // devices, one field: a character and the number.
    const QString Answer = FromWire(Query("50#s"));
    const IStringList Fields = Explode(Answer, QStringLiteral(";"));
    TDocumentMark Mark;
    bool Ok = false;
    if (Fields->Count() == 1) {
        Mark.Number = Explode(Answer, QStringLiteral("/"))->Strings(0).mid(1);
        Mark.Counter = Mark.Number.toLongLong(&Ok);
    } else if (Fields->Count() >= 5) {
        // A late answer to another query (the status's "1;26;12;14/...")
        // has the same start: only one with its date and number is this one.
        const IStringList Parts = Explode(Fields->Strings(4), QStringLiteral("/"));
        if (Parts->Count() > 7) {
            // The counter is the second field for receipts and the third for invoices.
            Mark.Counter = Fields->Strings(Invoice ? 2 : 1).toLongLong(&Ok);
            Mark.Number = Parts->Strings(7);
        }
    }
    if (!Ok)
        LinkFault(QStringLiteral("Nieczytelny licznik dokumentów drukarki: ") + Answer);
    // A form without its own number text still gives the counter, so a document always gets a
    // mark.
    if (Mark.Number.isEmpty())
        Mark.Number = QString::number(Mark.Counter);
    return Mark;
}

// ---- Cashier, reports, cash and display ----

void TmtThermalPrinter::CashierLogin(int Checkout, const QString& Cashier)
{
    // SameText compares with the logged-in name; an unchanged cashier sends nothing.
    if (SameText(Cashier, FCashier))
        return;
    TmtFiscalPrinter::CashierLogin(Checkout, Cashier);
    // The base call first sets FCashier and FCheckout, which the command then carries.
    Send("0#p" + ThermalText(FCashier) + CR + IntBytes(FCheckout) + CR);
}

void TmtThermalPrinter::CashierLogout(int Checkout, const QString& Cashier)
{
    // Sent before the base logout, while FCashier and FCheckout still hold the logged-out cashier.
    Send("0#q" + ThermalText(FCashier) + CR + IntBytes(FCheckout) + CR);
    TmtFiscalPrinter::CashierLogout(Checkout, Cashier);
}

void TmtThermalPrinter::ShiftReport(const QString& Name, bool ResetCounters)
{
    // The prefix is "0" when counters are reset, "23" otherwise.
    Send(QByteArray(ResetCounters ? "0" : "23") + "#k" + ThermalText(Name) + CR + ThermalText(FCashier) + CR
        + IntBytes(FCheckout) + CR);
}

void TmtThermalPrinter::SetFooterBarcode(const QString& Value)
{
    FFooterBarcode = Value;
}

void TmtThermalPrinter::DailyReport()
{
    Send("#r");
}

void TmtThermalPrinter::MonthlyReport(int Year, int Month)
{
    const QDate First(Year, Month, 1);
    if (!First.isValid())
        throw Exception(QStringLiteral("Invalid month %1-%2").arg(Year).arg(Month));
    // The first of the next month less one day: for 2024-02 the report runs from 1 to 29 February.
    const QDate Last = First.addMonths(1).addDays(-1);
    PeriodicReport(DateTimeFromQt(First.startOfDay()), DateTimeFromQt(Last.startOfDay()));
}

void TmtThermalPrinter::PeriodicReport(TDateTime DateFrom, TDateTime DateTo)
{
    QByteArray Cmd;
    for (TDateTime Value : { DateFrom, DateTo }) {
        const QDate Date = DateTimeToQt(Value).date();
        // The year goes out as its distance from 2000, so 2024 is 24; the two dates then read
        // "24;2;1;24;2;29;".
        Cmd += IntBytes(std::abs(Date.year() - 2000)) + ';' + IntBytes(Date.month()) + ';'
            + IntBytes(Date.day()) + ';';
    }
    Send(Cmd + "0#o" + IntBytes(FCheckout) + CR + ThermalText(FCashier) + CR);
}

std::unique_ptr<TFiscalDailyReport> TmtThermalPrinter::ReadDailyReport()
{
    std::unique_ptr<TFiscalDailyReport> Result;
    for (int I = 1; I <= MaxDailyRecords; ++I) {
        // The record number is sent without waiting, then "27#s" fetches that record.
        SendRaw("26;1#s" + IntBytes(I) + '/', false);
        const QByteArray Answer = SendRaw("27#s", true);
        // An empty answer or answer code "25" ends the walk; only records with code "10" are
        // parsed, and each one replaces the last, so the last such record is returned.
        if (Answer.isEmpty() || FLastAnswerCode == "25")
            break;
        if (FLastAnswerCode == "10")
            Result = DailyRecord(FromWire(Answer));
    }
    return Result;
}

std::unique_ptr<TFiscalDailyReport> TmtThermalPrinter::DailyRecord(const QString& Answer)
{
    // Each totalizer needs a rate for all seven letters.
    if (FTaxRates->Count() < 7)
        ReadTaxRates();
    auto Report = std::make_unique<TFiscalDailyReport>();
    // The numeric fields are the text after the first 'X' and before the first '/'.
    const IStringList Fields = Explode(CopyAfter(CopyBefore(Answer, u'/'), u'X'), QStringLiteral(";"));
    // Records carry the full year; a two-digit one is read in this century.
    const int Year = IntField(Fields, 0);
    Report->Date = DateTimeFields(Fields, Year < 100 ? 2000 : 0);
    Report->ReportDateFrom = Report->Date;
    Report->ReportDateTo = Report->Date;
    Report->ReceiptCount = IntField(Fields, 6);
    Report->CanceledRecepitCount = IntField(Fields, 7);
    // The cancelled value comes in hundredths: "1250" is 12.50, while the sale amounts below are
    // used as they stand.
    Report->CanceledRecepitValue = Currency::FromDouble(StrToFloatAny(Fields->Strings(9)) / 100);
    const IStringList Amounts = Explode(CopyAfter(Answer, u'/'), QStringLiteral("/"));
    for (int K = 0; K < 7; ++K) {
        TTotalizer& Totalizer = Report->Totalizers.Add();
        Totalizer.Name = QString::fromLatin1(TaxLetters[K]);
        Totalizer.Rate = StrToFloatAny(FTaxRates->Strings(K));
        const double Sale = StrToFloatAny(Amounts->Strings(K));
        Totalizer.ReceiptSale = Currency::FromDouble(Sale);
        // The tax is rate/100 times the sale: 23.00 on a sale of 100 gives 23.00.
        Totalizer.ReceiptTax = Currency::FromDouble(Totalizer.Rate / 100 * Sale);
        Report->ReceiptSale += Totalizer.ReceiptSale;
        Report->ReceiptTax += Totalizer.ReceiptTax;
    }
    return Report;
}

void TmtThermalPrinter::NonFiscalForm(std::uint8_t Kind)
{
    if (Kind >= std::size(FormCodes))
        throw Exception(QStringLiteral("Range check error: form kind %1").arg(Kind));
    // The form is opened by its code, and "1;0;0;0;$w" is always sent after it.
    Send(QByteArray("0;") + FormCodes[Kind] + "$w");
    Send("1;0;0;0;$w");
}

void TmtThermalPrinter::OpenDrawer()
{
    // Sent raw: no check code, no answer and no error query.
    SendRaw("1$d", false);
}

void TmtThermalPrinter::DisplayText(const QStringList& Lines)
{
    QByteArray Text;
    for (int I = 0; I < Lines.size(); ++I)
        Text += Prep(QStringLiteral("line") + QString::number(I)) + "=\"" + ThermalText(Lines[I]) + "\" ";
    Send("2$d" + Text);
}

void TmtThermalPrinter::CashIn(double Amount)
{
    Send("1#i" + AmountBytes(Amount) + '/');
}

void TmtThermalPrinter::CashOut(double Amount)
{
    Send("1#d" + AmountBytes(Amount) + '/');
}

double TmtThermalPrinter::GetCashState()
{
    QByteArray Answer;
    if (!Exchange("23#s", true, Answer) || Answer.isEmpty())
        throw Exception(QStringLiteral("Transmission error"));
    QString Text = FromWire(Answer);
    DeleteThrough(Text, QStringLiteral("/"));
    const IStringList Fields = Explode(Text, QStringLiteral("/"));
    // The cash is the sixteenth status field after the first '/'; a shorter status falls back to
    // the checked "0#t" query.
    const QString Cash = Fields->Count() >= 16 ? Fields->Strings(15) : FromWire(SendCommand("0#t", true));
    return StrToFloatAny(Cash);
}

void TmtThermalPrinter::SetHeader(const QStringList& Lines)
{
    QByteArray Cmd = "0$f";
    for (const QString& Line : Lines)
        Cmd += ThermalText(Line) + "\r\n";
    // ThermalText turns control characters into spaces, so only the CR LF added here ends a line,
    // and byte 255 ends the header.
    Send(Cmd + char(255));
}

QString TmtThermalPrinter::GetHeader()
{
    // Nothing is read from the device; an empty header is always returned.
    return {};
}

// ---- Documents ----

void TmtThermalPrinter::Discount(const QString& Name, double Value)
{
    TmtFiscalPrinter::Discount(Name, Value);
    Send("1$n" + Prep(Name) + CR + AmountBytes(Value) + '/');
}

void TmtThermalPrinter::Markup(const QString& Name, double Value)
{
    TmtFiscalPrinter::Markup(Name, Value);
    Send("2$n" + Prep(Name) + CR + AmountBytes(Value) + '/');
}

void TmtThermalPrinter::BeginReceipt(const QString& Nip, bool Pharmaceutical)
{
    TmtFiscalPrinter::BeginReceipt(Nip, Pharmaceutical);
    // Reset before the receipt opens, so its first sale line is numbered 1.
    FLineCounter = 0;
    Send("0$h");
    FNip.clear();
    if (!Nip.isEmpty()) {
        // Cleared before the NIP command, which follows the opening.
        FCancelGuard = false;
        Send("100;1$z" + ThermalText(Nip) + CR);
    }
}

void TmtThermalPrinter::CancelReceipt()
{
    // Cleared before the cancel command is sent.
    FCancelGuard = false;
    Send("0$e");
}

void TmtThermalPrinter::CancelInvoice()
{
    FCancelGuard = false;
    Send("0$e");
}

QByteArray TmtThermalPrinter::QuantityBytes(double Value) const
{
    return ToWire(FormatDec(FloatPrecision(), Value));
}

QByteArray TmtThermalPrinter::SaleLineCommand(
    const QString& Name, double Quantity, const QString& Letter, double Price, double Value, bool Storno)
{
    const int Line = Storno ? 0 : ++FLineCounter;
    return IntBytes(Line) + "$l" + Prep(Name) + CR + QuantityBytes(Quantity) + CR + ThermalText(Letter) + '/'
        + AmountBytes(Price) + '/' + AmountBytes(Value) + '/';
}

void TmtThermalPrinter::AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
    double Price, double Value, const QString& Description, const QString& Plu, double Charge, bool Storno)
{
    TmtFiscalPrinter::AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, Storno);
    // A negative rate skips the lookup and uses index 5, letter F.
    int Index = 5;
    if (VatRate >= 0) {
        // The rate 23 gives the key "23.00", found in FTaxRates; its position picks the letter,
        // and a rate missing from the list throws.
        const QString Key = FormatDec(2, VatRate);
        Log(Key + QStringLiteral(" = ") + ShortestText(VatRate));
        if (FTaxRates->Count() == 0)
            ReadTaxRates();
        Index = FTaxRates->IndexOf(Key);
        if (Index < 0 || Index >= int(std::size(TaxLetters)))
            throw Exception(QStringLiteral("Invalid tax rate"));
    }
    SendSaleLine(SaleLineCommand(Name, Quantity, QString::fromLatin1(TaxLetters[Index]), Price, Value, Storno));
}

void TmtThermalPrinter::SendSaleLine(const QByteArray& Cmd)
{
    const int Reopened = LinkReopenings();
    Send(Cmd);
    // Storno lines, starting "0$l", add no line to the count, so it cannot confirm them; they are
    // not checked.
    if (Cmd.startsWith("0$l") || LinkReopenings() == Reopened)
        return;
    // The status read after a new link may be the one of the line before:
    // bytes on their way are lost with an adapter that drops off the bus.
    const QStringList Fields = FromWire(Query("100;0#s")).split(u';');
    bool Ok = false;
    const int Lines = Fields.value(3).toInt(&Ok);
    if (Ok && Lines == FLineCounter)
        return;
    // With FLineCounter at 4, a count of 4 means the line arrived, 3 means it is sent once more,
    // and anything else, or no number, is a link fault.
    if (!Ok || Lines != FLineCounter - 1)
        LinkFault(QStringLiteral("Nieczytelna liczba linii paragonu: ") + Fields.join(u';'));
    Log(QStringLiteral("Line %1 did not reach the printer; sent again").arg(FLineCounter));
    Send(Cmd);
}

void TmtThermalPrinter::AddItemByLetter(const QString& Name, const QString& Unit, double Quantity,
    QChar TaxLetter, double Price, double Value, const QString& Description, const QString& Plu,
    double Charge, bool Storno)
{
    TmtFiscalPrinter::AddItemByLetter(
        Name, Unit, Quantity, TaxLetter, Price, Value, Description, Plu, Charge, Storno);
    SendSaleLine(SaleLineCommand(Name, Quantity, QString(TaxLetter), Price, Value, Storno));
}

void TmtThermalPrinter::VoidItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
    double Price, double Value, const QString& Description, const QString& Plu, double Charge)
{
    TmtFiscalPrinter::VoidItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge);
    // AddItem runs the base AddItem as well, with Storno set.
    AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, true);
}

void TmtThermalPrinter::ContainerSale(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerSale(Name, Quantity, Price);
    // A positive quantity is sent with code "6", any other with "10"; the quantity goes out as its
    // absolute value, so -2 is sent as 2.
    Send(QByteArray(Quantity > 0 ? "6" : "10") + "$d" + AmountBytes(Price) + '/' + CR
        + QuantityBytes(std::fabs(Quantity)) + CR);
}

void TmtThermalPrinter::ContainerReturn(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerReturn(Name, Quantity, Price);
    Send(QByteArray(Quantity > 0 ? "7" : "11") + "$d" + AmountBytes(Price) + '/' + CR
        + QuantityBytes(std::fabs(Quantity)) + CR);
}

void TmtThermalPrinter::AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate)
{
    // Checked first, so a payment the printer cannot take is not recorded.
    if (Kind >= std::size(PaymentTypeCodes))
        throw Exception(QStringLiteral("Range check error: payment kind %1").arg(Kind));
    TmtFiscalPrinter::AddPayment(Kind, Name, Amount, Rate);
    // Kinds 5 and 6 share code "6"; kind 7 sends "4".
    Send(QByteArray("1;") + PaymentTypeCodes[Kind] + "$b" + AmountBytes(Amount) + '/' + Prep(Name) + CR);
}

QByteArray TmtThermalPrinter::ClosingCommand(bool FirstTry, bool Wide)
{
    const TReceiptRecords& R = FReceipt;
    // Wide devices mark the receipt paid whenever any payment is recorded; the others mark it only
    // on the second try, and only with cash above zero.
    const bool PaidMark = Wide ? PaymentsTotal() > Currency() : !FirstTry && CashTotal() > Currency();
    // The counts must match the lists written below: issued and returned containers, payments, the
    // change and paid flags, then one kind per payment.
    QByteArray Cmd = "0;3;1;0;0;" + IntBytes(R.ContainersIssued.size()) + ';'
        + IntBytes(R.ContainersReturned.size()) + ";0;" + IntBytes(R.Payments.size()) + ';'
        + (Change() > Currency() ? '1' : '0') + ';' + (PaidMark ? '1' : '0') + ';';
    for (const IPayment& P : R.Payments)
        Cmd += IntBytes(P->GetKind()) + ';';
    Cmd += "$y" + IntBytes(FCheckout) + CR + ThermalText(FNip.isEmpty() ? FCashier : FNip) + CR + '0' + CR;
    // Cleared once used, so a later closing command carries the cashier.
    FNip.clear();
    for (const IPayment& P : R.Payments)
        Cmd += ThermalText(P->GetName()) + CR;
    const QList<IContainer> Containers = R.ContainersIssued + R.ContainersReturned;
    for (const IContainer& C : Containers)
        Cmd += QByteArray("0") + CR + AmountBytes(C->GetQuantity()) + CR;
    const Currency Paid = Wide ? PaymentsTotal() : FirstTry ? Currency() : CashTotal();
    // The amounts follow in a fixed order: total, two zeros, amount paid (zero on a first non-wide
    // try), each payment, change, and each container's quantity times price.
    Cmd += AmountBytes(ReceiptTotal()) + '/' + AmountBytes(0.0) + '/' + AmountBytes(0.0) + '/'
        + AmountBytes(Paid) + '/';
    for (const IPayment& P : R.Payments)
        Cmd += AmountBytes(P->GetAmount()) + '/';
    Cmd += AmountBytes(Change()) + '/';
    for (const IContainer& C : Containers)
        Cmd += AmountBytes(C->GetQuantity() * C->GetPrice()) + '/';
    return Cmd;
}

void TmtThermalPrinter::AfterClosing(const QByteArray& Cmd)
{
    // The receipt stands once the device has taken its closing; a line
    // after it that fails is logged, and the next one is still sent.
    FCancelGuard = false;
    try {
        Send(Cmd);
    } catch (const std::exception& E) {
        Log(MessageOf(E));
    }
}

void TmtThermalPrinter::SendClosingLines(const QString& Text, bool FirstTry)
{
    // A receipt with no items gets none of these lines.
    if (FReceipt.Items.isEmpty())
        return;
    // "12$z" is sent on the second try, or always on devices whose version text contains "emar".
    if (!FirstTry || ContainsText(FVersion, QStringLiteral("emar")))
        AfterClosing("12$z");
    if (!Text.isEmpty())
        AfterClosing("20;30$z" + ThermalText(Text) + CR);
    for (const QString& Line : FReceipt.ExtraLines)
        AfterClosing("20;25$z" + ThermalText(Line) + CR);
}

QString TmtThermalPrinter::EndReceipt(const QString& Text)
{
    const bool Elzab = ContainsText(FVersion, QStringLiteral("elzab"));
    const bool Wide = ContainsText(FVersion, QStringLiteral("fv ej"))
        || ContainsText(FVersion, QStringLiteral("emar"))
        || ContainsText(FVersion, QStringLiteral("temo hs"));
    bool FirstTry = true;
    // Elzab devices take these lines before the closing command; the others after it, followed by
    // "28;0$z".
    if (Elzab)
        SendClosingLines(Text, FirstTry);
    // Except on the wide devices, the first try closes without declaring the
    // cash paid; a device that refuses it gets a second try that declares it.
    // A second refusal is left to the document count, which tells whether
    // a receipt was made.
    for (bool Done = false; !Done;) {
        const QByteArray Cmd = ClosingCommand(FirstTry, Wide);
        if (FirstTry)
            FCancelGuard = false;
        try {
            Send(Cmd);
            Done = true;
        } catch (const ELinkFault&) {
            // Whether the device took it is unknown: another closing could
            // only be refused or close twice; the count will tell.
            throw;
        } catch (const std::exception& E) {
            Log(MessageOf(E));
            // The first refusal sets FirstTry false and loops; a second one ends the loop with
            // FirstTry true again, which SendClosingLines then sees.
            Done = !FirstTry;
            FirstTry = !FirstTry;
        }
    }
    if (!Elzab) {
        SendClosingLines(Text, FirstTry);
        AfterClosing("28;0$z");
    }
    // The pause, capped by WaitCap, comes before the receipt count is read.
    QThread::msleep(WaitCap(ClosingPauseDelays * RetryDelayMs()));
    return DocumentMark(false).Number;
}

QByteArray TmtThermalPrinter::InvoiceHeader(
    const QString& Number, const QString& PaymentForm, TDateTime DueDate, bool Alternative)
{
    QByteArray Cmd
        = QByteArray("0;") + (Alternative ? '1' : '2') + ";1;2;0;0;0;0;0;0;0$h" + Prep(Number) + CR;
    if (!Alternative)
        Cmd += ThermalText(FBuyerName) + ' ' + CR;
    // The buyer address keeps its line feeds, as the only text of several lines.
    Cmd += ThermalText(PrepareText(FBuyerAddress, true), true) + ' ' + CR + ThermalText(FNip) + CR
        + ToWire(DateTimeToQt(DueDate).toString(QStringLiteral("yyyy-MM-dd"))) + CR + Prep(PaymentForm) + CR
        + CR + CR + "#1" + CR;
    if (Alternative)
        Cmd += ThermalText(FBuyerName) + CR;
    return Cmd;
}

void TmtThermalPrinter::BeginInvoice(const QString& Number, const QString& Nip, const QString& PaymentForm,
    const QString& BuyerName, TDateTime SaleDate, TDateTime DueDate)
{
    TmtFiscalPrinter::BeginInvoice(Number, Nip, PaymentForm, BuyerName, SaleDate, DueDate);
    FLineCounter = 0;
    // Some devices refuse the buyer name in its usual place; they take it
    // at the end of the header.
    for (bool Alternative = false;; Alternative = true) {
        // Cleared before each try, since the first failed one may have changed it.
        FCancelGuard = false;
        try {
            Send(InvoiceHeader(Number, PaymentForm, DueDate, Alternative));
            break;
        } catch (const std::exception&) {
            // The first refusal is swallowed and the header is sent again in the other layout; a
            // second refusal is raised.
            if (Alternative)
                throw;
        }
    }
    FNip.clear();
}

QString TmtThermalPrinter::EndInvoice(const QString&)
{
    // Carries the cash total and the document total; the number then comes from the invoice
    // counter.
    Send("1;0;$e" + QByteArray(1, CR) + AmountBytes(CashTotal()) + '/' + AmountBytes(ReceiptTotal()) + '/');
    return DocumentMark(true).Number;
}
