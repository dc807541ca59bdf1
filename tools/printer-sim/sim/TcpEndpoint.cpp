/*
 * Accepts TCP connections for a printer simulator and turns each one into a link. TTcpEndpoint
 * owns the listening server. Every accepted socket becomes a TTcpLink that is registered with the
 * simulator and deleted once it reports Closed. TTcpLink passes received bytes to TSimLink and
 * supplies the write, backlog and close operations on the socket.
 */
#include "sim/TcpEndpoint.h"

#include "sim/PrinterSimulator.h"
#include "sim/TcpListen.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

TTcpEndpoint::TTcpEndpoint(TPrinterSimulator &Sim, const QString &Host, quint16 Port, QObject *Parent)
    : QObject(Parent), FSim(Sim), FServer(ListenTcp(Host, Port, this))
{
    connect(FServer, &QTcpServer::newConnection, this, &TTcpEndpoint::Accept);
}

QString TTcpEndpoint::Address() const
{
    return QStringLiteral("tcp ") + ListenAddress(*FServer);
}

void TTcpEndpoint::Accept()
{
    // Drains every pending connection, because one signal may stand for several.
    while (QTcpSocket *socket = FServer->nextPendingConnection()) {
        auto *link = new TTcpLink(FSim, socket, this);
        connect(link, &TSimLink::Closed, link, &QObject::deleteLater);
        FSim.AddLink(link);
    }
}

TTcpLink::TTcpLink(TPrinterSimulator &Sim, QTcpSocket *Socket, QObject *Parent)
    : TSimLink(Sim, QStringLiteral("tcp %1:%2").arg(Socket->peerAddress().toString()).arg(Socket->peerPort()), Parent),
      FSocket(Socket)
{
    FSocket->setParent(this);
    // Turns off Nagle's algorithm so that short replies leave at once.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(FSocket, &QTcpSocket::readyRead, this, [this] { Received(FSocket->readAll()); });
    connect(FSocket, &QTcpSocket::disconnected, this, &TTcpLink::TransportLost);
    connect(FSocket, &QTcpSocket::errorOccurred, this, &TTcpLink::TransportLost);
}

qint64 TTcpLink::WriteSome(const QByteArray &Bytes)
{
    const qint64 n = FSocket->write(Bytes);
    FSocket->flush();
    return n;
}

qint64 TTcpLink::Unsent() const
{
    return FSocket->bytesToWrite();
}

void TTcpLink::CloseTransport(bool Graceful)
{
    // Stops all further signals of the socket from reaching a link that is closing.
    FSocket->disconnect(this);
    if (!Graceful) {
        // Closes at once and drops whatever is still unwritten.
        FSocket->abort();
        return;
    }
    // The socket outlives the link until what it still holds has gone out.
    FSocket->setParent(nullptr);
    connect(FSocket, &QAbstractSocket::disconnected, FSocket, &QObject::deleteLater);
    FSocket->disconnectFromHost();
}
