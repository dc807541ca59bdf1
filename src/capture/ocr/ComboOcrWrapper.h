#pragma once

#include "capture/ocr/ComboOcrApi.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// The OCR document reader, driven through its run-time loaded library.
//
// The library calls its callbacks on a thread of its own. The wrapper copies
// what they carry and re-raises it as OnLog, OnStatus and OnDone through the
// event queue of the thread the wrapper lives in, so receivers always run
// there (the main thread), in the order the library reported. Nothing is
// raised after the wrapper is gone.
class TComboOcrWrapper : public QObject {
    Q_OBJECT
public:
    explicit TComboOcrWrapper(QObject* Parent = nullptr);
    // Forgets the library and calls its finalize; the library stays loaded.
    ~TComboOcrWrapper() override;

    // Loads Folder/libcomboOcr.so and registers the status, log and done
    // callbacks. A missing file is logged and leaves a wrapper whose
    // operations do nothing; a file that cannot be loaded, or that lacks a
    // registration entry point, is logged and raises Exception.
    void Load(const QString& Folder);

    bool LibraryLoaded() const { return FLibHandle != nullptr; }
    bool Created() const { return FCreated; }

    void CreateDevice();
    bool InitDevice();
    bool IsDeviceConnected();
    void Start();
    // Creates the device first when that has not succeeded yet; the result
    // comes later through OnDone.
    void Read();

signals:
    void OnLog(const QString& Text);
    void OnStatus(const QString& Text);
    // Items are the "name=value" texts of the result, in the reader's order.
    void OnDone(int Code, bool Flag, const QStringList& Items);

private:
    struct TRelay;
    static void LogProc(void* Context, const char16_t* Text);
    static void StatusProc(void* Context, const char16_t* Text);
    static void DoneProc(void* Context, int32_t Code, bool Flag, TComboOcrList* List);

    void* FLibHandle = nullptr;
    bool FCreated = false;
    TRelay* FRelay = nullptr;

    TComboOcrCreate FCreate = nullptr;
    TComboOcrStart FStart = nullptr;
    TComboOcrInitDevice FInitDevice = nullptr;
    TComboOcrIsDeviceConnected FIsDeviceConnected = nullptr;
    TComboOcrRead FRead = nullptr;
    TComboOcrFinalize FFinalize = nullptr;
    TComboOcrSetTextProc FSetOnLogProc = nullptr;
    TComboOcrSetTextProc FSetOnStatusProc = nullptr;
    TComboOcrSetDoneProc FSetOnDoneProc = nullptr;
};
