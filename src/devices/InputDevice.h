#pragma once

#include <QString>
#include <optional>

// What the kernel tells of one input device (an event node such as
// /dev/input/event5) in sysfs: the same facts udev names devices by.
struct TInputDevice {
    QString Name; // product name
    QString Phys; // where it is plugged in, e.g. "usb-0000:00:14.0-2/input0"
    QString Uniq; // serial number, if the device has one
    int Bus = 0;
    int Vendor = 0;
    int Product = 0;
    bool Keyboard = false; // has digit keys and Return, as readers do
};

// Reads <Root>/sys/class/input/<node's file name>/device; none when missing.
// Root is "/" on a real system.
std::optional<TInputDevice> ReadInputDevice(const QString& Root, const QString& Node);

// The device's path for the raw-input manager:
// "INPUT#VID_vvvv&PID_pppp[&MI_nn][&SER_serial]#<port>#<name>". The port
// (Phys without its interface suffix) is the third part, which the manager
// drops, so the same model on another port keeps its name; the interface
// number keeps a device's keyboard apart from its other interfaces.
QString InputDevicePath(const TInputDevice& Device);
