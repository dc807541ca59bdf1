#pragma once

// The entry points of Elzab's driver library (libelzabdr.so) that the Elzab
// driver calls, with the platform's C calling convention.
//
// Every call returns a result code: 0 is success, anything else an error
// whose text pErrMessage gives. Texts are zero-terminated UTF-8 (an empty
// text is an empty string, never a null pointer). A "buffer" is 256 bytes
// that the library fills with a zero-terminated text. Amounts are integers
// in hundredths. Arguments called Mode, Reserved or
// Timeout carry the constants the driver always passes; their meaning is
// the library's.
//
// The driver only takes the types from here (through decltype) and finds
// the functions by name at run time; the library that implements them
// includes this header so both sides agree on every signature.

#include <cstdint>

constexpr int ElzabBufferSize = 256;

extern "C" {
std::int32_t pErrMessage(std::int32_t Code, char* Buffer);
std::int32_t pDllVersion(char* Buffer);
std::int32_t ClearDebugMode();

// PortNumber is the serial port's COM number; on Linux 1-32 are
// /dev/ttyS0-31, 33-64 /dev/ttyUSB0-31 and 65-96 /dev/ttyACM0-31.
std::int32_t CommunicationInit(std::int32_t PortNumber, std::int32_t Baud, std::int32_t Timeout);
std::int32_t CommunicationInit2(const char* Host, std::int32_t PortNumber, std::int32_t Timeout);
std::int32_t CommunicationEnd();
std::int32_t ClosePort();

// Eight values; the second to the eighth are the rates of the tax letters A
// to G in hundredths of a percent.
std::int32_t ReadVAT(std::int32_t* V1, std::int32_t* V2, std::int32_t* V3, std::int32_t* V4, std::int32_t* V5,
                     std::int32_t* V6, std::int32_t* V7, std::int32_t* V8);
std::int32_t pDeviceName(char* Buffer);
std::int32_t DeviceType(std::uint8_t* Model, std::int32_t* Variant);
// "YY.MM.DD;hh:mm:ss".
std::int32_t pReadClock(char* Buffer);
std::int32_t ChangeTime(std::int32_t Hour, std::int32_t Minute);

std::int32_t ReceiptCancel();
std::int32_t ErasePayments();
std::int32_t EraseLines();
std::int32_t ReceiptBegin();
std::int32_t pInvoiceBegin(const char* Number, const char* Buyer, const char* Extra1, const char* Extra2,
                           const char* Extra3, const char* Extra4, const char* Extra5, const char* Nip);
// Kind 1 sells, 0 cancels (storno); TaxNumber 1 to 7 is the letter A to G.
// Quantity counts units of its last decimal place, QuantityDecimals of them
// (0 to 4): 0.125 kg is 125 with 3 decimals.
std::int32_t pReceiptItem(std::int32_t Kind, const char* Name, std::int32_t TaxNumber, std::int32_t Reserved,
                          std::int32_t Quantity, std::int32_t QuantityDecimals, const char* Unit,
                          std::int32_t Price, std::int32_t* LineNumber);
// Kind 0 issues a container, 1 takes one back, 2 and 3 cancel those.
std::int32_t PackageItem(std::int32_t Kind, std::int32_t Reserved, std::int32_t Count, std::int32_t Price);
// Kind 1 is a discount, 0 a markup.
std::int32_t DiscountOrSurcharge(std::int32_t Kind, std::int32_t Amount);
std::int32_t pFillPayment(std::int32_t Number, const char* Name, std::int32_t Amount, std::int32_t Reserved);
std::int32_t pSendPayment(std::int32_t Number, const char* Name, std::int32_t Amount, std::int32_t Reserved);
std::int32_t pFillLines(std::int32_t Mode, const char* Text, std::int32_t* LineCount);
std::int32_t pReceiptPurchaserNIP(const char* Nip);
std::int32_t ReceiptEnd(std::int32_t Mode);
std::int32_t ReceiptNumber(std::int32_t* Number);

std::int32_t DailyReport(std::int32_t Mode);
std::int32_t MonthlyReport(std::int32_t Mode, std::int32_t Year, std::int32_t Month);
std::int32_t PeriodReport(std::int32_t Mode, std::int32_t FromYear, std::int32_t FromMonth, std::int32_t FromDay,
                          std::int32_t ToYear, std::int32_t ToMonth, std::int32_t ToDay);
// Points Record at the library's own copy of the last daily report's
// number, or leaves it null when the fiscal memory holds none.
std::int32_t pReadDailyFromFM(std::int32_t Mode, std::int32_t** Record);

std::int32_t OpenDrawer(std::int32_t Mode);
std::int32_t WriteHeaderLine(std::int32_t Index, std::int32_t Reserved, const char* Text, std::int32_t Mode);
std::int32_t fillAdditionalReceiptBarcode(const char* Text, std::int32_t Mode);
// The cash in the drawer as a decimal text.
std::int32_t pReadTotal(char* Buffer);
}
