#include "shell/update/RunFile.h"
#include "update/WriteFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
// A program that writes its folder and arguments to the file "ran" there.
QString WriteScript(const QTemporaryDir& Dir)
{
    const QString Path = Dir.filePath(u"prog.sh"_qs);
    WriteFile(
        Path, "#!/bin/sh\nsleep 0.3\nprintf '%s|' \"$(pwd)\" \"$@\" > ran.tmp && mv ran.tmp ran\n", true);
    return Path;
}

QByteArray Read(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}
}

TEST(RunFile, AProgramRunsWithItsArgumentsInTheFolderAndIsWaitedFor)
{
    QTemporaryDir Dir;
    const QString Program = WriteScript(Dir);
    const QString Folder = QDir(Dir.path()).canonicalPath();

    ASSERT_TRUE(RunFile(Program, { u"--silent"_qs, u"a b"_qs }, Folder, true));
    // Waited for: the program has finished its work when RunFile returns.
    EXPECT_EQ(Read(Dir.filePath(u"ran"_qs)), (Folder + u"|--silent|a b|"_qs).toUtf8());

    QFile::remove(Dir.filePath(u"ran"_qs));
    ASSERT_TRUE(RunFile(Program, { u"x"_qs }, Folder, false));
    QElapsedTimer Clock;
    Clock.start();
    while (!QFile::exists(Dir.filePath(u"ran"_qs)) && Clock.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_EQ(Read(Dir.filePath(u"ran"_qs)), (Folder + u"|x|"_qs).toUtf8());
}

TEST(RunFile, TheProgramGetsTheStandardChannelsOnly)
{
    QTemporaryDir Dir;
    const QString Program = Dir.filePath(u"fds.sh"_qs);
    // The descriptors the program was started with, before its shell opens
    // any of its own.
    ASSERT_TRUE(WriteFile(Program, "#!/bin/sh\nexec ls /proc/self/fd > fds.tmp\n", true));
    // A descriptor the shell holds open, as the DevTools port is: inheritable.
    const int Opened = ::open("/dev/null", O_RDONLY);
    const int Held = ::fcntl(Opened, F_DUPFD, 100);
    ::close(Opened);
    ASSERT_GE(Held, 100);

    for (const bool Wait : { true, false }) {
        QFile::remove(Dir.filePath(u"fds.tmp"_qs));
        ASSERT_TRUE(RunFile(Program, {}, Dir.path(), Wait));
        QElapsedTimer Clock;
        Clock.start();
        while (Read(Dir.filePath(u"fds.tmp"_qs)).count('\n') < 3 && Clock.elapsed() < 30000)
            QThread::msleep(50);
        // 0, 1, 2 and the one ls opens to read the folder.
        const QList<QByteArray> Open = Read(Dir.filePath(u"fds.tmp"_qs)).trimmed().split('\n');
        EXPECT_FALSE(Open.contains(QByteArray::number(Held))) << (Wait ? "waited" : "detached");
        EXPECT_EQ(Open.size(), 4) << Read(Dir.filePath(u"fds.tmp"_qs)).toStdString();
    }
    ::close(Held);
}

TEST(RunFile, NothingToStartIsReported)
{
    QTemporaryDir Dir;
    EXPECT_FALSE(RunFile(Dir.filePath(u"missing.sh"_qs), {}, {}, true));
    EXPECT_FALSE(RunFile(Dir.path(), {}, {}, false));
}
