#include "bridge/CommandTable.h"
#include "bridge/SupportedDomains.h"
#include "bridge/UiBridge.h"
#include "bridge/UiScript.h"

#include <gtest/gtest.h>

TEST(SupportedDomains, MatchesHostsOnWholeLabelsOnly)
{
    const QStringList Domains{u"kalvetor."_qs, u"pomoc.example.com"_qs, u"https://Docs.Example.org/x"_qs};
    const struct {
        const char* Url;
        bool Supported;
    } Cases[] = {
        {"https://kalvetor.pl/app", true},
        {"https://API.Kalvetor.pl/login", true},
        {"https://evilkalvetor.pl/", false},
        {"https://evil.pl/kalvetor./", false},              // path text does not count
        {"https://evil.pl/?next=https://kalvetor.pl", false},
        {"https://pomoc.example.com/", true},
        {"https://x.pomoc.example.com/", true},
        {"https://pomoc.example.com.evil.pl/", false},
        {"https://docs.example.org/", true},
        {"about:blank", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(IsSupportedUrl(QUrl(QString::fromLatin1(Case.Url)), Domains), Case.Supported) << Case.Url;
}

TEST(CommandTable, NamesAreFoundInAnyLetterCase)
{
    EXPECT_EQ(CommandCount, 33);
    EXPECT_EQ(FindCommand(u"PRINTRECEIPT"_qs), cmdPrintReceipt);
    EXPECT_EQ(FindCommand(u"ui_open_url"_qs), cmdUiOpenUrl);
    EXPECT_EQ(FindCommand(u"printMonthlyReport"_qs), cmdPrintMonthlyReport);
    EXPECT_EQ(FindCommand(u"getConfig"_qs), -1);
    for (int i = 0; i < CommandCount; ++i)
        EXPECT_EQ(FindCommand(CommandName(i)), i);
}

TEST(UiBridge, UnsetEntriesAreDroppedAndLaterArgumentsMoveUp)
{
    const QVariantList Entries{QVariant(), QVariantList{u"s"_qs, u"<xml/>"_qs}, QVariantList{u"i"_qs, 5.0},
                               QVariantList{u"b"_qs, true}, QVariantList{u"f"_qs, 1.5}};
    const QVariantList Args = TUiBridge::ConvertArgs(Entries);
    ASSERT_EQ(Args.size(), 4);
    EXPECT_EQ(Args[0].typeId(), QMetaType::QString);
    EXPECT_EQ(Args[0].toString(), u"<xml/>"_qs);
    EXPECT_EQ(Args[1].typeId(), QMetaType::Int);
    EXPECT_EQ(Args[1].toInt(), 5);
    EXPECT_EQ(Args[2].typeId(), QMetaType::Bool);
    EXPECT_EQ(Args[3].typeId(), QMetaType::Double);

    const TAsyncMessageData Data{cmdPrintMonthlyReport, {u"2024"_qs, 7, true}};
    EXPECT_EQ(Data.ArgInt(0), 2024);
    EXPECT_EQ(Data.ArgInt(1), 7);
    EXPECT_EQ(Data.ArgText(2), u"True"_qs);
    EXPECT_FALSE(Data.HasArg(3));
    EXPECT_EQ(Data.ArgText(3), QString());
}

TEST(UiBridge, IntegersBeyondAnIntAreUnset)
{
    const QVariantList Entries{QVariantList{u"i"_qs, 1e300}, QVariantList{u"i"_qs, 2147483648.0},
                               QVariantList{u"i"_qs, -2147483649.0}, QVariantList{u"i"_qs, qQNaN()},
                               QVariantList{u"i"_qs, 2147483647.0}, QVariantList{u"i"_qs, -2147483648.0}};
    EXPECT_EQ(TUiBridge::ConvertArgs(Entries), (QVariantList{2147483647, -2147483647 - 1}));
}

TEST(UiBridge, TakesOnlyTheCommandsThatUiForwards)
{
    // The page's forwarded functions are exactly the commands of page origin;
    // the windows' own events and the refused-navigation command are not.
    for (int i = 0; i < CommandCount; ++i) {
        const bool FromPage = i >= cmdFullScreen && i != cmdUiOpenUrl;
        EXPECT_EQ(IsForwardedUiFunction(CommandName(i)), FromPage) << CommandName(i).toStdString();
    }
    EXPECT_TRUE(IsForwardedUiFunction(u"PRINTRECEIPT"_qs));
    EXPECT_FALSE(IsForwardedUiFunction(u"getConfig"_qs));
    EXPECT_FALSE(IsForwardedUiFunction(u"getHardwareKey"_qs));
}
