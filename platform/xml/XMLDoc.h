// The XML document and node interfaces: TXMLDocument owns a tree; IXMLNode and IXMLNodeList are
// small copyable handles into it. A handle keeps its document's tree alive, so it never dangles
// when the TXMLDocument is freed or reloaded; only a node removed from its list (Delete, Clear,
// SetText on its parent) leaves handles to it invalid.
//
// Strings are UTF-8. Whitespace-only text between elements is dropped when parsing, so it never
// shows as a child node. Comments and processing instructions are kept as nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "rtl/Variants.h"

// A document that is not well-formed: the parser's message and the offset (in bytes of the
// UTF-8 text) where parsing stopped.
class EDOMParseError : public Exception {
public:
    EDOMParseError(const std::string& reason, int64_t offset);
    const std::string& Reason() const { return reason_; }
    int64_t FilePos() const { return offset_; }

private:
    std::string reason_;
    int64_t offset_;
};

// Misuse of the tree: writing through a null node, a second document element, an invalid name,
// a missing child looked up with IXMLNodeList::Nodes(name).
FW_DECLARE_EXCEPTION(EXMLDocError, Exception)

enum class TNodeType {
    ntReserved,        // the null node
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation
};

struct TXMLDocumentData;
class IXMLNodeList;

class IXMLNode {
public:
    IXMLNode() = default;   // the null node
    bool IsNull() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const IXMLNode& other) const { return node_ == other.node_; }

    TNodeType NodeType() const;
    // The element's name; "#text", "#cdata-section", "#comment", "#document" for those nodes;
    // the target of a processing instruction.
    std::string NodeName() const;
    IXMLNode ParentNode() const;

    // Attributes. A missing attribute reads as Null, so converting it raises the variant cast
    // error. Values are written as their variant text; writing Null removes the attribute.
    bool HasAttribute(const std::string& name) const;
    Variant Attributes(const std::string& name) const;
    void SetAttribute(const std::string& name, const Variant& value);

    // Children.
    IXMLNodeList ChildNodes() const;
    bool HasChildNodes() const;
    IXMLNode AddChild(const std::string& name);            // appends an element
    IXMLNode AddCDATA(const std::string& text);            // appends a CDATA section
    IXMLNode AddCDATA(const WideString& text) { return AddCDATA(UTF8Encode(text)); }

    // An element whose only child is one text or CDATA node.
    bool IsTextElement() const;
    // An element's text: its text and CDATA children joined (child elements are skipped); the
    // value of a text, CDATA, comment or processing-instruction node.
    std::string Text() const;
    // Replaces an element's children by one text node (none for the empty text); sets the value
    // of the other node kinds.
    void SetText(const std::string& text);
    void SetText(const WideString& text) { SetText(UTF8Encode(text)); }
    // Text of a text element or of a text, CDATA, comment or processing-instruction node; Null
    // for anything else (an empty element, an element with child elements, the document).
    Variant NodeValue() const;
    void SetNodeValue(const Variant& value);   // SetText of the value's text

    // The node and everything below it as XML text, without declaration or indentation.
    std::string XML() const;

private:
    friend class TXMLDocument;
    friend class IXMLNodeList;
    IXMLNode(std::shared_ptr<TXMLDocumentData> doc, void* node) : doc_(std::move(doc)), node_(node) {}
    void* Writable(const char* operation) const;

    std::shared_ptr<TXMLDocumentData> doc_;
    void* node_ = nullptr;   // the parser's node; opaque here
};

// The children of one node, in document order.
class IXMLNodeList {
public:
    IXMLNodeList() = default;
    int Count() const;
    IXMLNode Nodes(int index) const;                 // EListError when out of range
    IXMLNode operator[](int index) const { return Nodes(index); }
    IXMLNode Nodes(const std::string& name) const;   // first element of that name; EXMLDocError
    IXMLNode FindNode(const std::string& name) const;   // first element of that name or null
    IXMLNode First() const;                          // null when empty
    IXMLNode Last() const;
    void Delete(int index);
    void Clear();

private:
    friend class IXMLNode;
    IXMLNodeList(std::shared_ptr<TXMLDocumentData> doc, void* parent) : doc_(std::move(doc)), parent_(parent) {}

    std::shared_ptr<TXMLDocumentData> doc_;
    void* parent_ = nullptr;
};

class TXMLDocument : public TComponent {
public:
    explicit TXMLDocument(TComponent* owner = nullptr);
    ~TXMLDocument() override;

    // Loading replaces the whole tree; EDOMParseError when the text is not well-formed or has no
    // document element, EFOpenError when the file cannot be read. The encoding is taken from
    // the byte-order mark or declaration (UTF-8 by default).
    void LoadFromFile(const std::string& fileName);
    void LoadFromFile(const WideString& fileName) { LoadFromFile(UTF8Encode(fileName)); }
    void LoadFromStream(TStream& stream);
    void LoadFromXML(const std::string& xml);
    void LoadFromXML(const WideString& xml);

    // Saving writes the declaration <?xml version="1.0" encoding="UTF-8"?>, a line break and
    // the tree, indented by two spaces per level when NodeAutoIndent is on. A file that cannot
    // be written completely is removed and the error raised.
    void SaveToFile(const std::string& fileName) const;
    void SaveToFile(const WideString& fileName) const { SaveToFile(UTF8Encode(fileName)); }
    void SaveToStream(TStream& stream) const;
    std::string SaveToXML() const;

    bool NodeAutoIndent() const { return autoIndent_; }
    void SetNodeAutoIndent(bool value) { autoIndent_ = value; }
    IXMLNode Node() const;              // the document node, parent of the document element
    IXMLNode DocumentElement() const;   // null when there is none
    // Creates the document element; EXMLDocError when the document already has one.
    IXMLNode AddChild(const std::string& name);
    void Clear();

    std::string ClassName() const override { return "TXMLDocument"; }

private:
    void Parse(const std::string& text, bool forceUtf8);

    std::shared_ptr<TXMLDocumentData> data_;
    bool autoIndent_ = false;
};
