/*
 * Tests the minisign reading and the release check against key pairs and signatures made by the
 * real minisign tool, which must be on the PATH. Minisigner owns a temporary folder holding its
 * keys, message and signatures, and Manifest builds release descriptions that differ from a
 * default in one member at a time. CheckRelease is tried with a signature made over each case's
 * own manifest and a fixed Now, so only the named difference decides the verdict.
 * ParseReleaseManifest is tried alone with one malformed member at a time.
 */
#include "shell/update/ReleaseCheck.h"
#include "shell/update/Minisign.h"
#include "shell/update/ReleaseManifest.h"
#include "update/WriteFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// Key pairs and signatures made by minisign itself, so the reading is tried
// against the real tool's files.
class Minisigner
{
public:
    // A new key pair named Name in the folder.
    TMinisignKey NewKey(const QString& Name)
    {
        // -G makes a pair and -W leaves the secret key without a password, so signing later needs
        // no input on stdin.
        Run({ u"-G"_qs, u"-W"_qs, u"-p"_qs, Path(Name + u".pub"_qs), u"-s"_qs, Path(Name + u".key"_qs) });
        const std::optional<TMinisignKey> Key = ParseMinisignKey(Read(Path(Name + u".pub"_qs)));
        // On failure a default key is returned, so the test goes on and fails at its later checks
        // rather than stopping here.
        EXPECT_TRUE(Key.has_value());
        return Key.value_or(TMinisignKey {});
    }

    // Text's signature file by key Name; Legacy signs the text itself
    // rather than its hash.
    QByteArray Sign(const QString& Name, const QByteArray& Text, bool Legacy = false)
    {
        // Each signature reuses the same message file, so only the last signed text is on disk.
        const QString Message = Path(u"message"_qs);
        EXPECT_TRUE(WriteFile(Message, Text));
        QStringList Args { u"-S"_qs, u"-s"_qs, Path(Name + u".key"_qs), u"-m"_qs, Message, u"-t"_qs,
            u"Kalvetor UI test"_qs };
        if (Legacy)
            Args << u"-l"_qs;
        // The old signature is removed first: if minisign fails, Read then returns empty instead
        // of handing back the previous text's signature.
        QFile::remove(Message + u".minisig"_qs);
        Run(Args);
        return Read(Message + u".minisig"_qs);
    }

private:
    QString Path(const QString& Name) const { return FDir.filePath(Name); }

    static QByteArray Read(const QString& File)
    {
        QFile F(File);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }

    void Run(const QStringList& Args)
    {
        QProcess P;
        P.start(u"minisign"_qs, Args);
        P.closeWriteChannel();
        // ASSERT_TRUE in a void helper ends only Run, not the calling test; the failure is still
        // recorded, with minisign's stderr as the message.
        ASSERT_TRUE(P.waitForFinished(30000) && P.exitCode() == 0) << P.readAllStandardError().toStdString();
    }

    // Removed with the Minisigner, so the keys exist only for one test.
    QTemporaryDir FDir;
};

// Published is fixed at 2026-12-14 10:00 UTC, and the default expiry of 2027-01-13 lies after Now,
// so Manifest() with no arguments is a valid, unexpired, newer release for the Wanted used below.
QByteArray Manifest(const QString& Version = u"0.1.0.2"_qs, const QString& Channel = u"official"_qs,
    const QString& File = u"Kalvetor_UI.sh"_qs, const QString& Expires = u"2027-01-13T10:00:00Z"_qs)
{
    return (u"{\"version\": \""_qs + Version + u"\", \"channel\": \""_qs + Channel + u"\", \"file\": \""_qs
        + File
        + u"\", \"size\": 1234, \"sha256\": "
          u"\"5f19c998e5c979c8285fced5cc208edda3fd6ff60b07db93430fae6c82d27431\", "
          u"\"published\": \"2026-12-14T10:00:00Z\", \"expires\": \""_qs
        + Expires + u"\"}\n"_qs)
        .toUtf8();
}

// Lies between the default published and expires times; the expired case sets expires to exactly
// this instant, so expiry at Now already counts as expired.
const QDateTime Now(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC);
}

