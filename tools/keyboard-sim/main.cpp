// Types codes on a simulated keyboard device, as a barcode scanner or an
// RFID reader attached as a keyboard does: see README.md.
#include "EvdevSimKeyboard.h"
#include "KeySteps.h"
#ifdef KALVETOR_HAVE_XTEST
#include "X11SimKeyboard.h"
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
const char* const Usage = "usage: kalvetor-keyboard-sim x11 NAME [options] [TEXT...]\n"
                          "       kalvetor-keyboard-sim evdev ROOT NODE [options] [TEXT...]\n"
                          "\n"
                          "Types each TEXT, then Return, on a keyboard device of its own: under X the\n"
                          "master NAME with its XTest slave \"NAME XTEST keyboard\" (DISPLAY names the\n"
                          "server); for evdev the node ROOT/dev/input/NODE (a pipe, NODE starting with\n"
                          "\"event\") with its entry under ROOT/sys/class/input. Without TEXT it types\n"
                          "each line of the standard input. After each text, once the reader has taken\n"
                          "its events (evdev) or the server has handled them (x11), it prints \"typed MS\",\n"
                          "the moment of the last key release in milliseconds since the epoch.\n"
                          "In TEXT, {NAME} presses and releases a key (ENTER TAB ESC SHIFT CTRL ALT\n"
                          "BACKSPACE KPENTER KP0..KP9), {+NAME} only presses, {-NAME} only releases.\n"
                          "\n"
                          "options:\n"
                          "  --gap-ms MS     time after each press and release (default 1.1: a 13-digit\n"
                          "                  EAN with Return in about 30 ms)\n"
                          "  --no-enter      no Return after each text\n"
    "  --pause-ms MS   pause between the TEXT arguments (default 300: a person\n"
    "                  scanning one item after another; a pause of 100 ms ends a code)\n"
                          "  --remove        unplug the device at the end\n"
                          "  --node PATH     (x11) the device's \"Device Node\" property, such as\n"
                          "                  /dev/input/event40; with --root its entry is written\n"
                          "                  under ROOT/sys/class/input as for evdev\n"
                          "  --root ROOT     (x11) where to write the entry of --node\n"
                          "  --name TEXT --vendor HEX --product HEX --serial TEXT --phys TEXT\n"
                          "                  the device's identity in its entry\n"
                          "  --replay FILE   (evdev) write a recorded input_event stream with its timing\n"
                          "  --wait S        (evdev) how long to wait for a reader (default 30)\n";

double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

struct TOptions {
    std::string Mode, Name, Root, Node;
    double GapMs = 1.1;
    double PauseMs = 300;
    bool Enter = true;
    bool Remove = false;
    std::string Replay;
    int Wait = 30;
    TSimIdentity Identity;
    std::vector<std::string> Texts;
};

TOptions Parse(int Argc, char** Argv)
{
    TOptions O;
    std::vector<std::string> Positional;
    for (int I = 1; I < Argc; ++I) {
        const std::string A = Argv[I];
        auto Value = [&]() -> std::string {
            if (I + 1 >= Argc)
                throw std::invalid_argument(A + " needs a value");
            return Argv[++I];
        };
        if (A == "--gap-ms")
            O.GapMs = std::stod(Value());
        else if (A == "--pause-ms")
            O.PauseMs = std::stod(Value());
        else if (A == "--no-enter")
            O.Enter = false;
        else if (A == "--remove")
            O.Remove = true;
        else if (A == "--node")
            O.Node = Value();
        else if (A == "--root")
            O.Root = Value();
        else if (A == "--name")
            O.Identity.Name = Value();
        else if (A == "--vendor")
            O.Identity.Vendor = std::stoi(Value(), nullptr, 16);
        else if (A == "--product")
            O.Identity.Product = std::stoi(Value(), nullptr, 16);
        else if (A == "--serial")
            O.Identity.Uniq = Value();
        else if (A == "--phys")
            O.Identity.Phys = Value();
        else if (A == "--replay")
            O.Replay = Value();
        else if (A == "--wait")
            O.Wait = std::stoi(Value());
        else if (A == "-h" || A == "--help")
            throw std::invalid_argument("");
        else
            Positional.push_back(A);
    }
    if (Positional.empty())
        throw std::invalid_argument("");
    O.Mode = Positional[0];
    size_t Texts = 0;
    if (O.Mode == "x11" && Positional.size() >= 2) {
        O.Name = Positional[1];
        Texts = 2;
    } else if (O.Mode == "evdev" && Positional.size() >= 3) {
        O.Root = Positional[1];
        O.Node = Positional[2];
        Texts = 3;
        if (O.Node.rfind("event", 0) != 0)
            throw std::invalid_argument("an evdev NODE starts with \"event\"");
    } else {
        throw std::invalid_argument("");
    }
    O.Texts.assign(Positional.begin() + long(Texts), Positional.end());
    return O;
}

