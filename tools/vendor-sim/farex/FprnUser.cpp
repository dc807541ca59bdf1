// The entry points of the stand-in printer library.
//
// Answer buffer: a call with no buffer only reports the size of its answer
// in *Length and carries nothing out; a call with a buffer carries the
// command out and writes as much of the answer as fits, setting *Length to
// the bytes written.

#include "../common/CallFaults.h"
#include "SimDevice.h"
#include "fiscal/drivers/farex/FarexApi.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

// Gives the entry points C linkage and default visibility, so they are exported under their plain
// names.
#define FPRN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The link the library holds to the printer, for this load of the library.
bool PortOpen = false;

std::string Text(const char* Value)
{
    return Value ? Value : "";
}

// Amounts are journaled with exactly two decimals.
std::string Amount(double Value)
{
    // Room for any double written out in full.
    char Out[320];
    std::snprintf(Out, sizeof Out, "%.2f", Value);
    return Out;
}

// %g keeps at most six significant digits, so 1234567 is journaled as 1.23457e+06 and 0.35 as
// 0.35.
std::string Quantity(double Value)
{
    char Out[32];
    std::snprintf(Out, sizeof Out, "%g", Value);
    return Out;
}

// Journal arguments are separated by a vertical bar.
std::string Joined(std::initializer_list<std::string> Arguments)
{
    std::string Line;
    for (const std::string& A : Arguments)
        Line += (Line.empty() ? "" : "|") + A;
    return Line;
}

void Sleep(int Ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

// The bytes of a damaged answer: none of them where they belong.
std::string Garbled(std::string Text)
{
    // Flipping the top bit of each byte keeps the length but turns every character into a
    // different one.
    for (char& C : Text)
        C = char(C ^ 0x80);
    return Text;
}

// One command: Body carries it out and returns its failure, Answer gives
// its answer text from the device's state; the fault due at the call (if
// any) has its way with both.
void Command(const char* Entry, const std::string& Arguments, TFarexResult* Res, char* Buffer, std::int32_t* Length,
             const std::function<TSimFailure(TSimDevice&)>& Body,
             const std::function<std::string(const TSimDevice&)>& Answer)
{
    // Without a result pointer or a length pointer there is nowhere to report, so nothing happens
    // and nothing is journaled.
    if (!Res || !Length)
        return;
    *Res = TFarexResult{};
    // A fresh device per call loads the saved state, so state carries from one call to the next
    // only through what Save writes.
    TSimDevice Device;
    // Built on demand: a fixed answer from SimAnswerFor wins; otherwise Answer is asked, and a
    // command with no Answer replies O0. It runs after Body, so the answer reflects the command's
    // effect.
    const auto AnswerText = [&] { return SimAnswerFor(Entry).value_or(Answer ? Answer(Device) : "O0"); };
    // A size query is not journaled, does not need the port and does not advance the fault count.
    // Its size comes from the state as it stands now, so an answer whose length depends on state
    // can come out different after other commands.
    if (!Buffer) {
        *Length = std::int32_t(AnswerText().size());
        return;
    }
    SimJournal(std::string(Entry) + " " + Arguments);
    // Kept for the whole load of the library and shared by all entry points.
    static TCallFaults Faults;
    TCallFault Fault;
    TSimFailure Outcome;
    // A closed port fails with -1 before any fault is consulted, so calls on a closed port do not
    // advance the fault count.
    if (!PortOpen) {
        Outcome = {-1, 0};
    } else if (const auto Failure = SimFailureFor(Entry)) {
        Outcome = *Failure;
    } else {
        Fault = Faults.Next(SimFaultSetting(), Entry);
        switch (Fault.Kind) {
        case TCallFaultKind::Refuse:
        case TCallFaultKind::RefuseAlways:
            // A refusal reports -4 with the fault's parameter as the detail, and the command is
            // not carried out.
            Outcome = {-4, Fault.Param};
            break;
        // The link drops before the command arrives: nothing is done, and later calls also get -1
        // until OpenFPrn runs again.
        case TCallFaultKind::DropBefore:
            PortOpen = false;
            Outcome = {-1, 0};
            break;
        // A silent printer holds the caller for the configured timeout and then reports -3 with
        // nothing done.
        case TCallFaultKind::Silence:
            Sleep(SimTimeoutMs());
            Outcome = {-3, 0};
            break;
        default:
            if (Fault.Kind == TCallFaultKind::Slow)
                Sleep(Fault.Param);
            // A pure query has no Body and keeps the default outcome, the same value SimDevice
            // returns as success.
            if (Body)
                Outcome = Body(Device);
        }
    }
    Res->P0 = Outcome.P0;
    Res->P1 = Outcome.P1;
    Res->P2 = Outcome.Detail[0];
    Res->P3 = Outcome.Detail[1];
    Res->P4 = Outcome.Detail[2];
    Res->P5 = Outcome.Detail[3];
    Res->P6 = Outcome.Detail[4];
    // Any failure leaves the answer empty and skips Save, so whatever the local device changed is
    // dropped.
    if (Outcome.P0 < 0) {
        *Length = 0;
        return;
    }
    // Saved before the late faults below are applied, so a dropped or lost answer still leaves the
    // command carried out.
    Device.Save();
    // Carried out: the link may still fail before the answer is in.
    if (Fault.Kind == TCallFaultKind::DropAfter || Fault.Kind == TCallFaultKind::Lose) {
        // After DropAfter the port stays closed. Lose keeps the port open and reports -3, the same
        // as silence, so the caller cannot tell a lost answer from a command that was never done.
        if (Fault.Kind == TCallFaultKind::DropAfter)
            PortOpen = false;
        *Res = TFarexResult{Fault.Kind == TCallFaultKind::Lose ? -3 : -1, 0, 0, 0, 0, 0, 0};
        *Length = 0;
        return;
    }
    std::string Out = AnswerText();
    if (Fault.Kind == TCallFaultKind::Garble)
        Out = Garbled(Out);
    // A negative *Length counts as zero. The answer is cut to the buffer length with no terminator
    // added: a 10-byte answer with *Length 4 writes 4 bytes and leaves *Length at 4.
    const std::size_t Size = std::min<std::size_t>(Out.size(), std::size_t(std::max(*Length, std::int32_t(0))));
    std::memcpy(Buffer, Out.data(), Size);
    *Length = std::int32_t(Size);
}
}

