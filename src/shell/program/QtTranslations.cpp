#include "shell/program/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int LoadQtTranslations(QCoreApplication& App, const QString& Language)
{
    const QLocale Locale(Language);
    QLocale::setDefault(Locale);
    if (Locale.language() == QLocale::English)
        return 0;
    const QString Folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int Loaded = 0;
    // "qt" is Qt's catalogue of catalogues; qtbase and qtwebengine are
    // named as well for an installation that lacks it.
    for (const char* Catalogue : { "qt", "qtbase", "qtwebengine" }) {
        auto* Translator = new QTranslator(&App);
        if (Translator->load(Locale, QString::fromLatin1(Catalogue), u"_"_qs, Folder)
            && QCoreApplication::installTranslator(Translator))
            ++Loaded;
        else
            delete Translator;
    }
    return Loaded;
}
