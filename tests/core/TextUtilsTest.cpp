/*
 * Checks the text helpers with tables of inputs and expected outputs, running the function under
 * test on each row and printing the failing input with the assertion. The cases cover
 * transliteration to ASCII and to the printer's narrower character set, replacement of control
 * characters, splitting with trimming and quote restoration, ASCII-only case-insensitive
 * comparison, cutting and padding, flag-driven replacement, parent paths, date parsing against a
 * format and HTML colour conversion. The tests share no state; Lines only turns the list interface
 * into a QStringList so that results can be compared with list literals.
 */
#include "core/Exception.h"
#include "core/IStringList.h"
#include "core/TextUtils.h"

#include <gtest/gtest.h>

namespace {
// Explode returns a list reached through ->; converting it lets EXPECT_EQ compare it with a
// QStringList literal and print both sides on failure.
QStringList Lines(const IStringList& List)
{
    return List->ToStringList();
}
}

TEST(PrinterText, ConvertsToAsciiLettersAndMarksUnknownCharacters)
{
    struct Case { const char* text; const char* ascii; };
    // A character with no ASCII form becomes exactly one "?", even when it is a surrogate pair
    // such as the emoji, and a compatibility form expands with a blank before it after a digit, so
    // "12½" gives "12 1/2".
    const Case cases[] = {
        {"ĄĆĘŁŃÓŚŹŻ ąćęłńóśźż", "ACELNOSZZ acelnoszz"},
        {"Crème brûlée, Ærø, Straße, Đ", "Creme brulee, AEro, Strasse, D"},
        {"e\u0301", "e"},                 // decomposed input: the mark goes
        {"ﬁ ² ½", "fi 2 1/2"},            // compatibility forms
        {"12½ l, 10²", "12 1/2 l, 10 2"}, // never run into the number before

        {"„cytat” – ‘x’", "\"cytat\" - 'x'"},
        {"5 €, 中, 한, 😀", "5 ?, ?, ?, ?"},  // one "?" per character, also outside the BMP
        {"\t\r\n", "\t\r\n"},
    };
    // The literals are decoded from UTF-8 so that characters outside Latin-1 and the BMP reach
    // ToAscii as real QString characters.
    for (const auto& c : cases)
        EXPECT_EQ(ToAscii(QString::fromUtf8(c.text)), QString::fromUtf8(c.ascii)) << c.text;
}

