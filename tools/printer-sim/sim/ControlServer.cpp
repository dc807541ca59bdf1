#include "sim/ControlServer.h"

#include "sim/PrinterSimulator.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <stdexcept>

TControlServer::TControlServer(TPrinterSimulator &Sim, const QString &Host, quint16 Port, QObject *Parent)
    : QObject(Parent), FSim(Sim), FServer(new QTcpServer(this))
{
    QHostAddress address;
    if (!address.setAddress(Host))
        throw std::runtime_error(QStringLiteral("not an IP address: %1").arg(Host).toStdString());
    if (!FServer->listen(address, Port))
        throw std::runtime_error(QStringLiteral("cannot listen on %1:%2: %3")
                                     .arg(Host).arg(Port).arg(FServer->errorString()).toStdString());
    connect(FServer, &QTcpServer::newConnection, this, &TControlServer::Accept);
}

QString TControlServer::Address() const
{
    return QStringLiteral("control %1:%2").arg(FServer->serverAddress().toString()).arg(FServer->serverPort());
}

void TControlServer::Accept()
{
    while (QTcpSocket *socket = FServer->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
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
