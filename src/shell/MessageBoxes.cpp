/*
 * Shows yes/no questions and information boxes. Once an automatic answer is set, the question or
 * text goes to the trace instead of a dialog.
 */
#include "shell/MessageBoxes.h"

#include "shell/Trace.h"

#include <QMessageBox>

namespace {
QString AutoAnswer;
}

void TMessageBoxes::SetAutoAnswer(const QString& Answer)
{
    // Trimmed and lowercased, so " Yes " counts as yes. Any other non-empty value silences Inform
    // but still lets Ask show its dialog.
    AutoAnswer = Answer.trimmed().toLower();
}

bool TMessageBoxes::Ask(QWidget* Parent, const QString& Question)
{
    if (AutoAnswer == u"yes" || AutoAnswer == u"no") {
        const bool Yes = AutoAnswer == u"yes";
        Trace(u"ask"_qs, Question + (Yes ? u" -> yes"_qs : u" -> no"_qs), true);
        return Yes;
    }
    // No is the default button, so Enter declines.
    return QMessageBox::question(Parent, QStringLiteral("Pytanie"), Question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
}

void TMessageBoxes::Inform(QWidget* Parent, const QString& Caption, const QString& Text)
{
    if (!AutoAnswer.isEmpty()) {
        Trace(u"inform"_qs, Text, true);
        return;
    }
    QMessageBox::information(Parent, Caption, Text);
}
