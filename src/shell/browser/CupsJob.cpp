/*
 * Submits a PDF to a CUPS queue on the default connection: create the job, start the document,
 * write it, then finish. Copies, collation, sides and colour mode travel as job options. A failure
 * after the document has started cancels the job, and any failure fills Error with CUPS's last
 * error text.
 */
#include "shell/browser/CupsJob.h"

#include <cups/cups.h>

bool PrintPdfOnCups(const QString& Queue, const QString& Title, const QByteArray& Pdf,
                    const TCupsJobOptions& Options, QString* Error)
{
    const QByteArray Name = Queue.toUtf8();
    const QByteArray JobTitle = Title.toUtf8();
    cups_option_t* List = nullptr;
    int Count = 0;
    // A copy count below one is raised to one.
    Count = cupsAddIntegerOption("copies", std::max(Options.Copies, 1), Count, &List);
    Count = cupsAddOption("multiple-document-handling",
                          Options.Collate ? "separate-documents-collated-copies" : "separate-documents-uncollated-copies",
                          Count, &List);
    if (!Options.Sides.isEmpty())
        Count = cupsAddOption("sides", Options.Sides.toUtf8().constData(), Count, &List);
    if (Options.Monochrome)
        Count = cupsAddOption("print-color-mode", "monochrome", Count, &List);

    bool Done = false;
    const int Job = cupsCreateJob(CUPS_HTTP_DEFAULT, Name.constData(), JobTitle.constData(), Count, List);
    // A job id of 0 means the job could not be created, so nothing else is attempted.
    if (Job > 0
        && cupsStartDocument(CUPS_HTTP_DEFAULT, Name.constData(), Job, JobTitle.constData(), CUPS_FORMAT_PDF, 1)
               == HTTP_STATUS_CONTINUE) {
        // The whole PDF goes in one write.
        const bool Written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, Pdf.constData(), size_t(Pdf.size()))
            == HTTP_STATUS_CONTINUE;
        // The document is finished in any case, so the server does not wait
        // for the rest of it; a part written is a job cancelled.
        Done = cupsFinishDocument(CUPS_HTTP_DEFAULT, Name.constData()) == IPP_STATUS_OK && Written;
        if (!Done)
            cupsCancelJob2(CUPS_HTTP_DEFAULT, Name.constData(), Job, 0);
    }
    // Error is written only on failure and only when the caller passed a pointer.
    if (!Done && Error)
        *Error = QString::fromUtf8(cupsLastErrorString());
    // The option list is freed on every path.
    cupsFreeOptions(Count, List);
    return Done;
}
