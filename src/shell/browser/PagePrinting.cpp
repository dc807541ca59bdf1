/*
 * Handles a page's print requests. A printer is chosen through the dialog or a preset target, the
 * page is rendered to PDF, and the PDF is then written to a file or sent to a CUPS queue with the
 * copies, collation, duplex and colour chosen. FBusy is set from the render until delivery, so a
 * request in between is dropped. A failure is traced and shown through the given callback.
 */
#include "shell/browser/PagePrinting.h"

#include "shell/browser/CupsJob.h"
#include "shell/program/Trace.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QWebEnginePage>
#include <memory>

namespace {
// Shared by every page's printing; empty means the dialog is shown.
QString AutoTarget;

bool WritePdf(const QString& Path, const QByteArray& Pdf, QString* Error)
{
    // Written whole or not at all.
    QSaveFile File(Path);
    // QSaveFile replaces Path only on commit, so a failed or short write leaves whatever was
    // there.
    if (File.open(QIODevice::WriteOnly) && File.write(Pdf) == Pdf.size() && File.commit())
        return true;
    *Error = u"Nie można zapisać pliku "_qs + Path + u": "_qs + File.errorString();
    return false;
}

TCupsJobOptions JobOptions(const QPrinter& Printer)
{
    TCupsJobOptions Options;
    Options.Copies = Printer.copyCount();
    Options.Collate = Printer.collateCopies();
    switch (Printer.duplex()) {
    case QPrinter::DuplexNone: Options.Sides = u"one-sided"_qs; break;
    case QPrinter::DuplexLongSide: Options.Sides = u"two-sided-long-edge"_qs; break;
    case QPrinter::DuplexShortSide: Options.Sides = u"two-sided-short-edge"_qs; break;
    case QPrinter::DuplexAuto: break; // the queue's own default
    }
    // Only grayscale sets Monochrome; colour leaves it false.
    Options.Monochrome = Printer.colorMode() == QPrinter::GrayScale;
    return Options;
}
}

TPagePrinting::TPagePrinting(QWebEnginePage* Page, QWidget* Window, TShowError ShowError)
    : QObject(Page), FPage(Page), FWindow(Window), FShowError(std::move(ShowError))
{
    // Queued: the page's print request returns before the dialog opens.
    connect(Page, &QWebEnginePage::printRequested, this, &TPagePrinting::PrintRequested,
            Qt::QueuedConnection);
}

void TPagePrinting::SetAutoTarget(const QString& Target)
{
    AutoTarget = Target.trimmed();
}

bool TPagePrinting::ChoosePrinter(QPrinter& Printer)
{
    if (AutoTarget.isEmpty()) {
        QPrintDialog Dialog(&Printer, FWindow);
        Dialog.setWindowTitle(u"Drukowanie"_qs);
        return Dialog.exec() == QDialog::Accepted;
    }
    // A target ending in .pdf, in any case, is a file. Anything else must name an installed
    // printer exactly, so "Kitchen" does not match "kitchen".
    if (AutoTarget.endsWith(u".pdf"_qs, Qt::CaseInsensitive)) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(AutoTarget);
    } else {
        if (!QPrinterInfo::availablePrinterNames().contains(AutoTarget)) {
            Trace(u"print"_qs, u"no printer "_qs + AutoTarget, true);
            return false;
        }
        Printer.setPrinterName(AutoTarget);
    }
    Trace(u"print"_qs, u"dialog answered: "_qs + AutoTarget);
    return true;
}

void TPagePrinting::PrintRequested()
{
    if (FBusy) {
        Trace(u"print"_qs, u"already printing"_qs);
        return;
    }
    // An untitled page is named after its address.
    const QString Title = FPage->title().isEmpty() ? FPage->url().toString() : FPage->title();
    // Shared with the render's callback, which runs after this call returns.
    auto Printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    Printer->setDocName(Title);
    if (!ChoosePrinter(*Printer)) {
        Trace(u"print"_qs, u"cancelled"_qs);
        return;
    }
    // Set only once a printer is chosen, so a cancelled dialog never blocks the next request.
    FBusy = true;
    QPointer<TPagePrinting> Self(this);
    FPage->printToPdf(
        [Self, Printer, Title](const QByteArray& Pdf) {
            // If the object is gone when the PDF arrives, nothing is delivered.
            if (Self)
                Self->Deliver(*Printer, Title, Pdf);
        },
        Printer->pageLayout(), Printer->pageRanges());
}

void TPagePrinting::Deliver(const QPrinter& Printer, const QString& Title, const QByteArray& Pdf)
{
    // Cleared first, so every outcome below frees the next request.
    FBusy = false;
    const bool ToFile = Printer.outputFormat() == QPrinter::PdfFormat;
    const QString Target = ToFile ? Printer.outputFileName() : Printer.printerName();
    QString Error;
    bool Done = false;
    // An empty PDF means the render failed, and nothing is written or printed.
    if (Pdf.isEmpty())
        Error = u"Nie udało się przygotować strony do wydruku."_qs;
    else if (ToFile)
        Done = WritePdf(Target, Pdf, &Error);
    else
        Done = PrintPdfOnCups(Target, Title, Pdf, JobOptions(Printer), &Error);
    if (Done) {
        Trace(u"print"_qs, QStringLiteral("printed %1 bytes to %2").arg(Pdf.size()).arg(Target));
        return;
    }
    Trace(u"print"_qs, u"failed: "_qs + Error, true);
    FShowError(u"Drukowanie"_qs, Error);
}
