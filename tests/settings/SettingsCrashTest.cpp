#include "settings/UISettings.h"

#include <QElapsedTimer>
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

// A whole line of the writer's output; empty when none comes.
QByteArray ReadLine(QProcess& Process)
{
    while (!Process.canReadLine())
        if (!Process.waitForReadyRead(30000))
            return {};
    return Process.readLine().trimmed();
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

    int last = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        QProcess process;
        process.start(writer, { dir.path() });
        ASSERT_EQ(ReadLine(process), "ready") << process.readAllStandardError().toStdString();
        // Wait for one whole write, then kill at a random point of the next
        // two, whatever the speed of the machine.
        QElapsedTimer cycle;
        cycle.start();
        const int written = ReadLine(process).toInt();
        ASSERT_GT(written, last);
        const qint64 cycleMs = std::max<qint64>(cycle.elapsed(), 1);
        QThread::msleep(std::uniform_int_distribution<qint64>(0, 2 * cycleMs)(random));
        process.kill(); // SIGKILL
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit);

        try {
            last = CheckGeneration(file);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        EXPECT_GE(last, written); // a finished write is never lost
        if (::testing::Test::HasFailure())
            return;
    }
}