FPRN_EXPORT std::int32_t OpenFPrn(const char* Port, std::int32_t Baud)
{
    // Journaled before any check, so failed opens are journaled too; Baud is only journaled.
    SimJournal("OpenFPrn " + Joined({Text(Port), std::to_string(Baud)}));
    // A forced failure returns its P0 and leaves the port as it was.
    if (const auto Failure = SimFailureFor("OpenFPrn"))
        return Failure->P0;
    // A null or empty port name fails with 1.
    if (Text(Port).empty())
        return 1;
    PortOpen = true;
    return 0;
}

FPRN_EXPORT std::int32_t CloseFPrn()
{
    SimJournal("CloseFPrn ");
    if (const auto Failure = SimFailureFor("CloseFPrn"))
        return Failure->P0;
    // Closing works whether or not the port was open.
    PortOpen = false;
    return 0;
}

FPRN_EXPORT void cmSoftwareStatus(TFarexResult* Res, char* Answer, std::int32_t* Length)
{
    // Queries pass no Body: they change nothing, but they still go through the fault path and
    // Save.
    Command("cmSoftwareStatus", "", Res, Answer, Length, nullptr,
            [](const TSimDevice& D) { return D.StatusAnswer(); });
}

FPRN_EXPORT void cmUploadTaxRate(TFarexResult* Res, char* Answer, std::int32_t* Length)
{
    Command("cmUploadTaxRate", "", Res, Answer, Length, nullptr,
            [](const TSimDevice& D) { return D.TaxRateAnswer(); });
}

FPRN_EXPORT void cmCashInDrawer(TFarexResult* Res, char* Answer, std::int32_t* Length)
{
    Command("cmCashInDrawer", "", Res, Answer, Length, nullptr, [](const TSimDevice& D) { return D.CashAnswer(); });
}

FPRN_EXPORT void cmOpenDrawer(TFarexResult* Res, char* Answer, std::int32_t* Length)
{
    // Passes neither Body nor Answer, so it changes nothing and answers O0 unless a fixed answer
    // is set for it.
    Command("cmOpenDrawer", "", Res, Answer, Length, nullptr, nullptr);
}

FPRN_EXPORT void cmReceiptCancel(TFarexResult* Res, const char* Reason, char* Answer, std::int32_t* Length)
{
    // The reason text is only journaled.
    Command("cmReceiptCancel", Text(Reason), Res, Answer, Length, [](TSimDevice& D) { return D.ReceiptCancel(); },
            nullptr);
}

