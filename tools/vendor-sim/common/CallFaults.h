#pragma once

#include <map>
#include <string>
#include <vector>

// Faults injected at chosen calls of a stand-in library: the kinds of the
// printer simulator (tools/printer-sim/sim/FaultPlan.h) that a call into a
// library can show. Every call that reaches the printer counts; a fault
// "at N" strikes the N-th such call after the setting was first seen, and
// counting starts again whenever the setting changes.
//
// Setting: "kind:N[:param],..." with the kinds
//   refuse, refuse-always  the call fails with the printer's error Param
//                          (always: every later call of its name too)
//   drop-before            the link drops; the call is not carried out
//   drop-after             the call is carried out, then the link drops
//   garble                 carried out, its answer arrives damaged
//   lose                   carried out, its answer never arrives
//   slow                   its answer comes Param ms late
//   silence                from this call on nothing is carried out and
//                          every call waits for the library's time-out
enum class TCallFaultKind { None, Refuse, RefuseAlways, DropBefore, DropAfter, Garble, Lose, Slow, Silence };

struct TCallFault {
    TCallFaultKind Kind = TCallFaultKind::None;
    int Param = 0;
};

class TCallFaults
{
public:
    // The fault due at this call of Call (which it counts).
    TCallFault Next(const std::string& Setting, const std::string& Call);

private:
    struct TEntry {
        TCallFaultKind Kind;
        long At;
        int Param;
    };
    void Read(const std::string& Setting);

    std::string FSeen;
    bool FRead = false;
    long FCount = 0;
    std::vector<TEntry> FEntries;
    bool FSilent = false;
    std::map<std::string, int> FAlways;
};
