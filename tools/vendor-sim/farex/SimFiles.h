#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The files through which the stand-in printer talks to people and tests,
// all in one folder: FPRNUSER_SIM_DIR when set, else the library's own.
//   fprnuser-sim.ctl    control, read at every call:
//                         fail <entry|*> <P0> [<P1> [<times> [<P2> ... <P6>]]]
//                         (times 0: every call)
//                         answer <entry> <text>
//                         fault <kind> <N> [<param>]   a fault at the N-th
//                         call carried out from now (../common/CallFaults.h):
//                         a dropped link answers P0 -1, a lost answer -3, a
//                         damaged one comes as the answer text; a refusal
//                         is P0 -4 with P1 = param
//                         timeout <ms>   how long a silent printer keeps a
//                         call waiting (3000)
//   fprnuser-paper.txt  what the printer printed
//   fprnuser-calls.txt  every call carried out, with its arguments
//   fprnuser-state.txt  counters, cash and the open receipt, kept between loads
std::string SimFolder();

struct TSimFailure {
    std::int32_t P0 = 0;
    std::int32_t P1 = 0;
    std::int32_t Detail[5] = {};
};

// The failure the control file orders for this call of Entry, if any.
// A rule with a count fails that many calls while the library stays loaded.
std::optional<TSimFailure> SimFailureFor(const std::string& Entry);
// The answer text the control file puts in place of Entry's own.
std::optional<std::string> SimAnswerFor(const std::string& Entry);

// The fault lines as one CallFaults setting.
std::string SimFaultSetting();
int SimTimeoutMs();

void SimJournal(const std::string& Line);
void SimPrint(const std::vector<std::string>& Lines);

std::map<std::string, std::string> SimLoadState();
void SimSaveState(const std::map<std::string, std::string>& State);