TEST(Minisign, SignaturesOfTheRealToolVerifyOnlyUnchangedAndWithTheirKey)
{
    Minisigner Tool;
    const TMinisignKey Project = Tool.NewKey(u"project"_qs);
    const TMinisignKey Other = Tool.NewKey(u"other"_qs);
    const QByteArray Text = Manifest();

    // Both minisign forms are tried: the hashed one (algorithm ED) and the legacy one made with -l
    // (Ed).
    for (const bool Legacy : { false, true }) {
        const std::optional<TMinisignSignature> Signed
            = ParseMinisignSignature(Tool.Sign(u"project"_qs, Text, Legacy));
        ASSERT_TRUE(Signed.has_value());
        EXPECT_EQ(Signed->Algorithm, Legacy ? QByteArray("Ed") : QByteArray("ED"));
        EXPECT_EQ(Signed->TrustedComment, "Kalvetor UI test");
        // The signer is found among the trusted keys whatever its place in the list.
        EXPECT_EQ(MinisignVerify(Text, *Signed, { Other, Project }), TMinisignVerdict::Valid);
        EXPECT_EQ(MinisignVerify(Text, *Signed, { Other }), TMinisignVerdict::UnknownKey);
        // An empty key list gives UnknownKey, not Invalid.
        EXPECT_EQ(MinisignVerify(Text, *Signed, {}), TMinisignVerdict::UnknownKey);

        QByteArray Changed = Text;
        // One changed character of the signed text must make the signature fail.
        Changed.replace("0.1.0.2", "0.1.0.3");
        EXPECT_EQ(MinisignVerify(Changed, *Signed, { Project }), TMinisignVerdict::Invalid);
        // The trusted comment is covered by the global signature.
        TMinisignSignature Commented = *Signed;
        Commented.TrustedComment = "Kalvetor UI test, changed";
        EXPECT_EQ(MinisignVerify(Text, Commented, { Project }), TMinisignVerdict::Invalid);
        // Another key that claims the project key's id.
        EXPECT_EQ(MinisignVerify(Text, *Signed, { { Project.Id, Other.Key } }), TMinisignVerdict::Invalid);
    }
}

TEST(Minisign, OnlyWholeFilesOfTheDocumentedFormAreRead)
{
    Minisigner Tool;
    Tool.NewKey(u"k"_qs);
    const QByteArray Good = Tool.Sign(u"k"_qs, "text");
    const QList<QByteArray> Lines = Good.split('\n');
    // Split on newlines gives the four lines of the file plus an empty piece after the trailing
    // newline.
    ASSERT_GE(Lines.size(), 4);
    // Join puts the trailing newline back, so each bad case differs from Good only in its lines.
    const auto Join = [](const QList<QByteArray>& L) { return L.join('\n') + '\n'; };

    EXPECT_TRUE(ParseMinisignSignature(Good).has_value());
    // CRLF line ends are accepted.
    EXPECT_TRUE(ParseMinisignSignature(QByteArray(Good).replace("\n", "\r\n")).has_value());
    QByteArray OtherAlgorithm = QByteArray::fromBase64(Lines[1]);
    // Byte 1 of the decoded signature line is the algorithm's second byte; any other value must be
    // refused.
    OtherAlgorithm[1] = 'X';
    // In order: the global signature line missing, the first two lines swapped, a wrong trusted
    // comment prefix, the signature shortened, bytes added to the global signature, a character
    // outside base64, an unknown algorithm, and an extra line.
    const QList<QByteArray> Bad[] = {
        { Lines[0], Lines[1], Lines[2] },
        { Lines[1], Lines[0], Lines[2], Lines[3] },
        { Lines[0], Lines[1], "trusted: x", Lines[3] },
        { Lines[0], Lines[1].chopped(4), Lines[2], Lines[3] },
        { Lines[0], Lines[1], Lines[2], Lines[3] + "AAAA" },
        { Lines[0], Lines[1] + "!", Lines[2], Lines[3] },
        { Lines[0], OtherAlgorithm.toBase64(), Lines[2], Lines[3] },
        { Lines[0], Lines[1], Lines[2], Lines[3], "extra" },
    };
    for (const QList<QByteArray>& Case : Bad)
        EXPECT_FALSE(ParseMinisignSignature(Join(Case)).has_value()) << Join(Case).toStdString();

    const QByteArray Key = "RWSLRBfQPDebp6blKixomDsV1JZnDlXN070XHsDp5eJtMt95RIOv+XwA";
    // A key line alone is accepted.
    EXPECT_TRUE(ParseMinisignKey(Key).has_value());
    // A key is also accepted after its untrusted comment line.
    EXPECT_TRUE(ParseMinisignKey("untrusted comment: minisign public key A79B373CD017448B\n" + Key + "\n"));
    // Refused: empty text, a shortened or lengthened key, the first two characters replaced, two
    // key lines, and a signature line given as a key.
    for (const QByteArray& Bad : { QByteArray(), Key.chopped(4), Key + "AAAA", "RX" + Key.mid(2),
             "untrusted comment: x\n" + Key + "\n" + Key, Lines[1] })
        EXPECT_FALSE(ParseMinisignKey(Bad).has_value()) << Bad.toStdString();
}

