#pragma once

#include <csignal>

// Keeps the process's handlers of the stop signals (SIGTERM, SIGINT) across
// code that resets them: scanner backends that run their reader as a thread
// set SIGTERM back to its default for the whole process, after which a
// normal stop request would end the program without closing its window.
class TSignalGuard {
public:
    TSignalGuard();
    // Puts the handlers back.
    ~TSignalGuard() { Restore(); }

    TSignalGuard(const TSignalGuard&) = delete;
    TSignalGuard& operator=(const TSignalGuard&) = delete;

    // Puts back the handlers seen at construction.
    void Restore() const;

private:
    struct sigaction FTerm;
    struct sigaction FInt;
};
