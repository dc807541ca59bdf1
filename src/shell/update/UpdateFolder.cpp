/*
 * Fixed folder and file names for update downloads, plus the time-stamped name that an earlier
 * installer is renamed to.
 */
#include "shell/update/UpdateFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace UpdateFolder
{
QString Path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(u"tolvaren/KalvetorUI/download"_qs);
}

QString InstallerName()
{
    return u"setup_3000.sh"_qs;
}

QString DownloadingSuffix()
{
    return u".download"_qs;
}

QString InstallerLogName()
{
    return u"setup_3000.log"_qs;
}

QString TimeStampedName(const QString& FileName, const QDateTime& Now)
{
    QString Name = FileName;
    // Example: "setup_3000.sh" becomes "setup_3000_YYYY_MM_DD_HH_mm_ss.sh" with the current time
    // filled in, and a name without ".sh" comes back unchanged.
    return Name.replace(u".sh"_qs, Now.toString(u"_yyyy_MM_dd_HH_mm_ss"_qs) + u".sh"_qs, Qt::CaseInsensitive);
}
}
