#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes Text to a new file at Path, executable by its owner when asked.
inline bool WriteFile(const QString& Path, const QByteArray& Text, bool Executable = false)
{
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly) || F.write(Text) != Text.size())
        return false;
    F.close();
    return !Executable || F.setPermissions(F.permissions() | QFile::ExeOwner);
}
