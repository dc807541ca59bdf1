#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A device on the far end of a printer link, on its own thread (the printer
// blocks the test's thread while it waits). It reads requests ended by LF
// and answers each through the reply function; the reply Close drops the
// connection without answering; a Pause byte in a reply holds the rest
// back for 50 ms. Serves a loopback TCP port (one connection
// after another) or the master side of a pseudo-terminal.
class TScriptedDevice {
public:
    using TReply = std::function<QByteArray(const QByteArray& Request)>;
    static const QByteArray Close;
    static constexpr char Pause = '\x02';

    // Listens on 127.0.0.1 on a free port.
    static std::unique_ptr<TScriptedDevice> Tcp(TReply Reply);
    // Opens a pseudo-terminal; Port() names its terminal side.
    static std::unique_ptr<TScriptedDevice> Pty(TReply Reply);

    explicit TScriptedDevice(TReply Reply);
    ~TScriptedDevice();
    TScriptedDevice(const TScriptedDevice&) = delete;
    TScriptedDevice& operator=(const TScriptedDevice&) = delete;

    // "127.0.0.1:<port>" or the terminal's path.
    QString Port() const { return FPort; }
    // Stops listening; later connections are refused.
    void Stop();
    // Requests received so far, each with the number of its connection (1 up).
    std::vector<std::pair<int, QByteArray>> Requests() const;
    int ConnectionsClosed() const { return FClosed; }

private:
    void Serve(int Fd, int Connection);
    void Run();

    TReply FReply;
    QString FPort;
    int FListenFd = -1;
    int FPtyFd = -1;
    int FWakeFd[2] = {-1, -1};
    std::thread FThread;
    mutable std::mutex FMutex;
    std::vector<std::pair<int, QByteArray>> FRequests;
    std::atomic<int> FClosed{0};
    std::atomic<bool> FStopping{false};
};

// Waits (up to two seconds) until Condition holds.
bool WaitFor(const std::function<bool()>& Condition);
