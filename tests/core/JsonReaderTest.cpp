/*
 * Checks ReadJson against nlohmann's ordered_json parser with comments allowed, including its
 * error messages. It covers the depth, text size and value count limits passed as TJsonLimits, and
 * WithinJsonLimits on a tree that was already parsed.
 */
#include "core/json/JsonReader.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

TEST(JsonReader, ReadsAsTheLibraryDoesKeepingMemberOrder)
{
    const char* texts[] = {
        R"({"z": 1, "a": [true, null, 1.5, -2, "ż"], "m": {"x": {}}})",
        // A name given twice keeps its first place and its last value.
        R"({"a": 1, "b": 2, "a": {"c": 3}, "b": [4], "a": "last"})",
        "\xEF\xBB\xBF// comment\n[1, /* inside */ 2]",
        R"("text")",
        "18446744073709551615",
    };
    for (const char* text : texts) {
        // The reference parse allows comments, so ReadJson must accept them too. It must also skip
        // a leading byte order mark and read an unsigned 64-bit maximum.
        const auto expected = nlohmann::ordered_json::parse(text, nullptr, true, /*ignore_comments=*/true);
        const auto read = ReadJson(QByteArray(text));
        EXPECT_EQ(read, expected) << text;
        // Comparing dump() as well checks the text form, including member order and number
        // formatting.
        EXPECT_EQ(read.dump(), expected.dump()) << text;
    }
}

TEST(JsonReader, RefusesBrokenTextsWithTheReadersMessage)
{
    // The cases are empty text, truncated text, a trailing comma, two top-level values and
    // single-quoted names.
    for (const char* text : { "", "{\"a\":", "[1,]", "{} {}", "{'a': 1}" }) {
        try {
            ReadJson(QByteArray(text));
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("parse error"))) << e.Message().toStdString();
        }
    }
}

TEST(JsonReader, RefusesTextsBeyondTheLimits)
{
    // Here the limits are a depth of 3, 40 bytes of text and 6 values. For example, [1,2,3,4,5] is
    // the array plus five numbers, six values in all, so a sixth number fails.
    const TJsonLimits limits { 3, 40, 6 };
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        { "[[[]]]", true },
        { "[[[[]]]]", false },
        { R"({"a":{"b":[]}})", true },
        { R"({"a":{"b":[{}]}})", false },
        { "[1,2,3,4,5]", true },
        { "[1,2,3,4,5,6]", false },
        { R"({"a":1,"a":2,"a":3,"a":4,"a":5,"a":6})", false }, // every value read counts
        { R"("01234567890123456789012345678901234567")", true }, // 40 bytes
        { R"("012345678901234567890123456789012345678")", false },
    };
    for (const Case& c : cases) {
        if (c.accepted)
            EXPECT_NO_THROW(ReadJson(QByteArray(c.text), limits)) << c.text;
        else
            EXPECT_THROW(ReadJson(QByteArray(c.text), limits), Exception) << c.text;
    }
}

TEST(JsonReader, ChecksATreeAgainstTheLimitsWithoutRecursion)
{
    const TJsonLimits limits { 3, 40, 6 };
    for (const auto& [text, within] : std::initializer_list<std::pair<const char*, bool>> {
             { "[[[]]]", true }, { "[[[[]]]]", false }, { R"({"a":{"b":1}})", true }, { "[1,2,3,4,5]", true },
             { "[1,2,3,4,5,6]", false }, { "7", true } })
        EXPECT_EQ(WithinJsonLimits(nlohmann::ordered_json::parse(text), limits), within) << text;

    // A tree far deeper than any stack would let a recursive walk go.
    const int depth = 1000000;
    // The reader needs limits as large as this tree. WithinJsonLimits with default limits must
    // then reject it without overflowing the stack.
    const auto deep = ReadJson(QByteArray(depth, '[') + QByteArray(depth, ']'), { depth, 1 << 30, depth });
    EXPECT_FALSE(WithinJsonLimits(deep, {}));
    EXPECT_TRUE(WithinJsonLimits(deep, { depth, 1 << 30, depth }));
}
