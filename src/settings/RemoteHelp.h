#pragma once

#include <QString>

// The remote-help tool: a program named "TolvarenPomoc", looked for beside
// the shell's executable first, then on PATH.
QString RemoteHelpToolName();
// The tool's full path, or empty when it is not installed.
QString FindRemoteHelpTool(const QString& AppDir);
// Starts the tool on its own (the shell does not wait for it); false when it
// is missing or could not be started. The caller tells the user then.
bool StartRemoteHelpTool(const QString& AppDir);
// What the user is told when the tool does not start.
QString RemoteHelpFailedMessage();
