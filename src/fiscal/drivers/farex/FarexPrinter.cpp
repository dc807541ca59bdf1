/*
 * Drives a Farex printer through function pointers that the constructor resolves from the maker's
 * library, looking them up by the names in EntryNames. Each device command passes through one of
 * three buffer strategies (CallQueried, Call9999, CallAsLeft). These share one answer buffer, its
 * length and a flag saying a buffer exists, so each answer is read through AnswerText before the
 * next call replaces it. Every result record goes to CheckResult, which logs it, may cancel the
 * open receipt and then reports or raises the error. FCancelling keeps a cancel from starting
 * another cancel. Connect must run first: it writes the log lines kept since loading, opens the
 * port and reads the tax rates that sales by rate depend on.
 */
#include "fiscal/drivers/farex/FarexPrinter.h"

#include "core/Exception.h"
#include "core/ProgramFolder.h"
#include "core/TextUtils.h"
#include "fiscal/drivers/LibraryText.h"
#include "fiscal/drivers/farex/FarexErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace {
// Resolved against the program's folder in the constructor, never against the loader's search
// path.
const QString LibraryName = QStringLiteral("libfprnuser.so");
// Logged, in place of reading fields, when an answer is too short or does not start with "O0"; the
// value being read is then left untouched.
const QString BadAnswer = QStringLiteral("BLAD DRUKARKI: DRUKARKA ZWROCILA NIEWLASCIWE DANE, SPROBOJ PONOWNIE");
// The fixed buffer size of Call9999, used by reports and payments.
constexpr std::int32_t ReportAnswerLen = 9999;
// Answers are a few dozen bytes; a length beyond this is not believed.
constexpr std::int32_t MaxAnswerLen = 1 << 20;

// Every answer the driver parses must begin with this prefix.
bool HasPrefixO0(const QString& Text)
{
    return Text.startsWith(QStringLiteral("O0"));
}
}

// Entry searches this list by text, and an entry's position here is the position of its pointer in
// FEntries. Both loops use this one array, so the two always agree.
const std::array<const char*, TmtFarexPrinter::EntryCount>& TmtFarexPrinter::EntryNames()
{
    static const std::array<const char*, EntryCount> Names{
        "OpenFPrn",          "CloseFPrn",         "cmPaidOut",          "cmReceiveCash",     "cmSaleItem",
        "cmCancelItem",      "isCommandExecuting", "cmSetSysNum",       "cmPayment",         "cmPrintSubTotal",
        "cmUploadPlu",       "cmUploadTaxRate",   "GetReturnBufLength", "ExecCommand",       "cmReceiptCancel",
        "cmHardwareStatus",  "cmSoftwareStatus",  "cmPrinterStatus",    "cmCashInDrawer",    "cmZReport",
        "cmOpenDrawer",      "cmXReport",         "cmDiscount",         "cmSetPrinterSpeed", "cmSetClerkPwd",
        "cmClerkLogon",      "cmMemReportByZNo",  "cmMemReportByDate",  "cmMemReportMonthly",
    };
    return Names;
}

