#include "settings/AppVersionInfo.h"
#include "settings/RemoteHelp.h"
#include "settings/WorkstationName.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

TEST(HostInfo, VersionIsTheProjectVersion)
{
    QFile cmake(KALVETOR_SOURCE_DIR "/CMakeLists.txt");
    ASSERT_TRUE(cmake.open(QIODevice::ReadOnly));
    const auto match = QRegularExpression(R"(project\(\w+ VERSION (\d+\.\d+\.\d+\.\d+))").match(cmake.readAll());
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(TAppVersionInfo().Text(), match.captured(1));

    const TAppVersionInfo version(0, 1, 0, 207);
    EXPECT_EQ(version.Minor(), 1);
    EXPECT_EQ(version.Build(), 207);
}

TEST(HostInfo, WorkstationNameIsTheHostName)
{
    const QString name = GetWorkstationName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(name, QSysInfo::machineHostName().left(127));
}

namespace {

// Puts PATH back after a test that points it at its own folders.
class RemoteHelp : public ::testing::Test {
protected:
    void SetUp() override { FOldPath = qgetenv("PATH"); }
    void TearDown() override { qputenv("PATH", FOldPath); }

    static QString MakeTool(const QTemporaryDir& Dir, const QByteArray& Script)
    {
        const QString path = Dir.filePath(RemoteHelpToolName());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(Script);
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
        return path;
    }

    QByteArray FOldPath;
};

} // namespace

TEST_F(RemoteHelp, FoundBesideTheProgramBeforePath)
{
    QTemporaryDir appDir, pathDir, emptyDir;
    const QString onPath = MakeTool(pathDir, "#!/bin/sh\n");
    qputenv("PATH", pathDir.path().toUtf8());
    EXPECT_EQ(FindRemoteHelpTool(emptyDir.path()), onPath);
    const QString beside = MakeTool(appDir, "#!/bin/sh\n");
    EXPECT_EQ(FindRemoteHelpTool(appDir.path()), beside);

    // A file that cannot be run is not the tool.
    QFile::setPermissions(onPath, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(FindRemoteHelpTool(emptyDir.path()), "");
    EXPECT_FALSE(StartRemoteHelpTool(emptyDir.path()));
    EXPECT_EQ(RemoteHelpFailedMessage(), "Nie można uruchomić pomocy technicznej");
}

TEST_F(RemoteHelp, StartsTheToolWithoutWaitingForIt)
{
    // The tool finishes only after the test lets it go, so a start that
    // waited for it would never see the go signal in time.
    QTemporaryDir appDir;
    const QByteArray go = appDir.filePath("go").toUtf8();
    const QString marker = appDir.filePath("started");
    MakeTool(appDir, "#!/bin/sh\nfor i in $(seq 200); do [ -e '" + go + "' ] && break; sleep 0.05; done\n"
                     "[ -e '" + go + "' ] && touch '" + marker.toUtf8() + "'\n");

    ASSERT_TRUE(StartRemoteHelpTool(appDir.path()));
    QFile goFile(QString::fromUtf8(go));
    ASSERT_TRUE(goFile.open(QIODevice::WriteOnly));
    goFile.close();
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(marker) && timer.elapsed() < 20000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marker));
}
