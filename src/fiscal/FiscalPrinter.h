#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/IStringList.h"
#include "fiscal/DocumentMark.h"
#include "fiscal/receipt/DailyReport.h"
#include "fiscal/receipt/ReceiptRecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TDocumentClock;
class TmtPrinterLink;

using TLogCallback = std::function<void(const QString& Text)>;
// True means the error is handled and must not be raised.
using TOnError = std::function<bool(const QString& Err)>;

// The abstract fiscal printer driver. It owns the link to the device (a
// serial port, or TCP when `Port` is "host:port" with a point in the host),
// the records of the open document and the texts of an invoice; each
// printer protocol derives from it and implements the device operations.
//
// Wire type: everything that travels on the link is QByteArray. Texts are
// QString until a driver puts them into a command; ToWire turns them into
// the bytes sent (UTF-8, which for prepared printer text is plain 7-bit
// ASCII). Check codes are computed over those bytes.
//
// Reading: a driver waits for an answer with ReadAnswer (or ReadUntil for
// one chunk). The wait blocks on the link itself and returns as soon as the
// answer is complete; it gives up after the read-retry budget (attempts ×
// delay, see ReadRetryBudget.h), at the document's deadline (see
// DocumentClock.h) or at once when the reading was aborted. An answer
// longer than the protocol allows is cut off and breaks the link.
//
// Link faults: a driver raises ELinkFault (LinkFault.h) when an answer it
// waits for does not come or is not one. A broken link is opened anew
// before the next write, without a word to the device: whatever is open
// there stays open. A device that is not there then (a USB adapter that
// dropped off the bus) is waited for within the document's deadline.
//
// Operations a driver does not provide raise Exception when called.
class TmtFiscalPrinter {
public:
    // An unanswered wait of this length is one read time-out; 20 of them in
    // one ReadUntil abort the reading for the life of the printer object.
    static constexpr int ReadTimeoutMs = 500;
    static constexpr int MaxReadTimeouts = 20;
    static constexpr int ConnectTimeoutMs = 5000;

    TmtFiscalPrinter();
    virtual ~TmtFiscalPrinter();
    TmtFiscalPrinter(const TmtFiscalPrinter&) = delete;
    TmtFiscalPrinter& operator=(const TmtFiscalPrinter&) = delete;

