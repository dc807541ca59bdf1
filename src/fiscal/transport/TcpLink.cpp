#include "fiscal/transport/TcpLink.h"

#include "core/Exception.h"
#include "fiscal/FiscalPrinter.h"

#include <sys/socket.h>

TmtTcpLink::TmtTcpLink(QString Host, quint16 Port, TLog Log)
    : FHost(std::move(Host)), FPort(Port), FLog(std::move(Log))
{
}

TmtTcpLink::~TmtTcpLink()
{
    FSocket.abort();
}

void TmtTcpLink::Open()
{
    FSocket.abort();
    FSocket.connectToHost(FHost, FPort);
    if (!FSocket.waitForConnected(TmtFiscalPrinter::ConnectTimeoutMs)) {
        const QString Message = FSocket.errorString();
        FSocket.abort();
        throw Exception(Message);
    }
    // Commands are a few bytes each and every one waits for its answer:
    // without this the kernel holds each one back for the previous ACK.
    FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    FNetConnected = true;
    FLog(u"Netwok connected"_qs);
}

void TmtTcpLink::Close()
{
    FSocket.abort();
    NoteDisconnect();
}

void TmtTcpLink::NoteDisconnect()
{
    if (!FNetConnected)
        return;
    FNetConnected = false;
    FLog(u"Network disconnected"_qs);
}

void TmtTcpLink::Poll()
{
    if (FSocket.state() == QAbstractSocket::ConnectedState && FSocket.bytesAvailable() == 0)
        FSocket.waitForReadyRead(0);
    if (FSocket.state() != QAbstractSocket::ConnectedState)
        NoteDisconnect();
}

bool TmtTcpLink::IsOpen()
{
    Poll();
    return FNetConnected && FSocket.state() == QAbstractSocket::ConnectedState;
}

void TmtTcpLink::Write(const QByteArray& Data)
{
    Poll();
    if (FSocket.state() != QAbstractSocket::ConnectedState)
        throw Exception(u"Not Connected"_qs);
    // The bytes go straight to the kernel: through the socket's own buffer
    // every write switches its write notifier on and off, two wake-ups of
    // the event dispatcher for nothing. What the kernel does not take, or
    // refuses with an error, goes the buffered way below, which waits for
    // room and reports the failure as the socket words it.
    qsizetype Done = 0;
    if (FSocket.bytesToWrite() == 0) {
        const ssize_t Count = ::send(int(FSocket.socketDescriptor()), Data.constData(), size_t(Data.size()),
            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (Count > 0)
            Done = Count;
    }
    if (Done == Data.size())
        return;
    const QByteArray Rest = Data.mid(Done);
    bool Sent = FSocket.write(Rest) == Rest.size();
    if (Sent) {
        // flush() hands the bytes to the kernel at once, without a poll for
        // room first; only what it could not take yet is waited for. A
        // failed flush aborts the socket.
        FSocket.flush();
        Sent = FSocket.state() == QAbstractSocket::ConnectedState
            && (FSocket.bytesToWrite() == 0 || FSocket.waitForBytesWritten(TmtFiscalPrinter::ConnectTimeoutMs));
    }
    if (!Sent) {
        const QString Message = FSocket.errorString();
        FSocket.abort();
        NoteDisconnect();
        throw Exception(Message);
    }
}

bool TmtTcpLink::WaitForData(int WaitMs)
{
    if (FSocket.bytesAvailable() > 0)
        return true;
    if (FSocket.state() != QAbstractSocket::ConnectedState) {
        NoteDisconnect();
        throw Exception(u"Connection Closed Gracefully."_qs);
    }
    FSocket.waitForReadyRead(WaitMs);
    if (FSocket.bytesAvailable() > 0)
        return true;
    if (FSocket.state() != QAbstractSocket::ConnectedState) {
        NoteDisconnect();
        throw Exception(u"Connection Closed Gracefully."_qs);
    }
    return false;
}

char TmtTcpLink::TakeByte()
{
    char C = 0;
    FSocket.getChar(&C);
    return C;
}
