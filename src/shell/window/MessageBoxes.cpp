/*
 * Shows the shell's modal questions and notices. Once an auto answer is set, it skips the box and
 * traces the text instead. The answer lives in one file-level string that every call reads.
 */
#include "shell/window/MessageBoxes.h"

#include "shell/program/Trace.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
QString AutoAnswer;
}

void TMessageBoxes::SetAutoAnswer(const QString& Answer)
{
    // Any text other than yes or no is kept too: Ask then shows its box, yet Inform still only
    // traces, since it checks only for a non-empty answer.
    AutoAnswer = Answer.trimmed().toLower();
}

bool TMessageBoxes::Ask(QWidget* Parent, const QString& Question)
{
    if (AutoAnswer == u"yes" || AutoAnswer == u"no") {
        const bool Yes = AutoAnswer == u"yes";
        Trace(u"ask"_qs, Question + (Yes ? u" -> yes"_qs : u" -> no"_qs), true);
        return Yes;
    }
    return MakeAskBox(Parent, Question)->exec() == QMessageBox::Yes;
}

std::unique_ptr<QMessageBox> TMessageBoxes::MakeAskBox(QWidget* Parent, const QString& Question)
{
    auto Box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Pytanie"), Question,
                                             QMessageBox::Yes | QMessageBox::No, Parent);
    Box->button(QMessageBox::Yes)->setText(QStringLiteral("Tak"));
    Box->button(QMessageBox::No)->setText(QStringLiteral("Nie"));
    // Pressing Enter alone answers No.
    Box->setDefaultButton(QMessageBox::No);
    return Box;
}

std::unique_ptr<QMessageBox> TMessageBoxes::MakeInformBox(QWidget* Parent, const QString& Caption, const QString& Text)
{
    return std::make_unique<QMessageBox>(QMessageBox::Information, Caption, Text, QMessageBox::Ok, Parent);
}

void TMessageBoxes::Inform(QWidget* Parent, const QString& Caption, const QString& Text)
{
    if (!AutoAnswer.isEmpty()) {
        Trace(u"inform"_qs, Text, true);
        return;
    }
    MakeInformBox(Parent, Caption, Text)->exec();
}
