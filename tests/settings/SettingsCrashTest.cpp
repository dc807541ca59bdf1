#include "settings/UISettings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

namespace
{

// Checks that settings.json holds one whole generation as settings-writer
// writes it (see tools/settings-writer) and returns that generation.
int CheckGeneration(const QString& File)
{
    TUISettings settings(File);
    const int generation = settings.GetValue(QStringLiteral("/generation"), -1);
    EXPECT_GT(generation, 0);
    const int count = 2000 + (generation % 7) * 300;
    const QString filler(64, QLatin1Char('x'));
    for (int i = 0; i < count; ++i) {
        const QString expected = QStringLiteral("%1-%2-").arg(generation).arg(i) + filler;
        if (settings.GetValue(QStringLiteral("/items/k%1").arg(i), QString()) != expected) {
            ADD_FAILURE() << "item " << i << " of generation " << generation;
            break;
        }
    }
    EXPECT_EQ(settings.GetValue(QStringLiteral("/items/k%1").arg(count), QStringLiteral("none")),
        QStringLiteral("none"));
    EXPECT_EQ(settings.GetValue(QStringLiteral("/end"), -1), generation);
    return generation;
}

} // namespace

TEST(SettingsCrash, KilledWriterLeavesOldOrNewWholeFile)
{
    const QString writer = QStringLiteral(KALVETOR_BIN_DIR "/settings-writer");
    ASSERT_TRUE(QFileInfo(writer).isExecutable()) << "build the settings-writer target";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));

    const unsigned seed = std::random_device {}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 80);

    int last = 0;
    int advanced = 0; // rounds in which the writer completed a write
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        QProcess process;
        process.start(writer, { dir.path() });
        ASSERT_TRUE(process.waitForReadyRead(10000)) << process.readAllStandardError().toStdString();
        QThread::msleep(delayMs(random));
        process.kill(); // SIGKILL
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit) << process.readAllStandardError().toStdString();

        if (!QFileInfo::exists(file) && last == 0)
            continue; // killed before its first write ended
        int generation = 0;
        try {
            generation = CheckGeneration(file);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        EXPECT_GE(generation, last);
        advanced += generation > last;
        last = generation;
        if (::testing::Test::HasFailure())
            return;
    }
    // The kills fell while the writer was at work, not only before it began.
    EXPECT_GE(advanced, 10);
}
