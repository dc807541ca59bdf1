/*
 * Implements the Elzab fiscal printer driver on top of TmtFiscalPrinter by turning each operation
 * into calls into the loaded library through ELZAB_CALL, which fetches an entry by name and casts
 * it to the type declared in ElzabApi.h. Every result code passes through Check, which logs it;
 * link-loss codes reopen the link and raise ELinkFault unless DoError absorbs them, and other
 * codes go to DeviceError with an optional quiet receipt cancel. TFlagScope sets FLinkChanging
 * around opening and closing the link, so a link code met there does not start another reconnect.
 * Connect must come before sales: it opens the link and reads the tax rates AddItem maps to tax
 * numbers.
 */
#include "fiscal/drivers/elzab/ElzabPrinter.h"

#include "core/Exception.h"
#include "core/ProgramFolder.h"
#include "core/TextUtils.h"
#include "fiscal/LinkFault.h"
#include "fiscal/drivers/LibraryText.h"
#include "fiscal/drivers/elzab/ElzabApi.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

// A call into the library through the entry point of that name, typed by
// its declaration in ElzabApi.h. The leading "::" skips this class's own
// operations of the same names (DailyReport, OpenDrawer ...).
#define ELZAB_CALL(Name) Entry<decltype(::Name)>(#Name)

