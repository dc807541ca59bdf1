#include "shell/update/RunFile.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
// Starts Program in a session of its own with the standard channels of the
// shell and no other descriptor of it: the DevTools port, the browser's
// sockets and open files must not live on in the program, least of all in
// a shell that an installer starts again. Returns the process id, or -1.
pid_t Spawn(const QString& Program, const QStringList& Parameters, const QString& Folder)
{
    std::vector<QByteArray> Texts { Program.toLocal8Bit() };
    for (const QString& P : Parameters)
        Texts.push_back(P.toLocal8Bit());
    std::vector<char*> Argv;
    for (QByteArray& T : Texts)
        Argv.push_back(T.data());
    Argv.push_back(nullptr);
    const QByteArray Dir = Folder.toLocal8Bit();

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (!Dir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&Actions, Dir.constData());
    posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSID);
    pid_t Pid = -1;
    const int Error = posix_spawn(&Pid, Argv[0], &Actions, &Attributes, Argv.data(), environ);
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
    return Error == 0 ? Pid : -1;
}
}

bool RunFile(const QString& File, const QStringList& Parameters, const QString& Folder, bool Wait)
{
    const QFileInfo Info(File);
    if (!Info.isFile())
        return false;
    if (!Info.isExecutable())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(Info.absoluteFilePath()));

    const pid_t Pid = Spawn(Info.absoluteFilePath(), Parameters, Folder);
    if (Pid < 0)
        return false;
    if (Wait) {
        while (waitpid(Pid, nullptr, WNOHANG) == 0)
            QThread::msleep(100);
    } else {
        // Collected when it ends, so it leaves no zombie behind.
        std::thread([Pid] { waitpid(Pid, nullptr, 0); }).detach();
    }
    return true;
}
