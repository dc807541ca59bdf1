#pragma once

#include <QByteArray>
#include <QString>

// What the scan flow needs of the page that asked for the scan; the main
// window implements it.
class IScanPage {
public:
    virtual ~IScanPage() = default;

    // Hands a scanned file to the page as onScan(Id, MimeType, File in
    // Base64); files reach the page in the order they are given.
    virtual void Deliver(const QString& Id, const QString& MimeType, const QByteArray& File) = 0;
    virtual void ConsoleLog(const QString& Text) = 0;
    // A modal message box.
    virtual void Inform(const QString& Text) = 0;
};
