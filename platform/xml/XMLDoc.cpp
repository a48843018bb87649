/*
 * Backs the XML handles with a pugixml tree: TXMLDocument holds a shared TXMLDocumentData, and
 * every IXMLNode or IXMLNodeList it hands out carries the same shared pointer plus a raw pugixml
 * node. Reads go straight to pugixml through PugiNode. Writes first pass Writable and the name and
 * text checks, and every write that adds or removes children calls Changed so the cached child
 * lists are rebuilt. Loading and Clear swap in a fresh TXMLDocumentData rather than editing the
 * old one, so earlier handles keep reading the old tree.
 */
#include "XMLDoc.h"

#include <pugixml.hpp>

#include <unordered_map>
#include <vector>

// The tree and a per-parent index of children, so that walking ChildNodes()[i] over a long list
// does not rescan the list for every index. Any change of the tree's structure drops the index.
struct TXMLDocumentData {
    pugi::xml_document doc;
    // Keyed by the parent's raw node; each vector lists that parent's children in document order.
    std::unordered_map<pugi::xml_node_struct*, std::vector<pugi::xml_node_struct*>> children;

    const std::vector<pugi::xml_node_struct*>& Children(pugi::xml_node parent) {
        // try_emplace inserts an empty vector only when the parent has none cached, so the
        // children are walked once per parent until the next Changed.
        auto [entry, inserted] = children.try_emplace(parent.internal_object());
        if (inserted)
            for (pugi::xml_node child : parent.children()) entry->second.push_back(child.internal_object());
        return entry->second;
    }
    // Clears every parent's list, not just the edited one. Edits that keep the set of children,
    // such as setting an attribute or a text node's value, skip it.
    void Changed() { children.clear(); }
};

namespace {

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// parse_default leaves out comments, processing instructions, declarations and whitespace-only
// text; only comments and processing instructions are added back, so a parsed declaration never
// becomes a node.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// A null pointer gives pugixml's empty node, whose reads return empty names, values and ranges;
// this is how the read methods behave on the null IXMLNode.
pugi::xml_node PugiNode(void* node) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node)); }

class StringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

// An XML name: a letter, '_' or ':' first, then also digits, '-' and '.'. Bytes of multi-byte
// UTF-8 characters are accepted as letters.
bool IsValidName(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Any byte of 0x80 or above counts as a letter, so UTF-8 names pass without decoding, and
        // multi-byte characters get no further check.
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
        bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // Digits, '-' and '.' are allowed only after the first byte: "a-1" passes, while "1a" and
        // "-a" fail.
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

void CheckName(const std::string& name) {
    if (!IsValidName(name)) throw EXMLDocError(Format("Invalid XML name \"%s\"", name));
}

// XML cannot hold the character 0; the parser's string setters would silently cut the text there.
void CheckText(const std::string& text) {
    if (text.find('\0') != std::string::npos)
        throw EXMLDocError("XML text cannot contain the character 0");
}

bool IsTextKind(pugi::xml_node_type type) {
    return type == pugi::node_pcdata || type == pugi::node_cdata;
}

bool HasValue(pugi::xml_node_type type) {
    return IsTextKind(type) || type == pugi::node_comment || type == pugi::node_pi;
}

}  // namespace

EDOMParseError::EDOMParseError(const std::string& reason, int64_t offset)
    : Exception(Format("%s at offset %d", reason, offset)), reason_(reason), offset_(offset) {}

// ---------------------------------------------------------------------------------------------
// IXMLNode

void* IXMLNode::Writable(const char* operation) const {
    // Only the null check is done here; each caller then checks the node kind it needs.
    if (!node_) throw EXMLDocError(Format("Cannot %s: the node is null", operation));
    return node_;
}

TNodeType IXMLNode::NodeType() const {
    // A null node has pugixml's node_null type, which falls to the default and reads as
    // ntReserved.
    switch (PugiNode(node_).type()) {
        case pugi::node_document: return TNodeType::ntDocument;
        case pugi::node_element: return TNodeType::ntElement;
        case pugi::node_pcdata: return TNodeType::ntText;
        case pugi::node_cdata: return TNodeType::ntCData;
        case pugi::node_comment: return TNodeType::ntComment;
        case pugi::node_pi: case pugi::node_declaration: return TNodeType::ntProcessingInstr;
        case pugi::node_doctype: return TNodeType::ntDocType;
        default: return TNodeType::ntReserved;
    }
}

std::string IXMLNode::NodeName() const {
    pugi::xml_node node = PugiNode(node_);
    switch (node.type()) {
        case pugi::node_pcdata: return "#text";
        case pugi::node_cdata: return "#cdata-section";
        case pugi::node_comment: return "#comment";
        case pugi::node_document: return "#document";
        default: return node.name();
    }
}

IXMLNode IXMLNode::ParentNode() const {
    pugi::xml_node parent = PugiNode(node_).parent();
    // The document node has no parent, so its ParentNode is the null node.
    return parent ? IXMLNode(doc_, parent.internal_object()) : IXMLNode();
}

