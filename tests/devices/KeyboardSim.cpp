/*
 * Helpers for the device tests: a process-wide QCoreApplication, waiting that keeps the event loop
 * running, wall-clock time, a driver for the keyboard simulator process and a private Xvfb server.
 * TKeyboardSim talks to its child in lines: it waits for "ready" at start, then writes each text
 * with a newline and expects "typed" followed by a time in reply. While it waits, the event loop
 * runs, so the code under test receives keys as they are typed. StartTestXServer keeps its outcome
 * in a static, so only the first call tries to start the server.
 */
#include "KeyboardSim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/prctl.h>

void TestApplication()
{
    // argc and argv must outlive the application object, so they are statics; the static pointer
    // makes the object get created only once.
    static int Argc = 1;
    static char Name[] = "test_devices";
    static char* Argv[] = { Name, nullptr };
    static QCoreApplication* Instance = new QCoreApplication(Argc, Argv);
    Q_UNUSED(Instance);
}

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs)
{
    return QTest::qWaitFor(Done, TimeoutMs);
}

double NowMs()
{
    return double(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
}

TKeyboardSim::TKeyboardSim(const QStringList& Arguments)
{
    // The simulator's errors go to this process's stderr, leaving stdout for the reply lines.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(KALVETOR_BIN_DIR "/kalvetor-keyboard-sim"), Arguments);
    // If the process cannot start, NextLine returns an empty line and the constructor throws.
    if (NextLine() != u"ready")
        throw std::runtime_error(
            "the keyboard simulator did not start: " + Arguments.join(u' ').toStdString());
}

TKeyboardSim::~TKeyboardSim()
{
    Stop();
}

void TKeyboardSim::Stop()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    // The simulator is given 10 seconds to end after its input closes, and is killed after that.
    FProcess.closeWriteChannel();
    WaitUntil([this] { return FProcess.state() == QProcess::NotRunning; }, 10000);
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

QString TKeyboardSim::NextLine()
{
    // The event loop keeps running meanwhile: the keys typed are read and
    // timed by the code under test as they arrive.
    WaitUntil([this] { return FProcess.canReadLine() || FProcess.state() == QProcess::NotRunning; });
    // Trimming removes the line break and surrounding blanks before callers compare the line.
    return QString::fromUtf8(FProcess.readLine()).trimmed();
}

double TKeyboardSim::Type(const QString& Text)
{
    FProcess.write((Text + u'\n').toUtf8());
    const QString Line = NextLine();
    if (!Line.startsWith(u"typed "))
        throw std::runtime_error("the keyboard simulator did not type " + Text.toStdString());
    // Six characters skip "typed "; the rest is the time in milliseconds, read as 0 if it does not
    // parse.
    return Line.mid(6).toDouble();
}

bool StartTestXServer()
{
    // -1 means not tried, 0 failed and 1 running; it is set to 0 before the attempt, so a failure
    // is never retried.
    static int Started = -1;
    if (Started >= 0)
        return Started == 1;
    Started = 0;
    // Runs until the test program ends, on a display number it chooses
    // itself, so parallel test programs never collide.
    static QProcess Xvfb;
    Xvfb.setStandardErrorFile(QProcess::nullDevice());
    // Gone with this program, also when it dies.
    Xvfb.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -displayfd 1, Xvfb writes the display number it chose to its stdout.
    Xvfb.start(u"Xvfb"_qs,
        { u"-displayfd"_qs, u"1"_qs, u"-screen"_qs, u"0"_qs, u"640x480x24"_qs, u"-nolisten"_qs, u"tcp"_qs });
    if (!Xvfb.waitForStarted(10000))
        return false;
    QDeadlineTimer Deadline(15000);
    // The wait for that line lasts up to 15 seconds and ends early if Xvfb exits.
    while (!Xvfb.canReadLine() && !Deadline.hasExpired() && Xvfb.state() == QProcess::Running)
        Xvfb.waitForReadyRead(200);
    const QByteArray Display = Xvfb.readLine().trimmed();
    if (Display.isEmpty())
        return false;
    qputenv("DISPLAY", ":" + Display);
    // The handler is registered after the static QProcess was built, so it runs before that object
    // is destroyed.
    std::atexit([] {
        Xvfb.kill();
        Xvfb.waitForFinished(5000);
    });
    Started = 1;
    return true;
}