namespace {
// Used when a network port has no number after its colon; with no colon at all, indexOf gives -1,
// mid(0) takes the whole text, toInt fails and this value is used.
constexpr int DefaultLanPort = 1001;

// These three codes mean the link failed rather than the printer refusing, so Check reopens the
// link for them instead of reporting a device error.
bool IsLinkCode(int Code)
{
    return Code == ElzabLinkLost || Code == ElzabTransmissionError || Code == ElzabNoAnswer;
}

using TBuffer = std::array<char, ElzabBufferSize>;

QString BufferText(TBuffer& Buffer)
{
    // The library writes a C string here; forcing the last byte to zero bounds the read even if
    // the library filled the buffer without a terminator.
    Buffer.back() = '\0';
    return QString::fromUtf8(Buffer.data());
}

QString ErrorText(const std::exception& E)
{
    // Exception::what() is its message in UTF-8.
    return QString::fromUtf8(E.what());
}

// Sets a flag for a scope and restores it, also when an exception leaves.
class TFlagScope {
public:
    // Saves the previous value rather than assuming false, so nested scopes on the same flag leave
    // it set until the outermost scope ends.
    explicit TFlagScope(bool& Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = FOld; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

// |integer part| of a quantity, kept within the library's integer range.
int WholeCount(double Quantity)
{
    // Example: -2.7 gives 2; the sign travels separately as the PackageItem kind, and fmin caps
    // the value before the int conversion so a huge quantity cannot overflow.
    return int(std::fmin(std::trunc(std::fabs(Quantity)), double(INT_MAX)));
}
}

int ToHundredths(double X)
{
    // FormatDec to two decimals absorbs binary error such as 12.34 * 100 landing just under 1234,
    // and the integer part is then taken: 0.125 gives "12.50" and 12, -5.5 gives "-550.00" and
    // -550.
    const QString Text = FormatDec(2, X * 100);
    bool Ok = false;
    const int Result = Text.section(u'.', 0, 0).toInt(&Ok);
    // Text that does not fit an int fails toInt and the amount becomes 0.
    return Ok ? Result : 0;
}

std::optional<std::int32_t> ElzabQuantity(double Quantity, int Decimals)
{
    // Digits shown after the point when formatting; every digit past Decimals must be zero.
    constexpr int Fine = 8;
    if (Decimals < 0 || Decimals > ElzabMaxQuantityDecimals)
        return std::nullopt;
    // The quantity's own decimals (FormatDec keeps 15 significant digits):
    // any beyond Decimals would be lost on the way.
    const QString Text = FormatDec(Fine, Quantity);
    const qsizetype Point = Text.indexOf(u'.');
    // Example: 0.125 at Decimals 2 formats as "0.12500000"; the text from Point + 3 is "500000",
    // with five zeros instead of six, so it is refused. At Decimals 3 the tail "00000" has all
    // five zeros and passes.
    if (Text.mid(Point + 1 + Decimals).count(u'0') != Fine - Decimals)
        return std::nullopt;
    bool Ok = false;
    // The text up to the kept decimals with the point removed: "0.125" becomes "0125" and 125. A
    // value beyond 32 bits fails toInt and gives nothing.
    const std::int32_t Units = Text.left(Point + 1 + Decimals).remove(u'.').toInt(&Ok);
    return Ok ? std::optional<std::int32_t>(Units) : std::nullopt;
}

int ElzabPortNumber(const QString& Port)
{
    QString Name = Port.trimmed();
    // The library knows ports by number only: a link is followed to the
    // device it names now (a few steps at most, a loop is no device).
    for (int Step = 0; Step < 8 && QFileInfo(Name).isSymLink(); ++Step)
        Name = QFileInfo(Name).symLinkTarget();
    bool Ok = false;
    // COM5 gives 5; COM with no number or with other text after it gives 0, which OpenLink then
    // logs.
    if (Name.startsWith(u"COM"_qs, Qt::CaseInsensitive)) {
        const int Number = Name.mid(3).trimmed().toInt(&Ok);
        return Ok ? Number : 0;
    }
    // Example: /dev/ttyUSB3 gives 33 + 3 = 36; an index of 32 or more is outside the family's 32
    // slots and gives 0.
    const std::pair<QString, int> Families[] = {
        {u"/dev/ttyS"_qs, 1}, {u"/dev/ttyUSB"_qs, 33}, {u"/dev/ttyACM"_qs, 65}};
    // No prefix here is the start of another, so the first match is the only one and the order of
    // the list does not matter.
    for (const auto& [Prefix, First] : Families) {
        if (!Name.startsWith(Prefix))
            continue;
        const int Index = Name.mid(Prefix.size()).toInt(&Ok);
        return Ok && Index >= 0 && Index < 32 ? First + Index : 0;
    }
    return 0;
}

QString ElzabModelName(int Model)
{
    // Indexed by the model byte DeviceType reports; the last entry doubles as the fallback for any
    // index outside the table.
    static const QStringList Names{
        u"FP6A5ST"_qs,   u"FP6A7ST"_qs,     u"OMEGA1"_qs,      u"OMEGA2"_qs,      u"FP6B5ST"_qs,
        u"FP6B7ST"_qs,   u"OMEGA F"_qs,     u"MERA"_qs,        u"MERA F"_qs,      u"MERA E"_qs,
        u"MERA EFV"_qs,  u"MERA FE"_qs,     u"MERA TE"_qs,     u"MERA TEFV"_qs,   u"ZETA"_qs,
        u"D10"_qs,       u"MERA E2"_qs,     u"MERA E2FV"_qs,   u"MERA FE2"_qs,    u"MERA FE2FV"_qs,
        u"S10 2"_qs,     u"S10 2FV"_qs,     u"S10 2F"_qs,      u"S10 2FFV"_qs,    u"S10 3"_qs,
        u"S10 3FV"_qs,   u"S10 3F"_qs,      u"S10 3FFV"_qs,    u"CUBE ONLINE"_qs, u"MERA ONLINE"_qs,
        u"NIEZNANE URZĄDZENIE"_qs,
    };
    // A model newer than the table is an unknown device as well.
    return Model >= 0 && Model < Names.size() ? Names.at(Model) : Names.last();
}

// The load outcome is queued in FLoadLog because logging is not wired up yet; only a file that
// exists but fails to load stops construction, while a missing one leaves a driver whose calls
// raise from Entry.
TmtElzabPrinter::TmtElzabPrinter() : FLibraryPath(ProgramFolder() + u'/' + QString::fromLatin1(LibraryName))
{
    FLoadLog.append(u"[LOAD LIBRARY] "_qs + FLibraryPath);
    switch (FLibrary.Load(FLibraryPath)) {
    case TElzabLibrary::TLoadResult::Loaded:
        break;
    case TElzabLibrary::TLoadResult::Missing:
        FLoadLog.append(FLibraryPath + u" not found"_qs);
        break;
    case TElzabLibrary::TLoadResult::Failed: {
        const QString Error = u"Couldn't load "_qs + FLibraryPath;
        DebugLog(Error + u": "_qs + FLibrary.LoadError());
        throw Exception(Error);
    }
    }
}

TmtElzabPrinter::~TmtElzabPrinter()
{
    // As in the base: the link goes with the driver, unreported (whoever
    // listened may be gone already).
    SetOnLog(nullptr);
    // Disconnect itself returns at once when not connected; without a loaded library there is no
    // link to close.
    if (FLibrary.Loaded())
        Disconnect();
}

// Each call scans the name table anew and casts the address to the declared function type, so the
// call is only as right as the ElzabApi.h declaration.
template <class TFunction>
TFunction* TmtElzabPrinter::Entry(const char* Name) const
{
    if (!FLibrary.Loaded())
        throw Exception(u"Brak biblioteki drukarki Elzab: "_qs + FLibraryPath);
    void* Address = FLibrary.Address(Name);
    if (!Address)
        throw Exception(u"Biblioteka drukarki Elzab nie zawiera funkcji "_qs + QString::fromLatin1(Name));
    return reinterpret_cast<TFunction*>(Address);
}

QString TmtElzabPrinter::ErrorMessage(int Code) const
{
    QString Message;
    // Looked up directly rather than through Entry, so building an error message never raises; a
    // library without pErrMessage falls through to the numeric text below.
    if (auto* Function = reinterpret_cast<decltype(::pErrMessage)*>(FLibrary.Address("pErrMessage"))) {
        TBuffer Buffer{};
        Function(Code, Buffer.data());
        Message = BufferText(Buffer);
    }
    // A code the library has no text for is still an error the user sees.
    if (TrimText(Message).isEmpty())
        Message = QString::number(Code) + u": Niewykryty kod błędu."_qs;
    return Message;
}

void TmtElzabPrinter::Check(const QString& Label, int Code, bool CancelOnError)
{
    if (Code == 0) {
        Log(Label + u" - OK"_qs);
        return;
    }
    const QString Message = ErrorMessage(Code);
    Log(Label + u" - "_qs + Message);
    if (IsLinkCode(Code)) {
        // While the link is being opened or closed, that operation's own
        // outcome tells of the lost link; reconnecting from there would
        // start over without end.
        if (FLinkChanging)
            return;
        // Only the link is opened anew: what the printer holds open stays,
        // and whether it took the call is for its document count to tell.
        ReopenLink();
        // When DoError returns false the message is raised as ELinkFault; when it returns true
        // Check returns normally and the caller carries on.
        if (!DoError(Message))
            throw ELinkFault(Message);
        return;
    }
    // The callback cancels through CancelQuietly, which skips Check, so cancelling after a refusal
    // cannot re-enter Check.
    DeviceError(Message, [this, CancelOnError] {
        if (CancelOnError)
            CancelQuietly();
    });
}

int TmtElzabPrinter::OpenLink(QString& Label)
{
    if (Network()) {
        bool Ok = false;
        // The text after the first colon of Port is taken as the TCP port number.
        int Number = Port().mid(Port().indexOf(u':') + 1).toInt(&Ok);
        if (!Ok)
            Number = DefaultLanPort;
        Label = u"fCommunicationLANInit"_qs;
        return ELZAB_CALL(CommunicationInit2)(ToWire(IP()).constData(), Number, 5);
    }
    // A port without a library number still goes on as 0, so the library's own refusal code
    // reaches Check in Connect under this label.
    const int Number = ElzabPortNumber(Port());
    if (Number == 0)
        Log(u"Port %1 nie ma numeru portu COM biblioteki Elzab: biblioteka otwiera tylko /dev/ttyS0-31, "
            "/dev/ttyUSB0-31 i /dev/ttyACM0-31 (lub stałą nazwę, która prowadzi do jednego z nich)"_qs.arg(Port()));
    Label = u"fCommunicationCOMInit"_qs;
    return ELZAB_CALL(CommunicationInit)(Number, 9600, 5);
}

void TmtElzabPrinter::ReopenLink()
{
    // FLinkChanging stays set for all three calls, so link codes from them return early from Check
    // instead of calling ReopenLink again.
    TFlagScope Changing(FLinkChanging);
    Log(u"Reconnecting"_qs);
    // Other errors from these calls are only logged here, so the error that led to the reconnect
    // is still the one the caller reports.
    try {
        Check(u"fCommunicationEnd"_qs, ELZAB_CALL(CommunicationEnd)(), false);
        Check(u"fClosePort"_qs, ELZAB_CALL(ClosePort)(), false);
        QString Label;
        Check(Label, OpenLink(Label), false);
    } catch (const std::exception& E) {
        Log(ErrorText(E));
    }
}

void TmtElzabPrinter::CancelQuietly()
{
    // Bypasses Entry and Check, so it neither raises nor logs, even when the entry is missing or
    // the cancel is refused.
    if (auto* Function = reinterpret_cast<decltype(::ReceiptCancel)*>(FLibrary.Address("ReceiptCancel")))
        Function();
}

void TmtElzabPrinter::CancelIgnoringErrors()
{
    // Cancelling with nothing open is expected to fail; any error, a link fault included, is
    // swallowed.
    try {
        Check(u"fReceiptCancel"_qs, ELZAB_CALL(ReceiptCancel)());
    } catch (const std::exception&) {
    }
}

// ---- Link ----
bool TmtElzabPrinter::Connect()
{
    // std::exchange empties FLoadLog, so the load lines are logged once, even if Connect runs
    // again.
    for (const QString& Line : std::exchange(FLoadLog, {}))
        Log(Line);
    Log(u"Port: "_qs + Port());
    if (FConnected)
        return true;
    // FConnecting stays set until Connect returns; FLinkChanging keeps link codes from the opening
    // calls from starting a reconnect.
    TFlagScope Connecting(FConnecting);
    TFlagScope Changing(FLinkChanging);

    TBuffer Version{};
    ELZAB_CALL(pDllVersion)(Version.data());
    ELZAB_CALL(ClearDebugMode)();

    QString Label;
    const int Code = OpenLink(Label);
    // A failed open is logged and handled by Check, which may raise; a link code just returns
    // there, and Connect reports false.
    if (Code != 0) {
        Check(Label, Code);
        return false;
    }
    // Unless the open transaction is to be kept, any receipt left open on the printer is
    // cancelled.
    if (!FKeepTransaction)
        CancelIgnoringErrors();

    // Set before the rates are read, so Disconnect still closes the link when reading them fails
    // and Connect returns false.
    FConnected = true;
    try {
        ReadTaxRates();
    } catch (const std::exception& E) {
        Log(ErrorText(E));
        return false;
    }
    return true;
}

void TmtElzabPrinter::Disconnect()
{
    if (!FConnected)
        return;
    // Cleared before closing, so the close is tried only once even when its calls raise.
    FConnected = false;
    TFlagScope Changing(FLinkChanging);
    // Both are called whatever the first answers; closing never raises.
    try {
        Check(u"fCommunicationEnd"_qs, ELZAB_CALL(CommunicationEnd)(), false);
    } catch (const std::exception&) {
    }
    try {
        Check(u"fClosePort"_qs, ELZAB_CALL(ClosePort)(), false);
    } catch (const std::exception&) {
    }
}

bool TmtElzabPrinter::GetConnected()
{
    return FConnected;
}

bool TmtElzabPrinter::GetInTransaction()
{
    return false;
}

// ---- Device information ----
void TmtElzabPrinter::ReadTaxRates()
{
    // Cleared first, so a failed read leaves the list empty and AddItem's lookup finds no rate.
    // V[1] becomes list entry 0, which AddItem sends as tax number 1.
    FTaxRates->Clear();
    std::array<std::int32_t, 8> V{};
    Check(u"fReadVAT"_qs, ELZAB_CALL(ReadVAT)(&V[0], &V[1], &V[2], &V[3], &V[4], &V[5], &V[6], &V[7]));
    if (std::all_of(V.begin(), V.end(), [](std::int32_t X) { return X == 0; }))
        throw Exception(u"can't read TaxRates"_qs);
    // The first value only tells whether the device answered at all.
    for (size_t I = 1; I < V.size(); ++I)
        FTaxRates->Add(FormatDec(2, double(V[I] / 100)));
}

bool TmtElzabPrinter::GetTaxRate(QChar Letter, Currency& Rate)
{
    return LetterTaxRate(Letter, Rate);
}

QString TmtElzabPrinter::GetVersion()
{
    TBuffer Name{};
    ELZAB_CALL(pDeviceName)(Name.data());
    const QString Text = BufferText(Name);
    Log(u"Name "_qs + Text);
    FVersion = Text;
    // The reported name is kept unless it is empty or the library's generic name; then
    // DeviceType's model byte and variant build one, e.g. model 2 with variant 3 gives "OMEGA1 3".
    if (Text.isEmpty() || Text == u"INNE URZADZENIE"_qs) {
        std::uint8_t Model = 0;
        std::int32_t Variant = 0;
        Check(u"fDeviceType"_qs, ELZAB_CALL(DeviceType)(&Model, &Variant));
        FVersion = ElzabModelName(Model);
        if (Variant > 0)
            FVersion += u' ' + QString::number(Variant);
        Log(FVersion);
    }
    return TmtFiscalPrinter::GetVersion();
}

TDateTime TmtElzabPrinter::GetPrinterDate()
{
    TBuffer Buffer{};
    Check(u"fpReadClock"_qs, ELZAB_CALL(pReadClock)(Buffer.data()));
    const QString Text = BufferText(Buffer);
    // Dots and colons both become separators, so the clock text splits into six numbers: the year
    // within the century (hence + 2000), then month, day, hour, minute and second.
    const QStringList Parts = QString(Text).replace(u'.', u';').replace(u':', u';').split(u';');
    const QString Error = u"Nieprawidłowy odczyt zegara drukarki: "_qs + Text;
    std::array<int, 6> V{};
    for (int I = 0; I < 6; ++I) {
        bool Ok = false;
        // Parts.value gives an empty string past the end, which fails toInt, so fewer than six
        // fields raise.
        V[I] = Parts.value(I).toInt(&Ok);
        if (!Ok)
            throw Exception(Error);
    }
    const QDateTime Result(QDate(V[0] + 2000, V[1], V[2]), QTime(V[3], V[4], V[5]), Qt::LocalTime);
    // QDate and QTime reject out-of-range fields, which leaves Result invalid.
    if (!Result.isValid())
        throw Exception(Error);
    return DateTimeFromQt(Result);
}

void TmtElzabPrinter::SetPrinterDate(TDateTime Value)
{
    // The library sets the time of day only.
    const QTime Time = DateTimeToQt(Value).time();
    // The date part of Value is dropped here.
    Check(u"fChangeTime"_qs, ELZAB_CALL(ChangeTime)(Time.hour(), Time.minute()));
}

double TmtElzabPrinter::GetCashState()
{
    TBuffer Buffer{};
    Check(u"fpReadTotal"_qs, ELZAB_CALL(pReadTotal)(Buffer.data()));
    // The library returns the cash total as text, which is parsed back into a number.
    return StrToFloatAny(BufferText(Buffer));
}

QString TmtElzabPrinter::GetHeader()
{
    return u"Drukarka nie pozwala na odczyt nagłówka"_qs;
}

void TmtElzabPrinter::SetHeader(const QStringList& Lines)
{
    for (int I = 0; I < Lines.size(); ++I)
        ELZAB_CALL(WriteHeaderLine)(I, 0, LibraryText(PrepareText(Lines.at(I), true)).constData(), 0);
}

void TmtElzabPrinter::SetFooterBarcode(const QString& Value)
{
    Check(u"ffillAdditionalReceiptBarcode"_qs, ELZAB_CALL(fillAdditionalReceiptBarcode)(LibraryText(Value).constData(), 0));
}

// ---- Reports and the drawer ----
void TmtElzabPrinter::DailyReport()
{
    Check(u"fDailyReport"_qs, ELZAB_CALL(DailyReport)(0));
}

void TmtElzabPrinter::MonthlyReport(int Year, int Month)
{
    Check(u"fMonthlyReport"_qs, ELZAB_CALL(MonthlyReport)(1, Year, Month));
}

void TmtElzabPrinter::PeriodicReport(TDateTime DateFrom, TDateTime DateTo)
{
    const QDate From = DateTimeToQt(DateFrom).date();
    const QDate To = DateTimeToQt(DateTo).date();
    Check(u"fPeriodReport"_qs,
          ELZAB_CALL(PeriodReport)(1, From.year(), From.month(), From.day(), To.year(), To.month(), To.day()));
}

std::unique_ptr<TFiscalDailyReport> TmtElzabPrinter::ReadDailyReport()
{
    std::int32_t* Record = nullptr;
    // The library hands back a pointer to its own record; only its first value is read, as the
    // report number, and null means there is none.
    ELZAB_CALL(pReadDailyFromFM)(0, &Record);
    if (!Record)
        return nullptr;
    auto Report = std::make_unique<TFiscalDailyReport>();
    Report->No = QString::number(*Record);
    return Report;
}

void TmtElzabPrinter::OpenDrawer()
{
    // A drawer that does not open is no reason to stop the sale.
    try {
        Check(u"fOpenDrawer"_qs, ELZAB_CALL(OpenDrawer)(0));
    } catch (const std::exception& E) {
        Log(u"fOpenDrawer -"_qs + ErrorText(E));
    }
}

// ---- Documents ----
void TmtElzabPrinter::BeginReceipt(const QString& Nip, bool Pharmaceutical)
{
    // The base runs first; then any open receipt is cancelled and the payments and lines staged in
    // the library are erased before a new receipt opens.
    TmtFiscalPrinter::BeginReceipt(Nip, Pharmaceutical);
    CancelIgnoringErrors();
    Check(u"fErasePayments"_qs, ELZAB_CALL(ErasePayments)());
    Check(u"fEraseLines"_qs, ELZAB_CALL(EraseLines)());
    Check(u"fReceiptBegin"_qs, ELZAB_CALL(ReceiptBegin)());
}

void TmtElzabPrinter::BeginInvoice(const QString& Number, const QString& Nip, const QString&,
                                   const QString& BuyerName, TDateTime, TDateTime)
{
    // The buyer's number travels with the invoice's opening; one left from
    // an earlier receipt must not be added when the invoice closes.
    FNip.clear();
    CancelIgnoringErrors();
    Check(u"fErasePayments"_qs, ELZAB_CALL(ErasePayments)());
    Check(u"fEraseLines"_qs, ELZAB_CALL(EraseLines)());
    Check(u"fpInvoiceBegin"_qs, ELZAB_CALL(pInvoiceBegin)(LibraryText(Number).constData(),
                                                          LibraryText(PrepareText(BuyerName, true)).constData(), "", "",
                                                          "", "", "", LibraryText(Nip).constData()));
}

void TmtElzabPrinter::CancelReceipt()
{
    // The result is not checked, so cancelling never raises on a refusal.
    ELZAB_CALL(ReceiptCancel)();
}

void TmtElzabPrinter::CancelInvoice()
{
    ELZAB_CALL(ReceiptCancel)();
}

QString TmtElzabPrinter::EndDocument(const QString& Text)
{
    std::int32_t LineCount = 0;
    // Footer text first, then the buyer's NIP when FNip is set (BeginInvoice clears it), then the
    // closing call; the number is read back from the printer's counter.
    Check(u"fpFillLines"_qs, ELZAB_CALL(pFillLines)(12, LibraryText(Text).constData(), &LineCount));
    if (!FNip.isEmpty())
        Check(u"fpReceiptPurchaserNIP"_qs, ELZAB_CALL(pReceiptPurchaserNIP)(LibraryText(FNip).constData()));
    Check(u"fReceiptEnd"_qs, ELZAB_CALL(ReceiptEnd)(0));
    return DocumentMark(false).Number;
}

QString TmtElzabPrinter::EndReceipt(const QString& Text)
{
    return EndDocument(Text);
}

QString TmtElzabPrinter::EndInvoice(const QString& Text)
{
    return EndDocument(Text);
}

TDocumentMark TmtElzabPrinter::ReadDocumentMark(bool)
{
    // One count for receipts and invoices alike: the last document's number.
    std::int32_t Number = 0;
    // CancelOnError is false, so a failed read does not cancel anything.
    Check(u"fReceiptNumber"_qs, ELZAB_CALL(ReceiptNumber)(&Number), false);
    TDocumentMark Mark;
    Mark.Counter = Number;
    Mark.Number = QString::number(Number);
    return Mark;
}

QString TmtElzabPrinter::ReadDocumentNumber()
{
    std::int32_t Number = 0;
    Check(u"fReceiptNumber"_qs, ELZAB_CALL(ReceiptNumber)(&Number));
    return QString::number(Number);
}

// ---- Lines ----
void TmtElzabPrinter::SendItem(const QString& Name, const QString& Unit, double Quantity, int TaxNumber,
                               double Price, bool Storno)
{
    // The quantity goes with as many decimals as the document's quantities
    // have (at least two), so 0.125 kg is not cut to 0.12.
    const int Decimals = std::max(2, FloatPrecision());
    // Example: 0.125 with FloatPrecision 3 goes as 125 units at 3 decimals; with precision 2 it
    // would need a third decimal and is refused here.
    const std::optional<std::int32_t> Units = ElzabQuantity(Quantity, Decimals);
    if (!Units)
        throw Exception(u"Ilości "_qs + FormatDec(Decimals, Quantity) +
                        u" biblioteka drukarki Elzab nie przyjmie dokładnie (najwyżej "_qs +
                        QString::number(ElzabMaxQuantityDecimals) + u" miejsca po przecinku)."_qs);
    std::int32_t LineNumber = 0;
    // A storno line goes as 0 and a sale as 1; the price goes in hundredths.
    Check(u"fpReceiptItem"_qs,
          ELZAB_CALL(pReceiptItem)(Storno ? 0 : 1, LibraryText(Name).constData(), TaxNumber, 0, *Units, Decimals,
                                   LibraryText(Unit).constData(), ToHundredths(Price), &LineNumber));
}

void TmtElzabPrinter::AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
                              double Price, double Value, const QString& Description, const QString& Plu,
                              double Charge, bool Storno)
{
    TmtFiscalPrinter::AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, Storno);
    const QString Rate = FormatDec(2, VatRate);
    // The rate is matched as text: VatRate 23 becomes "23.00", and if that is list entry 0 the
    // line goes as tax number 1.
    int Index = FTaxRates->IndexOf(Rate);
    if (Index < 0) {
        // The rates may have been changed on the device since connecting.
        ReadTaxRates();
        Index = FTaxRates->IndexOf(Rate);
    }
    if (Index < 0)
        throw Exception(u"Invalid tax rate"_qs);
    SendItem(PrepareText(Name, true), Unit, Quantity, Index + 1, Price, Storno);
}

