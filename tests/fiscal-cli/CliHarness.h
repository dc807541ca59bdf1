#pragma once

// The programs of the command-line tests: the printer simulator running
// beside them and kalvetor-fiscal run to its end.

#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

// The simulator program on a free TCP port, a pseudo-terminal and a
// control port, printing into a file of a fresh folder.
class TSimulator {
public:
    // Protocol as the simulator names it.
    bool Start(const QString& Protocol = u"thermal"_qs)
    {
        const QStringList Args{u"--protocol"_qs, Protocol, u"--tcp"_qs, u"0"_qs, u"--pty"_qs, PtyLink(),
                               u"--control"_qs, u"0"_qs, u"--paper"_qs, FDir.filePath(u"paper.txt"_qs)};
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(KALVETOR_BIN_DIR "/kalvetor-printer-sim"), Args);
        QElapsedTimer Clock;
        Clock.start();
        while (Clock.elapsed() < 10000) {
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
    ~TSimulator() { Stop(); }
    // Ends the simulator as a printer is switched off: what its device
    // still holds for the paper is printed first. Paper() stays readable.
    void Stop()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }

    QString TcpPort() const { return FTcp; }
    QString PtyLink() const { return FDir.filePath(u"printer"_qs); }

    QString Control(const QString& Line)
    {
        FControl.write(Line.toUtf8() + '\n');
        FControl.waitForBytesWritten(5000);
        while (!FControl.canReadLine() && FControl.waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(FControl.readLine()).trimmed();
    }
    // One name=value of the device's status.
    QString Status(const QString& Name)
    {
        static const QRegularExpression Pair(u"(\\w+)=(\\S*)"_qs);
        for (const auto& M : Pair.globalMatch(Control(u"status"_qs)))
            if (M.captured(1) == Name)
                return M.captured(2);
        return {};
    }
    QString Paper() const
    {
        QFile File(FDir.filePath(u"paper.txt"_qs));
        return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
    }
    QString Folder() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    QTcpSocket FControl;
    QString FTcp;
    quint16 FControlPort = 0;
};

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
    qint64 ElapsedMs = 0;
};

inline TRun RunCli(const QStringList& Args)
{
    QProcess P;
    // Dates in the result text follow the system locale; fix it.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(u"LC_ALL"_qs, u"C"_qs);
    P.setProcessEnvironment(Env);
    QElapsedTimer Clock;
    Clock.start();
    P.start(QStringLiteral(KALVETOR_BIN_DIR "/kalvetor-fiscal"), Args);
    if (!P.waitForFinished(30000)) {
        P.kill();
        P.waitForFinished(5000);
        ADD_FAILURE() << "kalvetor-fiscal did not end: " << Args.join(u' ').toStdString();
    }
    TRun Run;
    Run.ElapsedMs = Clock.elapsed();
    Run.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    Run.Out = QString::fromUtf8(P.readAllStandardOutput());
    Run.Err = QString::fromUtf8(P.readAllStandardError());
    return Run;
}

inline QString Today()
{
    // The tool runs in the C locale here, where dates are written as on a
    // Polish workstation.
    return QLocale(QLocale::Polish).toString(QDate::currentDate(), QLocale::ShortFormat);
}

