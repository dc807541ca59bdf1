#include "shell/program/DialogTrace.h"

#include "shell/program/Trace.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace
{
// Labels, buttons and group titles in the order of the dialog's children, blanks dropped;
// "&" of the keyboard shortcuts removed.
QString VisibleTexts(const QDialog& Dialog)
{
    QStringList Texts;
    for (const QWidget* W : Dialog.findChildren<QWidget*>()) {
        if (!W->isVisible())
            continue;
        QString Text;
        if (const auto* Label = qobject_cast<const QLabel*>(W))
            Text = Label->text();
        else if (const auto* Button = qobject_cast<const QAbstractButton*>(W))
            Text = Button->text();
        else if (const auto* Group = qobject_cast<const QGroupBox*>(W))
            Text = Group->title();
        Text = Text.remove(u'&').simplified();
        if (!Text.isEmpty())
            Texts << Text;
    }
    return Texts.join(u" | "_qs);
}
}

void TDialogTrace::Install(QObject* Application)
{
    Application->installEventFilter(new TDialogTrace(Application));
}

bool TDialogTrace::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::Show && Watched->isWidgetType()) {
        if (auto* Dialog = qobject_cast<QDialog*>(Watched)) {
            // Once shown: a dialog fills some of its fields as it appears.
            QTimer::singleShot(0, Dialog, [Dialog = QPointer(Dialog)] {
                if (Dialog && Dialog->isVisible())
                    Trace(u"dialog"_qs, Dialog->windowTitle() + u": "_qs + VisibleTexts(*Dialog));
            });
        }
    }
    return QObject::eventFilter(Watched, Event);
}
