/*
 * Tests the smaller pieces of updating: building the installer, manifest and signature addresses
 * from a host, the TLS setup with an optional extra CA file, the download folder's file names, and
 * the installer's target prefix and command line. UpdateServer turns a host text into addresses
 * and refuses anything beyond a host and port. UpdateInstaller finds the installed prefix from the
 * program's folder only in the versioned layout whose current link points to it, and builds the
 * installer's arguments around that prefix.
 */
#include "shell/update/UpdateFolder.h"
#include "shell/update/UpdateInstaller.h"
#include "shell/update/UpdateServer.h"
#include "support/ErrorOf.h"
#include "update/WriteFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(UpdateServer, TheChannelsPathsOnAHostWithAnOptionalPort)
{
    // The beta flag chooses a different folder on the same host.
    EXPECT_EQ(UpdateServer::InstallerUrl(UpdateServer::DefaultHost, false).toString(),
        u"https://pobieranie.kalvetor.pl/kalvetorui/Kalvetor_UI.sh"_qs);
    // Surrounding spaces are trimmed and a port is kept.
    EXPECT_EQ(UpdateServer::InstallerUrl(u" 127.0.0.1:8443 "_qs, true).toString(),
        u"https://127.0.0.1:8443/kalvetoruinowy/Kalvetor_UI.sh"_qs);
    EXPECT_EQ(UpdateServer::InstallerUrl(u"[::1]:8443"_qs, false).toString(),
        u"https://[::1]:8443/kalvetorui/Kalvetor_UI.sh"_qs);
    // The host is lower-cased.
    EXPECT_EQ(UpdateServer::InstallerUrl(u"Mirror.Sklep.PL"_qs, false).host(), u"mirror.sklep.pl"_qs);
    const QUrl Beta = UpdateServer::InstallerUrl(u"h.pl"_qs, true);
    // The manifest and its signature sit beside the installer, under its name with suffixes added.
    EXPECT_EQ(UpdateServer::ManifestUrl(Beta).toString(),
        u"https://h.pl/kalvetoruinowy/Kalvetor_UI.sh.manifest"_qs);
    EXPECT_EQ(UpdateServer::SignatureUrl(Beta).toString(),
        u"https://h.pl/kalvetoruinowy/Kalvetor_UI.sh.manifest.minisig"_qs);

    // Only a host and a port: anything that could lead the download
    // elsewhere is refused.
    for (const QString& Bad : { u""_qs, u"  "_qs, u"http://h.pl"_qs, u"h.pl/inny"_qs, u"user@h.pl"_qs,
             u"h.pl:port"_qs, u"h.pl:99999"_qs, u"h.pl?x=1"_qs, u"h.pl#x"_qs, u"a b.pl"_qs })
        EXPECT_FALSE(UpdateServer::InstallerUrl(Bad, false).isValid()) << Bad.toStdString();
}

TEST(UpdateServer, ACaFileWithoutACertificateIsReportedByName)
{
    QTemporaryDir Dir;
    const QString NotPem = Dir.filePath(u"ca.pem"_qs);
    ASSERT_TRUE(WriteFile(NotPem, "not a certificate\n"));
    for (const QString& Name : { NotPem, Dir.filePath(u"missing.pem"_qs) }) {
        // The error text must name the file, both when it holds no certificate and when it does
        // not exist.
        const QString Error = ErrorOf([&] { UpdateServer::TlsConfiguration({ QString(), Name }); });
        EXPECT_TRUE(Error.contains(Name)) << Name.toStdString() << ": " << Error.toStdString();
    }
    // Without a CA file the configuration is still built, requiring TLS 1.2 or later.
    EXPECT_EQ(UpdateServer::TlsConfiguration({ QString(), QString() }).protocol(), QSsl::TlsV1_2OrLater);
}

