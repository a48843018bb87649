/*
 * Parses XML text into a tree of TXMLParsedNode, and converts text to and from entities. TParser
 * scans forward from Pos: Run finds each '<', hands the text before it to AddText, then dispatches
 * on what follows to comments, CDATA, DOCTYPE, processing instructions, end tags or Element. Open
 * is a stack whose bottom is Result.Root; Element pushes an element that is not empty, EndTag pops
 * it, and new nodes always attach to the top. Fail records only the first status. Every step stops
 * once one returns false, and the nodes built so far stay in Result.
 */
#include "player/media/SWFPlayerLoadXML.h"

#include "player/SWFPlayerUnicode.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Only these four ASCII characters count as white space; no other byte does.
bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// A character reference's character; none for NUL, surrogates and codes beyond Unicode.
void AppendUTF8(std::string& Out, uint32_t Code) {
    if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code < 0xE000)) return;
    avmlib::AppendUtf8(Out, char32_t(Code));
}

}  // namespace

// Tries the five named entities first, then a numeric reference. When neither matches, only the
// '&' is copied and scanning resumes at the next character, so the rest of the would-be entity
// passes through unchanged.
std::string DecodeEntities(std::string_view Text) {
    static const std::pair<std::string_view, char> named[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '&') {
            out += Text[i];
            continue;
        }
        const std::string_view rest = Text.substr(i + 1);
        bool done = false;
        // Names are matched together with their ';', so "&lt" without it stays as text.
        for (const auto& [name, c] : named)
            if (rest.substr(0, name.size()) == name) {
                out += c;
                i += name.size();
                done = true;
                break;
            }
        // rest must hold at least the '#', one more character and something after it.
        if (!done && rest.size() > 2 && rest[0] == '#') {
            const size_t end = rest.find(';');
            // The ';' must come at least two characters after '#' and within ten of it. Example:
            // "&#65;" has end 3 and digits "65", giving 'A'.
            if (end != std::string_view::npos && end > 1 && end < 10) {
                const bool hex = rest[1] == 'x' || rest[1] == 'X';
                const std::string digits(rest.substr(hex ? 2 : 1, end - (hex ? 2 : 1)));
                // The number is read as far as its digits go; what follows them up to the ';' is
                // dropped ("&#229e2;" is U+00E5). Without a digit the text stays as it is.
                char* stop = nullptr;
                const unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
                // The first character must be a digit of the base, so the white space or sign that
                // strtoul itself would skip is not accepted.
                if (!digits.empty() && std::isxdigit(static_cast<unsigned char>(digits[0])) &&
                    (hex || std::isdigit(static_cast<unsigned char>(digits[0]))) && stop != digits.c_str()) {
                    // AppendUTF8 adds nothing for a value it rejects, yet the reference is still
                    // consumed.
                    AppendUTF8(out, uint32_t(code));
                    // Moves i onto the ';'; the loop's increment then steps past it.
                    i += end + 1;
                    done = true;
                }
            }
        }
        if (!done) out += '&';
    }
    return out;
}

namespace {

// Only Text is lower-cased, so Start must already be in lower case.
bool StartsWithNoCase(std::string_view Text, std::string_view Start) {
    if (Text.size() < Start.size()) return false;
    for (size_t i = 0; i < Start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(Text[i])) != Start[i]) return false;
    return true;
}

// The state of one parse: ParseXML builds it, runs it once and moves its Result out.
struct TParser {
    std::string_view Text;
    bool IgnoreWhite = false;
    size_t Pos = 0;
    // Element and text nodes are counted together against kMaxXMLNodes.
    size_t Nodes = 0;
    TXMLParsed Result;
    std::vector<TXMLParsedNode*> Open;   // the document, then the elements open

    bool Fail(TXMLStatus Status) {
        // Keeps the first error, so the failures that follow it as the parse unwinds do not
        // overwrite it.
        if (Result.Status == xsOK) Result.Status = Status;
        return false;
    }
    // Counts before the node is built, so the node that would pass the bound is never added.
    bool TakeNode() { return ++Nodes <= kMaxXMLNodes || Fail(xsOutOfMemory); }

