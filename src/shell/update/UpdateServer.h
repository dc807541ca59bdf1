#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

// Where the update comes from and how the connection to it is trusted.
//
// The download server's host is the setting "/update/host" ("name" or
// "name:port"), pobieranie.kalvetor.pl when it is not set. Beside the system's
// certificate authorities, a shop's own mirror (and a test) may add the CA
// certificates of a PEM file named by the setting "/update/caFile" or by the
// environment variable KALVETOR_UPDATE_CA.
namespace UpdateServer
{
extern const QString HostKey;
extern const QString CaFileKey;
extern const char* const CaFileVariable;
extern const QString DefaultHost;

// The installer of the official or the beta channel on Host; an invalid
// address when Host is anything but a host name with an optional port.
QUrl InstallerUrl(const QString& Host, bool Beta);
// The installer's signed release manifest and its minisign signature,
// published beside it: Kalvetor_UI.sh.manifest, Kalvetor_UI.sh.manifest.minisig.
QUrl ManifestUrl(const QUrl& Installer);
QUrl SignatureUrl(const QUrl& Installer);
// TLS 1.2 or later, the server verified against the system's authorities and
// those of CaFiles (empty names are skipped). Raises Exception for a file
// that holds no certificate.
QSslConfiguration TlsConfiguration(const QStringList& CaFiles);
}
