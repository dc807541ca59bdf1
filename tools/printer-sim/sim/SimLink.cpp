/*
 * Runs one link: incoming bytes collect in FPending, RunCommands lets the device take complete
 * commands one at a time while the fault plan strikes at them, and each answer becomes timed
 * chunks that Pump writes when due. Queue spreads an answer from the shared behaviour (delay,
 * split pieces with gaps, per-byte baud pacing), and FOutputEndNs keeps later answers behind
 * earlier ones. A single-shot timer drives Pump. A drop closes at once; a drop after an answer
 * waits until the queue empties and closes gracefully. Close runs once, clears the queues, closes
 * the transport and emits Closed.
 */
#include "sim/SimLink.h"

#include "sim/FaultPlan.h"
#include "sim/PrinterSimulator.h"
#include "sim/SimDevice.h"

#include <algorithm>

namespace {
constexpr qsizetype FloodChunk = 4096;

// The bytes between the first and the last with their top bit turned:
// no protocol's frame survives it, and its ends still look like one.
QByteArray Garbled(QByteArray Answer)
{
    // Only bytes 1 to size-2 change, so answers under three bytes pass unchanged; in 0x02 'A' 0x03
    // the ends stay and 'A' becomes 0xC1.
    for (qsizetype i = 1; i + 1 < Answer.size(); ++i)
        Answer[i] = char(Answer[i] ^ 0x80);
    return Answer;
}
} // namespace

TSimLink::TSimLink(TPrinterSimulator &Sim, const QString &Name, QObject *Parent)
    : QObject(Parent), FSim(Sim), FName(Name)
{
    // The clock is the link's own nanosecond base for due times, and the precise single-shot timer
    // wakes Pump for the next due chunk.
    FClock.start();
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TSimLink::Pump);
}

void TSimLink::Drop()
{
    Close(false);
}

void TSimLink::StopFlood()
{
    if (!FFlooding)
        return;
    FFlooding = false;
    FOutput.clear();
}

void TSimLink::Received(const QByteArray &Bytes)
{
    // Bytes after a close, or once a drop after an answer is pending, are ignored.
    if (!FOpen || FDropWhenSent)
        return;
    // Silent bytes are discarded, not kept, so nothing is answered when silence ends.
    if (FSim.Behaviour().Silent) {
        FSim.Log(FName + QStringLiteral(" ignored (silent) ") + TPrinterSimulator::Printable(Bytes));
        return;
    }
    FSim.Log(FName + QStringLiteral(" > ") + TPrinterSimulator::Printable(Bytes));
    FPending += Bytes;
    // Pumps only if no fault dropped the link inside RunCommands.
    if (RunCommands())
        Pump();
}

bool TSimLink::RunCommands()
{
    TFaultPlan &plan = FSim.Faults();
    TSimDevice &device = FSim.Device();
    while (!FPending.isEmpty()) {
        // The 1-based number this command gets once the plan counts it.
        const qint64 number = plan.Counted() + 1;
        // Faults that keep the next command from being carried out strike
        // as soon as its bytes arrive.
        if (plan.TakeNext(TFaultKind::DropBefore)) {
            FSim.Log(FName + QStringLiteral(" drops before command #%1").arg(number));
            Drop();
            return false;
        }
        if (plan.TakeNext(TFaultKind::Silence)) {
            FSim.Log(FName + QStringLiteral(" falls silent at command #%1").arg(number));
            FSim.Behaviour().Silent = true;
            FPending.clear();
            return true;
        }
        const auto refusal = plan.PeekNext(TFaultKind::Refuse);
        const auto always = plan.PeekNext(TFaultKind::RefuseAlways);
        // A plain refusal wins over RefuseAlways when both are due.
        if (refusal || always)
            device.RefuseNext(refusal ? refusal->Param : always->Param, !refusal);
        const auto answer = device.Take(FPending);
        // Withdrawn at once, so a refusal no command met cannot hit a later command or another
        // link.
        device.RefuseNext(0, false);
        // No complete command yet: the rest waits for more bytes.
        if (!answer)
            break;
        QByteArray out = *answer;
        int extraDelayMs = 0;
        // Faults due here apply in order; a drop or vanish ends the link before anything is
        // queued.
        for (const TFault &f : plan.Count()) {
            FSim.Log(FName + QStringLiteral(" %1 at command #%2").arg(TFaultPlan::Name(f.Kind)).arg(number));
            switch (f.Kind) {
            case TFaultKind::DropAfter:
                Drop();
                return false;
            case TFaultKind::Gone:
                FSim.Vanish(f.Param);
                return false;
            case TFaultKind::Garble:
                out = Garbled(out);
                break;
            case TFaultKind::Truncate:
                // Keeps the first half, rounded down: a 5-byte answer sends 2.
                out.truncate(out.size() / 2);
                break;
            case TFaultKind::Lose:
                out.clear();
                break;
            case TFaultKind::Slow:
                extraDelayMs = f.Param;
                break;
            case TFaultKind::Flood:
                // Half the answer, then Pump keeps filler coming until StopFlood or close.
                out.truncate(out.size() / 2);
                FFlooding = true;
                break;
            default:
                break;
            }
        }
        // An empty or lost answer queues nothing but still counts toward drop after.
        if (!out.isEmpty()) {
            FSim.Log(FName + QStringLiteral(" < #%1 ").arg(number) + TPrinterSimulator::Printable(out));
            Queue(out, extraDelayMs);
        }
        if (FSim.CountCommand()) {
            // What else has arrived is lost with the link.
            FSim.Log(FName + QStringLiteral(" drops after this answer"));
            FDropWhenSent = true;
            break;
        }
    }
    return true;
}

