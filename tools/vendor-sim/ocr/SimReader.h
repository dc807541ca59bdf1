#pragma once

#include "capture/ocr/ComboOcrApi.h"

#include <mutex>
#include <string>
#include <thread>

// The simulated reader behind the entry points. Results are delivered on a
// worker thread of its own, as the real device's library does; finalize
// waits for it, so no callback runs after finalize returns.
class TSimReader {
public:
    ~TSimReader();

    void SetLogProc(TComboOcrTextProc Proc, void* Context);
    void SetStatusProc(TComboOcrTextProc Proc, void* Context);
    void SetDoneProc(TComboOcrDoneProc Proc, void* Context);

    bool Create();
    bool InitDevice();
    bool IsDeviceConnected();
    void Start();
    void Read();
    void Finalize();

private:
    void Log(const std::string& Text);
    void Status(const std::string& Text);
    void Deliver(int Code, bool Flag, TComboOcrList* List);
    void JoinWorker();

    std::mutex FLock;
    TComboOcrTextProc FLogProc = nullptr;
    void* FLogContext = nullptr;
    TComboOcrTextProc FStatusProc = nullptr;
    void* FStatusContext = nullptr;
    TComboOcrDoneProc FDoneProc = nullptr;
    void* FDoneContext = nullptr;
    bool FCreated = false;
    std::thread FWorker;
};

TSimReader& SimReader();
