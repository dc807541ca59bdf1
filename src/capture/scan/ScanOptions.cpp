/*
 * Holds the helpers that the options flow shares: a scanner's display title, the page limit
 * implied by the chosen source, feeder detection by source name, Polish labels for SANE values,
 * and the resolutions to offer.
 */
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
    // With a feeder, Pages of 0 or below still gives 1, so only AllPages yields the unlimited 0.
    return AllPages ? 0 : std::max(1, Pages);
}

bool IsFeederSource(const QString& Source)
{
    // A case-insensitive substring match, so "ADF Front" and "Automatic Document Feeder" both
    // count.
    for (const char* Word : {"adf", "feeder", "duplex", "podajnik"})
        if (Source.contains(QLatin1String(Word), Qt::CaseInsensitive))
            return true;
    return false;
}

QString ScanChoiceLabel(const QString& SaneName)
{
    // The names of SANE's well-known option values and of common backends.
    static const struct {
        const char* Sane;
        const char* Polish;
    } Labels[] = {
        {"Flatbed", "Płyta skanera"},
        {"ADF", "Podajnik dokumentów"},
        {"Automatic Document Feeder", "Podajnik dokumentów"},
        {"ADF Front", "Podajnik dokumentów (przód)"},
        {"ADF Back", "Podajnik dokumentów (tył)"},
        {"ADF Duplex", "Podajnik dokumentów (dwustronnie)"},
        {"Duplex", "Dwustronnie"},
        {"Transparency Adapter", "Przystawka do slajdów"},
        {"Color", "Kolor"},
        {"Gray", "Odcienie szarości"},
        {"Grayscale", "Odcienie szarości"},
        {"Lineart", "Czarno-biały"},
        {"Binary", "Czarno-biały"},
        {"Halftone", "Półtony"},
    };
    for (const auto& L : Labels)
        if (SaneName.compare(QLatin1String(L.Sane), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(L.Polish);
    return SaneName;
}

QList<int> ResolutionsInRange(int Min, int Max, int Current)
{
    QList<int> Result;
    for (int Step : {75, 100, 150, 200, 240, 300, 400, 600, 1200})
        if (Step >= Min && Step <= Max)
            Result << Step;
    // A range that holds no usual step, such as 50..60, offers its two ends, 50 and 60.
    if (Result.isEmpty())
        Result << Min << Max;
    if (Current >= Min && Current <= Max)
        Result << Current;
    std::sort(Result.begin(), Result.end());
    // Sorting and then unique drops a Current that equals a step or an end: 300 in 75..600 appears
    // once.
    Result.erase(std::unique(Result.begin(), Result.end()), Result.end());
    return Result;
}
