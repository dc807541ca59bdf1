#include "X11SimKeyboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <stdexcept>

TX11SimKeyboard::TX11SimKeyboard(const std::string& Name, const std::string& DeviceNode)
{
    FDisplay = XOpenDisplay(nullptr);
    if (!FDisplay)
        throw std::runtime_error("cannot open the X display (DISPLAY)");
    int Opcode = 0, Event = 0, Error = 0, Major = 2, Minor = 2;
    if (!XQueryExtension(FDisplay, "XInputExtension", &Opcode, &Event, &Error)
        || XIQueryVersion(FDisplay, &Major, &Minor) != Success)
        throw std::runtime_error("the X server has no XInput 2.2");
    FMaster = FindDevice(XIMasterKeyboard, Name + " keyboard");
    if (!FMaster) {
        XIAddMasterInfo Add { XIAddMaster, const_cast<char*>(Name.c_str()), True, True };
        XIChangeHierarchy(FDisplay, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&Add), 1);
        XSync(FDisplay, False);
        FMaster = FindDevice(XIMasterKeyboard, Name + " keyboard");
    }
    const int Slave = FindDevice(XISlaveKeyboard, Name + " XTEST keyboard");
    if (!FMaster || !Slave)
        throw std::runtime_error("could not create the keyboard " + Name);
    if (!DeviceNode.empty()) {
        const Atom NodeAtom = XInternAtom(FDisplay, "Device Node", False);
        XIChangeProperty(FDisplay, Slave, NodeAtom, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<unsigned char*>(const_cast<char*>(DeviceNode.c_str())),
            int(DeviceNode.size() + 1));
    }
    FDevice = XOpenDevice(FDisplay, XID(Slave));
    if (!FDevice)
        throw std::runtime_error("cannot open the XTest keyboard of " + Name);
    XSync(FDisplay, False);
}

TX11SimKeyboard::~TX11SimKeyboard()
{
    if (FDevice)
        XCloseDevice(FDisplay, static_cast<XDevice*>(FDevice));
    if (FDisplay)
        XCloseDisplay(FDisplay);
}

int TX11SimKeyboard::FindDevice(int Use, const std::string& Name) const
{
    int Count = 0, Found = 0;
    XIDeviceInfo* Info = XIQueryDevice(FDisplay, XIAllDevices, &Count);
    for (int I = 0; I < Count && !Found; ++I)
        if (Info[I].use == Use && Name == Info[I].name)
            Found = Info[I].deviceid;
    XIFreeDeviceInfo(Info);
    return Found;
}

void TX11SimKeyboard::Send(const TKeyStep& Step)
{
    const KeySym Sym = XStringToKeysym(Step.Key.XName);
    const KeyCode Code = Sym == NoSymbol ? 0 : XKeysymToKeycode(FDisplay, Sym);
    if (!Code)
        throw std::runtime_error(std::string("the X server has no key for ") + Step.Key.XName);
    XTestFakeDeviceKeyEvent(
        FDisplay, static_cast<XDevice*>(FDevice), Code, Step.Down ? True : False, nullptr, 0, CurrentTime);
    XFlush(FDisplay);
}

void TX11SimKeyboard::Drain()
{
    XSync(FDisplay, False);
}

void TX11SimKeyboard::Remove()
{
    XIRemoveMasterInfo Remove { XIRemoveMaster, FMaster, XIFloating, 0, 0 };
    XCloseDevice(FDisplay, static_cast<XDevice*>(FDevice));
    FDevice = nullptr;
    XIChangeHierarchy(FDisplay, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&Remove), 1);
    XSync(FDisplay, False);
}