void TmtElzabPrinter::AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar TaxLetter,
                                      double Price, double Value, const QString& Description, const QString& Plu,
                                      double Charge, bool Storno)
{
    TmtFiscalPrinter::AddItemByLetter(Name, Unit, Quantity, TaxLetter, Price, Value, Description, Plu, Charge,
                                      Storno);
    // Letter A is tax number 1, B is 2 and so on, the same numbering AddItem derives from the rate
    // list.
    SendItem(PrepareText(Name, true), Unit, Quantity, TaxLetter.unicode() - u'A' + 1, Price, Storno);
}

void TmtElzabPrinter::VoidItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
                               double Price, double Value, const QString& Description, const QString& Plu,
                               double Charge)
{
    TmtFiscalPrinter::VoidItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge);
    // A void goes to the printer as a storno line of the same item.
    AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, true);
}

void TmtElzabPrinter::ContainerSale(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerSale(Name, Quantity, Price);
    // Kind 0 for a positive quantity and 1 otherwise; ContainerReturn uses 2 and 3 the same way.
    Check(u"fPackageItem"_qs,
          ELZAB_CALL(PackageItem)(Quantity > 0 ? 0 : 1, 0, WholeCount(Quantity), ToHundredths(Price)));
}

void TmtElzabPrinter::ContainerReturn(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerReturn(Name, Quantity, Price);
    Check(u"fPackageItem"_qs,
          ELZAB_CALL(PackageItem)(Quantity > 0 ? 2 : 3, 0, WholeCount(Quantity), ToHundredths(Price)));
}

