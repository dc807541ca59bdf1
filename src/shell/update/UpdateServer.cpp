/*
 * Turns the host setting into the channel's installer URL and derives the manifest and signature
 * URLs beside it by appending to the path. TlsConfiguration starts from Qt's default
 * configuration, requires TLS 1.2 or later and peer verification, and adds the PEM authorities of
 * the given files on top of the system ones.
 */
#include "shell/update/UpdateServer.h"

#include "core/Exception.h"

#include <QSslCertificate>

namespace UpdateServer
{
const QString HostKey = u"/update/host"_qs;
const QString CaFileKey = u"/update/caFile"_qs;
const char* const CaFileVariable = "KALVETOR_UPDATE_CA";
const QString DefaultHost = u"pobieranie.kalvetor.pl"_qs;

QUrl InstallerUrl(const QString& Host, bool Beta)
{
    const QString Authority = Host.trimmed();
    // Anything but a host and a port (a path, a user, a scheme) is refused.
    for (const QChar C : u"/?#@\\ "_qs) {
        if (Authority.contains(C))
            return QUrl();
    }
    QUrl Url;
    Url.setScheme(u"https"_qs);
    // StrictMode rejects characters a host and port may not hold, and an authority such as ":443"
    // leaves the host empty, which is refused as well.
    Url.setAuthority(Authority, QUrl::StrictMode);
    if (!Url.isValid() || Url.host().isEmpty())
        return QUrl();
    Url.setPath(Beta ? u"/kalvetoruinowy/Kalvetor_UI.sh"_qs : u"/kalvetorui/Kalvetor_UI.sh"_qs);
    return Url;
}

QUrl ManifestUrl(const QUrl& Installer)
{
    QUrl Url = Installer;
    // Example: /kalvetorui/Kalvetor_UI.sh becomes /kalvetorui/Kalvetor_UI.sh.manifest, with the
    // installer's scheme, host and port kept.
    Url.setPath(Installer.path() + u".manifest"_qs);
    return Url;
}

QUrl SignatureUrl(const QUrl& Installer)
{
    QUrl Url = ManifestUrl(Installer);
    Url.setPath(Url.path() + u".minisig"_qs);
    return Url;
}

QSslConfiguration TlsConfiguration(const QStringList& CaFiles)
{
    QSslConfiguration Tls = QSslConfiguration::defaultConfiguration();
    Tls.setProtocol(QSsl::TlsV1_2OrLater);
    Tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    bool SystemAdded = false;
    for (const QString& File : CaFiles) {
        if (File.isEmpty())
            continue;
        // fromPath returns every PEM certificate in the file, and an unreadable or missing file
        // gives an empty list, which throws below.
        const QList<QSslCertificate> Certificates = QSslCertificate::fromPath(File, QSsl::Pem);
        if (Certificates.isEmpty())
            throw Exception(
                u"Nie można odczytać certyfikatów serwera aktualizacji z pliku "_qs + File + u'.');
        // Once a list of its own is given, Qt no longer loads the system's
        // authorities by itself: they are put in first.
        if (!SystemAdded) {
            Tls.setCaCertificates(QSslConfiguration::systemCaCertificates());
            SystemAdded = true;
        }
        Tls.addCaCertificates(Certificates);
    }
    return Tls;
}
}
