/*
 * Checks that SetAutorun and GetAutorun manage a desktop entry in the user's autostart folder.
 * Each test points XDG_CONFIG_HOME at a temporary folder, so AutostartFolder resolves inside it.
 * Enabling writes a fixed entry with a quoted Exec line, and disabling removes it. Entries that
 * start nothing read as not set, and failures change no files.
 */
#include "settings/Autorun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Autorun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // qgetenv returns a null array when the variable is unset, which lets TearDown tell
        // "unset" from "set but empty" and restore exactly what was there.
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FHome.path().toUtf8());
    }
    void TearDown() override
    {
        if (FOldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", FOldConfig);
    }
    // The entry file is named after the application name passed to SetAutorun, plus ".desktop".
    QString Entry() const { return FHome.filePath("autostart/KalvetorUI.desktop"); }
    QByteArray ReadEntry() const
    {
        QFile file(Entry());
        // A missing file reads as an empty array, not an error.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteEntry(const QByteArray& Text) const
    {
        // The folder may not exist yet, for instance before the first SetAutorun.
        QDir().mkpath(FHome.filePath("autostart"));
        QFile file(Entry());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
    }

    QTemporaryDir FHome;
    QByteArray FOldConfig;
};

} // namespace

TEST_F(Autorun, EnablingWritesADesktopEntryAndDisablingRemovesIt)
{
    EXPECT_EQ(AutostartFolder(), FHome.filePath("autostart"));
    EXPECT_FALSE(GetAutorun("KalvetorUI"));

    SetAutorun("KalvetorUI", "/opt/kalvetor/Kalvetor_UI", true);
    EXPECT_EQ(ReadEntry(), "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=KalvetorUI\n"
                           "Exec=/opt/kalvetor/Kalvetor_UI\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(GetAutorun("KalvetorUI"));
    EXPECT_FALSE(GetAutorun("Other"));
    // Written in place by rename: no temporary file is left beside it.
    EXPECT_EQ(QDir(FHome.filePath("autostart")).entryList(QDir::Files), QStringList({"KalvetorUI.desktop"}));

    // Disabling ignores the path. A second disable, with the file already gone, stays quiet.
    SetAutorun("KalvetorUI", "", false);
    EXPECT_FALSE(QFile::exists(Entry()));
    EXPECT_FALSE(GetAutorun("KalvetorUI"));
    SetAutorun("KalvetorUI", "", false);
    EXPECT_FALSE(GetAutorun("KalvetorUI"));
}

TEST_F(Autorun, ExecQuotesAPathWithReservedCharacters)
{
    SetAutorun("KalvetorUI", "/home/jan/Moje Programy/100%/a\"b\\c", true);
    EXPECT_TRUE(ReadEntry().contains("\nExec=\"/home/jan/Moje Programy/100%%/a\\\\\"b\\\\\\\\c\"\n"))
        << ReadEntry().toStdString();
    EXPECT_TRUE(GetAutorun("KalvetorUI"));
}

TEST_F(Autorun, AnEntryThatStartsNothingCountsAsNotSet)
{
    // The entries in turn: an empty Exec, a hidden entry, one with autostart switched off, and one
    // with no desktop entry group. Enabling afterwards must overwrite each of them.
    const QByteArray entries[] = {
        "[Desktop Entry]\nType=Application\nExec=\n",
        "[Desktop Entry]\nExec=/usr/bin/x\nHidden=true\n",
        "[Desktop Entry]\nExec=/usr/bin/x\nX-GNOME-Autostart-enabled=false\n",
        "[Other Group]\nExec=/usr/bin/x\n",
    };
    for (const QByteArray& entry : entries) {
        WriteEntry(entry);
        EXPECT_FALSE(GetAutorun("KalvetorUI")) << entry.toStdString();
        SetAutorun("KalvetorUI", "/usr/bin/kalvetor", true);
        EXPECT_TRUE(GetAutorun("KalvetorUI")) << entry.toStdString();
    }
}

TEST_F(Autorun, FailuresAreSwallowedAndChangeNothing)
{
    // The autostart folder cannot be created: a file holds its name.
    QFile blocker(FHome.filePath("autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetAutorun("KalvetorUI", "/usr/bin/kalvetor", true);
    EXPECT_FALSE(GetAutorun("KalvetorUI"));

    // A name containing ".." and an empty name must write nothing.
    SetAutorun("../KalvetorUI", "/usr/bin/kalvetor", true);
    SetAutorun("", "/usr/bin/kalvetor", true);
    // Only the blocking file is left, so nothing at all was created.
    EXPECT_EQ(QDir(FHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"autostart"}));
}