// A missing file is not an error here: FLibHandle stays null, and each later Entry call raises
// "Brak biblioteki…" instead.
TmtFarexPrinter::TmtFarexPrinter() : FLibraryPath(ProgramFolder() + u'/' + LibraryName)
{
    LoadLog(QStringLiteral("[LOAD LIBRARY] ") + FLibraryPath);
    if (!QFileInfo::exists(FLibraryPath)) {
        LoadLog(FLibraryPath + QStringLiteral(" not found"));
        return;
    }
    // Its symbols stay private to it, so nothing else in the process binds
    // to its names by accident.
    FLibHandle = dlopen(QFile::encodeName(FLibraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FLibHandle) {
        const QString Message = QStringLiteral("Couldn't load ") + FLibraryPath;
        // The loader's reason goes only to the debug log; the exception and the load log carry
        // only the path.
        if (const char* Why = dlerror())
            DebugLog(QString::fromLocal8Bit(Why));
        LoadLog(Message);
        throw Exception(Message);
    }
    const auto& Names = EntryNames();
    // A name the library lacks leaves a null pointer. Nothing fails until Entry is asked for that
    // name.
    for (int I = 0; I < EntryCount; ++I)
        FEntries[I] = dlsym(FLibHandle, Names[I]);
}

// With no handle, nothing was opened and there is nothing to close.
TmtFarexPrinter::~TmtFarexPrinter()
{
    if (!FLibHandle)
        return;
    try {
        // Disconnect may raise (through Entry, or through CheckResult paths). A destructor must
        // not let that escape, so it is swallowed. CloseFPrn is called before dlclose, while its
        // pointer is still valid.
        Disconnect();
    } catch (...) {
    }
    dlclose(FLibHandle);
}

// Before a log handler is set (OnLog() is false), the line waits in FPendingLog; Connect writes
// these lines out first.
void TmtFarexPrinter::LoadLog(const QString& Text)
{
    if (OnLog())
        Log(Text);
    else
        FPendingLog << Text;
}

template <class TFunction>
TFunction TmtFarexPrinter::Entry(const char* Name) const
{
    // Raised on every lookup when the constructor found no file.
    if (!FLibHandle)
        throw Exception(QStringLiteral("Brak biblioteki drukarki Farex: ") + FLibraryPath);
    const auto& Names = EntryNames();
    for (int I = 0; I < EntryCount; ++I) {
        // A name missing from EntryNames and a name the library did not export both end at the
        // same "nie zawiera funkcji" exception.
        if (std::strcmp(Names[I], Name) == 0 && FEntries[I])
            return reinterpret_cast<TFunction>(FEntries[I]);
    }
    throw Exception(QStringLiteral("Biblioteka drukarki Farex nie zawiera funkcji ") + QString::fromLatin1(Name));
}

// ---- Answer buffer ----
void TmtFarexPrinter::FreeAnswer()
{
    // Besides freeing the memory, this makes CallAsLeft pass a null buffer, and it starts the next
    // size query from a length of 0.
    FAnswerBuf.clear();
    FAnswerBuf.shrink_to_fit();
    FHasAnswer = false;
    FAnswerLen = 0;
}

void TmtFarexPrinter::AllocAnswer()
{
    // The length comes from the library, so it is bounded first. For example, -5 becomes 0 and 5
    // 000 000 becomes 1 048 576. FAnswerLen keeps the clamped value while the buffer holds at
    // least one byte.
    FAnswerLen = std::clamp(FAnswerLen, std::int32_t(0), MaxAnswerLen);
    // At least one byte, so the library never takes the second call of a
    // size query for another size query.
    FAnswerBuf.assign(std::size_t(std::max(FAnswerLen, std::int32_t(1))), '\0');
    FHasAnswer = true;
}

// With no buffer, the text is empty, and the status checks then reject it by its length.
QString TmtFarexPrinter::AnswerText() const
{
    if (!FHasAnswer)
        return {};
    // Never past the bytes the driver owns, whatever length the library reports.
    const auto Len = std::min<std::size_t>(std::size_t(std::max(FAnswerLen, std::int32_t(0))), FAnswerBuf.size());
    // Latin-1 maps each byte to one character, so the fixed offsets in ReadStatus and ReadTaxRates
    // count bytes. For example, a length of 60 in a 9999-byte buffer gives 60 characters.
    return QString::fromLatin1(FAnswerBuf.data(), qsizetype(Len));
}

// Two calls. The first passes a null buffer and gets the answer's size in FAnswerLen (for example
// 48). The second gets a buffer of that size. Only the second call's result record is returned,
// because Res is reset between the calls.
TFarexResult TmtFarexPrinter::CallQueried(const TCommand& Command)
{
    FreeAnswer();
    TFarexResult Res{};
    Command(Res, nullptr, &FAnswerLen);
    AllocAnswer();
    Res = TFarexResult{};
    Command(Res, FAnswerBuf.data(), &FAnswerLen);
    return Res;
}

// A single call with room for 9999 bytes and no size query.
TFarexResult TmtFarexPrinter::Call9999(const TCommand& Command)
{
    FreeAnswer();
    FAnswerLen = ReportAnswerLen;
    AllocAnswer();
    TFarexResult Res{};
    Command(Res, FAnswerBuf.data(), &FAnswerLen);
    return Res;
}

// Reuses whatever buffer the previous command left, so a sale line costs one call. The length is
// cut to the buffer's real size. For example, a reported 12000 after a 9999-byte Call9999 is
// passed as 9999, so the library is never promised more room than exists.
TFarexResult TmtFarexPrinter::CallAsLeft(const TCommand& Command)
{
    if (FHasAnswer && FAnswerLen > std::int32_t(FAnswerBuf.size()))
        FAnswerLen = std::int32_t(FAnswerBuf.size());
    TFarexResult Res{};
    Command(Res, FHasAnswer ? FAnswerBuf.data() : nullptr, &FAnswerLen);
    return Res;
}

// ---- Result checks ----
QString TmtFarexPrinter::ErrorText(int P0, int P1) const
{
    // Kept as a method so every error text passes through one place.
    return FarexErrorText(P0, P1);
}

void TmtFarexPrinter::CheckResult(const QString& Label, const TFarexResult& Res)
{
    // Any P0 of zero or above counts as success, whatever P1 to P6 hold.
    if (Res.P0 >= 0) {
        Log(Label + QStringLiteral(" - OK"));
        return;
    }
    Log(QStringLiteral("RES P0[%1]; P1[%2]; P2[%3]; P3[%4]; P4[%5]; P5[%6]; P6[%7]; ")
            .arg(Res.P0)
            .arg(Res.P1)
            .arg(Res.P2)
            .arg(Res.P3)
            .arg(Res.P4)
            .arg(Res.P5)
            .arg(Res.P6));
    // For example, P0 -3 with P1 7 and no printer text gives "-3/7: Niewykryty kod błędu.".
    QString Message = ErrorText(Res.P0, Res.P1);
    // A failure the printer has no text for is still a failure: it must not
    // pass as a printed line or payment.
    if (TrimText(Message).isEmpty())
        Message = QStringLiteral("%1/%2: Niewykryty kod błędu.").arg(Res.P0).arg(Res.P1);
    Log(Label + QStringLiteral(" - ") + Message);
    // The cancel happens before the error is reported, so the receipt is already gone when the
    // caller sees the failure. FCancelling keeps the cancel's own failing checks from cancelling
    // again.
    if (FCancelGuard && !FKeepTransaction && !FCancelling)
        CancelOpenReceipt();
    // When DoError returns true, the failure is not raised and the caller continues after
    // CheckResult.
    if (!DoError(Message))
        throw Exception(Message);
}

// ---- Status and tax rates ----
void TmtFarexPrinter::ReadStatus(const QString& Key, QString& Value)
{
    // The software status answer is decoded by character position. Key "version" takes characters
    // 43 to 46 and prefixes them with "FAREX V". Key "paragonID" takes characters 16 to 21, and
    // key "intransaction" takes character 34. Each position counts from 0.
    auto Status = Entry<TFarexPlainCall>("cmSoftwareStatus");
    CheckResult(QStringLiteral("cmSoftwareStatus"),
                CallQueried([&](TFarexResult& Res, char* Answer, std::int32_t* Length) { Status(&Res, Answer, Length); }));
    const QString T = AnswerText();
    Log(T);
    // Forty-eight characters cover the last field read (43 + 4 = 47). An unknown key, or a
    // rejected answer, leaves Value as the caller had it.
    if (T.size() < 48 || !HasPrefixO0(T)) {
        Log(BadAnswer);
        return;
    }
    if (SameText(Key, QStringLiteral("version")))
        Value = QStringLiteral("FAREX V") + T.mid(43, 4);
    else if (SameText(Key, QStringLiteral("paragonID")))
        Value = T.mid(16, 6);
    else if (SameText(Key, QStringLiteral("intransaction")))
        Value = T.mid(34, 1);
}

// Only "1" means open. A rejected status answer leaves Flag empty, which counts as closed.
bool TmtFarexPrinter::IsReceiptOpen()
{
    QString Flag;
    ReadStatus(QStringLiteral("intransaction"), Flag);
    return Flag == QStringLiteral("1");
}

// The cancel command is sent only when the status reports a receipt in progress, so calling this
// with no receipt open costs one status query.
void TmtFarexPrinter::CancelOpenReceipt()
{
    // The checks of the cancel's own calls report their failures but start
    // no further cancel.
    const bool Outer = FCancelling;
    // The outer value is restored on both the normal and the raising exit, so a cancel started
    // inside another cancel does not clear the outer one's flag.
    FCancelling = true;
    try {
        if (IsReceiptOpen()) {
            auto Cancel = Entry<TFarexReceiptCancel>("cmReceiptCancel");
            CheckResult(QStringLiteral("cmReceiptCancel"),
                        CallQueried([&](TFarexResult& Res, char* Answer, std::int32_t* Length) {
                            Cancel(&Res, "", Answer, Length);
                        }));
        }
    } catch (...) {
        FCancelling = Outer;
        throw;
    }
    FCancelling = Outer;
}

// Seven four-character fields start at 1-based positions 3, 7, …, 27, that is at indexes 2, 6, …,
// 26. Field k belongs to tax letter A+k, and index+1 becomes the library's tax number.
void TmtFarexPrinter::ReadTaxRates()
{
    auto Upload = Entry<TFarexPlainCall>("cmUploadTaxRate");
    CheckResult(QStringLiteral("cmUploadTaxRate"),
                CallQueried([&](TFarexResult& Res, char* Answer, std::int32_t* Length) { Upload(&Res, Answer, Length); }));
    const QString T = AnswerText();
    Log(T);
    if (T.size() < 27 || !HasPrefixO0(T)) {
        Log(BadAnswer);
        return;
    }
    // The old rates are cleared only after a valid answer, so a rejected answer keeps them.
    FTaxRates->Clear();
    for (int Position = 3; Position <= 27; Position += 4)
        FTaxRates->Add(T.mid(Position - 1, 4));
}

// The exact text is tried first, then the numeric value. For example, "800" misses "0800"
// textually, but 800 equals 800, so its index is returned. Returns -1 when RateText is not a whole
// number or no field matches.
int TmtFarexPrinter::TaxRateIndex(const QString& RateText) const
{
    const int Exact = FTaxRates->IndexOfText(RateText);
    if (Exact >= 0)
        return Exact;
    // The printer's fields are four characters wide, so a rate below 10 %
    // ("800") is held zero-padded ("0800").
    bool Ok = false;
    const qlonglong Wanted = RateText.toLongLong(&Ok);
    if (!Ok)
        return -1;
    for (int I = 0; I < FTaxRates->Count(); ++I) {
        bool FieldOk = false;
        const qlonglong Field = FTaxRates->Strings(I).trimmed().toLongLong(&FieldOk);
        if (FieldOk && Field == Wanted)
            return I;
    }
    return -1;
}

// ---- Connection ----
bool TmtFarexPrinter::Connect()
{
    // Pending load lines are written out even when the printer is already connected.
    for (const QString& Line : std::as_const(FPendingLog))
        Log(Line);
    FPendingLog.clear();
    Log(QStringLiteral("Port: ") + Port());
    if (FConnected)
        return true;
    auto Open = Entry<TFarexOpenFPrn>("OpenFPrn");
    const QByteArray PortBytes = LibraryText(Port());
    // A failed open is tried once more before Connect gives up and returns false with the code
    // logged.
    std::int32_t Code = Open(PortBytes.constData(), OpenBaud);
    if (Code != 0)
        Code = Open(PortBytes.constData(), OpenBaud);
    if (Code != 0) {
        Log(QStringLiteral("FOpenFPrn: ") + QString::number(Code));
        return false;
    }
    FConnected = true;
    try {
        // This runs only after FConnected is set, because the status calls check results that may
        // cancel receipts on an open link.
        ReadTaxRates();
    } catch (const std::exception&) {
        // The printer is connected; the rates are only needed for sales by rate.
    }
    return true;
}

void TmtFarexPrinter::Disconnect()
{
    if (!FConnected)
        return;
    // FConnected stays true when CloseFPrn returns non-zero, so a later Disconnect tries to close
    // again.
    FConnected = Entry<TFarexCloseFPrn>("CloseFPrn")() != 0;
}

// ---- Queries ----
QString TmtFarexPrinter::GetVersion()
{
    // A rejected status answer leaves FVersion as it was before the base method reads it.
    ReadStatus(QStringLiteral("version"), FVersion);
    return TmtFiscalPrinter::GetVersion();
}

QString TmtFarexPrinter::ReadDocumentNumber()
{
    Log(QStringLiteral("GetReceiptID"));
    QString Number;
    ReadStatus(QStringLiteral("paragonID"), Number);
    bool Ok = false;
    // An empty or non-numeric field gives "0". Leading zeros drop out, so "000123" becomes "123".
    const qlonglong Value = Number.toLongLong(&Ok);
    return QString::number(Ok ? Value : 0);
}

TDateTime TmtFarexPrinter::GetPrinterDate()
{
    // The computer's current time is returned; no device query is made.
    return Now();
}

QString TmtFarexPrinter::GetHeader()
{
    return QStringLiteral("Drukarka nie pozwala na odczyt nagłówka");
}

double TmtFarexPrinter::GetCashState()
{
    auto Cash = Entry<TFarexPlainCall>("cmCashInDrawer");
    CheckResult(QStringLiteral("cmCashInDrawer"),
                CallQueried([&](TFarexResult& Res, char* Answer, std::int32_t* Length) { Cash(&Res, Answer, Length); }));
    const QString T = AnswerText();
    Log(T);
    // The whole answer is parsed as a number. Unlike the status answers, there is no length or
    // "O0" check here.
    return StrToFloatAny(T);
}

bool TmtFarexPrinter::GetTaxRate(QChar Letter, Currency& Rate)
{
    // The letter's offset from 'A' selects the rate field, and lower case is accepted. A character
    // before 'A', or past the last field, gives no rate.
    const int Index = UpperCaseChar(Letter).unicode() - u'A';
    const QString Text = Index >= 0 && Index < FTaxRates->Count() ? FTaxRates->Strings(Index) : QString();
    if (Text.isEmpty())
        return false;
    // The -1 default marks text that is not a number, and such text is reported as no rate.
    Rate = Currency::FromDouble(StrToFloatAnyDef(Text, -1));
    return Rate != Currency::FromDouble(-1);
}

// ---- Operations the library has no call for ----
QByteArray TmtFarexPrinter::ControlSum(const QByteArray&) { return {}; }
// These calls accept their arguments and do nothing, so callers see no error.
void TmtFarexPrinter::SetPrinterDate(TDateTime) {}
QByteArray TmtFarexPrinter::SendCommand(const QByteArray&, bool) { return {}; }
void TmtFarexPrinter::ShiftReport(const QString&, bool) {}
void TmtFarexPrinter::SetFooterBarcode(const QString&) {}
void TmtFarexPrinter::DisplayText(const QStringList&) {}
void TmtFarexPrinter::SetHeader(const QStringList&) {}
// No discount is recorded either: the library has no call that would print it.
void TmtFarexPrinter::Discount(const QString&, double) {}
void TmtFarexPrinter::Markup(const QString&, double) {}

void TmtFarexPrinter::CashierLogin(int Checkout, const QString& Cashier)
{
    // The case-insensitive comparison skips the base login for the current cashier. Nothing is
    // sent to the library either way.
    if (!SameText(Cashier, FCashier))
        TmtFiscalPrinter::CashierLogin(Checkout, Cashier);
}

// ---- Reports and drawer ----
void TmtFarexPrinter::DailyReport()
{
    // The Z report goes through the fixed 9999-byte buffer, not a size query.
    auto Report = Entry<TFarexPlainCall>("cmZReport");
    CheckResult(QStringLiteral("cmZReport"),
                Call9999([&](TFarexResult& Res, char* Answer, std::int32_t* Length) { Report(&Res, Answer, Length); }));
}

void TmtFarexPrinter::MonthlyReport(int Year, int Month)
{
    auto Report = Entry<TFarexMemReportMonthly>("cmMemReportMonthly");
    CheckResult(QStringLiteral("cmMemReportMonthly"),
                Call9999([&](TFarexResult& Res, char* Answer, std::int32_t* Length) {
                    // Mode is passed as 1 for every report.
                    Report(&Res, 1, Year, Month, Answer, Length);
                }));
}

void TmtFarexPrinter::PeriodicReport(TDateTime DateFrom, TDateTime DateTo)
{
    auto Report = Entry<TFarexMemReportByDate>("cmMemReportByDate");
    // Only the day, month and year reach the library; the time of day is dropped.
    const QDate From = DateTimeToQt(DateFrom).date();
    const QDate To = DateTimeToQt(DateTo).date();
    CheckResult(QStringLiteral("cmMemReportByDate"),
                Call9999([&](TFarexResult& Res, char* Answer, std::int32_t* Length) {
                    Report(&Res, 1, From.day(), From.month(), From.year(), To.day(), To.month(), To.year(), Answer,
                           Length);
                }));
}

void TmtFarexPrinter::OpenDrawer()
{
    auto Drawer = Entry<TFarexPlainCall>("cmOpenDrawer");
    CheckResult(QStringLiteral("cmOpenDrawer"),
                CallQueried([&](TFarexResult& Res, char* Answer, std::int32_t* Length) { Drawer(&Res, Answer, Length); }));
}

void TmtFarexPrinter::CashIn(double Amount)
{
    auto Receive = Entry<TFarexAmountCall>("cmReceiveCash");
    CheckResult(QStringLiteral("cmReceiveCash"),
                CallQueried([&](TFarexResult& Res, char* Answer, std::int32_t* Length) {
                    // The amount is passed as given, without rounding.
                    Receive(&Res, Amount, Answer, Length);
                }));
}

void TmtFarexPrinter::CashOut(double Amount)
{
    auto PaidOut = Entry<TFarexAmountCall>("cmPaidOut");
    CheckResult(QStringLiteral("cmPaidOut"),
                CallQueried([&](TFarexResult& Res, char* Answer, std::int32_t* Length) {
                    PaidOut(&Res, Amount, Answer, Length);
                }));
}

// ---- Documents ----
void TmtFarexPrinter::CancelReceipt()
{
    // The library has one receipt cancel, so receipts and invoices end the same way.
    CancelOpenReceipt();
}

void TmtFarexPrinter::CancelInvoice()
{
    CancelOpenReceipt();
}

void TmtFarexPrinter::RequireClosedReceipt()
{
    // The library closes the receipt once the payments cover it. One left
    // open (no payments, as on an invoice paid by transfer) would block the
    // printer's next document and report, and must not pass for printed.
    if (!IsReceiptOpen())
        return;
    // The receipt is cancelled before raising, so the printer's next document starts from a closed
    // state.
    CancelOpenReceipt();
    throw Exception(QStringLiteral("Płatności nie pokrywają sumy paragonu, paragon anulowano."));
}

QString TmtFarexPrinter::EndReceipt(const QString&)
{
    // Closed receipts only: the number is read after the check succeeds.
    RequireClosedReceipt();
    return ReadDocumentNumber();
}

QString TmtFarexPrinter::EndInvoice(const QString&)
{
    RequireClosedReceipt();
    // An invoice yields no number.
    return {};
}

void TmtFarexPrinter::SendSaleLine(bool Storno, double Quantity, const QString& Unit, double Price,
                                   const QString& Tax, const QString& Name, std::int32_t Flag, double Amount)
{
    // Storno selects the cancel-item entry. Both entries share one signature.
    auto Sale = Entry<TFarexSaleItem>(Storno ? "cmCancelItem" : "cmSaleItem");
    // The byte arrays live until the call returns, because the library gets their constData
    // pointers.
    const QByteArray UnitBytes = LibraryText(Unit);
    const QByteArray TaxBytes = LibraryText(Tax);
    const QByteArray NameBytes = LibraryText(Name);
    const TFarexResult Result = CallAsLeft([&](TFarexResult& Res, char* Answer, std::int32_t* Length) {
        Sale(&Res, Quantity, UnitBytes.constData(), Price, TaxBytes.constData(), NameBytes.constData(), Flag,
             Amount, Answer, Length);
    });
    // The receipt is cancelled before the failure is reported, whatever the cancel guard and
    // KeepTransaction say. CheckResult's own cancel then finds no receipt open.
    if (Result.P0 < 0) {
        CancelOpenReceipt();
        CheckResult(QStringLiteral("FcmSaleItem"), Result);
    }
}

void TmtFarexPrinter::AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
                              double Price, double Value, const QString& Description, const QString& Plu,
                              double Charge, bool Storno)
{
    TmtFiscalPrinter::AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, Storno);
    // The percent rate is written as hundredths with no trailing zeros. For example, 23 becomes
    // "2300" (an exact match), and 8 becomes "800", which TaxRateIndex matches to "0800".
    const QString RateText = QString::number(VatRate * 100, 'g', 15);
    Log(QStringLiteral("AddProduct - PTU: ") + RateText);
    const int Index = TaxRateIndex(RateText);
    if (Index < 0)
        throw Exception(QStringLiteral("Invalid tax rate"));
    // The library numbers tax groups from 1 as two digits, so index 0 becomes "01".
    const QString Tax = PadLeftZero(QString::number(Index + 1), 2);
    Log(QStringLiteral("fTaxRates: ") + FTaxRates->Text());
    Log(QStringLiteral("AddProduct - PTU Index: ") + Tax);
    SendSaleLine(Storno, Quantity, Unit, Price, Tax, Name, 0, 0.0);
}

