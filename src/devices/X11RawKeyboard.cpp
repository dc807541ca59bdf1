#include "devices/X11RawKeyboard.h"

#include "devices/InputDevice.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {
// Requests about a device that has just gone fail; that is no reason to end
// the program, which Xlib's default handler would do.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class TIgnoreXErrors
{
public:
    explicit TIgnoreXErrors(Display* D)
        : FDisplay(D)
        , FOld(XSetErrorHandler(IgnoreXError))
    {
    }
    ~TIgnoreXErrors()
    {
        XSync(FDisplay, False);
        XSetErrorHandler(FOld);
    }

private:
    Display* FDisplay;
    XErrorHandler FOld;
};

// Linux key codes are the X server's keycodes less 8.
constexpr int EvdevKeycodeOffset = 8;
}

std::unique_ptr<TX11RawKeyboard> TX11RawKeyboard::Open(const QString& Root, QObject* Parent)
{
    Display* D = XOpenDisplay(nullptr);
    if (!D)
        return nullptr;
    int Opcode = 0, Event = 0, Error = 0;
    int Major = 2, Minor = 2;
    if (!XQueryExtension(D, "XInputExtension", &Opcode, &Event, &Error)
        || XIQueryVersion(D, &Major, &Minor) != Success || Major * 100 + Minor < 202) {
        XCloseDisplay(D);
        return nullptr;
    }
    return std::unique_ptr<TX11RawKeyboard>(new TX11RawKeyboard(D, Opcode, Root, Parent));
}

TX11RawKeyboard::TX11RawKeyboard(Display* D, int Opcode, const QString& Root, QObject* Parent)
    : TRawKeyboard(Parent)
    , FDisplay(D)
    , FOpcode(Opcode)
    , FRoot(Root)
    , FDeviceNodeAtom(XInternAtom(D, "Device Node", False))
{
    FNotifier = std::make_unique<QSocketNotifier>(ConnectionNumber(FDisplay), QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TX11RawKeyboard::Drain);
    // Replies to our own requests may bring events along that the socket
    // will not announce again.
    if (auto* Dispatcher = QAbstractEventDispatcher::instance())
        FAboutToBlock = connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (XEventsQueued(FDisplay, QueuedAlready) > 0)
                Drain();
        });
    SelectEvents();
    Enumerate();
}

TX11RawKeyboard::~TX11RawKeyboard()
{
    disconnect(FAboutToBlock);
    FNotifier.reset();
    XCloseDisplay(FDisplay);
}

void TX11RawKeyboard::SetEnabled(bool Value)
{
    if (Value == FEnabled && FRegistered)
        return;
    FEnabled = Value;
    FRegistered = FRegistered || Value;
    SelectEvents();
}

void TX11RawKeyboard::SelectEvents()
{
    // The hierarchy and the devices' event nodes are followed from the
    // start; key events only while enabled, so a shell that listens to
    // nothing is not woken by typing.
    unsigned char Hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(Hierarchy, XI_HierarchyChanged);
    XISetMask(Hierarchy, XI_PropertyEvent);
    unsigned char Keys[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(Keys, XI_RawKeyPress);
    XISetMask(Keys, XI_RawKeyRelease);
    XIEventMask Masks[2] = {
        { XIAllDevices, int(sizeof Hierarchy), Hierarchy },
        // Through the masters: one event per key, its source the slave.
        { XIAllMasterDevices, FEnabled ? int(sizeof Keys) : 0, Keys },
    };
    XISelectEvents(FDisplay, DefaultRootWindow(FDisplay), Masks, 2);
    // In force before anything typed after this call reaches the server.
    XSync(FDisplay, False);
}

QString TX11RawKeyboard::DeviceNode(int DeviceId)
{
    const Atom NodeAtom = FDeviceNodeAtom;
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    QString Node;
    if (XIGetProperty(
            FDisplay, DeviceId, NodeAtom, 0, 1024, False, XA_STRING, &Type, &Format, &Count, &After, &Data)
            == Success
        && Data) {
        if (Type == XA_STRING && Format == 8)
            Node = QString::fromLocal8Bit(reinterpret_cast<const char*>(Data), qsizetype(Count))
                       .section(u'\0', 0, 0);
        XFree(Data);
    }
    return Node;
}

void TX11RawKeyboard::Enumerate()
{
    TIgnoreXErrors Guard(FDisplay);
    int Count = 0;
    XIDeviceInfo* Info = XIQueryDevice(FDisplay, XIAllDevices, &Count);
    QList<TRawKeyboardDevice> Devices;
    for (int I = 0; I < Count; ++I) {
        if (Info[I].use != XISlaveKeyboard)
            continue;
        QString Path;
        const QString Node = DeviceNode(Info[I].deviceid);
        if (!Node.isEmpty())
            if (const auto Device = ReadInputDevice(FRoot, Node))
                Path = InputDevicePath(*Device);
        if (Path.isEmpty())
            Path = u"X11#"_qs + QString::fromUtf8(Info[I].name).replace(u'#', u'_');
        Devices.append({ Info[I].deviceid, Path });
    }
    if (Info)
        XIFreeDeviceInfo(Info);
    SetDevices(Devices);
}

void TX11RawKeyboard::Drain()
{
    while (XPending(FDisplay) > 0) {
        XEvent Event;
        XNextEvent(FDisplay, &Event);
        XGenericEventCookie* Cookie = &Event.xcookie;
        if (Cookie->type != GenericEvent || Cookie->extension != FOpcode || !XGetEventData(FDisplay, Cookie))
            continue;
        int Code = -1;
        bool IsUp = false;
        qint64 Source = 0;
        qint64 Time = 0;
        bool DevicesChanged = false;
        switch (Cookie->evtype) {
        case XI_RawKeyPress:
        case XI_RawKeyRelease: {
            const auto* Raw = static_cast<const XIRawEvent*>(Cookie->data);
            Code = Raw->detail - EvdevKeycodeOffset;
            IsUp = Cookie->evtype == XI_RawKeyRelease;
            Source = Raw->sourceid ? Raw->sourceid : Raw->deviceid;
            // Server time wraps after 49 days; only the steps count.
            if (FTime == 0)
                FTime = qint64(Raw->time);
            else
                FTime += qint64(quint32(Raw->time - FLastServerTime));
            FLastServerTime = Raw->time;
            Time = FTime;
            break;
        }
        case XI_PropertyEvent:
            // A driver may name the event node after announcing the device.
            DevicesChanged = static_cast<const XIPropertyEvent*>(Cookie->data)->property == FDeviceNodeAtom;
            break;
        case XI_HierarchyChanged: {
            const auto* H = static_cast<const XIHierarchyEvent*>(Cookie->data);
            for (int I = 0; I < H->num_info; ++I)
                if (H->info[I].flags & XISlaveRemoved)
                    DeviceGone(H->info[I].deviceid);
            DevicesChanged = true;
            break;
        }
        default:
            break;
        }
        XFreeEventData(FDisplay, Cookie);
        if (DevicesChanged)
            Enumerate();
        else if (Code >= 0)
            Report(Code, IsUp, Source, Time);
    }
}
