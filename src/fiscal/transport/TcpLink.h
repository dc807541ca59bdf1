#pragma once

#include "fiscal/transport/PrinterLink.h"

#include <QString>
#include <QTcpSocket>
#include <functional>

// A networked printer's link: a QTcpSocket used blocking (no event loop is
// needed), connect time-out 5000 ms.
class TmtTcpLink : public TmtPrinterLink {
public:
    using TLog = std::function<void(const QString&)>;

    TmtTcpLink(QString Host, quint16 Port, TLog Log);
    ~TmtTcpLink() override;

    const QString& Host() const { return FHost; }
    void SetHost(const QString& Value) { FHost = Value; }
    quint16 PortNumber() const { return FPort; }

    void Open() override;
    void Close() override;
    bool IsOpen() override;
    void Write(const QByteArray& Data) override;
    bool WaitForData(int WaitMs) override;
    char TakeByte() override;
    bool IsNetwork() const override { return true; }

private:
    // Lets the socket notice a peer that has closed the connection.
    void Poll();
    void NoteDisconnect();

    QString FHost;
    quint16 FPort;
    TLog FLog;
    QTcpSocket FSocket;
    bool FNetConnected = false;
};
