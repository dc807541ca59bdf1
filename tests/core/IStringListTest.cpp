/*
 * Exercises the string list: name=value lookup that ignores case, empty values stored as an
 * underscore, and typed readers with fallbacks. It also covers indexing that throws Exception when
 * out of bounds, splitting and joining lines, quoted delimited text, JSON output, and loading and
 * saving UTF-8 files. ListOf builds each list through Add, so every case starts from plain lines.
 */
#include "core/Exception.h"
#include "core/IStringList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
IStringList ListOf(const QStringList& Lines)
{
    IStringList list = TIStringList::New();
    for (const QString& line : Lines)
        list->Add(line);
    return list;
}
}

TEST(IStringList, EmptyValuesAreKeptAsUnderscore)
{
    IStringList list = TIStringList::New();
    list->SetValues("port", "COM1");
    list->SetValues("desc", "");
    // PORT matches the earlier port line whatever the case. That line is rewritten in place, new
    // name included, instead of a third line being added.
    list->SetValues("PORT", "COM3");
    EXPECT_EQ(list->ToStringList(), QStringList({"PORT=COM3", "desc=_"}));
    // An empty value is stored as a lone underscore, yet Values reads it back as empty.
    EXPECT_EQ(list->Values("desc"), "");
    EXPECT_EQ(list->Values("Port"), "COM3");
    EXPECT_EQ(list->Values("missing"), "");

    list->Add("x=__y");
    list->Add("plain");
    list->Add("=v");
    // A stored value of two underscores reads back with one fewer.
    EXPECT_EQ(list->Values("x"), "_y");
    EXPECT_EQ(list->Names(2), "x");
    // Index 3 is a line with no '=', and index 4 has an empty name, so both give an empty name.
    EXPECT_EQ(list->Names(3), "");
    EXPECT_EQ(list->Names(4), "");
    EXPECT_EQ(list->IndexOfName("plain"), -1);
    // Contains is true for a whole line or for a name, and it is case-sensitive.
    EXPECT_TRUE(list->Contains("plain"));
    EXPECT_TRUE(list->Contains("desc"));
    EXPECT_FALSE(list->Contains("Plain"));
    // IndexOf matches case exactly, but IndexOfText finds PLAIN at index 3.
    EXPECT_EQ(list->IndexOf("PLAIN"), -1);
    EXPECT_EQ(list->IndexOfText("PLAIN"), 3);
}

TEST(IStringList, TypedReadersTrimAndFallBack)
{
    // Values are trimmed before they are parsed, and GetFloat accepts a comma. An underscore value
    // counts as empty, so ValueDef falls back to its default.
    IStringList list = ListOf({"b= TRUE ", "n=false", "i= 12 ", "j=x", "f=1,5", "g=abc", "e=_", "s= v "});
    EXPECT_TRUE(list->GetBool("b"));
    EXPECT_FALSE(list->GetBool("n"));
    EXPECT_FALSE(list->GetBool("missing"));
    EXPECT_EQ(list->GetInt("i", -1), 12);
    EXPECT_EQ(list->GetInt("j", -1), -1);
    EXPECT_DOUBLE_EQ(list->GetFloat("f", -1), 1.5);
    EXPECT_DOUBLE_EQ(list->GetFloat("g", -1), -1);
    EXPECT_EQ(list->ValueDef("s", "d"), "v");
    EXPECT_EQ(list->ValueDef("e", "d"), "d");
    EXPECT_EQ(list->ValueDef("missing", "d"), "d");
}

TEST(IStringList, IndexesOutOfRangeRaise)
{
    IStringList list = ListOf({"a", "b"});
    // Inserting at Count appends. Reading, writing or deleting at Count throws, and so does
    // inserting beyond it.
    list->Insert(2, "c");
    list->Insert(0, "z");
    list->Delete(1);
    EXPECT_EQ(list->ToStringList(), QStringList({"z", "b", "c"}));
    try {
        list->Strings(3);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "List index (3) out of bounds");
    }
    EXPECT_THROW(list->Strings(-1), Exception);
    EXPECT_THROW(list->SetStrings(3, "x"), Exception);
    EXPECT_THROW(list->Delete(3), Exception);
    EXPECT_THROW(list->Insert(4, "x"), Exception);
    EXPECT_THROW(list->Names(5), Exception);
}

