#pragma once

#include "sim/SimLink.h"

#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A TCP listener; every accepted connection is a link of its own to the
// one device.
class TTcpEndpoint : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when it cannot listen.
    TTcpEndpoint(TPrinterSimulator &Sim, const QString &Host, quint16 Port, QObject *Parent);
    // "tcp HOST:PORT" with the port actually bound.
    QString Address() const;

private:
    void Accept();

    TPrinterSimulator &FSim;
    QTcpServer *FServer;
};

class TTcpLink : public TSimLink {
    Q_OBJECT
public:
    TTcpLink(TPrinterSimulator &Sim, QTcpSocket *Socket, QObject *Parent);

protected:
    qint64 WriteSome(const QByteArray &Bytes) override;
    qint64 Unsent() const override;
    void CloseTransport(bool Graceful) override;

private:
    QTcpSocket *FSocket;
};
