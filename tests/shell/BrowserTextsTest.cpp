#include "shell/browser/Decoration.h"
#include "shell/browser/DownloadErrorText.h"
#include "shell/browser/Downloads.h"
#include "shell/browser/OutsideAddress.h"
#include "shell/update/NetworkErrorText.h"

#include <gtest/gtest.h>

TEST(OpenOutside, TheQuestionNamesTheServerReallyOpenedFirst)
{
    struct Case {
        const char* Url;
        const char* Server;
    };
    const Case Cases[] = {
        { "http://127.0.0.1@127.0.0.2/faktura", "Serwer: 127.0.0.2\n" },
        { "https://kalvetor.pl.example.net/", "Serwer: kalvetor.pl.example.net\n" },
        { "https://user:pass@www.podatki.gov.pl:8443/a?b", "Serwer: www.podatki.gov.pl:8443\n" },
    };
    for (const Case& C : Cases) {
        const QString Question = OpenOutsideQuestion(QUrl(QString::fromLatin1(C.Url)));
        EXPECT_TRUE(Question.startsWith(QString::fromLatin1(C.Server))) << Question.toStdString();
        EXPECT_TRUE(Question.endsWith(u" w przeglądarce systemowej?"_qs)) << Question.toStdString();
    }
}

TEST(Downloads, AnAddressWithoutANameSavesAsDownloadedFile)
{
    const struct {
        const char* Suggested;
        const char* Saved;
    } Cases[] = {
        { "", "DownloadedFile" },
        { "  ", "DownloadedFile" },
        { "qwe_download", "DownloadedFile" },
        { "qwe_download.csv", "DownloadedFile" },
        { "cennik.csv", "cennik.csv" },
        { "qwe_download_2024.csv", "qwe_download_2024.csv" },
    };
    for (const auto& C : Cases)
        EXPECT_EQ(DownloadName(QString::fromLatin1(C.Suggested)), QString::fromLatin1(C.Saved))
            << C.Suggested;
}

// Polish for the person at the till, the technical text in parentheses.
TEST(ErrorTexts, EachFailureGetsAPolishSentenceAndKeepsTheTechnicalText)
{
    using D = QWebEngineDownloadRequest;
    const QString Network = DownloadErrorText(D::NetworkFailed, u"General network failure"_qs);
    EXPECT_TRUE(Network.startsWith(u"Połączenie zostało przerwane"_qs)) << Network.toStdString();
    EXPECT_TRUE(Network.endsWith(u" (General network failure)"_qs)) << Network.toStdString();
    EXPECT_TRUE(
        DownloadErrorText(D::FileNoSpace, u"Disk is full"_qs).startsWith(u"Brak miejsca na dysku."_qs));
    EXPECT_TRUE(DownloadErrorText(D::FileAccessDenied, {}).startsWith(u"Brak uprawnień"_qs));
    EXPECT_EQ(DownloadErrorText(D::ServerForbidden, {}), u"Serwer nie pozwolił pobrać pliku."_qs);

    const QString Down = NetworkErrorText(QNetworkReply::UnknownNetworkError, u"Network unreachable"_qs);
    EXPECT_EQ(Down, u"brak połączenia z siecią: sprawdź połączenie z internetem (Network unreachable)"_qs);
    EXPECT_TRUE(
        NetworkErrorText(QNetworkReply::ConnectionRefusedError, u"x"_qs).startsWith(u"serwer odmówił"_qs));
    EXPECT_EQ(NetworkErrorText(QNetworkReply::NoError, u"x"_qs), QString());
}

TEST(Decoration, AnHttpErrorPageOfTheServiceIsDecoratedButNotABrokenConnection)
{
    using L = QWebEngineLoadingInfo;
    EXPECT_TRUE(ShowsLoadedPage(L::LoadSucceededStatus, L::NoErrorDomain));
    EXPECT_TRUE(ShowsLoadedPage(L::LoadFailedStatus, L::HttpStatusCodeDomain));
    EXPECT_FALSE(ShowsLoadedPage(L::LoadFailedStatus, L::ConnectionErrorDomain));
    EXPECT_FALSE(ShowsLoadedPage(L::LoadFailedStatus, L::CertificateErrorDomain));
    EXPECT_FALSE(ShowsLoadedPage(L::LoadStoppedStatus, L::NoErrorDomain));
    EXPECT_FALSE(ShowsLoadedPage(L::LoadStartedStatus, L::NoErrorDomain));
}
