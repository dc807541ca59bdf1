/*
 * Loads a SANE library with dlopen and fills each entry point with dlsym. Open gives a new object
 * for any file, while System keeps one object for the system library for the whole process,
 * guarded by a mutex and tried again after each failure. StatusText turns statuses into messages
 * for the user, falling back to the library's own text.
 */
#include "capture/scan/SaneLibrary.h"

#include "core/Exception.h"

#include <QFile>
#include <dlfcn.h>
#include <mutex>

namespace {
const char* const SystemLibraryName = "libsane.so.1";

template <class TProc>
bool Lookup(void* Handle, const char* Name, TProc& Proc)
{
    // POSIX allows the void* from dlsym to be cast to the field's function-pointer type.
    Proc = reinterpret_cast<TProc>(dlsym(Handle, Name));
    return Proc != nullptr;
}
}

std::unique_ptr<TSaneLibrary> TSaneLibrary::Open(const QString& FileName)
{
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved dependencies fails
    // here and not in the middle of a scan; RTLD_LOCAL keeps its symbols out of later loads.
    void* Handle = dlopen(QFile::encodeName(FileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle)
        throw Exception(QString::fromLocal8Bit(dlerror()));
    // The constructor is private, so the object is made with new inside this member rather than
    // with std::make_unique.
    std::unique_ptr<TSaneLibrary> Library(new TSaneLibrary);
    TSaneLibrary& L = *Library;
    // The && chain stops at the first missing entry point and leaves the remaining pointers null.
    const bool Complete = Lookup(Handle, "sane_init", L.Init) && Lookup(Handle, "sane_exit", L.Exit)
        && Lookup(Handle, "sane_get_devices", L.GetDevices) && Lookup(Handle, "sane_open", L.OpenDevice)
        && Lookup(Handle, "sane_close", L.Close)
        && Lookup(Handle, "sane_get_option_descriptor", L.GetOptionDescriptor)
        && Lookup(Handle, "sane_control_option", L.ControlOption)
        && Lookup(Handle, "sane_get_parameters", L.GetParameters) && Lookup(Handle, "sane_start", L.Start)
        && Lookup(Handle, "sane_read", L.Read) && Lookup(Handle, "sane_cancel", L.Cancel)
        && Lookup(Handle, "sane_strstatus", L.StrStatus);
    if (!Complete) {
        // Nothing of it has run yet, so it can go again.
        dlclose(Handle);
        throw Exception(FileName + u": not a SANE library (entry points missing)"_qs);
    }
    // A library that was used stays loaded (see System).
    return Library;
}

const TSaneLibrary* TSaneLibrary::System(QString* Error)
{
    static std::mutex Lock;
    static std::unique_ptr<TSaneLibrary> Loaded;
    // The lock covers both the check and the load, so callers on two threads at once load the
    // library only once.
    std::lock_guard<std::mutex> Guard(Lock);
    if (!Loaded) {
        try {
            // Loaded is set only on success; after a throw it stays null, so the next call tries
            // again.
            Loaded = Open(QString::fromLatin1(SystemLibraryName));
        } catch (const Exception& E) {
            if (Error)
                *Error = E.Message();
            return nullptr;
        }
    }
    return Loaded.get();
}

QString TSaneLibrary::StatusText(SANE_Status Status) const
{
    switch (Status) {
    case SANE_STATUS_DEVICE_BUSY:
        return u"Skaner jest zajęty."_qs;
    case SANE_STATUS_JAMMED:
        return u"Papier zaciął się w podajniku skanera."_qs;
    case SANE_STATUS_NO_DOCS:
        return u"W podajniku skanera nie ma dokumentów."_qs;
    case SANE_STATUS_COVER_OPEN:
        return u"Pokrywa skanera jest otwarta."_qs;
    case SANE_STATUS_IO_ERROR:
        return u"Błąd komunikacji ze skanerem."_qs;
    case SANE_STATUS_NO_MEM:
        return u"Za mało pamięci do skanowania."_qs;
    case SANE_STATUS_ACCESS_DENIED:
        return u"Brak dostępu do skanera."_qs;
    case SANE_STATUS_CANCELLED:
        return u"Skanowanie zostało przerwane."_qs;
    case SANE_STATUS_UNSUPPORTED:
    case SANE_STATUS_INVAL:
        return u"Skaner nie obsługuje wybranych ustawień."_qs;
    default:
        break;
    }
    // SANE's own text is English: it follows for the technician.
    const char* Text = StrStatus ? StrStatus(Status) : nullptr;
    // A status with no Polish text gets the library's own text, or the bare status number when no
    // text comes back.
    return u"Skaner zgłosił błąd ("_qs + (Text ? QString::fromLocal8Bit(Text) : QString::number(Status)) + u")."_qs;
}
