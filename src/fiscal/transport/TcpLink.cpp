#include "fiscal/transport/TcpLink.h"

#include "core/Exception.h"

TmtTcpLink::TmtTcpLink(QString Host, quint16 Port, TLog Log)
    : FHost(std::move(Host)), FPort(Port), FLog(std::move(Log))
{
}

TmtTcpLink::~TmtTcpLink()
{
    FSocket.abort();
}

void TmtTcpLink::Open(int TimeoutMs)
{
    FSocket.abort();
    FSocket.setReadBufferSize(ReadBufferBytes);
    FSocket.connectToHost(FHost, FPort);
    if (!FSocket.waitForConnected(TimeoutMs)) {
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

void TmtTcpLink::Write(const QByteArray& Data, int TimeoutMs)
{
    Poll();
    if (FSocket.state() != QAbstractSocket::ConnectedState)
        throw Exception(u"Not Connected"_qs);
    bool Sent = FSocket.write(Data) == Data.size();
    if (Sent) {
        // flush() hands the bytes to the kernel at once, without a poll for
        // room first; only what it could not take yet is waited for. A
        // failed flush aborts the socket.
        FSocket.flush();
        Sent = FSocket.state() == QAbstractSocket::ConnectedState
            && (FSocket.bytesToWrite() == 0 || FSocket.waitForBytesWritten(TimeoutMs));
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
