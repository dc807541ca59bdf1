#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QByteArray;
class QPrinter;
class QWebEnginePage;
class QWidget;

// Printing a window's page when it asks (window.print()): the print dialog
// with the system's printers and "Print to File (PDF)", then the page laid
// out by the browser as a PDF document, which goes to the CUPS queue chosen
// or into the file. The document keeps its text (a printer that takes PDF
// prints it sharp, and a PDF file can be searched), where printing through
// the view would send page-sized pictures.
class TPagePrinting : public QObject {
    Q_OBJECT
public:
    // Shown to the user when a print fails: a title and a message.
    using TShowError = std::function<void(const QString& Title, const QString& Message)>;

    // Prints Page when it asks; the print dialog belongs to Window.
    TPagePrinting(QWebEnginePage* Page, QWidget* Window, TShowError ShowError);

    // For runs without anyone at the screen: the print dialog is answered
    // with this target, a printer's name or a file ending in ".pdf".
    // Empty: the dialog is shown.
    static void SetAutoTarget(const QString& Target);

private:
    void PrintRequested();
    bool ChoosePrinter(QPrinter& Printer);
    void Deliver(const QPrinter& Printer, const QString& Title, const QByteArray& Pdf);

    QWebEnginePage* FPage;
    QWidget* FWindow;
    TShowError FShowError;
    bool FBusy = false;
};
