#include "settings/SettingsRepair.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace
{

const QString BackupRestoredMessage
    = QStringLiteral("Wykryto problem z plikiem konfiguracyjnym dlatego przywrócono kopię zapasową.");
const QString NewFileMessage = QStringLiteral(
    "Wykryto problem z plikiem konfiguracyjnym. Z powodu braku kopii zapasowej, utworzono nowy plik.");

// Copies Source over Target through a temporary file, so a crash never
// leaves a half-written backup.
void CopyOver(const QString& Source, const QString& Target)
{
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(in.errorString());
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw Exception(in.errorString());
    QSaveFile out(Target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw Exception(out.errorString());
}

// Reads the store and, when the file exists, refreshes the backup from it;
// nothing when either fails.
std::unique_ptr<TUISettings> TryLoad(const QString& File, const QString& Backup)
{
    try {
        auto settings = std::make_unique<TUISettings>(File);
        if (QFile::exists(File))
            CopyOver(File, Backup);
        return settings;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

std::unique_ptr<TUISettings> LoadAndRepairSettings(const QString& Folder, const TShowMessage& ShowMessage)
{
    const QDir dir(Folder);
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    const QString backup = dir.filePath(QStringLiteral("settings.json.backup"));

    if (auto settings = TryLoad(file, backup))
        return settings;

    // The broken file is dropped; the backup takes its place.
    QFile::remove(file);
    if (QFile::exists(backup) && QFile::rename(backup, file)) {
        if (auto settings = TryLoad(file, backup)) {
            ShowMessage(BackupRestoredMessage);
            return settings;
        }
    }

    QFile::remove(file);
    if (auto settings = TryLoad(file, backup)) {
        ShowMessage(NewFileMessage);
        return settings;
    }
    return std::make_unique<TUISettings>();
}
