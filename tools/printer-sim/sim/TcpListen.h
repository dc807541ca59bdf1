#pragma once

#include <QString>

class QObject;
class QTcpServer;

// A TCP server owned by Parent, listening on Host (an IP address) and Port
// (0 for any free port). Throws std::runtime_error when it cannot listen.
QTcpServer *ListenTcp(const QString &Host, quint16 Port, QObject *Parent);

// "HOST:PORT" with the port actually bound.
QString ListenAddress(const QTcpServer &Server);
