/*
 * Simulates a fiscal printer. One process-wide device keeps the open document in memory, prints
 * finished documents and reports by appending text to the paper file, and keeps its counters in a
 * key=value state file. A document opens with BeginReceipt or BeginInvoice, then gathers items,
 * packages, discounts, payments and extra lines, and End or Cancel closes it. Each operation
 * returns a status code, which SimMessage turns into Polish text.
 */
#include "ElzabDevice.h"

#include "SimSettings.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <numeric>

namespace {
constexpr int LineWidth = 40;

// Formats hundredths as decimal text with the sign in front: -5 gives "-0.05" and 1234 gives
// "12.34".
std::string Money(long long Hundredths)
{
    char Text[32];
    const long long Whole = Hundredths < 0 ? -Hundredths : Hundredths;
    std::snprintf(Text, sizeof Text, "%s%lld.%02lld", Hundredths < 0 ? "-" : "", Whole / 100, Whole % 100);
    return Text;
}

// A quantity of Decimals places as printed: at least two decimals, all of
// its own ("2.00", "0.125").
std::string QuantityText(long long Units, int Decimals)
{
    // With two decimals or fewer, the units are scaled to hundredths: 3 units of one decimal
    // become 30, printed as "0.30".
    if (Decimals <= 2) {
        long long Hundredths = Units;
        for (int I = Decimals; I < 2; ++I)
            Hundredths *= 10;
        return Money(Hundredths);
    }
    long long Scale = 1;
    for (int I = 0; I < Decimals; ++I)
        Scale *= 10;
    const long long Whole = Units < 0 ? -Units : Units;
    char Text[48];
    // The remainder is zero-padded to Decimals digits, so 1005 with three decimals prints as
    // "1.005".
    std::snprintf(Text, sizeof Text, "%s%lld.%0*lld", Units < 0 ? "-" : "", Whole / Scale, Decimals, Whole % Scale);
    return Text;
}

// Left text and right text on one line of the paper.
std::string Row(const std::string& Left, const std::string& Right)
{
    // At least one space separates the two texts, so a pair wider than LineWidth gives a longer
    // line instead of overlapping.
    const int Gap = LineWidth - int(Left.size()) - int(Right.size());
    return Left + std::string(size_t(Gap > 1 ? Gap : 1), ' ') + Right + "\n";
}

std::string Rule()
{
    return std::string(LineWidth, '-') + "\n";
}

bool ValidDate(int Year, int Month, int Day)
{
    static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Year < 2000 || Year > 2099 || Month < 1 || Month > 12 || Day < 1)
        return false;
    // A year divisible by 4 is a leap year unless it is a century not divisible by 400; within
    // 2000 to 2099, this makes 2000 a leap year.
    const bool Leap = Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
    return Day <= Days[Month - 1] + (Month == 2 && Leap ? 1 : 0);
}

std::string FormatTime(std::time_t Time, const char* Format)
{
    std::tm Parts{};
    // Converted in local time, so the printed hour follows the host's time zone.
    localtime_r(&Time, &Parts);
    char Text[64];
    std::strftime(Text, sizeof Text, Format, &Parts);
    return Text;
}
}

const char* SimMessage(int Code)
{
    switch (Code) {
    case scPortNotOpened: return "Nie można otworzyć portu komunikacyjnego";
    case scNoLink: return "Brak połączenia z drukarką";
    case scBadArgument: return "Nieprawidłowy parametr";
    case scNoDocument: return "Brak otwartego dokumentu";
    case scDocumentOpen: return "Operacja niedozwolona przy otwartym dokumencie";
    case scBadTax: return "Nieprawidłowa stawka PTU";
    case scPaymentShort: return "Za mała kwota płatności";
    case scNoItems: return "Brak pozycji w dokumencie";
    case scBadDate: return "Nieprawidłowa data lub czas";
    case scLinkLost: return "Utracono połączenie z drukarką";
    case scTransmissionError: return "Błąd transmisji danych z drukarki";
    case scNoAnswer: return "Brak odpowiedzi drukarki";
    default: return "";
    }
}

// Constructed on first use, which also loads the saved state; every caller shares this device.
TElzabDevice& TElzabDevice::Instance()
{
    static TElzabDevice Device;
    return Device;
}

TElzabDevice::TElzabDevice()
{
    Load();
}

