#pragma once

#include "fiscal/FiscalPrinter.h"

#include <pugixml.hpp>

class TXMLDocument;

// Novitus printers in their XML protocol: each command is one element in a
// packet envelope that carries the CRC-32 of the command bytes. Queries wait
// for their answer; every other command gets one read and, when that brings
// nothing, the printer's last error is asked for.
class TmtNovitusXMLPrinter : public TmtFiscalPrinter
{
public:
    // Records of fiscal memory looked at by ReadDailyReport before it gives
    // up; a day holds a handful, so a device that never ends the list is
    // caught well before this.
    static constexpr int MaxFiscalMemoryRounds = 100;

    TmtNovitusXMLPrinter();

    void RequestDLE() override;
    void RequestENQ() override;
    QString GetVersion() override;
    // CRC-32 (zlib) of Data as eight upper-case hex digits.
    QByteArray ControlSum(const QByteArray& Data) override;
    QByteArray SendCommand(const QByteArray& Cmd, bool WaitAnswer) override;
    void SetPrinterDate(TDateTime Value) override;
    TDateTime GetPrinterDate() override;
    void ClearReceipt() override;
    bool GetInTransaction() override;
    QString ReadDocumentNumber() override;
    // The checkout information: the last receipt's (or invoice's) number,
    // which the device counts up, and whether a receipt is open.
    TDocumentMark ReadDocumentMark(bool Invoice) override;
    void CashierLogin(int Checkout, const QString& Cashier) override;
    void CashierLogout(int Checkout, const QString& Cashier) override;
    void ShiftReport(const QString& Name, bool ResetCounters) override;
    void SetFooterBarcode(const QString& Value) override;
    void DailyReport() override;
    std::unique_ptr<TFiscalDailyReport> ReadDailyReport() override;
    void MonthlyReport(int Year, int Month) override;
    void PeriodicReport(TDateTime DateFrom, TDateTime DateTo) override;
    void OpenDrawer() override;
    void DisplayText(const QStringList& Lines) override;
    void CashIn(double Amount) override;
    void CashOut(double Amount) override;
    double GetCashState() override;
    void SetHeader(const QStringList& Lines) override;
    QString GetHeader() override;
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

private:
    enum class TDocumentKind { Receipt, Invoice };

    QByteArray FrameCommand(const QByteArray& Cmd);
    // SendCommand of a command written as text.
    QByteArray Send(const QString& Cmd, bool WaitAnswer);
    QByteArray Transact(const QByteArray& Cmd, bool WaitAnswer);
    // An awaited query: its answer must come whole and intact; it is asked
    // once more on a fresh link, then ELinkFault.
    QByteArray Exchange(const QByteArray& Cmd);
    // Whole packets with matching check sums.
    static bool IsWhole(const QByteArray& Answer);
    void CancelDocument(TDocumentKind Kind);
    void ReadTaxRates();
    QString TaxGroup(double VatRate) const;
    void SendItem(const QString& Name, const QString& Unit, double Quantity, const QString& TaxGroup,
        double Price, const QString& Description, const QString& Plu, double Charge, bool Storno);
    void SendContainer(const char* Action, double Quantity, double Price);
    QString CheckoutInfo(const QString& Attribute);
    QString EndDocument(TDocumentKind Kind, const QString& Text);
    // The element Name directly below the packet element of an answer, or
    // the empty node; Document keeps the parsed answer alive.
    static pugi::xml_node AnswerElement(
        const QByteArray& Answer, const char* Name, std::shared_ptr<TXMLDocument>& Document);

    QString FFooterBarcode;
    TDocumentKind FDocumentKind = TDocumentKind::Receipt;
    bool FPharmaceutical = false;
};
