// Start-up and shutdown of the shell: browser runtime switches, then the
// data module, then the main window; at the end the window goes first, then
// the data module writes the settings, then the runtime shuts down with the
// application object.
#include "capture/scan/HugePages.h"
#include "capture/scan/ScanDialogs.h"
#include "settings/AppVersionInfo.h"
#include "shell/browser/BrowserRuntime.h"
#include "shell/browser/Downloads.h"
#include "shell/window/MainForm.h"
#include "shell/window/MessageBoxes.h"
#include "shell/browser/PagePrinting.h"
#include "shell/program/DialogTrace.h"
#include "shell/program/DisplayCheck.h"
#include "shell/program/QtTranslations.h"
#include "shell/program/ShellOptions.h"
#include "shell/program/Trace.h"
#include "shell/program/UI.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {
std::atomic<bool> StopRequested{false};

void RequestStop(int)
{
    StopRequested = true;
}
}

int main(int argc, char* argv[])
{
    // A scan's buffers leave with the scan, not at the program's end.
    PinLargeBlockThresholds();
    QCoreApplication::setApplicationName(u"Kalvetor UI"_qs);
    QCoreApplication::setOrganizationName(u"Kalvetor"_qs);
    QStringList Arguments;
    for (int i = 0; i < argc; ++i)
        Arguments << QString::fromLocal8Bit(argv[i]);
    const TShellOptions Options = TShellOptions::Parse(Arguments);
    if (Options.Help) {
        std::fputs(TShellOptions::Usage().toUtf8().constData(), stdout);
        return 0;
    }
    if (Options.Version) {
        std::printf("Kalvetor UI %s\n", TAppVersionInfo().Text().toUtf8().constData());
        return 0;
    }
    if (!Options.Error.isEmpty()) {
        std::fprintf(stderr, "%s\n\n%s", Options.Error.toUtf8().constData(), TShellOptions::Usage().toUtf8().constData());
        return 2;
    }
    if (const QString Missing = MissingDisplay(Arguments, QProcessEnvironment::systemEnvironment());
        !Missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", Missing.toUtf8().constData());
        return 1;
    }
    SetTraceEnabled(Options.Trace);
    TMessageBoxes::SetAutoAnswer(Options.AutoAnswer);
    TPagePrinting::SetAutoTarget(Options.AutoPrint);
    TDownloads::SetFolder(Options.DownloadFolder);
    TScanDialogs::SetAutoAnswer(TScanAutoAnswer::Parse(Options.AutoScan, Options.AutoAnswer),
                                [](const QString& Line) { Trace(u"scan"_qs, Line, true); });

    PrepareBrowserRuntime(Options);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication App(argc, argv);
    const int Catalogues = LoadQtTranslations(App, Options.Language);
    Trace(u"language"_qs, QStringLiteral("%1, %2 Qt catalogues").arg(Options.Language).arg(Catalogues));
    if (TraceEnabled())
        TDialogTrace::Install(&App);

    auto Data = std::make_unique<TUI>(Options);
    int Result = 0;
    {
        TMainForm MainForm;
        MainForm.show();
        // SIGTERM and SIGINT close the window the normal way, so the
        // settings are written as at any other exit.
        std::signal(SIGTERM, RequestStop);
        std::signal(SIGINT, RequestStop);
        QTimer StopPoll;
        QObject::connect(&StopPoll, &QTimer::timeout, &MainForm, [&MainForm] {
            if (StopRequested.exchange(false))
                MainForm.close();
        });
        StopPoll.start(200);
        Result = App.exec();
    }
    Data.reset();
    return Result;
}
