#pragma once

#include <cstdint>

// The OCR reader's library, libcomboOcr.so, as it is called: every entry
// point and callback uses the plain C calling convention. Texts are
// zero-terminated UTF-16.
extern "C" {

struct TComboOcrList;

// The read result: a reference-counted object whose table starts with the
// three reference-counting slots, then the item count and an item getter
// (index from 0). Each item is a "name=value" text owned by the list.
struct TComboOcrListTable {
    int32_t (*QueryInterface)(TComboOcrList* Self, const void* InterfaceId, void** Object);
    uint32_t (*AddRef)(TComboOcrList* Self);
    uint32_t (*Release)(TComboOcrList* Self);
    int32_t (*Count)(TComboOcrList* Self);
    const char16_t* (*Get)(TComboOcrList* Self, int32_t Index);
};

struct TComboOcrList {
    const TComboOcrListTable* Table;
};

// Callbacks get back the context they were registered with, until finalize
// returns: no callback runs after that. The list
// passed to the done callback is valid for the call; a receiver that keeps
// it takes a reference.
typedef void (*TComboOcrTextProc)(void* Context, const char16_t* Text);
typedef void (*TComboOcrDoneProc)(void* Context, int32_t Code, bool Flag, TComboOcrList* List);

typedef bool (*TComboOcrCreate)();
typedef bool (*TComboOcrInitDevice)();
typedef bool (*TComboOcrIsDeviceConnected)();
typedef void (*TComboOcrStart)();
typedef void (*TComboOcrRead)();
typedef void (*TComboOcrFinalize)();
typedef void (*TComboOcrSetTextProc)(TComboOcrTextProc Proc, void* Context);
typedef void (*TComboOcrSetDoneProc)(TComboOcrDoneProc Proc, void* Context);
}

// The library's file name, looked for in the program's folder.
inline constexpr const char* ComboOcrLibraryName = "libcomboOcr.so";
