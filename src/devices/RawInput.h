#pragma once

#include "devices/RawKeyboard.h"

#include <QList>
#include <QObject>
#include <functional>
#include <map>
#include <memory>

class TKeyListner;

// A list of listeners that does not own them.
class TListners
{
public:
    const QList<TKeyListner*>& Items() const { return FItems; }
    bool Contains(const TKeyListner* Listner) const { return FItems.contains(Listner); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    // Adds the listener unless it is in the list already.
    void Add(TKeyListner* Listner);
    void Remove(const TKeyListner* Listner) { FItems.removeAll(Listner); }
    void Clear() { FItems.clear(); }

private:
    QList<TKeyListner*> FItems;
};

// A device's name for pairing: its platform path without the port part. A
// path of four "#"-separated parts loses its third; any other is kept whole.
QString NormalizeDevicePath(const QString& Path);

// The one manager of raw keyboard input in the process: it attributes every
// key event to its device and offers it to the listeners of that device and
// to the listeners that are pairing. Everything runs on the main thread.
class TRawInput : public QObject
{
    Q_OBJECT
public:
    // The reserved list of the listeners that are pairing.
    static const QString PairingList;

    explicit TRawInput(std::unique_ptr<TRawKeyboard> Keyboard, QObject* Parent = nullptr);
    ~TRawInput() override;

    TRawKeyboard& Keyboard() const { return *FKeyboard; }
    void SetEnabled(bool Value) { FKeyboard->SetEnabled(Value); }
    bool Enabled() const { return FKeyboard->Enabled(); }

    // The list under Name, letter case ignored; created empty on first use.
    TListners& GetListners(const QString& Name);
    bool InList(const QString& Name, const TKeyListner* Listner) const;
    // The normalised name of the device with that handle; a handle missing
    // from the device list makes the platform enumerate again first.
    QString GetDeviceName(qint64 Handle);
    // Processing is on while a listener is pairing or listening, off otherwise.
    void UpdateKeyboard();
    // Takes a listener out of every list.
    void Forget(const TKeyListner* Listner);

    // The process-wide typing flag: set by a key-down from a listener's own
    // device. A finished code clears it once no listener holds characters any
    // more, so every listener on a device delivers each code, and a second
    // device typing at the same moment is not held back.
    bool Typing() const { return FTyping; }
    void SetTyping() { FTyping = true; }
    void CodeFinished();

    // One line per key event, for diagnosis; not connected by the shell.
    std::function<void(const QString& Line)> OnLog;

private:
    void KeyEvent(int Key, bool IsUp, qint64 Handle);
    TListners* FindList(const QString& Name) const;

    std::unique_ptr<TRawKeyboard> FKeyboard;
    // By case-folded name.
    std::map<QString, std::unique_ptr<TListners>> FListnerTable;
    bool FTyping = false;
};
