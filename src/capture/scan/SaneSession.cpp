#include "capture/scan/SaneSession.h"

#include "core/Exception.h"

TSaneSession::TSaneSession(const TSaneLibrary& Library)
    : FLibrary(Library)
{
    SANE_Int Version = 0;
    const SANE_Status Status = FLibrary.Init(&Version, nullptr);
    if (Status != SANE_STATUS_GOOD)
        throw Exception(u"Nie można uruchomić obsługi skanerów: "_qs + FLibrary.StatusText(Status));
}

TSaneSession::~TSaneSession()
{
    FLibrary.Exit();
}
