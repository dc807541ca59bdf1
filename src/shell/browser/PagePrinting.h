#pragma once

#include <QObject>
#include <QString>

class QByteArray;
class QPrinter;
class TFormBase;

// Printing a window's page when it asks (window.print()): the print dialog
// with the system's printers and "Print to File (PDF)", then the page laid
// out by the browser as a PDF document, which goes to the CUPS queue chosen
// or into the file. The document keeps its text (a printer that takes PDF
// prints it sharp, and a PDF file can be searched), where printing through
// the view would send page-sized pictures.
class TPagePrinting : public QObject {
    Q_OBJECT
public:
    explicit TPagePrinting(TFormBase* Form);

    // For runs without anyone at the screen: the print dialog is answered
    // with this target, a printer's name or a file ending in ".pdf".
    // Empty: the dialog is shown.
    static void SetAutoTarget(const QString& Target);

private:
    void PrintRequested();
    bool ChoosePrinter(QPrinter& Printer);
    void Deliver(const QPrinter& Printer, const QString& Title, const QByteArray& Pdf);

    TFormBase* FForm;
    bool FBusy = false;
};
