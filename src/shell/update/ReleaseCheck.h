#pragma once

#include "shell/update/Minisign.h"
#include "shell/update/ReleaseManifest.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Larger installers are refused: a wrong manifest cannot fill the disk.
constexpr qint64 MaxInstallerSize = 512ll * 1024 * 1024;

// What the update asks of a release before its installer is fetched.
struct TReleaseWanted {
    // The keys the program trusts (built in, never a setting).
    QList<TMinisignKey> Keys;
    // The channel asked for ("official", "beta") and the installer's file
    // name on the server.
    QString Channel;
    QString FileName;
    // The running program's version and the channel it was built for.
    TAppVersionInfo Running;
    QString RunningChannel;
};

struct TReleaseVerdict {
    // Set when the release may be installed.
    std::optional<TReleaseManifest> Release;
    // Otherwise why not, in Polish, as the end of the sentence "Aktualizacja
    // nie została zainstalowana: ...".
    QString Problem;
};

// Whether the release a manifest and its signature describe may replace the
// running program at Now: signed by a trusted key, for the channel and file
// asked for, newer than the running version, and not expired.
TReleaseVerdict CheckRelease(const QByteArray& Manifest, const QByteArray& Signature,
    const TReleaseWanted& Wanted, const QDateTime& Now);

// A release replaces the running program only when its version is newer;
// the same version only from a beta build to the official channel (a beta
// that became the official release).
bool IsUpgrade(const TAppVersionInfo& Running, const QString& RunningChannel, const TAppVersionInfo& Offered,
    const QString& OfferedChannel);
