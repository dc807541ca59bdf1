/*
 * Keeps the simulated printer's control, journal, paper and state files together in one folder and
 * reads or writes them line by line. Every control query reads the control file again in full, so
 * an edit takes effect at the next call without reloading the library. Only the per-rule failure
 * counts are held in memory. The state file is a key=value map that is loaded whole and saved
 * whole through a temporary file and a rename.
 */
#include "SimFiles.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>

namespace {
// Joins a bare file name to the folder SimFolder picks, and that folder is looked up again on
// every call.
std::string PathOf(const char* Name)
{
    return SimFolder() + "/" + Name;
}

// A missing or unreadable file yields an empty list, so every reader below treats an absent
// control file as no orders. A trailing CR is stripped so that files saved with CRLF line ends
// match the same words and prefixes.
std::vector<std::string> ReadLines(const std::string& Path)
{
    std::vector<std::string> Lines;
    std::ifstream In(Path);
    for (std::string Line; std::getline(In, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Lines.push_back(Line);
    }
    return Lines;
}

void AppendLines(const std::string& Path, const std::vector<std::string>& Lines)
{
    // Append mode keeps all earlier journal and paper lines, and the file is created when it is
    // absent.
    std::ofstream Out(Path, std::ios::app);
    for (const std::string& Line : Lines)
        Out << Line << '\n';
}

// Calls already failed per counted rule (keyed by the rule's text).
std::map<std::string, int>& UsedCounts()
{
    // The map lives as long as the library stays loaded, so a reload resets every count.
    static std::map<std::string, int> Counts;
    return Counts;
}
}

std::string SimFolder()
{
    // A variable that is set but empty falls through to the library's own folder.
    if (const char* Dir = std::getenv("FPRNUSER_SIM_DIR"); Dir && *Dir)
        return Dir;
    Dl_info Info{};
    // dladdr on a function of this library gives the path of the shared object it was loaded from.
    // If dladdr fails, or that path has no slash, the current folder is used.
    if (dladdr(reinterpret_cast<void*>(&SimFolder), &Info) && Info.dli_fname) {
        const std::string Path = Info.dli_fname;
        const auto Slash = Path.rfind('/');
        if (Slash != std::string::npos)
            return Path.substr(0, Slash);
    }
    return ".";
}

std::optional<TSimFailure> SimFailureFor(const std::string& Entry)
{
    for (const std::string& Line : ReadLines(PathOf("fprnuser-sim.ctl"))) {
        std::istringstream In(Line);
        std::string Word, Name;
        TSimFailure Failure;
        // The first three words must parse, so a line whose P0 is not a number is skipped. The
        // first matching line wins, whether it names Entry or is the wildcard, so the order of the
        // lines decides between them.
        if (!(In >> Word >> Name >> Failure.P0) || Word != "fail" || (Name != Entry && Name != "*"))
            continue;
        // Trailing fields that are missing leave P1, Times and the details at zero.
        In >> Failure.P1;
        int Times = 0;
        In >> Times;
        for (std::int32_t& Detail : Failure.Detail)
            In >> Detail;
        // A Times of 0, or none given, fails every call. With Times 2, the first two matching
        // calls fail and the third moves on to later lines. The count is keyed by the whole line
        // text, so editing the line starts a new count.
        if (Times > 0) {
            int& Used = UsedCounts()[Line];
            if (Used >= Times)
                continue;
            ++Used;
        }
        return Failure;
    }
    return std::nullopt;
}

std::optional<std::string> SimAnswerFor(const std::string& Entry)
{
    // The trailing space stops entry abc from matching a line for abcd. The rest of the first
    // matching line is returned as it stands, spaces included.
    const std::string Prefix = "answer " + Entry + " ";
    for (const std::string& Line : ReadLines(PathOf("fprnuser-sim.ctl"))) {
        if (Line.compare(0, Prefix.size(), Prefix) == 0)
            return Line.substr(Prefix.size());
    }
    return std::nullopt;
}

std::string SimFaultSetting()
{
    std::string Setting;
    for (const std::string& Line : ReadLines(PathOf("fprnuser-sim.ctl"))) {
        std::istringstream In(Line);
        std::string Word, Kind, At, Param;
        // The lines fault drop 3 and fault refuse 5 7 give drop:3,refuse:5:7.
        if (!(In >> Word >> Kind >> At) || Word != "fault")
            continue;
        In >> Param;
        Setting += (Setting.empty() ? "" : ",") + Kind + ":" + At + (Param.empty() ? "" : ":" + Param);
    }
    return Setting;
}

int SimTimeoutMs()
{
    for (const std::string& Line : ReadLines(PathOf("fprnuser-sim.ctl"))) {
        std::istringstream In(Line);
        std::string Word;
        int Ms = 0;
        // The first line whose first word is timeout and whose second word is a number wins;
        // without such a line the wait is 3000 ms.
        if (In >> Word >> Ms && Word == "timeout")
            return Ms;
    }
    return 3000;
}

void SimJournal(const std::string& Line)
{
    AppendLines(PathOf("fprnuser-calls.txt"), {Line});
}

void SimPrint(const std::vector<std::string>& Lines)
{
    AppendLines(PathOf("fprnuser-paper.txt"), Lines);
}

std::map<std::string, std::string> SimLoadState()
{
    std::map<std::string, std::string> State;
    // Each line splits at its first '=', so a value may itself contain '='. Lines without '=' are
    // dropped, and a repeated key keeps its last value.
    for (const std::string& Line : ReadLines(PathOf("fprnuser-state.txt"))) {
        const auto Eq = Line.find('=');
        if (Eq != std::string::npos)
            State[Line.substr(0, Eq)] = Line.substr(Eq + 1);
    }
    return State;
}

void SimSaveState(const std::map<std::string, std::string>& State)
{
    // Written whole and renamed into place, so a half-written state never
    // reaches the next load.
    const std::string Path = PathOf("fprnuser-state.txt");
    const std::string Temporary = Path + ".new";
    {
        std::ofstream Out(Temporary, std::ios::trunc);
        for (const auto& [Key, Value] : State)
            Out << Key << '=' << Value << '\n';
    }
    std::rename(Temporary.c_str(), Path.c_str());
}
