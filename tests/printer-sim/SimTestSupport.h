#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// ESC "P" + body (check code included) + ESC "\".
QByteArray Frame(const QByteArray &Body);

// The simulator program, started with a TCP port, a pseudo-terminal behind
// a symbolic link, a control port and a paper file in a fresh folder.
class TSimProcess {
public:
    // Starts it and waits for its "ready" line; ADD_FAILURE and false when
    // it does not come.
    bool Start(const QStringList &Extra = {});
    ~TSimProcess();

    // The reply line of one control command.
    QString Control(const QString &Line);
    QString Paper() const;

    quint16 TcpPort = 0;
    QString PtyLink;
    QStringList Announcements;

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    quint16 FControlPort = 0;
    int FControl = -1;
};

// The client end of a link: a TCP connection or the pseudo-terminal.
class TLinkClient {
public:
    static TLinkClient Tcp(quint16 Port);
    static TLinkClient Pty(const QString &Path);
    TLinkClient(TLinkClient &&Other) noexcept;
    ~TLinkClient();

    bool IsOpen() const { return FFd >= 0; }
    void Send(const QByteArray &Bytes);

    struct TRead {
        QByteArray Bytes;
        int Reads = 0;         // how many reads the bytes took
        bool Closed = false;   // the other side closed the link
        qint64 ElapsedMs = 0;
    };
    // Reads until the bytes end with End (by default a Thermal answer's
    // closing ESC "\"), the link closes, or TimeoutMs passes.
    TRead Read(int TimeoutMs = 5000, const QByteArray &End = QByteArray("\x1b\\", 2));
    // Sends a frame and returns the answer's bytes.
    QByteArray Ask(const QByteArray &Body);
    // The device's last error code, from the status query "23#s".
    int Error();

private:
    explicit TLinkClient(int Fd) : FFd(Fd) {}
    int FFd = -1;
};
