/*
 * Google Test cases for the bridge between page and shell: which hosts count as the service's, and
 * which domains a page may add to that list. They also cover how command names are found, how
 * typed page arguments become QVariants, and how settings text survives the trip to the page.
 * Table cases stream the failing input into the assertion message.
 */
#include "bridge/CommandTable.h"
#include "bridge/SupportedDomains.h"
#include "bridge/UiBridge.h"
#include "bridge/UiScript.h"
#include "bridge/UiValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(SupportedDomains, MatchesWebAddressesOfSupportedHostsOnWholeLabelsOnly)
{
    // A trailing dot matches a whole first label, so kalvetor. covers kalvetor.pl but not
    // evilkalvetor.pl. An entry with a scheme and path counts only for its host, in any letter
    // case.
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
        {"http://kalvetor.pl:8080/", true},
        {"about:blank", false},
        {"file://kalvetor.pl/etc/passwd", false},
        {"FILE://kalvetor.pl/", false},
        {"ftp://kalvetor.pl/", false},
        {"kalvetor-ui://kalvetor.pl/", false},
    };
    // Only http and https addresses pass, with any port. File, ftp, about and custom schemes fail
    // even for a listed host, and a listed name in the path or query never counts.
    for (const auto& Case : Cases)
        EXPECT_EQ(IsSupportedUrl(QUrl(QString::fromLatin1(Case.Url)), Domains), Case.Supported) << Case.Url;
}

TEST(SupportedDomains, APageAddsOnlyHostsItsStartListSupportsAlready)
{
    // An entry is reduced to a trimmed, lowercase host and kept only when the start list already
    // supports it. An entry that is the start entry itself is kept even when it is a fragment.
    const struct {
        QStringList Start;
        const char* Entry;
        const char* Accepted; // nullptr: refused
    } Cases[] = {
        {{u"kalvetor.pl"_qs}, "app.kalvetor.pl", "app.kalvetor.pl"},
        {{u"kalvetor.pl"_qs}, " KALVETOR.PL ", "kalvetor.pl"},
        {{u"kalvetor.pl"_qs}, "https://Pomoc.Kalvetor.pl/x?y", "pomoc.kalvetor.pl"},
        {{u"kalvetor.pl"_qs}, "evil.example", nullptr},
        {{u"kalvetor.pl"_qs}, "kalvetor.pl.evil.example", nullptr},
        {{u"kalvetor.pl"_qs}, "evilkalvetor.pl", nullptr},
        {{u"kalvetor.pl"_qs}, "pl", nullptr},
        {{u"kalvetor.pl"_qs}, "kalvetor.", nullptr},      // a fragment: any host with that label
        {{u"kalvetor.pl"_qs}, ".kalvetor.pl", nullptr},
        {{u"kalvetor.pl"_qs}, "http://127.0.0.2:8080/", nullptr},
        {{u"kalvetor."_qs}, "app.kalvetor.pl", "app.kalvetor.pl"},
        {{u"kalvetor."_qs}, "kalvetor.", "kalvetor."},    // the start entry itself
        {{u"kalvetor."_qs}, "kalvetor", nullptr},
        {{u"kalvetor."_qs}, "app.", nullptr},
        {{u"127.0.0.1"_qs}, "127.0.0.1", "127.0.0.1"},
        {{u"127.0.0.1"_qs}, "localhost", nullptr},
        {{u"127.0.0.1"_qs}, "127.0.0.2", nullptr},
        {{u"127.0.0.1"_qs, u"pomoc.example.com"_qs}, "docs.pomoc.example.com", "docs.pomoc.example.com"},
    };
    for (const auto& Case : Cases) {
        const QString Entry = QString::fromLatin1(Case.Entry);
        QStringList Refused;
        const QStringList Accepted = AcceptedPageDomains({Entry}, Case.Start, &Refused);
        if (Case.Accepted) {
            EXPECT_EQ(Accepted, QStringList{QString::fromLatin1(Case.Accepted)}) << Case.Entry;
            EXPECT_TRUE(Refused.isEmpty()) << Case.Entry;
        } else {
            EXPECT_TRUE(Accepted.isEmpty()) << Case.Entry;
            // A refused entry is reported as given, only trimmed, even with its scheme and port.
            EXPECT_EQ(Refused, QStringList{Entry.trimmed()}) << Case.Entry;
        }
    }
}

TEST(SupportedDomains, WhatAPageAddsSupportsNoHostTheStartListDidNot)
{
    const QStringList Start{u"kalvetor."_qs, u"pomoc.example.com"_qs};
    const QStringList Asked{u"app.kalvetor.pl"_qs, u"x.pomoc.example.com"_qs, u"evil.com"_qs, u"com"_qs,
                            u"example.com"_qs, u"kalvetor"_qs};
    // Widening is checked by outcome: each probe host, including those the page asked for, must
    // get the same answer from the widened list as from the start list alone.
    const QStringList Widened = Start + AcceptedPageDomains(Asked, Start);
    for (const char* Host : {"app.kalvetor.pl", "a.app.kalvetor.pl", "x.pomoc.example.com", "y.x.pomoc.example.com",
                             "evil.com", "example.com", "a.com", "kalvetor", "kalvetor.evil.com", "pomoc.example.com"})
        EXPECT_EQ(IsSupportedHost(QString::fromLatin1(Host), Widened),
                  IsSupportedHost(QString::fromLatin1(Host), Start))
            << Host;
}

