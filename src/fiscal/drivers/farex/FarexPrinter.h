#pragma once

#include "fiscal/FiscalPrinter.h"
#include "fiscal/drivers/farex/FarexApi.h"

#include <QStringList>
#include <array>
#include <functional>
#include <vector>

// Driver of Farex printers. It does not talk to the device: every device
// operation is a call into the maker's library libfprnuser.so, loaded from
// the program's folder when the driver is created and released with it.
// The library owns the link; the driver hands it the port and an answer
// buffer, reads a few fixed positions of the answers and checks every
// result record in one place.
class TmtFarexPrinter : public TmtFiscalPrinter {
public:
    static constexpr int EntryCount = 29;
    static constexpr int OpenBaud = 9600;

    // Loads libfprnuser.so from the program's folder. A missing file leaves
    // the driver without library (every call then fails); a file that
    // cannot be loaded raises "Couldn't load " + path.
    TmtFarexPrinter();
    ~TmtFarexPrinter() override;

    // Every name looked up, in lookup order.
    static const std::array<const char*, EntryCount>& EntryNames();

    QString GetVersion() override;
    QByteArray ControlSum(const QByteArray& Data) override;
    bool GetConnected() override { return FConnected; }
    void SetPrinterDate(TDateTime Value) override;
    TDateTime GetPrinterDate() override;
    bool GetInTransaction() override { return false; }
    QByteArray SendCommand(const QByteArray& Cmd, bool WaitAnswer) override;
    QString ReadDocumentNumber() override;
    void CashierLogin(int Checkout, const QString& Cashier) override;
    void ShiftReport(const QString& Name, bool ResetCounters) override;
    void SetFooterBarcode(const QString& Value) override;
    void DailyReport() override;
    void MonthlyReport(int Year, int Month) override;
    void PeriodicReport(TDateTime DateFrom, TDateTime DateTo) override;
    void OpenDrawer() override;
    void DisplayText(const QStringList& Lines) override;
    void CashIn(double Amount) override;
    void CashOut(double Amount) override;
    double GetCashState() override;
    void SetHeader(const QStringList& Lines) override;
    QString GetHeader() override;
    void Discount(const QString& Name, double Value) override;
    void Markup(const QString& Name, double Value) override;
    void CancelReceipt() override;
    QString EndReceipt(const QString& Text) override;
    void CancelInvoice() override;
    QString EndInvoice(const QString& Text) override;
    void VoidItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
                  double Value, const QString& Description, const QString& Plu, double Charge) override;
    void AddItem(const QString& Name, const QString& Unit, double Quantity, double VatRate, double Price,
                 double Value, const QString& Description, const QString& Plu, double Charge, bool Storno) override;
    void AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar TaxLetter, double Price,
                         double Value, const QString& Description, const QString& Plu, double Charge,
                         bool Storno) override;
    void ContainerReturn(const QString& Name, double Quantity, double Price) override;
    void ContainerSale(const QString& Name, double Quantity, double Price) override;
    void AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate) override;
    bool Connect() override;
    void Disconnect() override;
    bool GetTaxRate(QChar Letter, Currency& Rate) override;
    // The device writes quantities as qq.qqq: a finer one would be rounded
    // and print another value.
    int QuantityDecimals() const override { return 3; }

private:
    // The call of one command, given the answer buffer and its length.
    using TCommand = std::function<void(TFarexResult& Res, char* Answer, std::int32_t* Length)>;

    // An entry point of the loaded library; raises when there is none.
    template <class TFunction>
    TFunction Entry(const char* Name) const;

    // Buffer preparations: ask for the size, then call with a buffer of it;
    // a fresh 9999-byte buffer; or whatever the previous call left.
    TFarexResult CallQueried(const TCommand& Command);
    TFarexResult Call9999(const TCommand& Command);
    TFarexResult CallAsLeft(const TCommand& Command);

    void CheckResult(const QString& Label, const TFarexResult& Res);
    QString ErrorText(int P0, int P1) const;
    void ReadTaxRates();
    void ReadStatus(const QString& Key, QString& Value);
    bool IsReceiptOpen();
    void CancelOpenReceipt();
    void RequireClosedReceipt();
    void FreeAnswer();
    void AllocAnswer();
    QString AnswerText() const;

    // Sends a sale or container line; a failure cancels the open receipt
    // (whatever KeepTransaction says) before it is reported.
    void SendSaleLine(bool Storno, double Quantity, const QString& Unit, double Price, const QString& Tax,
                      const QString& Name, std::int32_t Flag, double Amount);
    // The position of RateText among the tax rates, or -1.
    int TaxRateIndex(const QString& RateText) const;
    // Log lines written before anyone listens are kept for the first Connect.
    void LoadLog(const QString& Text);

    QString FLibraryPath;
    void* FLibHandle = nullptr;
    std::array<void*, EntryCount> FEntries{};
    bool FConnected = false;
    std::vector<char> FAnswerBuf;
    bool FHasAnswer = false;
    std::int32_t FAnswerLen = 0;
    bool FCancelling = false;
    QStringList FPendingLog;
};