TEST(IStringList, TextSplitsOnAnyLineBreak)
{
    IStringList list = TIStringList::New();
    // CRLF, LF and CR each end a line, and an empty line between two breaks is kept.
    list->SetText("a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(list->ToStringList(), QStringList({"a", "b", "c", "d", "", "e"}));
    list->SetText("");
    EXPECT_EQ(list->Count(), 0);
    // A final break adds no line, so this gives x and one empty line; Text then ends every line
    // with CRLF.
    list->SetText("x\n\n");
    EXPECT_EQ(list->Text(), "x\r\n\r\n");
}

TEST(IStringList, DelimitedTextQuotesWhatWouldNotSurvive)
{
    struct Case { bool strict; QStringList lines; const char* text; };
    // Without strict mode, blanks split items, so items with blanks are quoted. Strict mode quotes
    // only items that hold the delimiter or a quote, and a quote inside is doubled. A single empty
    // item becomes a pair of quotes so it reads back as one item, while an empty list gives empty
    // text.
    const Case cases[] = {
        {false, {"a", "b c", "d\"e", "", "f,g"}, "a,\"b c\",\"d\"\"e\",,\"f,g\""},
        {true, {"a", "b c", "d\"e", "", "f,g"}, "a,b c,\"d\"\"e\",,\"f,g\""},
        {false, {""}, "\"\""},
        {false, {}, ""},
    };
    for (const auto& c : cases) {
        IStringList list = ListOf(c.lines);
        list->SetStrictDelimiter(c.strict);
        EXPECT_EQ(list->DelimitedText(), QString::fromUtf8(c.text));
        IStringList back = TIStringList::New();
        back->SetStrictDelimiter(c.strict);
        back->SetDelimitedText(QString::fromUtf8(c.text));
        EXPECT_EQ(back->ToStringList(), c.lines) << c.text;
    }
}

TEST(IStringList, DelimitedTextSplitsOnBlanksUnlessStrict)
{
    struct Case { bool strict; const char* text; QStringList lines; };
    // Without strict mode, items are trimmed and split on blanks, and a trailing delimiter adds
    // one empty item. A quoted piece ends at its closing quote, text right after it starts a new
    // item, and an unclosed quote runs to the end.
    const Case cases[] = {
        {false, " a b ; c;", {"a", "b", "c", ""}},
        {true, " a b ; c;", {" a b ", " c", ""}},
        {false, "\"x;y\"z;\"open", {"x;y", "z", "open"}},
        {false, "a;;b", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        IStringList list = TIStringList::New();
        list->SetDelimiter(u';');
        list->SetStrictDelimiter(c.strict);
        list->SetDelimitedText(QString::fromUtf8(c.text));
        EXPECT_EQ(list->ToStringList(), c.lines) << c.text;
    }
    // A NUL is a blank, not an endless item.
    IStringList list = TIStringList::New();
    list->SetDelimitedText(QString::fromUtf16(u"a\0b", 3));
    EXPECT_EQ(list->ToStringList(), QStringList({"a", "b"}));
}

TEST(IStringList, JoinAndJson)
{
    EXPECT_EQ(ListOf({"a", "b,", "", "c"})->Join(","), "a,b,c,");
    EXPECT_EQ(ListOf({"0=Thermal", "1=Posnet"})->ToJSON(),
              "[{\"name\": \"0\", \"value\": \"Thermal\"},{\"name\": \"1\", \"value\": \"Posnet\"}]");
    EXPECT_EQ(ListOf({"COM1", "COM3"})->ToJSON(), "[\"COM1\",\"COM3\"]");
    // Only the first '=' splits name from value. In a list written as objects, a line without '='
    // gives an empty name and an empty value.
    EXPECT_EQ(ListOf({"a=b=c", "plain"})->ToJSON(),
              "[{\"name\": \"a\", \"value\": \"b=c\"},{\"name\": \"\", \"value\": \"\"}]");
    EXPECT_EQ(TIStringList::New()->ToJSON(), "[]");

    // Quotes, backslashes and line breaks in a line still give valid JSON.
    const QString odd = QString::fromUtf8("say \"hi\" \\ \n\x01 ż \u2028");
    for (const IStringList& list : {ListOf({odd}), ListOf({"k=" + odd})}) {
        QJsonParseError error;
        // Parsing the output with QJsonDocument checks how quotes, backslashes, control characters
        // and U+2028 are escaped.
        const QJsonDocument doc = QJsonDocument::fromJson(list->ToJSON().toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << list->ToJSON().toStdString();
        const QJsonValue first = doc.array().at(0);
        EXPECT_EQ(first.isObject() ? first["value"].toString() : first.toString(), odd);
    }
}

TEST(IStringList, FilesAreUtf8LinesWrittenWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    // The file must hold the UTF-8 bytes with no byte order mark, and every line ends with one LF,
    // the last line included.
    ListOf({"Zażółć", "", "a=b"})->SaveToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QString("Zażółć\n\na=b\n").toUtf8());
    file.close();

    IStringList loaded = TIStringList::New();
    loaded->Add("old");
    // Loading replaces what the list held rather than adding to it.
    loaded->LoadFromFile(path);
    EXPECT_EQ(loaded->ToStringList(), QStringList({"Zażółć", "", "a=b"}));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A leading byte order mark is skipped, and CRLF splits lines like LF.
    file.write("\xEF\xBB\xBFx\r\ny");
    file.close();
    loaded->LoadFromFile(path);
    EXPECT_EQ(loaded->ToStringList(), QStringList({"x", "y"}));

    EXPECT_THROW(loaded->LoadFromFile(dir.filePath("missing.txt")), Exception);
    EXPECT_THROW(loaded->SaveToFile(dir.filePath("no/such/dir/list.txt")), Exception);
    // A failed load or save throws and leaves the list as it was.
    EXPECT_EQ(loaded->ToStringList(), QStringList({"x", "y"}));
}
