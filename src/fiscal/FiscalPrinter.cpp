#include "fiscal/FiscalPrinter.h"

#include "core/Exception.h"
#include "core/IStringList.h"
#include "core/TextUtils.h"
#include "fiscal/DocumentClock.h"
#include "fiscal/LinkFault.h"
#include "fiscal/ReadRetryBudget.h"
#include "fiscal/transport/SerialLink.h"
#include "fiscal/transport/TcpLink.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {
QString ExceptionText(const std::exception& E)
{
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->Message();
    return QString::fromUtf8(E.what());
}

bool Acceptable(char C, const QByteArray& Allowed)
{
    return C == '\t' || C == '\n' || C == '\r' || static_cast<unsigned char>(C) >= 32 || Allowed.contains(C);
}

IContainer MakeContainer(const QString& Name, double Quantity, double Price, double Value)
{
    IContainer C = TContainer::New();
    C->SetName(Name);
    C->SetQuantity(Quantity);
    C->SetPrice(Price);
    C->SetValue(Value);
    return C;
}
}

TmtFiscalPrinter::TmtFiscalPrinter() : FTaxRates(TIStringList::New()) {}

TmtFiscalPrinter::~TmtFiscalPrinter()
{
    // The link goes with the printer; its closing is not reported any more.
    FOnLog = nullptr;
    FreeConnection();
}

void TmtFiscalPrinter::NotSupported(const char* Operation) const
{
    throw Exception(u"Drukarka nie obsługuje operacji "_qs + QString::fromLatin1(Operation) + u"."_qs);
}

// ---- Operations a driver provides; the base refuses them. ----
void TmtFiscalPrinter::RequestDLE() { NotSupported("RequestDLE"); }
void TmtFiscalPrinter::RequestENQ() { NotSupported("RequestENQ"); }
QByteArray TmtFiscalPrinter::ControlSum(const QByteArray&) { NotSupported("ControlSum"); }
void TmtFiscalPrinter::SetPrinterDate(TDateTime) { NotSupported("SetPrinterDate"); }
TDateTime TmtFiscalPrinter::GetPrinterDate() { NotSupported("GetPrinterDate"); }
bool TmtFiscalPrinter::GetInTransaction() { NotSupported("GetInTransaction"); }
QByteArray TmtFiscalPrinter::SendCommand(const QByteArray&, bool) { NotSupported("SendCommand"); }
void TmtFiscalPrinter::ShiftReport(const QString&, bool) { NotSupported("ShiftReport"); }
void TmtFiscalPrinter::SetFooterBarcode(const QString&) { NotSupported("SetFooterBarcode"); }
void TmtFiscalPrinter::DailyReport() { NotSupported("DailyReport"); }
std::unique_ptr<TFiscalDailyReport> TmtFiscalPrinter::ReadDailyReport() { NotSupported("ReadDailyReport"); }
void TmtFiscalPrinter::MonthlyReport(int, int) { NotSupported("MonthlyReport"); }
void TmtFiscalPrinter::PeriodicReport(TDateTime, TDateTime) { NotSupported("PeriodicReport"); }
void TmtFiscalPrinter::NonFiscalForm(std::uint8_t) { NotSupported("NonFiscalForm"); }
void TmtFiscalPrinter::OpenDrawer() { NotSupported("OpenDrawer"); }
void TmtFiscalPrinter::DisplayText(const QStringList&) { NotSupported("DisplayText"); }
void TmtFiscalPrinter::CashIn(double) { NotSupported("CashIn"); }
void TmtFiscalPrinter::CashOut(double) { NotSupported("CashOut"); }
double TmtFiscalPrinter::GetCashState() { NotSupported("GetCashState"); }
void TmtFiscalPrinter::SetHeader(const QStringList&) { NotSupported("SetHeader"); }
QString TmtFiscalPrinter::GetHeader() { NotSupported("GetHeader"); }
void TmtFiscalPrinter::CancelReceipt() { NotSupported("CancelReceipt"); }
QString TmtFiscalPrinter::EndReceipt(const QString&) { NotSupported("EndReceipt"); }
void TmtFiscalPrinter::CancelInvoice() { NotSupported("CancelInvoice"); }
QString TmtFiscalPrinter::EndInvoice(const QString&) { NotSupported("EndInvoice"); }
bool TmtFiscalPrinter::GetTaxRate(QChar, Currency&) { NotSupported("GetTaxRate"); }
TDocumentMark TmtFiscalPrinter::ReadDocumentMark(bool) { NotSupported("ReadDocumentMark"); }

