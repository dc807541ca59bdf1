#pragma once

#include "core/Exception.h"

#include <QString>
#include <memory>
#include <optional>
#include <pugixml.hpp>

// Raised for XML that cannot be read and for a malformed node query; the
// message is the readable report built by TXML::RaiseXmlError.
class EXMLDOMException : public Exception {
public:
    using Exception::Exception;
};

// Where and why a parse failed. Positions count characters of the parsed
// text from 1; the line counts CR LF, LF and a lone CR as one line break.
struct TXMLParseError {
    int ErrorCode = 0;  // pugixml's status, above 0
    qint64 FilePos = 0;
    qint64 Line = 0;
    qint64 LinePos = 0;
    QString Reason;
    QString SrcText;     // the part of the failing line around the error
    int SrcTextPos = 0;  // the error's position within SrcText, from 1
};

// A parsed document; it remembers the error of a parse that failed.
class TXMLDocument : public pugi::xml_document {
public:
    const std::optional<TXMLParseError>& ParseError() const { return FParseError; }
    void SetParseError(const TXMLParseError& Error) { FParseError = Error; }

private:
    std::optional<TXMLParseError> FParseError;
};

// Shared by whoever holds it; nodes taken from it stay valid while it lives.
using IXMLDocument = std::shared_ptr<TXMLDocument>;

// Parsing, node lookup and attribute reading for the XML the program reads
// (sales documents from the page, answers of XML printers). A node is a
// pugi::xml_node; the empty node stands for "none".
class TXML {
public:
    TXML() = delete;

    // Document always receives the new document, even when the text fails
    // to parse and EXMLDOMException is raised.
    static void ParseXml(const QString& Text, IXMLDocument& Document);

    // The first node selected from Node by Name, or by
    // Name[@AttrName="AttrValue"] when both are given. AttrValue goes in as
    // it is: a value holding a double quote makes the expression malformed,
    // which raises EXMLDOMException.
    static pugi::xml_node FindNode(const pugi::xml_node& Node, const QString& Name, const QString& AttrName = {},
                                   const QString& AttrValue = {});

    static QString GetAttr(const pugi::xml_node& Node, const QString& Name, const QString& Default = {});
    // Accepts a decimal point or comma; Default when missing or not a number.
    static double GetAttrFloat(const pugi::xml_node& Node, const QString& Name, double Default);
    // Default when missing or not a 32-bit decimal integer.
    static int GetAttrInt(const pugi::xml_node& Node, const QString& Name, int Default);

    static QString EscapeXml(const QString& Text);

    [[noreturn]] static void RaiseXmlError(const IXMLDocument& Document, const QString& FileName,
                                           const QString& Reason);
};
