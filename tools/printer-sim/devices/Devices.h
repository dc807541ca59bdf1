#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TPaperRoll;
class TSimDevice;

// The protocols the simulator speaks. A new device is one class and one
// entry in the table behind these two functions.
QStringList SimProtocols();
// Null for an unknown protocol name.
std::unique_ptr<TSimDevice> CreateSimDevice(const QString &Protocol, TPaperRoll &Paper);