// ---- Base behaviour ----
QString TmtFiscalPrinter::PrepareText(const QString& Text, bool Truncate)
{
    return PrinterText(Text, FRowSize, Truncate);
}

QString TmtFiscalPrinter::GetVersion()
{
    FOnlineDevice = FVersion.contains(u"online"_qs, Qt::CaseInsensitive);
    return FVersion;
}

bool TmtFiscalPrinter::GetConnected()
{
    return FLink && FLink->IsOpen();
}

void TmtFiscalPrinter::ClearReceipt()
{
    FReceipt.Clear();
}

QString TmtFiscalPrinter::ReadDocumentNumber()
{
    return {};
}

TDocumentMark TmtFiscalPrinter::DocumentMark(bool Invoice)
{
    FLastMark.reset();
    FLastMark = ReadDocumentMark(Invoice);
    return *FLastMark;
}

void TmtFiscalPrinter::CashierLogin(int Checkout, const QString& Cashier)
{
    FCheckout = Checkout;
    FCashier = PrepareText(Cashier, true);
}

void TmtFiscalPrinter::CashierLogout(int, const QString&)
{
    FCheckout = 0;
    FCashier.clear();
}

void TmtFiscalPrinter::Discount(const QString& Name, double Value)
{
    FReceipt.Discount->SetName(PrepareText(Name, true));
    FReceipt.Discount->SetValue(Currency::FromDouble(Value));
}

void TmtFiscalPrinter::Markup(const QString&, double) {}

void TmtFiscalPrinter::BeginReceipt(const QString& Nip, bool)
{
    FIsInvoice = false;
    CancelReceipt();
    ClearReceipt();
    FNip = Nip;
}

void TmtFiscalPrinter::BeginInvoice(const QString&, const QString& Nip, const QString& PaymentForm,
                                    const QString& BuyerName, TDateTime SaleDate, TDateTime DueDate)
{
    FIsInvoice = true;
    CancelInvoice();
    ClearReceipt();
    FDueDate = DueDate;
    FSaleDate = SaleDate;
    FPaymentForm = PrepareText(PaymentForm, true);
    FNip = Nip;
    FBuyerName = PrepareText(BuyerName, false);
}

void TmtFiscalPrinter::WidenPrecision(double Quantity)
{
    const QString Text = QString::number(Quantity, 'f', QLocale::FloatingPointShortest);
    const int Point = Text.indexOf(u'.');
    const int Decimals = Point < 0 ? 0 : int(Text.size()) - Point - 1;
    FFloatPrecision = std::max(FFloatPrecision, Decimals);
}

void TmtFiscalPrinter::VoidItem(const QString&, const QString&, double Quantity, double, double, double,
                                const QString&, const QString&, double)
{
    WidenPrecision(Quantity);
}

void TmtFiscalPrinter::AddItem(const QString& Name, const QString&, double Quantity, double, double Price,
                               double Value, const QString&, const QString&, double, bool)
{
    WidenPrecision(Quantity);
    FReceipt.Items.append(MakeContainer(PrepareText(Name, true), Quantity, Price, Value));
}

void TmtFiscalPrinter::AddItemByLetter(const QString& Name, const QString&, double Quantity, QChar, double Price,
                                       double Value, const QString&, const QString&, double, bool)
{
    WidenPrecision(Quantity);
    FReceipt.Items.append(MakeContainer(PrepareText(Name, true), Quantity, Price, Value));
}

