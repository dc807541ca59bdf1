/*
 * Tests how the shell's command line becomes TShellOptions, and how MissingDisplay decides from
 * the arguments and the environment that no screen is available. The first three tests call these
 * functions directly. The last starts the built program as a child process with a controlled
 * environment, then checks its exit code and what it printed.
 */
#include "shell/program/DisplayCheck.h"
#include "shell/program/ShellOptions.h"

#include <QProcess>

#include <gtest/gtest.h>

TEST(ShellOptions, CommandLineOverridesTheBuiltInService)
{
    // Only the program name is given, so every field keeps its built-in default and no error is
    // set.
    const TShellOptions Defaults = TShellOptions::Parse({u"Kalvetor_UI"_qs});
    EXPECT_TRUE(Defaults.Error.isEmpty());
    EXPECT_EQ(Defaults.ServiceDomain, u"kalvetor.pl"_qs);
    EXPECT_TRUE(Defaults.LoginUrl.startsWith(u"https://"_qs));
    EXPECT_TRUE(Defaults.LoginUrl.endsWith(u"/login"_qs));
    EXPECT_FALSE(Defaults.DataDir.isEmpty());

    // Qt's own options are expected to pass without error next to the shell's own options. These
    // are -platform with its separate value, --style= and -reverse, plus everything after
    // --webEngineArgs, including the trailing x.
    const TShellOptions O = TShellOptions::Parse({u"Kalvetor_UI"_qs, u"--domain"_qs, u"127.0.0.1"_qs,
                                                  u"--service-url=http://127.0.0.1:8080/login"_qs,
                                                  u"--remote-debugging-port=9333"_qs, u"-platform"_qs,
                                                  u"offscreen"_qs, u"--style=fusion"_qs, u"-reverse"_qs,
                                                  u"--webEngineArgs"_qs, u"--enable-logging"_qs, u"x"_qs});
    EXPECT_TRUE(O.Error.isEmpty()) << O.Error.toStdString();
    EXPECT_EQ(O.ServiceDomain, u"127.0.0.1"_qs);
    EXPECT_EQ(O.RemoteDebuggingPort, 9333);
    EXPECT_EQ(O.LoginMarker(), u"127.0.0.1:8080/login"_qs);
    // No --language was given, so the default pl is expected. The next line shows --language
    // overriding it.
    EXPECT_EQ(O.Language, u"pl"_qs);
    EXPECT_EQ(TShellOptions::Parse({u"x"_qs, u"--language"_qs, u"en"_qs}).Language, u"en"_qs);
}

TEST(ShellOptions, BadValuesAreReported)
{
    // Each list must set Error: a non-http service URL, a port that is not a number or is above
    // 65535, an empty domain, unknown long and short options, a stray word, and a misspelled
    // option even after a valid -platform.
    for (const QStringList& Args : {QStringList{u"x"_qs, u"--service-url"_qs, u"file:///etc/passwd"_qs},
                                    QStringList{u"x"_qs, u"--remote-debugging-port=abc"_qs},
                                    QStringList{u"x"_qs, u"--remote-debugging-port=70000"_qs},
                                    QStringList{u"x"_qs, u"--domain="_qs},
                                    QStringList{u"x"_qs, u"--unknown-to-us"_qs},
                                    QStringList{u"x"_qs, u"-q"_qs},
                                    QStringList{u"x"_qs, u"stray"_qs},
                                    QStringList{u"x"_qs, u"-platform"_qs, u"xcb"_qs, u"--platfrom=xcb"_qs}})
        EXPECT_FALSE(TShellOptions::Parse(Args).Error.isEmpty()) << Args.join(u' ').toStdString();
}