// Sale and storno share one path; Cancel selects the device's minus line, and Flag and Value are
// passed on as given.
static void SaleCall(const char* Entry, bool Cancel, TFarexResult* Res, double Qty, const char* Unit, double Price,
                     const char* Tax, const char* Name, std::int32_t Flag, double Value, char* Answer,
                     std::int32_t* Length)
{
    Command(Entry,
            Joined({Quantity(Qty), Text(Unit), Amount(Price), Text(Tax), Text(Name), std::to_string(Flag),
                    Amount(Value)}),
            Res, Answer, Length,
            [&](TSimDevice& D) { return D.SaleItem(Cancel, Qty, Text(Unit), Price, Text(Tax), Text(Name), Flag, Value); },
            nullptr);
}

FPRN_EXPORT void cmSaleItem(TFarexResult* Res, double Qty, const char* Unit, double Price, const char* Tax,
                            const char* Name, std::int32_t Flag, double Value, char* Answer, std::int32_t* Length)
{
    SaleCall("cmSaleItem", false, Res, Qty, Unit, Price, Tax, Name, Flag, Value, Answer, Length);
}

FPRN_EXPORT void cmCancelItem(TFarexResult* Res, double Qty, const char* Unit, double Price, const char* Tax,
                              const char* Name, std::int32_t Flag, double Value, char* Answer, std::int32_t* Length)
{
    SaleCall("cmCancelItem", true, Res, Qty, Unit, Price, Tax, Name, Flag, Value, Answer, Length);
}

FPRN_EXPORT void cmPayment(TFarexResult* Res, std::int32_t Kind, const char* Name, double Value, char* Answer,
                           std::int32_t* Length)
{
    // Kind is only journaled; the device gets the name and the amount.
    Command("cmPayment", Joined({std::to_string(Kind), Text(Name), Amount(Value)}), Res, Answer, Length,
            [&](TSimDevice& D) { return D.Payment(Text(Name), Value); }, nullptr);
}

FPRN_EXPORT void cmReceiveCash(TFarexResult* Res, double Value, char* Answer, std::int32_t* Length)
{
    Command("cmReceiveCash", Amount(Value), Res, Answer, Length, [&](TSimDevice& D) { return D.ReceiveCash(Value); },
            nullptr);
}

FPRN_EXPORT void cmPaidOut(TFarexResult* Res, double Value, char* Answer, std::int32_t* Length)
{
    Command("cmPaidOut", Amount(Value), Res, Answer, Length, [&](TSimDevice& D) { return D.PaidOut(Value); },
            nullptr);
}

FPRN_EXPORT void cmZReport(TFarexResult* Res, char* Answer, std::int32_t* Length)
{
    Command("cmZReport", "", Res, Answer, Length, [](TSimDevice& D) { return D.ZReport(); }, nullptr);
}

FPRN_EXPORT void cmMemReportMonthly(TFarexResult* Res, std::int32_t Mode, std::int32_t Year, std::int32_t Month,
                                    char* Answer, std::int32_t* Length)
{
    // In both memory reports Mode is only journaled.
    Command("cmMemReportMonthly", Joined({std::to_string(Mode), std::to_string(Year), std::to_string(Month)}), Res,
            Answer, Length, [&](TSimDevice& D) { return D.MonthlyReport(Year, Month); }, nullptr);
}

FPRN_EXPORT void cmMemReportByDate(TFarexResult* Res, std::int32_t Mode, std::int32_t DayFrom,
                                   std::int32_t MonthFrom, std::int32_t YearFrom, std::int32_t DayTo,
                                   std::int32_t MonthTo, std::int32_t YearTo, char* Answer, std::int32_t* Length)
{
    // The date parts arrive in the order day, month, year and are passed on in that order.
    Command("cmMemReportByDate",
            Joined({std::to_string(Mode), std::to_string(DayFrom), std::to_string(MonthFrom),
                    std::to_string(YearFrom), std::to_string(DayTo), std::to_string(MonthTo),
                    std::to_string(YearTo)}),
            Res, Answer, Length,
            [&](TSimDevice& D) { return D.ReportByDate(DayFrom, MonthFrom, YearFrom, DayTo, MonthTo, YearTo); },
            nullptr);
}