void TmtFarexPrinter::AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar TaxLetter,
                                      double Price, double Value, const QString& Description, const QString& Plu,
                                      double Charge, bool Storno)
{
    TmtFiscalPrinter::AddItemByLetter(Name, Unit, Quantity, TaxLetter, Price, Value, Description, Plu, Charge,
                                      Storno);
    Log(QStringLiteral("AddProduct - PTU: ") + QString(TaxLetter));
    // The letter is turned into a number with no look-up in the rates: 'A' gives "01" and 'C'
    // gives "03".
    const QString Tax = PadLeftZero(QString::number(TaxLetter.unicode() - u'A' + 1), 2);
    Log(QStringLiteral("fTaxRates: ") + FTaxRates->Text());
    Log(QStringLiteral("AddProduct - PTU Index: ") + Tax);
    SendSaleLine(Storno, Quantity, Unit, Price, Tax, Name, 0, 0.0);
}

void TmtFarexPrinter::VoidItem(const QString& Name, const QString& Unit, double Quantity, double VatRate,
                               double Price, double Value, const QString& Description, const QString& Plu,
                               double Charge)
{
    TmtFiscalPrinter::VoidItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge);
    // A void is sent as a storno line through AddItem, with the same rate look-up.
    AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, true);
}

void TmtFarexPrinter::ContainerSale(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerSale(Name, Quantity, Price);
    // Per the library's convention, an empty unit and tax number mark a container line, price 0
    // and the value in Amount. Flag 0 is a sale.
    SendSaleLine(false, Quantity, QString(), 0.0, QString(), Name, 0, Price);
}