void TSimLink::TransportLost()
{
    Close(false);
}

void TSimLink::Queue(const QByteArray &Answer, int ExtraDelayMs)
{
    const TLinkBehaviour &b = FSim.Behaviour();
    const qint64 now = FClock.nsecsElapsed();
    // Ten bits per byte: at 9600 baud, 10^10 / 9600 gives 1,041,666 ns per byte.
    const qint64 byteNs = b.Baud > 0 ? 10'000'000'000LL / b.Baud : 0;
    const qsizetype piece = b.SplitBytes > 0 ? b.SplitBytes : Answer.size();
    // An answer never starts before the previous one ends, so a shorter delay cannot reorder
    // answers.
    qint64 due = std::max(now + qint64(b.DelayMs + ExtraDelayMs) * 1'000'000, FOutputEndNs);
    for (qsizetype at = 0; at < Answer.size(); at += piece) {
        // Gaps fall only between pieces: split 4 with gap 10 ms on 10 bytes sends pieces at 0, 10
        // and 20 ms without baud pacing.
        if (at > 0)
            due += qint64(b.SplitGapMs) * 1'000'000;
        const QByteArray part = Answer.mid(at, piece);
        if (byteNs == 0) {
            FOutput.append({part, due});
            continue;
        }
        for (char c : part) {
            FOutput.append({QByteArray(1, c), due});
            due += byteNs;
        }
    }
    FOutputEndNs = due;
}

void TSimLink::Pump()
{
    if (!FOpen)
        return;
    FTimer.stop();
    const qint64 now = FClock.nsecsElapsed();
    while (!FOutput.isEmpty() && FOutput.front().DueNs <= now) {
        TChunk &chunk = FOutput.front();
        const qint64 written = WriteSome(chunk.Bytes);
        if (written < 0) {
            TransportLost();
            return;
        }
        // The unwritten rest stays at the front, keeping byte order.
        if (written < chunk.Bytes.size()) {
            // The transport is full: try again shortly.
            chunk.Bytes.remove(0, written);
            FTimer.start(2);
            return;
        }
        FOutput.removeFirst();
    }
    if (FOutput.isEmpty() && FFlooding) {
        // More only once the transport has sent what it holds: the flood
        // runs at the link's pace and costs the simulator no memory.
        if (Unsent() == 0)
            Queue(QByteArray(FloodChunk, 'X'));
        FTimer.start(1);
        return;
    }
    if (!FOutput.isEmpty())
        FTimer.start(int((FOutput.front().DueNs - now + 999'999) / 1'000'000));
    else if (FDropWhenSent)
        Close(true);
}

void TSimLink::Close(bool Graceful)
{
    // Runs once: later drops, losses or timer calls find FOpen false.
    if (!FOpen)
        return;
    FOpen = false;
    FTimer.stop();
    FOutput.clear();
    FPending.clear();
    CloseTransport(Graceful);
    FSim.Log(FName + QStringLiteral(" closed"));
    // Emitted last, after the queues are cleared and the transport is closing, so handlers see a
    // finished link.
    emit Closed(this);
}
