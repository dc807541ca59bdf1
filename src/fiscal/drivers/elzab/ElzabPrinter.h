#pragma once

#include "fiscal/FiscalPrinter.h"
#include "fiscal/drivers/elzab/ElzabLibrary.h"

#include <QStringList>
#include <cstdint>
#include <optional>

// The library's amounts: X in hundredths, what remains below one hundredth
// after rounding to two decimals dropped (12.34 gives 1234, 0.125 gives
// 12); 0 when the value does not fit.
int ToHundredths(double X);

// The most quantity decimals the library takes.
constexpr int ElzabMaxQuantityDecimals = 4;

// A quantity as the library takes it: a whole number of units of the last
// of Decimals places (0.125 at 3 decimals is 125); nothing when the
// quantity has finer decimals or does not fit 32 bits, so no other amount
// is ever printed.
std::optional<std::int32_t> ElzabQuantity(double Quantity, int Decimals);

// The library's serial port number for a port name: COMn is n; on Linux the
// numbering follows the one Wine gives Windows programs, /dev/ttyS0-31 are 1
// to 32, /dev/ttyUSB0-31 33 to 64 and /dev/ttyACM0-31 65 to 96. A stable
// name (a link such as /dev/serial/by-id/...) counts as the device it leads
// to at the moment of asking. 0 for any other name (the library refuses it).
int ElzabPortNumber(const QString& Port);

// The model name for the first value DeviceType reports.
QString ElzabModelName(int Model);

// Driver of Elzab printers. It never talks to the device itself: every
// operation is a call into Elzab's library (libelzabdr.so beside the
// executable), which owns the serial or TCP link. Every result code goes
// through one check that logs the call and turns errors into exceptions.
class TmtElzabPrinter : public TmtFiscalPrinter {
public:
    static constexpr const char* LibraryName = "libelzabdr.so";

    // Loads the library; raises when it is there but cannot be loaded. A
    // missing library leaves a driver whose device operations all fail.
    TmtElzabPrinter();
    ~TmtElzabPrinter() override;

    QString GetVersion() override;
    QByteArray ControlSum(const QByteArray& Data) override;
    bool GetConnected() override;
    void SetPrinterDate(TDateTime Value) override;
    TDateTime GetPrinterDate() override;
    bool GetInTransaction() override;
    QByteArray SendCommand(const QByteArray& Cmd, bool WaitAnswer) override;
    QString ReadDocumentNumber() override;
    TDocumentMark ReadDocumentMark(bool Invoice) override;
    void CashierLogin(int Checkout, const QString& Cashier) override;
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
    void AddItemByLetter(const QString& Name, const QString& Unit, double Quantity, QChar TaxLetter, double Price,
                         double Value, const QString& Description, const QString& Plu, double Charge,
                         bool Storno) override;
    void ContainerReturn(const QString& Name, double Quantity, double Price) override;
    void ContainerSale(const QString& Name, double Quantity, double Price) override;
    void AddPayment(std::uint8_t Kind, const QString& Name, double Amount, double Rate) override;
    bool Connect() override;
    void Disconnect() override;
    bool GetTaxRate(QChar Letter, Currency& Rate) override;

private:
    // The typed entry point; raises when the library or the entry is missing.
    template <class TFunction>
    TFunction* Entry(const char* Name) const;
    // Logs Label with " - OK" or the library's message; on an error raises
    // the message: a link code (ElzabApi.h) as ELinkFault after opening the
    // link anew, a refusal after cancelling the receipt (CancelOnError).
    void Check(const QString& Label, int Code, bool CancelOnError = true);
    // Opens the library's link to Port; the library's code, with Label the
    // name it is logged under.
    int OpenLink(QString& Label);
    // Closes and opens the library's link, without a word to the printer.
    void ReopenLink();
    QString ErrorMessage(int Code) const;
    void ReadTaxRates();
    void SendItem(const QString& Name, const QString& Unit, double Quantity, int TaxNumber, double Price,
                  bool Storno);
    QString EndDocument(const QString& Text);
    void CancelQuietly();
    void CancelIgnoringErrors();

    TElzabLibrary FLibrary;
    QString FLibraryPath;
    bool FConnected = false;
    // Set while the link is being opened or closed: a lost link met then is
    // that operation's outcome, not a reason to reconnect.
    bool FLinkChanging = false;
    // Lines of the library loading, told with the first Connect: the log
    // callback is set only after the driver exists.
    QStringList FLoadLog;
};