void TmtFarexPrinter::ContainerReturn(const QString& Name, double Quantity, double Price)
{
    TmtFiscalPrinter::ContainerReturn(Name, Quantity, Price);
    // Flag 1 marks a container taken back.
    SendSaleLine(false, Quantity, QString(), 0.0, QString(), Name, 1, Price);
}

void TmtFarexPrinter::AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate)
{
    TmtFiscalPrinter::AddPayment(Kind, Name, Amount, Rate);
    auto Payment = Entry<TFarexPayment>("cmPayment");
    // The prepared name is logged before and after the call, so a hang inside the library shows
    // which payment it was.
    const QString Prepared = PrepareText(Name, true);
    const QByteArray NameBytes = LibraryText(Prepared);
    Log(QStringLiteral("cmPayment before ") + Prepared);
    // Kind and Rate are not sent: the library takes every payment as kind 0.
    const TFarexResult Res = Call9999([&](TFarexResult& R, char* Answer, std::int32_t* Length) {
        Payment(&R, 0, NameBytes.constData(), Amount, Answer, Length);
    });
    // Only a failure reaches CheckResult. "after" is logged on success, or when DoError lets the
    // failure pass.
    if (Res.P0 < 0) {
        Log(QStringLiteral("cmPayment after Error"));
        CheckResult(QStringLiteral("FcmPayment"), Res);
    }
    Log(QStringLiteral("cmPayment after ") + Prepared);
}