    // ---- Device operations (drivers override) ----
    virtual void RequestDLE();
    virtual void RequestENQ();
    // Printer text cut to RowSize when Truncate is set.
    virtual QString PrepareText(const QString& Text, bool Truncate);
    // Drivers set FVersion from the device, then call this base, which
    // notes an "online" device and returns FVersion.
    virtual QString GetVersion();
    virtual QByteArray ControlSum(const QByteArray& Data);
    // TCP: socket connected; serial: port open.
    virtual bool GetConnected();
    virtual void SetPrinterDate(TDateTime Value);
    virtual TDateTime GetPrinterDate();
    // Empties the document records and clears the discount.
    virtual void ClearReceipt();
    virtual bool GetInTransaction();
    // Returns the device's answer (empty when none was wanted or none came).
    virtual QByteArray SendCommand(const QByteArray& Cmd, bool WaitAnswer);
    // Base: empty.
    virtual QString ReadDocumentNumber();
    // The device's count of closed receipts (or invoices) and the last
    // one's number. Raises when the device does not tell it plainly: a
    // document's outcome is decided from it.
    virtual TDocumentMark ReadDocumentMark(bool Invoice);
    // Base: stores the checkout and the prepared cashier name.
    virtual void CashierLogin(int Checkout, const QString& Cashier);
    // Base: forgets checkout and cashier.
    virtual void CashierLogout(int Checkout, const QString& Cashier);
    virtual void ShiftReport(const QString& Name, bool ResetCounters);
    virtual void SetFooterBarcode(const QString& Value);
    virtual void DailyReport();
    // Null when the device holds none.
    virtual std::unique_ptr<TFiscalDailyReport> ReadDailyReport();
    virtual void MonthlyReport(int Year, int Month);
    virtual void PeriodicReport(TDateTime DateFrom, TDateTime DateTo);
    virtual void NonFiscalForm(std::uint8_t Kind);
    virtual void OpenDrawer();
    virtual void DisplayText(const QStringList& Lines);
    virtual void CashIn(double Amount);
    virtual void CashOut(double Amount);
    virtual double GetCashState();
    virtual void SetHeader(const QStringList& Lines);
    virtual QString GetHeader();
    // Base: records the discount.
    virtual void Discount(const QString& Name, double Value);
    // Base: nothing.
    virtual void Markup(const QString& Name, double Value);
    // Base: not an invoice; CancelReceipt; ClearReceipt; FNip := Nip.
    virtual void BeginReceipt(const QString& Nip, bool Pharmaceutical);
    virtual void CancelReceipt();
    // Returns the document number (empty when unknown).
    virtual QString EndReceipt(const QString& Text);
    // Base: an invoice; CancelInvoice; ClearReceipt; stores the invoice fields.
    virtual void BeginInvoice(const QString& Number, const QString& Nip, const QString& PaymentForm,
                              const QString& BuyerName, TDateTime SaleDate, TDateTime DueDate);
    virtual void CancelInvoice();
    virtual QString EndInvoice(const QString& Text);
    // Base: widens FloatPrecision for the quantity only.
    virtual void VoidItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
                          double Value, const QString& Description, const QString& Plu, double Charge);
    // Base: widens FloatPrecision and records the line.
    virtual void AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
                         double Value, const QString& Description, const QString& Plu, double Charge, bool Storno);
    virtual void AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar TaxLetter,
                                 double Price, double Value, const QString& Description, const QString& Plu,
                                 double Charge, bool Storno);
    // Base: builds the container record but keeps it out of the lists.
    virtual void ContainerReturn(const QString& Name, double Quantity, double Price);
    // Base: records the container (issued when Quantity > 0, else returned).
    virtual void ContainerSale(const QString& Name, double Quantity, double Price);
    virtual void AddExtraLine(const QString& Text);
    // Base: records the payment; Rate is not kept.
    virtual void AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate);
    // Opens the link, reads the version and cancels a left-over document
    // (unless transactions are kept). Link errors are logged, never raised.
    virtual bool Connect();
    // Closes and frees the link; never raises.
    virtual void Disconnect();
    virtual bool GetTaxRate(QChar Letter, Currency& Rate);
    // The decimals of a quantity the device takes as they are; a document
    // with finer quantities is refused before it is begun.
    static constexpr int DefaultQuantityDecimals = 4;
    virtual int QuantityDecimals() const { return DefaultQuantityDecimals; }

    // ---- Properties ----
    int RowSize() const { return FRowSize; }
    void SetRowSize(int Value) { FRowSize = Value; }
    int FloatPrecision() const { return FFloatPrecision; }
    void SetFloatPrecision(int Value) { FFloatPrecision = Value; }
    int InvoiceCopies() const { return FInvoiceCopies; }
    void SetInvoiceCopies(int Value) { FInvoiceCopies = Value; }
    const TLogCallback& OnLog() const { return FOnLog; }
    void SetOnLog(TLogCallback Value) { FOnLog = std::move(Value); }
    const TOnError& OnError() const { return FOnError; }
    void SetOnError(TOnError Value) { FOnError = std::move(Value); }
    // Filled by the driver when it connects, in the driver's own form.
    IStringList TaxRates() const { return FTaxRates; }
    // True when Port holds both ":" and ".".
    bool Network() const;
    bool IsNetwork() const { return Network(); }
    const QString& Port() const { return FPort; }
    // Disconnects first when connected.
    void SetPort(const QString& Value);
    // The TCP link's host while one exists, else the part of Port before ":".
    QString IP() const;
    // Sets the host of an existing TCP link.
    void SetIP(const QString& Value);
    bool KeepTransaction() const { return FKeepTransaction; }
    void SetKeepTransaction(bool Value) { FKeepTransaction = Value; }
    int Checkout() const { return FCheckout; }
    const QString& Cashier() const { return FCashier; }
    bool ReadAborted() const { return FReadAborted; }
    // The version text the device gave last, without asking it again.
    const QString& VersionText() const { return FVersion; }
    // ReadDocumentMark through the last mark kept for TakeLastMark.
    TDocumentMark DocumentMark(bool Invoice);
    // The mark read last (by a closing operation, say), taken: the next
    // call gives nothing until a mark is read again.
    std::optional<TDocumentMark> TakeLastMark() { return std::exchange(FLastMark, std::nullopt); }
    // The clock of the document being printed (owned by the caller), or
    // null: every wait and write is held to its deadline.
    void SetDocumentClock(TDocumentClock* Clock) { FClock = Clock; }
    const TReceiptRecords& Receipt() const { return FReceipt; }

    // ---- Invoice texts (stored prepared without cutting) ----
    void SetAccountText(const QString& Text);
    void SetBuyerAddress(const QString& Text);
    void SetDueDateText(const QString& Text);
    void SetPaymentFormText(const QString& Text);
    void SetSaleDateText(const QString& Text);

    // ---- Totals of the open document ----
    double ItemsTotal() const { return FReceipt.ItemsTotal(); }
    Currency DiscountValue() const { return FReceipt.DiscountValue(); }
    Currency ReceiptTotal() const { return FReceipt.ReceiptTotal(); }
    Currency PaymentsTotal() const { return FReceipt.PaymentsTotal(); }
    Currency CashTotal() const { return FReceipt.CashTotal(); }
    Currency Change() const { return FReceipt.Change(); }
    double ContainersIssuedTotal() const { return FReceipt.ContainersIssuedTotal(); }
    double ContainersReturnedTotal() const { return FReceipt.ContainersReturnedTotal(); }

    // Text as sent on the link.
    static QByteArray ToWire(const QString& Text) { return Text.toUtf8(); }
    static QString FromWire(const QByteArray& Data) { return QString::fromUtf8(Data); }

