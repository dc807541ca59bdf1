#pragma once

#include <QString>
#include <optional>

// How the scan dialogs answer in a run without a person (tests, the
// headless demo). The text is "cancel", or "yes", or settings separated by
// ";": device=NAME (default: the first scanner), source=..., mode=...,
// resolution=DPI, pages=N or pages=all. Settings left out keep what the
// dialog offers first.
struct TScanAutoAnswer {
    bool Active = false;   // false: a person answers
    bool Cancel = false;
    QString Device;
    QString Source;
    QString Mode;
    int Resolution = 0;
    std::optional<int> Pages;   // 0 = all pages in the feeder

    // From the scan answer text; when that is empty, the shell's general
    // answer ("yes" accepts what the dialogs offer, "no" cancels them).
    static TScanAutoAnswer Parse(const QString& ScanAnswer, const QString& GeneralAnswer);
};
