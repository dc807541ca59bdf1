#include "bridge/UiResults.h"
#include "bridge/UiValues.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace {
void Application()
{
    static int Argc = 1;
    static char Name[] = "test_bridge";
    static char* Argv[] = {Name, nullptr};
    static QCoreApplication* Instance = new QCoreApplication(Argc, Argv);
    Q_UNUSED(Instance);
}
}

TEST(UiResults, AFileIsTakenOnceAtItsOwnUnguessableAddressAndOnlyWithinItsLifetime)
{
    Application();
    TUiResults Results(200);
    const QUrl First = Results.Add("first file", "application/pdf");
    const QUrl Second = Results.Add("second", "image/jpeg");
    EXPECT_NE(First, Second);
    EXPECT_TRUE(First.toString().startsWith(QString::fromLatin1(UiValuesScheme) + u"://bridge/result/"_qs));
    EXPECT_TRUE(TUiResults::IsResultUrl(First));
    EXPECT_FALSE(TUiResults::IsResultUrl(QUrl(QString::fromLatin1(UiValuesUrl))));

    QByteArray File, Mime;
    // Addresses that are not one the store gave out.
    for (const QString& Asked : {u"kalvetor-ui://bridge/result/"_qs, u"kalvetor-ui://bridge/result/0"_qs,
                                 First.toString() + u"0"_qs, First.toString().toUpper(), u"https://bridge/result/x"_qs})
        EXPECT_FALSE(Results.Take(QUrl(Asked), &File, &Mime)) << Asked.toStdString();

    ASSERT_TRUE(Results.Take(First, &File, &Mime));
    EXPECT_EQ(File, "first file");
    EXPECT_EQ(Mime, "application/pdf");
    EXPECT_FALSE(Results.Take(First, &File, &Mime)) << "fetched once only";

    QThread::msleep(250);
    EXPECT_FALSE(Results.Take(Second, &File, &Mime)) << "expired";
    EXPECT_EQ(Results.Count(), 0);

    // Files nobody fetches do not stay: the store sweeps them.
    Results.Add("never fetched", "image/jpeg");
    QCoreApplication::processEvents();
    QThread::msleep(250);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(Results.Count(), 0);
}
