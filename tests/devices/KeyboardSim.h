#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

// Readable texts in the test reports.
inline void PrintTo(const QString& Text, std::ostream* Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

// The application object of the test program, created on first use and
// never destroyed.
void TestApplication();
// Runs the event loop until Done holds; false after TimeoutMs.
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 20000);

// The project's keyboard simulator as a child process: one keyboard device
// that types what it is given, while this process's event loop runs.
class TKeyboardSim
{
public:
    // Arguments after the program's name; waits until the device exists
    // (for evdev: until a reader has opened its node).
    explicit TKeyboardSim(const QStringList& Arguments);
    // Unplugs the device (--remove) when it was started with it.
    ~TKeyboardSim();

    // Types Text and then Return; returns the moment of the last key
    // release in milliseconds since the epoch.
    double Type(const QString& Text);
    // Ends the simulator: its device goes away if it was started with --remove.
    void Stop();

private:
    QString NextLine();

    QProcess FProcess;
};

// A private X server for this test program (Xvfb), started on first use and
// named by DISPLAY from then on; false when Xvfb cannot run here.
bool StartTestXServer();
// Milliseconds since the epoch.
double NowMs();
