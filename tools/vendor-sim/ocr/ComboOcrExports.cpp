// The library's entry points. They carry the reader library's plain names
// through assembler labels, so "read" never clashes with the C library's
// read in this source.
#include "SimReader.h"

// Extern C with default visibility keeps these symbols unmangled and exported, even when the
// library hides its symbols by default.
#define COMBOOCR_EXPORT extern "C" __attribute__((visibility("default")))

// Each declaration binds its Sim-prefixed C++ name to the symbol given in __asm__, so callers find
// the reader library's names while this source uses its own names.
COMBOOCR_EXPORT bool SimCreate() __asm__("create");
COMBOOCR_EXPORT void SimStart() __asm__("start");
COMBOOCR_EXPORT bool SimInitDevice() __asm__("initdevice");
COMBOOCR_EXPORT bool SimIsDeviceConnected() __asm__("isdeviceconnected");
COMBOOCR_EXPORT void SimRead() __asm__("read");
COMBOOCR_EXPORT void SimFinalize() __asm__("finalize");
COMBOOCR_EXPORT void SimSetOnLogProc(TComboOcrTextProc Proc, void* Context) __asm__("setOnLogProc");
COMBOOCR_EXPORT void SimSetOnStatusProc(TComboOcrTextProc Proc, void* Context) __asm__("setOnStatusProc");
COMBOOCR_EXPORT void SimSetOnDoneProc(TComboOcrDoneProc Proc, void* Context) __asm__("setOnDoneProc");

// Every entry point forwards to the one process-wide reader that SimReader creates on first use,
// so calls from any caller share its callbacks and its created flag.
bool SimCreate() { return SimReader().Create(); }
void SimStart() { SimReader().Start(); }
bool SimInitDevice() { return SimReader().InitDevice(); }
bool SimIsDeviceConnected() { return SimReader().IsDeviceConnected(); }
void SimRead() { SimReader().Read(); }
void SimFinalize() { SimReader().Finalize(); }
void SimSetOnLogProc(TComboOcrTextProc Proc, void* Context) { SimReader().SetLogProc(Proc, Context); }
void SimSetOnStatusProc(TComboOcrTextProc Proc, void* Context) { SimReader().SetStatusProc(Proc, Context); }
void SimSetOnDoneProc(TComboOcrDoneProc Proc, void* Context) { SimReader().SetDoneProc(Proc, Context); }
