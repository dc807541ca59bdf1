#pragma once

// The calling contract of Farex's printer library (libfprnuser.so), shared
// by the driver and by the stand-in library that simulates a device.
//
// Every command fills a result record. An answer travels in a buffer that
// the caller owns: Answer points to Length bytes (or is null with Length 0)
// and the library may change Length; the library answers a call with a
// null buffer by setting Length to the size of its answer.
// Texts are zero-terminated byte strings.

#include <cstdint>

extern "C" {

// P0 >= 0 is success, a negative P0 an error that P1 details; P2 to P6
// only go to the log.
struct TFarexResult {
    std::int32_t P0;
    std::int32_t P1;
    std::int32_t P2;
    std::int32_t P3;
    std::int32_t P4;
    std::int32_t P5;
    std::int32_t P6;
};

// 0 = opened / closed.
typedef std::int32_t (*TFarexOpenFPrn)(const char* Port, std::int32_t Baud);
typedef std::int32_t (*TFarexCloseFPrn)();

// cmUploadTaxRate, cmSoftwareStatus, cmCashInDrawer, cmOpenDrawer, cmZReport.
typedef void (*TFarexPlainCall)(TFarexResult* Res, char* Answer, std::int32_t* Length);
typedef void (*TFarexReceiptCancel)(TFarexResult* Res, const char* Text, char* Answer, std::int32_t* Length);
// cmSaleItem and cmCancelItem. Flag 0 with a second amount 0 is a sale
// line; with an empty unit and tax number it is a container sold at Amount
// (Flag 0) or taken back (Flag 1).
typedef void (*TFarexSaleItem)(TFarexResult* Res, double Quantity, const char* Unit, double Price,
                               const char* TaxNumber, const char* Name, std::int32_t Flag, double Amount,
                               char* Answer, std::int32_t* Length);
typedef void (*TFarexPayment)(TFarexResult* Res, std::int32_t Kind, const char* Name, double Amount, char* Answer,
                              std::int32_t* Length);
// cmReceiveCash and cmPaidOut.
typedef void (*TFarexAmountCall)(TFarexResult* Res, double Amount, char* Answer, std::int32_t* Length);
typedef void (*TFarexMemReportMonthly)(TFarexResult* Res, std::int32_t Mode, std::int32_t Year, std::int32_t Month,
                                       char* Answer, std::int32_t* Length);
typedef void (*TFarexMemReportByDate)(TFarexResult* Res, std::int32_t Mode, std::int32_t DayFrom,
                                      std::int32_t MonthFrom, std::int32_t YearFrom, std::int32_t DayTo,
                                      std::int32_t MonthTo, std::int32_t YearTo, char* Answer,
                                      std::int32_t* Length);
}