void TElzabDevice::Load()
{
    std::ifstream File(StatePath());
    std::map<std::string, std::string> Values;
    // A missing file reads as no lines. Lines without '=' are skipped, and a key that appears
    // twice keeps its last value.
    for (std::string Line; std::getline(File, Line);) {
        const size_t Equal = Line.find('=');
        if (Equal != std::string::npos)
            Values[Line.substr(0, Equal)] = Line.substr(Equal + 1);
    }
    // An absent or non-numeric value reads as 0, and an absent header line reads as empty.
    auto Number = [&](const char* Key) { return Values.count(Key) ? std::atoll(Values[Key].c_str()) : 0LL; };
    FNumber = std::int32_t(Number("number"));
    FDailyNumber = std::int32_t(Number("daily"));
    // LastDailyRecord hands out a pointer to this copy.
    FDailyRecord = FDailyNumber;
    FDailySales = Number("dailysales");
    FDailyDocuments = int(Number("dailydocuments"));
    FCash = Number("cash");
    FClockOffset = Number("clockoffset");
    for (size_t I = 0; I < FHeader.size(); ++I)
        FHeader[I] = Values["header" + std::to_string(I)];
}

void TElzabDevice::Save() const
{
    // Without a state path nothing is kept; otherwise the whole file is rewritten each time.
    if (StatePath().empty())
        return;
    std::ofstream File(StatePath(), std::ios::trunc);
    File << "number=" << FNumber << "\ndaily=" << FDailyNumber << "\ndailysales=" << FDailySales
         << "\ndailydocuments=" << FDailyDocuments << "\ncash=" << FCash << "\nclockoffset=" << FClockOffset << "\n";
    for (size_t I = 0; I < FHeader.size(); ++I)
        File << "header" << I << "=" << FHeader[I] << "\n";
}

void TElzabDevice::Print(const std::string& Text) const
{
    AppendTo(PaperPath(), Text);
}

std::string TElzabDevice::Header() const
{
    std::string Text = Rule();
    for (const std::string& Line : FHeader) {
        if (!Line.empty())
            Text += Line + "\n";
    }
    return Text;
}

int TElzabDevice::OpenLink()
{
    FLinkOpen = true;
    return scOk;
}

void TElzabDevice::ResetDocument()
{
    // FBarcode is not reset here; only End clears it.
    FDocument = TDocument::None;
    FInvoiceHead.clear();
    FLines.clear();
    FTotal = 0;
    FNip.clear();
    FPayments.clear();
    FExtraLines.clear();
}

int TElzabDevice::Cancel()
{
    // With no document open, Cancel prints nothing and still succeeds.
    if (FDocument != TDocument::None) {
        Print(Header() + "*** DOKUMENT ANULOWANY ***\n" + Rule());
        ResetDocument();
    }
    return scOk;
}

int TElzabDevice::ErasePayments()
{
    FPayments.clear();
    return scOk;
}

int TElzabDevice::EraseLines()
{
    FExtraLines.clear();
    return scOk;
}

int TElzabDevice::BeginReceipt()
{
    if (FDocument != TDocument::None)
        return scDocumentOpen;
    FDocument = TDocument::Receipt;
    return scOk;
}

int TElzabDevice::BeginInvoice(const std::string& Number, const std::string& Buyer, const std::string& Nip)
{
    if (FDocument != TDocument::None)
        return scDocumentOpen;
    // An invoice needs a buyer and a NIP; both go into the head that End prints.
    if (Nip.empty() || Buyer.empty())
        return scBadArgument;
    FDocument = TDocument::Invoice;
    FInvoiceHead = "FAKTURA " + Number + "\nNabywca: " + Buyer + "\nNIP nabywcy: " + Nip + "\n";
    return scOk;
}

int TElzabDevice::Item(int Kind, const std::string& Name, int TaxNumber, int Quantity, int Decimals,
                       const std::string& Unit, int Price, std::int32_t& LineNumber)
{
    if (FDocument == TDocument::None)
        return scNoDocument;
    if (TaxNumber < 1 || TaxNumber > 7)
        return scBadTax;
    if ((Kind != 0 && Kind != 1) || Name.empty() || Quantity <= 0 || Price < 0 || Decimals < 0 || Decimals > 4)
        return scBadArgument;
    long long Scale = 1;
    for (int I = 0; I < Decimals; ++I)
        Scale *= 10;
    // The value is Quantity times Price divided by 10^Decimals, rounded half up. For example, 1500
    // units of three decimals (1.5) at 199 gives (597000 + 1000) / 2000 = 299, which is 2.99.
    long long Value = (2LL * Quantity * Price + Scale) / (2 * Scale);
    // Kind 0 is a storno: it prints with a prefix and subtracts from the total.
    if (Kind == 0)
        Value = -Value;
    char Amount[64];
    std::snprintf(Amount, sizeof Amount, "%s x %s %s", QuantityText(Quantity, Decimals).c_str(),
                  Money(Price).c_str(), Unit.c_str());
    const char Letter = char('A' + TaxNumber - 1);
    FLines.push_back({(Kind == 0 ? "STORNO " : "") + Name + "\n" + Row("  " + std::string(Amount),
                      Money(Value) + " " + Letter), Value});
    FTotal += Value;
    // The 1-based position among all document lines, packages and discounts included.
    LineNumber = std::int32_t(FLines.size());
    return scOk;
}