void TmtElzabPrinter::Discount(const QString&, double Value)
{
    // The first argument is 1 for a discount and 0 for a markup.
    Check(u"fDiscountOrSurcharge"_qs, ELZAB_CALL(DiscountOrSurcharge)(1, ToHundredths(Value)));
}

void TmtElzabPrinter::Markup(const QString&, double Value)
{
    Check(u"fDiscountOrSurcharge"_qs, ELZAB_CALL(DiscountOrSurcharge)(0, ToHundredths(Value)));
}

void TmtElzabPrinter::AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate)
{
    // Taken before the base adds this payment, so the first payment of a receipt is number 1.
    const int Number = int(FReceipt.Payments.size()) + 1;
    TmtFiscalPrinter::AddPayment(Kind, Name, Amount, Rate);
    QString Text = PrepareText(Name, true);
    // An empty name goes as one space.
    if (Text.isEmpty())
        Text = u" "_qs;
    const QByteArray Wire = LibraryText(Text);
    const int Hundredths = ToHundredths(Amount);
    try {
        // No cancel on this error: the older call below still completes
        // the payment of the same open receipt.
        Check(u"fpFillPayment"_qs, ELZAB_CALL(pFillPayment)(Number, Wire.constData(), Hundredths, 0), false);
    } catch (const std::exception&) {
        // Runs when pFillPayment is missing or refused; its own failure goes through the full
        // Check, receipt cancel included.
        Check(u"fpSendPayment"_qs, ELZAB_CALL(pSendPayment)(Number, Wire.constData(), Hundredths, 0));
    }
}

// ---- Operations with nothing to do on this printer ----
void TmtElzabPrinter::CashierLogin(int Checkout, const QString& Cashier)
{
    // Calls the base only when the prepared name differs from FCashier, so logging the same
    // cashier in again does nothing.
    if (PrepareText(Cashier, true) != FCashier)
        TmtFiscalPrinter::CashierLogin(Checkout, Cashier);
}

// These operations make no library call: they return empty data or do nothing.
QByteArray TmtElzabPrinter::ControlSum(const QByteArray&) { return {}; }
QByteArray TmtElzabPrinter::SendCommand(const QByteArray&, bool) { return {}; }
void TmtElzabPrinter::ShiftReport(const QString&, bool) {}
void TmtElzabPrinter::DisplayText(const QStringList&) {}
void TmtElzabPrinter::CashIn(double) {}
void TmtElzabPrinter::CashOut(double) {}
