#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class TPrinterSimulator;

// One open connection to the device (a TCP client, a pseudo-terminal):
// collects what arrives, lets the device carry out complete commands and
// sends the answers out as the current link behaviour says (late, in
// pieces, paced, or not at all). Transports derive from it.
class TSimLink : public QObject {
    Q_OBJECT
public:
    TSimLink(TPrinterSimulator &Sim, const QString &Name, QObject *Parent = nullptr);

    QString Name() const { return FName; }
    // Closes at once; answers not yet sent are lost.
    void Drop();
    // A flood of bytes after the answers ends, with what of it is queued.
    void StopFlood();
    bool IsOpen() const { return FOpen; }
    // Has the device act on what already reached the transport, before
    // the event loop would get to it.
    void TakeArrived()
    {
        if (FOpen)
            ReadArrived();
    }

signals:
    // The link is closed, whichever side closed it.
    void Closed(TSimLink *Link);

protected:
    // Transports call these.
    void Received(const QByteArray &Bytes);
    void TransportLost();

    // Writes what the transport takes now: the count taken, -1 when the
    // transport failed.
    virtual qint64 WriteSome(const QByteArray &Bytes) = 0;
    // Bytes the transport has taken but not yet sent.
    virtual qint64 Unsent() const { return 0; }
    // Graceful: after what was written has gone out.
    virtual void CloseTransport(bool Graceful) = 0;
    // Passes what the transport holds now to Received; a transport whose
    // reading would also report a time-out leaves it to the event loop.
    virtual void ReadArrived() {}

private:
    struct TChunk {
        QByteArray Bytes;
        qint64 DueNs;
    };

    void Queue(const QByteArray &Answer, int ExtraDelayMs = 0);
    // Carries out the commands in FPending, with the faults due at them;
    // false when the link has dropped.
    bool RunCommands();
    void Pump();
    void Close(bool Graceful);

    TPrinterSimulator &FSim;
    QString FName;
    QByteArray FPending;
    QList<TChunk> FOutput;
    qint64 FOutputEndNs = 0;   // when the last queued byte is due
    QElapsedTimer FClock;
    QTimer FTimer;
    bool FOpen = true;
    bool FDropWhenSent = false;
    // Bytes without end follow the answers (a flooding device).
    bool FFlooding = false;
};
