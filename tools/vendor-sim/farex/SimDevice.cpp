/*
 * Models the printer's receipt, drawer and report logic, keeping money as integer hundredths. Each
 * TSimDevice is built from the saved key-value state and written back by Save, so every command
 * works on a fresh copy. A receipt opens with its first sale, takes lines and payments, and closes
 * itself once the payments cover the total; reports, cash in and cash out are refused while a
 * receipt is open. Failures come back as {-4, detail}, and all printouts go through SimPrint.
 */
#include "SimDevice.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

namespace {
constexpr TSimFailure Ok{};
// Operation sequence is wrong.
constexpr TSimFailure OutOfSequence{-4, 5};

// Scales to hundredths, and llround rounds halves away from zero.
std::int64_t Hundredths(double Amount)
{
    return std::llround(Amount * 100);
}

// Quantity times price in hundredths, half away from zero, worked out on the
// decimal values as a till does (0.35 x 39.90 = 13.97, not the 13.96 that
// binary doubles give).
std::int64_t LineValue(double Quantity, double Price)
{
    // Quantity is taken to thousandths and price to hundredths, so the product is in
    // hundred-thousandths; adding half and dividing by 1000 rounds it. For example, 350 × 3990 =
    // 1396500, plus 500 is 1397000, and divided by 1000 that is 1397, or 13.97. Negative products
    // subtract 500, because the division truncates toward zero.
    const std::int64_t Product = std::llround(Quantity * 1000) * std::llround(Price * 100);
    const std::int64_t Half = Product < 0 ? -500 : 500;
    return (Product + Half) / 1000;
}

// The sign is written separately because % on a negative number gives a negative remainder; -5
// becomes -0.05.
std::string Money(std::int64_t Value)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%s%lld.%02lld", Value < 0 ? "-" : "", std::llabs(Value) / 100,
                  std::llabs(Value) % 100);
    return Text;
}

std::string Format(const char* Pattern, auto... Values)
{
    // Room for a line with any double written out in full.
    char Text[512];
    // snprintf cuts off text longer than the buffer.
    std::snprintf(Text, sizeof Text, Pattern, Values...);
    return Text;
}

std::string Now(const char* Pattern)
{
    const std::time_t T = std::time(nullptr);
    std::tm Local{};
    localtime_r(&T, &Local);
    char Text[32];
    std::strftime(Text, sizeof Text, Pattern, &Local);
    return Text;
}

// Name on the left, amount on the right of a 40-column line.
std::string Row(const std::string& Left, const std::string& Right)
{
    const std::size_t Width = 40;
    const std::size_t Used = Left.size() + Right.size();
    // At least one space always separates the two sides, and rows wider than 40 columns are not
    // cut: SUMA PLN with 13.97 fills 13 columns and gets 27 spaces.
    return Left + std::string(Used < Width ? Width - Used : 1, ' ') + Right;
}

std::int64_t Number(const std::map<std::string, std::string>& State, const char* Key)
{
    const auto It = State.find(Key);
    // A missing key reads as 0, and so does text that strtoll cannot read, so an empty state
    // starts with no open receipt and all counters at zero.
    return It == State.end() ? 0 : std::strtoll(It->second.c_str(), nullptr, 10);
}

bool Digits(const std::string& Text)
{
    // Only ASCII digits count, and an empty text is not a number.
    if (Text.empty())
        return false;
    for (char C : Text)
        if (C < '0' || C > '9')
            return false;
    return true;
}

bool ValidDate(int Day, int Month, int Year)
{
    // Accepts day 1 to 31 for every month, and only years 2000 to 2099.
    return Year >= 2000 && Year <= 2099 && Month >= 1 && Month <= 12 && Day >= 1 && Day <= 31;
}
}

TSimDevice::TSimDevice()
{
    const auto State = SimLoadState();
    FLastReceipt = Number(State, "receipt");
    FReportCount = Number(State, "reports");
    FCash = Number(State, "cash");
    FDayTotal = Number(State, "day");
    FOpen = Number(State, "open") != 0;
    FTotal = Number(State, "total");
    FPaid = Number(State, "paid");
}