TEST(UpdateServer, AnAddedCaIsTrustedBesideTheSystemsAuthorities)
{
    QTemporaryDir Dir;
    QProcess Make;
    // A script in the source tree makes a test CA in the temporary folder.
    Make.start(u"bash"_qs,
        { QStringLiteral(KALVETOR_SOURCE_DIR "/tools/update-server/make-test-ca.sh"), Dir.path() });
    ASSERT_TRUE(Make.waitForFinished(60000) && Make.exitCode() == 0)
        << Make.readAllStandardError().toStdString();
    const QList<QSslCertificate> TestCa = QSslCertificate::fromPath(Dir.filePath(u"ca.pem"_qs));
    ASSERT_EQ(TestCa.size(), 1);

    const QList<QSslCertificate> Trusted
        = UpdateServer::TlsConfiguration({ Dir.filePath(u"ca.pem"_qs) }).caCertificates();
    EXPECT_TRUE(Trusted.contains(TestCa[0]));
    const QList<QSslCertificate> System = QSslConfiguration::systemCaCertificates();
    for (const QSslCertificate& C : System)
        EXPECT_TRUE(Trusted.contains(C)) << C.subjectDisplayName().toStdString();
    // Exactly one certificate is added and every system authority is kept.
    EXPECT_EQ(Trusted.size(), System.size() + 1);
}

TEST(UpdateFolder, AnEarlierInstallerIsKeptUnderItsTime)
{
    const QDateTime Evening(QDate(2024, 3, 5), QTime(19, 8, 9));
    // The time is placed before the extension, each field zero-padded.
    EXPECT_EQ(UpdateFolder::TimeStampedName(UpdateFolder::InstallerName(), Evening),
        u"setup_3000_2024_03_05_19_08_09.sh"_qs);
    // The stem keeps its case, while the suffix comes out as .sh even when given as .SH.
    EXPECT_EQ(
        UpdateFolder::TimeStampedName(u"SETUP_3000.SH"_qs, QDateTime(QDate(2025, 12, 31), QTime(0, 0, 1))),
        u"SETUP_3000_2025_12_31_00_00_01.sh"_qs);
    EXPECT_EQ(
        UpdateFolder::InstallerName() + UpdateFolder::DownloadingSuffix(), u"setup_3000.sh.download"_qs);
    EXPECT_TRUE(UpdateFolder::Path().endsWith(u"/tolvaren/KalvetorUI/download"_qs));
}

TEST(UpdateInstaller, TheInstallationToReplaceIsTheOneTheProgramRunsFrom)
{
    QTemporaryDir Dir;
    // The prefix holds a space, so paths must be carried as single arguments.
    const QString Prefix = QDir(Dir.path()).canonicalPath() + u"/prefix dir"_qs;
    const QString Lib = Prefix + u"/lib/kalvetor-ui"_qs;
    ASSERT_TRUE(QDir().mkpath(Lib + u"/0.1.0.1-abc123"_qs));
    ASSERT_TRUE(QDir().mkpath(Lib + u"/0.1.0.2-def456"_qs));
    // current is a relative link to one version tree, as an installation leaves it.
    ASSERT_TRUE(QFile::link(u"0.1.0.2-def456"_qs, Lib + u"/current"_qs));
    ASSERT_TRUE(QDir().mkpath(Dir.path() + u"/build/bin"_qs));

    // Only the tree that current points to resolves to its prefix.
    EXPECT_EQ(UpdateInstaller::InstalledPrefix(Lib + u"/0.1.0.2-def456"_qs), Prefix);
    // A tree that is no longer current, and programs outside such a layout.
    EXPECT_EQ(UpdateInstaller::InstalledPrefix(Lib + u"/0.1.0.1-abc123"_qs), QString());
    // A build tree, a lib folder that is not a version tree, and a missing path all give an empty
    // prefix.
    EXPECT_EQ(UpdateInstaller::InstalledPrefix(Dir.path() + u"/build/bin"_qs), QString());
    EXPECT_EQ(UpdateInstaller::InstalledPrefix(u"/usr/lib/kalvetor-ui"_qs), QString());
    EXPECT_EQ(UpdateInstaller::InstalledPrefix(Dir.path() + u"/missing"_qs), QString());

    // The program's own arguments are passed through after "--", so the installer does not read
    // them as its options.
    EXPECT_EQ(UpdateInstaller::Arguments(
                  Prefix, 4321, u"/d/setup_3000.log"_qs, { u"--trace"_qs, u"--data-dir"_qs, u"/x y"_qs }),
        (QStringList { u"--silent"_qs, u"--log"_qs, u"/d/setup_3000.log"_qs, u"--prefix"_qs, Prefix,
            u"--wait-pid"_qs, u"4321"_qs, u"--restart"_qs, u"--"_qs, u"--trace"_qs, u"--data-dir"_qs,
            u"/x y"_qs }));
    // Without a prefix, --prefix and its value are left out.
    EXPECT_FALSE(UpdateInstaller::Arguments(QString(), 1, u"l"_qs, {}).contains(u"--prefix"_qs));
}
