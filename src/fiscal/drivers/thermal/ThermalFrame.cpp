#include "fiscal/drivers/thermal/ThermalFrame.h"

#include "core/TextUtils.h"

static const char Esc = 27;
static const QByteArray FrameStart = QByteArray(1, Esc) + 'P';
static const QByteArray FrameEnd = QByteArray(1, Esc) + '\\';

QByteArray ThermalFrame(const QByteArray& Body)
{
    return FrameStart + Body + FrameEnd;
}

QByteArray ThermalCheckCode(const QByteArray& Body)
{
    unsigned char Sum = 255;
    for (char Byte : Body)
        Sum ^= static_cast<unsigned char>(Byte);
    return QByteArray::number(Sum, 16).toUpper().rightJustified(2, '0');
}

bool IsCompleteThermalAnswer(const QByteArray& Answer)
{
    return Answer.startsWith(FrameStart) && Answer.indexOf(FrameEnd, FrameStart.size()) >= 0;
}

QByteArray CutThermalAnswer(const QByteArray& Answer, QByteArray& Code)
{
    // A backslash inside the payload has no ESC before it, so the first
    // ESC '\' after the start is the end of the answer.
    const qsizetype End = Answer.indexOf(FrameEnd, FrameStart.size());
    QByteArray Body = Answer.mid(FrameStart.size(), End - FrameStart.size());
    const qsizetype Hash = Body.indexOf('#');
    Code = Hash < 0 ? QByteArray() : Body.left(Hash);
    // The device writes a one-digit code, '#' and one status character
    // before the payload; the first three characters are dropped as such.
    return Body.mid(3);
}

QByteArray ThermalText(const QString& Text, bool KeepLineFeeds)
{
    return WithoutControls(Text, KeepLineFeeds ? u"\n" : u"").toUtf8();
}
