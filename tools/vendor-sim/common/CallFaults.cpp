/*
 * Turns a fault setting into a schedule and counts calls against it. Next reads the setting again
 * whenever its text changes, which also resets the count. It then returns the first entry due at
 * the current count. Silence and refuse-always leave state that later calls also see.
 */
#include "CallFaults.h"
#include "SplitText.h"

#include <cstdlib>

namespace
{
struct TKindName {
    TCallFaultKind Kind;
    const char* Name;
    int Param;
};

const TKindName Kinds[] = {
    { TCallFaultKind::Refuse, "refuse", 4 },
    { TCallFaultKind::RefuseAlways, "refuse-always", 4 },
    { TCallFaultKind::DropBefore, "drop-before", 0 },
    { TCallFaultKind::DropAfter, "drop-after", 0 },
    { TCallFaultKind::Garble, "garble", 0 },
    { TCallFaultKind::Lose, "lose", 0 },
    { TCallFaultKind::Slow, "slow", 1000 },
    { TCallFaultKind::Silence, "silence", 0 },
};

}

void TCallFaults::Read(const std::string& Setting)
{
    FSeen = Setting;
    FRead = true;
    FCount = 0;
    FEntries.clear();
    FSilent = false;
    FAlways.clear();
    for (const std::string& Entry : SplitText(Setting, ',')) {
        const std::vector<std::string> Parts = SplitText(Entry, ':');
        if (Parts.size() < 2)
            continue;
        // Unknown kinds and entries whose N is not a positive number are dropped. A missing Param
        // takes the kind's default, so "slow:5" waits 1000 ms.
        for (const TKindName& K : Kinds) {
            if (Parts[0] != K.Name)
                continue;
            const long At = std::atol(Parts[1].c_str());
            const int Param = Parts.size() > 2 ? std::atoi(Parts[2].c_str()) : K.Param;
            if (At > 0)
                FEntries.push_back({ K.Kind, At, Param });
        }
    }
}

TCallFault TCallFaults::Next(const std::string& Setting, const std::string& Call)
{
    if (!FRead || Setting != FSeen)
        Read(Setting);
    ++FCount;
    if (FSilent)
        return { TCallFaultKind::Silence, 0 };
    for (const TEntry& E : FEntries) {
        if (E.At != FCount)
            continue;
        if (E.Kind == TCallFaultKind::Silence)
            FSilent = true;
        if (E.Kind == TCallFaultKind::RefuseAlways)
            FAlways[Call] = E.Param;
        return { E.Kind, E.Param };
    }
    // After "refuse-always:3:7" strikes a call named X, each later X is refused with 7 unless
    // another entry is due at that count.
    const auto Always = FAlways.find(Call);
    if (Always != FAlways.end())
        return { TCallFaultKind::Refuse, Always->second };
    return {};
}
