#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Result codes of the stand-in library, with the texts pErrMessage gives.
enum TSimCode : int {
    scOk = 0,
    scPortNotOpened = 1,
    scNoLink = 2,
    scBadArgument = 3,
    scNoDocument = 4,
    scDocumentOpen = 5,
    scBadTax = 6,
    scPaymentShort = 7,
    scNoItems = 8,
    scBadDate = 9,
    scLinkLost = 20,
    scTransmissionError = 21,
    scNoAnswer = 22,
};

// The text of a code; empty for a code it does not know.
const char* SimMessage(int Code);

// The simulated printer behind the library: the link, the open document,
// the counters, the clock and the paper. Amounts are in hundredths.
class TElzabDevice {
public:
    static TElzabDevice& Instance();

    int OpenLink();
    void CloseLink() { FLinkOpen = false; }
    bool LinkOpen() const { return FLinkOpen; }

    int Cancel();
    int ErasePayments();
    int EraseLines();
    int BeginReceipt();
    int BeginInvoice(const std::string& Number, const std::string& Buyer, const std::string& Nip);
    int Item(int Kind, const std::string& Name, int TaxNumber, int Quantity, int Decimals, const std::string& Unit,
             int Price, std::int32_t& LineNumber);
    int Package(int Kind, int Count, int Price);
    int DiscountOrSurcharge(int Kind, int Amount);
    int Payment(int Number, const std::string& Name, int Amount);
    int FillLine(const std::string& Text, std::int32_t& LineCount);
    int PurchaserNip(const std::string& Nip);
    int End();
    std::int32_t LastNumber() const { return FNumber; }

    int DailyReport();
    int MonthlyReport(int Year, int Month);
    int PeriodReport(int FromYear, int FromMonth, int FromDay, int ToYear, int ToMonth, int ToDay);
    // Null while the fiscal memory holds no daily report.
    std::int32_t* LastDailyRecord();

    int OpenDrawer();
    int HeaderLine(int Index, const std::string& Text);
    int Barcode(const std::string& Text);
    int ChangeTime(int Hour, int Minute);
    std::string ClockText() const;
    std::string CashText() const;

private:
    enum class TDocument { None, Receipt, Invoice };
    struct TLine {
        std::string Text;
        long long Value;
    };
    struct TPayment {
        int Number;
        std::string Name;
        long long Amount;
    };

    TElzabDevice();
    void Load();
    void Save() const;
    void Print(const std::string& Text) const;
    void ResetDocument();
    std::string Header() const;

    bool FLinkOpen = false;
    TDocument FDocument = TDocument::None;
    std::string FInvoiceHead;
    std::vector<TLine> FLines;
    long long FTotal = 0;
    std::vector<TPayment> FPayments;
    std::vector<std::string> FExtraLines;
    std::string FNip;
    std::string FBarcode;

    std::int32_t FNumber = 0;
    std::int32_t FDailyNumber = 0;
    std::int32_t FDailyRecord = 0;
    long long FDailySales = 0;
    int FDailyDocuments = 0;
    long long FCash = 0;
    long long FClockOffset = 0;   // seconds the device's clock is ahead
    std::array<std::string, 10> FHeader;
};