TEST(ShellOptions, WithoutAScreenTheShellSaysSoInsteadOfStarting)
{
    struct Case {
        QStringList Args;
        QStringList Env;
        bool Missing;
    };
    const QStringList None;
    // QT_QPA_PLATFORM picks what the check needs: xcb needs DISPLAY even when WAYLAND_DISPLAY is
    // set, a list like wayland;xcb is satisfied by either, and offscreen needs neither. A
    // -platform or --platform= argument overrides the environment. One placed after
    // --webEngineArgs is not read.
    const Case Cases[] = {
        {{u"x"_qs}, None, true},
        {{u"x"_qs}, {u"DISPLAY=:5"_qs}, false},
        {{u"x"_qs}, {u"WAYLAND_DISPLAY=wayland-0"_qs}, false},
        {{u"x"_qs}, {u"QT_QPA_PLATFORM=xcb"_qs, u"WAYLAND_DISPLAY=wayland-0"_qs}, true},
        {{u"x"_qs}, {u"QT_QPA_PLATFORM=wayland;xcb"_qs, u"DISPLAY=:5"_qs}, false},
        {{u"x"_qs}, {u"QT_QPA_PLATFORM=offscreen"_qs}, false},
        {{u"x"_qs, u"-platform"_qs, u"offscreen"_qs}, {u"QT_QPA_PLATFORM=xcb"_qs}, false},
        {{u"x"_qs, u"--platform=xcb"_qs}, {u"QT_QPA_PLATFORM=offscreen"_qs}, true},
        {{u"x"_qs, u"--webEngineArgs"_qs, u"-platform"_qs, u"offscreen"_qs}, None, true},
    };
    for (const Case& C : Cases) {
        QProcessEnvironment Env;
        for (const QString& Pair : C.Env)
            Env.insert(Pair.section(u'=', 0, 0), Pair.section(u'=', 1));
        EXPECT_EQ(!MissingDisplay(C.Args, Env).isEmpty(), C.Missing)
            << C.Args.join(u' ').toStdString() << " / " << C.Env.join(u' ').toStdString();
    }
}

// The program itself: a wrong command line or a missing screen is told in
// words, before Qt would abort on its platform plugin.
TEST(ShellOptions, TheProgramTellsItsUsageBeforeAnyWindow)
{
    // Display adds a DISPLAY variable. Says is text expected somewhere in the child's combined
    // output.
    struct Case {
        QStringList Args;
        bool Display;
        int Exit;
        const char* Says;
    };
    // With a display, an unknown option exits with 2 and is named. Without a display it still
    // exits with 2 and prints the usage, so options are checked before the screen. No arguments
    // and no display exit with 1, and --help exits with 0 even without a display.
    const Case Cases[] = {
        {{u"--bogus"_qs}, true, 2, "Nieznana opcja: --bogus"},
        {{u"--bogus"_qs}, false, 2, "--service-url URL"},
        {{}, false, 1, "Brak ekranu"},
        {{u"--help"_qs}, false, 0, "--language CODE"},
    };
    for (const Case& C : Cases) {
        QProcess P;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        // Variables inherited from the machine running the tests are removed, so only C.Display
        // decides whether a screen seems to exist.
        for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            Env.remove(QString::fromLatin1(Name));
        if (C.Display)
            Env.insert(u"DISPLAY"_qs, u":99"_qs);
        P.setProcessEnvironment(Env);
        P.start(QStringLiteral(KALVETOR_BIN_DIR "/Kalvetor_UI"), C.Args);
        // ASSERT ends the whole test if a child hangs past 20 seconds, since its exit code and
        // output would then mean nothing.
        ASSERT_TRUE(P.waitForFinished(20000)) << C.Args.join(u' ').toStdString();
        // Both streams are joined because the expected text may appear on either.
        const QString Said = QString::fromUtf8(P.readAllStandardError() + P.readAllStandardOutput());
        EXPECT_EQ(P.exitStatus(), QProcess::NormalExit) << Said.toStdString();
        EXPECT_EQ(P.exitCode(), C.Exit) << Said.toStdString();
        EXPECT_TRUE(Said.contains(QString::fromUtf8(C.Says))) << Said.toStdString();
    }
}
