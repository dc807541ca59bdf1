/*
 * Answers from the application object when one exists, else from the /proc/self/exe link.
 */
#include "core/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(u"/proc/self/exe"_qs).symLinkTarget()).absolutePath();
}
