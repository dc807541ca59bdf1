#pragma once

#include "devices/RawKeyboard.h"

#include <QHash>
#include <QSet>
#include <memory>
#include <vector>

class QFileSystemWatcher;

// Keyboards read straight from the kernel's event nodes (/dev/input/event*),
// without grabbing them: for Wayland and kiosk sessions without X. Needs
// read access to the nodes (the udev rule in scripts/udev). A node that
// appears later is opened as it appears; it joins the device list at the
// next enumeration, which the manager asks for on its first key.
class TEvdevRawKeyboard : public TRawKeyboard
{
    Q_OBJECT
public:
    // Root is "/" on a real system; a folder holding dev/input and
    // sys/class/input of simulated devices otherwise.
    explicit TEvdevRawKeyboard(const QString& Root, QObject* Parent = nullptr);
    ~TEvdevRawKeyboard() override;

    QString Kind() const override { return u"evdev"_qs; }
    void SetEnabled(bool Value) override;
    void Enumerate() override;
    void Poll() override;

private:
    struct TReader;

    // Keyboard event nodes present now, by file name.
    QStringList KeyboardNodes() const;
    qint64 HandleOf(const QString& Node);
    void WatchInputDir();
    void OpenNewNodes();
    void Open(const QString& Node);
    // False when nothing was waiting (or the reader closed).
    bool ReadFrom(TReader* Reader);
    void Close(TReader* Reader, bool Gone);

    QString FRoot;
    QString FInputDir;
    bool FRegistered = false;
    QFileSystemWatcher* FWatcher = nullptr;
    std::vector<std::unique_ptr<TReader>> FReaders;
    QHash<QString, qint64> FHandles;
    qint64 FNextHandle = 1;
    QSet<QString> FDenied;
};
