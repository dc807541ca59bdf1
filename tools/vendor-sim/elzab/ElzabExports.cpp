// The library's entry points: each one is written to the journal, may be
// told to fail (SimSettings.h), needs the link unless it is about the link
// or the library itself, and otherwise asks the simulated device.

#include "ElzabDevice.h"
#include "SimSettings.h"

#include <cstring>
#include <string>

#pragma GCC visibility push(default)
#include "fiscal/drivers/elzab/ElzabApi.h"
#pragma GCC visibility pop

namespace {
// Numbers go into the journal as plain decimal text.
std::string Arg(std::int32_t Value) { return std::to_string(Value); }
// Text arguments are journaled inside double quotes and a null pointer as the bare word null, so a
// missing text and an empty one stay apart in the journal.
std::string Arg(const char* Text) { return Text ? "\"" + std::string(Text) + "\"" : "null"; }

// Joins the journal forms of all arguments with a comma and a space, in call order; the fold runs
// left to right, and the first argument gets no separator because Text is still empty. For
// example, Args(3, "ab", nullptr) gives 3, "ab", null.
template <class... TArgs>
std::string Args(TArgs... Values)
{
    std::string Text;
    ((Text += (Text.empty() ? "" : ", ") + Arg(Values)), ...);
    return Text;
}

// Turns a null C string into an empty std::string, so device methods never see a null pointer and
// treat a missing text the same as an empty one.
std::string Str(const char* Text) { return Text ? Text : ""; }

// Copies at most ElzabBufferSize - 1 characters and always ends the buffer with a terminator, so
// the caller's buffer must hold ElzabBufferSize bytes and longer texts are cut off. A null buffer
// writes nothing, and the call still returns its code.
void Fill(char* Buffer, const std::string& Text)
{
    if (!Buffer)
        return;
    std::strncpy(Buffer, Text.c_str(), ElzabBufferSize - 1);
    Buffer[ElzabBufferSize - 1] = '\0';
}

// Whether a call needs an open link before its body runs; calls about the link itself or about the
// library use Nothing.
enum class TNeeds { Nothing, Link };

// Every entry point takes this path: an injected fault comes first, then the link check, then the
// body. Whatever the outcome, the call and its code are journaled when a journal path is set, and
// the code is returned unchanged.
template <class TBody>
std::int32_t Run(const char* Name, const std::string& Arguments, TNeeds Needs, TBody Body)
{
    TElzabDevice& Device = TElzabDevice::Instance();
    int Code;
    // An injected fault replaces the body entirely, so a failed call changes no device state. It
    // is checked before the link, so it also fires while the link is closed.
    if (const std::optional<int> Injected = InjectedFault(Name)) {
        Code = *Injected;
        // Code 20 closes the link as well, so every later call that needs the link answers 2 until
        // the link is opened again.
        if (Code == scLinkLost)
            Device.CloseLink();
    } else if (Needs == TNeeds::Link && !Device.LinkOpen()) {
        Code = scNoLink;
    } else {
        Code = Body(Device);
    }
    // AppendTo writes to stderr when given an empty path, so this check keeps the journal off
    // stderr when no journal file is set.
    if (!JournalPath().empty())
        AppendTo(JournalPath(), std::string(Name) + "(" + Arguments + ") = " + std::to_string(Code) + "\n");
    return Code;
}
}

