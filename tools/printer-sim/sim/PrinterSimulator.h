#pragma once

#include "sim/FaultPlan.h"
#include "sim/LinkBehaviour.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class TSimDevice;
class TSimLink;

// One simulated printer: its device, its endpoints (TCP listeners, pseudo-
// terminals) with their open links, the link behaviour they all share, and
// the control commands that change it at run time.
class TPrinterSimulator : public QObject {
    Q_OBJECT
public:
    explicit TPrinterSimulator(std::unique_ptr<TSimDevice> Device, QObject *Parent = nullptr);
    ~TPrinterSimulator() override;

    TSimDevice &Device() { return *FDevice; }
    TLinkBehaviour &Behaviour() { return FBehaviour; }
    TFaultPlan &Faults() { return FFaults; }

    // Endpoints. Each returns the line that announces it ("tcp 127.0.0.1:9100",
    // "pty /dev/pts/3 /tmp/printer", "control 127.0.0.1:9101") and throws
    // std::runtime_error when it cannot be opened. Port 0 picks a free port.
    QString ListenTcp(const QString &Host, quint16 Port);
    QString OpenPty(const QString &LinkPath);
    QString ListenControl(const QString &Host, quint16 Port);

    // Carries out one control line and returns the reply line ("ok ...",
    // "error ...").
    QString Control(const QString &Line);
    static QString ControlHelp();

    // Every open link closes now.
    void DropLinks();
    // Every open link closes now, and the pseudo-terminals go away with
    // their link paths for Ms before they come back under the same paths,
    // as a USB adapter that drops off the bus and is found again.
    void Vanish(int Ms);
    // While Vanish closes the links: how long the terminals stay away.
    int VanishMs() const { return FVanishMs; }

    // Links call these.
    void AddLink(TSimLink *Link);
    // Counts one command carried out; true when its link must drop once
    // the answers are out.
    bool CountCommand();
    void Log(const QString &Line);
    void Announce(const QString &Line);
    // Bytes for a log line: control bytes as <ESC>, <CR>, <xx>.
    static QString Printable(const QByteArray &Bytes);

    void SetVerbose(bool Verbose) { FVerbose = Verbose; }

signals:
    // A new address to reach the device (a pseudo-terminal re-created after
    // a drop).
    void Announced(const QString &Line);
    void Logged(const QString &Line);

private:
    QString Status() const;

    std::unique_ptr<TSimDevice> FDevice;
    TLinkBehaviour FBehaviour;
    TFaultPlan FFaults;
    QList<TSimLink *> FLinks;
    bool FVerbose = false;
    int FVanishMs = 0;
};