TEST(CommandTable, NamesAreFoundInAnyLetterCase)
{
    // The count pins the table's size, and an unknown name gives -1.
    EXPECT_EQ(CommandCount, 33);
    EXPECT_EQ(FindCommand(u"PRINTRECEIPT"_qs), cmdPrintReceipt);
    EXPECT_EQ(FindCommand(u"ui_open_url"_qs), cmdUiOpenUrl);
    EXPECT_EQ(FindCommand(u"printMonthlyReport"_qs), cmdPrintMonthlyReport);
    EXPECT_EQ(FindCommand(u"getConfig"_qs), -1);
    // Each index's name must lead back to that index, which fails if two names differ only in
    // letter case.
    for (int i = 0; i < CommandCount; ++i)
        EXPECT_EQ(FindCommand(CommandName(i)), i);
}

TEST(UiBridge, UnsetEntriesAreDroppedAndLaterArgumentsMoveUp)
{
    // Each set entry pairs a type letter with a value (s text, i int, b bool, f double); the unset
    // first entry is dropped, so the text lands at index 0.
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

    // ArgInt parses the text 2024, ArgText renders true as True, and an index past the three
    // arguments gives HasArg false and a null text.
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
    // Only the two values at the exact int limits survive; 2147483648, -2147483649, 1e300 and NaN
    // are dropped, not clamped.
    EXPECT_EQ(TUiBridge::ConvertArgs(Entries), (QVariantList{2147483647, -2147483647 - 1}));
}

TEST(UiBridge, NaNAndTheInfinitiesArriveAsNumbers)
{
    const QVariantList Entries{QVariantList{u"f"_qs, u"NaN"_qs}, QVariantList{u"f"_qs, u"Infinity"_qs},
                               QVariantList{u"f"_qs, u"-Infinity"_qs}, QVariantList{u"f"_qs, u"12"_qs},
                               QVariantList{u"f"_qs, -0.25}};
    const QVariantList Args = TUiBridge::ConvertArgs(Entries);
    // The text 12 is the dropped entry, so the four results are the three special values and
    // -0.25.
    ASSERT_EQ(Args.size(), 4) << "a text that names no number is dropped";
    for (const QVariant& A : Args)
        EXPECT_EQ(A.typeId(), QMetaType::Double);
    EXPECT_TRUE(qIsNaN(Args[0].toDouble()));
    EXPECT_EQ(Args[1].toDouble(), qInf());
    EXPECT_EQ(Args[2].toDouble(), -qInf());
    EXPECT_EQ(Args[3].toDouble(), -0.25);
}

TEST(UiBridge, TakesOnlyTheCommandsThatUiForwards)
{
    // The page's forwarded functions are exactly the commands of page origin;
    // the windows' own events and the refused-navigation command are not.
    for (int i = 0; i < CommandCount; ++i) {
        // The split rests on table order: every command before cmdFullScreen is a window event.
        const bool FromPage = i >= cmdFullScreen && i != cmdUiOpenUrl;
        EXPECT_EQ(IsForwardedUiFunction(CommandName(i)), FromPage) << CommandName(i).toStdString();
    }
    EXPECT_TRUE(IsForwardedUiFunction(u"PRINTRECEIPT"_qs));
    // Letter case does not matter here either, and names outside the table are refused.
    EXPECT_FALSE(IsForwardedUiFunction(u"getConfig"_qs));
    EXPECT_FALSE(IsForwardedUiFunction(u"getHardwareKey"_qs));
}

TEST(UiValues, TheSettingsPushGivesThePageEveryTextBack)
{
    // The values mix literal &bsol; and &amp; entities, a bare &bsol without its semicolon,
    // backslashes, quotes, a closing script tag and a U+2028 separator; each must come back
    // unchanged.
    for (const char* Value : {"a&bsol;b", "&bsol;q", "x &amp; y", "C:\\dir\\", "\"q\" 'a'", "</script>", "a\u2028b",
                              "&", "\\u0026", "&bsol"}) {
        nlohmann::ordered_json Tree;
        Tree["ui"]["v"] = Value;
        // What the page does with the text: each "&bsol;" back to a
        // backslash, then JSON.
        const QString Decoded =
            SettingsPushText(QString::fromStdString(Tree.dump())).replace(u"&bsol;"_qs, u"\\"_qs);
        const auto Back = nlohmann::json::parse(Decoded.toStdString(), nullptr, false);
        // Parsing without exceptions yields a discarded value on bad JSON, and the assertion ends
        // the test before that value is indexed.
        ASSERT_FALSE(Back.is_discarded()) << Value;
        EXPECT_EQ(Back["ui"]["v"], Value);
    }
}
