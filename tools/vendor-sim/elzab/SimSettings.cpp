/*
 * Reads the simulator's settings from environment variables anew at each call, and appends text to
 * files or to stderr. The only state kept between calls is InjectedFault's count of failures per
 * call name, which is cleared whenever the text of the fail setting changes.
 */
#include "SimSettings.h"
#include "../common/SplitText.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {
// An unset variable and one set to an empty value both give an empty string; only FixedClock tells
// the two apart.
std::string Env(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value ? Value : "";
}

// Accepts a text only when stoi consumes all of it: "12" gives 12, while "12x", an empty text or a
// value beyond the range of int give no value.
std::optional<int> ToInt(const std::string& Text)
{
    try {
        size_t Used = 0;
        const int Value = std::stoi(Text, &Used);
        if (Used == Text.size())
            return Value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}
}

// The counter belongs to the call name, not to an entry: with "X:5:1,X:6:2" the first call of X
// fails with 5, the second skips the spent first entry and fails with 6, and the third succeeds.
// An entry whose code is not a whole number is skipped.
std::optional<int> InjectedFault(const std::string& Call)
{
    // Failures so far per call; they count again when the setting changes.
    static std::string Seen;
    static std::map<std::string, int> Failed;
    const std::string Setting = Env("KALVETOR_ELZAB_FAIL");
    if (Setting != Seen) {
        Seen = Setting;
        Failed.clear();
    }
    for (const std::string& Entry : SplitText(Setting, ',')) {
        const std::vector<std::string> Parts = SplitText(Entry, ':');
        if (Parts.size() < 2 || Parts[0] != Call)
            continue;
        const std::optional<int> Code = ToInt(Parts[1]);
        const std::optional<int> Times = Parts.size() > 2 ? ToInt(Parts[2]) : std::nullopt;
        if (!Code || (Times && Failed[Call] >= *Times))
            continue;
        ++Failed[Call];
        return Code;
    }
    return std::nullopt;
}

std::string FaultSetting()
{
    return Env("KALVETOR_ELZAB_FAULT");
}

int TimeoutMs()
{
    // An unset or non-numeric value falls back to 5000 milliseconds.
    return ToInt(Env("KALVETOR_ELZAB_TIMEOUT_MS")).value_or(5000);
}

std::array<std::int32_t, 8> VatValues()
{
    std::array<std::int32_t, 8> Values{1, 2300, 800, 500, 0, 0, 0, 0};
    const std::vector<std::string> Parts = SplitText(Env("KALVETOR_ELZAB_VAT"), ',');
    // Each part replaces the value at its position, a part that is not a whole number gives 0, and
    // parts past the eighth are ignored.
    for (size_t I = 0; I < Parts.size() && I < Values.size(); ++I)
        Values[I] = ToInt(Parts[I]).value_or(0);
    return Values;
}

std::string DeviceNameSetting()
{
    return Env("KALVETOR_ELZAB_DEVICE");
}

std::array<int, 2> DeviceTypeSetting()
{
    std::array<int, 2> Type{29, 0};
    const std::vector<std::string> Parts = SplitText(Env("KALVETOR_ELZAB_TYPE"), ',');
    // Same scheme as VatValues, with two slots: model, then variant.
    for (size_t I = 0; I < Parts.size() && I < Type.size(); ++I)
        Type[I] = ToInt(Parts[I]).value_or(0);
    return Type;
}

std::optional<std::string> FixedClock()
{
    // A variable that is set but empty is kept as an empty clock text.
    if (!std::getenv("KALVETOR_ELZAB_CLOCK"))
        return std::nullopt;
    return Env("KALVETOR_ELZAB_CLOCK");
}

std::string PaperPath() { return Env("KALVETOR_ELZAB_PAPER"); }
std::string JournalPath() { return Env("KALVETOR_ELZAB_JOURNAL"); }
std::string StatePath() { return Env("KALVETOR_ELZAB_STATE"); }

void AppendTo(const std::string& Path, const std::string& Text)
{
    // Each call opens and closes the file, so every line is on disk before the next call. A file
    // that cannot be opened drops the text without any error, and stderr is flushed instead of
    // closed.
    std::FILE* File = Path.empty() ? stderr : std::fopen(Path.c_str(), "a");
    if (!File)
        return;
    std::fputs(Text.c_str(), File);
    if (File == stderr)
        std::fflush(File);
    else
        std::fclose(File);
}
