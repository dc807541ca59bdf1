#pragma once

#include <QObject>
#include <QString>

class QTcpServer;
class TPrinterSimulator;

// The control channel: a TCP listener taking one command per line ("fail $l
// 5", "silent on", ...) and answering each with one line ("ok ...",
// "error ...").
class TControlServer : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when it cannot listen.
    TControlServer(TPrinterSimulator &Sim, const QString &Host, quint16 Port, QObject *Parent);
    // "control HOST:PORT" with the port actually bound.
    QString Address() const;

private:
    void Accept();

    TPrinterSimulator &FSim;
    QTcpServer *FServer;
};
