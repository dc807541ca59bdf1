#include "devices/RawInput.h"

#include "devices/KeyListner.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace {
// Keys no listener is offered: modifiers, navigation and function keys.
// Control and Escape stay out as well: a Control combination inside a code
// (the GS1 group separator) must not cut it, and Escape from any keyboard
// would cancel a pairing while the page's dialog still waits for a code.
bool IgnoredKey(int Key)
{
    constexpr int Ignored[] = {17, 18, 27, 33, 35, 37, 38, 39, 40, 45, 46, 91, 255};
    return (Key >= 112 && Key <= 123) || std::find(std::begin(Ignored), std::end(Ignored), Key) != std::end(Ignored);
}
}

const QString TRawInput::PairingList = u"pairing"_qs;

void TListners::Add(TKeyListner* Listner)
{
    if (!FItems.contains(Listner))
        FItems.append(Listner);
}

QString NormalizeDevicePath(const QString& Path)
{
    const QStringList Parts = Path.split(u'#');
    if (Parts.size() != 4)
        return Path;
    return Parts[0] + u'#' + Parts[1] + u'#' + Parts[3];
}

TRawInput::TRawInput(std::unique_ptr<TRawKeyboard> Keyboard, QObject* Parent)
    : QObject(Parent)
    , FKeyboard(std::move(Keyboard))
{
    FKeyboard->SetOnKey([this](int Key, bool IsUp, qint64 Handle) { KeyEvent(Key, IsUp, Handle); });
}

TRawInput::~TRawInput()
{
    FKeyboard->SetOnKey({});
}

TListners* TRawInput::FindList(const QString& Name) const
{
    const auto It = FListnerTable.find(Name.toCaseFolded());
    return It == FListnerTable.end() ? nullptr : It->second.get();
}

TListners& TRawInput::GetListners(const QString& Name)
{
    std::unique_ptr<TListners>& List = FListnerTable[Name.toCaseFolded()];
    if (!List)
        List = std::make_unique<TListners>();
    return *List;
}

bool TRawInput::InList(const QString& Name, const TKeyListner* Listner) const
{
    const TListners* List = FindList(Name);
    return List && List->Contains(Listner);
}

QString TRawInput::GetDeviceName(qint64 Handle)
{
    QString Path = FKeyboard->DevicePath(Handle);
    if (Path.isEmpty()) {
        // A device plugged in after the list was built.
        FKeyboard->Enumerate();
        Path = FKeyboard->DevicePath(Handle);
    }
    return NormalizeDevicePath(Path);
}

void TRawInput::UpdateKeyboard()
{
    bool On = false;
    for (const auto& [Name, List] : FListnerTable)
        for (const TKeyListner* L : List->Items())
            On = On || L->IsListening() || L->IsPairing();
    SetEnabled(On);
}

void TRawInput::Forget(const TKeyListner* Listner)
{
    for (const auto& [Name, List] : FListnerTable)
        List->Remove(Listner);
}

void TRawInput::CodeFinished()
{
    for (const auto& [Name, List] : FListnerTable)
        for (const TKeyListner* L : List->Items())
            if (!L->Buffer().isEmpty())
                return;
    FTyping = false;
}

void TRawInput::KeyEvent(int Key, bool IsUp, qint64 Handle)
{
    if (IgnoredKey(Key))
        return;
    const QString Name = GetDeviceName(Handle);
    if (OnLog)
        OnLog(QStringLiteral("***Reader %1 - %2 / %3 / %4 / %5")
                  .arg(IsUp ? u"KeyUp"_qs : u"KeyDown"_qs)
                  .arg(Key)
                  .arg(QChar(Key))
                  .arg(Handle)
                  .arg(Name));
    // A listener in both lists (pairing while its device is stored) takes
    // each key once.
    QSet<const TKeyListner*> Offered;
    for (const QString& ListName : { PairingList, Name }) {
        TListners* List = ListName.isEmpty() ? nullptr : FindList(ListName);
        if (!List)
            continue;
        // Handlers may change the lists or destroy listeners meanwhile.
        QList<QPointer<TKeyListner>> Snapshot;
        for (TKeyListner* L : List->Items())
            Snapshot << L;
        try {
            for (const QPointer<TKeyListner>& L : Snapshot) {
                if (!L || !List->Contains(L) || Offered.contains(L) || !(L->IsListening() || L->IsPairing()))
                    continue;
                Offered.insert(L);
                if (IsUp)
                    L->KeyUp(Key, Name);
                else
                    L->KeyDown(Key, Name);
            }
        } catch (...) {
            // The list's listeners stop receiving this device's keys until
            // their owner names the device again; the error goes no further.
            List->Clear();
            UpdateKeyboard();
        }
    }
}
