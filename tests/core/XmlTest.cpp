/*
 * Exercises the XML helper layer over pugixml: escaping, node lookup through XPath queries built
 * from a name, attribute and value, typed attribute reads, and the text of parse-error reports.
 * Parse and ParseFailure wrap TXML::ParseXml, which fills the caller's IXMLDocument by reference.
 * ParseFailure also checks that the document is handed out when parsing throws EXMLDOMException,
 * and returns the report. SalesDocument is shared by the lookup tests and holds two tables with
 * the same name, so the tests can show which one a query picks.
 */
#include "core/Xml.h"

#include <gtest/gtest.h>

// Readable QString values in failure messages.
static void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

IXMLDocument Parse(const QString& Text)
{
    IXMLDocument doc;
    TXML::ParseXml(Text, doc);
    return doc;
}

QString ParseFailure(const QString& Text)
{
    IXMLDocument doc;
    try {
        TXML::ParseXml(Text, doc);
    } catch (const EXMLDOMException& e) {
        EXPECT_TRUE(doc) << "the document is handed out even when parsing fails";
        return e.Message();
    }
    // This is reached only when ParseXml did not throw; the empty string then also fails the
    // caller's comparison with the expected report.
    ADD_FAILURE() << "no exception for: " << Text.toStdString();
    return {};
}

// The first dk_faktury row holds, in order, the field an empty-value lookup must find, non-ASCII
// text with an escaped ampersand, and a field whose only content is one space.
const char* const SalesDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<dokument>
  <table name="dk_inne"><row><field name="x">inna</field></row></table>
  <table name="dk_faktury">
    <row><field name="nr">FV 1/2024</field><field name="nabywca">Żółć &amp; Syn</field><field name="pusty"> </field></row>
  </table>
  <table name="dk_faktury"><row><field name="nr">drugi</field></row></table>
</dokument>)";

}  // namespace

TEST(Xml, EscapesReservedCharactersOnceAndRoundTripsThroughTheParser)
{
    struct Case { QString text, escaped; };
    const Case cases[] = {
        {"a<b & 'c'", "a&lt;b &amp; &apos;c&apos;"},
        {"&amp;", "&amp;amp;"},
        {"\"x\" > y", "&quot;x&quot; &gt; y"},
        {"zwykły tekst", "zwykły tekst"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TXML::EscapeXml(c.text), c.escaped);
        // The escaped text goes both into a double-quoted attribute and into element content, so
        // quotes and apostrophes must survive parsing in both places.
        const IXMLDocument doc = Parse("<a v=\"" + TXML::EscapeXml(c.text) + "\">" + TXML::EscapeXml(c.text) + "</a>");
        const pugi::xml_node a = doc->document_element();
        EXPECT_EQ(TXML::GetAttr(a, "v"), c.text);
        EXPECT_EQ(QString::fromUtf8(a.text().get()), c.text);
    }
}

TEST(Xml, FindsNodesByNameAndAttribute)
{
    const IXMLDocument doc = Parse(SalesDocument);
    const pugi::xml_node root = doc->document_element();

    // With a value given, the first table whose name matches is picked, so dk_inne is skipped.
    const pugi::xml_node header = TXML::FindNode(root, "table", "name", "dk_faktury");
    ASSERT_TRUE(header);
    const pugi::xml_node row = TXML::FindNode(header, "row");
    // An empty value still matches the first field, which is "nr".
    const pugi::xml_node first = TXML::FindNode(row, "field", "name", "");
    EXPECT_EQ(QString::fromUtf8(first.text().get()), "FV 1/2024");
    EXPECT_EQ(QString::fromUtf8(TXML::FindNode(row, "field", "name", "nabywca").text().get()), "Żółć & Syn");
    // White space that is an element's whole content is its value.
    EXPECT_EQ(QString::fromUtf8(TXML::FindNode(row, "field", "name", "pusty").text().get()), " ");

    // Without an attribute value the first table counts; a bare name looks
    // only at children, "//" at the whole document.
    EXPECT_EQ(TXML::GetAttr(TXML::FindNode(root, "table", "", "dk_faktury"), "name"), "dk_inne");
    EXPECT_FALSE(TXML::FindNode(root, "row"));
    // Although the search starts at the dk_faktury table, "//field" reaches the field of dk_inne,
    // which comes earlier in the document.
    EXPECT_EQ(TXML::GetAttr(TXML::FindNode(header, "//field", "name", "x"), "name"), "x");

    // An unmatched value and a null start node both give an empty node, which tests false, rather
    // than throwing.
    EXPECT_FALSE(TXML::FindNode(root, "table", "name", "dk_sprzedaz_pl"));
    EXPECT_FALSE(TXML::FindNode(pugi::xml_node(), "table"));
}

