#pragma once

#include <QString>
#include <QStringList>

// How the update's installer is started.
namespace UpdateInstaller
{
// The prefix of the user-folder installation that ProgramFolder belongs to
// (PREFIX/lib/kalvetor-ui/current leads to it), or empty when the program
// runs from anywhere else (a system package, a build folder): the installer
// then installs into its default prefix.
QString InstalledPrefix(const QString& ProgramFolder);
// The installer's arguments: no questions, replace the installation in Prefix
// (empty: the default one) once the process ShellPid has ended, log to
// LogFile, and start the program again with ShellArguments.
QStringList Arguments(
    const QString& Prefix, qint64 ShellPid, const QString& LogFile, const QStringList& ShellArguments);
}
