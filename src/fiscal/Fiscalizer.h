#pragma once

#include "core/DateTime.h"
#include "core/IStringList.h"
#include "fiscal/DocumentClock.h"
#include "fiscal/DocumentMark.h"
#include "fiscal/DocumentOutcome.h"
#include "fiscal/FiscalPrinter.h"
#include "fiscal/FiscalProtocol.h"
#include "fiscal/journal/EarlierPrint.h"
#include "fiscal/journal/FiscalJournal.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The façade the window owns: it knows the configured protocol and port,
// creates the matching driver on every Connect, forwards the document
// operations to it and narrows the read-retry budget around long ones.
// Document operations do nothing while not connected.
//
// A document's outcome is read from the device: its count of closed
// documents before the document begins and after its closing. A count that
// moved on means printed, whatever failed around it; one that did not
// means not printed, and whatever is left open is cancelled. When the
// device cannot be asked, the outcome is unknown.
//
// Every document is recorded in the fiscal journal (FiscalJournal.h) before
// its first command, and again before its closing is sent and once its
// outcome is known. Every Connect settles from the device's count what the
// journal left unsettled on that printer (a crash, a power cut, an unknown
// outcome), so a document printed after all is reported as printed when it
// is sent again (EarlierPrint), instead of being printed twice.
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

    // The clock of one printed document (DocumentClock.h), connecting
    // included; Key names the document (the same document, the same key).
    void StartDocumentClock(const QString& Key);
    void StopDocumentClock();
    const TDocumentClock& DocumentClock() const { return FClock; }
    // The journal, in memory until UseJournal names its file. It opens on
    // the thread that prints and must be closed there (CloseJournal).
    void UseJournal(const QString& Path);
    void CloseJournal();
    TFiscalJournal& Journal() { return *FJournal; }
    // The configured printer, as the journal names it.
    TJournalPrinter JournalPrinter() const;
    // The sales document's own number and total, recorded in the journal
    // with the next document begun; the clock's start forgets them.
    void DescribeDocument(const QString& Number, Currency Total);
    // What the journal knows of the described document on the printer of
    // the last Connect (EarlierPrint.h); raises EJournal when it cannot be
    // read.
    TEarlierPrint EarlierPrint(bool Invoice);
    // Settles, from the connected device's count, the documents the journal
    // left unsettled on this printer, and logs what became of each.
    void SettleJournal();

    // Read the device's count and record the document in the journal
    // first (an exception when either fails: nothing is begun then), then
    // begin.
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
    // Return the number the device gave the document, or raise
    // EDocumentNotPrinted when the device did not make it (what was left
    // open is cancelled) or cannot tell; empty when not connected. A
    // receipt disconnects afterwards (AutoDisconnect), also on failure.
    QString EndReceipt(const QString& Text);
    QString EndInvoice(const QString& Text);
    // Gives up the document being printed after Error: the outcome as the
    // device tells it, with what was left open cancelled. Not printed (with
    // Error's message) when no document was begun.
    TDocumentOutcome AbandonDocument(const std::exception& Error);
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
    void BeginDocument(bool Invoice);
    QString EndDocument(bool Invoice, const std::function<QString()>& Close);
    // The outcome of the document begun, Error being what failed (empty
    // when nothing did) and After the count read after its closing, if any.
    TDocumentOutcome Resolve(const QString& Error, bool LinkError, std::optional<TDocumentMark> After);
    std::optional<TDocumentMark> ReadMarkAfter();
    void CancelOpenDocument();
    // Raises the cashier's message for a journal that cannot be read or
    // written before a document: nothing of it was sent.
    [[noreturn]] static void JournalUnavailable(const EJournal& Error);
    // Records the document's state; a failure is logged, not raised: the
    // device has spoken, and the entry left behind is settled later.
    void RecordState(TJournalEntry::TState State, const QString& Number, const QString& Note);
    void RecordOutcome(const TDocumentOutcome& Outcome);
    void Settle(const TJournalEntry& Entry);

    TDriverFactory FDriverFactory;
    std::unique_ptr<TmtFiscalPrinter> FPrinter;
    bool FConnecting = false;
    bool FConnected = false;
    bool FTransaction = false;
    TDocumentClock FClock;
    QString FDocumentKey;
    // Set between a document's begin and its outcome.
    bool FDocumentOpen = false;
    bool FDocumentInvoice = false;
    TDocumentMark FMarkBefore;
    std::unique_ptr<TFiscalJournal> FJournal;
    // The journal's entry of the document begun; 0 when none.
    qint64 FJournalId = 0;
    QString FDocumentNumber;
    Currency FDocumentTotal;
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