    bool AddText(std::string_view Raw, bool Decode) {
        if (Raw.empty()) return true;
        // With IgnoreWhite, a run made only of spaces, tabs and line breaks is dropped; text that
        // holds anything else is kept whole, white space included.
        if (IgnoreWhite) {
            bool white = true;
            for (char c : Raw) white = white && IsSpace(c);
            if (white) return true;
        }
        if (!TakeNode()) return false;
        TXMLParsedNode node;
        node.Type = TXMLParsedNode::Text;
        // Decode is false for CDATA, whose text is kept exactly as written.
        node.Value = Decode ? DecodeEntities(Raw) : std::string(Raw);
        // Text goes to the innermost open element, or to the root when no element is open.
        Open.back()->Children.push_back(std::move(node));
        return true;
    }

    // Text up to Terminator from Pos, Pos after it; false (Pos unchanged) when it never comes.
    bool Until(std::string_view Terminator, std::string_view& Body) {
        const size_t end = Text.find(Terminator, Pos);
        if (end == std::string_view::npos) return false;
        Body = Text.substr(Pos, end - Pos);
        Pos = end + Terminator.size();
        return true;
    }

    // Parses a start tag at Pos and attaches the element to the innermost open element; an element
    // not closed by "/>" becomes the new innermost one.
    bool Element() {
        // At '<' of a start tag: the name, attributes, then '>' or "/>".
        size_t at = Pos + 1;
        const size_t nameStart = at;
        // The name runs up to white space, '>', '/' or '='.
        while (at < Text.size() && !IsSpace(Text[at]) && Text[at] != '>' && Text[at] != '/' && Text[at] != '=')
            ++at;
        // An empty name, as in "< a>", or a tag that is cut off after its name, is malformed.
        if (at == nameStart || at >= Text.size()) return Fail(xsMalformedElement);
        // Open holds the root plus every open element, so up to kMaxXMLDepth nested elements are
        // allowed and the next level fails.
        if (int(Open.size()) > kMaxXMLDepth || !TakeNode()) return Fail(xsOutOfMemory);
        TXMLParsedNode node;
        node.Name = std::string(Text.substr(nameStart, at - nameStart));
        for (;;) {
            while (at < Text.size() && IsSpace(Text[at])) ++at;
            if (at >= Text.size()) return Fail(xsMalformedElement);
            // "/>" is recognised only where an attribute could start; a '/' elsewhere ends the
            // attribute name and then fails at the '=' check.
            if (Text[at] == '>' || Text.substr(at, 2) == "/>") break;
            const size_t attrStart = at;
            while (at < Text.size() && !IsSpace(Text[at]) && Text[at] != '=' && Text[at] != '>' && Text[at] != '/') ++at;
            const std::string_view name = Text.substr(attrStart, at - attrStart);
            while (at < Text.size() && IsSpace(Text[at])) ++at;
            if (name.empty() || at >= Text.size() || Text[at] != '=') return Fail(xsMalformedElement);
            ++at;
            while (at < Text.size() && IsSpace(Text[at])) ++at;
            if (at >= Text.size() || (Text[at] != '"' && Text[at] != '\'')) return Fail(xsMalformedElement);
            // The value ends at the next quote of the same kind, so the other kind of quote may
            // appear inside it.
            const size_t close = Text.find(Text[at], at + 1);
            if (close == std::string_view::npos) return Fail(xsAttributeUnterminated);
            std::string value = DecodeEntities(Text.substr(at + 1, close - at - 1));
            at = close + 1;
            // A name given again is left out: the first value holds.
            const bool given = std::any_of(node.Attributes.begin(), node.Attributes.end(),
                                           [&](const auto& Attribute) { return Attribute.first == name; });
            if (!given) node.Attributes.emplace_back(std::string(name), std::move(value));
        }
        // at points at either '>' or the '/' of "/>", as the loop above made sure.
        const bool empty = Text[at] == '/';
        Pos = at + (empty ? 2 : 1);
        TXMLParsedNode& parent = *Open.back();
        parent.Children.push_back(std::move(node));
        // The pointer is taken after push_back, into the slot that now holds the element; only
        // this innermost vector grows afterwards.
        if (!empty) Open.push_back(&parent.Children.back());
        return true;
    }

