/*
 * Runs TScriptedDevice on a worker thread started by Tcp or Pty. For a pseudo-terminal, Run serves
 * the master side as connection 1; for TCP it accepts one connection at a time and numbers them
 * from 1. Serve splits input at LF and records each request under FMutex. It then asks FReply for
 * the answer and writes it in pieces cut at Pause, waiting 50 ms between pieces. A pipe, FWakeFd,
 * breaks any blocking poll: Stop and the destructor set FStopping, write one byte to it and join
 * the thread. A global gtest environment creates the QCoreApplication that the sockets need, and
 * WaitFor polls a condition for up to two seconds.
 */
#include "ScriptedDevice.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The sockets want an application object, as in the program.
class TQtEnvironment : public testing::Environment {
public:
    // The application object is created only if none exists and is then left in place for the
    // whole test run.
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            new QCoreApplication(FArgc, FArgv);
    }

private:
    int FArgc = 1;
    // QCoreApplication keeps references to argc and argv, so they are members that live as long as
    // the registered environment, not locals.
    char FName[12] = "test_fiscal";
    char* FArgv[2] = {FName, nullptr};
};
// This runs during static initialisation, so the environment is registered before any test starts;
// gtest takes ownership of it.
testing::Environment* const QtEnvironment = testing::AddGlobalTestEnvironment(new TQtEnvironment);
}

// Each reply is compared with this whole value, so a reply that only contains these bytes is still
// sent as usual.
const QByteArray TScriptedDevice::Close = QByteArrayLiteral("\x01close");

TScriptedDevice::TScriptedDevice(TReply Reply) : FReply(std::move(Reply))
{
    // The pipe exists before any thread starts, so Run and Serve always have a wake descriptor to
    // poll.
    if (::pipe(FWakeFd) != 0)
        throw std::runtime_error("pipe failed");
}

TScriptedDevice::~TScriptedDevice()
{
    // The written byte is never read, so the read end stays readable and every later poll in Run
    // or Serve returns at once; writing "!" before the cast discards the write's result.
    FStopping = true;
    (void)!::write(FWakeFd[1], "x", 1);
    if (FThread.joinable())
        FThread.join();
    // Descriptors are closed only after the join, so the worker never polls a descriptor that has
    // already been closed.
    for (int Fd : {FListenFd, FPtyFd, FWakeFd[0], FWakeFd[1]})
        if (Fd >= 0)
            ::close(Fd);
}

