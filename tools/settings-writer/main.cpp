// Usage: settings-writer FOLDER
//
// Rewrites FOLDER/settings.json forever, one generation after another,
// continuing from the generation found in the file. Generation G holds:
//   "generation": G,
//   "items": { "k0": "G-0-<filler>", ... } with 2000 + (G % 7) * 300 members,
//   "end": G (last, so a cut-off file misses it).
// Prints "ready" once the file has been read, then the generation number
// after each completed write.

#include "settings/UISettings.h"

#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: settings-writer FOLDER\n", stderr);
        return 2;
    }
    try {
        TUISettings settings(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("settings.json")));
        int generation = settings.GetValue(QStringLiteral("/generation"), 0);
        std::puts("ready");
        std::fflush(stdout);
        const QString filler(64, QLatin1Char('x'));
        for (;;) {
            ++generation;
            // The tree is built as text so that nearly all the time goes to
            // writing the file.
            const int count = 2000 + (generation % 7) * 300;
            QString text = QStringLiteral("{\"generation\":%1,\"items\":{").arg(generation);
            for (int i = 0; i < count; ++i)
                text += QStringLiteral("%1\"k%2\":\"%3-%2-%4\"")
                            .arg(i ? QStringLiteral(",") : QString())
                            .arg(i)
                            .arg(generation)
                            .arg(filler);
            text += QStringLiteral("},\"end\":%1}").arg(generation);
            settings.LoadFromJSON(text);
            settings.Flush();
            std::printf("%d\n", generation);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "settings-writer: %s\n", e.what());
        return 1;
    }
}