TEST(PrinterText, KeepsThePrinterCharacterSetAndCutsOnlyWhenAsked)
{
    struct Case { const char* text; int maxLen; bool truncate; const char* result; };
    // The limit applies only when truncate is true: "  ab  " at 3 without truncation comes back
    // unchanged, while "ab  cd" at 3 with truncation gives "ab" without a trailing blank, and -1
    // means no limit. A comma between digits becomes a dot, so "3,2%" keeps its decimal as "3.2".
    const Case cases[] = {
        // A dropped character must not join two digits into another number.
        {"Mleko 3,2% 1L", 30, true, "Mleko 3.2 1L"},
        {"Woda źródlana 1,5 l", 30, true, "Woda zrodlana 1.5 l"},
        {"1+1 gratis, 12:30, 1,,5", 30, true, "1 1 gratis 12 30 1.5"},
        {"Ser, 2 szt., 3,", 30, true, "Ser 2 szt. 3"},
        {"Żółć", 30, true, "Zolc"},
        {"a?b", 30, true, "ab"},
        // What the drop leaves between two words is one blank; blanks of
        // the text itself stay as they are.
        {"Sok \"Jabłko & Mięta\"", 40, true, "Sok Jablko Mieta"},
        {"a  b", 30, true, "a  b"},
        {"x,%:()\"+*#&?!@;'=y", 30, true, "xy"},
        {" a-b./_9Z\t", 30, false, " a-b./_9Z\t"},
        {"  ab  ", 3, false, "  ab  "},
        {"  ab  ", 30, true, "ab"},
        {"ab  cd", 3, true, "ab"},
        {"abc", 0, true, ""},
        {" abc ", -1, true, " abc "},     // no limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrinterText(QString::fromUtf8(c.text), c.maxLen, c.truncate), QString::fromUtf8(c.result))
            << c.text << " " << c.maxLen;
}

TEST(StringUtilities, ControlCharactersBecomeSpacesExceptThoseKept)
{
    struct Case { const char16_t* text; const char16_t* kept; const char16_t* result; };
    // Every control character not listed in kept becomes one space, C0, DEL and C1 alike: in the
    // last row \x7f, \x85 and \x9f give three spaces before the text's own blank. U+00A0 is not a
    // control and stays.
    const Case cases[] = {
        {u"a\tb\rc\nd\x1b\\e", u"", u"a b c d \\e"},
        {u"a\tb\r\nc", u"\n", u"a b \nc"},
        {u"a\r\nb\x02\x03", u"\r\n", u"a\r\nb  "},
        {u"\x7f\x85\x9f ok \x00a0ż", u"", u"    ok \x00a0ż"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutControls(QString::fromUtf16(c.text), QStringView(c.kept)), QString::fromUtf16(c.result));
}

TEST(Explode, SplitsTrimsAndRestoresQuotes)
{
    struct Case { const char* text; const char* delimiter; QStringList parts; };
    // A part made empty by trimming is kept ("a; ;b; " keeps two), but the leading and trailing
    // empty parts of ";a;" are not. "&quot" is matched in any case and without its semicolon, so
    // "a&QUOT;b" becomes a";b. An empty delimiter leaves the text whole.
    const Case cases[] = {
        {"a;b;;c", ";", {"a", "b", "", "c"}},
        {";a;", ";", {"a"}},
        {" x , y ", ",", {"x", "y"}},
        {"", ";", {}},
        {"a; ;b; ", ";", {"a", "", "b", ""}},
        {"1\"2|a&QUOT;b|&quot", "|", {"1\"2", "a\";b", "\""}},
        {"a::b", "::", {"a", "b"}},
        {"a;b", "", {"a;b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(Explode(QString::fromUtf8(c.text), QString::fromUtf8(c.delimiter))), c.parts) << c.text;
}

TEST(Explode, ListFormHonoursEmptyAndDuplicateFlags)
{
    const QString text = QStringLiteral(";a;b;a;;c");
    // The leading empty part never appears, whatever the flags. With the last flag false, later
    // duplicates go and the first occurrence stays. With the third flag false, the list ends at
    // the first empty part, so "c" after ";;" is lost.
    EXPECT_EQ(ExplodeList(text, ";", true, true), QStringList({"a", "b", "a", "", "c"}));
    EXPECT_EQ(ExplodeList(text, ";", true, false), QStringList({"a", "b", "", "c"}));
    EXPECT_EQ(ExplodeList(text, ";", false, true), QStringList({"a", "b", "a"}));
    EXPECT_EQ(ExplodeList("x;y;x", ";", true, false), QStringList({"x", "y"}));
    EXPECT_EQ(ExplodeList("", ";", true, true), QStringList());
}

TEST(StringUtilities, CompareIgnoringAsciiCaseOnly)
{
    // Only ASCII letters are folded: Ł and ł differ, LowerCaseText leaves Ą, and UpperCaseChar
    // leaves ą. An empty needle is never contained, and IndexText returns the first match, so "b"
    // finds "B" at 1.
    EXPECT_TRUE(SameText("", ""));
    EXPECT_TRUE(SameText("Posnet", "POSNET"));
    EXPECT_FALSE(SameText("Posnet", "Posnet2"));
    EXPECT_FALSE(SameText("Ł", "ł"));
    EXPECT_TRUE(ContainsText("Novitus XML", "xml"));
    EXPECT_FALSE(ContainsText("Novitus", ""));
    EXPECT_EQ(IndexText("b", {"A", "B", "b"}), 1);
    EXPECT_EQ(IndexText("c", {"A", "B"}), -1);
    EXPECT_TRUE(InTexts("com1", {"COM1"}));
    EXPECT_EQ(LowerCaseText("ĄBc"), "Ąbc");
    EXPECT_EQ(UpperCaseChar(u'a'), QChar(u'A'));
    EXPECT_EQ(UpperCaseChar(u'ą'), QChar(u'ą'));
}

TEST(StringUtilities, CutPadAndEdit)
{
    EXPECT_EQ(CopyBefore("ab/cd/e", u'/'), "ab");
    EXPECT_EQ(CopyBefore("abcd", u'/'), "");
    EXPECT_EQ(CopyAfter("ab/cd/e", u'/'), "cd/e");
    EXPECT_EQ(CopyAfter("abcd", u'/'), "");
    // CopyAfter caps its result at 999 characters: 2000 x after the slash give 999.
    EXPECT_EQ(CopyAfter("/" + QString(2000, u'x'), u'/').size(), 999);

    QString text = "/a/";
    RemoveFirstIf(text, u'/');
    RemoveLastIf(text, u'/');
    // The first call takes the trailing slash and this one finds "a" and changes nothing, so each
    // call removes at most one character.
    RemoveLastIf(text, u'/');
    EXPECT_EQ(text, "a");

    EXPECT_EQ(AppendIfMissing("", u'/'), "");
    EXPECT_EQ(AppendIfMissing("a", u'/'), "a/");
    EXPECT_EQ(AppendIfMissing("a/", u'/'), "a/");

    text = " 12.345 ";
    // Everything up to and including the first "." goes, and the rest is trimmed; without a match
    // the text is only trimmed, as " 12 " shows.
    DeleteThrough(text, ".");
    EXPECT_EQ(text, "345");
    text = " 12 ";
    DeleteThrough(text, ".");
    EXPECT_EQ(text, "12");

    // The width is a minimum applied after trimming: " 7 " becomes "07", while "123" is already
    // longer than 2 and stays.
    EXPECT_EQ(PadLeftZero(" 7 ", 2), "07");
    EXPECT_EQ(PadLeftZero("123", 2), "123");
    EXPECT_EQ(PadRightZero("5", 3), "500");
    EXPECT_EQ(DigitsOnly("NIP 123-45 6x"), "123456");
    EXPECT_EQ(TrimText("\t\r\n a b \x01"), "a b");
}

TEST(StringUtilities, ReplaceFollowsItsFlags)
{
    struct Case { const char* flags; const char* result; };
    // An empty flag string acts like "ra ic", replacing every match case-insensitively; any other
    // string turns on only the flags it names, so "ra" replaces every exact match and "-" replaces
    // just the first exact match.
    const Case cases[] = {{"", "xxx"}, {"ra", "xAx"}, {"ic", "xAa"}, {"ra ic", "xxx"}, {"-", "xAa"}};
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceText("aAa", "a", "x", c.flags), c.result) << c.flags;
    EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
    // An empty pattern changes nothing, and the inserted text is not searched again, so "aa"
    // becomes "aaaa" and the call ends.
    EXPECT_EQ(ReplaceText("aa", "a", "aa"), "aaaa");

    // Replacements pair with patterns by index, and a pattern without a partner takes the last
    // replacement, so "c" also matching "C" gives "2"; with no replacements at all, the matches
    // are deleted.
    EXPECT_EQ(ReplaceMany("a b C d", {"a", "b", "c"}, {"1", "2"}), "1 2 2 d");
    EXPECT_EQ(ReplaceMany("a b", {"a", "b"}, {}), " ");
}

TEST(StringUtilities, ParentPathDropsTheLastComponent)
{
    struct Case { const char* path; const char* parent; };
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b"}, {"/a/b/", "/a"}, {"/a", "/"}, {"C:\\a\\b", "C:\\a"},
        {"C:\\a\\b\\", "C:\\a"}, {"file", "file"}, {"a/b\\c", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParentPath(c.path), c.parent) << c.path;
}

TEST(StringUtilities, ParsesDatesInTheGivenFormat)
{
    const auto at = [](int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
        // The expected value goes through the same DateTimeFromQt conversion, so the comparison is
        // on the numeric date-time the parser returns.
        return DateTimeFromQt(QDateTime(QDate(y, m, d), QTime(h, mi, s)));
    };
    EXPECT_DOUBLE_EQ(StrToDateFmt("2024-05-06", "YYYY-MM-DD", u'-'), at(2024, 5, 6));
    // The format's letter case does not matter, and single-digit fields, surrounding blanks and a
    // time of hours, minutes and optional seconds are accepted; a two-digit year such as 24 means
    // 2024.
    EXPECT_DOUBLE_EQ(StrToDateFmt(" 2024-5-6 13:07:09 ", "YYYY-MM-DD", u'-'), at(2024, 5, 6, 13, 7, 9));
    EXPECT_DOUBLE_EQ(StrToDateFmt("06.05.2024 08:30", "dd.mm.yyyy", u'.'), at(2024, 5, 6, 8, 30));
    EXPECT_DOUBLE_EQ(StrToDateFmt("05/06/24", "mm/dd/yy", u'/'), at(2024, 5, 6));

    // An impossible day such as 29 February 2023, a missing day, the wrong separator, trailing
    // text, hour 25 or an hour without minutes throws Exception rather than giving a special
    // value.
    for (const char* bad : {"", "abc", "2024-13-01", "2023-02-29", "2024-05", "2024/05/06", "2024-05-06x",
                            "2024-05-06 25:00:00", "2024-05-06 12"}) {
        EXPECT_THROW(StrToDateFmt(bad, "YYYY-MM-DD", u'-'), Exception) << bad;
    }
}

TEST(StringUtilities, HtmlColoursPutRedInTheLowByte)
{
    // Results are 0xBBGGRR: empty gives white, and "#123" doubles each digit to 11 22 33 before
    // the swap. The # is optional; five digits, an 0x prefix, inner blanks and colour names throw.
    EXPECT_EQ(HtmlColorToColor(""), 0xFFFFFFu);
    EXPECT_EQ(HtmlColorToColor("#FF0000"), 0x0000FFu);
    EXPECT_EQ(HtmlColorToColor("00ff00"), 0x00FF00u);
    EXPECT_EQ(HtmlColorToColor("#123"), 0x332211u);
    for (const char* bad : {"xyz", "#12345", "0x1234", "#12 456", "red"})
        EXPECT_THROW(HtmlColorToColor(bad), Exception) << bad;
}
