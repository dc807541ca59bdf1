#pragma once

#include "core/DateTime.h"
#include "core/IStringList.h"
#include "fiscal/FiscalPrinter.h"
#include "fiscal/FiscalProtocol.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// The façade the window owns: it knows the configured protocol and port,
// creates the matching driver on every Connect, forwards the document
// operations to it and narrows the read-retry budget around long ones.
// Document operations do nothing while not connected.
class TmtFiscalizer {
public:
    using TNotifyEvent = std::function<void()>;
    using TOnDetectPrinterSettings = std::function<void(TFiscalProtocol Protocol, const QString& Port)>;
    using TDriverFactory = std::function<std::unique_ptr<TmtFiscalPrinter>(TFiscalProtocol Protocol)>;

    TmtFiscalizer();
    virtual ~TmtFiscalizer();
    TmtFiscalizer(const TmtFiscalizer&) = delete;
    TmtFiscalizer& operator=(const TmtFiscalizer&) = delete;

    // Replaces the driver table (CreateFiscalPrinter by default).
    void SetDriverFactory(TDriverFactory Factory) { FDriverFactory = std::move(Factory); }

    bool Connect();
    void Disconnect();

    // "0=Thermal" ... "5=Emar".
    static IStringList GetFiscalProtocols();
    // The machine's serial ports.
    static IStringList GetComPorts();

    void BeginReceipt(const QString& Nip, bool Pharmaceutical);
    void BeginInvoice(const QString& Number, const QString& Nip, const QString& PaymentForm,
                      const QString& BuyerName, TDateTime SaleDate, TDateTime DueDate);
    void CancelReceipt();
    void AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
                 double Value, const QString& Description, const QString& Plu, double Charge, bool Storno);
    void AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar TaxLetter, double Price,
                         double Value, const QString& Description, const QString& Plu, double Charge, bool Storno);
    // The amount is rounded to two decimals.
    void AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate);
    // Return the document number; empty when not connected or unknown.
    // A receipt disconnects afterwards (AutoDisconnect), also on failure.
    QString EndReceipt(const QString& Text);
    QString EndInvoice(const QString& Text);
    void OpenDrawer();
    void SetFooterBarcode(const QString& Value);
    void SetAccountText(const QString& Text);
    void SetBuyerAddress(const QString& Text);
    void SetDueDateText(const QString& Text);
    void SetPaymentFormText(const QString& Text);
    void SetSaleDateText(const QString& Text);
    // Connect first when needed; a failed connection does nothing more.
    virtual void DailyReport();
    void MonthlyReport(int Year, int Month);

    // Logs with the "[FISCALIZER] " prefix.
    void Log(const QString& Text);

    // ---- Properties ----
    bool Connecting() const { return FConnecting; }
    bool Connected() const { return FConnected; }
    bool Configured() const { return !FPort.isEmpty(); }
    int RowSize() const;
    void SetRowSize(int Value);
    int InvoiceCopies() const { return FInvoiceCopies; }
    // Raises for values above 9.
    void SetInvoiceCopies(int Value);
    int FloatPrecision() const;
    // The decimals of a quantity the driver's device takes; the driver
    // default before the first Connect.
    int QuantityDecimals() const;
    bool Online() const { return FOnline; }
    void SetOnline(bool Value) { FOnline = Value; }
    bool AutoDisconnect() const { return FAutoDisconnect; }
    const TLogCallback& OnLog() const { return FOnLog; }
    void SetOnLog(TLogCallback Value);
    void SetOnConnected(TNotifyEvent Value) { FOnConnected = std::move(Value); }
    void SetOnDisconnected(TNotifyEvent Value) { FOnDisconnected = std::move(Value); }
    const TOnError& OnError() const { return FOnError; }
    void SetOnError(TOnError Value) { FOnError = std::move(Value); }
    const TOnDetectPrinterSettings& OnDetectPrinterSettings() const { return FOnDetectPrinterSettings; }
    void SetOnDetectPrinterSettings(TOnDetectPrinterSettings Value) { FOnDetectPrinterSettings = std::move(Value); }
    // Asks the device; false without printer.
    bool InTransaction();
    IStringList TaxRates() const;
    TFiscalProtocol Protocol() const { return FProtocol; }
    void SetProtocol(TFiscalProtocol Value);
    // Empty when no port is set or the protocol has no name.
    QString ProtocolName() const;
    const QString& Port() const { return FPort; }
    void SetPort(const QString& Value);
    QString IP() const;
    void SetIP(const QString& Value);
    // The device's date when connected (now when it cannot tell), else 0.
    TDateTime PrinterDate();
    void SetPrinterDate(TDateTime Value);
    QString Cashier() const;
    int Checkout() const;
    bool Network() const;
    // Asks the device; empty without printer.
    QString Version();
    // The current driver; null before the first Connect.
    TmtFiscalPrinter* Printer() const { return FPrinter.get(); }

private:
    void CreatePrinter();

    TDriverFactory FDriverFactory;
    std::unique_ptr<TmtFiscalPrinter> FPrinter;
    bool FConnecting = false;
    bool FConnected = false;
    bool FTransaction = false;
    bool FAutoDisconnect = true;
    bool FOnline = false;
    int FRowSize = 30;
    int FFloatPrecision = 2;
    int FInvoiceCopies = 0;
    TFiscalProtocol FProtocol = fpThermal;
    QString FPort;
    TLogCallback FOnLog;
    TNotifyEvent FOnConnected;
    TNotifyEvent FOnDisconnected;
    TOnError FOnError;
    TOnDetectPrinterSettings FOnDetectPrinterSettings;
};
