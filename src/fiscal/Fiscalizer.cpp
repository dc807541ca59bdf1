#include "fiscal/Fiscalizer.h"

#include "core/Exception.h"
#include "core/TextUtils.h"
#include "fiscal/ReadRetryBudget.h"
#include "fiscal/drivers/DriverTable.h"
#include "fiscal/transport/ComPort.h"

namespace {
constexpr int ConnectAttempts = 30;
constexpr int CloseDocumentAttempts = 90;
}

TmtFiscalizer::TmtFiscalizer() : FDriverFactory(CreateFiscalPrinter) {}

TmtFiscalizer::~TmtFiscalizer()
{
    // The driver may log while it closes its link: it must go while the
    // callbacks it logs through still exist.
    FPrinter.reset();
}

void TmtFiscalizer::Log(const QString& Text)
{
    if (FOnLog)
        FOnLog(u"[FISCALIZER] "_qs + Text);
}

void TmtFiscalizer::CreatePrinter()
{
    FPrinter = FDriverFactory(FProtocol);
    if (!FPrinter) {
        Log(u"No driver for protocol "_qs + FiscalProtocolName(FProtocol));
        return;
    }
    FPrinter->SetRowSize(FRowSize);
    FPrinter->SetFloatPrecision(FFloatPrecision);
    FPrinter->SetInvoiceCopies(FInvoiceCopies);
    FPrinter->SetKeepTransaction(FOnline);
    FPrinter->SetOnLog(FOnLog);
    // Every device error becomes an exception in the driver.
    FPrinter->SetOnError([this](const QString& Err) {
        DebugLog(Err);
        Log(Err);
        return false;
    });
    Log(u"Create Printer"_qs);
}

bool TmtFiscalizer::Connect()
{
    if (FConnecting) {
        Log(u"Connecting in progress... exiting"_qs);
        return false;
    }
    Disconnect();
    CreatePrinter();
    FConnected = false;
    FConnecting = true;
    bool Result = false;
    try {
        if (!FPort.isEmpty() && FPrinter) {
            Log(u"Connect "_qs + ProtocolName() + u" on port: "_qs + FPort);
            FPrinter->SetPort(FPort);
            FPrinter->SetOnLog([this](const QString& Text) { Log(Text); });
            {
                TRetryBudgetScope Budget(ConnectAttempts);
                Result = FPrinter->Connect();
            }
            FConnected = Result;
            if (Result && FOnConnected)
                FOnConnected();
        }
    } catch (...) {
        FConnecting = false;
        Log(u"Connect finished"_qs);
        throw;
    }
    FConnecting = false;
    Log(u"Connect finished"_qs);
    FConnected = Result;
    return Result;
}

void TmtFiscalizer::Disconnect()
{
    if (FConnecting) {
        Log(u"Connecting"_qs);
        return;
    }
    const bool WasConnected = FConnected;
    if (FConnected) {
        FPrinter->Disconnect();
        if (FOnDisconnected)
            FOnDisconnected();
        FConnected = false;
    }
    if (FPrinter) {
        Log(u"Destroying Printer"_qs);
        if (WasConnected && FPrinter->GetConnected())
            FPrinter->Disconnect();
        FPrinter.reset();
    }
}

IStringList TmtFiscalizer::GetFiscalProtocols()
{
    IStringList List = TIStringList::New();
    const QStringList& Names = FiscalProtocolNames();
    for (int I = 0; I < Names.size(); ++I)
        List->Add(QString::number(I) + u'=' + Names.at(I));
    return List;
}

IStringList TmtFiscalizer::GetComPorts()
{
    QStringList Ports;
    TmtComPort::GetPorts(Ports);
    IStringList List = TIStringList::New();
    for (const QString& Port : Ports)
        List->Add(Port);
    return List;
}

void TmtFiscalizer::BeginReceipt(const QString& Nip, bool Pharmaceutical)
{
    if (!FConnected)
        return;
    FPrinter->BeginReceipt(Nip, Pharmaceutical);
    FTransaction = true;
}

void TmtFiscalizer::BeginInvoice(const QString& Number, const QString& Nip, const QString& PaymentForm,
                                 const QString& BuyerName, TDateTime SaleDate, TDateTime DueDate)
{
    if (!FConnected)
        return;
    FPrinter->BeginInvoice(Number, Nip, PaymentForm, BuyerName, SaleDate, DueDate);
    FTransaction = true;
}

void TmtFiscalizer::CancelReceipt()
{
    if (!FConnected)
        return;
    FTransaction = false;
    FPrinter->CancelReceipt();
}

void TmtFiscalizer::AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
                            double Value, const QString& Description, const QString& Plu, double Charge, bool Storno)
{
    if (FConnected)
        FPrinter->AddItem(Name, Unit, Quantity, VatRate, Price, Value, Description, Plu, Charge, Storno);
}

void TmtFiscalizer::AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar TaxLetter,
                                    double Price, double Value, const QString& Description, const QString& Plu,
                                    double Charge, bool Storno)
{
    if (FConnected)
        FPrinter->AddItemByLetter(Name, Unit, Quantity, TaxLetter, Price, Value, Description, Plu, Charge, Storno);
}

void TmtFiscalizer::AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate)
{
    if (FConnected)
        FPrinter->AddPayment(Kind, Name, RoundMoney(Currency::FromDouble(Amount)).ToDouble(), Rate);
}

