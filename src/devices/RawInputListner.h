#pragma once

#include "devices/KeyListner.h"

#include <QPointer>
#include <QTimer>
#include <functional>

class TRawInput;

// One role of one window (the barcode scanner, the RFID reader): collects
// the keys of its paired device into codes that end with a pause of 100 ms,
// or, while pairing, adopts the device that types a code.
class TRawInputListner : public TKeyListner
{
    Q_OBJECT
public:
    TRawInputListner(QObject* Owner, TRawInput* RawInput);
    // Leaves every list of the manager: no list keeps a destroyed listener.
    ~TRawInputListner() override;

    const QString& DeviceName() const { return FDeviceName; }
    // Joins the list of Value and leaves that of the former name. Raises
    // "RawInput is null" without a manager.
    void SetDeviceName(const QString& Value);
    bool Active() const { return FActive; }
    // Raises "Device not paired" when activating an unpaired listener.
    void SetActive(bool Value);
    const QString& Buffer() const override { return FBuffer; }

    bool IsPairing() const override;
    // Named, and the name is not "null" in any letter case.
    bool IsPaired() const;
    bool IsListening() const override { return FActive && IsPaired(); }

    void StartPairing();
    void CancelPairing();
    // Every listener on this listener's device, in every window, forgets it
    // and stops; this one as well.
    void Unpair();

    // Key events the manager offers.
    void KeyDown(int Key, const QString& Name) override;
    void KeyUp(int Key, const QString& Name) override;

    std::function<void(TRawInputListner* Sender, const QString& Code, const QString& DeviceName)> OnCode;
    std::function<void(TRawInputListner* Sender, const QString& DeviceName)> OnPaired;
    std::function<void(TRawInputListner* Sender, const QString& DeviceName)> OnPairCancel;
    std::function<void()> OnActivity;

private:
    void SetPairing(bool Value);
    void FinishCode();
    void TimerTick();
    void UpdateKeyboard();

    QPointer<TRawInput> FRawInput;
    QString FDeviceName;
    bool FActive = false;
    QString FBuffer;
    QTimer FTimer;
};
