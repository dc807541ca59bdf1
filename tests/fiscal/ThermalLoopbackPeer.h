#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A scripted Thermal device on a loopback TCP port. It runs on its own
// thread (the driver blocks the test's thread while it waits), records the
// body of every frame it receives and answers each with the bytes its
// script returns for that body (nothing when the script returns nothing).
class TThermalLoopbackPeer
{
public:
    using TScript = std::function<QByteArray(const QByteArray& Body)>;

    explicit TThermalLoopbackPeer(TScript Script);
    ~TThermalLoopbackPeer();

    // "127.0.0.1:<port>", the driver's form of a network printer address.
    QString Address() const;
    void SetScript(TScript Script);
    QList<QByteArray> Bodies() const;
    void ClearBodies();

    // A framed answer as the device writes it: ESC 'P' code '#' 'X' payload ESC '\'.
    static QByteArray Answer(const QByteArray& Code, const QByteArray& Payload);

private:
    void Run();
    void Serve(int Client);

    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop { false };
    mutable std::mutex FMutex;
    TScript FScript;
    QList<QByteArray> FBodies;
    std::thread FThread;
};