struct TDevice {
    std::function<void(const TKeyStep&)> Send;
    std::function<void()> Drain;
};

// Types Text, pacing the events; reports the moment the last key was
// released once the device's events have been taken.
void Type(const std::string& Text, const TOptions& O, const TDevice& Device)
{
    const auto Gap = std::chrono::duration<double, std::milli>(O.GapMs);
    auto Next = std::chrono::steady_clock::now();
    const std::vector<TKeyStep> Steps = StepsForText(Text, O.Enter);
    for (size_t I = 0; I < Steps.size(); ++I) {
        if (I > 0)
            std::this_thread::sleep_until(Next);
        Device.Send(Steps[I]);
        Next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(Gap);
    }
    const double Released = NowMs();
    Device.Drain();
    std::printf("typed %.3f\n", Released);
    std::fflush(stdout);
}
}

int main(int Argc, char** Argv)
{
    TOptions O;
    try {
        O = Parse(Argc, Argv);
    } catch (const std::exception& E) {
        if (*E.what())
            std::fprintf(stderr, "%s\n\n", E.what());
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        TDevice Device;
        std::function<void()> Remove;
        std::function<void(const std::string&)> Replay;
#ifdef KALVETOR_HAVE_XTEST
        std::unique_ptr<TX11SimKeyboard> X11;
#endif
        std::unique_ptr<TEvdevSimKeyboard> Evdev;
        if (O.Mode == "x11") {
#ifdef KALVETOR_HAVE_XTEST
            if (!O.Root.empty() && !O.Node.empty())
                WriteInputEntry(O.Root, O.Node, O.Identity);
            X11 = std::make_unique<TX11SimKeyboard>(O.Name, O.Node);
            Device = { [&](const TKeyStep& S) { X11->Send(S); }, [&] { X11->Drain(); } };
            Remove = [&] {
                X11->Remove();
                if (!O.Root.empty() && !O.Node.empty())
                    RemoveInputEntry(O.Root, O.Node);
            };
#else
            throw std::runtime_error("built without libXi/libXtst: no x11 mode");
#endif
        } else {
            Evdev = std::make_unique<TEvdevSimKeyboard>(O.Root, O.Node, O.Identity, O.Wait);
            Device = { [&](const TKeyStep& S) { Evdev->Send(S); }, [&] { Evdev->Drain(); } };
            Remove = [&] { Evdev->Remove(); };
            Replay = [&](const std::string& File) { Evdev->Replay(File); };
        }
        std::printf("ready\n");
        std::fflush(stdout);
        if (!O.Replay.empty()) {
            if (!Replay)
                throw std::invalid_argument("--replay needs the evdev mode");
            Replay(O.Replay);
            const double Released = NowMs();
            Device.Drain();
            std::printf("typed %.3f\n", Released);
            std::fflush(stdout);
        } else if (!O.Texts.empty()) {
            for (size_t I = 0; I < O.Texts.size(); ++I) {
                if (I > 0)
                    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(O.PauseMs));
                Type(O.Texts[I], O, Device);
            }
        } else {
            for (std::string Line; std::getline(std::cin, Line);)
                Type(Line, O, Device);
        }
        if (O.Remove)
            Remove();
    } catch (const std::exception& E) {
        std::fprintf(stderr, "kalvetor-keyboard-sim: %s\n", E.what());
        return 1;
    }
    return 0;
}
