/*
 * Simulates the card reader. Setup calls succeed or fail as the environment orders, and each read
 * hands a result list to the done callback from a worker thread. One mutex guards the callback
 * pointers and the created flag. Each callback is copied out under the lock and then called
 * outside it, so a callback may call the setters without deadlock. Read settles the code and the
 * items on the caller's thread, joins any earlier worker and starts a new one, so at most one
 * delivery is under way at a time.
 */
#include "SimReader.h"

#include "SimOrders.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
// The result list handed to the done callback; it frees itself when the
// last reference goes.
struct TSimList : TComboOcrList {
    // The count starts at 1 for the worker's own reference. The done callback has to AddRef the
    // list to keep it past its own return.
    std::atomic<uint32_t> References{1};
    std::vector<std::u16string> Items;

    // SimListTable is attached only to TSimList objects, so this downcast holds for every list
    // these functions receive.
    static TSimList* Of(TComboOcrList* List) { return static_cast<TSimList*>(List); }

    // No further interface is offered: the out pointer is cleared and the failure code is
    // returned.
    static int32_t QueryInterface(TComboOcrList*, const void*, void** Object)
    {
        if (Object)
            *Object = nullptr;
        return static_cast<int32_t>(0x80004002); // no such interface
    }
    static uint32_t AddRef(TComboOcrList* List) { return ++Of(List)->References; }
    static uint32_t Release(TComboOcrList* List)
    {
        // At zero the object deletes itself. Left is read before the delete, so it can still be
        // returned.
        const uint32_t Left = --Of(List)->References;
        if (Left == 0)
            delete Of(List);
        return Left;
    }
    static int32_t Count(TComboOcrList* List) { return static_cast<int32_t>(Of(List)->Items.size()); }
    static const char16_t* Get(TComboOcrList* List, int32_t Index)
    {
        const auto& Items = Of(List)->Items;
        // An index out of range gives null. The returned pointer stays valid only while the list
        // lives.
        return Index >= 0 && static_cast<std::size_t>(Index) < Items.size() ? Items[Index].c_str() : nullptr;
    }
};

// Aggregate initialization is positional, so this order has to follow the order of the fields in
// TComboOcrListTable.
const TComboOcrListTable SimListTable{&TSimList::QueryInterface, &TSimList::AddRef, &TSimList::Release,
                                      &TSimList::Count, &TSimList::Get};

// Fields of a sample identity card, read when no fields file is at hand.
const std::vector<std::u16string> SampleFields{u"NAZWISKO=KOWALSKA", u"IMIONA=ANNA MARIA",
                                               u"NR_DOKUMENTU=ABC123456", u"DATA_URODZENIA=1985-03-14"};

// Reverses Utf16 for display. A high surrogate followed by another unit is joined with it: 0xD83D
// 0xDE00 gives U+1F600, which is written as four bytes.
std::string Utf8(const std::u16string& Text)
{
    std::string Result;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        char32_t Code = Text[I];
        if (Code >= 0xD800 && Code < 0xDC00 && I + 1 < Text.size())
            Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[++I] - 0xDC00);
        if (Code < 0x80) {
            Result += static_cast<char>(Code);
        } else if (Code < 0x800) {
            Result += static_cast<char>(0xC0 | (Code >> 6));
            Result += static_cast<char>(0x80 | (Code & 0x3F));
        } else if (Code < 0x10000) {
            Result += static_cast<char>(0xE0 | (Code >> 12));
            Result += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
            Result += static_cast<char>(0x80 | (Code & 0x3F));
        } else {
            Result += static_cast<char>(0xF0 | (Code >> 18));
            Result += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
            Result += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
            Result += static_cast<char>(0x80 | (Code & 0x3F));
        }
    }
    return Result;
}

// What the reader did, for a person watching the program's output.
void Show(const std::string& Text)
{
    std::fprintf(stderr, "[comboOcr stand-in] %s\n", Text.c_str());
}
}

TSimReader& SimReader()
{
    // Created on first use and destroyed at exit, where the destructor joins any worker that is
    // still running.
    static TSimReader Reader;
    return Reader;
}

TSimReader::~TSimReader()
{
    JoinWorker();
}

void TSimReader::SetLogProc(TComboOcrTextProc Proc, void* Context)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FLogProc = Proc;
    FLogContext = Context;
}

void TSimReader::SetStatusProc(TComboOcrTextProc Proc, void* Context)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FStatusProc = Proc;
    FStatusContext = Context;
}

void TSimReader::SetDoneProc(TComboOcrDoneProc Proc, void* Context)
{
    std::lock_guard<std::mutex> Guard(FLock);
    FDoneProc = Proc;
    FDoneContext = Context;
}

