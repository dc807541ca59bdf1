/*
 * Keeps faults keyed to absolute command numbers, along with the running count of commands taken.
 * Add turns a relative offset into an absolute number. Count advances the counter and removes
 * every fault now due. PeekNext and TakeNext look for a fault of one kind due at the command about
 * to be counted, so they only find it before Count has run for that command. The name table maps
 * each kind to its control-channel name and default parameter.
 */
#include "sim/FaultPlan.h"

namespace
{
struct TKindName {
    TFaultKind Kind;
    const char* Name;
    int Param;
};

// The last column is the default parameter: refuse uses code 4, slow 1000 ms, gone 1500 ms.
const TKindName Kinds[] = {
    { TFaultKind::Refuse, "refuse", 4 },
    { TFaultKind::RefuseAlways, "refuse-always", 4 },
    { TFaultKind::DropBefore, "drop-before", 0 },
    { TFaultKind::DropAfter, "drop-after", 0 },
    { TFaultKind::Garble, "garble", 0 },
    { TFaultKind::Truncate, "truncate", 0 },
    { TFaultKind::Lose, "lose", 0 },
    { TFaultKind::Slow, "slow", 1000 },
    { TFaultKind::Silence, "silence", 0 },
    { TFaultKind::Flood, "flood", 0 },
    { TFaultKind::Gone, "gone", 1500 },
};
} // namespace

std::optional<TFaultKind> TFaultPlan::KindByName(const QString& Name)
{
    for (const TKindName& k : Kinds)
        if (Name == QLatin1String(k.Name))
            return k.Kind;
    return std::nullopt;
}

QString TFaultPlan::Name(TFaultKind Kind)
{
    for (const TKindName& k : Kinds)
        if (k.Kind == Kind)
            return QLatin1String(k.Name);
    return {};
}

QStringList TFaultPlan::Names()
{
    QStringList names;
    for (const TKindName& k : Kinds)
        names << QLatin1String(k.Name);
    return names;
}

int TFaultPlan::DefaultParam(TFaultKind Kind)
{
    for (const TKindName& k : Kinds)
        if (k.Kind == Kind)
            return k.Param;
    return 0;
}

void TFaultPlan::Add(TFaultKind Kind, int After, int Param)
{
    // With 10 commands counted, After 1 stores At 11, the very next command; After 0 stores 10,
    // which the next Count still hands over because it takes every At at or below the count.
    FFaults.append({ Kind, FCounted + After, Param });
}

std::optional<TFault> TFaultPlan::PeekNext(TFaultKind Kind) const
{
    for (const TFault& f : FFaults)
        if (f.Kind == Kind && f.At == FCounted + 1)
            return f;
    return std::nullopt;
}

std::optional<TFault> TFaultPlan::TakeNext(TFaultKind Kind)
{
    for (qsizetype i = 0; i < FFaults.size(); ++i)
        if (FFaults[i].Kind == Kind && FFaults[i].At == FCounted + 1)
            return FFaults.takeAt(i);
    return std::nullopt;
}

QList<TFault> TFaultPlan::Count()
{
    ++FCounted;
    QList<TFault> due;
    // The index only advances when nothing was removed, since takeAt shifts the rest down; faults
    // whose number has already passed go out with the due ones.
    for (qsizetype i = 0; i < FFaults.size();) {
        if (FFaults[i].At <= FCounted)
            due << FFaults.takeAt(i);
        else
            ++i;
    }
    return due;
}

QString TFaultPlan::Describe() const
{
    QStringList parts;
    for (const TFault& f : FFaults)
        parts << QStringLiteral("%1@%2").arg(Name(f.Kind)).arg(f.At);
    return parts.join(u',');
}