void TmtFiscalPrinter::ContainerReturn(const QString& Name, double Quantity, double Price)
{
    // The record is built like a sale's but no list keeps it: a cancelled
    // container does not change what the closing command reports.
    MakeContainer(PrepareText(Name, true), std::fabs(Quantity), Price, 0);
}

void TmtFiscalPrinter::ContainerSale(const QString& Name, double Quantity, double Price)
{
    IContainer C = MakeContainer(PrepareText(Name, true), std::fabs(Quantity), Price, 0);
    (Quantity > 0 ? FReceipt.ContainersIssued : FReceipt.ContainersReturned).append(C);
}

void TmtFiscalPrinter::AddExtraLine(const QString& Text)
{
    FReceipt.ExtraLines.append(Text);
}

void TmtFiscalPrinter::AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double)
{
    IPayment P = TPayment::New();
    P->SetKind(Kind);
    P->SetName(PrepareText(Name, true));
    P->SetAmount(Amount);
    FReceipt.Payments.append(P);
}

bool TmtFiscalPrinter::Connect()
{
    Log(u"Connecting..."_qs);
    FConnecting = true;
    try {
        Disconnect();
    } catch (...) {
    }
    bool Result = false;
    try {
        CreateConnection();
        try {
            FLink->Open(WaitCap(ConnectTimeoutMs));
        } catch (const std::exception& E) {
            Log(ExceptionText(E));
        }
        FVersion = TrimText(GetVersion());
        if (!FVersion.isEmpty()) {
            if (!FKeepTransaction)
                CancelReceipt();
            Result = true;
        }
        if (!Result)
            Disconnect();
    } catch (const std::exception& E) {
        DebugLog(ExceptionText(E));
        Result = false;
    }
    FConnecting = false;
    Log(Result ? u"Connected"_qs : u"Can't connect"_qs);
    return Result;
}

void TmtFiscalPrinter::Disconnect()
{
    Log(u"Disconnecting..."_qs);
    try {
        FreeConnection();
    } catch (const std::exception& E) {
        Log(ExceptionText(E));
    }
    Log(u"Disconnected"_qs);
}

// ---- Properties ----
bool TmtFiscalPrinter::Network() const
{
    return FPort.contains(u':') && FPort.contains(u'.');
}

void TmtFiscalPrinter::SetPort(const QString& Value)
{
    if (GetConnected())
        Disconnect();
    FPort = Value;
}

QString TmtFiscalPrinter::IP() const
{
    if (auto* Tcp = dynamic_cast<TmtTcpLink*>(FLink.get()))
        return Tcp->Host();
    return FPort.section(u':', 0, 0);
}

void TmtFiscalPrinter::SetIP(const QString& Value)
{
    if (auto* Tcp = dynamic_cast<TmtTcpLink*>(FLink.get()))
        Tcp->SetHost(Value);
}

void TmtFiscalPrinter::SetAccountText(const QString& Text) { FAccountText = PrepareText(Text, false); }
void TmtFiscalPrinter::SetBuyerAddress(const QString& Text) { FBuyerAddress = PrepareText(Text, false); }
void TmtFiscalPrinter::SetDueDateText(const QString& Text) { FDueDateText = PrepareText(Text, false); }
void TmtFiscalPrinter::SetPaymentFormText(const QString& Text) { FPaymentForm = PrepareText(Text, false); }
void TmtFiscalPrinter::SetSaleDateText(const QString& Text) { FSaleDateText = PrepareText(Text, false); }

// ---- Helpers for drivers ----
void TmtFiscalPrinter::Log(const QString& Text)
{
    if (FOnLog)
        FOnLog(Text);
}

bool TmtFiscalPrinter::DoError(const QString& Err)
{
    return FOnError ? FOnError(Err) : false;
}

void TmtFiscalPrinter::DeviceError(const QString& Message, const std::function<void()>& Cancel)
{
    if (FCancelGuard && !FKeepTransaction) {
        try {
            Cancel();
        } catch (const std::exception& E) {
            Log(ExceptionText(E));
        }
    }
    if (!DoError(Message))
        throw Exception(Message);
}

