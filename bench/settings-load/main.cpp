// Usage: bench_settings_load
//
// Writes settings files of 10 000 and 100 000 members in one object, loads
// each through the settings store (read, parse, checks) several times and
// prints the best processor time of each and their ratio. Loading is linear when ten
// times the members take at most twelve times as long; the exit code is 1
// when they take longer.
//
// Each load runs in a process of its own, as the shell loads its settings
// once at start: a process that loaded before would find the small file's
// memory ready in its heap and the large one's not, and the ratio would
// measure the allocator's reuse rather than the loader.

#include "settings/UISettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{

constexpr int Rounds = 7;
constexpr double Goal = 12.0;

// A file as a page could leave it: one object of Members text values.
QString WriteSettings(const QTemporaryDir& Dir, int Members)
{
    QByteArray text
        = "{\n  \"ui\": {\n    \"location\": \"https://example.invalid/\"\n  },\n  \"items\": {\n";
    for (int i = 0; i < Members; ++i)
        text += "    \"key" + QByteArray::number(i) + "\": \"value " + QByteArray::number(i) + "\""
            + (i + 1 < Members ? ",\n" : "\n");
    text += "  }\n}\n";
    const QString name = Dir.filePath(QStringLiteral("settings-%1.json").arg(Members));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(name));
    return name;
}

// Processor time of this process, user and system: unlike the time on the
// clock it does not count the waits for a core that other programs hold.
double CpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// One load in this process: prints its milliseconds. A small file is read
// first, so the time holds no first use of the code.
int LoadOnce(const QString& Warm, const QString& Name, int Members)
{
    const TUISettings warm(Warm);
    const double started = CpuMs();
    const TUISettings settings(Name);
    const double ms = CpuMs() - started;
    // The last member is there: the whole file was read.
    const QString last = QStringLiteral("/items/key%1").arg(Members - 1);
    if (settings.GetValue(last, QString()) != QStringLiteral("value %1").arg(Members - 1)) {
        std::fprintf(stderr, "%s not loaded\n", qPrintable(Name));
        return 1;
    }
    std::printf("%.3f\n", ms);
    return 0;
}

// Best of Rounds loads, each in a new process, in milliseconds.
double LoadMs(const QString& Warm, const QString& Name, int Members)
{
    double best = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--load"), Warm, Name, QString::number(Members) });
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            qFatal("loading %s failed", qPrintable(Name));
        best = std::min(best, child.readAllStandardOutput().trimmed().toDouble());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArrayView(argv[1]) == "--load")
        return LoadOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));

    QTemporaryDir dir;
    const int small = 10000;
    const int large = 100000;
    const QString warmFile = WriteSettings(dir, 10);
    const QString smallFile = WriteSettings(dir, small);
    const QString largeFile = WriteSettings(dir, large);

    const double smallMs = LoadMs(warmFile, smallFile, small);
    const double largeMs = LoadMs(warmFile, largeFile, large);
    const double ratio = largeMs / smallMs;
    std::printf("members  bytes      load, processor ms (best of %d processes)\n", Rounds);
    std::printf("%-8d %-10lld %.2f\n", small, QFile(smallFile).size(), smallMs);
    std::printf("%-8d %-10lld %.2f\n", large, QFile(largeFile).size(), largeMs);
    std::printf("ratio %.2f for 10x the members (goal: at most %.0f)\n", ratio, Goal);
    return ratio <= Goal ? 0 : 1;
}
