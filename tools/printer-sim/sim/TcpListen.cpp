/*
 * Creates a listening TCP server from an address text and formats the address it is bound to.
 */
#include "sim/TcpListen.h"

#include <QHostAddress>
#include <QTcpServer>
#include <memory>
#include <stdexcept>

QTcpServer *ListenTcp(const QString &Host, quint16 Port, QObject *Parent)
{
    QHostAddress address;
    if (!address.setAddress(Host))
        throw std::runtime_error(QStringLiteral("not an IP address: %1").arg(Host).toStdString());
    // Held in a unique_ptr until listening succeeds, so a throw frees it; only then is it handed
    // to Parent.
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, Port))
        throw std::runtime_error(QStringLiteral("cannot listen on %1:%2: %3")
                                     .arg(Host).arg(Port).arg(server->errorString()).toStdString());
    server->setParent(Parent);
    return server.release();
}

QString ListenAddress(const QTcpServer &Server)
{
    return QStringLiteral("%1:%2").arg(Server.serverAddress().toString()).arg(Server.serverPort());
}
