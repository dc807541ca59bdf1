#pragma once

#include <QByteArray>
#include <QString>

// How a print job is to be printed, as the print dialog left it.
struct TCupsJobOptions {
    int Copies = 1;
    bool Collate = true;
    // "one-sided", "two-sided-long-edge" or "two-sided-short-edge".
    QString Sides;
    bool Monochrome = false;
};

// Sends a PDF document to a CUPS queue as one job named Title; true once the
// server has taken the whole document. The CUPS server is the one the
// system's printing uses (CUPS_SERVER or client.conf).
bool PrintPdfOnCups(const QString& Queue, const QString& Title, const QByteArray& Pdf,
                    const TCupsJobOptions& Options, QString* Error);
