/*
 * Parses text into a shared pugixml document and reads nodes and attributes from it. When parsing
 * fails, ParseXml stores a TXMLParseError on the document, and RaiseXmlError turns it into the
 * exception message. DescribeParseError maps pugixml's byte offset back to character, line and
 * column positions in the caller's text.
 */
#include "core/Xml.h"

#include "core/TextUtils.h"

#include <algorithm>

namespace {

// Characters of the failing line shown on either side of the error.
constexpr int ExcerptReach = 40;

bool IsLineBreak(QChar Ch) { return Ch == u'\n' || Ch == u'\r'; }

// pugixml reports a byte offset into the UTF-8 buffer; the report counts
// characters, lines and columns of the text as the caller gave it.
TXMLParseError DescribeParseError(const QString& Text, const QByteArray& Utf8, const pugi::xml_parse_result& Result)
{
    // The offset is clamped into the buffer so the prefix decoded below never runs past it.
    const qsizetype offset = std::clamp<qsizetype>(Result.offset, 0, Utf8.size());
    // Decoding the bytes before the offset gives the error's position in QChars, capped at the
    // text's length.
    const qsizetype pos = qMin(QString::fromUtf8(Utf8.constData(), offset).size(), Text.size());

    qint64 line = 1;
    qsizetype lineStart = 0;
    // For CR LF the index steps over the LF so the pair counts once; for "a\r\nbc" with pos 4, the
    // line becomes 2 and lineStart 3, so LinePos is 2.
    for (qsizetype i = 0; i < pos; ++i) {
        const QChar ch = Text[i];
        if (ch == u'\r' && i + 1 < pos && Text[i + 1] == u'\n')
            ++i;
        if (IsLineBreak(ch)) {
            ++line;
            lineStart = i + 1;
        }
    }
    // Finds the end of the failing line so the excerpt never spills onto the next one.
    qsizetype lineEnd = pos;
    while (lineEnd < Text.size() && !IsLineBreak(Text[lineEnd]))
        ++lineEnd;

    // With pos 100 on a line spanning 0 to 200, the excerpt runs from 60 to 140 and SrcTextPos is
    // 41.
    const qsizetype from = qMax(lineStart, pos - ExcerptReach);
    const qsizetype to = qMin(lineEnd, pos + ExcerptReach);

    TXMLParseError error;
    error.ErrorCode = static_cast<int>(Result.status);
    error.FilePos = pos + 1;
    error.Line = line;
    error.LinePos = pos - lineStart + 1;
    error.Reason = QString::fromUtf8(Result.description());
    error.SrcText = Text.mid(from, to - from);
    error.SrcTextPos = static_cast<int>(pos - from + 1);
    return error;
}

}  // namespace

void TXML::ParseXml(const QString& Text, IXMLDocument& Document)
{
    try {
        // Assigned before parsing, so the caller holds the document and its error even when
        // parsing fails.
        Document = std::make_shared<TXMLDocument>();
        const QByteArray utf8 = Text.toUtf8();
        // White space between elements is dropped; an element whose only
        // content is white space keeps it as its text.
        const pugi::xml_parse_result result = Document->load_buffer(
            utf8.constData(), utf8.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
        if (result.status != pugi::status_ok)
            Document->SetParseError(DescribeParseError(Text, utf8, result));
    } catch (const std::exception& e) {
        // RaiseXmlError never returns, so the check below is reached only when no exception
        // occurred.
        RaiseXmlError(Document, {}, QString::fromLocal8Bit(e.what()));
    }
    if (Document->ParseError())
        RaiseXmlError(Document, {}, {});
}

pugi::xml_node TXML::FindNode(const pugi::xml_node& Node, const QString& Name, const QString& AttrName,
                              const QString& AttrValue)
{
    // The predicate is added only when both name and value are non-empty; otherwise Name alone is
    // the expression.
    QString expression = Name;
    if (!AttrName.isEmpty() && !AttrValue.isEmpty())
        expression += QStringLiteral("[@%1=\"%2\"]").arg(AttrName, AttrValue);
    try {
        const pugi::xpath_query query(expression.toUtf8().constData());
        // An empty node comes back when nothing matches.
        return Node.select_node(query).node();
    } catch (const pugi::xpath_exception& e) {
        throw EXMLDOMException(QStringLiteral("Niepoprawne wyrażenie XPath %1: %2")
                                   .arg(expression, QString::fromUtf8(e.result().description())));
    }
}

QString TXML::GetAttr(const pugi::xml_node& Node, const QString& Name, const QString& Default)
{
    const pugi::xml_attribute attr = Node.attribute(Name.toUtf8().constData());
    // An attribute that is present but empty gives an empty string, not Default.
    return attr ? QString::fromUtf8(attr.value()) : Default;
}

double TXML::GetAttrFloat(const pugi::xml_node& Node, const QString& Name, double Default)
{
    const pugi::xml_attribute attr = Node.attribute(Name.toUtf8().constData());
    return attr ? StrToFloatAnyDef(QString::fromUtf8(attr.value()), Default) : Default;
}

int TXML::GetAttrInt(const pugi::xml_node& Node, const QString& Name, int Default)
{
    const pugi::xml_attribute attr = Node.attribute(Name.toUtf8().constData());
    if (!attr)
        return Default;
    bool ok = false;
    // toInt fails on non-digits and on values outside the int range, both giving Default.
    const int value = QString::fromUtf8(attr.value()).toInt(&ok, 10);
    return ok ? value : Default;
}

QString TXML::EscapeXml(const QString& Text)
{
    // "&" first, so the entities inserted afterwards stay as they are.
    QString result = Text;
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    result.replace(u'\'', QStringLiteral("&apos;"));
    // For example, a<b&c becomes a&lt;b&amp;c.
    return result;
}

void TXML::RaiseXmlError(const IXMLDocument& Document, const QString& FileName, const QString& Reason)
{
    const QString crlf = QStringLiteral("\r\n");
    // Without a document or a stored error, the message is only a line break followed by Reason.
    if (!Document || !Document->ParseError())
        throw EXMLDOMException(crlf + Reason);

    const TXMLParseError& error = *Document->ParseError();
    const auto line = [&](const char* label, const QString& value) {
        return QString::fromLatin1(label) + u'\t' + value + crlf;
    };
    // A non-empty Reason replaces the parser's own description; ParseXml passes an empty FileName.
    throw EXMLDOMException(crlf + line("Filename:  ", FileName) + line("ErrorCode: ", QString::number(error.ErrorCode)) +
                           line("FilePos:   ", QString::number(error.FilePos)) +
                           line("Line:      ", QString::number(error.Line)) +
                           line("LinePos:   ", QString::number(error.LinePos)) +
                           line("Reason:   ", Reason.isEmpty() ? error.Reason : Reason) +
                           line("SrcText:   ", error.SrcText) + line("SrcTextPos:", QString::number(error.SrcTextPos)));
}
