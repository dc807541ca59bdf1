#pragma once

#include <QString>

// The machine's key: the serial numbers of its disks joined without a
// separator, "<null>" for a disk that reports none. The disks are taken in
// the order of their serial numbers, so the key does not depend on the order
// in which the system found them. Raises Exception when the disks cannot be
// listed.
QString GetHardwareKey();
// The same, reading sys/block and run/udev/data below Root instead of "/".
QString GetHardwareKey(const QString& Root);
