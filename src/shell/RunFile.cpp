/*
 * Runs or opens a file. A file that is not executable goes to the desktop's handler for it. An
 * executable is either started detached or waited for, with its output forwarded to this process.
 * Anything that is not a regular file gives false.
 */
#include "shell/RunFile.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool RunFile(const QString& File, const QStringList& Parameters, const QString& Folder, bool Wait)
{
    const QFileInfo Info(File);
    if (!Info.isFile())
        return false;
    if (!Info.isExecutable())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(Info.absoluteFilePath()));
    if (!Wait)
        return QProcess::startDetached(Info.absoluteFilePath(), Parameters, Folder);

    QProcess Process;
    Process.setProgram(Info.absoluteFilePath());
    Process.setArguments(Parameters);
    Process.setWorkingDirectory(Folder);
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.start();
    if (!Process.waitForStarted())
        return false;
    // Waits in 100 ms slices with no overall limit, and returns true whatever the exit code.
    while (Process.state() != QProcess::NotRunning)
        Process.waitForFinished(100);
    return true;
}
