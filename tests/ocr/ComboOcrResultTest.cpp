/*
 * Checks that ComboOcrJson turns a list of NAME=VALUE texts into one JSON object string, and that
 * OnComboOcrScript wraps that string as the single argument of an onComboOcr call. Each case
 * compares the exact text first. It then parses the text again with nlohmann ordered_json, to
 * check that the members come back in input order with the expected names and values. The expected
 * text shows the layout: a colon and a blank after each name, and members joined by a bare comma.
 */
#include "capture/ocr/ComboOcrResult.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(ComboOcrResult, ItemsBecomeStringMembersInOrder)
{
    // Each case pairs the reader's items with the exact JSON expected for them; the empty list
    // must give an empty object, not an empty string.
    const struct {
        QStringList Items;
        QString Json;
    } Cases[] = {
        {{}, u"{}"_qs},
        {{u"NAZWISKO=KOWALSKI"_qs, u"NR_DOKUMENTU=ABC123456"_qs},
         u"{\"NAZWISKO\": \"KOWALSKI\",\"NR_DOKUMENTU\": \"ABC123456\"}"_qs},
        {{u"BEZ ZNAKU"_qs}, u"{\"\": \"\"}"_qs},
        {{u"=bez nazwy"_qs, u"WZÓR=a=b"_qs}, u"{\"\": \"bez nazwy\",\"WZÓR\": \"a=b\"}"_qs},
        {{u"ADRES=ul. Długa 5\r\n00-001 Warszawa"_qs}, u"{\"ADRES\": \"ul. Długa 5\\n00-001 Warszawa\"}"_qs},
        {{u"A=cr\ronly lf\nonly\r\n\r\n"_qs}, u"{\"A\": \"cr\\ronly lf\\nonly\\n\\n\"}"_qs},
        {{u"UWAGI=\"Mały\" C:\\dane\ttab\x01"_qs}, u"{\"UWAGI\": \"\\\"Mały\\\" C:\\\\dane\\ttab\\u0001\"}"_qs},
        {{u"NA\"ZWA=x"_qs}, u"{\"NA\\\"ZWA\": \"x\"}"_qs},
    };
    for (const auto& Case : Cases) {
        const QString Json = ComboOcrJson(Case.Items);
        EXPECT_EQ(Json, Case.Json) << Case.Items.join(u'|').toStdString();

        // Whatever the reader sends, the page gets JSON it can parse, with
        // the reader's texts as values (a CR LF pair as one line break).
        const auto Parsed = nlohmann::ordered_json::parse(Json.toStdString(), nullptr, false);
        ASSERT_TRUE(Parsed.is_object()) << Json.toStdString();
        // One member per item; the size check works because no case repeats a name.
        ASSERT_EQ(Parsed.size(), static_cast<std::size_t>(Case.Items.size()));
        auto Member = Parsed.begin();
        for (const QString& Item : Case.Items) {
            // The expected pair is rebuilt by splitting at the first '=', so "WZÓR=a=b" gives name
            // "WZÓR" and value "a=b"; an item with no '=' gives an empty name and an empty value.
            const qsizetype Equals = Item.indexOf(u'=');
            const QString Name = Equals < 0 ? QString() : Item.left(Equals);
            // Only a CR LF pair folds to one line break; a lone CR stays and comes back as \r, as
            // the "cr\ronly" case shows.
            const QString Value = Equals < 0 ? QString() : Item.mid(Equals + 1).replace(u"\r\n"_qs, u"\n"_qs);
            EXPECT_EQ(QString::fromStdString(Member.key()), Name);
            EXPECT_EQ(QString::fromStdString(Member.value().get<std::string>()), Value);
            ++Member;
        }
    }
}

TEST(ComboOcrResult, LongValuesAreCutTo999Characters)
{
    const QString Long(1200, u'x');
    EXPECT_EQ(ComboOcrJson({u"OPIS="_qs + Long}), u"{\"OPIS\": \""_qs + Long.left(999) + u"\"}"_qs);
    EXPECT_EQ(ComboOcrJson({u"OPIS="_qs + Long.left(999)}), u"{\"OPIS\": \""_qs + Long.left(999) + u"\"}"_qs);
    // A character made of two UTF-16 units is kept whole or left out whole.
    const QString Straddling = QString(998, u'x') + u"\U0001F600"_qs;
    // 998 x's plus one character of two UTF-16 units make 1000 units; a cut at 999 would split the
    // pair, so the whole character goes and 998 x's remain.
    EXPECT_EQ(ComboOcrJson({u"OPIS="_qs + Straddling}), u"{\"OPIS\": \""_qs + Long.left(998) + u"\"}"_qs);
}

TEST(ComboOcrResult, ThePageGetsTheJsonAsOneStringArgument)
{
    const QString Json = ComboOcrJson({u"NAZWISKO=O'Brien"_qs, u"ADRES=a\r\nb"_qs});
    // The JSON becomes a double-quoted script string: each of its quotes gains a backslash, the
    // backslash of its \n escape is doubled, and the apostrophe is escaped as \'.
    EXPECT_EQ(OnComboOcrScript(Json),
              u"onComboOcr(\"{\\\"NAZWISKO\\\": \\\"O\\'Brien\\\",\\\"ADRES\\\": \\\"a\\\\nb\\\"}\");"_qs);
}
