#pragma once

#include <QBuffer>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class TPaperRoll;
class TPrinterSimulator;

// A simulated printer on a thread of its own with its own event loop, for
// programs that block their own thread while they wait for the device (a
// driver under test, a benchmark). Printouts are kept in memory.
class TSimulatorThread {
public:
    // Throws std::runtime_error for an unknown protocol.
    explicit TSimulatorThread(const QString &Protocol);
    ~TSimulatorThread();
    TSimulatorThread(const TSimulatorThread &) = delete;
    TSimulatorThread &operator=(const TSimulatorThread &) = delete;

    // "127.0.0.1:PORT" of a new TCP listener on a free port.
    QString ListenTcp();
    // Opens a pseudo-terminal behind the symbolic link LinkPath.
    void OpenPty(const QString &LinkPath);
    // One control line and its reply (TPrinterSimulator::Control).
    QString Control(const QString &Line);
    // Everything printed so far.
    QString Paper();
    int Printed();
    // Ends the simulator as a printer is switched off: what its device
    // still holds for the paper is printed. Only Paper() may follow.
    void SwitchOff();

private:
    void OnThread(const std::function<void()> &Work);

    QThread FThread;
    QObject FContext;
    QBuffer FBuffer;
    std::unique_ptr<TPaperRoll> FPaper;
    std::unique_ptr<TPrinterSimulator> FSim;
};
