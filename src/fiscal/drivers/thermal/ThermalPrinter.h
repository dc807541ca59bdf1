#pragma once

#include "fiscal/FiscalPrinter.h"
#include "fiscal/drivers/thermal/ThermalFrame.h"

#include <QByteArray>
#include <QString>

// Driver of the printers that speak the Thermal protocol: text commands in
// an escape frame, each checked command followed by a status query that
// turns the printer's error code into its Polish message. Documents are
// built on the printer line by line; the closing command repeats the counts
// and amounts of the receipt records.
class TmtThermalPrinter : public TmtFiscalPrinter
{
public:
    TmtThermalPrinter();

    QByteArray ControlSum(const QByteArray& Data) override;
    QString GetVersion() override;
    void SetPrinterDate(TDateTime Value) override;
    TDateTime GetPrinterDate() override;
    bool GetInTransaction() override;
    // Sends Cmd with its check code, then asks for the error code; a device
    // error cancels the open document (while the guard allows it) and is
    // raised unless the error handler takes it.
    QByteArray SendCommand(const QByteArray& Cmd, bool WaitAnswer) override;
    QString ReadDocumentNumber() override;
    // "50#s": the receipts or the invoices counted so far and the last
    // document's number.
    TDocumentMark ReadDocumentMark(bool Invoice) override;
    void CashierLogin(int Checkout, const QString& Cashier) override;
    void CashierLogout(int Checkout, const QString& Cashier) override;
    void ShiftReport(const QString& Name, bool ResetCounters) override;
    // Kept only: this protocol prints no footer code.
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
    // The base connection, then the printer's start-up commands and its
    // tax rates.
    bool Connect() override;
    bool GetTaxRate(QChar Letter, Currency& Rate) override;

    // One exchange without check code and without error check; the answer's
    // payload, empty when none was wanted or no whole answer came.
    QByteArray SendRaw(const QByteArray& Cmd, bool WaitAnswer);
    // The printer's last error code; ELinkFault when no answer comes (also
    // after asking once more) or it holds no number.
    int ReadErrorCode();
    // Fills TaxRates with the seven rates of the letters A to G.
    void ReadTaxRates();

    // The code of the last answer SendRaw read (the text before its "#").
    const QByteArray& LastAnswerCode() const { return FLastAnswerCode; }
    // Number of the last sale line sent in the open document.
    int LineCounter() const { return FLineCounter; }
    const QString& FooterBarcode() const { return FFooterBarcode; }

private:
    void Send(const QByteArray& Cmd) { SendCommand(Cmd, false); }
    // One exchange without check code: true when no answer was wanted or a
    // whole answer came, whose payload is then in Payload.
    bool Exchange(const QByteArray& Cmd, bool WaitAnswer, QByteArray& Payload);
    // A status query whose answer must come: asked once more on a fresh
    // link, then ELinkFault.
    QByteArray Query(const QByteArray& Cmd);
    // A command after the receipt's closing: its failure is only logged.
    void AfterClosing(const QByteArray& Cmd);
    QByteArray Prep(const QString& Text) { return ThermalText(PrepareText(Text, true)); }
    QByteArray QuantityBytes(double Value) const;
    QByteArray SaleLineCommand(
        const QString& Name, double Quantity, const QString& Letter, double Price, double Value, bool Storno);
    // Sends a sale line; when the link had to be opened anew meanwhile,
    // the device's line count tells whether the line arrived, and a line
    // lost with the link is sent once more.
    void SendSaleLine(const QByteArray& Cmd);
    QByteArray ClosingCommand(bool FirstTry, bool Wide);
    void SendClosingLines(const QString& Text, bool FirstTry);
    QByteArray InvoiceHeader(
        const QString& Number, const QString& PaymentForm, TDateTime DueDate, bool Alternative);
    std::unique_ptr<TFiscalDailyReport> DailyRecord(const QString& Answer);

    QString FFooterBarcode;
    int FLineCounter = 0;
    QByteArray FLastAnswerCode;
};