void TmtFiscalPrinter::Write(const QByteArray& Data)
{
    if (FClock && FClock->Expired())
        throw ELinkFault(u"Przekroczono czas przeznaczony na wydruk dokumentu."_qs);
    if (FLinkBroken && !FConnecting)
        Reopen();
    try {
        if (!FLink)
            throw Exception(u"Not Connected"_qs);
        const QByteArray Stale = TakeWaiting();
        if (!Stale.isEmpty())
            Log(u"Dropped: "_qs + FromWire(Stale));
        // A device that would not stop sending took the link with it.
        if (!FLink)
            Reopen();
        FLink->Write(Data, WaitCap(ConnectTimeoutMs));
    } catch (const std::exception& E) {
        // While connecting the version query tells the outcome.
        if (FConnecting)
            return;
        Log(ExceptionText(E));
        // Without a working link the data never reached the device: the
        // caller must hear of it rather than wait for an answer.
        if (FReconnectTried)
            throw ELinkFault(ExceptionText(E));
        FReconnectTried = true;
        // Only the link is opened anew: a document open on the device is
        // the caller's to finish or to abandon.
        Reopen();
        try {
            FLink->Write(Data, WaitCap(ConnectTimeoutMs));
        } catch (const std::exception& Again) {
            FLinkBroken = true;
            throw ELinkFault(ExceptionText(Again));
        }
    }
    if (FClock)
        FClock->AddWire(Data.size());
    FReconnectTried = false;
}

void TmtFiscalPrinter::Reopen()
{
    Log(u"Reconnecting"_qs);
    // A serial device that went away for a moment (a USB adapter reset,
    // found again under the same name) is tried again until the document's
    // deadline, or for a connection's time outside a document.
    const QDeadlineTimer Deadline(WaitCap(ConnectTimeoutMs));
    for (int Try = 1;; ++Try) {
        CreateConnection();
        try {
            FLink->Open(int(std::max<qint64>(Deadline.remainingTime(), 0)));
            ++FLinkReopenings;
            if (Try > 1)
                Log(u"The link is back after %1 tries"_qs.arg(Try));
            return;
        } catch (const std::exception& E) {
            if (Try == 1)
                Log(ExceptionText(E));
            // A network printer that refuses is not waited for: only a
            // serial device comes back by itself under its name.
            if (FLink->IsNetwork() || Deadline.remainingTime() <= ReopenPauseMs) {
                FLinkBroken = true;
                if (Try > 1)
                    Log(u"The port did not come back: "_qs + ExceptionText(E));
                throw ELinkFault(ExceptionText(E));
            }
        }
        QThread::msleep(ReopenPauseMs);
    }
}

void TmtFiscalPrinter::LinkFault(const QString& Why)
{
    Log(Why);
    FLinkBroken = true;
    throw ELinkFault(Why);
}

int TmtFiscalPrinter::WaitCap(int Ms) const
{
    return FClock ? FClock->Cap(Ms) : Ms;
}

bool TmtFiscalPrinter::ReadChar(int WaitMs, char& C)
{
    if (!FLink)
        throw Exception(u"Not Connected"_qs);
    if (!FLink->WaitForData(WaitMs))
        return false;
    C = FLink->TakeByte();
    return true;
}

QByteArray TmtFiscalPrinter::ReadUntil(char Stop, int MaxCount, const QByteArray& Allowed, int WaitMs)
{
    QByteArray Result;
    int Count = 0;
    int Timeouts = 0;
    const QDeadlineTimer Deadline(std::max(WaitMs, 0));
    while (Count < MaxCount) {
        // Only the first byte is waited for; after it the chunk ends as soon
        // as the device pauses, and the caller decides whether to go on.
        const int Wait = Count > 0 ? 0 : int(std::min<qint64>(Deadline.remainingTime(), ReadTimeoutMs));
        char C = 0;
        bool Got = false;
        try {
            Got = ReadChar(Wait, C);
        } catch (const std::exception& E) {
            if (Count > 0)
                Log(u"ReadAnsiChar: "_qs + ExceptionText(E));
            FReadAborted = true;
            FLinkBroken = true;
            break;
        }
        if (!Got) {
            if (Count > 0 || Deadline.hasExpired())
                break;
            if (Wait >= ReadTimeoutMs && ++Timeouts >= MaxReadTimeouts) {
                FReadAborted = true;
                break;
            }
            continue;
        }
        ++Count;
        if (Acceptable(C, Allowed))
            Result.append(C);
        if (C == Stop)
            break;
    }
    return Result;
}

