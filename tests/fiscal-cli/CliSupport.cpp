/*
 * Starts kalvetor-fiscal and the printer simulator as child processes for the tests and collects
 * what they produce. RunProgram runs one command to its end and returns its exit code, output and
 * elapsed time. TSimulator keeps the simulator running for the whole test. Start reads the ports
 * the simulator announces on stdout and connects the control socket; Control and Status then query
 * the device over that socket, while Paper and Log read the files the simulator writes in its
 * temporary folder. TcpPort, Control and Status give nothing useful until Start has succeeded.
 */
#include "CliSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

QString CliProgram()
{
    return QStringLiteral(KALVETOR_BIN_DIR "/kalvetor-fiscal");
}

TRun RunProgram(
    const QString& Program, const QStringList& Args, QProcessEnvironment Env, const QString& Folder)
{
    QProcess P;
    // Env is taken by value, so forcing LC_ALL here leaves the caller's environment unchanged.
    Env.insert(u"LC_ALL"_qs, u"C"_qs);
    P.setProcessEnvironment(Env);
    if (!Folder.isEmpty())
        P.setWorkingDirectory(Folder);
    QElapsedTimer Clock;
    Clock.start();
    P.start(Program, Args);
    // ADD_FAILURE does not stop the test, so the partial output of a killed run is still returned.
    if (!P.waitForFinished(30000)) {
        P.kill();
        P.waitForFinished(5000);
        ADD_FAILURE() << Program.toStdString() << " did not end: " << Args.join(u' ').toStdString();
    }
    TRun Run;
    Run.ElapsedMs = Clock.elapsed();
    // A crash or the kill above gives -1, which is never a code chosen by the program.
    Run.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    Run.Out = QString::fromUtf8(P.readAllStandardOutput());
    Run.Err = QString::fromUtf8(P.readAllStandardError());
    return Run;
}

bool TSimulator::Start(const QString& Protocol, bool Verbose)
{
    // Port 0 for TCP and for control lets the simulator choose free ports; the loop below picks
    // them up from its stdout.
    QStringList Args { u"--protocol"_qs, Protocol, u"--tcp"_qs, u"0"_qs, u"--pty"_qs, PtyLink(),
        u"--control"_qs, u"0"_qs, u"--paper"_qs, FDir.filePath(u"paper.txt"_qs) };
    if (Verbose) {
        Args << u"--verbose"_qs;
        // A redirect only applies to a process not yet started, so it is set before start.
        FProcess.setStandardErrorFile(FDir.filePath(u"log.txt"_qs));
    } else {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    FProcess.start(QStringLiteral(KALVETOR_BIN_DIR "/kalvetor-printer-sim"), Args);
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < 10000) {
        // Each wait lasts at most 200 ms, so a simulator that exits early ends the loop instead of
        // using up the 10 s.
        if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(200)) {
            if (FProcess.state() == QProcess::NotRunning)
                return false;
            continue;
        }
        while (FProcess.canReadLine()) {
            const QString Line = QString::fromUtf8(FProcess.readLine()).trimmed();
            if (Line.startsWith(u"tcp "_qs))
                FTcp = Line.mid(4);
            else if (Line.startsWith(u"control "_qs))
                FControlPort = quint16(Line.section(u':', -1).toUInt());
            else if (Line == u"ready"_qs) {
                FControl.connectToHost(u"127.0.0.1"_qs, FControlPort);
                return FControl.waitForConnected(5000);
            }
        }
    }
    return false;
}

TSimulator::~TSimulator()
{
    // Terminate asks the simulator to stop, and kill follows only if it is still running after 5
    // s.
    FProcess.terminate();
    if (!FProcess.waitForFinished(5000))
        FProcess.kill();
    FProcess.waitForFinished(5000);
}

QString TSimulator::Control(const QString& Line)
{
    FControl.write(Line.toUtf8() + '\n');
    FControl.waitForBytesWritten(5000);
    // Waits in 5 s steps until a whole line is buffered; if no answer comes, the result is an
    // empty string.
    while (!FControl.canReadLine() && FControl.waitForReadyRead(5000)) { }
    return QString::fromUtf8(FControl.readLine()).trimmed();
}

QString TSimulator::Status(const QString& Name)
{
    static const QRegularExpression Pair(u"(\\w+)=(\\S*)"_qs);
    // Each call sends a new status query. A value may be empty, because \S* can match nothing, and
    // a Name that is absent gives an empty string. For example, "document=none receipt=2" with
    // Name "receipt" gives "2".
    for (const auto& M : Pair.globalMatch(Control(u"status"_qs)))
        if (M.captured(1) == Name)
            return M.captured(2);
    return {};
}

QString TSimulator::ReadFile(const QString& Name) const
{
    QFile File(FDir.filePath(Name));
    // A file that was never written, such as log.txt without Verbose, reads as empty.
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
}

QString TSimulator::Paper() const
{
    return ReadFile(u"paper.txt"_qs);
}

QString TSimulator::Log() const
{
    return ReadFile(u"log.txt"_qs);
}