TEST(Xml, MalformedQueryRaisesInsteadOfAborting)
{
    const IXMLDocument doc = Parse(SalesDocument);
    const pugi::xml_node root = doc->document_element();
    // A double quote in the value cannot be put into the built query, so it is refused with the
    // same exception as a syntax error.
    EXPECT_THROW(TXML::FindNode(root, "table", "name", "a\"b"), EXMLDOMException);
    EXPECT_THROW(TXML::FindNode(root, "table["), EXMLDOMException);
    EXPECT_THROW(TXML::FindNode(root, "1+1"), EXMLDOMException);  // not a node set
    try {
        // The empty expression is caught as the base Exception, so only a non-empty message is
        // required, not the exact type.
        TXML::FindNode(root, "");
        ADD_FAILURE() << "an empty expression must raise";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
}

TEST(Xml, TypedAttributesFallBackToTheDefault)
{
    const IXMLDocument doc =
        Parse(R"(<r a="1,5" b="1.5" c="12x" d="12" e="-3" f="" g="abc" h="99999999999"/>)");
    const pugi::xml_node r = doc->document_element();

    struct IntCase { const char* name; int def, expected; };
    // The whole attribute must be an int: trailing letters, empty text, a value beyond int range
    // and a decimal all give the default.
    for (const IntCase& c : {IntCase{"c", 0, 0}, IntCase{"zz", 7, 7}, IntCase{"d", 0, 12}, IntCase{"e", 0, -3},
                             IntCase{"f", 5, 5}, IntCase{"h", 1, 1}, IntCase{"a", 2, 2}})
        EXPECT_EQ(TXML::GetAttrInt(r, c.name, c.def), c.expected) << c.name;

    struct FloatCase { const char* name; double def, expected; };
    // Both a comma and a dot are accepted as decimal separator, so "1,5" and "1.5" both read as
    // 1.5.
    for (const FloatCase& c : {FloatCase{"a", 0, 1.5}, FloatCase{"b", 0, 1.5}, FloatCase{"d", 0, 12},
                               FloatCase{"g", 2.25, 2.25}, FloatCase{"zz", -0.1, -0.1}, FloatCase{"f", 3, 3}})
        EXPECT_DOUBLE_EQ(TXML::GetAttrFloat(r, c.name, c.def), c.expected) << c.name;

    EXPECT_EQ(TXML::GetAttr(r, "b", "x"), "1.5");
    // A present but empty attribute gives "", and the default is used only for a missing attribute
    // or a null node.
    EXPECT_EQ(TXML::GetAttr(r, "f", "x"), "");
    EXPECT_EQ(TXML::GetAttr(r, "missing", "x"), "x");
    EXPECT_EQ(TXML::GetAttr(pugi::xml_node(), "b", "x"), "x");
}

TEST(Xml, TruncatedTextGivesTheFullReport)
{
    // The parser places the error on the last character it read.
    const QString text = "<?xml version=\"1.0\"?>\r\n<dokument>\r\n  <table name=\"dk_faktury\">\r\n    <row>";
    EXPECT_EQ(ParseFailure(text), "\r\n"
                                  "Filename:  \t\r\n"
                                  "ErrorCode: \t14\r\n"
                                  "FilePos:   \t73\r\n"
                                  "Line:      \t4\r\n"
                                  "LinePos:   \t9\r\n"
                                  "Reason:   \tStart-end tags mismatch\r\n"
                                  "SrcText:   \t    <row>\r\n"
                                  "SrcTextPos:\t9\r\n");
}

TEST(Xml, ReportLocatesTheErrorInCharactersAndLines)
{
    struct Case { QString text; qint64 filePos, line, linePos; QString srcText; int srcTextPos; };
    const QString longLine = QString(60, u'x');
    // In the long-line case the error sits at column 69, the unquoted 1; SrcText keeps the line
    // from column 29 onward, so SrcTextPos is 69 - 28 = 41.
    const Case cases[] = {
        // Multi-byte letters count as one character each.
        {"<a>żółw</b>", 10, 1, 10, "<a>żółw</b>", 10},
        // LF, CR LF and a lone CR each end one line.
        {"<a>\n<b>\r\n<c>\r</d>", 16, 4, 3, "</d>", 3},
        // A long line is cut around the error.
        {"<a>" + longLine + "<b x=1/></a>", 69, 1, 69, longLine.right(35) + "<b x=1/></a>", 41},
    };
    for (const auto& c : cases) {
        IXMLDocument doc;
        EXPECT_THROW(TXML::ParseXml(c.text, doc), EXMLDOMException);
        // The document exists after the throw, and its ParseError holds the structured fields that
        // the message text is built from.
        ASSERT_TRUE(doc && doc->ParseError()) << c.text.toStdString();
        const TXMLParseError& e = *doc->ParseError();
        EXPECT_GT(e.ErrorCode, 0);
        EXPECT_EQ(e.FilePos, c.filePos) << c.text.toStdString();
        EXPECT_EQ(e.Line, c.line) << c.text.toStdString();
        EXPECT_EQ(e.LinePos, c.linePos) << c.text.toStdString();
        EXPECT_EQ(e.SrcText, c.srcText) << c.text.toStdString();
        EXPECT_EQ(e.SrcTextPos, c.srcTextPos) << c.text.toStdString();
        EXPECT_FALSE(e.Reason.isEmpty());
    }
}

TEST(Xml, TextsThatAreNotDocumentsRaise)
{
    // Empty input, plain text, unclosed or mismatched tags, an unterminated attribute value and an
    // unterminated comment all produce the full report, starting with the empty Filename line.
    for (const QString text : {"", "zwykły tekst", "<a>", "<a></b>", "<a x=\"1></a>", "<a><!-- x</a>"}) {
        const QString message = ParseFailure(text);
        EXPECT_TRUE(message.startsWith("\r\nFilename:  \t\r\nErrorCode: \t")) << text.toStdString();
    }
}

TEST(Xml, ReportWithoutParseErrorIsTheReasonAlone)
{
    // Returns the message RaiseXmlError throws; it returns an empty string only if nothing was
    // thrown.
    const auto raise = [](const IXMLDocument& doc) {
        try {
            TXML::RaiseXmlError(doc, "plik.xml", "Brak danych");
        } catch (const EXMLDOMException& e) {
            return e.Message();
        }
        return QString();
    };
    // Without a document, or with one that parsed cleanly, the report is only CR LF and the given
    // reason.
    EXPECT_EQ(raise(nullptr), "\r\nBrak danych");
    EXPECT_EQ(raise(Parse("<a/>")), "\r\nBrak danych");

    IXMLDocument failed;
    EXPECT_THROW(TXML::ParseXml("<a>", failed), EXMLDOMException);
    const QString report = raise(failed);
    // After a failed parse, the full report carries the given file name, and its Reason line
    // carries the given reason.
    EXPECT_TRUE(report.startsWith("\r\nFilename:  \tplik.xml\r\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("\r\nReason:   \tBrak danych\r\n")) << report.toStdString();
}
