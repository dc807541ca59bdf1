#pragma once

#include "fiscal/FiscalPrinter.h"

// Posnet printers in their native protocol: each command is a mnemonic and
// TAB-separated two-letter fields between STX and ETX, protected by a
// CRC-16 check sum; answers come back in the same shape.
class TmtPosnetPrinter : public TmtFiscalPrinter
{
public:
    // The longest frame body the check sum accepts.
    static constexpr int MaxBodyLength = 255;

    TmtPosnetPrinter();

    QString GetVersion() override;
    // CRC-16/XMODEM as four upper-case hex digits; a body longer than
    // MaxBodyLength bytes is refused with an exception.
    QByteArray ControlSum(const QByteArray& Data) override;
    // An awaited answer that does not come whole, with its name and a
    // matching check sum, is asked for once more when the command is a
    // query and is otherwise ELinkFault.
    QByteArray SendCommand(const QByteArray& Cmd, bool WaitAnswer) override;
    bool GetInTransaction() override;
    TDateTime GetPrinterDate() override;
    void SetPrinterDate(TDateTime Value) override;
    QString ReadDocumentNumber() override;
    // "scnt": the count of closed receipts (bn) or invoices (fn).
    TDocumentMark ReadDocumentMark(bool Invoice) override;
    void CashierLogin(int Checkout, const QString& Cashier) override;
    void CashierLogout(int Checkout, const QString& Cashier) override;
    void ShiftReport(const QString& Name, bool ResetCounters) override;
    void SetFooterBarcode(const QString& Value) override;
    void DailyReport() override;
    std::unique_ptr<TFiscalDailyReport> ReadDailyReport() override;
    void MonthlyReport(int Year, int Month) override;
    void PeriodicReport(TDateTime DateFrom, TDateTime DateTo) override;
    void NonFiscalForm(std::uint8_t Kind) override;
    void OpenDrawer() override;
    void DisplayText(const QStringList& Lines) override;
    void CashIn(double Amount) override;
    void CashOut(double Amount) override;
    double GetCashState() override;
    void SetHeader(const QStringList& Lines) override;
    QString GetHeader() override;
    void Discount(const QString& Name, double Value) override;
    void Markup(const QString& Name, double Value) override;
    void BeginReceipt(const QString& Nip, bool Pharmaceutical) override;
    void CancelReceipt() override;
    QString EndReceipt(const QString& Text) override;
    void BeginInvoice(const QString& Number, const QString& Nip, const QString& PaymentForm,
        const QString& BuyerName, TDateTime SaleDate, TDateTime DueDate) override;
    void CancelInvoice() override;
    QString EndInvoice(const QString& Text) override;
    void VoidItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
        double Value, const QString& Description, const QString& Plu, double Charge) override;
    void AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
        double Value, const QString& Description, const QString& Plu, double Charge, bool Storno) override;
    void AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar TaxLetter,
        double Price, double Value, const QString& Description, const QString& Plu, double Charge,
        bool Storno) override;
    void ContainerReturn(const QString& Name, double Quantity, double Price) override;
    void ContainerSale(const QString& Name, double Quantity, double Price) override;
    void AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate) override;
    bool Connect() override;
    bool GetTaxRate(QChar Letter, Currency& Rate) override;

    // The error code behind the first "?" of an answer: 0 without one, -1
    // when it is not a number.
    static int ParseErrorCode(const QByteArray& Answer);
    // The value of the field with the two-letter Key, trimmed; empty when
    // the answer has no such field.
    static QString GetField(const QByteArray& Answer, const QString& Key);
    // An amount in hundredths as a whole number: 12.34 gives "1234".
    static QString FormatAmount(double Amount);

private:
    QByteArray FrameCommand(QByteArray Body);
    QByteArray Transact(const QByteArray& Framed, bool WaitAnswer);
    void ReadTaxRates();
    int TaxGroup(double VatRate);
    void SendLine(const QString& Name, int TaxGroup, double Price, double Quantity, bool Storno);
    void SendContainer(double Quantity, double Price, bool Storno, int Decimals);
    void CancelTransaction();
    QString EndDocument(bool Invoice, const QString& Text);
    // A footer command after "trend": its failure is only logged.
    void AfterClosing(const QByteArray& Cmd);
    void EndReceiptLines(const QString& Text);
    void EndInvoiceLines(const QString& Text);
    QByteArray TrfvFreeData(const QString& Text);
};
