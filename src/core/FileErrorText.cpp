#include "core/FileErrorText.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

namespace
{
// Qt's error kinds are coarse: an open that failed says nothing of why, so
// the file and its folder are looked at.
QString OpenProblem(const QFileDevice& File)
{
    const QFileInfo Info(File.fileName());
    const QString Name = Info.filePath();
    if (Info.exists()) {
        if (Info.isDir())
            return u"Pod nazwą "_qs + Name + u" jest folder, a nie plik."_qs;
        return u"Brak uprawnień do pliku "_qs + Name + u'.';
    }
    if (!Info.absoluteDir().exists())
        return u"Folder "_qs + Info.absolutePath() + u" nie istnieje."_qs;
    // A file about to be made fails the same way in a folder closed to us.
    if (!QFileInfo(Info.absolutePath()).isWritable())
        return u"Plik "_qs + Name + u" nie istnieje albo brak uprawnień do folderu "_qs + Info.absolutePath()
            + u'.';
    return u"Plik "_qs + Name + u" nie istnieje."_qs;
}
}

QString FileErrorText(const QFileDevice& File)
{
    const QString Name = File.fileName();
    QString Sentence;
    switch (File.error()) {
    case QFileDevice::NoError:
        return QString();
    case QFileDevice::OpenError:
        Sentence = OpenProblem(File);
        break;
    case QFileDevice::ResourceError:
        // Qt's kind for a full disk (and for too many open files).
        Sentence = u"Brak miejsca na dysku dla pliku "_qs + Name + u'.';
        break;
    case QFileDevice::PermissionsError:
        Sentence = u"Brak uprawnień do pliku "_qs + Name + u'.';
        break;
    case QFileDevice::ReadError:
        Sentence = u"Nie można odczytać pliku "_qs + Name + u'.';
        break;
    case QFileDevice::WriteError:
        Sentence = u"Nie można zapisać pliku "_qs + Name + u'.';
        break;
    case QFileDevice::RenameError:
        Sentence = u"Nie można zmienić nazwy pliku "_qs + Name + u'.';
        break;
    case QFileDevice::RemoveError:
        Sentence = u"Nie można usunąć pliku "_qs + Name + u'.';
        break;
    default:
        Sentence = u"Błąd pliku "_qs + Name + u'.';
        break;
    }
    return Sentence + u" ("_qs + File.errorString() + u')';
}