TEST(ReleaseCheck, OnlyANewerUnexpiredReleaseOfTheChannelAndFileSignedByATrustedKey)
{
    Minisigner Tool;
    const TMinisignKey Old = Tool.NewKey(u"old"_qs);
    const TMinisignKey Next = Tool.NewKey(u"next"_qs);
    Tool.NewKey(u"stranger"_qs);
    const TReleaseWanted Wanted { { Old, Next }, u"official"_qs, u"Kalvetor_UI.sh"_qs,
        TAppVersionInfo(0, 1, 0, 1), u"official"_qs };
    TReleaseWanted BetaBuild = Wanted;
    BetaBuild.RunningChannel = u"beta"_qs;
    TReleaseWanted BetaChannel = Wanted;
    BetaChannel.Channel = u"beta"_qs;

    const struct {
        const char* What;
        QByteArray Manifest;
        QString Signer;
        TReleaseWanted Wanted;
        QString Problem; // empty: installed
    } Cases[] = {
        { "the next build", Manifest(), u"old"_qs, Wanted, {} },
        { "signed by the second key", Manifest(u"1.0.0.0"_qs), u"next"_qs, Wanted, {} },
        { "a beta of a newer version", Manifest(u"0.1.0.2"_qs, u"beta"_qs), u"old"_qs, BetaChannel, {} },
        { "a beta build to its official release", Manifest(u"0.1.0.1"_qs), u"old"_qs, BetaBuild, {} },
        { "another key", Manifest(), u"stranger"_qs, Wanted, u"nie jest podpisany kluczem producenta"_qs },
        { "the same version", Manifest(u"0.1.0.1"_qs), u"old"_qs, Wanted,
            u"wersja 0.1.0.1 jest już zainstalowana"_qs },
        { "the same version's beta", Manifest(u"0.1.0.1"_qs, u"beta"_qs), u"old"_qs, BetaChannel,
            u"wersja 0.1.0.1 jest już zainstalowana"_qs },
        { "an older version", Manifest(u"0.1.0.0"_qs), u"old"_qs, Wanted,
            u"wersja 0.1.0.0 na serwerze jest starsza niż zainstalowana 0.1.0.1"_qs },
        { "older by its major number", Manifest(u"0.0.9.9"_qs), u"old"_qs, BetaBuild, u"starsza"_qs },
        { "the beta channel's release asked as official", Manifest(u"0.1.0.2"_qs, u"beta"_qs), u"old"_qs,
            Wanted, u"dotyczy wersji beta, a nie wersji oficjalnej"_qs },
        { "the official release asked as beta", Manifest(), u"old"_qs, BetaChannel,
            u"dotyczy wersji oficjalnej, a nie wersji beta"_qs },
        { "another file", Manifest(u"0.1.0.2"_qs, u"official"_qs, u"Kalvetor_UI.deb"_qs), u"old"_qs, Wanted,
            u"dotyczy pliku Kalvetor_UI.deb, a nie Kalvetor_UI.sh"_qs },
        { "expired",
            Manifest(u"0.1.0.2"_qs, u"official"_qs, u"Kalvetor_UI.sh"_qs, u"2026-12-20T12:00:00Z"_qs),
            u"old"_qs, Wanted, u"stracił ważność"_qs },
        { "a signed manifest that is not one", "{\"version\": \"0.1.0.2\"}", u"old"_qs, Wanted,
            u"opis wydania jest niepoprawny"_qs },
    };
    // Each manifest is signed by its case's key, so the signature is well formed and only the key
    // or the manifest decides the outcome.
    for (const auto& Case : Cases) {
        const TReleaseVerdict Verdict
            = CheckRelease(Case.Manifest, Tool.Sign(Case.Signer, Case.Manifest), Case.Wanted, Now);
        // A release is returned exactly when there is no problem.
        EXPECT_EQ(Verdict.Release.has_value(), Case.Problem.isEmpty()) << Case.What;
        // Problem is compared by substring, so one case can match on part of a message.
        EXPECT_TRUE(
            Case.Problem.isEmpty() ? Verdict.Problem.isEmpty() : Verdict.Problem.contains(Case.Problem))
            << Case.What << ": " << Verdict.Problem.toStdString();
    }

    // A manifest changed after signing, and a signature that is none.
    const QByteArray Signed = Manifest();
    QByteArray Changed = Signed;
    // Only the size is changed after signing, so the manifest still parses and only the signature
    // check can reject it.
    Changed.replace("\"size\": 1234", "\"size\": 1235");
    EXPECT_TRUE(CheckRelease(Changed, Tool.Sign(u"old"_qs, Signed), Wanted, Now)
                    .Problem.contains(u"opis zmieniono po podpisaniu"_qs));
    // Text that is no minisign file, such as a server error page, is reported as a missing
    // signature.
    EXPECT_TRUE(
        CheckRelease(Signed, "<html>404</html>", Wanted, Now).Problem.contains(u"poprawnego podpisu"_qs));
}

