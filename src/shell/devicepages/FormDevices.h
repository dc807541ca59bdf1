#pragma once

#include "bridge/CommandTable.h"

#include <QObject>
#include <functional>

class TRawInput;
class TRawInputListner;
class TUISettings;

// The window's page as the device side uses it.
struct TDevicePage {
    std::function<void(const QString& Code)> RunScript;
    std::function<void(const QString& Text)> ConsoleLog;
    // Only the service's own pages hear codes and pairing results.
    std::function<bool()> Supported;
};

// The device side of a browser window: its barcode scanner and RFID reader
// listeners, their pairing from the settings, the page's pairing commands
// and dialog, and the codes handed to the page.
class TFormDevices : public QObject
{
    Q_OBJECT
public:
    // UiFolder holds device_pair.html.
    TFormDevices(
        TDevicePage Page, TRawInput* RawInput, TUISettings& Settings, QString UiFolder, QObject* Owner);

    TRawInputListner* BarcodeListner() const { return FBarcodeListner; }
    TRawInputListner* RFIDListner() const { return FRFIDListner; }

    // Gives both listeners the devices stored under "/device/BarcodeScanner"
    // and "/device/RFIDScanner" (Base64) and lets the paired ones listen.
    void LoadDevices();
    void FormShow() { LoadDevices(); }
    void FormHide();
    // "pairDevice", "pairDeviceCancel", "showDevicePairForm",
    // "closeDevicePairForm"; other commands are left alone.
    void HandleCommand(const TAsyncMessageData& Data);

    // The kind named by the latest pairing command of any window.
    static const QString& PairingKind() { return FPairingKind; }

private:
    TRawInputListner* ListnerFor(const QString& Kind) const;
    void PairDevice(const TAsyncMessageData& Data);
    void ShowDevicePairForm(const QString& Title);
    void DevicePaired(const QString& DeviceName);
    void CodeRead(const QString& Function, const QString& Code);

    TDevicePage FPage;
    TUISettings& FSettings;
    QString FUiFolder;
    TRawInputListner* FBarcodeListner;
    TRawInputListner* FRFIDListner;

    static inline QString FPairingKind;
};
