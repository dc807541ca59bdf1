#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Faults injected at chosen commands, the same for every protocol. Every
// command the device takes counts (queries too), across links; a fault set
// "at N" strikes the N-th command taken from then on.
enum class TFaultKind {
    Refuse, // the command is refused with the protocol's error (Param: the code)
    RefuseAlways, // the same, and every later command of its name
    DropBefore, // the link drops when the command arrives; it is not carried out
    DropAfter, // the command is carried out, the link drops before its answer
    Garble, // its answer goes out damaged (the bytes between the first and the last)
    Truncate, // only the first half of its answer goes out
    Lose, // it is carried out and its answer never goes out
    Slow, // its answer starts Param ms late
    Silence, // the device ignores it and everything after it
    Flood, // the first half of its answer, then bytes without end
    Gone, // it is carried out, then the link goes away with its terminal for Param ms (an adapter reset)
};

struct TFault {
    TFaultKind Kind;
    qint64 At; // the command's number, counted from the simulator's start
    int Param;
};

class TFaultPlan
{
public:
    // "garble", "drop-before" ...; nothing for an unknown name.
    static std::optional<TFaultKind> KindByName(const QString& Name);
    static QString Name(TFaultKind Kind);
    static QStringList Names();
    static int DefaultParam(TFaultKind Kind);

    // The After-th command from now (1: the next one).
    void Add(TFaultKind Kind, int After, int Param);
    void Clear() { FFaults.clear(); }

    qint64 Counted() const { return FCounted; }
    // A fault of Kind due at the next command, taken out of the plan.
    std::optional<TFault> TakeNext(TFaultKind Kind);
    // A fault of Kind due at the next command, left in the plan.
    std::optional<TFault> PeekNext(TFaultKind Kind) const;
    // The next command has been taken: counts it and hands over the faults
    // that were due at it.
    QList<TFault> Count();
    // "garble@12,lose@15" for the status line.
    QString Describe() const;

private:
    qint64 FCounted = 0;
    QList<TFault> FFaults;
};
