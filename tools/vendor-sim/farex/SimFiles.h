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

void SimJournal(const std::string& Line);
void SimPrint(const std::vector<std::string>& Lines);

std::map<std::string, std::string> SimLoadState();
void SimSaveState(const std::map<std::string, std::string>& State);
