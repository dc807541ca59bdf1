// One scanner with a feeder whose pages can stop arriving (README.md).
#include <sane/sane.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Each page is a Side by Side grey image of 8-bit samples, which is 4096 bytes.
constexpr int Side = 64;

// Pages, StallPage and Deaf are set from the environment at open. A StallPage of 0 never matches,
// because pages count from 1.
struct TScanner {
    int Pages = 3;
    int StallPage = 0;
    bool Deaf = false;
    int Page = 0; // the page under way, from 1
    int Sent = 0; // bytes of it sent
    bool Cancelled = false;
};

std::mutex Lock;
std::condition_variable Woken;
// Set by sane_sim_release and never cleared, so once it is set every later stall ends at once.
bool Released = false;
TScanner Scanner;
// Only one handle may be open at a time, and that handle is the address of the single Scanner.
bool Open = false;

int EnvNumber(const char* Name, int Default)
{
    const char* Text = std::getenv(Name);
    return Text && *Text ? std::atoi(Text) : Default;
}

const SANE_Device Device { "sim:0", "Kalvetor", "stand-in", "sheetfed scanner" };
const SANE_Device* DeviceList[] = { &Device, nullptr };
const SANE_Option_Descriptor OptionCount { "", "Number of options", "", SANE_TYPE_INT, SANE_UNIT_NONE,
    sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, { nullptr } };
}

SIM_EXPORT SANE_Status sane_init(SANE_Int* Version, SANE_Auth_Callback)
{
    if (Version)
        *Version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

SIM_EXPORT void sane_exit() { }

SIM_EXPORT SANE_Status sane_get_devices(const SANE_Device*** List, SANE_Bool)
{
    *List = DeviceList;
    return SANE_STATUS_GOOD;
}

SIM_EXPORT SANE_Status sane_open(SANE_String_Const Name, SANE_Handle* Handle)
{
    // A null or empty name picks the one device.
    if (Name && *Name && std::strcmp(Name, Device.name) != 0)
        return SANE_STATUS_INVAL;
    std::lock_guard<std::mutex> Guard(Lock);
    if (Open)
        return SANE_STATUS_DEVICE_BUSY;
    // Reopening resets Page to 0, so each open feeds its pages from the start again.
    Scanner = TScanner { EnvNumber("SANE_SIM_PAGES", 3), EnvNumber("SANE_SIM_STALL_PAGE", 0),
        EnvNumber("SANE_SIM_STALL_DEAF", 0) != 0 };
    Open = true;
    *Handle = &Scanner;
    return SANE_STATUS_GOOD;
}

SIM_EXPORT void sane_close(SANE_Handle)
{
    std::lock_guard<std::mutex> Guard(Lock);
    Open = false;
}

SIM_EXPORT const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int Option)
{
    // Option 0 is the only option, and its value is 1, so callers see no settable options.
    return Option == 0 ? &OptionCount : nullptr;
}

SIM_EXPORT SANE_Status sane_control_option(
    SANE_Handle, SANE_Int Option, SANE_Action Action, void* Value, SANE_Int*)
{
    if (Option != 0 || Action != SANE_ACTION_GET_VALUE)
        return SANE_STATUS_INVAL;
    *static_cast<SANE_Word*>(Value) = 1;
    return SANE_STATUS_GOOD;
}

SIM_EXPORT SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* P)
{
    *P = { SANE_FRAME_GRAY, SANE_TRUE, Side, Side, Side, 8 };
    return SANE_STATUS_GOOD;
}

SIM_EXPORT SANE_Status sane_start(SANE_Handle)
{
    std::lock_guard<std::mutex> Guard(Lock);
    // With Pages at 3, the fourth start answers that there are no documents, which ends the batch.
    if (Scanner.Page >= Scanner.Pages)
        return SANE_STATUS_NO_DOCS;
    ++Scanner.Page;
    Scanner.Sent = 0;
    Scanner.Cancelled = false;
    return SANE_STATUS_GOOD;
}

SIM_EXPORT SANE_Status sane_read(SANE_Handle, SANE_Byte* Data, SANE_Int MaxLength, SANE_Int* Length)
{
    std::unique_lock<std::mutex> Guard(Lock);
    *Length = 0;
    // A stall blocks here, and the wait releases the lock while it blocks. It ends on release, or
    // on cancel unless Deaf is set, and always answers cancelled. Later reads of the same page
    // return the same way.
    if (Scanner.Page == Scanner.StallPage) {
        Woken.wait(Guard, [] { return Released || (Scanner.Cancelled && !Scanner.Deaf); });
        return SANE_STATUS_CANCELLED;
    }
    if (Scanner.Cancelled)
        return SANE_STATUS_CANCELLED;
    // Data goes out in pieces of at most MaxLength bytes until all 4096 are sent, after which
    // reads answer EOF.
    const int Left = Side * Side - Scanner.Sent;
    if (Left == 0)
        return SANE_STATUS_EOF;
    const int Count = std::min(Left, MaxLength);
    // Each page is one flat grey of Page * 40 mod 256: page 1 gives 40, page 2 gives 80 and page 7
    // gives 24.
    std::memset(Data, (Scanner.Page * 40) & 0xFF, Count);
    Scanner.Sent += Count;
    *Length = Count;
    return SANE_STATUS_GOOD;
}

SIM_EXPORT void sane_cancel(SANE_Handle)
{
    std::lock_guard<std::mutex> Guard(Lock);
    // Wakes a stalled read, but the stall of a Deaf scanner ignores this.
    Scanner.Cancelled = true;
    Woken.notify_all();
}

SIM_EXPORT SANE_String_Const sane_strstatus(SANE_Status Status)
{
    return Status == SANE_STATUS_CANCELLED ? "Operation was cancelled" : "Error";
}

// Ends every stall, deaf ones included: a test lets its stuck reader go.
SIM_EXPORT void sane_sim_release()
{
    std::lock_guard<std::mutex> Guard(Lock);
    Released = true;
    Woken.notify_all();
}
