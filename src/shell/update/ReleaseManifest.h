#pragma once

#include "settings/AppVersionInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The release manifest published beside the installer (Kalvetor_UI.sh.manifest,
// signed in Kalvetor_UI.sh.manifest.minisig by scripts/sign-release.sh): one
// JSON object that says which file is the release and until when the word
// holds.
//
//   {"version": "0.1.0.2", "channel": "official", "file": "Kalvetor_UI.sh",
//    "size": 123456, "sha256": "<64 hex digits>",
//    "published": "2026-12-14T10:00:00Z", "expires": "2027-01-13T10:00:00Z"}
//
// The channel is "official" or "beta"; times are in UTC.
struct TReleaseManifest {
    TAppVersionInfo Version;
    QString Channel;
    QString FileName;
    qint64 Size = 0;
    // Lower-case hex digits.
    QByteArray Sha256;
    QDateTime Published;
    QDateTime Expires;
};

// None when a member is missing or not of its form, or the manifest expires
// before it was published.
std::optional<TReleaseManifest> ParseReleaseManifest(const QByteArray& Text);
// "0.1.0.2": four numbers of 0 to 65535.
std::optional<TAppVersionInfo> ParseVersion(const QString& Text);
