/*
 * Runs TScriptedPrinterPeer, a scripted peer on a loopback port chosen by the kernel. A worker
 * thread started in the constructor accepts one client at a time. Serve cuts the byte stream at
 * FTerminator, records each request under FMutex and sends whatever the script returns. Every poll
 * has a 50 ms timeout, so the destructor's FStop is seen within about that time without a wake
 * pipe.
 */
#include "fiscal/ScriptedPrinterPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TScriptedPrinterPeer::TScriptedPrinterPeer(QByteArray Terminator, TScript Script)
    : FTerminator(std::move(Terminator))
    , FScript(std::move(Script))
{
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int One = 1;
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &One, sizeof One);
    sockaddr_in Addr {};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname below reads the chosen port back for FPort.
    Addr.sin_port = 0;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&Addr), sizeof Addr) != 0
        || ::listen(FListener, 4) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t Len = sizeof Addr;
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&Addr), &Len);
    FPort = ntohs(Addr.sin_port);
    // The thread holds this pointer, so it starts only after every field is ready, and the
    // destructor joins it before closing the listener.
    FThread = std::thread([this] { Run(); });
}

TScriptedPrinterPeer::~TScriptedPrinterPeer()
{
    // Both Run and Serve check FStop after each 50 ms poll, so the join below returns within about
    // one timeout.
    FStop = true;
    FThread.join();
    ::close(FListener);
}

QByteArray TScriptedPrinterPeer::Address() const
{
    return "127.0.0.1:" + QByteArray::number(FPort);
}

QList<QByteArray> TScriptedPrinterPeer::Requests() const
{
    std::lock_guard Lock(FMutex);
    return FRequests;
}

void TScriptedPrinterPeer::ClearRequests()
{
    std::lock_guard Lock(FMutex);
    FRequests.clear();
}

void TScriptedPrinterPeer::Run()
{
    while (!FStop) {
        pollfd P { FListener, POLLIN, 0 };
        if (::poll(&P, 1, 50) <= 0)
            continue;
        const int Client = ::accept(FListener, nullptr, nullptr);
        if (Client >= 0) {
            Serve(Client);
            ::close(Client);
        }
    }
}

void TScriptedPrinterPeer::Serve(int Client)
{
    QByteArray Pending;
    while (!FStop) {
        pollfd P { Client, POLLIN, 0 };
        if (::poll(&P, 1, 50) <= 0)
            continue;
        char Buf[4096];
        const ssize_t N = ::recv(Client, Buf, sizeof Buf, 0);
        // recv returns 0 when the driver closes the link, and Run then goes back to accepting, so
        // a driver that reconnects is served again.
        if (N <= 0)
            return; // the driver closed the link
        Pending.append(Buf, N);
        qsizetype End;
        while ((End = Pending.indexOf(FTerminator)) >= 0) {
            // Unlike the body-only records of the other peers, each recorded request keeps its
            // terminator at the end. Bytes after the last terminator wait in Pending for more
            // input.
            const QByteArray Request = Pending.left(End + FTerminator.size());
            Pending.remove(0, End + FTerminator.size());
            {
                std::lock_guard Lock(FMutex);
                FRequests.append(Request);
            }
            // The script runs outside the lock, so Requests and ClearRequests can be called while
            // an answer is being made.
            const QByteArray Reply = FScript(Request);
            if (!Reply.isEmpty())
                ::send(Client, Reply.constData(), Reply.size(), MSG_NOSIGNAL);
        }
    }
}
