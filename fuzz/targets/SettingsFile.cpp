// Fuzz target: settings.json (and its backup) as the shell finds them at
// start, through load and repair, the reads and writes of a session, the
// page's copy and the next start.
//
// Input: the bytes of settings.json, optionally followed by RS (0x1E) and
// the bytes of settings.json.backup. A file part of exactly US (0x1F)
// stands for no settings.json at all; without RS there is no backup.

#include "FuzzSetup.h"
#include "settings/SettingsRepair.h"
#include "settings/UISettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

// On tmpfs the writes' syncs cost nothing.
std::unique_ptr<QTemporaryDir> Folder;

void Require(bool Condition, const char* What)
{
    if (!Condition) {
        fprintf(stderr, "settings fuzz: %s\n", What);
        std::abort();
    }
}

void Place(const QString& Name, const QByteArray* Data)
{
    QFile::remove(Name);
    if (!Data)
        return;
    QFile File(Name);
    Require(File.open(QIODevice::WriteOnly) && File.write(*Data) == Data->size(), "cannot write the input");
}

// Reads every top-level member and its members in each kind.
void ReadAround(const TUISettings& Settings)
{
    TUISettings Copy;
    Copy.LoadFromJSON(Settings.AsJSON());
    const QString Json = Copy.AsJSON();
    for (const QString& Path : { QStringLiteral("/ui/location"), QStringLiteral("/fiscal/port"),
             QStringLiteral("/form/left"), QStringLiteral("/ui/forceFullscreen"), QStringLiteral("/") }) {
        Settings.GetValue(Path, QString());
        Settings.GetValue(Path, 0);
        Settings.GetValue(Path, false);
    }
    Require(Json == Settings.AsJSON(), "the page's copy differs from the store");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QuietQtMessages();
    Folder = std::make_unique<QTemporaryDir>(QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm/kalvetor-settings-fuzz-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/kalvetor-settings-fuzz-XXXXXX"));
    Require(Folder->isValid(), "no temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const QByteArray Input(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const qsizetype Split = Input.indexOf('\x1e');
    const QByteArray File = Input.left(Split < 0 ? Input.size() : Split);
    const QByteArray Backup = Split < 0 ? QByteArray() : Input.mid(Split + 1);
    const QString FileName = Folder->filePath(QStringLiteral("settings.json"));
    const QString BackupName = Folder->filePath(QStringLiteral("settings.json.backup"));
    Place(FileName, File == "\x1f" ? nullptr : &File);
    Place(BackupName, Split < 0 ? nullptr : &Backup);

    int Messages = 0;
    {
        auto Settings = LoadAndRepairSettings(Folder->path(), [&](const QString&) { ++Messages; });
        Require(Messages <= 1, "more than one message");
        Require(!Settings->Filename().isEmpty(), "a file-less store in a writable folder");
        ReadAround(*Settings);
        // A session's writes: the window's bounds and a page's value.
        Settings->SetValue(QStringLiteral("/form/left"), 10);
        Settings->SetValue(QStringLiteral("/page/key"), QString::fromUtf8(File.left(64)));
        Settings->Flush();
        ReadAround(*Settings);
    }

    // The next start takes the written file as it is, without a message.
    Messages = 0;
    auto Next = LoadAndRepairSettings(Folder->path(), [&](const QString&) { ++Messages; });
    Require(Messages == 0, "the written file did not load again");
    Require(Next->GetValue(QStringLiteral("/form/left"), 0) == 10, "the written value was lost");
    // And the backup it left is a good file in its own right.
    const TUISettings FromBackup(BackupName);
    Require(FromBackup.AsJSON() == Next->AsJSON(), "the backup differs from the file");
    return 0;
}