void TSimDevice::Save() const
{
    // The keys must match the ones the constructor reads, or a value is lost between calls.
    SimSaveState({{"receipt", std::to_string(FLastReceipt)},
                  {"reports", std::to_string(FReportCount)},
                  {"cash", std::to_string(FCash)},
                  {"day", std::to_string(FDayTotal)},
                  {"open", FOpen ? "1" : "0"},
                  {"total", std::to_string(FTotal)},
                  {"paid", std::to_string(FPaid)}});
}

std::string TSimDevice::StatusAnswer() const
{
    // The receipt number keeps its last six digits and the report count its last four, so receipt
    // 1234567 shows as 234567; the flag after them tells whether a receipt is under way.
    return "O0" + Now("%Y%m%d%H%M") + "00" + Format("%06lld", (long long)(FLastReceipt % 1000000)) +
           Format("%04lld", (long long)(FReportCount % 10000)) + "00000000" + (FOpen ? "1" : "0") + "00000000" +
           Version + "0";
}

std::string TSimDevice::TaxRateAnswer() const
{
    std::string Answer = "O0";
    for (const char* Field : TaxFields)
        Answer += Field;
    return Answer;
}

std::string TSimDevice::CashAnswer() const
{
    return Money(FCash);
}

void TSimDevice::OpenReceipt()
{
    FOpen = true;
    FTotal = 0;
    FPaid = 0;
    // The header shows FLastReceipt + 1 because the number only advances on close.
    SimPrint({"========================================", "            PARAGON FISKALNY",
              Now("%Y-%m-%d %H:%M") + Format("   nr %06lld", (long long)(FLastReceipt + 1)),
              "----------------------------------------"});
}

void TSimDevice::CloseReceipt()
{
    ++FLastReceipt;
    FDayTotal += FTotal;
    // Cash taken minus change given.
    FCash += FTotal;
    SimPrint({"----------------------------------------", Row("SUMA PLN", Money(FTotal)),
              Row("RESZTA", Money(FPaid - FTotal)), Format("NR PARAGONU %06lld", (long long)FLastReceipt),
              "========================================", ""});
    FOpen = false;
    FTotal = 0;
    FPaid = 0;
}

TSimFailure TSimDevice::SaleItem(bool Cancel, double Quantity, const std::string& Unit, double Price,
                                 const std::string& Tax, const std::string& Name, std::int32_t Flag, double Amount)
{
    // An empty tax marks a container line priced by Amount, and Flag 1 makes it a return.
    const bool Container = Tax.empty();
    if (Quantity <= 0 || !std::isfinite(Quantity))
        return {-4, 16};
    if (Container) {
        if (Flag != 0 && Flag != 1)
            return {-4, 2};
        if (Amount < 0 || !std::isfinite(Amount))
            return {-4, 18};
    } else {
        // Tax must name rate 1 to 7, and that rate's field must be all digits.
        if (!Digits(Tax) || std::stoi(Tax) < 1 || std::stoi(Tax) > 7)
            return {-4, 19};
        if (!Digits(TaxFields[std::stoi(Tax) - 1]))
            return {-4, 20};
        if (Price < 0 || !std::isfinite(Price))
            return {-4, 18};
    }
    // Amount is not used on taxed lines.
    const std::int64_t Value = LineValue(Quantity, Container ? Amount : Price);
    const bool Minus = Cancel || (Container && Flag == 1);
    // A minus line must fit within the running total and may bring it down to exactly zero:
    // cancelling 12.00 from a total of 10.00 gives detail 23, and with no receipt open the call is
    // out of sequence.
    if (Minus && (!FOpen || Value > FTotal))
        return FOpen ? TSimFailure{-4, 23} : OutOfSequence;
    // A plus line opens a receipt when none is open.
    if (!FOpen)
        OpenReceipt();
    FTotal += Minus ? -Value : Value;
    // Tax 1 to 7 prints as the letters A to G.
    const std::string Letter = Container ? "" : std::string(1, char('A' + std::stoi(Tax) - 1));
    const std::string What = (Cancel ? "STORNO " : "") + std::string(Container ? (Flag ? "ZWROT OPAK. " : "OPAKOWANIE ") : "") + Name;
    const double Each = Container ? Amount : Price;
    SimPrint({What, Row(Format("  %g %s x %.2f", Quantity, Unit.c_str(), Each), Money(Minus ? -Value : Value) + " " + Letter)});
    return Ok;
}

