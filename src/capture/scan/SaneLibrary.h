#pragma once

#include <QString>
#include <memory>
#include <sane/sane.h>

// The scanner library (libsane), loaded at run time: a workstation without
// it still runs the shell, and scanning then says so instead of failing to
// start. The entry points keep the library's own signatures.
class TSaneLibrary {
public:
    // The system's libsane ("libsane.so.1" through the loader's usual
    // search), loaded on the first successful call and kept for the life of
    // the process: backends may leave threads or handlers behind. A failed
    // attempt is not remembered, so a library installed later is found.
    // Returns null when it cannot be loaded, with the reason in Error.
    static const TSaneLibrary* System(QString* Error = nullptr);

    // The library in FileName (a path, or a name for the loader to find),
    // with every entry point; raises Exception when the file cannot be
    // loaded or lacks one of them.
    static std::unique_ptr<TSaneLibrary> Open(const QString& FileName);

    decltype(&sane_init) Init = nullptr;
    decltype(&sane_exit) Exit = nullptr;
    decltype(&sane_get_devices) GetDevices = nullptr;
    decltype(&sane_open) OpenDevice = nullptr;
    decltype(&sane_close) Close = nullptr;
    decltype(&sane_get_option_descriptor) GetOptionDescriptor = nullptr;
    decltype(&sane_control_option) ControlOption = nullptr;
    decltype(&sane_get_parameters) GetParameters = nullptr;
    decltype(&sane_start) Start = nullptr;
    decltype(&sane_read) Read = nullptr;
    decltype(&sane_cancel) Cancel = nullptr;
    decltype(&sane_strstatus) StrStatus = nullptr;

    // Status as a message for the user: Polish for the states a user can
    // act on (busy, jammed, empty feeder, open cover ...), otherwise a
    // Polish sentence with the library's own English text in parentheses.
    QString StatusText(SANE_Status Status) const;

private:
    TSaneLibrary() = default;
};
