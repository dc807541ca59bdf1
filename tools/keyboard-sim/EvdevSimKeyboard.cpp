#include "EvdevSimKeyboard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/input.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
input_event Record(int Type, int Code, int Value)
{
    input_event E {};
    timeval Now {};
    gettimeofday(&Now, nullptr);
    E.input_event_sec = Now.tv_sec;
    E.input_event_usec = Now.tv_usec;
    E.type = static_cast<__u16>(Type);
    E.code = static_cast<__u16>(Code);
    E.value = Value;
    return E;
}
}

TEvdevSimKeyboard::TEvdevSimKeyboard(
    const std::string& Root, const std::string& Node, const TSimIdentity& Identity, int WaitSeconds)
    : FRoot(Root)
    , FNode(Node)
    , FNodePath((fs::path(Root) / "dev/input" / Node).string())
    , FWaitSeconds(WaitSeconds)
{
    // A reader that goes away must not end the simulator.
    std::signal(SIGPIPE, SIG_IGN);
    // The entry first: whoever sees the node appear finds its facts.
    WriteInputEntry(Root, Node, Identity);
    fs::create_directories(fs::path(FNodePath).parent_path());
    if (mkfifo(FNodePath.c_str(), 0600) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + FNodePath + ": " + std::strerror(errno));
    OpenWriter();
}

TEvdevSimKeyboard::~TEvdevSimKeyboard()
{
    if (FFd >= 0)
        close(FFd);
}

void TEvdevSimKeyboard::OpenWriter()
{
    if (FFd >= 0)
        close(FFd);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(FWaitSeconds);
    for (;;) {
        // Without a reader a pipe refuses a non-blocking writer (ENXIO).
        FFd = open(FNodePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (FFd >= 0)
            break;
        if (errno != ENXIO || std::chrono::steady_clock::now() > Deadline)
            throw std::runtime_error(
                "no reader opened " + FNodePath + " within " + std::to_string(FWaitSeconds) + " s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fcntl(FFd, F_SETFL, fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
}

void TEvdevSimKeyboard::Write(const void* Data, size_t Size)
{
    // Whole reports at once: a pipe keeps writes of up to PIPE_BUF together.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        if (write(FFd, Data, Size) == ssize_t(Size))
            return;
        if (errno != EPIPE)
            break;
        OpenWriter(); // the reader reopened the node
    }
    throw std::runtime_error("cannot write to " + FNodePath + ": " + std::strerror(errno));
}

void TEvdevSimKeyboard::Send(const TKeyStep& Step)
{
    const input_event Report[] = {
        Record(EV_MSC, MSC_SCAN, 0x70000 | Step.Key.HidUsage),
        Record(EV_KEY, Step.Key.Evdev, Step.Down ? 1 : 0),
        Record(EV_SYN, SYN_REPORT, 0),
    };
    Write(Report, sizeof Report);
}

void TEvdevSimKeyboard::Replay(const std::string& File)
{
    std::ifstream In(File, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + File);
    std::vector<input_event> Events;
    input_event E;
    while (In.read(reinterpret_cast<char*>(&E), sizeof E))
        Events.push_back(E);
    const auto Start = std::chrono::steady_clock::now();
    const auto Stamp = [](const input_event& R) {
        return std::chrono::microseconds(R.input_event_sec * 1000000LL + R.input_event_usec);
    };
    for (size_t I = 0; I < Events.size(); ++I) {
        if (I > 0)
            std::this_thread::sleep_until(Start + (Stamp(Events[I]) - Stamp(Events[0])));
        Write(&Events[I], sizeof Events[I]);
    }
}

void TEvdevSimKeyboard::Drain()
{
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int Pending = 0;
    while (ioctl(FFd, FIONREAD, &Pending) == 0 && Pending > 0 && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void TEvdevSimKeyboard::Remove()
{
    if (FFd >= 0)
        close(FFd);
    FFd = -1;
    fs::remove(FNodePath);
    RemoveInputEntry(FRoot, FNode);
}
