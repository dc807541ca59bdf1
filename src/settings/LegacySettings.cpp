/*
 * Copies an INI file's values into the settings tree once. ReadValues turns the file into a map
 * keyed by lowercased name, and MigrateLegacySettings maps chosen names onto settings paths. It
 * turns the barcode flag into a boolean and the window numbers into integers.
 */
#include "settings/LegacySettings.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

namespace
{

// The name=value lines of the file; the first line of a name counts and names
// ignore letter case. Lines without "=" (such as section headers) are skipped.
QHash<QString, QString> ReadValues(QFile& File)
{
    QHash<QString, QString> values;
    QString text = QString::fromUtf8(File.readAll());
    // A UTF-8 byte-order mark would otherwise become part of the first name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Names are lowercased here and at lookup, so lastUrl matches LASTURL.
        const QString name = line.left(eq).toLower();
        if (!values.contains(name))
            values.insert(name, line.mid(eq + 1));
    }
    return values;
}

} // namespace

bool MigrateLegacySettings(const QString& Folder, TUISettings& Settings)
{
    const QDir dir(Folder);
    // An existing settings.json means there is nothing to migrate.
    if (QFile::exists(dir.filePath(QStringLiteral("settings.json"))))
        return false;
    QFile ini(dir.filePath(QStringLiteral("settings.ini")));
    if (!ini.open(QIODevice::ReadOnly))
        return false;
    const QHash<QString, QString> values = ReadValues(ini);
    const auto value = [&](const char* Name) { return values.value(QString::fromLatin1(Name).toLower()); };

    // A missing name gives an empty string, which is still written: these paths end up empty
    // rather than absent.
    Settings.SetValue(QStringLiteral("/ui/location"), value("lastUrl"));
    Settings.SetValue(QStringLiteral("/fiscal/protocol"), value("fiscalProtocol"));
    Settings.SetValue(QStringLiteral("/fiscal/port"), value("fiscalPort"));
    Settings.SetValue(
        QStringLiteral("/fiscal/barcodes"), value("fiscalPrintBarcodes") == QLatin1String("True"));

    static const char* const windowNames[] = {
        "windowState",
        "left",
        "top",
        "width",
        "height",
        "restored_left",
        "restored_top",
        "restored_width",
        "restored_height",
    };
    for (const char* name : windowNames) {
        bool ok = false;
        // toInt fails on empty or non-numeric text, so such a value is skipped.
        const int number = value(name).toInt(&ok, 10);
        if (ok)
            Settings.SetValue(QStringLiteral("/form/") + QLatin1String(name), number);
    }
    return true;
}
