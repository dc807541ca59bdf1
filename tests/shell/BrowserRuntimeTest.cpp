#include "shell/browser/BrowserRuntime.h"

#include <QList>
#include <gtest/gtest.h>

TEST(BrowserRuntime, StrictSiteIsolationAlwaysAndNoSwitchThatTurnsAProtectionOffOrOpensRemoteDebugging)
{
    const struct {
        const char* Inherited;
        const char* Kept; // the inherited switches that stay, in order
        const char* Dropped;
    } Cases[] = {
        {"", "", ""},
        {"--foo=1 --disable-web-security -allow-file-access-from-files --enable-logging",
         "--foo=1 --enable-logging", "--disable-web-security -allow-file-access-from-files"},
        {"--DISABLE-SITE-ISOLATION-TRIALS --single-process --allow-universal-access-from-files=1", "",
         "--DISABLE-SITE-ISOLATION-TRIALS --single-process --allow-universal-access-from-files=1"},
        {"  --allow-running-insecure-content   --site-per-process  ", "--site-per-process",
         "--allow-running-insecure-content"},
        {"--lang=en", "--lang=en", ""},
        {"--remote-debugging-port=9222 --remote-debugging-address=0.0.0.0 --Remote-Debugging-Pipe -remote-debugging-port=1",
         "", "--remote-debugging-port=9222 --remote-debugging-address=0.0.0.0 --Remote-Debugging-Pipe -remote-debugging-port=1"},
        {"--remote-debugging-portal=1", "--remote-debugging-portal=1", ""},
    };
    for (const auto& Case : Cases) {
        QList<QByteArray> Dropped;
        const QList<QByteArray> Flags = ChromiumFlags(Case.Inherited, &Dropped).split(' ');
        EXPECT_EQ(Dropped.join(' '), QByteArray(Case.Dropped)) << Case.Inherited;
        EXPECT_EQ(Flags.count("--site-per-process"), 1) << Case.Inherited;
        for (const char* Unsafe :
             {"web-security", "file-access", "isolation-trials", "single-process", "insecure-content", "debugging-port=",
              "debugging-address", "debugging-pipe"})
            for (const QByteArray& Flag : Flags)
                EXPECT_FALSE(Flag.contains(Unsafe)) << Case.Inherited << " -> " << Flag.constData();
        QList<QByteArray> Kept;
        const QList<QByteArray> Inherited = QByteArray(Case.Inherited).simplified().split(' ');
        for (const QByteArray& Flag : Flags)
            if (Inherited.contains(Flag))
                Kept << Flag;
        EXPECT_EQ(Kept.join(' '), QByteArray(Case.Kept)) << Case.Inherited;
        // The shell's own switches, unless the inherited ones set them.
        EXPECT_TRUE(Flags.contains("--disable-client-side-phishing-detection")) << Case.Inherited;
        EXPECT_EQ(Flags.count("--lang=pl") + Flags.count("--lang=en"), 1) << Case.Inherited;
    }
}
