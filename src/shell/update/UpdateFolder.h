#pragma once

#include <QDateTime>
#include <QString>

// The folder the update downloads into and the names of the installers in it.
namespace UpdateFolder
{
// tolvaren/KalvetorUI/download under the user's XDG data folder.
QString Path();
// The installer's name while it is the newest one: "setup_3000.sh"; it is
// called "setup_3000.sh.download" while it arrives.
QString InstallerName();
QString DownloadingSuffix();
// The installer's messages: "setup_3000.log".
QString InstallerLogName();
// The name an earlier installer is kept under: the time Now as
// "_YYYY_MM_DD_HH_NN_SS" before each ".sh" of FileName (letter case
// ignored), so that earlier installers stay side by side.
QString TimeStampedName(const QString& FileName, const QDateTime& Now);
}