TEST(ReleaseManifest, EveryMemberIsRequiredInItsForm)
{
    const std::optional<TReleaseManifest> Good = ParseReleaseManifest(Manifest());
    ASSERT_TRUE(Good.has_value());
    EXPECT_EQ(Good->Version.Text(), u"0.1.0.2"_qs);
    EXPECT_EQ(Good->Size, 1234);
    // Expires is read as a UTC time.
    EXPECT_EQ(Good->Expires, QDateTime(QDate(2027, 1, 13), QTime(10, 0), Qt::UTC));

    // Each entry breaks one member: three version parts, a part of 65536, an unknown channel, an
    // empty file, a date with no time, an offset other than Z, expiry before publication, a
    // negative, fractional or quoted size, an upper-case or 63-digit hash, a misspelt member name,
    // an array instead of an object, and cut-off JSON.
    const QByteArray Bad[] = {
        Manifest(u"0.1.0"_qs),
        Manifest(u"0.1.0.65536"_qs),
        Manifest(u"0.1.0.2"_qs, u"nightly"_qs),
        Manifest(u"0.1.0.2"_qs, u"official"_qs, QString()),
        Manifest(u"0.1.0.2"_qs, u"official"_qs, u"Kalvetor_UI.sh"_qs, u"2027-01-13"_qs),
        Manifest(u"0.1.0.2"_qs, u"official"_qs, u"Kalvetor_UI.sh"_qs, u"2027-01-13T10:00:00+01:00"_qs),
        // Expires before it was published.
        Manifest(u"0.1.0.2"_qs, u"official"_qs, u"Kalvetor_UI.sh"_qs, u"2026-12-13T10:00:00Z"_qs),
        Manifest().replace("1234", "-1"),
        Manifest().replace("1234", "12.5"),
        Manifest().replace("1234", "\"1234\""),
        Manifest().replace("5f19c998", "5F19C998"),
        Manifest().replace("5f19c998", "5f19c99"),
        Manifest().replace("\"published\"", "\"publishd\""),
        "[]",
        Manifest().left(40),
    };
    for (const QByteArray& Text : Bad)
        EXPECT_FALSE(ParseReleaseManifest(Text).has_value()) << Text.toStdString();
}