TSimFailure TSimDevice::Payment(const std::string& Name, double Amount)
{
    if (!FOpen)
        return OutOfSequence;
    if (Amount < 0 || !std::isfinite(Amount))
        return {-4, 27};
    FPaid += Hundredths(Amount);
    SimPrint({Row(Name.empty() ? "GOTOWKA" : Name, Money(Hundredths(Amount)))});
    // Partial payments keep the receipt open: with a total of 13.97, paying 10.00 leaves it open,
    // and 5.00 more closes it with change of 1.03. A receipt whose total is zero closes on any
    // payment.
    if (FPaid >= FTotal)
        CloseReceipt();
    return Ok;
}

TSimFailure TSimDevice::ReceiptCancel()
{
    if (!FOpen)
        return OutOfSequence;
    SimPrint({"      *** PARAGON ANULOWANY ***", "========================================", ""});
    // The receipt number is not advanced, so the next receipt reuses it.
    FOpen = false;
    FTotal = 0;
    FPaid = 0;
    return Ok;
}

TSimFailure TSimDevice::ReceiveCash(double Amount)
{
    // The amount is checked before the sequence, so a bad amount during a receipt reports 29, not
    // 5.
    if (Amount < 0 || !std::isfinite(Amount))
        return {-4, 29};
    if (FOpen)
        return OutOfSequence;
    FCash += Hundredths(Amount);
    SimPrint({Row("WPLATA DO KASY", Money(Hundredths(Amount))), Row("STAN KASY", Money(FCash)), ""});
    return Ok;
}

TSimFailure TSimDevice::PaidOut(double Amount)
{
    if (Amount < 0 || !std::isfinite(Amount))
        return {-4, 30};
    if (FOpen)
        return OutOfSequence;
    // Paying out more than the drawer holds is refused with 31.
    if (Hundredths(Amount) > FCash)
        return {-4, 31};
    FCash -= Hundredths(Amount);
    SimPrint({Row("WYPLATA Z KASY", Money(Hundredths(Amount))), Row("STAN KASY", Money(FCash)), ""});
    return Ok;
}

TSimFailure TSimDevice::ZReport()
{
    if (FOpen)
        return {-4, 9};
    ++FReportCount;
    SimPrint({"========================================", "          RAPORT FISKALNY DOBOWY",
              Now("%Y-%m-%d %H:%M") + Format("   nr %04lld", (long long)FReportCount),
              Row("SPRZEDAZ", Money(FDayTotal)), "========================================", ""});
    // Only the day's sales are reset; the drawer cash carries over.
    FDayTotal = 0;
    return Ok;
}

TSimFailure TSimDevice::MonthlyReport(int Year, int Month)
{
    // The date is checked before the open receipt, and the report prints only its heading.
    if (!ValidDate(1, Month, Year))
        return {-4, 36};
    if (FOpen)
        return {-4, 9};
    SimPrint({"========================================", "     RAPORT FISKALNY MIESIECZNY",
              Format("          %04d-%02d", Year, Month), "========================================", ""});
    return Ok;
}

TSimFailure TSimDevice::ReportByDate(int DayFrom, int MonthFrom, int YearFrom, int DayTo, int MonthTo, int YearTo)
{
    if (!ValidDate(DayFrom, MonthFrom, YearFrom) || !ValidDate(DayTo, MonthTo, YearTo))
        return {-4, 36};
    // Each date becomes year*10000 + month*100 + day, which orders the same way as the dates; a
    // start equal to the end is allowed.
    if (YearFrom * 10000 + MonthFrom * 100 + DayFrom > YearTo * 10000 + MonthTo * 100 + DayTo)
        return {-4, 33};
    if (FOpen)
        return {-4, 9};
    SimPrint({"========================================", "      RAPORT FISKALNY OKRESOWY",
              Format("   %04d-%02d-%02d - %04d-%02d-%02d", YearFrom, MonthFrom, DayFrom, YearTo, MonthTo, DayTo),
              "========================================", ""});
    return Ok;
}
