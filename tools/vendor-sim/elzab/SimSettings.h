#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// How the stand-in library is driven, read from the environment at every
// call so a test can change it between calls:
//
//   KALVETOR_ELZAB_FAIL     calls to fail: "Name:code[:times],..." - e.g.
//                           "ReceiptEnd:20,pReceiptItem:5:1" fails every
//                           ReceiptEnd with 20 and the first pReceiptItem
//                           with 5. A failed call does nothing else (code 20
//                           also drops the link, as a lost link would).
//   KALVETOR_ELZAB_FAULT    faults at chosen calls to the printer, counted
//                           from when the setting is seen: "kind:N[:param],..."
//                           (../common/CallFaults.h) - e.g. "lose:12" carries
//                           out the 12th call and answers it with 22 (no
//                           answer). A dropped link answers 20, a damaged
//                           answer 21; a refusal its code (default 4).
//   KALVETOR_ELZAB_TIMEOUT_MS  how long a silent printer keeps a call
//                           waiting (5000)
//   KALVETOR_ELZAB_VAT      the eight ReadVAT values, "1,2300,800,500,0,0,0,0"
//   KALVETOR_ELZAB_DEVICE   what pDeviceName answers (default: empty)
//   KALVETOR_ELZAB_TYPE     what DeviceType answers, "model,variant" (29,0)
//   KALVETOR_ELZAB_CLOCK    a fixed pReadClock text in place of the clock
//   KALVETOR_ELZAB_PAPER    file the printouts are appended to (stderr)
//   KALVETOR_ELZAB_JOURNAL  file every call is appended to, one line each:
//                           Name(arguments) = code
//   KALVETOR_ELZAB_STATE    file that keeps the device's counters, clock and
//                           header between loads (kept in memory without it)

// The code a call is told to fail with, if any; counts the failures of
// calls limited to a number of times.
std::optional<int> InjectedFault(const std::string& Call);

std::string FaultSetting();
int TimeoutMs();

std::array<std::int32_t, 8> VatValues();
std::string DeviceNameSetting();
// Model and variant.
std::array<int, 2> DeviceTypeSetting();
std::optional<std::string> FixedClock();
std::string PaperPath();
std::string JournalPath();
std::string StatePath();

// Appends Text to the file at Path, or to stderr when Path is empty.
void AppendTo(const std::string& Path, const std::string& Text);
