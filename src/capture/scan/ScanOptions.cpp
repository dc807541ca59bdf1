#include "capture/scan/ScanOptions.h"

#include <algorithm>

QString TScanSource::Title() const
{
    const QString Text = (Vendor + u' ' + Model).trimmed();
    return Text.isEmpty() ? Name : Text;
}

int TScanOptions::PageLimit() const
{
    if (!IsFeederSource(Source))
        return 1;
    return AllPages ? 0 : std::max(1, Pages);
}

bool IsFeederSource(const QString& Source)
{
    for (const char* Word : {"adf", "feeder", "duplex", "podajnik"})
        if (Source.contains(QLatin1String(Word), Qt::CaseInsensitive))
            return true;
    return false;
}

QList<int> ResolutionsInRange(int Min, int Max, int Current)
{
    QList<int> Result;
    for (int Step : {75, 100, 150, 200, 240, 300, 400, 600, 1200})
        if (Step >= Min && Step <= Max)
            Result << Step;
    if (Result.isEmpty())
        Result << Min << Max;
    if (Current >= Min && Current <= Max)
        Result << Current;
    std::sort(Result.begin(), Result.end());
    Result.erase(std::unique(Result.begin(), Result.end()), Result.end());
    return Result;
}
