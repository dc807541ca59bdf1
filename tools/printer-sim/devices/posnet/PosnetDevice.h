#pragma once

#include "devices/posnet/PosnetCodePage.h"
#include "devices/posnet/PosnetFrame.h"
#include "sim/FiscalSimDevice.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <optional>

class TPosnetArgs;

// A fiscal printer speaking the Posnet protocol (see PosnetFrame.h for the
// frame). Every command is answered: its mnemonic and the documented
// result parameters, or its refusal with the error code. Texts travel in
// the printer's code page (Windows-1250 unless changed), amounts in
// hundredths, numbers with "," or "."; tax rates come back with a comma.
class TPosnetDevice : public TFiscalSimDevice {
public:
    explicit TPosnetDevice(TPaperRoll &Paper);
    // A receipt still waiting for the end of its footer is printed.
    ~TPosnetDevice() override;

    QString Protocol() const override;
    std::optional<QByteArray> Take(QByteArray &Pending) override;
    QString Status() const override;
    // "codepage 0|1|2" (Windows-1250, Latin 2, Mazovia), as the printer's
    // menu sets it; then the common fiscal device commands.
    bool Control(const QStringList &Words, QString &Reply) override;

private:
    enum class TDoc { None, Receipt, Invoice, Packs };

    struct TPayment {
        int Type = 0;
        std::int64_t Amount = 0;
        QString Name;
        bool Change = false;   // change given back in this form
    };

    using TCommand = void (TPosnetDevice::*)(const TPosnetArgs &, TPosnetFields &);

    QByteArray Execute(const QByteArray &Content);
    // The commands served, by mnemonic.
    static const QHash<QByteArray, TCommand> &Commands();
    // Throws TPosnetFailure to refuse the command.
    [[noreturn]] static void Refuse(int Code);

    // Device information and settings (PosnetDevice.cpp).
    void Sid(const TPosnetArgs &, TPosnetFields &Out);
    void VatGet(const TPosnetArgs &, TPosnetFields &Out);
    void TransactionState(const TPosnetArgs &, TPosnetFields &Out);
    void Counters(const TPosnetArgs &, TPosnetFields &Out);
    void ClockGet(const TPosnetArgs &, TPosnetFields &Out);
    void ClockSet(const TPosnetArgs &Args, TPosnetFields &);
    void CashState(const TPosnetArgs &, TPosnetFields &Out);
    void HeaderGet(const TPosnetArgs &, TPosnetFields &Out);
    void HeaderSet(const TPosnetArgs &Args, TPosnetFields &);
    void DiscountTypeSet(const TPosnetArgs &Args, TPosnetFields &);
    void FooterConfig(const TPosnetArgs &Args, TPosnetFields &);
    void Login(const TPosnetArgs &Args, TPosnetFields &);
    void Logout(const TPosnetArgs &Args, TPosnetFields &);
    void Drawer(const TPosnetArgs &, TPosnetFields &);
    void DisplayLine(const TPosnetArgs &Args, TPosnetFields &);
    void Cash(const TPosnetArgs &Args, TPosnetFields &);

    // Reports and the fiscal memory (PosnetReports.cpp).
    void DailyReport(const TPosnetArgs &Args, TPosnetFields &);
    void MonthlyReport(const TPosnetArgs &Args, TPosnetFields &);
    void PeriodicReport(const TPosnetArgs &Args, TPosnetFields &);
    void PeriodReport(const QDate &From, const QDate &To, const QString &Title);
    void ShiftReport(const TPosnetArgs &Args, TPosnetFields &);
    void MemoryRecord(const TPosnetArgs &Args, TPosnetFields &Out);
    void FormStart(const TPosnetArgs &Args, TPosnetFields &);
    void FormEnd(const TPosnetArgs &Args, TPosnetFields &);

    // Receipts, invoices and containers (PosnetTransaction.cpp).
    void Begin(const TPosnetArgs &Args, TPosnetFields &);
    void InvoiceBegin(const TPosnetArgs &Args, TPosnetFields &);
    void InvoiceNumber(const TPosnetArgs &Args, TPosnetFields &);
    void InvoiceBuyer(const TPosnetArgs &Args, TPosnetFields &);
    void InvoiceFreeData(const TPosnetArgs &Args, TPosnetFields &);
    void Line(const TPosnetArgs &Args, TPosnetFields &);
    void NipSet(const TPosnetArgs &Args, TPosnetFields &);
    void DiscountBill(const TPosnetArgs &Args, TPosnetFields &);
    void PacksBegin(const TPosnetArgs &, TPosnetFields &);
    void Pack(const TPosnetArgs &Args, TPosnetFields &);
    void Payment(const TPosnetArgs &Args, TPosnetFields &);
    void End(const TPosnetArgs &Args, TPosnetFields &);
    void FooterLine(const TPosnetArgs &Args, TPosnetFields &);
    void FooterEnd(const TPosnetArgs &, TPosnetFields &);
    void Cancel(const TPosnetArgs &, TPosnetFields &);

    // A discount (negative) or markup on Base: a percentage in hundredths
    // of a percent, worked out the way discounttypeset chose.
    std::int64_t PercentAdjustment(std::int64_t Base, int Percent, bool Discount) const;
    // The "rp"/"rw"/"rd" parameters of a line or of the whole receipt.
    std::int64_t Adjustment(const TPosnetArgs &Args, std::int64_t Base) const;
    bool Open() const { return FDoc == TDoc::Receipt || FDoc == TDoc::Invoice; }
    void RequireNoTransaction() const;
    // An invoice is open and Section is one of its sections.
    void RequireInvoiceSection(int Section) const;
    void PrintClosed();
    void PrintSaleDocument(const TSaleDocument &Sale, const QDateTime &When);
    // trend or trftrend of a settlement of containers.
    void SettlePacks();
    // The cashier and checkout of the printout; those set for one printout
    // only are used up.
    void SignSale(TSaleDocument &Sale);
    void Printed(TPaperDocument &Doc);
    void ResetSale();
    QString RateText(int Letter) const;

    TPosnetCodePage FCodePage = TPosnetCodePage::Windows1250;
    QString FRelease = QStringLiteral("1.00");
    QString FHeaderText;
    bool FDiscountFirst = false;    // discounttypeset dt: the discount is worked out first

    QString FCashier;               // logged in
    QString FCheckout;
    // ftrcfg cc, cn: cashier and checkout on the next printout, or on every
    // one when ca was set.
    std::optional<QString> FFooterCashier;
    std::optional<QString> FFooterCheckout;
    bool FSignKept = false;
    QString FSystemNumber;          // ftrcfg sn, bc and ln: for the next receipt
    QString FBarcode;
    QString FInfoLine;
    bool FInfoKept = false;
    std::int64_t FCash = 0;

    TDoc FDoc = TDoc::None;
    bool FBlockMode = false;
    TSaleDocument FSale;
    QList<TPayment> FPayments;
    QString FInvoiceNumber;
    QString FInvoiceBuyer;
    QStringList FInvoiceData;       // buyer and data section of an invoice
    QString FNip;                   // trnipset: printed with the footer
    QString FNipLabel;
    std::optional<int> FForm;
    // A receipt ended by "trend" with fe0 takes footer lines until "trftrend".
    std::optional<TSaleDocument> FClosed;
    QDateTime FClosedAt;
    int FLastKind = 0;              // strns ts of the last document printed

    int FReceipts = 0;
    int FInvoices = 0;
    int FCancelledReceipts = 0;
    int FCancelledInvoices = 0;
    int FPrintouts = 0;
    TDayRecord FDay;
    QList<TDayRecord> FMemory;
    int FLastError = 0;
};
