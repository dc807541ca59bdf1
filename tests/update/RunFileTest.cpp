#include "shell/RunFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// A program that writes its folder and arguments to the file "ran" there.
QString WriteScript(const QTemporaryDir& Dir, bool Executable)
{
    const QString Path = Dir.filePath(u"prog.sh"_qs);
    QFile F(Path);
    F.open(QIODevice::WriteOnly);
    F.write("#!/bin/sh\nsleep 0.3\nprintf '%s|' \"$(pwd)\" \"$@\" > ran.tmp && mv ran.tmp ran\n");
    F.close();
    if (Executable)
        F.setPermissions(F.permissions() | QFile::ExeOwner);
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
    const QString Program = WriteScript(Dir, true);
    const QString Folder = QDir(Dir.path()).canonicalPath();

    ASSERT_TRUE(RunFile(Program, {u"--silent"_qs, u"a b"_qs}, Folder, true));
    // Waited for: the program has finished its work when RunFile returns.
    EXPECT_EQ(Read(Dir.filePath(u"ran"_qs)), (Folder + u"|--silent|a b|"_qs).toUtf8());

    QFile::remove(Dir.filePath(u"ran"_qs));
    ASSERT_TRUE(RunFile(Program, {u"x"_qs}, Folder, false));
    QElapsedTimer Clock;
    Clock.start();
    while (!QFile::exists(Dir.filePath(u"ran"_qs)) && Clock.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_EQ(Read(Dir.filePath(u"ran"_qs)), (Folder + u"|x|"_qs).toUtf8());
}

TEST(RunFile, NothingToStartIsReported)
{
    QTemporaryDir Dir;
    EXPECT_FALSE(RunFile(Dir.filePath(u"missing.sh"_qs), {}, {}, true));
    EXPECT_FALSE(RunFile(Dir.path(), {}, {}, false));
}