QByteArray TmtFiscalPrinter::TakeWaiting()
{
    QByteArray Result;
    try {
        while (FLink && FLink->WaitForData(0)) {
            if (Result.size() >= FAnswerLimit) {
                // A device that keeps sending is not drained here without
                // end: the link goes, and its bytes with it.
                Log(u"More than %1 bytes waiting: the link is opened anew"_qs.arg(FAnswerLimit));
                FLinkBroken = true;
                FreeConnection();
                break;
            }
            Result.append(FLink->TakeByte());
        }
    } catch (const std::exception&) {
    }
    return Result;
}

QByteArray TmtFiscalPrinter::ReadAnswer(char Stop, int MaxCount, const QByteArray& Allowed,
                                        const std::function<bool(const QByteArray&)>& Complete)
{
    QByteArray Answer;
    const QDeadlineTimer Deadline(RetryBudgetMs());
    for (;;) {
        // Rounds of one read time-out at most, so a silent device is given
        // up when the budget ends, not by the time-out count.
        const int Wait = WaitCap(int(std::min<qint64>(Deadline.remainingTime(), ReadTimeoutMs)));
        const QByteArray Chunk = ReadUntil(Stop, std::min(MaxCount, FAnswerLimit + 1 - int(Answer.size())), Allowed, Wait);
        Answer += Chunk;
        if (Answer.size() > FAnswerLimit) {
            Log(u"Answer longer than %1 bytes cut off"_qs.arg(FAnswerLimit));
            // The rest of it must not pass for the next answer.
            FReadAborted = true;
            FLinkBroken = true;
            FreeConnection();
            return Answer.left(FAnswerLimit);
        }
        if (Complete(Answer)) {
            if (FClock)
                FClock->AddWire(Answer.size());
            return Answer;
        }
        if (FReadAborted || Deadline.hasExpired() || (FClock && FClock->Expired()))
            return Answer;
        // Devices send an answer in one go: one that began and then
        // paused for a whole read time-out was cut short.
        if (Chunk.isEmpty() && !Answer.isEmpty() && Wait >= ReadTimeoutMs)
            return Answer;
    }
}

void TmtFiscalPrinter::CreateConnection()
{
    FreeConnection();
    // A new link starts with no fault of the old one.
    FReadAborted = false;
    FLinkBroken = false;
    FLink = NewLink();
}

std::unique_ptr<TmtPrinterLink> TmtFiscalPrinter::NewLink()
{
    if (!Network())
        return std::make_unique<TmtSerialLink>(FPort);
    const QString Host = FPort.section(u':', 0, 0);
    bool Ok = false;
    const uint Number = FPort.section(u':', 1, 1).toUInt(&Ok);
    return std::make_unique<TmtTcpLink>(Host, quint16(Ok && Number <= 65535 ? Number : 0),
                                        [this](const QString& Text) { Log(Text); });
}

void TmtFiscalPrinter::FreeConnection()
{
    if (!FLink)
        return;
    std::unique_ptr<TmtPrinterLink> Link = std::move(FLink);
    Link->Close();
}

bool TmtFiscalPrinter::LetterTaxRate(QChar Letter, Currency& Rate) const
{
    const int Index = UpperCaseChar(Letter).unicode() - u'A';
    if (Index < 0 || Index >= FTaxRates->Count())
        return false;
    const QString Text = FTaxRates->Strings(Index);
    if (Text.isEmpty())
        return false;
    const double Value = StrToFloatAnyDef(Text, -1);
    Rate = Currency::FromDouble(Value);
    return Value != -1;
}
