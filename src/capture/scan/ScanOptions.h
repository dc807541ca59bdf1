#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One scanner as the scanner library lists it.
struct TScanSource {
    QString Name;   // the library's device name, e.g. "test:0"; stable across runs
    QString Vendor;
    QString Model;

    // "Vendor Model" for people; the name when the device gives neither.
    QString Title() const;
};

// What a scanner offers for the settings the options dialog shows. An empty
// list means the device has no such setting; the current value is the
// device's own when the dialog opens.
struct TScanCapabilities {
    QStringList Sources;
    QString Source;
    QStringList Modes;
    QString Mode;
    QList<int> Resolutions;   // dots per inch, ascending
    int Resolution = 0;
};

// The settings chosen for one acquisition.
struct TScanOptions {
    QString Source;   // empty: the device's default
    QString Mode;     // empty: the device's default
    int Resolution = 0;   // 0: the device's default
    // A feeder source scans until the feeder is empty when AllPages is set,
    // else at most Pages pages; any other source scans one page.
    bool AllPages = false;
    int Pages = 1;

    // The most pages this acquisition takes; 0 means until the feeder is empty.
    int PageLimit() const;
};

// A source name that stands for a document feeder ("ADF", "ADF Duplex",
// "Automatic Document Feeder", "Podajnik" ...), as backends name them.
bool IsFeederSource(const QString& Source);
// How the dialog shows a source or colour mode of SANE (its names are
// English): the usual ones in Polish, any other as SANE gives it.
QString ScanChoiceLabel(const QString& SaneName);

// The resolutions to offer for a device range: the usual steps that lie
// within Min..Max, plus Current, ascending; Min and Max themselves when no
// usual step fits.
QList<int> ResolutionsInRange(int Min, int Max, int Current);
