/*
 * Locates the remote-help program by name, preferring the application folder over PATH, and starts
 * it detached so it runs on its own.
 */
#include "settings/RemoteHelp.h"

#include <QProcess>
#include <QStandardPaths>

QString RemoteHelpToolName()
{
    return QStringLiteral("TolvarenPomoc");
}

QString RemoteHelpFailedMessage()
{
    return QStringLiteral("Nie można uruchomić pomocy technicznej");
}

QString FindRemoteHelpTool(const QString& AppDir)
{
    if (!AppDir.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(RemoteHelpToolName(), {AppDir});
        if (!found.isEmpty())
            return found;
    }
    return QStandardPaths::findExecutable(RemoteHelpToolName());
}

bool StartRemoteHelpTool(const QString& AppDir)
{
    const QString tool = FindRemoteHelpTool(AppDir);
    if (tool.isEmpty())
        return false;
    // The result only says whether the process started, not how it ended.
    return QProcess::startDetached(tool, {});
}
