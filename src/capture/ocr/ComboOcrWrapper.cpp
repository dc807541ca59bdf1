#include "capture/ocr/ComboOcrWrapper.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <mutex>

// What the library holds as the callbacks' context. The destructor cuts it
// from the wrapper under the lock, so a callback running at that moment
// either posts before the wrapper goes (and the posted call is dropped with
// it) or finds no wrapper.
struct TComboOcrWrapper::TRelay {
    std::mutex Lock;
    TComboOcrWrapper* Target = nullptr;

    // Runs Raise(wrapper) later on the wrapper's thread.
    template <class TRaise>
    void Post(TRaise Raise)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        if (Target)
            QMetaObject::invokeMethod(
                Target, [Wrapper = Target, Raise = std::move(Raise)] { Raise(Wrapper); }, Qt::QueuedConnection);
    }
};

namespace {
QString FromLibrary(const char16_t* Text)
{
    return Text ? QString::fromUtf16(Text) : QString();
}

template <class TProc>
TProc Lookup(void* Handle, const char* Name)
{
    return reinterpret_cast<TProc>(dlsym(Handle, Name));
}
}

TComboOcrWrapper::TComboOcrWrapper(QObject* Parent) : QObject(Parent) {}

TComboOcrWrapper::~TComboOcrWrapper()
{
    if (FRelay) {
        std::lock_guard<std::mutex> Guard(FRelay->Lock);
        FRelay->Target = nullptr;
    }
    FLibHandle = nullptr;
    if (FFinalize) {
        FFinalize();
        delete FRelay;
    }
    // Without finalize the library may still call with the relay's address,
    // so the relay is left to it.
}

void TComboOcrWrapper::Load(const QString& Folder)
{
    if (FLibHandle)
        return;
    FCreated = false;
    const QString Path = QDir(Folder).filePath(QString::fromLatin1(ComboOcrLibraryName));
    emit OnLog(u"[LOAD LIBRARY] "_qs + Path);
    if (!QFileInfo::exists(Path)) {
        emit OnLog(Path + u" not found"_qs);
        return;
    }

    void* Handle = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        const QString Message = u"Couldn't load "_qs + Path;
        emit OnLog(Message);
        throw Exception(Message);
    }
    const auto SetOnStatusProc = Lookup<TComboOcrSetTextProc>(Handle, "setOnStatusProc");
    const auto SetOnLogProc = Lookup<TComboOcrSetTextProc>(Handle, "setOnLogProc");
    const auto SetOnDoneProc = Lookup<TComboOcrSetDoneProc>(Handle, "setOnDoneProc");
    if (!SetOnStatusProc || !SetOnLogProc || !SetOnDoneProc) {
        // Nothing of it was called, so it can go again.
        dlclose(Handle);
        const QString Message = u"Couldn't load "_qs + Path + u": the callback entry points are missing"_qs;
        emit OnLog(Message);
        throw Exception(Message);
    }

    FLibHandle = Handle;
    FCreate = Lookup<TComboOcrCreate>(Handle, "create");
    FStart = Lookup<TComboOcrStart>(Handle, "start");
    FInitDevice = Lookup<TComboOcrInitDevice>(Handle, "initdevice");
    FIsDeviceConnected = Lookup<TComboOcrIsDeviceConnected>(Handle, "isdeviceconnected");
    FRead = Lookup<TComboOcrRead>(Handle, "read");
    FFinalize = Lookup<TComboOcrFinalize>(Handle, "finalize");
    FSetOnLogProc = SetOnLogProc;
    FSetOnStatusProc = SetOnStatusProc;
    FSetOnDoneProc = SetOnDoneProc;

    FRelay = new TRelay;
    FRelay->Target = this;
    FSetOnStatusProc(&TComboOcrWrapper::StatusProc, FRelay);
    FSetOnLogProc(&TComboOcrWrapper::LogProc, FRelay);
    FSetOnDoneProc(&TComboOcrWrapper::DoneProc, FRelay);
}

void TComboOcrWrapper::CreateDevice()
{
    if (FCreate)
        FCreated = FCreate();
}

bool TComboOcrWrapper::InitDevice()
{
    return FInitDevice && FInitDevice();
}

bool TComboOcrWrapper::IsDeviceConnected()
{
    return FIsDeviceConnected && FIsDeviceConnected();
}

void TComboOcrWrapper::Start()
{
    if (FStart)
        FStart();
}

void TComboOcrWrapper::Read()
{
    if (!FCreated)
        CreateDevice();
    if (FRead)
        FRead();
}

void TComboOcrWrapper::LogProc(void* Context, const char16_t* Text)
{
    static_cast<TRelay*>(Context)->Post(
        [Line = FromLibrary(Text)](TComboOcrWrapper* Wrapper) { emit Wrapper->OnLog(Line); });
}

void TComboOcrWrapper::StatusProc(void* Context, const char16_t* Text)
{
    static_cast<TRelay*>(Context)->Post(
        [Line = FromLibrary(Text)](TComboOcrWrapper* Wrapper) { emit Wrapper->OnStatus(Line); });
}

void TComboOcrWrapper::DoneProc(void* Context, int32_t Code, bool Flag, TComboOcrList* List)
{
    // The list belongs to the library: its texts are copied while a
    // reference is held, and only the copy crosses to the wrapper's thread.
    QStringList Items;
    const TComboOcrListTable* Table = List ? List->Table : nullptr;
    if (Table && Table->AddRef && Table->Release && Table->Count && Table->Get) {
        Table->AddRef(List);
        const int32_t Count = Table->Count(List);
        for (int32_t I = 0; I < Count; ++I)
            Items << FromLibrary(Table->Get(List, I));
        Table->Release(List);
    }
    static_cast<TRelay*>(Context)->Post([Code, Flag, Items](TComboOcrWrapper* Wrapper) {
        emit Wrapper->OnDone(Code, Flag, Items);
    });
}
