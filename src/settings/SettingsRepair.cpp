#include "settings/SettingsRepair.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

const QString BackupRestoredMessage
    = QStringLiteral("Wykryto problem z plikiem konfiguracyjnym dlatego przywrócono kopię zapasową.");
const QString NewFileMessage = QStringLiteral(
    "Wykryto problem z plikiem konfiguracyjnym. Z powodu braku kopii zapasowej, utworzono nowy plik.");

// Reads the store; nothing when the file cannot be read or its tree could
// never be written back. The tree read then goes over the backup, so the
// backup only ever holds a tree read within the store's limits and written
// whole. A backup that cannot be written (a full disk) keeps its previous
// content: the file that was read stays in force rather than being lost.
std::unique_ptr<TUISettings> TryLoad(const QString& File, const QString& Backup)
{
    std::unique_ptr<TUISettings> settings;
    QByteArray text;
    try {
        settings = std::make_unique<TUISettings>(File);
        if (!QFileInfo::exists(File))
            return settings;
        text = settings->FileText();
    } catch (const std::exception&) {
        return nullptr;
    }
    try {
        TUISettings::WriteFileText(Backup, text);
    } catch (const std::exception& e) {
        qWarning("Settings backup not written: %s", e.what());
    }
    return settings;
}

} // namespace

std::unique_ptr<TUISettings> LoadAndRepairSettings(const QString& Folder, const TShowMessage& ShowMessage)
{
    const QDir dir(Folder);
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    const QString backup = dir.filePath(QStringLiteral("settings.json.backup"));

    // A missing file beside a backup is a lost file, not a first start.
    if (QFileInfo::exists(file) || !QFileInfo::exists(backup)) {
        if (auto settings = TryLoad(file, backup))
            return settings;
    }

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
