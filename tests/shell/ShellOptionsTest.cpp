#include "shell/program/ShellOptions.h"

#include <gtest/gtest.h>

TEST(ShellOptions, CommandLineOverridesTheBuiltInService)
{
    const TShellOptions Defaults = TShellOptions::Parse({u"Kalvetor_UI"_qs});
    EXPECT_TRUE(Defaults.Error.isEmpty());
    EXPECT_EQ(Defaults.ServiceDomain, u"kalvetor.pl"_qs);
    EXPECT_TRUE(Defaults.LoginUrl.startsWith(u"https://"_qs));
    EXPECT_TRUE(Defaults.LoginUrl.endsWith(u"/login"_qs));
    EXPECT_FALSE(Defaults.DataDir.isEmpty());

    const TShellOptions O = TShellOptions::Parse({u"Kalvetor_UI"_qs, u"--domain"_qs, u"127.0.0.1"_qs,
                                                  u"--service-url=http://127.0.0.1:8080/login"_qs,
                                                  u"--remote-debugging-port=9333"_qs, u"--unknown-to-us"_qs});
    EXPECT_TRUE(O.Error.isEmpty()) << O.Error.toStdString();
    EXPECT_EQ(O.ServiceDomain, u"127.0.0.1"_qs);
    EXPECT_EQ(O.RemoteDebuggingPort, 9333);
    EXPECT_EQ(O.LoginMarker(), u"127.0.0.1:8080/login"_qs);
}

TEST(ShellOptions, BadValuesAreReported)
{
    for (const QStringList& Args : {QStringList{u"x"_qs, u"--service-url"_qs, u"file:///etc/passwd"_qs},
                                    QStringList{u"x"_qs, u"--remote-debugging-port=abc"_qs},
                                    QStringList{u"x"_qs, u"--remote-debugging-port=70000"_qs},
                                    QStringList{u"x"_qs, u"--domain="_qs}})
        EXPECT_FALSE(TShellOptions::Parse(Args).Error.isEmpty()) << Args.join(u' ').toStdString();
}
