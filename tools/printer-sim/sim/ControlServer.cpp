/*
 * Accepts control connections and answers each non-empty line with the simulator's reply to it,
 * one line out for each line in. The constructor starts listening and routes new connections to
 * Accept; each socket then lives until its peer disconnects.
 */
#include "sim/ControlServer.h"

#include "sim/PrinterSimulator.h"
#include "sim/TcpListen.h"

#include <QTcpServer>
#include <QTcpSocket>

TControlServer::TControlServer(TPrinterSimulator &Sim, const QString &Host, quint16 Port, QObject *Parent)
    : QObject(Parent), FSim(Sim), FServer(ListenTcp(Host, Port, this))
{
    connect(FServer, &QTcpServer::newConnection, this, &TControlServer::Accept);
}

QString TControlServer::Address() const
{
    return QStringLiteral("control ") + ListenAddress(*FServer);
}

void TControlServer::Accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several;
    // sockets are parented to the server so they go with it.
    while (QTcpSocket *socket = FServer->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // Only complete lines are taken; a partial line waits in the buffer for the next
            // readyRead.
            while (socket->canReadLine()) {
                const QString line = QString::fromUtf8(socket->readLine()).trimmed();
                if (!line.isEmpty())
                    socket->write(FSim.Control(line).toUtf8() + '\n');
            }
            // A line that never ends is not a command.
            if (socket->bytesAvailable() > 4096)
                socket->abort();
        });
    }
}
