#pragma once

#include <QString>

// What the page may ask about the workstation, computed once per process.

// "<minor>.<build>_DESKTOP" of the program version (0.1.0.207 -> "1.207_DESKTOP").
QString CurrentVersionText();
// "Kalvetor UI V<minor>.<build>: ", the start of every main window caption.
QString CaptionPrefix();
// The host name, at most 127 characters.
QString WorkstationName();
// The serial numbers of the disks in name order, joined without separator;
// "<null>" stands for a disk without one. Empty when nothing can be read.
QString HardwareKey();
// The page's lists of printer protocols and serial ports (JSON text); empty
// while the fiscal layer provides none.
QString FiscalProtocolsJson();
QString ComPortsJson();