int TElzabDevice::Package(int Kind, int Count, int Price)
{
    if (FDocument == TDocument::None)
        return scNoDocument;
    static const char* const Names[] = {"Opakowanie wydane", "Opakowanie przyjęte", "Anulowanie wydania opakowania",
                                        "Anulowanie przyjęcia opakowania"};
    if (Kind < 0 || Kind > 3 || Count < 1 || Price < 0)
        return scBadArgument;
    // Kinds 0 and 3 add to the total, while kinds 1 and 2 subtract from it.
    const long long Value = (Kind == 0 || Kind == 3 ? 1 : -1) * (long long)Count * Price;
    FLines.push_back({Row(std::string(Names[Kind]) + " " + std::to_string(Count) + " x " + Money(Price),
                          Money(Value)), Value});
    FTotal += Value;
    return scOk;
}

int TElzabDevice::DiscountOrSurcharge(int Kind, int Amount)
{
    if (FDocument == TDocument::None)
        return scNoDocument;
    // A discount (Kind 1) may not exceed the total reached so far; a surcharge (Kind 0) has no
    // limit.
    if ((Kind != 0 && Kind != 1) || Amount < 0 || (Kind == 1 && Amount > FTotal))
        return scBadArgument;
    const long long Value = Kind == 1 ? -Amount : Amount;
    FLines.push_back({Row(Kind == 1 ? "RABAT" : "NARZUT", Money(Value)), Value});
    FTotal += Value;
    return scOk;
}

int TElzabDevice::Payment(int Number, const std::string& Name, int Amount)
{
    if (FDocument == TDocument::None)
        return scNoDocument;
    if (Number < 1 || Number > 8 || Name.empty() || Amount < 0)
        return scBadArgument;
    FPayments.push_back({Number, Name, Amount});
    return scOk;
}

int TElzabDevice::FillLine(const std::string& Text, std::int32_t& LineCount)
{
    if (FDocument == TDocument::None)
        return scNoDocument;
    // An empty text adds nothing, but the current count is still returned.
    if (!Text.empty())
        FExtraLines.push_back(Text);
    LineCount = std::int32_t(FExtraLines.size());
    return scOk;
}

int TElzabDevice::PurchaserNip(const std::string& Nip)
{
    // Only a receipt takes a separate buyer NIP; an invoice received its NIP in BeginInvoice.
    if (FDocument != TDocument::Receipt)
        return scNoDocument;
    if (Nip.empty())
        return scBadArgument;
    FNip = Nip;
    return scOk;
}

int TElzabDevice::End()
{
    if (FDocument == TDocument::None)
        return scNoDocument;
    if (FLines.empty())
        return scNoItems;
    // A total pushed below zero by stornos, returned packages or discounts is refused.
    if (FTotal < 0)
        return scBadArgument;
    const long long Paid = std::accumulate(FPayments.begin(), FPayments.end(), 0LL,
                                           [](long long Sum, const TPayment& P) { return Sum + P.Amount; });
    // Without payments nothing is checked and no change is printed. With payments, 12.50 due
    // against 10.00 and 5.00 paid prints Reszta 2.50.
    if (!FPayments.empty() && Paid < FTotal)
        return scPaymentShort;

    std::string Text = Header();
    if (FDocument == TDocument::Invoice)
        Text += FInvoiceHead;
    if (!FNip.empty())
        Text += "NIP nabywcy: " + FNip + "\n";
    Text += FDocument == TDocument::Invoice ? "           FAKTURA VAT\n" : "        PARAGON FISKALNY\n";
    for (const TLine& Line : FLines)
        Text += Line.Text;
    Text += Row("SUMA PLN", Money(FTotal));
    for (const TPayment& P : FPayments)
        Text += Row(P.Name, Money(P.Amount));
    if (!FPayments.empty())
        Text += Row("Reszta", Money(Paid - FTotal));
    for (const std::string& Line : FExtraLines)
        Text += Line + "\n";
    if (!FBarcode.empty())
        Text += "[kod kreskowy " + FBarcode + "]\n";
    // The number is raised before it is printed, so the first document after a fresh state is Nr
    // 1.
    ++FNumber;
    const std::time_t Now = std::time(nullptr) + FClockOffset;
    Text += Row("Nr " + std::to_string(FNumber), FormatTime(Now, "%Y-%m-%d %H:%M")) + Rule();
    Print(Text);

    // Only after printing are the day's counters and the cash raised and the state saved; a
    // failing check above leaves the document open.
    FDailySales += FTotal;
    ++FDailyDocuments;
    FCash += FTotal;
    FBarcode.clear();
    ResetDocument();
    Save();
    return scOk;
}

