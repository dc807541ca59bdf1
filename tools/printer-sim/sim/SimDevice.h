#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TPaperRoll;

// A simulated printer: the state of one device and the protocol it speaks.
// The links hand it the bytes they receive; it carries out every complete
// command and gives back the answers. One object serves every link, so the
// state outlives a dropped connection as a real printer's does.
class TSimDevice {
public:
    explicit TSimDevice(TPaperRoll &Paper);
    virtual ~TSimDevice() = default;

    // The protocol name the command line selects it by ("thermal").
    virtual QString Protocol() const = 0;

    // Carries out the first complete command in Pending (what one link has
    // received and not yet used) and removes it there, with the bytes before
    // it that cannot begin a command. Returns its answer, empty for a
    // command the device does not answer; nothing when Pending holds no
    // complete command (an incomplete one stays, other bytes are dropped).
    virtual std::optional<QByteArray> Take(QByteArray &Pending) = 0;

    // Device commands of the control channel (words of one line). Returns
    // false when the line is not one of them; Reply is the answer text.
    virtual bool Control(const QStringList &Words, QString &Reply);

    // One line of name=value pairs for scripts and tests.
    virtual QString Status() const = 0;

    // The next Times commands named Command (as the protocol names them,
    // for example "$l") fail with Code instead of being carried out; Times
    // below 0 means until cleared. Code 0 clears.
    void SetFailure(const QString &Command, int Code, int Times = -1);
    void ClearFailures();
    QString Failures() const;
    // The next command carried out fails with Code, whatever its name;
    // Always: every later command of that name as well. Code 0 withdraws a
    // refusal that no command has met (a query, which cannot fail).
    void RefuseNext(int Code, bool Always);

    void SetLogger(std::function<void(const QString &)> Logger) { FLogger = std::move(Logger); }

protected:
    // The injected error code for Command, 0 when there is none; counts one
    // use.
    int TakeFailure(const QString &Command);
    // The error code of a command: an injected failure due for Command
    // replaces it (and is logged under Shown), else Run carries it out.
    template <class TRun>
    int Carry(const QString &Command, const QString &Shown, TRun &&Run)
    {
        const int code = TakeFailure(Command);
        if (code == 0)
            return Run();
        Log(QStringLiteral("injected error %1 for %2").arg(code).arg(Shown));
        return code;
    }
    // Cuts the first complete frame Open ... Close out of Pending, with the
    // bytes before it, and returns it without Close; a frame cut short by a
    // new Open counts from the new one. Nothing while no frame is complete:
    // bytes that cannot begin a frame are dropped, and an unfinished frame
    // over 64 KiB is dropped and logged under the name Kind.
    std::optional<QByteArray> TakeFrame(QByteArray &Pending, const QByteArray &Open, const QByteArray &Close,
                                        const QString &Kind) const;
    void Log(const QString &Line) const;

    TPaperRoll &FPaper;

private:
    struct TFailure {
        int Code = 0;
        int Times = -1;
    };
    QMap<QString, TFailure> FFailures;
    int FRefuseNext = 0;
    bool FRefuseAlways = false;
    std::function<void(const QString &)> FLogger;
};
