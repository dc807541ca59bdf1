/*
 * Runs TThermalLoopbackPeer, a scripted Thermal peer on a kernel-chosen loopback port. A worker
 * thread accepts one client at a time, polling every 20 ms so that FStop set by the destructor is
 * seen quickly. Serve finds frames from ESC 'P' to ESC '\' in the byte stream, records each body
 * and sends the script's answer. FMutex guards FBodies and FScript, so SetScript, Bodies and
 * ClearBodies can be called from the test's thread while the peer is serving.
 */
#include "fiscal/ThermalLoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TThermalLoopbackPeer::TThermalLoopbackPeer(TScript Script)
    : FScript(std::move(Script))
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr {};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof(Addr);
    // Port 0 in the zeroed address lets the kernel choose; getsockname writes the real port back
    // into Addr.
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0
        || ::listen(FListen, 4) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0)
        throw std::runtime_error("loopback peer: cannot listen");
    FPort = ntohs(Addr.sin_port);
    // The thread holds this pointer and starts only after FListen and FPort are set; the
    // destructor joins it before closing the socket.
    FThread = std::thread([this] { Run(); });
}

TThermalLoopbackPeer::~TThermalLoopbackPeer()
{
    FStop = true;
    FThread.join();
    ::close(FListen);
}

QString TThermalLoopbackPeer::Address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(FPort);
}

void TThermalLoopbackPeer::SetScript(TScript Script)
{
    std::lock_guard Lock(FMutex);
    FScript = std::move(Script);
}

QList<QByteArray> TThermalLoopbackPeer::Bodies() const
{
    std::lock_guard Lock(FMutex);
    return FBodies;
}

void TThermalLoopbackPeer::ClearBodies()
{
    std::lock_guard Lock(FMutex);
    FBodies.clear();
}

QByteArray TThermalLoopbackPeer::Answer(const QByteArray& Code, const QByteArray& Payload)
{
    // For example, Answer("1", "abc") gives ESC 'P' "1#Xabc" ESC '\'.
    return "\x1bP" + Code + "#X" + Payload + "\x1b\\";
}

void TThermalLoopbackPeer::Run()
{
    // The driver may reconnect: serve one connection after another.
    while (!FStop) {
        pollfd P { FListen, POLLIN, 0 };
        if (::poll(&P, 1, 20) <= 0)
            continue;
        const int Client = ::accept(FListen, nullptr, nullptr);
        if (Client >= 0) {
            Serve(Client);
            ::close(Client);
        }
    }
}

void TThermalLoopbackPeer::Serve(int Client)
{
    QByteArray Pending;
    while (!FStop) {
        pollfd P { Client, POLLIN, 0 };
        if (::poll(&P, 1, 20) <= 0)
            continue;
        char Buffer[4096];
        const ssize_t Got = ::recv(Client, Buffer, sizeof(Buffer), 0);
        if (Got <= 0)
            return;
        Pending.append(Buffer, Got);
        for (;;) {
            // With Pending holding "xx", ESC 'P', "ab", ESC '\': Start is 2 and End is 6, so Body
            // is "ab" and eight bytes are removed, including the bytes before the frame. A frame
            // with no end yet is left in Pending for the next read.
            const qsizetype Start = Pending.indexOf("\x1bP");
            const qsizetype End = Start < 0 ? -1 : Pending.indexOf("\x1b\\", Start + 2);
            if (End < 0)
                break;
            const QByteArray Body = Pending.mid(Start + 2, End - Start - 2);
            Pending.remove(0, End + 2);
            QByteArray Reply;
            {
                std::lock_guard Lock(FMutex);
                FBodies.append(Body);
                // The script runs with FMutex held, so it must not call Bodies, ClearBodies or
                // SetScript, because std::mutex cannot be locked twice by the same thread.
                if (FScript)
                    Reply = FScript(Body);
            }
            // An empty answer sends nothing. MSG_NOSIGNAL keeps a send to a closed link from
            // raising SIGPIPE.
            if (!Reply.isEmpty())
                ::send(Client, Reply.constData(), Reply.size(), MSG_NOSIGNAL);
        }
    }
}
