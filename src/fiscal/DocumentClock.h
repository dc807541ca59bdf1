#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// The time one printed document may take, from the start of its printing
// (connecting included) to the answer the page gets:
//
//   deadline = allowance + 2 × wire time + reserve
//
// where the wire time is what the bytes exchanged for the document need at
// the printers' line speed (9600 baud, 10 bits a byte). The document's own
// commands must be done by deadline − reserve; the reserve is kept for
// reading the outcome from the device and cancelling what was left open.
// Defaults: allowance 5 s, reserve 3 s. The settings belong to the thread
// that does the fiscal work (tests lower them).
class TDocumentClock
{
public:
    static constexpr int DefaultAllowanceMs = 5000;
    static constexpr int DefaultReserveMs = 3000;
    static constexpr int LineBaud = 9600;

    static int AllowanceMs();
    static int ReserveMs();
    static void SetAllowanceMs(int Ms);
    static void SetReserveMs(int Ms);
    // Back to the defaults.
    static void ResetTimes();

    void Start();
    void Stop() { FRunning = false; }
    bool Running() const { return FRunning; }
    // Counts bytes that went over the link for the document.
    void AddWire(qint64 Bytes) { FWireBytes += Bytes; }
    // From now on the full deadline counts: the outcome is being read.
    void EnterResolution() { FResolving = true; }

    // Milliseconds left in the current phase (the document's work, or the
    // reading of its outcome); -1 when the clock is not running (no limit).
    qint64 RemainingMs() const;
    bool Expired() const { return FRunning && RemainingMs() == 0; }
    // The whole deadline as it stands, from the start.
    qint64 DeadlineMs() const;
    qint64 ElapsedMs() const { return FRunning ? FClock.elapsed() : 0; }

    // Wait as long as Ms, but not past the current phase.
    int Cap(int Ms) const;

private:
    QElapsedTimer FClock;
    qint64 FWireBytes = 0;
    bool FRunning = false;
    bool FResolving = false;
};
