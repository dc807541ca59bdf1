#include "devices/RawInputListner.h"

#include "core/Exception.h"
#include "core/TextUtils.h"
#include "devices/RawInput.h"
#include "devices/VirtualKeys.h"

namespace {
bool SameName(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}
}

TRawInputListner::TRawInputListner(QObject* Owner, TRawInput* RawInput)
    : TKeyListner(Owner)
    , FRawInput(RawInput)
{
    FTimer.setInterval(100);
    // A coarse timer may fire 5 % early or late; the pause is the code's end.
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TRawInputListner::TimerTick);
}

TRawInputListner::~TRawInputListner()
{
    FActive = false;
    FTimer.stop();
    if (FRawInput) {
        FRawInput->Forget(this);
        FRawInput->UpdateKeyboard();
    }
}

void TRawInputListner::UpdateKeyboard()
{
    if (FRawInput)
        FRawInput->UpdateKeyboard();
}

bool TRawInputListner::IsPairing() const
{
    return FRawInput && FRawInput->InList(TRawInput::PairingList, this);
}

bool TRawInputListner::IsPaired() const
{
    return !IsPairing() && !FDeviceName.isEmpty() && !SameName(FDeviceName, u"null"_qs);
}

void TRawInputListner::SetDeviceName(const QString& Value)
{
    if (!FRawInput)
        throw Exception(u"RawInput is null"_qs);
    if (!Value.isEmpty())
        FRawInput->GetListners(Value).Add(this);
    // A place in the former device's list would let that device's unpairing
    // reach this listener.
    if (!FDeviceName.isEmpty() && !SameName(FDeviceName, Value))
        FRawInput->GetListners(FDeviceName).Remove(this);
    FDeviceName = Value;
    UpdateKeyboard();
}

void TRawInputListner::SetActive(bool Value)
{
    if (Value && !IsPaired())
        throw Exception(u"Device not paired"_qs);
    FActive = Value;
    UpdateKeyboard();
}

void TRawInputListner::SetPairing(bool Value)
{
    if (!FRawInput)
        return;
    if (Value) {
        FRawInput->GetListners(FDeviceName).Remove(this);
        FRawInput->GetListners(TRawInput::PairingList).Add(this);
        FDeviceName.clear();
    } else {
        FRawInput->GetListners(TRawInput::PairingList).Remove(this);
    }
    UpdateKeyboard();
}

void TRawInputListner::StartPairing()
{
    if (!FRawInput)
        return;
    FRawInput->SetEnabled(false);
    SetPairing(true);
    FRawInput->SetEnabled(true);
}

void TRawInputListner::CancelPairing()
{
    SetPairing(false);
    FDeviceName.clear();
    if (OnPairCancel)
        OnPairCancel(this, QString());
}

void TRawInputListner::Unpair()
{
    if (FRawInput && !FDeviceName.isEmpty()) {
        QList<QPointer<TRawInputListner>> Sharing;
        for (TKeyListner* L : FRawInput->GetListners(FDeviceName).Items())
            if (auto* Listner = qobject_cast<TRawInputListner*>(L))
                Sharing << Listner;
        for (const QPointer<TRawInputListner>& L : Sharing) {
            if (!L)
                continue;
            L->SetDeviceName(QString());
            L->SetActive(false);
        }
    }
    // Also when it has just paired and is not in its device's list yet.
    if (!FDeviceName.isEmpty())
        SetDeviceName(QString());
    SetActive(false);
}

void TRawInputListner::KeyDown(int Key, const QString& Name)
{
    if (IsPairing() && Key == 27)
        CancelPairing();
    // While pairing, the device of the latest key-down is the candidate.
    if (IsPairing() && FDeviceName != Name)
        FDeviceName = Name;
    if (SameName(FDeviceName, Name)) {
        if (FRawInput)
            FRawInput->SetTyping();
        if (OnActivity)
            OnActivity();
    }
}

void TRawInputListner::KeyUp(int Key, const QString& Name)
{
    if (!SameName(FDeviceName, Name) && !IsPairing())
        return;
    switch (Key) {
    case 10:
    case 17:
        FinishCode();
        return;
    case 13: // Return ends a code by the pause that follows it
    case 77: // the M key is never part of a code
        return;
    default:
        FBuffer += VirtualKeyText(Key);
        FTimer.start();
        return;
    }
}

void TRawInputListner::TimerTick()
{
    if (!FRawInput) {
        FTimer.stop();
        return;
    }
    // Without a key-down from a listened device since the last code, the
    // timer keeps ticking.
    if (!FRawInput->Typing())
        return;
    FTimer.stop();
    const QString Device = FDeviceName;
    try {
        FinishCode();
    } catch (...) {
        // As while keys are offered: the device's listeners stop until their
        // owners name the device again.
        if (FRawInput && !Device.isEmpty()) {
            FRawInput->GetListners(Device).Clear();
            FRawInput->UpdateKeyboard();
        }
    }
}

void TRawInputListner::FinishCode()
{
    const QString Code = FBuffer;
    FBuffer.clear();
    if (TrimText(Code).size() > 5) {
        const bool Pairing = IsPairing();
        // A listener that stopped listening (hidden window, unpaired) while
        // the code was collected drops it.
        const bool Listening = IsListening();
        if (FRawInput)
            FRawInput->CodeFinished();
        if (Pairing) {
            SetPairing(false);
            if (OnPaired)
                OnPaired(this, FDeviceName);
        } else if (Listening && OnCode) {
            OnCode(this, Code, FDeviceName);
        }
    }
    if (OnActivity)
        OnActivity();
}
