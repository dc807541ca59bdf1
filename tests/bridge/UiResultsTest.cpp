/*
 * Checks that the result store gives each added file its own address, accepts only the exact
 * addresses it gave out, hands a file over once, and drops files that outlive the lifetime passed
 * to its constructor. Old files are dropped both when a late Take finds them and when a sweep runs
 * from the event loop. A second test checks that the Base64 device streams the same text as
 * QByteArray::toBase64 for any length of input and any read size.
 */
#include "bridge/UiResults.h"
#include "bridge/Base64Device.h"
#include "bridge/UiValues.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace
{
// Creates one QCoreApplication on the first call and reuses it after that. The static argc and
// argv must stay valid for as long as the application lives. The instance is never deleted, so
// later tests still find it.
void Application()
{
    static int Argc = 1;
    static char Name[] = "test_bridge";
    static char* Argv[] = { Name, nullptr };
    static QCoreApplication* Instance = new QCoreApplication(Argc, Argv);
    Q_UNUSED(Instance);
}
}

TEST(UiResults, AFileIsTakenOnceAtItsOwnUnguessableAddressAndOnlyWithinItsLifetime)
{
    Application();
    // The store is built with a lifetime of 200, and the 250 ms sleeps below are expected to
    // outlast it.
    TUiResults Results(200);
    const QUrl First = Results.Add("first file");
    const QUrl Second = Results.Add("second");
    EXPECT_NE(First, Second);
    EXPECT_TRUE(First.toString().startsWith(QString::fromLatin1(UiValuesScheme) + u"://bridge/result/"_qs));
    EXPECT_TRUE(TUiResults::IsResultUrl(First));
    // The values address uses the same scheme but not the result path, so it must not count as a
    // result address.
    EXPECT_FALSE(TUiResults::IsResultUrl(QUrl(QString::fromLatin1(UiValuesUrl))));

    QByteArray File;
    // Addresses that are not one the store gave out.
    for (const QString& Asked : { u"kalvetor-ui://bridge/result/"_qs, u"kalvetor-ui://bridge/result/0"_qs,
             First.toString() + u"0"_qs, First.toString().toUpper(), u"https://bridge/result/x"_qs })
        EXPECT_FALSE(Results.Take(QUrl(Asked), &File)) << Asked.toStdString();

    ASSERT_TRUE(Results.Take(First, &File));
    EXPECT_EQ(File, "first file");
    EXPECT_FALSE(Results.Take(First, &File)) << "fetched once only";

    // The event loop does not run during this sleep, so the failed Take below shows that Take
    // checks a file's age itself.
    QThread::msleep(250);
    EXPECT_FALSE(Results.Take(Second, &File)) << "expired";
    // The first file was taken and the second had expired, so both must be gone by now.
    EXPECT_EQ(Results.Count(), 0);

    // Files nobody fetches do not stay: the store sweeps them.
    Results.Add("never fetched");
    // Events are processed before and after the sleep so that a timer-driven sweep can fire. No
    // Take is called, so only the sweep can empty the store here.
    QCoreApplication::processEvents();
    QThread::msleep(250);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(Results.Count(), 0);
}

TEST(Base64Device, ReadsTheFilesStandardBase64InPiecesOfAnySize)
{
    // The multiplier 37 is odd, so 1000 bytes of i*37 mod 256 cover all 256 byte values, zero
    // included.
    QByteArray File;
    for (int I = 0; I < 1000; ++I)
        File += char(I * 37 % 256);
    // Lengths that leave 0, 1 and 2 bytes over a whole group, and reads
    // that end inside a group.
    for (const int Length : { 0, 1, 2, 3, 4, 5, 999, 1000 })
        for (const int Piece : { 1, 3, 4, 7, 4096 }) {
            const QByteArray Part = File.left(Length);
            TBase64Device Device(Part);
            // size() must give the full encoded length before anything has been read.
            EXPECT_EQ(Device.size(), Part.toBase64().size());
            QByteArray Text;
            while (!Device.atEnd()) {
                const QByteArray Read = Device.read(Piece);
                // An empty read before atEnd would make this loop spin forever, so it fails the
                // case at once.
                ASSERT_FALSE(Read.isEmpty()) << Length << " " << Piece;
                Text += Read;
            }
            EXPECT_EQ(Text, Part.toBase64()) << Length << " " << Piece;
        }
}