void TSimReader::Log(const std::string& Text)
{
    TComboOcrTextProc Proc;
    void* Context;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        Proc = FLogProc;
        Context = FLogContext;
    }
    // Every message also goes to stderr, whether or not a callback is set. The UTF-16 copy handed
    // to the callback lives only until the call returns.
    Show(Text);
    if (Proc)
        Proc(Context, Utf16(Text).c_str());
}

void TSimReader::Status(const std::string& Text)
{
    TComboOcrTextProc Proc;
    void* Context;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        Proc = FStatusProc;
        Context = FStatusContext;
    }
    Show("status: " + Text);
    if (Proc)
        Proc(Context, Utf16(Text).c_str());
}

void TSimReader::Deliver(int Code, bool Flag, TComboOcrList* List)
{
    TComboOcrDoneProc Proc;
    void* Context;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        Proc = FDoneProc;
        Context = FDoneContext;
    }
    if (Proc)
        Proc(Context, Code, Flag, List);
}

bool TSimReader::Create()
{
    // A failed create also clears the created flag, so every later read delivers code -1 until a
    // create succeeds.
    const int Failure = TSimOrders::FromEnvironment().FailureOf("create");
    {
        std::lock_guard<std::mutex> Guard(FLock);
        FCreated = Failure == 0;
    }
    if (Failure) {
        Status("create failed, code " + std::to_string(Failure));
        return false;
    }
    Log("create");
    return true;
}

bool TSimReader::InitDevice()
{
    if (const int Failure = TSimOrders::FromEnvironment().FailureOf("initdevice")) {
        Status("initdevice failed, code " + std::to_string(Failure));
        return false;
    }
    Log("initdevice");
    return true;
}

bool TSimReader::IsDeviceConnected()
{
    if (const int Failure = TSimOrders::FromEnvironment().FailureOf("isdeviceconnected")) {
        Status("device not connected, code " + std::to_string(Failure));
        return false;
    }
    Status("device connected");
    return true;
}

void TSimReader::Start()
{
    Status("started");
}

void TSimReader::Read()
{
    // Orders and fields are taken now, on the caller's thread; the worker
    // only delivers them.
    const TSimOrders Orders = TSimOrders::FromEnvironment();
    // Code precedence: a reader that is not created gives -1 over any ordered read failure. An
    // unreadable fields file gives 2 only when COMBOOCR_SIM_FIELDS names it; otherwise the
    // built-in sample fields are used.
    int Code = Orders.FailureOf("read");
    std::vector<std::u16string> Items;
    bool Created;
    {
        std::lock_guard<std::mutex> Guard(FLock);
        Created = FCreated;
    }
    if (!Created) {
        Code = -1;
    } else if (Code == 0 && !ReadFieldsFile(Orders.FieldsPath, Items)) {
        if (std::getenv("COMBOOCR_SIM_FIELDS"))
            Code = 2;
        else
            Items = SampleFields;
    }

    // Waits for the previous delivery first. Read therefore must not be called from the done
    // callback, because the worker would then be joining itself.
    JoinWorker();
    // The lambda owns its own Items. It captures this, which the destructor and Finalize cover by
    // joining the worker.
    FWorker = std::thread([this, Code, Items = std::move(Items)]() mutable {
        // The time a document takes to pass the reader.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (Code == -1) {
            Log("read: the device is not created");
        } else if (Code != 0) {
            Log("read failed, code " + std::to_string(Code));
        } else {
            Log("read " + std::to_string(Items.size()) + " fields");
            for (const auto& Item : Items)
                Show("  " + Utf8(Item));
        }
        // A list is delivered even on failure, empty in that case, so the callback never receives
        // null.
        auto* List = new TSimList;
        List->Table = &SimListTable;
        if (Code == 0)
            List->Items = std::move(Items);
        // The flag is true only when the code is 0.
        Deliver(Code, Code == 0, List);
        // Drops the worker's reference, so the list survives only if the callback took a reference
        // of its own.
        TSimList::Release(List);
    });
}

void TSimReader::Finalize()
{
    JoinWorker();
    // After this, a later Read still starts a worker. With no done callback set, its list is
    // released unseen, and with the created flag cleared its code is -1.
    std::lock_guard<std::mutex> Guard(FLock);
    FLogProc = FStatusProc = nullptr;
    FDoneProc = nullptr;
    FLogContext = FStatusContext = FDoneContext = nullptr;
    FCreated = false;
}

void TSimReader::JoinWorker()
{
    // A started thread stays joinable until it is joined, so a second call does nothing.
    if (FWorker.joinable())
        FWorker.join();
}
