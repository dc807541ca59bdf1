#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

// The shell's modal questions and notices. A run for tests (option
// --auto-answer yes|no, or KALVETOR_AUTO_ANSWER) answers every question
// itself and writes each question and notice to the standard error, so
// nothing waits for a person.
class TMessageBoxes {
public:
    // "yes", "no" or empty (ask a person).
    static void SetAutoAnswer(const QString& Answer);

    // Yes/No box titled "Pytanie"; true for Yes.
    static bool Ask(QWidget* Parent, const QString& Question);
    // OK box with an information icon.
    static void Inform(QWidget* Parent, const QString& Caption, const QString& Text);

    // The boxes themselves, not yet shown; the buttons speak Polish whatever
    // translations the system has.
    static std::unique_ptr<QMessageBox> MakeAskBox(QWidget* Parent, const QString& Question);
    static std::unique_ptr<QMessageBox> MakeInformBox(QWidget* Parent, const QString& Caption, const QString& Text);
};
