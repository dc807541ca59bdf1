#pragma once

#include "SimFiles.h"

#include <cstdint>
#include <string>

// The printer behind the stand-in library: its counters, cash drawer and
// open receipt, kept in the state file so that they outlive a reload of
// the library, and the paper it prints on. Amounts are kept in hundredths.
// Each command answers its result (P0 >= 0 is success).
class TSimDevice {
public:
    static constexpr const char* Version = "0107";
    // Rates of the tax letters A to G as the printer reports them.
    static constexpr const char* TaxFields[7] = {"2300", "0800", "0500", "0000", "----", "----", "----"};

    TSimDevice();
    void Save() const;

    // Answers: "O0" + date, time, last receipt number (17-22), report
    // count, open-receipt flag (35) and version (44-47), 48 bytes.
    std::string StatusAnswer() const;
    // "O0" + seven four-character rate fields.
    std::string TaxRateAnswer() const;
    std::string CashAnswer() const;

    // A sale line, or a cancelled one (Cancel); with an empty tax number a
    // container sold (Flag 0) or taken back (Flag 1) at Amount.
    TSimFailure SaleItem(bool Cancel, double Quantity, const std::string& Unit, double Price, const std::string& Tax,
                         const std::string& Name, std::int32_t Flag, double Amount);
    // Closes the receipt once the payments cover it.
    TSimFailure Payment(const std::string& Name, double Amount);
    TSimFailure ReceiptCancel();
    TSimFailure ReceiveCash(double Amount);
    TSimFailure PaidOut(double Amount);
    TSimFailure ZReport();
    TSimFailure MonthlyReport(int Year, int Month);
    TSimFailure ReportByDate(int DayFrom, int MonthFrom, int YearFrom, int DayTo, int MonthTo, int YearTo);

private:
    void OpenReceipt();
    void CloseReceipt();

    std::int64_t FLastReceipt = 0;
    std::int64_t FReportCount = 0;
    std::int64_t FCash = 0;
    std::int64_t FDayTotal = 0;
    bool FOpen = false;
    std::int64_t FTotal = 0;
    std::int64_t FPaid = 0;
};