protected:
    // ---- Helpers for drivers ----
    void Log(const QString& Text);
    // The OnError handler's verdict; false without handler. A driver raises
    // Exception(Err) when this returns false.
    bool DoError(const QString& Err);
    // A command the device refused: Cancel ends the open transaction first,
    // unless the transaction is kept or the guard is down (the failed
    // command was itself one that must not start a cancel). A failure of
    // Cancel is only logged, so the caller hears of the device's own error:
    // DoError(Message), raised as Exception(Message) when not handled.
    void DeviceError(const QString& Message, const std::function<void()>& Cancel);
    // Writes on the link, after dropping what is still waiting from an
    // earlier exchange. A broken link is opened anew first. A failure
    // outside Connect is logged and followed by one reopening of the link
    // (no version query, no cancel) and one more write; only the second
    // write's failure is raised, as ELinkFault. A successful write re-arms
    // the reopening. Past the document's deadline nothing is written.
    void Write(const QByteArray& Data);
    // Closes the link and opens it again; a serial port is tried every
    // ReopenPauseMs while it cannot be opened, up to ConnectTimeoutMs held
    // to the document's deadline. ELinkFault when it could not be opened.
    void Reopen();
    static constexpr int ReopenPauseMs = 100;
    // How often Reopen has opened the link anew: a driver that sees it
    // change during a command knows that bytes may have been lost.
    int LinkReopenings() const { return FLinkReopenings; }
    // Raises ELinkFault(Why) and has the link opened anew before the next
    // write, so late bytes of this exchange cannot pass for the next answer.
    [[noreturn]] void LinkFault(const QString& Why);
    // The longest answer the protocol allows (default 64 KiB).
    void SetAnswerLimit(int Bytes) { FAnswerLimit = Bytes; }
    // Milliseconds to wait at most: Ms, held to the document's deadline.
    int WaitCap(int Ms) const;
    // One byte into C, waiting up to WaitMs; false when none came (a
    // time-out is routine at the end of every answer, so it is no
    // exception), raises the link's error when it cannot be read.
    bool ReadChar(int WaitMs, char& C);
    // One chunk of an answer: waits up to WaitMs for the first byte, then
    // takes what has arrived, stopping after Stop, after MaxCount bytes or
    // when no more bytes are waiting. Keeps TAB, LF, CR, bytes from 32 up
    // and those in Allowed; drops the rest. Never raises: a read failure or
    // MaxReadTimeouts silent waits set FReadAborted.
    QByteArray ReadUntil(char Stop, int MaxCount, const QByteArray& Allowed, int WaitMs);
    // The bytes already received, taken without waiting, up to the answer
    // limit (more breaks the link). A link that cannot be read gives what
    // came before the failure; the next write or read meets the failure
    // itself.
    QByteArray TakeWaiting();
    // A whole answer: reads chunks with ReadUntil until Complete(answer)
    // holds, the read-retry budget or the document's time has passed, the
    // reading is aborted (then after one chunk), or an answer that began
    // pauses for a whole read time-out. Returns what was collected, never
    // more than the answer limit.
    QByteArray ReadAnswer(char Stop, int MaxCount, const QByteArray& Allowed,
                          const std::function<bool(const QByteArray&)>& Complete);
    // Creates the link NewLink gives (not yet open); FreeConnection closes
    // and drops it.
    void CreateConnection();
    // The link Port names: TCP for "host:port", else the serial port. A
    // printer fed through another link (a fuzzer's) overrides it.
    virtual std::unique_ptr<TmtPrinterLink> NewLink();
    void FreeConnection();
    // Widens FloatPrecision to the decimals of Quantity's shortest form.
    void WidenPrecision(double Quantity);
    // Raises the error of an operation this driver does not provide.
    [[noreturn]] void NotSupported(const char* Operation) const;
    // The rate of a tax letter where TaxRates holds one line per letter from
    // A on: false for a letter without a line, an empty line or a rate that
    // is not a number.
    bool LetterTaxRate(QChar Letter, Currency& Rate) const;

    QString FVersion;
    bool FOnlineDevice = false;
    bool FKeepTransaction = false;
    bool FIsInvoice = false;
    bool FConnecting = false;
    bool FReadAborted = false;
    bool FReconnectTried = false;
    // Set by a link fault: the link is opened anew before the next write.
    bool FLinkBroken = false;
    bool FCancelGuard = true;
    int FCheckout = 0;
    QString FCashier;
    QString FNip;
    QString FBuyerName;
    QString FBuyerAddress;
    TDateTime FSaleDate = 0;
    TDateTime FDueDate = 0;
    QString FPaymentForm;
    QString FSaleDateText;
    QString FDueDateText;
    QString FAccountText;
    TReceiptRecords FReceipt;
    IStringList FTaxRates;

private:
    int FRowSize = 30;
    int FFloatPrecision = 2;
    int FInvoiceCopies = 0;
    TLogCallback FOnLog;
    TOnError FOnError;
    QString FPort;
    int FAnswerLimit = 64 * 1024;
    TDocumentClock* FClock = nullptr;
    int FLinkReopenings = 0;
    std::optional<TDocumentMark> FLastMark;
    std::unique_ptr<TmtPrinterLink> FLink;
};