bool IXMLNode::HasAttribute(const std::string& name) const {
    return static_cast<bool>(PugiNode(node_).attribute(name.c_str()));
}

Variant IXMLNode::Attributes(const std::string& name) const {
    pugi::xml_attribute attribute = PugiNode(node_).attribute(name.c_str());
    // Null rather than "" marks a missing attribute, so an attribute set to "" can be told apart
    // from one that is absent.
    if (!attribute) return Variant::Null();
    return Variant(std::string(attribute.value()));
}

void IXMLNode::SetAttribute(const std::string& name, const Variant& value) {
    pugi::xml_node node = PugiNode(Writable("set an attribute"));
    if (node.type() != pugi::node_element) throw EXMLDocError("Only elements have attributes");
    // Removal needs no name check, because remove_attribute on a missing name changes nothing.
    if (value.IsNull()) {
        node.remove_attribute(name.c_str());
        return;
    }
    CheckName(name);
    std::string text = value.AsString();
    CheckText(text);
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    // An existing attribute keeps its place and a new one goes last. No Changed is needed, since
    // attributes are not in the child index.
    if (!attribute) attribute = node.append_attribute(name.c_str());
    attribute.set_value(text.c_str());
}

IXMLNodeList IXMLNode::ChildNodes() const {
    return IXMLNodeList(doc_, node_);
}

bool IXMLNode::HasChildNodes() const {
    return static_cast<bool>(PugiNode(node_).first_child());
}

IXMLNode IXMLNode::AddChild(const std::string& name) {
    pugi::xml_node node = PugiNode(Writable("add a child"));
    CheckName(name);
    // The document may hold comments and processing instructions beside its element, so only
    // element children count against the single-element rule.
    if (node.type() == pugi::node_document) {
        for (pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element) throw EXMLDocError("The document already has a document element");
    } else if (node.type() != pugi::node_element) {
        throw EXMLDocError("Only elements and documents have child elements");
    }
    doc_->Changed();
    return IXMLNode(doc_, node.append_child(name.c_str()).internal_object());
}

IXMLNode IXMLNode::AddCDATA(const std::string& text) {
    pugi::xml_node node = PugiNode(Writable("add a CDATA section"));
    if (node.type() != pugi::node_element) throw EXMLDocError("Only elements hold CDATA sections");
    CheckText(text);
    doc_->Changed();
    // The section is appended empty and then given its value; CheckText has already ruled out a 0
    // that would cut it short.
    pugi::xml_node section = node.append_child(pugi::node_cdata);
    section.set_value(text.c_str());
    return IXMLNode(doc_, section.internal_object());
}

bool IXMLNode::IsTextElement() const {
    pugi::xml_node node = PugiNode(node_);
    pugi::xml_node child = node.first_child();
    // <a>x</a> qualifies; <a/> and <a>x<!--c--></a> do not.
    return node.type() == pugi::node_element && child && !child.next_sibling() && IsTextKind(child.type());
}

std::string IXMLNode::Text() const {
    pugi::xml_node node = PugiNode(node_);
    if (HasValue(node.type())) return node.value();
    std::string text;
    // Only direct children are joined: <a>x<b>y</b>z</a> gives "xz". The document and the null
    // node give "".
    if (node.type() == pugi::node_element)
        for (pugi::xml_node child : node.children())
            if (IsTextKind(child.type())) text += child.value();
    return text;
}

