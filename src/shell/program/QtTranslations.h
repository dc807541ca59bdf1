#pragma once

#include <QString>

class QCoreApplication;

// Loads Qt's own translations (the texts of the file and print dialogs,
// message box buttons, the browser's context menu) for Language from the
// system's Qt translations folder (Debian: qt6-translations-l10n) and makes
// it the program's locale. "en" loads nothing: Qt's texts are English.
// Returns how many catalogues were loaded; a missing one is left out.
int LoadQtTranslations(QCoreApplication& App, const QString& Language);
