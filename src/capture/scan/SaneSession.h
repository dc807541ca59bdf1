#pragma once

#include "capture/scan/SaneLibrary.h"

// The scanner library started (sane_init) for the life of the object and
// stopped (sane_exit) with it; devices opened through it must go first.
class TSaneSession
{
public:
    // Raises Exception when the library does not start.
    explicit TSaneSession(const TSaneLibrary& Library);
    ~TSaneSession();

    TSaneSession(const TSaneSession&) = delete;
    TSaneSession& operator=(const TSaneSession&) = delete;

    const TSaneLibrary& Library() const { return FLibrary; }

private:
    const TSaneLibrary& FLibrary;
};
