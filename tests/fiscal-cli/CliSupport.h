#pragma once

// Running kalvetor-fiscal and the printer simulator as separate programs.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
    qint64 ElapsedMs = 0;
};

// The built kalvetor-fiscal.
QString CliProgram();

// Runs Program with Args in the C locale (dates in the result text follow
// the locale), from Folder when one is given; one that has not ended after
// 30 s is killed and fails the test.
TRun RunProgram(const QString& Program, const QStringList& Args,
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment(), const QString& Folder = {});

// The simulator program on a free TCP port, a pseudo-terminal and a control
// port, printing into a file of a fresh folder; with Verbose its log of
// every command received goes to a file there too.
class TSimulator
{
public:
    bool Start(const QString& Protocol = u"thermal"_qs, bool Verbose = false);
    ~TSimulator();

    QString TcpPort() const { return FTcp; }
    QString PtyLink() const { return FDir.filePath(u"printer"_qs); }

    // One line on the control channel and its answer.
    QString Control(const QString& Line);
    // One name=value of the device's status.
    QString Status(const QString& Name);
    QString Paper() const;
    // What the simulator logged so far (with Verbose).
    QString Log() const;
    QString Folder() const { return FDir.path(); }

private:
    QString ReadFile(const QString& Name) const;

    QTemporaryDir FDir;
    QProcess FProcess;
    QTcpSocket FControl;
    QString FTcp;
    quint16 FControlPort = 0;
};
