#pragma once

#include <string>

// What the kernel tells of an input device in sysfs.
struct TSimIdentity {
    std::string Name = "Kalvetor Scanner Simulator";
    std::string Phys = "usb-sim-1/input0";
    std::string Uniq;
    int Vendor = 0x05E0;
    int Product = 0x1200;
};

// Writes ROOT/sys/class/input/NODE/device as the kernel lays it out for a
// full USB keyboard: name, phys, uniq, id/*, capabilities/key.
void WriteInputEntry(const std::string& Root, const std::string& Node, const TSimIdentity& Identity);
void RemoveInputEntry(const std::string& Root, const std::string& Node);
