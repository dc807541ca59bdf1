#pragma once

#include <QString>

// What the scan flow needs of the page that asked for the scan; the main
// window implements it.
class IScanPage {
public:
    virtual ~IScanPage() = default;

    virtual void RunScript(const QString& Script) = 0;
    virtual void ConsoleLog(const QString& Text) = 0;
    // A modal message box.
    virtual void Inform(const QString& Text) = 0;
};
