#pragma once

#include "capture/scan/SaneLibrary.h"

// The scanner library started (sane_init) for the life of the object and
// stopped (sane_exit) with it; devices opened through it must go first.
// Sessions of one library at the same time share one start: the library
// stops with the last of them, so a scan left stuck inside a backend keeps
// that backend loaded while later scans come and go. Main thread only.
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
