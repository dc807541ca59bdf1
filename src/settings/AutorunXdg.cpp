/*
 * Manages the current user's XDG autostart entries. EntryPath checks the name and maps it to a
 * file in the autostart folder. GetAutorun scans that file's [Desktop Entry] group for a non-empty
 * Exec and no disabling key. SetAutorun either deletes the file or writes a fresh entry whose Exec
 * comes from ExecValue. Failures in SetAutorun travel as Exception and end in the debug log, while
 * GetAutorun turns a bad name or an unreadable file into false.
 */
#include "settings/Autorun.h"

#include "core/Exception.h"
#include "core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

QString EntryPath(const QString& Name)
{
    // A slash would place the entry in another folder, and a character below space would break the
    // entry's one-line Name value.
    const bool bad = std::any_of(Name.cbegin(), Name.cend(), [](QChar ch) { return ch == u'/' || ch < u' '; });
    if (Name.isEmpty() || bad)
        throw Exception(QStringLiteral("Invalid autostart entry name \"%1\"").arg(Name));
    return AutostartFolder() + u'/' + Name + QStringLiteral(".desktop");
}

// The program path as one Exec argument: quoted when it holds a reserved
// character, then escaped as a desktop-entry string value, "%" doubled so it
// is not read as a field code.
QString ExecValue(const QString& Path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString arg = Path;
    // Example: /opt/my app/run holds a space, so it becomes "/opt/my app/run" in double quotes; a
    // path with none of these characters stays unquoted.
    if (std::any_of(Path.cbegin(), Path.cend(), [](QChar ch) { return reserved.contains(ch); })) {
        arg.clear();
        for (const QChar ch : Path) {
            // Inside double quotes only these four characters keep a special meaning, so only they
            // get a backslash.
            if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')
                arg += u'\\';
            arg += ch;
        }
        arg = u'"' + arg + u'"';
    }
    QString value;
    // The string-value escaping runs over the already quoted argument, so a backslash added above
    // ends up doubled in the file.
    for (const QChar ch : arg) {
        switch (ch.unicode()) {
        case u'\\': value += QStringLiteral("\\\\"); break;
        case u'\n': value += QStringLiteral("\\n"); break;
        case u'\t': value += QStringLiteral("\\t"); break;
        case u'\r': value += QStringLiteral("\\r"); break;
        case u'%': value += QStringLiteral("%%"); break;
        default: value += ch;
        }
    }
    return value;
}

} // namespace

QString AutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

bool GetAutorun(const QString& Name)
{
    QFile file;
    try {
        file.setFileName(EntryPath(Name));
    } catch (const Exception&) {
        return false;
    }
    // A missing or unreadable file counts as no autostart.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Desktop environments switch an entry off with Hidden or their own key
    // instead of removing the file.
    bool inEntry = false;
    bool hasExec = false;
    bool disabled = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Keys count only inside the [Desktop Entry] group; any later group header ends it.
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A later Exec line overrides an earlier one, but the disabling keys only accumulate, so
        // once the entry is disabled, no later line re-enables it.
        if (key == u"Exec")
            hasExec = !value.isEmpty();
        else if (key == u"Hidden")
            disabled = disabled || value == u"true";
        else if (key == u"X-GNOME-Autostart-enabled")
            disabled = disabled || value == u"false";
    }
    return hasExec && !disabled;
}

void SetAutorun(const QString& Name, const QString& Path, bool Enable)
{
    try {
        const QString path = EntryPath(Name);
        if (!Enable) {
            // Removing an entry that does not exist is not an error.
            if (QFile::exists(path) && !QFile::remove(path))
                throw Exception(QStringLiteral("Cannot remove \"%1\"").arg(path));
            return;
        }
        if (Path.isEmpty())
            throw Exception(QStringLiteral("No program path for the autostart entry \"%1\"").arg(Name));
        if (!QDir().mkpath(AutostartFolder()))
            throw Exception(QStringLiteral("Cannot create \"%1\"").arg(AutostartFolder()));
        // The name goes into Name= unescaped; it cannot break the line because EntryPath refused
        // control characters.
        const QString text = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "Exec=%2\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(Name, ExecValue(Path));
        // Renamed into place, so an interrupted write leaves no broken entry.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
            throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
    } catch (const Exception& e) {
        // Every failure above, an invalid name included, ends here, so callers never see an
        // exception.
        DebugLog(e.Message());
    }
}