int TElzabDevice::DailyReport()
{
    if (FDocument != TDocument::None)
        return scDocumentOpen;
    ++FDailyNumber;
    FDailyRecord = FDailyNumber;
    const std::time_t Now = std::time(nullptr) + FClockOffset;
    Print(Header() + "      RAPORT FISKALNY DOBOWY\n" + Row("Raport nr", std::to_string(FDailyNumber)) +
          Row("Sprzedaż", Money(FDailySales)) + Row("Dokumenty", std::to_string(FDailyDocuments)) +
          Row("Data", FormatTime(Now, "%Y-%m-%d %H:%M")) + Rule());
    // Only the day's sales and document count are reset; FCash keeps growing.
    FDailySales = 0;
    FDailyDocuments = 0;
    Save();
    return scOk;
}

int TElzabDevice::MonthlyReport(int Year, int Month)
{
    if (FDocument != TDocument::None)
        return scDocumentOpen;
    // Only the year and month are checked, through day 1, and only the period is printed.
    if (!ValidDate(Year, Month, 1))
        return scBadDate;
    // Room for any int, so nothing is ever cut.
    char Period[2 * 12];
    std::snprintf(Period, sizeof Period, "%04d-%02d", Year, Month);
    Print(Header() + "     RAPORT FISKALNY MIESIĘCZNY\n" + Row("Miesiąc", Period) + Rule());
    return scOk;
}

int TElzabDevice::PeriodReport(int FromYear, int FromMonth, int FromDay, int ToYear, int ToMonth, int ToDay)
{
    if (FDocument != TDocument::None)
        return scDocumentOpen;
    if (!ValidDate(FromYear, FromMonth, FromDay) || !ValidDate(ToYear, ToMonth, ToDay))
        return scBadDate;
    // Room for any int, so nothing is ever cut.
    char From[3 * 12];
    char To[3 * 12];
    std::snprintf(From, sizeof From, "%04d-%02d-%02d", FromYear, FromMonth, FromDay);
    std::snprintf(To, sizeof To, "%04d-%02d-%02d", ToYear, ToMonth, ToDay);
    // Zero-padded texts with four-digit years sort in the same order as the dates; the same day
    // for both ends is accepted.
    if (std::string(From) > To)
        return scBadDate;
    Print(Header() + "      RAPORT FISKALNY OKRESOWY\n" + Row("Od", From) + Row("Do", To) + Rule());
    return scOk;
}

std::int32_t* TElzabDevice::LastDailyRecord()
{
    // Null until the first daily report; the pointer refers to a member of the process-wide
    // device.
    return FDailyNumber > 0 ? &FDailyRecord : nullptr;
}

int TElzabDevice::OpenDrawer()
{
    Print("[szuflada otwarta]\n");
    return scOk;
}

int TElzabDevice::HeaderLine(int Index, const std::string& Text)
{
    if (Index < 0 || Index >= int(FHeader.size()))
        return scBadArgument;
    // An empty text hides the line, because Header skips empty lines; the change is saved at once.
    FHeader[size_t(Index)] = Text;
    Save();
    return scOk;
}

int TElzabDevice::Barcode(const std::string& Text)
{
    if (Text.empty())
        return scBadArgument;
    // Kept until the next End prints it, and may be set while no document is open.
    FBarcode = Text;
    return scOk;
}

int TElzabDevice::ChangeTime(int Hour, int Minute)
{
    if (FDocument != TDocument::None)
        return scDocumentOpen;
    if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59)
        return scBadDate;
    // Keeps the shown date, sets the hour and minute with seconds at 0, and stores the new
    // distance from the real clock. For example, with no offset at 10:15:30, setting 9:00 gives an
    // offset of -4530.
    const std::time_t Now = std::time(nullptr);
    const std::time_t Shown = Now + FClockOffset;
    std::tm Parts{};
    localtime_r(&Shown, &Parts);
    Parts.tm_hour = Hour;
    Parts.tm_min = Minute;
    Parts.tm_sec = 0;
    // A negative isdst lets mktime decide whether daylight saving applies.
    Parts.tm_isdst = -1;
    FClockOffset = (long long)(std::mktime(&Parts) - Now);
    Save();
    return scOk;
}

std::string TElzabDevice::ClockText() const
{
    // When FixedClock gives a text, that text is returned as it is.
    if (const std::optional<std::string> Fixed = FixedClock())
        return *Fixed;
    return FormatTime(std::time(nullptr) + FClockOffset, "%y.%m.%d;%H:%M:%S");
}

std::string TElzabDevice::CashText() const
{
    // Cash grows with each End's total and is not reset by the daily report.
    return Money(FCash);
}