std::unique_ptr<TScriptedDevice> TScriptedDevice::Tcp(TReply Reply)
{
    auto D = std::make_unique<TScriptedDevice>(std::move(Reply));
    D->FListenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Addr is zeroed, so the port is 0 and the kernel picks a free one; getsockname reads the real
    // port back into Addr for FPort.
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof Addr;
    if (::bind(D->FListenFd, reinterpret_cast<sockaddr*>(&Addr), Len) != 0 || ::listen(D->FListenFd, 4) != 0 ||
        ::getsockname(D->FListenFd, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0)
        throw std::runtime_error("listen failed");
    D->FPort = QStringLiteral("127.0.0.1:%1").arg(ntohs(Addr.sin_port));
    // The thread starts last, after FListenFd and FPort are set. It holds a raw pointer, which is
    // sound because the destructor joins before the object goes away.
    D->FThread = std::thread([Dev = D.get()] { Dev->Run(); });
    return D;
}

std::unique_ptr<TScriptedDevice> TScriptedDevice::Pty(TReply Reply)
{
    auto D = std::make_unique<TScriptedDevice>(std::move(Reply));
    char Name[256] = {};
    int Slave = -1;
    // The slave side is closed at once, so the client must open it by the name kept in FPort.
    // Until it does, reads on the master fail, and Serve waits through those failures.
    if (::openpty(&D->FPtyFd, &Slave, Name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    ::close(Slave);
    D->FPort = QString::fromLocal8Bit(Name);
    D->FThread = std::thread([Dev = D.get()] { Dev->Run(); });
    return D;
}

void TScriptedDevice::Stop()
{
    FStopping = true;
    (void)!::write(FWakeFd[1], "x", 1);
    if (FThread.joinable())
        FThread.join();
    // Closing the listening socket after the join makes later connection attempts fail, and the -1
    // keeps the destructor from closing it a second time.
    if (FListenFd >= 0)
        ::close(FListenFd);
    FListenFd = -1;
}

std::vector<std::pair<int, QByteArray>> TScriptedDevice::Requests() const
{
    std::lock_guard<std::mutex> Lock(FMutex);
    return FRequests;
}

void TScriptedDevice::Run()
{
    // A pseudo-terminal has a single link, so it is served once as connection 1 and the thread
    // then ends.
    if (FPtyFd >= 0) {
        Serve(FPtyFd, 1);
        return;
    }
    for (int Connection = 1; !FStopping; ++Connection) {
        pollfd P[2] = {{FListenFd, POLLIN, 0}, {FWakeFd[0], POLLIN, 0}};
        // A poll error, or the wake byte on P[1], ends the accept loop.
        if (::poll(P, 2, -1) <= 0 || (P[1].revents & POLLIN))
            return;
        const int Fd = ::accept(FListenFd, nullptr, nullptr);
        if (Fd < 0)
            return;
        Serve(Fd, Connection);
        ::close(Fd);
        // FClosed counts connections that have finished and been closed; ConnectionsClosed reads
        // it from another thread.
        ++FClosed;
    }
}

void TScriptedDevice::Serve(int Fd, int Connection)
{
    QByteArray Pending;
    while (!FStopping) {
        pollfd P[2] = {{Fd, POLLIN, 0}, {FWakeFd[0], POLLIN, 0}};
        if (::poll(P, 2, -1) <= 0 || (P[1].revents & POLLIN))
            return;
        char Chunk[256];
        const ssize_t N = ::read(Fd, Chunk, sizeof Chunk);
        // A pseudo-terminal read that fails is retried after a 5 ms sleep, since poll with no
        // descriptors only waits. A TCP read of 0 or less ends the connection.
        if (N <= 0) {
            // A pseudo-terminal reads EIO while its terminal side is closed.
            if (FPtyFd >= 0 && N < 0) {
                ::poll(nullptr, 0, 5);
                continue;
            }
            return;
        }
        Pending.append(Chunk, N);
        // One read may hold several requests, or only part of one, so anything after the last LF
        // stays in Pending for the next read; the LF itself is not recorded.
        for (qsizetype End; (End = Pending.indexOf('\n')) >= 0;) {
            const QByteArray Request = Pending.left(End);
            Pending.remove(0, End + 1);
            {
                // The lock covers only the append, so FReply runs unlocked and Requests() can be
                // read while a reply is being made.
                std::lock_guard<std::mutex> Lock(FMutex);
                FRequests.emplace_back(Connection, Request);
            }
            const QByteArray Reply = FReply(Request);
            // Close writes nothing and leaves Serve. Run then closes a TCP connection and accepts
            // the next one, while a pseudo-terminal thread ends.
            if (Reply == Close)
                return;
            // For example, "ab" Pause "cd" writes "ab", waits 50 ms, then writes "cd". An empty
            // piece, such as one before a leading Pause, is not written but still costs the wait.
            const QList<QByteArray> Pieces = Reply.split(Pause);
            for (qsizetype I = 0; I < Pieces.size(); ++I) {
                if (I > 0)
                    ::usleep(50000);
                const QByteArray& Piece = Pieces[I];
                // A short or failed write ends the connection.
                if (!Piece.isEmpty() && ::write(Fd, Piece.constData(), Piece.size()) != Piece.size())
                    return;
            }
        }
    }
}

bool WaitFor(const std::function<bool()>& Condition)
{
    // Condition is checked every 2 ms; false comes back only after a check that fails once the
    // two-second deadline has passed.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        ::usleep(2000);
    }
    return true;
}
