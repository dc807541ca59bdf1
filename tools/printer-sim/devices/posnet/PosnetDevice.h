#pragma once

#include "sim/FiscalSimDevice.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <optional>

// A fiscal printer speaking the Posnet protocol: STX, a command mnemonic
// and TAB-separated fields (two-letter mnemonic and value), "#", a CRC-16
// (XMODEM) of everything between STX and "#" in four upper-case hex digits,
// ETX. Every command is answered in the same form: its mnemonic and the
// result fields, or "ERR" with the command and "?" followed by the error
// code. Amounts travel in grosze, quantities with a point; the tax rates
// come back with a decimal comma ("23,00"), as real devices write them.
class TPosnetDevice : public TFiscalSimDevice {
public:
    explicit TPosnetDevice(TPaperRoll &Paper);
    // A receipt still waiting for the end of its footer is printed.
    ~TPosnetDevice() override;

    QString Protocol() const override;
    std::optional<QByteArray> Take(QByteArray &Pending) override;
    QString Status() const override;

    // CRC-16/XMODEM as four upper-case hex digits.
    static QByteArray Crc(const QByteArray &Bytes);
    // STX body "#" CRC ETX; the body ends with a TAB.
    static QByteArray Frame(const QByteArray &Body);

private:
    enum class TDoc { None, Receipt, Invoice, Packs, Form };

    using TFields = QList<QPair<QByteArray, QByteArray>>;
    struct TCommand {
        QByteArray Name;
        TFields Fields;
        // The value of a field; nothing when it was not sent.
        std::optional<QByteArray> Field(const char *Key) const;
        QString Text(const char *Key) const;
    };
    struct TPayment {
        int Code = 0;
        TSaleAmount Amount;
    };

    QByteArray Answer(const QByteArray &Name, const TFields &Fields) const;
    QByteArray Error(const QByteArray &Name, int Code) const;
    QByteArray Execute(const QByteArray &Content);
    int Run(const TCommand &Cmd, TFields &Out);

    int Line(const TCommand &Cmd);
    int Pack(const TCommand &Cmd);
    int Payment(const TCommand &Cmd);
    int DiscountBill(const TCommand &Cmd);
    int NipSet(const TCommand &Cmd);
    int End(const TCommand &Cmd);
    int InvoiceInit(const TCommand &Cmd);
    int InvoiceData(const TCommand &Cmd);
    int FooterLine(const TCommand &Cmd);
    int FooterEnd();
    int Cancel();
    int DailyReport();
    int PeriodReport(const QDate &From, const QDate &To, const QString &Title);
    int CashMove(const TCommand &Cmd);
    int ShiftReport(const TCommand &Cmd);
    int Form(const TCommand &Cmd, bool Start);
    int SetClock(const TCommand &Cmd);
    void MemoryRecord(TFields &Out) const;

    bool Open() const { return FDoc == TDoc::Receipt || FDoc == TDoc::Invoice; }
    QString RateText(int Letter) const;
    void FlushClosedReceipt();
    void Reset();

    QString FRelease = QStringLiteral("1.00");
    int FDiscountType = 0;
    QString FFooterBarcode;
    QString FCashier;
    QString FCheckout;
    std::int64_t FCash = 0;

    TDoc FDoc = TDoc::None;
    TSaleDocument FSale;
    QList<TPayment> FPayments;
    QString FFormNumber;
    // A receipt ended by "trend" gets its footer lines until "trftrend".
    std::optional<TSaleDocument> FClosed;
    QDateTime FClosedAt;

    int FReceiptNumber = 0;
    int FInvoiceNumber = 0;
    int FPrintoutNumber = 0;
    TDayRecord FDay;
    QList<TDayRecord> FMemory;
    int FLastError = 0;
};
