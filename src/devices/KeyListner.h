#pragma once

#include <QObject>
#include <QString>

// What the raw-input manager offers a device's key events to and asks about.
// The manager knows listeners only through this, so a listener can use the
// manager's lists without the two needing each other.
class TKeyListner : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void KeyDown(int Key, const QString& DeviceName) = 0;
    virtual void KeyUp(int Key, const QString& DeviceName) = 0;
    virtual bool IsListening() const = 0;
    virtual bool IsPairing() const = 0;
    // The characters of a code still being typed.
    virtual const QString& Buffer() const = 0;
};
