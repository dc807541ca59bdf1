#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A printer stand-in on a loopback TCP port for driver tests. It cuts what
// it receives into requests at a terminator, records every request and sends
// whatever the script returns for it (nothing when the script returns an
// empty text). It accepts a new connection whenever the driver reconnects.
class TScriptedPrinterPeer
{
public:
    using TScript = std::function<QByteArray(const QByteArray& Request)>;

    TScriptedPrinterPeer(QByteArray Terminator, TScript Script);
    ~TScriptedPrinterPeer();
    TScriptedPrinterPeer(const TScriptedPrinterPeer&) = delete;
    TScriptedPrinterPeer& operator=(const TScriptedPrinterPeer&) = delete;

    // "127.0.0.1:<port>", the form a printer's port setting takes.
    QByteArray Address() const;
    QList<QByteArray> Requests() const;
    void ClearRequests();

private:
    void Run();
    void Serve(int Client);

    QByteArray FTerminator;
    TScript FScript;
    int FListener = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop { false };
    mutable std::mutex FMutex;
    QList<QByteArray> FRequests;
    std::thread FThread;
};
