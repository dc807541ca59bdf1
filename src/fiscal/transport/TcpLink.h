#pragma once

#include "fiscal/transport/PrinterLink.h"

#include <QString>
#include <QTcpSocket>
#include <functional>

// A networked printer's link: a QTcpSocket used blocking (no event loop is
// needed). At most ReadBufferBytes are taken from the network ahead of the
// reader, so a device that sends without end cannot fill the memory.
class TmtTcpLink : public TmtPrinterLink {
public:
    using TLog = std::function<void(const QString&)>;

    static constexpr qint64 ReadBufferBytes = 64 * 1024;

    TmtTcpLink(QString Host, quint16 Port, TLog Log);
    ~TmtTcpLink() override;

    const QString& Host() const { return FHost; }
    void SetHost(const QString& Value) { FHost = Value; }
    quint16 PortNumber() const { return FPort; }

    void Open(int TimeoutMs) override;
    void Close() override;
    bool IsOpen() override;
    void Write(const QByteArray& Data, int TimeoutMs) override;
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
