#include "settings/SettingsRepair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace
{

const QString BackupRestored
    = QStringLiteral("Wykryto problem z plikiem konfiguracyjnym dlatego przywrócono kopię zapasową.");
const QString NewFile = QStringLiteral(
    "Wykryto problem z plikiem konfiguracyjnym. Z powodu braku kopii zapasowej, utworzono nowy plik.");

std::optional<QByteArray> ReadFile(const QString& Name)
{
    QFile file(Name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void WriteFile(const QString& Name, const std::optional<QByteArray>& Data)
{
    if (!Data)
        return;
    QFile file(Name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*Data);
}

} // namespace

TEST(SettingsRepair, LoadsOrRepairsAndTellsTheUser)
{
    const QByteArray good = R"({"a": "file"})";
    const QByteArray backup = R"({"a": "backup"})";
    // The backup holds the tree as the store wrote it back.
    const QByteArray goodWritten = "{\n  \"a\": \"file\"\n}\n";
    const QByteArray backupWritten = "{\n  \"a\": \"backup\"\n}\n";
    const QByteArray deep = "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    struct Case {
        const char* name;
        std::optional<QByteArray> file, backupFile;
        QStringList messages;
        QString value; // of "/a"
        std::optional<QByteArray> fileAfter, backupAfter;
    };
    const Case cases[] = {
        { "good file refreshes a stale backup", good, QByteArray(R"({"a": "old"})"), {}, "file", good,
            goodWritten },
        { "first start", {}, {}, {}, "none", {}, {} },
        { "[] with a good backup", QByteArray("[]"), backup, { BackupRestored }, "backup", backup,
            backupWritten },
        { "truncated with a good backup", QByteArray(R"({"a": "fi)"), backup, { BackupRestored }, "backup",
            backup, backupWritten },
        { "empty file with a good backup", QByteArray(""), backup, { BackupRestored }, "backup", backup,
            backupWritten },
        { "broken without a backup", QByteArray("[]"), {}, { NewFile }, "none", {}, {} },
        { "both broken", QByteArray(R"({"a")"), QByteArray("[]"), { NewFile }, "none", {}, {} },
        // Valid JSON, but deeper than any writer's stack may follow.
        { "nested 100000 deep with a good backup", deep, backup, { BackupRestored }, "backup", backup,
            backupWritten },
        { "nested 100000 deep without a backup", deep, {}, { NewFile }, "none", {}, {} },
        { "missing with a good backup", {}, backup, { BackupRestored }, "backup", backup, backupWritten },
        { "missing with a broken backup", {}, QByteArray("[]"), { NewFile }, "none", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.json"));
        const QString backupFile = dir.filePath(QStringLiteral("settings.json.backup"));
        WriteFile(file, c.file);
        WriteFile(backupFile, c.backupFile);

        QStringList shown;
        auto settings = LoadAndRepairSettings(dir.path(), [&](const QString& Text) { shown << Text; });

        ASSERT_TRUE(settings);
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(settings->Filename(), file);
        EXPECT_EQ(settings->GetValue(QStringLiteral("/a"), QStringLiteral("none")), c.value);
        EXPECT_EQ(ReadFile(file), c.fileAfter);
        EXPECT_EQ(ReadFile(backupFile), c.backupAfter);

        // The repaired store writes to settings.json again.
        settings->SetValue(QStringLiteral("/b"), 1);
        settings->Flush();
        EXPECT_EQ(TUISettings(file).GetValue(QStringLiteral("/b"), 0), 1);
    }
}

TEST(SettingsRepair, FallsBackToFileLessStoreWhenNothingHelps)
{
    // A folder in the place of settings.json can be neither read nor deleted.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("settings.json/inside")));
    QStringList shown;
    auto settings = LoadAndRepairSettings(dir.path(), [&](const QString& Text) { shown << Text; });
    ASSERT_TRUE(settings);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(settings->Filename().isEmpty());
    settings->SetValue(QStringLiteral("/a"), 1);
    EXPECT_EQ(settings->GetValue(QStringLiteral("/a"), 0), 1);
}

TEST(SettingsRepair, AGoodFileStaysWhenItsBackupCannotBeWritten)
{
    // A folder in the place of the backup cannot be replaced, as a full
    // disk cannot take a new backup.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray good = R"({"a": "file"})";
    WriteFile(file, good);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("settings.json.backup/inside")));

    QStringList shown;
    auto settings = LoadAndRepairSettings(dir.path(), [&](const QString& Text) { shown << Text; });

    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(settings->Filename(), file);
    EXPECT_EQ(settings->GetValue(QStringLiteral("/a"), QString()), QStringLiteral("file"));
    EXPECT_EQ(ReadFile(file), good);
}

TEST(SettingsRepair, FilesThatAreNotRegularAreRepairedWithoutBeingRead)
{
    const QByteArray backup = R"({"a": "backup"})";
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
    };
    const Case cases[] = {
        { "pipe",
            [](const QString& File) { return ::mkfifo(QFile::encodeName(File).constData(), 0600) == 0; } },
        { "endless device",
            [](const QString& File) { return QFile::link(QStringLiteral("/dev/urandom"), File); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.json"));
        ASSERT_TRUE(c.make(file));
        WriteFile(dir.filePath(QStringLiteral("settings.json.backup")), backup);

        QStringList shown;
        auto settings = LoadAndRepairSettings(dir.path(), [&](const QString& Text) { shown << Text; });

        EXPECT_EQ(shown, QStringList { BackupRestored });
        EXPECT_EQ(settings->GetValue(QStringLiteral("/a"), QString()), QStringLiteral("backup"));
        EXPECT_EQ(ReadFile(file), backup);
    }
}
