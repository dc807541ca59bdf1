#pragma once

#include <QObject>

// With --trace, writes down every dialog the program shows (its title,
// labels and buttons as the person at the till reads them): the file and
// print dialogs are Qt's own, and their language is worth a line.
class TDialogTrace : public QObject
{
public:
    using QObject::QObject;
    static void Install(QObject* Application);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};
