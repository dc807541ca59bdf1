#pragma once

#include <QString>
#include <array>

// Elzab's driver library, loaded at run time, with its entry points looked
// up by name once when it loads. It stays loaded until this object goes.
class TElzabLibrary {
public:
    static constexpr int EntryCount = 86;
    enum class TLoadResult { Loaded, Missing, Failed };

    TElzabLibrary() = default;
    ~TElzabLibrary();
    TElzabLibrary(const TElzabLibrary&) = delete;
    TElzabLibrary& operator=(const TElzabLibrary&) = delete;

    // Missing when there is no such file, Failed when it cannot be loaded
    // (LoadError says why). A name the library lacks leaves its entry empty.
    TLoadResult Load(const QString& Path);
    QString LoadError() const { return FLoadError; }
    bool Loaded() const { return FHandle != nullptr; }
    // The entry point of that name; null when the library lacks it, when
    // none is loaded, or when the name is not one of EntryNames.
    void* Address(const char* Name) const;

    // Every name looked up, in lookup order.
    static const std::array<const char*, EntryCount>& EntryNames();

private:
    void* FHandle = nullptr;
    std::array<void*, EntryCount> FEntries{};
    QString FLoadError;
};
