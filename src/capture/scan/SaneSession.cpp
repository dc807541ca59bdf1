/*
 * Counts the live sessions of each library in a process-wide map: the first session of a library
 * calls Init, and the last one destroyed calls Exit.
 */
#include "capture/scan/SaneSession.h"

#include "core/Exception.h"

#include <map>

namespace {
// Sessions alive per library.
std::map<const TSaneLibrary*, int>& Sessions()
{
    static std::map<const TSaneLibrary*, int> Count;
    return Count;
}
}

TSaneSession::TSaneSession(const TSaneLibrary& Library)
    : FLibrary(Library)
{
    int& Count = Sessions()[&FLibrary];
    if (Count == 0) {
        SANE_Int Version = 0;
        const SANE_Status Status = FLibrary.Init(&Version, nullptr);
        // Throwing before the increment leaves the count at zero, so the next session tries Init
        // again.
        if (Status != SANE_STATUS_GOOD)
            throw Exception(u"Nie można uruchomić obsługi skanerów: "_qs + FLibrary.StatusText(Status));
    }
    ++Count;
}

TSaneSession::~TSaneSession()
{
    if (--Sessions()[&FLibrary] == 0)
        FLibrary.Exit();
}
