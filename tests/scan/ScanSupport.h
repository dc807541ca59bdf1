#pragma once

#include "capture/scan/ScanPage.h"
#include "support/PrintQString.h"
#include "support/TestApplication.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMap>
#include <QString>
#include <QStringList>

// SANE's configuration for this test program: a folder of its own holding
// dll.conf and test.conf, named by SANE_CONFIG_DIR before the library first
// reads it. Each start of the library reads the files again, so a test
// changes them before it starts one.
//
// The test backend's settings (its test.conf keys) start from small colour
// pages: "Color pattern" on A4 at 50 dpi, two devices.
void WriteSaneConfig(const QMap<QString, QString>& TestOptions = {}, bool WithTestBackend = true);

// Runs the event loop until Done holds or Milliseconds pass.
template <class TDone>
bool WaitFor(TDone Done, int Milliseconds = 30000);
void Spin(int Milliseconds);

// The page as the scan flow sees it, with everything it was given.
struct TRecordingPage : IScanPage {
    struct TCall {
        QString Id;
        QString MimeType;
        QByteArray File;
    };
    QList<TCall> Delivered;
    QStringList Console;
    QStringList Informs;
    bool AllOnMainThread = true;

    void Deliver(const QString& Id, const QString& MimeType, const QByteArray& File) override;
    void ConsoleLog(const QString& Text) override;
    void Inform(const QString& Text) override;

    QList<TCall> Calls() const { return Delivered; }
    // True once the transfer-complete line has been logged Count times.
    bool Completed(int Count = 1) const;
};

// The output of a program (pdfinfo, pdfimages) run on Data as a file.
QString RunOnFile(const QString& Program, const QStringList& Arguments, const QByteArray& Data);

// The page count and every page's size in points as pdfinfo reports them.
struct TPdfInfo {
    int Pages = 0;
    QStringList PageSizes;   // "200 x 300" per page
};
TPdfInfo PdfInfo(const QByteArray& Pdf);
// The rows of "pdfimages -list": width, height and encoding per image.
QStringList PdfImages(const QByteArray& Pdf);

template <class TDone>
bool WaitFor(TDone Done, int Milliseconds)
{
    const QDeadlineTimer Deadline(Milliseconds);
    while (!Done() && !Deadline.hasExpired())
        Spin(5);
    return Done();
}
