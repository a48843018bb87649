// XML text as the player's XML class reads it: elements with their attributes in source order,
// text and CDATA sections as text nodes, the XML declaration and DOCTYPE kept as text, comments
// and other processing instructions left out. A pure function over the text, bounded in depth and
// in nodes, touching no file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TXMLParsedNode {
    enum TType : uint8_t { Element = 1, Text = 3 };
    TType Type = Element;
    std::string Name;    // elements
    std::string Value;   // text, entities decoded
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::vector<TXMLParsedNode> Children;
};

// The status the parse ends with: 0, or the first error met, after which the nodes read so far
// are kept.
enum TXMLStatus : int {
    xsOK = 0,
    xsCDataUnterminated = -2,
    xsDeclUnterminated = -3,
    xsDocTypeUnterminated = -4,
    xsCommentUnterminated = -5,
    xsMalformedElement = -6,
    xsOutOfMemory = -7,
    xsAttributeUnterminated = -8,
    xsNoEndTag = -9,
    xsNoStartTag = -10,
};

// Elements nested deeper than this, or more nodes than kMaxXMLNodes, end the parse with
// xsOutOfMemory.
constexpr int kMaxXMLDepth = 256;
constexpr size_t kMaxXMLNodes = 200000;

struct TXMLParsed {
    TXMLParsedNode Root;     // an element without a name: the document
    TXMLStatus Status = xsOK;
    bool HasDecl = false, HasDocType = false;
    std::string Decl;        // the declarations' text, "<?xml ... ?>" and "<!DOCTYPE ...>", as in the source
    std::string DocType;
};

// Parses Text; with IgnoreWhite, text nodes of white space only are left out.
TXMLParsed ParseXML(std::string_view Text, bool IgnoreWhite);

// Text with &, <, >, " and ' as entities, as the XML class writes text and attribute values.
std::string EscapeXML(std::string_view Text);
// And back: the five named entities and character references decoded; any other '&' stays.
std::string DecodeEntities(std::string_view Text);