QString TmtFiscalizer::EndReceipt(const QString& Text)
{
    QString Number;
    if (!FConnected)
        return Number;
    try {
        TRetryBudgetScope Budget(CloseDocumentAttempts);
        Number = FPrinter->EndReceipt(Text);
    } catch (...) {
        FTransaction = false;
        if (FAutoDisconnect)
            Disconnect();
        throw;
    }
    FTransaction = false;
    if (FAutoDisconnect)
        Disconnect();
    return Number;
}

QString TmtFiscalizer::EndInvoice(const QString& Text)
{
    QString Number;
    if (!FConnected)
        return Number;
    {
        TRetryBudgetScope Budget(CloseDocumentAttempts);
        Number = FPrinter->EndInvoice(Text);
    }
    FTransaction = false;
    return Number;
}

void TmtFiscalizer::OpenDrawer()
{
    if (FConnected)
        FPrinter->OpenDrawer();
}

void TmtFiscalizer::SetFooterBarcode(const QString& Value)
{
    if (FConnected)
        FPrinter->SetFooterBarcode(Value);
}

void TmtFiscalizer::SetAccountText(const QString& Text)
{
    if (FConnected)
        FPrinter->SetAccountText(Text);
}

void TmtFiscalizer::SetBuyerAddress(const QString& Text)
{
    if (FConnected)
        FPrinter->SetBuyerAddress(Text);
}

void TmtFiscalizer::SetDueDateText(const QString& Text)
{
    if (FConnected)
        FPrinter->SetDueDateText(Text);
}

void TmtFiscalizer::SetPaymentFormText(const QString& Text)
{
    if (FConnected)
        FPrinter->SetPaymentFormText(Text);
}

void TmtFiscalizer::SetSaleDateText(const QString& Text)
{
    if (FConnected)
        FPrinter->SetSaleDateText(Text);
}

void TmtFiscalizer::DailyReport()
{
    if (!FConnected)
        Connect();
    if (FConnected)
        FPrinter->DailyReport();
}

void TmtFiscalizer::MonthlyReport(int Year, int Month)
{
    if (!FConnected)
        Connect();
    if (FConnected)
        FPrinter->MonthlyReport(Year, Month);
}

// ---- Properties ----
int TmtFiscalizer::RowSize() const
{
    return FPrinter ? FPrinter->RowSize() : FRowSize;
}

void TmtFiscalizer::SetRowSize(int Value)
{
    FRowSize = Value;
    if (FPrinter)
        FPrinter->SetRowSize(Value);
}

void TmtFiscalizer::SetInvoiceCopies(int Value)
{
    if (Value > 9)
        throw Exception(u"invoice copies value out of range (0-9)"_qs);
    FInvoiceCopies = Value;
    if (FPrinter)
        FPrinter->SetInvoiceCopies(Value);
}

int TmtFiscalizer::FloatPrecision() const
{
    return FPrinter ? FPrinter->FloatPrecision() : FFloatPrecision;
}

int TmtFiscalizer::QuantityDecimals() const
{
    return FPrinter ? FPrinter->QuantityDecimals() : TmtFiscalPrinter::DefaultQuantityDecimals;
}

void TmtFiscalizer::SetOnLog(TLogCallback Value)
{
    FOnLog = std::move(Value);
    if (FPrinter)
        FPrinter->SetOnLog(FOnLog);
}

bool TmtFiscalizer::InTransaction()
{
    return FPrinter ? FPrinter->GetInTransaction() : false;
}

IStringList TmtFiscalizer::TaxRates() const
{
    return FPrinter ? FPrinter->TaxRates() : TIStringList::New();
}

void TmtFiscalizer::SetProtocol(TFiscalProtocol Value)
{
    if (!FPrinter || Value != FProtocol) {
        FConnected = false;
        FProtocol = Value;
    }
}

QString TmtFiscalizer::ProtocolName() const
{
    return FPort.isEmpty() ? QString() : FiscalProtocolName(FProtocol);
}

void TmtFiscalizer::SetPort(const QString& Value)
{
    if (Value == FPort)
        return;
    FConnected = false;
    FPort = Value;
    if (FPrinter)
        FPrinter->SetPort(Value);
}

QString TmtFiscalizer::IP() const
{
    return FPrinter ? FPrinter->IP() : QString();
}

void TmtFiscalizer::SetIP(const QString& Value)
{
    if (FPrinter)
        FPrinter->SetIP(Value);
}

TDateTime TmtFiscalizer::PrinterDate()
{
    if (!FConnected)
        return 0;
    try {
        return FPrinter->GetPrinterDate();
    } catch (const std::exception&) {
        return Now();
    }
}

void TmtFiscalizer::SetPrinterDate(TDateTime Value)
{
    if (FConnected)
        FPrinter->SetPrinterDate(Value);
}

QString TmtFiscalizer::Cashier() const
{
    return FPrinter ? FPrinter->Cashier() : QString();
}

int TmtFiscalizer::Checkout() const
{
    return FPrinter ? FPrinter->Checkout() : -1;
}

bool TmtFiscalizer::Network() const
{
    return FPrinter && FPrinter->Network();
}

QString TmtFiscalizer::Version()
{
    return FPrinter ? FPrinter->GetVersion() : QString();
}
