#include "shell/browser/BrowserRuntime.h"

#include <QList>
#include <gtest/gtest.h>

TEST(BrowserRuntime, StrictSiteIsolationAlwaysAndNoSwitchThatTurnsAProtectionOff)
{
    const struct {
        const char* Inherited;
        const char* Kept; // the inherited switches that stay, in order
    } Cases[] = {
        {"", ""},
        {"--foo=1 --disable-web-security -allow-file-access-from-files --enable-logging",
         "--foo=1 --enable-logging"},
        {"--DISABLE-SITE-ISOLATION-TRIALS --single-process --allow-universal-access-from-files=1", ""},
        {"  --allow-running-insecure-content   --site-per-process  ", "--site-per-process"},
        {"--lang=en", "--lang=en"},
    };
    for (const auto& Case : Cases) {
        const QList<QByteArray> Flags = ChromiumFlags(Case.Inherited).split(' ');
        EXPECT_EQ(Flags.count("--site-per-process"), 1) << Case.Inherited;
        for (const char* Unsafe : {"web-security", "file-access", "isolation-trials", "single-process", "insecure-content"})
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
