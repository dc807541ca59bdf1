#pragma once

#include "InProcessLink.h"

#include <QByteArrayList>

// A device that answers the n-th write with the n-th answer of a script and
// takes connections while answers are left. A script is the answers joined
// by RS (0x1E), a byte every driver drops from what it reads, so it costs
// the answers nothing. Recorded exchanges with a simulator are scripts too.
class TAnswerScript : public IInProcessDevice
{
public:
    static constexpr char Separator = '\x1e';

    explicit TAnswerScript(const QByteArray& Script)
        : FAnswers(Script.split(Separator))
    {
    }

    bool Accepts() override { return FNext < FAnswers.size(); }
    QByteArray Hear(const QByteArray&) override
    {
        return FNext < FAnswers.size() ? FAnswers[FNext++] : QByteArray();
    }

private:
    QByteArrayList FAnswers;
    qsizetype FNext = 0;
};
