#pragma once

#include "sim/FiscalSimDevice.h"

#include <QDateTime>
#include <array>
#include <optional>

// A fiscal printer speaking the Thermal protocol: frames ESC "P" body ESC
// "\", bodies of numeric parameters, a two-character command, texts and
// amounts, and a check code on every command but the status queries, the
// version query and the drawer. Commands that fail leave an error code that
// the status query "23#s" reports; only queries are answered.
class TThermalDevice : public TFiscalSimDevice {
public:
    static constexpr int Letters = TTaxTable::Letters;

    explicit TThermalDevice(TPaperRoll &Paper);
    // A receipt still waiting for its closing lines is printed.
    ~TThermalDevice() override;

    QString Protocol() const override;
    std::optional<QByteArray> Take(QByteArray &Pending) override;
    QString Status() const override;

    void SetVersion(const QString &Version) { FVersion = Version; }
    void SetCommaRates(bool Comma) { FCommaRates = Comma; }

    // The check code of a body: 255 XOR every byte, two upper-case hex digits.
    static QByteArray CheckCode(const QByteArray &Body);

protected:
    // The command without its check code when the code at its end is right
    // for Body; nothing otherwise.
    virtual std::optional<QByteArray> StripCheckCode(const QByteArray &Body) const;
    static unsigned char Xor(const QByteArray &Bytes);

private:
    enum class TDoc { None, Receipt, Invoice, Form };

    struct TCommand {
        QList<QByteArray> Params;
        QByteArray Name;
        QByteArray Data;
    };

    struct TRecord {
        int Code = 10;                 // 10 daily report; others are skipped by readers
        QDateTime When;
        int Number = 0;
        int Receipts = 0;
        int Invoices = 0;
        int Cancelled = 0;
        std::int64_t CancelledValue = 0;
        std::array<std::int64_t, Letters> Sales {};
    };

    struct TPaymentRecord {
        int Kind = 0;
        TSaleAmount Amount;
    };

    static std::optional<TCommand> Parse(const QByteArray &Body);
    static QByteArray Answer(const QByteArray &Code, const QString &Text);
    static bool IsQuery(const TCommand &Cmd);

    QByteArray Execute(const QByteArray &Body);
    QByteArray Query(const TCommand &Cmd);
    // Carries out a command with check code; Answer is set for those that
    // answer. Returns the error code, 0 on success.
    int Run(const TCommand &Cmd, QByteArray &Answer);

    int BeginDocument(const TCommand &Cmd);
    int SaleLine(const TCommand &Cmd);
    int Adjustment(const TCommand &Cmd);
    int Payment(const TCommand &Cmd);
    int CloseReceipt(const TCommand &Cmd);
    int CancelOrCloseInvoice(const TCommand &Cmd);
    int Extra(const TCommand &Cmd);
    int DrawerDisplayOrContainer(const TCommand &Cmd);
    int Form(const TCommand &Cmd);
    int Header(const TCommand &Cmd);
    int DailyReport();
    int PeriodicReport(const TCommand &Cmd);
    int ShiftReport(const TCommand &Cmd);
    int CashMove(const TCommand &Cmd, bool In);
    int Cashier(const TCommand &Cmd, bool Login);
    int SetClock(const TCommand &Cmd);

    QString StatusAnswer() const;
    QString DocumentAnswer() const;
    QString RecordAnswer(QByteArray &Code) const;
    QString RateText(int Letter) const;
    void FlushClosedReceipt();
    void AddSales(const TSaleDocument &Sale);

    int FLastError = 0;
    int FErrorMode = 0;            // "#e"
    int FRMode = 0;                // "$r"
    QString FCashier;
    QString FCheckout;
    qint64 FCash = 0;

    TDoc FDoc = TDoc::None;
    TSaleDocument FSale;
    QList<TPaymentRecord> FPayments;   // from "$b" commands of the open document
    int FLineCounter = 0;
    int FFormCode = 0;
    // A receipt is closed by "$y" but printed only once its closing lines
    // ("$z") are in: at "28;0$z" or before the next printout.
    std::optional<TSaleDocument> FClosedReceipt;
    QDateTime FClosedAt;

    int FReceiptNumber = 0;
    int FInvoiceNumber = 0;
    int FLastDocKind = 0;          // 1 receipt, 2 invoice
    int FLastDocNumber = 0;
    int FLastDocLines = 0;
    QDateTime FLastDocTime;

    TRecord FDay;                  // totals since the last daily report
    std::int64_t FShiftSales = 0;
    int FShiftReceipts = 0;
    QList<TRecord> FMemory;        // the fiscal memory, read back record by record
    int FSelectedRecord = 0;
};