void IXMLNode::SetText(const std::string& text) {
    pugi::xml_node node = PugiNode(Writable("set the text"));
    CheckText(text);
    // Valued nodes are edited in place, so no child list changes and Changed is skipped.
    if (HasValue(node.type())) {
        node.set_value(text.c_str());
        return;
    }
    if (node.type() != pugi::node_element) throw EXMLDocError("Only elements and character data have text");
    doc_->Changed();
    // Every child goes, elements and comments included, and handles to them become invalid.
    node.remove_children();
    // With the empty text the element is left childless, so NodeValue then returns Null rather
    // than "".
    if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

Variant IXMLNode::NodeValue() const {
    pugi::xml_node node = PugiNode(node_);
    // <a>x<b/></a> returns Null here although Text() gives "x", because the element has two
    // children.
    if (HasValue(node.type()) || IsTextElement()) return Variant(Text());
    return Variant::Null();
}

void IXMLNode::SetNodeValue(const Variant& value) {
    SetText(VarToStr(value));
}

std::string IXMLNode::XML() const {
    if (!node_) return {};
    StringWriter writer;
    PugiNode(node_).print(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.text;
}

// ---------------------------------------------------------------------------------------------
// IXMLNodeList

int IXMLNodeList::Count() const {
    if (!parent_) return 0;
    return static_cast<int>(doc_->Children(PugiNode(parent_)).size());
}

IXMLNode IXMLNodeList::Nodes(int index) const {
    // Count builds the cached list if needed, so the lookup below reads it without walking the
    // children again; index 3 on a list of 3 raises.
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return IXMLNode(doc_, doc_->Children(PugiNode(parent_))[static_cast<size_t>(index)]);
}

IXMLNode IXMLNodeList::FindNode(const std::string& name) const {
    // A linear walk that bypasses the cache; only element children are compared, so a comment or
    // text node never matches.
    for (pugi::xml_node child : PugiNode(parent_).children())
        if (child.type() == pugi::node_element && name == child.name()) return IXMLNode(doc_, child.internal_object());
    return IXMLNode();
}

IXMLNode IXMLNodeList::Nodes(const std::string& name) const {
    IXMLNode node = FindNode(name);
    if (!node) throw EXMLDocError(Format("Node \"%s\" not found", name));
    return node;
}

IXMLNode IXMLNodeList::First() const {
    // First and Last return any kind of child, including comments and text.
    pugi::xml_node child = PugiNode(parent_).first_child();
    return child ? IXMLNode(doc_, child.internal_object()) : IXMLNode();
}

IXMLNode IXMLNodeList::Last() const {
    pugi::xml_node child = PugiNode(parent_).last_child();
    return child ? IXMLNode(doc_, child.internal_object()) : IXMLNode();
}

void IXMLNodeList::Delete(int index) {
    // Nodes validates the index first, so an out-of-range index raises before the index is dropped
    // or anything is removed.
    IXMLNode child = Nodes(index);
    doc_->Changed();
    PugiNode(parent_).remove_child(PugiNode(child.node_));
}

void IXMLNodeList::Clear() {
    if (!parent_) return;
    doc_->Changed();
    PugiNode(parent_).remove_children();
}

// ---------------------------------------------------------------------------------------------
// TXMLDocument

TXMLDocument::TXMLDocument(TComponent* owner)
    : TComponent(owner), data_(std::make_shared<TXMLDocumentData>()) {}

TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::Parse(const std::string& text, bool forceUtf8) {
    // A fresh tree, so that handles into the old one stay valid and a failed load keeps it.
    auto data = std::make_shared<TXMLDocumentData>();
    // With forceUtf8 the bytes are read as UTF-8 whatever their byte-order mark or declaration
    // says; the WideString load needs this because its text has just been encoded to UTF-8.
    pugi::xml_parse_result result = data->doc.load_buffer(
        text.data(), text.size(), kParseOptions, forceUtf8 ? pugi::encoding_utf8 : pugi::encoding_auto);
    // Throwing here, before data_ is touched, leaves the document with its previous tree.
    if (!result) throw EDOMParseError(result.description(), result.offset);
    // The parser accepts several top-level elements; a document has exactly one.
    pugi::xml_node root = data->doc.document_element();
    // With no element the root is null and has no siblings, so the loop does not run; otherwise it
    // reports the offset of the first element after the root.
    for (pugi::xml_node next = root.next_sibling(); next; next = next.next_sibling())
        if (next.type() == pugi::node_element)
            throw EDOMParseError("Only one top level element is allowed", next.offset_debug());
    data_ = std::move(data);
}

void TXMLDocument::LoadFromXML(const std::string& xml) {
    Parse(xml, false);
}

void TXMLDocument::LoadFromXML(const WideString& xml) {
    Parse(UTF8Encode(xml), true);
}

void TXMLDocument::LoadFromStream(TStream& stream) {
    std::string text;
    char buffer[65536];
    // Reads from the stream's current position in 64 KiB chunks until Read returns 0 or less, then
    // parses the whole text at once.
    for (int64_t count; (count = stream.Read(buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(count));
    Parse(text, false);
}

void TXMLDocument::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

std::string TXMLDocument::SaveToXML() const {
    StringWriter writer;
    // format_no_declaration stops pugixml from adding its own declaration, and a parsed tree holds
    // no declaration node, so this one is the only one written.
    writer.text = kDeclaration;
    unsigned flags = pugi::format_no_declaration | (autoIndent_ ? pugi::format_indent : pugi::format_raw);
    data_->doc.save(writer, "  ", flags, pugi::encoding_utf8);
    // Raw output ends right after the last tag, so the break is added only when it is missing;
    // back() is safe because the text always starts with the declaration.
    if (writer.text.back() != '\n') writer.text += '\n';
    return writer.text;
}

void TXMLDocument::SaveToStream(TStream& stream) const {
    std::string text = SaveToXML();
    stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TXMLDocument::SaveToFile(const std::string& fileName) const {
    const std::string text = SaveToXML();
    // The whole text is built before the file is touched, so the callback only writes bytes.
    SaveFileThroughTemporary(fileName, [&text](TStream& file) { file.WriteBuffer(text.data(), int64_t(text.size())); });
}

IXMLNode TXMLDocument::Node() const {
    // The document node exists even in an empty document, so this handle is never null.
    return IXMLNode(data_, data_->doc.internal_object());
}

IXMLNode TXMLDocument::DocumentElement() const {
    pugi::xml_node root = data_->doc.document_element();
    return root ? IXMLNode(data_, root.internal_object()) : IXMLNode();
}

IXMLNode TXMLDocument::AddChild(const std::string& name) {
    return Node().AddChild(name);
}

void TXMLDocument::Clear() {
    // A new tree rather than clearing the old one, so handles taken earlier still point into the
    // old, now detached tree.
    data_ = std::make_shared<TXMLDocumentData>();
}