    bool EndTag() {
        std::string_view body;
        // Skips "</". The name is everything up to the next '>', with trailing white space removed
        // but leading white space kept.
        Pos += 2;
        if (!Until(">", body)) return Fail(xsMalformedElement);
        while (!body.empty() && IsSpace(body.back())) body.remove_suffix(1);
        // When only the root is open, there is nothing to close.
        if (Open.size() <= 1) return Fail(xsNoStartTag);
        // The end tag must name the innermost element exactly; outer elements are never closed by
        // implication.
        if (Open.back()->Name != body) return Fail(xsNoEndTag);
        Open.pop_back();
        return true;
    }

    void Run() {
        // Only the innermost open element gains children, so the pointers to the ones around it
        // stay valid.
        Open.push_back(&Result.Root);
        while (Pos < Text.size()) {
            const size_t lt = Text.find('<', Pos);
            // Text after the last '<' is added after the loop.
            if (lt == std::string_view::npos) break;
            if (!AddText(Text.substr(Pos, lt - Pos), true)) return;
            Pos = lt;
            const std::string_view rest = Text.substr(Pos);
            std::string_view body;
            bool ok = true;
            if (rest.substr(0, 4) == "<!--") {
                Pos += 4;
                // The comment's text is thrown away.
                ok = Until("-->", body) || Fail(xsCommentUnterminated);
            } else if (rest.substr(0, 9) == "<![CDATA[") {
                Pos += 9;
                ok = (Until("]]>", body) || Fail(xsCDataUnterminated)) && AddText(body, false);
                // CDATA text is kept even when it is white space.
            } else if (StartsWithNoCase(rest, "<!doctype")) {
                // The last document type of the text is the document's.
                const size_t start = Pos;
                ok = Until(">", body) || Fail(xsDocTypeUnterminated);
                if (ok) {
                    Result.HasDocType = true;
                    // The text is kept up to the first '>', with its delimiters included.
                    Result.DocType = std::string(Text.substr(start, Pos - start));
                }
            } else if (rest.substr(0, 2) == "<?") {
                // Declarations, in any case, are joined in the order they come.
                const size_t start = Pos;
                // Only "<?xml" followed by white space is a declaration; other processing
                // instructions are skipped.
                const bool decl = StartsWithNoCase(rest, "<?xml") && rest.size() > 5 && IsSpace(rest[5]);
                ok = Until("?>", body) || Fail(xsDeclUnterminated);
                if (ok && decl) {
                    Result.HasDecl = true;
                    Result.Decl += std::string(Text.substr(start, Pos - start));
                }
            } else if (rest.substr(0, 2) == "<!") {
                // Any other markup that starts with "<!" is dropped up to its first '>'.
                ok = Until(">", body) || Fail(xsMalformedElement);
            } else if (rest.substr(0, 2) == "</") {
                ok = EndTag();
            } else {
                ok = Element();
            }
            if (!ok) return;
        }
        // Text after the last tag becomes a node as well, attached to whatever element is still
        // open.
        if (Pos < Text.size() && !AddText(Text.substr(Pos), true)) return;
        // Elements still open at the end fail with xsNoEndTag, but they stay in the tree.
        if (Open.size() > 1) Fail(xsNoEndTag);
    }
};

}  // namespace

// The status is xsOK only when the whole text has parsed.
TXMLParsed ParseXML(std::string_view Text, bool IgnoreWhite) {
    TParser parser;
    parser.Text = Text;
    parser.IgnoreWhite = IgnoreWhite;
    parser.Run();
    return std::move(parser.Result);
}

// The counterpart of the named-entity part of DecodeEntities: each of the five characters becomes
// its entity.
std::string EscapeXML(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    return out;
}
