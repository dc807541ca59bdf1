/*
 * Runs the current GoogleTest test again in a copy of the test program. The copy sits in a fresh
 * folder next to the build's bin folder, together with the library file chosen by TLibrary. In the
 * copy, marked by an environment variable, RunBesideLibrary returns false so the test body runs.
 * In the parent it builds the folder with PlaceProgram and PlaceLibrary, runs the copy filtered to
 * this one test, and turns the copy's result into expectations. The folder is a QTemporaryDir,
 * removed when RunBesideLibrary returns.
 */
#include "support/BesideLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

namespace {
// Only the presence of this variable is checked, never its value.
const char* const ChildVariable = "KALVETOR_BESIDE_LIBRARY_CHILD";

QString OwnPath()
{
    // /proc/self/exe is a symbolic link to the running program's file.
    return QFileInfo(u"/proc/self/exe"_qs).symLinkTarget();
}

// A hard link keeps /proc/self/exe on the copy's folder and costs nothing;
// a copy serves where the folders are on different file systems.
bool PlaceProgram(const QString& Target)
{
    // link returns 0 on success; any failure falls back to copying the bytes.
    if (::link(QFile::encodeName(OwnPath()).constData(), QFile::encodeName(Target).constData()) == 0)
        return true;
    return QFile::copy(OwnPath(), Target);
}

bool PlaceLibrary(TLibrary Library, const QString& Target)
{
    switch (Library) {
    case TLibrary::None:
        return true;
    case TLibrary::StandIn:
        return QFile::copy(QStringLiteral(BESIDE_LIBRARY_STAND_IN), Target);
    case TLibrary::Unloadable: {
        QFile File(Target);
        return File.open(QIODevice::WriteOnly) && File.write("not a shared library\n") > 0;
    }
    case TLibrary::Foreign: {
        // dladdr finds the loaded file that holds zlibVersion. Without a file name nothing is
        // placed and setup fails.
        Dl_info Info{};
        if (!dladdr(reinterpret_cast<void*>(&zlibVersion), &Info) || !Info.dli_fname)
            return false;
        return QFile::copy(QFile::decodeName(Info.dli_fname), Target);
    }
    }
    // Reached only for a value outside the enumeration.
    return false;
}
}

bool RunBesideLibrary(TLibrary Library)
{
    if (qEnvironmentVariableIsSet(ChildVariable))
        return false;

    const testing::TestInfo* Test = testing::UnitTest::GetInstance()->current_test_info();
    const QString Name = QString::fromUtf8(Test->test_suite_name()) + u'.' + QString::fromUtf8(Test->name());
    const QString ProgramName = QFileInfo(OwnPath()).fileName();
    // QTemporaryDir replaces XXXXXX to make the folder name unique.
    QTemporaryDir Folder(QStringLiteral(KALVETOR_BIN_DIR "/../") + ProgramName + u"-folder-XXXXXX"_qs);
    const QString Program = Folder.filePath(ProgramName);
    if (!Folder.isValid() || !PlaceProgram(Program) ||
        !PlaceLibrary(Library, Folder.filePath(QStringLiteral(BESIDE_LIBRARY_FILE)))) {
        ADD_FAILURE() << "cannot set up the program folder " << Folder.path().toStdString();
        // Returns true even when setup fails, so the macro returns and the test body never runs in
        // the wrong folder.
        return true;
    }

    QProcess Child;
    Child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QString::fromLatin1(ChildVariable), u"1"_qs);
    Child.setProcessEnvironment(Environment);
    Child.setWorkingDirectory(Folder.path());
    // The filter uses the Suite.Name form that gtest_filter expects, so only this test runs in the
    // copy.
    Child.start(Program, {u"--gtest_filter="_qs + Name});
    const bool Finished = Child.waitForFinished(60000);
    // A hung child is killed so that its output can still be read and shown.
    if (!Finished)
        Child.kill();
    const std::string Output = Child.readAll().toStdString();
    EXPECT_TRUE(Finished && Child.exitStatus() == QProcess::NormalExit && Child.exitCode() == 0) << Output;
    // A filter that matched nothing would pass without testing anything.
    EXPECT_NE(Output.find("[  PASSED  ] 1 test."), std::string::npos) << Output;
    return true;
}
