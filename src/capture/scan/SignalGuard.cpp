/*
 * Records the SIGTERM and SIGINT actions at construction and reinstalls them in Restore.
 */
#include "capture/scan/SignalGuard.h"

TSignalGuard::TSignalGuard()
{
    sigaction(SIGTERM, nullptr, &FTerm);
    sigaction(SIGINT, nullptr, &FInt);
}

void TSignalGuard::Restore() const
{
    sigaction(SIGTERM, &FTerm, nullptr);
    sigaction(SIGINT, &FInt, nullptr);
}
