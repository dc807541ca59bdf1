/*
 * Names the error codes that the simulated Novitus device returns from its command handlers. A
 * handler returns one of these constants when it refuses a command and 0 when it succeeds. Only
 * the codes listed here are ever raised by the device.
 */
#pragma once

// The error codes of the Novitus protocol that the simulated device raises.
namespace NovitusError {
constexpr int Crc = 2;
constexpr int Params = 3;
constexpr int Param = 4;
constexpr int Date = 7;
constexpr int Name = 16;
constexpr int Quantity = 17;
constexpr int Ptu = 18;
constexpr int Price = 19;
constexpr int Value = 20;
constexpr int NotStarted = 21;
constexpr int Storno = 22;
constexpr int CashierName = 25;
constexpr int Payment = 26;
constexpr int Total = 27;
constexpr int CashNegative = 32;
constexpr int CashAmount = 51;
constexpr int Deposit = 83;
constexpr int AlreadyStarted = 1002;
constexpr int Discount = 1004;
constexpr int Data = 1005;
constexpr int Unknown = 1022;
constexpr int ReportRange = 1024;
constexpr int BufferOverflow = 1026;
constexpr int WrongMode = 1031;
constexpr int NoItems = 1092;
constexpr int BuyerNip = 1098;
} // namespace NovitusError
