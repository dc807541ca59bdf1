#pragma once

#include "sim/SimLink.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The device behind a pseudo-terminal, as on a serial cable: a client opens
// the slave side by its path, or by a symbolic link kept pointing at it.
// When the link is dropped the terminal goes away (the client sees a hang-
// up) and a new one takes its place behind the same symbolic link, at once
// or, when the simulator vanishes, after the link path was gone a while.
class TPtyEndpoint : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when no terminal can be opened or the
    // link path is taken by something other than a symbolic link.
    TPtyEndpoint(TPrinterSimulator &Sim, const QString &LinkPath, QObject *Parent);
    ~TPtyEndpoint() override;

    // "pty SLAVE_PATH [LINK_PATH]".
    QString Announcement() const;

private:
    void OpenTerminal();
    void Reopen();
    void RemoveLinkPath();

    TPrinterSimulator &FSim;
    QString FLinkPath;
    QString FSlavePath;
};

class TPtyLink : public TSimLink {
    Q_OBJECT
public:
    // Takes both descriptors.
    TPtyLink(TPrinterSimulator &Sim, int Master, int Slave, const QString &Name, QObject *Parent);
    ~TPtyLink() override;

protected:
    qint64 WriteSome(const QByteArray &Bytes) override;
    void CloseTransport(bool Graceful) override;
    void ReadArrived() override { ReadAvailable(); }

private:
    void ReadAvailable();
    void CloseDescriptors();

    int FMaster;
    int FSlave;
    QSocketNotifier *FNotifier;
    QElapsedTimer FClosing;
};
