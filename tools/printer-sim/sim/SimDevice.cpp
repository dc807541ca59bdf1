#include "sim/SimDevice.h"

TSimDevice::TSimDevice(TPaperRoll &Paper) : FPaper(Paper) {}

bool TSimDevice::Control(const QStringList &, QString &)
{
    return false;
}

void TSimDevice::SetFailure(const QString &Command, int Code, int Times)
{
    if (Code == 0 || Times == 0)
        FFailures.remove(Command);
    else
        FFailures.insert(Command, {Code, Times});
}

void TSimDevice::ClearFailures()
{
    FFailures.clear();
}

QString TSimDevice::Failures() const
{
    QStringList parts;
    for (auto it = FFailures.begin(); it != FFailures.end(); ++it)
        parts << QStringLiteral("%1:%2:%3").arg(it.key()).arg(it->Code).arg(it->Times);
    return parts.join(u',');
}

int TSimDevice::TakeFailure(const QString &Command)
{
    auto it = FFailures.find(Command);
    if (it == FFailures.end())
        return 0;
    const int code = it->Code;
    if (it->Times > 0 && --it->Times == 0)
        FFailures.erase(it);
    return code;
}

void TSimDevice::Log(const QString &Line) const
{
    if (FLogger)
        FLogger(Line);
}
