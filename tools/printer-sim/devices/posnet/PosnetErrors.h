/*
 * Names the error codes the command handlers pass to Refuse when a well-formed command cannot be
 * carried out in the current state or with the values sent. Every code here is above
 * PosnetFrame::NoCrc (15). So when one reaches PosnetFrame::Refusal, the answer is "mnemonic TAB
 * [token TAB] ?code TAB" and not the ERR form used for frame errors.
 */
#pragma once

// The error codes the simulated Posnet printer raises by itself when it
// carries a command out (the frame errors are in PosnetFrame.h).
namespace PosnetError {
constexpr int NoRecord = 384;
constexpr int ZeroReport = 382;
constexpr int WrongValue = 400;
constexpr int DisplayText = 726;
constexpr int ZeroPayment = 1962;
constexpr int ZeroDiscount = 1984;
constexpr int DiscountAfterValue = 1985;
constexpr int VoidState = 1990;
constexpr int DiscountState = 1991;
constexpr int NoItems = 1992;
constexpr int Vat = 2000;
constexpr int NotWhole = 2001;
constexpr int NoTransaction = 2005;
constexpr int Price = 2006;
constexpr int Quantity = 2007;
constexpr int Total = 2008;
constexpr int DateFormat = 2024;
constexpr int Nip = 2031;
constexpr int InTransaction = 2038;
constexpr int ZeroReceipt = 2041;
constexpr int FromAfterToday = 2045;
constexpr int DateOrder = 2050;
constexpr int Payments = 2054;
constexpr int EmptyText = 2056;
constexpr int TransactionState = 2060;
constexpr int Parameter = 2063;
constexpr int NameError = 2104;
constexpr int FormUnknown = 2501;
constexpr int FormNotStarted = 2505;
constexpr int FormStarted = 2506;
constexpr int Copies = 2532;
constexpr int InvoiceNumber = 2533;
constexpr int Buyer = 2535;
constexpr int DiscountRange = 2601;
constexpr int PaymentType = 2705;
// The Check codes are raised when an optional control value sent with a command (wa, rw, op, om,
// fp, re) differs from the amount the device works out itself.
constexpr int CheckDiscount = 2801;
constexpr int CheckLine = 2802;
constexpr int CheckPack = 2803;
constexpr int CheckPacksIssued = 2806;
constexpr int CheckPacksReturned = 2807;
constexpr int CheckPayments = 2808;
constexpr int CheckChange = 2809;
constexpr int PackVoid = 2853;
} // namespace PosnetError
