#pragma once

#include "fiscal/ScriptedPrinterPeer.h"

#include <QString>

// The scripted printer peer speaking Thermal frames: its script and its
// record see frame bodies, without ESC 'P' and ESC '\'.
class TThermalTestPeer : public TScriptedPrinterPeer
{
public:
    using TBodyScript = std::function<QByteArray(const QByteArray& Body)>;

    explicit TThermalTestPeer(TBodyScript Script)
        : TScriptedPrinterPeer("\x1b\\", [Script](const QByteArray& Frame) { return Script(BodyOf(Frame)); })
    {
    }

    // An answer as the device writes it: ESC 'P' code '#' 'X' payload ESC '\'.
    static QByteArray Answer(const QByteArray& Code, const QByteArray& Payload)
    {
        return "\x1bP" + Code + "#X" + Payload + "\x1b\\";
    }

    QString Port() const { return QString::fromLatin1(Address()); }

    QList<QByteArray> Bodies() const
    {
        QList<QByteArray> Result;
        for (const QByteArray& Frame : Requests())
            Result.append(BodyOf(Frame));
        return Result;
    }

    void ClearBodies() { ClearRequests(); }

private:
    static QByteArray BodyOf(const QByteArray& Frame)
    {
        const qsizetype Start = Frame.indexOf("\x1bP");
        return Start < 0 ? Frame : Frame.mid(Start + 2, Frame.size() - Start - 4);
    }
};
