// The least Qt WebEngine program that shows one page: the yardstick for the
// shell's start-up time and memory. It runs the browser with the shell's own
// Chromium switches and stops cleanly on SIGTERM, so the helper processes
// end with it as they do with the shell.
#include "shell/browser/BrowserRuntime.h"
#include "shell/program/ShellOptions.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace {
std::atomic<bool> StopRequested{false};

void RequestStop(int)
{
    StopRequested = true;
}
}

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    PrepareBrowserRuntime(TShellOptions::Parse({QString::fromLocal8Bit(argv[0])}));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication App(argc, argv);

    QWebEngineView View;
    View.resize(814, 641);
    View.load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    View.show();

    std::signal(SIGTERM, RequestStop);
    std::signal(SIGINT, RequestStop);
    QTimer StopPoll;
    QObject::connect(&StopPoll, &QTimer::timeout, &View, [&View] {
        if (StopRequested.exchange(false))
            View.close();
    });
    StopPoll.start(200);
    return App.exec();
}
