/*
 * Builds the installer's command line and finds the user-folder installation prefix to pass to it.
 */
#include "shell/update/UpdateInstaller.h"

#include <QDir>
#include <QFileInfo>

namespace UpdateInstaller
{
QString InstalledPrefix(const QString& ProgramFolder)
{
    // The canonical path resolves symlinks and is empty when the folder does not exist, which the
    // check below turns into no prefix.
    const QString Program = QFileInfo(ProgramFolder).canonicalFilePath();
    QDir Lib(Program);
    if (Program.isEmpty() || !Lib.cdUp() || Lib.dirName() != u"kalvetor-ui")
        return QString();
    const QFileInfo Current(Lib.filePath(u"current"_qs));
    // The program folder must be the one that current points at, not another version folder beside
    // it.
    if (!Current.isSymLink() || Current.canonicalFilePath() != Program)
        return QString();
    QDir Prefix = Lib;
    if (!Prefix.cdUp() || Prefix.dirName() != u"lib" || !Prefix.cdUp())
        return QString();
    return Prefix.absolutePath();
}

QStringList Arguments(
    const QString& Prefix, qint64 ShellPid, const QString& LogFile, const QStringList& ShellArguments)
{
    QStringList Args { u"--silent"_qs, u"--log"_qs, LogFile };
    if (!Prefix.isEmpty())
        Args << u"--prefix"_qs << Prefix;
    // Everything after "--" is the shell's own arguments, passed on untouched.
    Args << u"--wait-pid"_qs << QString::number(ShellPid) << u"--restart"_qs << u"--"_qs << ShellArguments;
    return Args;
}
}
