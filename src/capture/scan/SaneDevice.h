#pragma once

#include "capture/scan/SaneLibrary.h"
#include "capture/scan/ScanOptions.h"

#include <QString>

// One opened scanner of the scanner library: its settings and the handle
// that pages are read through. Closed with the object.
class TSaneDevice {
public:
    // Opens the device called Name; raises Exception when it cannot be
    // opened (gone, busy, no access).
    TSaneDevice(const TSaneLibrary& Library, const QString& Name);
    ~TSaneDevice();

    TSaneDevice(const TSaneDevice&) = delete;
    TSaneDevice& operator=(const TSaneDevice&) = delete;

    const TSaneLibrary& Library() const { return FLibrary; }
    SANE_Handle Handle() const { return FHandle; }

    // The sources, modes and resolutions the device offers now, with its
    // current values.
    TScanCapabilities Capabilities() const;
    // Sets the source, then the mode, then the resolution (each may change
    // what the next one offers); settings left empty or 0, and settings the
    // device does not have, stay as they are. Raises Exception when the
    // device refuses a value.
    void Apply(const TScanOptions& Options);

    // Sets an option by its library name from text ("Color", "300", "yes");
    // false when the device has no such settable option or refuses the value.
    bool SetOption(const char* Name, const QString& Value);

    // Stops the scan under way; the library allows it from any thread.
    void Cancel();

private:
    // The option's number and description; -1 and null when the device has
    // no active option of that name.
    int FindOption(const char* Name, const SANE_Option_Descriptor** Descriptor) const;
    QString GetText(int Option, const SANE_Option_Descriptor& D) const;
    int GetNumber(int Option, const SANE_Option_Descriptor& D) const;
    void Set(const char* Name, const QString& Value);

    const TSaneLibrary& FLibrary;
    SANE_Handle FHandle = nullptr;
    QString FName;
};
