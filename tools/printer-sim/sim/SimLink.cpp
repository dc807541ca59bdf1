#include "sim/SimLink.h"

#include "sim/PrinterSimulator.h"
#include "sim/SimDevice.h"

#include <algorithm>

TSimLink::TSimLink(TPrinterSimulator &Sim, const QString &Name, QObject *Parent)
    : QObject(Parent), FSim(Sim), FName(Name)
{
    FClock.start();
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TSimLink::Pump);
}

void TSimLink::Drop()
{
    Close(false);
}

void TSimLink::Received(const QByteArray &Bytes)
{
    if (!FOpen || FDropWhenSent)
        return;
    if (FSim.Behaviour().Silent) {
        FSim.Log(FName + QStringLiteral(" ignored (silent) ") + TPrinterSimulator::Printable(Bytes));
        return;
    }
    FSim.Log(FName + QStringLiteral(" > ") + TPrinterSimulator::Printable(Bytes));
    FPending += Bytes;
    while (const auto answer = FSim.Device().Take(FPending)) {
        if (!answer->isEmpty()) {
            FSim.Log(FName + QStringLiteral(" < ") + TPrinterSimulator::Printable(*answer));
            Queue(*answer);
        }
        if (FSim.CountCommand()) {
            // What else has arrived is lost with the link.
            FSim.Log(FName + QStringLiteral(" drops after this answer"));
            FDropWhenSent = true;
            break;
        }
    }
    Pump();
}

void TSimLink::TransportLost()
{
    Close(false);
}

void TSimLink::Queue(const QByteArray &Answer)
{
    const TLinkBehaviour &b = FSim.Behaviour();
    const qint64 now = FClock.nsecsElapsed();
    const qint64 byteNs = b.Baud > 0 ? 10'000'000'000LL / b.Baud : 0;
    const qsizetype piece = b.SplitBytes > 0 ? b.SplitBytes : Answer.size();
    qint64 due = std::max(now + qint64(b.DelayMs) * 1'000'000, FOutputEndNs);
    for (qsizetype at = 0; at < Answer.size(); at += piece) {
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
        if (written < chunk.Bytes.size()) {
            // The transport is full: try again shortly.
            chunk.Bytes.remove(0, written);
            FTimer.start(2);
            return;
        }
        FOutput.removeFirst();
    }
    if (!FOutput.isEmpty())
        FTimer.start(int((FOutput.front().DueNs - now + 999'999) / 1'000'000));
    else if (FDropWhenSent)
        Close(true);
}

void TSimLink::Close(bool Graceful)
{
    if (!FOpen)
        return;
    FOpen = false;
    FTimer.stop();
    FOutput.clear();
    FPending.clear();
    CloseTransport(Graceful);
    FSim.Log(FName + QStringLiteral(" closed"));
    emit Closed(this);
}