extern "C" {
std::int32_t pErrMessage(std::int32_t Code, char* Buffer)
{
    // Needs no link, so messages can be looked up after a failed connect; a code SimMessage does
    // not know gives an empty text with result 0.
    return Run("pErrMessage", Args(Code), TNeeds::Nothing, [&](TElzabDevice&) {
        Fill(Buffer, SimMessage(Code));
        return scOk;
    });
}

std::int32_t pDllVersion(char* Buffer)
{
    return Run("pDllVersion", "", TNeeds::Nothing, [&](TElzabDevice&) {
        Fill(Buffer, "Kalvetor Elzab stand-in 1.0");
        return scOk;
    });
}

// Accepted and journaled, with no effect on the device.
std::int32_t ClearDebugMode()
{
    return Run("ClearDebugMode", "", TNeeds::Nothing, [](TElzabDevice&) { return scOk; });
}

std::int32_t CommunicationInit(std::int32_t PortNumber, std::int32_t Baud, std::int32_t Timeout)
{
    // Timeout is only journaled. A port outside 1-96 or a baud rate of zero or below gives code 1
    // without touching the link; otherwise the result of OpenLink is returned.
    return Run("CommunicationInit", Args(PortNumber, Baud, Timeout), TNeeds::Nothing, [&](TElzabDevice& D) {
        // COM numbers 1-96 stand for /dev/ttyS0-31, /dev/ttyUSB0-31 and
        // /dev/ttyACM0-31; there is no port behind any other number.
        return PortNumber < 1 || PortNumber > 96 || Baud <= 0 ? scPortNotOpened : D.OpenLink();
    });
}

std::int32_t CommunicationInit2(const char* Host, std::int32_t PortNumber, std::int32_t Timeout)
{
    return Run("CommunicationInit2", Args(Host, PortNumber, Timeout), TNeeds::Nothing, [&](TElzabDevice& D) {
        // The host and port are only checked, never contacted: a null or empty host or a port
        // outside 1-65535 gives code 1, and anything else opens the simulated link just as the
        // serial form does.
        return Str(Host).empty() || PortNumber < 1 || PortNumber > 65535 ? scPortNotOpened : D.OpenLink();
    });
}

std::int32_t CommunicationEnd()
{
    // Needs no link, so closing succeeds even when the link is already closed; ClosePort does
    // exactly the same.
    return Run("CommunicationEnd", "", TNeeds::Nothing, [](TElzabDevice& D) {
        D.CloseLink();
        return scOk;
    });
}

std::int32_t ClosePort()
{
    return Run("ClosePort", "", TNeeds::Nothing, [](TElzabDevice& D) {
        D.CloseLink();
        return scOk;
    });
}

std::int32_t ReadVAT(std::int32_t* V1, std::int32_t* V2, std::int32_t* V3, std::int32_t* V4, std::int32_t* V5,
                     std::int32_t* V6, std::int32_t* V7, std::int32_t* V8)
{
    // Writes the eight rates from VatValues through V1 to V8 in order; the values are read from
    // the environment at each call, not from the device.
    return Run("ReadVAT", "", TNeeds::Link, [&](TElzabDevice&) {
        std::int32_t* Out[] = {V1, V2, V3, V4, V5, V6, V7, V8};
        const auto Values = VatValues();
        for (size_t I = 0; I < Values.size(); ++I)
            *Out[I] = Values[I];
        return scOk;
    });
}

std::int32_t pDeviceName(char* Buffer)
{
    return Run("pDeviceName", "", TNeeds::Link, [&](TElzabDevice&) {
        Fill(Buffer, DeviceNameSetting());
        return scOk;
    });
}

std::int32_t DeviceType(std::uint8_t* Model, std::int32_t* Variant)
{
    // The model is the first setting value cut to a byte, so a setting of 300 answers 44; the
    // variant is passed through whole.
    return Run("DeviceType", "", TNeeds::Link, [&](TElzabDevice&) {
        const auto Type = DeviceTypeSetting();
        *Model = std::uint8_t(Type[0]);
        *Variant = Type[1];
        return scOk;
    });
}

std::int32_t pReadClock(char* Buffer)
{
    return Run("pReadClock", "", TNeeds::Link, [&](TElzabDevice& D) {
        Fill(Buffer, D.ClockText());
        return scOk;
    });
}

std::int32_t ChangeTime(std::int32_t Hour, std::int32_t Minute)
{
    return Run("ChangeTime", Args(Hour, Minute), TNeeds::Link,
               [&](TElzabDevice& D) { return D.ChangeTime(Hour, Minute); });
}

std::int32_t ReceiptCancel()
{
    return Run("ReceiptCancel", "", TNeeds::Link, [](TElzabDevice& D) { return D.Cancel(); });
}

std::int32_t ErasePayments()
{
    return Run("ErasePayments", "", TNeeds::Link, [](TElzabDevice& D) { return D.ErasePayments(); });
}

std::int32_t EraseLines()
{
    return Run("EraseLines", "", TNeeds::Link, [](TElzabDevice& D) { return D.EraseLines(); });
}

std::int32_t ReceiptBegin()
{
    return Run("ReceiptBegin", "", TNeeds::Link, [](TElzabDevice& D) { return D.BeginReceipt(); });
}

std::int32_t pInvoiceBegin(const char* Number, const char* Buyer, const char* Extra1, const char* Extra2,
                           const char* Extra3, const char* Extra4, const char* Extra5, const char* Nip)
{
    // Extra1 to Extra5 are only journaled; the device gets the number, the buyer and the NIP, with
    // null texts turned into empty ones.
    return Run("pInvoiceBegin", Args(Number, Buyer, Extra1, Extra2, Extra3, Extra4, Extra5, Nip), TNeeds::Link,
               [&](TElzabDevice& D) { return D.BeginInvoice(Str(Number), Str(Buyer), Str(Nip)); });
}

std::int32_t pReceiptItem(std::int32_t Kind, const char* Name, std::int32_t TaxNumber, std::int32_t Reserved,
                          std::int32_t Quantity, std::int32_t QuantityDecimals, const char* Unit, std::int32_t Price,
                          std::int32_t* LineNumber)
{
    // Reserved is only journaled. The device method receives LineNumber by reference and writes
    // the line number it assigns through it.
    return Run("pReceiptItem", Args(Kind, Name, TaxNumber, Reserved, Quantity, QuantityDecimals, Unit, Price),
               TNeeds::Link, [&](TElzabDevice& D) {
                   return D.Item(Kind, Str(Name), TaxNumber, Quantity, QuantityDecimals, Str(Unit), Price,
                                 *LineNumber);
               });
}

std::int32_t PackageItem(std::int32_t Kind, std::int32_t Reserved, std::int32_t Count, std::int32_t Price)
{
    return Run("PackageItem", Args(Kind, Reserved, Count, Price), TNeeds::Link,
               [&](TElzabDevice& D) { return D.Package(Kind, Count, Price); });
}

std::int32_t DiscountOrSurcharge(std::int32_t Kind, std::int32_t Amount)
{
    return Run("DiscountOrSurcharge", Args(Kind, Amount), TNeeds::Link,
               [&](TElzabDevice& D) { return D.DiscountOrSurcharge(Kind, Amount); });
}

std::int32_t pFillPayment(std::int32_t Number, const char* Name, std::int32_t Amount, std::int32_t Reserved)
{
    // pFillPayment and pSendPayment both end in the same device Payment call, so they differ only
    // in the name they are journaled under; Reserved is ignored by both.
    return Run("pFillPayment", Args(Number, Name, Amount, Reserved), TNeeds::Link,
               [&](TElzabDevice& D) { return D.Payment(Number, Str(Name), Amount); });
}

std::int32_t pSendPayment(std::int32_t Number, const char* Name, std::int32_t Amount, std::int32_t Reserved)
{
    return Run("pSendPayment", Args(Number, Name, Amount, Reserved), TNeeds::Link,
               [&](TElzabDevice& D) { return D.Payment(Number, Str(Name), Amount); });
}

std::int32_t pFillLines(std::int32_t Mode, const char* Text, std::int32_t* LineCount)
{
    // Mode is only journaled; each call hands one text to the device, which reports the line count
    // back through LineCount.
    return Run("pFillLines", Args(Mode, Text), TNeeds::Link,
               [&](TElzabDevice& D) { return D.FillLine(Str(Text), *LineCount); });
}

std::int32_t pReceiptPurchaserNIP(const char* Nip)
{
    return Run("pReceiptPurchaserNIP", Args(Nip), TNeeds::Link,
               [&](TElzabDevice& D) { return D.PurchaserNip(Str(Nip)); });
}

std::int32_t ReceiptEnd(std::int32_t Mode)
{
    // Mode is only journaled; whether the document can be closed is decided by End.
    return Run("ReceiptEnd", Args(Mode), TNeeds::Link, [](TElzabDevice& D) { return D.End(); });
}

std::int32_t ReceiptNumber(std::int32_t* Number)
{
    // Reads the last number the device holds without changing anything.
    return Run("ReceiptNumber", "", TNeeds::Link, [&](TElzabDevice& D) {
        *Number = D.LastNumber();
        return scOk;
    });
}

std::int32_t DailyReport(std::int32_t Mode)
{
    // Here and in the other report calls, Mode is journaled but not passed on to the device.
    return Run("DailyReport", Args(Mode), TNeeds::Link, [](TElzabDevice& D) { return D.DailyReport(); });
}

std::int32_t MonthlyReport(std::int32_t Mode, std::int32_t Year, std::int32_t Month)
{
    return Run("MonthlyReport", Args(Mode, Year, Month), TNeeds::Link,
               [&](TElzabDevice& D) { return D.MonthlyReport(Year, Month); });
}

std::int32_t PeriodReport(std::int32_t Mode, std::int32_t FromYear, std::int32_t FromMonth, std::int32_t FromDay,
                          std::int32_t ToYear, std::int32_t ToMonth, std::int32_t ToDay)
{
    return Run("PeriodReport", Args(Mode, FromYear, FromMonth, FromDay, ToYear, ToMonth, ToDay), TNeeds::Link,
               [&](TElzabDevice& D) { return D.PeriodReport(FromYear, FromMonth, FromDay, ToYear, ToMonth, ToDay); });
}

std::int32_t pReadDailyFromFM(std::int32_t Mode, std::int32_t** Record)
{
    // Hands back the pointer from LastDailyRecord unchanged, which is null while no daily report
    // exists. The call still answers 0 in that case, so callers must test the pointer and not only
    // the code.
    return Run("pReadDailyFromFM", Args(Mode), TNeeds::Link, [&](TElzabDevice& D) {
        *Record = D.LastDailyRecord();
        return scOk;
    });
}

std::int32_t OpenDrawer(std::int32_t Mode)
{
    return Run("OpenDrawer", Args(Mode), TNeeds::Link, [](TElzabDevice& D) { return D.OpenDrawer(); });
}

std::int32_t WriteHeaderLine(std::int32_t Index, std::int32_t Reserved, const char* Text, std::int32_t Mode)
{
    // Reserved and Mode are only journaled; the index and the text go to the device, which checks
    // them.
    return Run("WriteHeaderLine", Args(Index, Reserved, Text, Mode), TNeeds::Link,
               [&](TElzabDevice& D) { return D.HeaderLine(Index, Str(Text)); });
}

std::int32_t fillAdditionalReceiptBarcode(const char* Text, std::int32_t Mode)
{
    // Mode is only journaled.
    return Run("fillAdditionalReceiptBarcode", Args(Text, Mode), TNeeds::Link,
               [&](TElzabDevice& D) { return D.Barcode(Str(Text)); });
}

std::int32_t pReadTotal(char* Buffer)
{
    // Fills the buffer with the device's cash text, cut to the buffer size like every text answer
    // here.
    return Run("pReadTotal", "", TNeeds::Link, [&](TElzabDevice& D) {
        Fill(Buffer, D.CashText());
        return scOk;
    });
}
}
