/*
 * Holds the device-independent part of a simulated printer: injected failures by command name, a
 * one-shot refusal, logging, and cutting frames out of a link's pending bytes. Derived devices
 * check TakeFailure, through Carry, before running each command; it spends the refusal first and
 * then the named failure's remaining count.
 */
#include "sim/SimDevice.h"

#include <algorithm>
#include <utility>

TSimDevice::TSimDevice(TPaperRoll &Paper) : FPaper(Paper) {}

// No device commands of its own, so every unknown control line becomes the simulator's usage
// error.
bool TSimDevice::Control(const QStringList &, QString &)
{
    return false;
}

void TSimDevice::SetFailure(const QString &Command, int Code, int Times)
{
    // A repeated name replaces the old entry, count included.
    if (Code == 0 || Times == 0)
        FFailures.remove(Command);
    else
        FFailures.insert(Command, {Code, Times});
}

void TSimDevice::ClearFailures()
{
    FFailures.clear();
    // Also withdraws a refusal not yet met.
    FRefuseNext = 0;
}

QString TSimDevice::Failures() const
{
    QStringList parts;
    // QMap keeps keys sorted, so entries come out by command name, as "$l:5:2" for two more
    // failures with code 5.
    for (auto it = FFailures.begin(); it != FFailures.end(); ++it)
        parts << QStringLiteral("%1:%2:%3").arg(it.key()).arg(it->Code).arg(it->Times);
    return parts.join(u',');
}

void TSimDevice::RefuseNext(int Code, bool Always)
{
    FRefuseNext = Code;
    FRefuseAlways = Always;
}

int TSimDevice::TakeFailure(const QString &Command)
{
    // The refusal wins over named failures and clears as it is used; with Always it also becomes
    // an endless failure for this name.
    if (FRefuseNext != 0) {
        const int code = std::exchange(FRefuseNext, 0);
        if (FRefuseAlways)
            SetFailure(Command, code);
        return code;
    }
    auto it = FFailures.find(Command);
    if (it == FFailures.end())
        return 0;
    const int code = it->Code;
    // Negative Times never counts down; Times 2 fails twice, then the entry is erased and the
    // command runs.
    if (it->Times > 0 && --it->Times == 0)
        FFailures.erase(it);
    return code;
}

void TSimDevice::Log(const QString &Line) const
{
    if (FLogger)
        FLogger(Line);
}

std::optional<QByteArray> TSimDevice::TakeFrame(QByteArray &Pending, const QByteArray &Open, const QByteArray &Close,
                                                const QString &Kind) const
{
    constexpr qsizetype MaxFrame = 64 * 1024;
    const qsizetype start = Pending.indexOf(Open);
    if (start < 0) {
        // Keep a tail that may be the beginning of Open.
        qsizetype keep = std::min<qsizetype>(Pending.size(), Open.size() - 1);
        while (keep > 0 && !Open.startsWith(Pending.right(keep)))
            --keep;
        Pending = Pending.right(keep);
        return std::nullopt;
    }
    Pending.remove(0, start);
    // The search starts after Open so Close cannot match inside it.
    const qsizetype end = Pending.indexOf(Close, Open.size());
    if (end < 0) {
        if (Pending.size() > MaxFrame) {
            Log(QStringLiteral("%1 longer than %2 bytes dropped").arg(Kind).arg(MaxFrame));
            Pending.clear();
        }
        return std::nullopt;
    }
    const QByteArray frame = Pending.left(end);
    Pending.remove(0, end + Close.size());
    // A frame restarted by a new Open counts from the last one: "AB1AB2CD" with Close "CD" gives
    // "AB2".
    return frame.mid(frame.lastIndexOf(Open));
}
