// The classes XMLNode and XML: a node keeps its type, name, value and place in its tree beside its
// properties; the DOM properties (nodeName, firstChild, ...) are getters on XMLNode.prototype.
// XML documents parse text through ParseXML and load it from the movie's folder as LoadVars does.
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/media/SWFPlayerLoadXML.h"

namespace {

using TValue = TAVMValue;

// Trees built by scripts nest as deep as they like: writing and cloning them stops here.
constexpr int kMaxWriteDepth = 1024;
// A node or attribute parsed and made into the tree costs its objects and properties, as much
// as a few actions.
constexpr uint64_t kActionsPerNodeParsed = 4;

struct TXMLNode : TAVMHostData {
    int Type = 1;                 // 1 element, 3 text
    bool NameNull = true;         // a document, or a text node: nodeName is null
    std::string Name;
    bool ValueNull = true;        // elements: nodeValue is null
    std::string Value;
    std::shared_ptr<TAVMObject> Parent;   // kept alive by its children, as a tree is
    std::vector<std::shared_ptr<TAVMObject>> Children;
    std::shared_ptr<TAVMObject> Attributes;
    std::shared_ptr<TAVMObject> ChildArray;   // childNodes: refilled when the children change
    // An element made by parsing keeps the namespace it had then, whatever its attributes become.
    std::optional<std::string> ParsedNamespace;

    void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const override {
        for (const auto& child : Children) MarkValue(ObjectValue(child));
        MarkValue(ObjectValue(Parent));
        MarkValue(ObjectValue(Attributes));
        MarkValue(ObjectValue(ChildArray));
    }
};

// A document's own state besides its tree, read and written through accessors on XML.prototype
// (so never an own property of the document).
struct TXMLDocument : TXMLNode {
    TValue Status = TValue::MakeNumber(0);
    TValue Loaded;                 // undefined until a load starts
    TValue XMLDecl, DocTypeDecl;   // undefined until parsed or set; texts after
    TValue ContentType = TValue::MakeString("application/x-www-form-urlencoded");
    TValue IgnoreWhite = TValue::MakeBool(false);
};

TXMLNode* NodeOf(const TAVMObject* Object) {
    return Object ? dynamic_cast<TXMLNode*>(Object->Host.get()) : nullptr;
}
TXMLNode* NodeOf(const TValue& Value) { return Value.Kind == TValue::Object ? NodeOf(Value.Obj.get()) : nullptr; }

std::shared_ptr<TAVMObject> NodeProto(TSWFPlayerEngine& E) {
    const TAVMProperty* found = E.GlobalObject()->Members.Find(E.Key("XMLNode"));
    if (found && found->Value.Obj)
        if (const TAVMProperty* proto = found->Value.Obj->Members.Find("prototype"); proto && proto->Value.Obj)
            return proto->Value.Obj;
    return E.ObjectProto;
}

void Attach(TSWFPlayerEngine& E, TAVMObject& Object, int Type) {
    auto node = std::make_shared<TXMLNode>();
    node->Type = Type;
    // A node's attributes are a bare object: no prototype, so not even Object's members.
    node->Attributes = E.NewObject(nullptr);
    Object.Host = node;
}

// A node the player makes (parsing, createElement, cloneNode) keeps its prototype link outside its
// properties, as one new XMLNode makes does.
std::shared_ptr<TAVMObject> NewNode(TSWFPlayerEngine& E, int Type, const std::string& Text) {
    auto object = E.NewObject(NodeProto(E));
    if (TAVMProperty* link = object->Members.Find("__proto__")) link->Flags |= kPropHidden;
    Attach(E, *object, Type);
    TXMLNode& node = *NodeOf(object.get());
    if (Type == 1) {
        node.NameNull = false;
        node.Name = Text;
    } else {
        node.ValueNull = false;
        node.Value = Text;
    }
    return object;
}

void RefillChildArray(TSWFPlayerEngine& E, TXMLNode& Node) {
    E.ChargeWork(Node.Children.size() / kWorkPerAction.NodesVisited);
    if (!Node.ChildArray) Node.ChildArray = NewArray(E).Obj;
    Node.ChildArray->Elements.clear();
    for (const auto& child : Node.Children) Node.ChildArray->Elements.push_back(ObjectValue(child));
}

void Detach(TSWFPlayerEngine& E, const std::shared_ptr<TAVMObject>& Child) {
    TXMLNode* node = NodeOf(Child.get());
    if (!node) return;
    if (auto parent = node->Parent)
        if (TXMLNode* parentNode = NodeOf(parent.get())) {
            std::erase(parentNode->Children, Child);
            RefillChildArray(E, *parentNode);
        }
    node->Parent.reset();
}

// Whether Ancestor is Object or above it; the walk up is charged to the script.
bool IsAncestor(TSWFPlayerEngine& E, const TAVMObject* Ancestor, const std::shared_ptr<TAVMObject>& Object) {
    uint64_t visited = 0;
    bool found = false;
    for (std::shared_ptr<TAVMObject> at = Object; at && !found; ++visited) {
        found = at.get() == Ancestor;
        const TXMLNode* node = NodeOf(at.get());
        at = node ? node->Parent : nullptr;
    }
    E.ChargeWork(visited / kWorkPerAction.NodesVisited);
    return found;
}

// Puts Child among the children of Parent before Before (at the end when it is none of them).
void InsertChild(TSWFPlayerEngine& E, const std::shared_ptr<TAVMObject>& Parent, const std::shared_ptr<TAVMObject>& Child,
                 const TAVMObject* Before) {
    Detach(E, Child);
    TXMLNode& parent = *NodeOf(Parent.get());
    auto at = parent.Children.end();
    for (auto it = parent.Children.begin(); it != parent.Children.end(); ++it)
        if (it->get() == Before) at = it;
    parent.Children.insert(at, Child);
    NodeOf(Child.get())->Parent = Parent;
    RefillChildArray(E, parent);
}

// The place of the ':' that parts a name into prefix and local name: its first one, unless that
// ends the name ("tag:" has no prefix); npos when there is none.
size_t PrefixColon(const std::string& Name) {
    const size_t colon = Name.find(':');
    return colon + 1 == Name.size() ? std::string::npos : colon;
}
// The URI of an xmlns:Prefix attribute on the node or the nearest element above it; for no
// prefix, of an xmlns or "xmlns:" attribute.
TValue NamespaceFor(TAVMInterpreter& I, const TAVMObject* Object, const std::string& Prefix) {
    for (const TAVMObject* at = Object; at;) {
        const TXMLNode* node = NodeOf(at);
        if (!node) break;
        if (node->Attributes)
            for (const std::string& name : {"xmlns:" + Prefix, Prefix.empty() ? std::string("xmlns") : std::string()})
                if (const TAVMProperty* found = name.empty() ? nullptr : node->Attributes->Members.Find(I.E.Key(name)))
                    return TValue::MakeString(I.ToString(found->Value));
        at = node->Parent.get();
    }
    return NullValue();
}
// An element's namespace: that of its prefix where it is now, "" when none is declared.
std::string ElementNamespace(TAVMInterpreter& I, const TAVMObject& Object) {
    const TXMLNode& node = *NodeOf(&Object);
    const size_t colon = PrefixColon(node.Name);
    const TValue uri = NamespaceFor(I, &Object, colon == std::string::npos ? "" : node.Name.substr(0, colon));
    return uri.Kind == TValue::Null ? std::string() : uri.Str.Get();
}
// IdMap, when set, gives the map that gets each element that has an id attribute under that id.
// Each node and attribute made is charged to the script; once the budget is spent the tree is
// left as far as it got, and the script stops.
void Build(TAVMInterpreter& I, const std::shared_ptr<TAVMObject>& Parent, const TXMLParsedNode& Parsed,
           const std::function<TAVMObject&()>& IdMap) {
    TSWFPlayerEngine& E = I.E;
    if (Parsed.Children.empty()) return;
    TXMLNode& parent = *NodeOf(Parent.get());
    for (const TXMLParsedNode& child : Parsed.Children) {
        if (E.ActionBudget == 0) break;
        E.ChargeWork(kActionsPerNodeParsed * (1 + child.Attributes.size()));
        auto object = NewNode(E, child.Type, child.Type == TXMLParsedNode::Element ? child.Name : child.Value);
        // Attributes are made last first, so that for..in and toString, which go newest first,
        // give them in the order of the text.
        TAVMObject& attributes = *NodeOf(object.get())->Attributes;
        for (auto at = child.Attributes.rbegin(); at != child.Attributes.rend(); ++at)
            PutProperty(E, attributes, at->first, TValue::MakeString(at->second), 0);
        for (const auto& [name, value] : child.Attributes)
            if (IdMap && name == "id") PutProperty(E, IdMap(), value, ObjectValue(object), 0);
        // A new node has no parent to leave: it goes at the end, and the list of children is
        // made once they are all there.
        parent.Children.push_back(object);
        NodeOf(object.get())->Parent = Parent;
        if (child.Type == TXMLParsedNode::Element) NodeOf(object.get())->ParsedNamespace = ElementNamespace(I, *object);
        Build(I, object, child, IdMap);
    }
    RefillChildArray(E, parent);
}

void Write(TAVMInterpreter& I, const TAVMObject& Object, std::string& Out, int Depth) {
    const TXMLNode* node = NodeOf(&Object);
    if (!node || Depth > kMaxWriteDepth) return;
    I.E.ChargeWork(1);   // a node written costs an action
    if (node->Type == 3) {
        Out += EscapeXML(node->Value);
        return;
    }
    // An element given a value by a script is written without its tags: its attributes and
    // children alone (the value itself is a text node's only).
    const bool tags = !node->NameNull && node->ValueNull;
    if (!node->NameNull) {
        if (tags) Out += "<" + node->Name;
        // The attributes as for..in lists them: the newest first.
        if (node->Attributes) {
            const auto& items = node->Attributes->Members.Items();
            for (auto at = items.rbegin(); at != items.rend(); ++at)
                if (!(at->second.Flags & kPropDontEnum))
                    Out += " " + at->second.Name + "=\"" + EscapeXML(I.ToString(at->second.Value)) + "\"";
        }
        if (tags && node->Children.empty()) {
            Out += " />";
            return;
        }
        if (tags) Out += ">";
    }
    for (const auto& child : node->Children) Write(I, *child, Out, Depth + 1);
    if (tags) Out += "</" + node->Name + ">";
}

std::shared_ptr<TAVMObject> Clone(TAVMInterpreter& I, const TAVMObject& Object, bool Deep, int Depth) {
    const TXMLNode& node = *NodeOf(&Object);
    I.E.ChargeWork(1);   // a node copied costs an action
    auto copy = NewNode(I.E, node.Type, "");
    TXMLNode& made = *NodeOf(copy.get());
    made.NameNull = node.NameNull;
    made.Name = node.Name;
    made.ValueNull = node.ValueNull;
    made.Value = node.Value;
    made.ParsedNamespace = node.ParsedNamespace;
    if (node.Attributes)
        for (const auto& [key, property] : node.Attributes->Members.Items())
            PutProperty(I.E, *made.Attributes, property.Name, property.Value, uint8_t(property.Flags));
    if (Deep && Depth < kMaxWriteDepth && !node.Children.empty()) {
        // The copies are new: they go at the end, and the list of children is made once.
        for (const auto& child : node.Children) {
            made.Children.push_back(Clone(I, *child, true, Depth + 1));
            NodeOf(made.Children.back().get())->Parent = copy;
        }
        RefillChildArray(I.E, made);
    }
    return copy;
}

// --- properties

TValue NullOr(const std::shared_ptr<TAVMObject>& Object) { return Object ? ObjectValue(Object) : NullValue(); }

TXMLNode* ThisNode(TAVMCall& Call) { return NodeOf(Call.This); }

TValue GetNodeType(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    return node ? TValue::MakeNumber(node->Type) : TValue();
}
TValue GetNodeName(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    if (!node) return TValue();
    return node->NameNull ? NullValue() : TValue::MakeString(node->Name);
}
TValue SetNodeName(TAVMCall& Call) {
    // undefined leaves the name as it is; null takes it away. A text node given a name loses
    // its value: the two share one place in the original.
    if (TXMLNode* node = ThisNode(Call); node && Call.Arg(0).Kind != TValue::Undefined) {
        node->NameNull = Call.Arg(0).Kind == TValue::Null;
        node->Name = node->NameNull ? std::string() : Call.String(0);
        if (node->Type == 3 && !node->NameNull) {
            node->ValueNull = true;
            node->Value.clear();
        }
    }
    return TValue();
}
TValue GetNodeValue(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    if (!node) return TValue();
    return node->ValueNull ? NullValue() : TValue::MakeString(node->Value);
}
TValue SetNodeValue(TAVMCall& Call) {
    if (TXMLNode* node = ThisNode(Call)) {
        node->ValueNull = Call.Arg(0).Kind == TValue::Null || Call.Arg(0).Kind == TValue::Undefined;
        node->Value = node->ValueNull ? std::string() : Call.String(0);
    }
    return TValue();
}
TValue GetAttributes(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    return node ? ObjectValue(node->Attributes) : TValue();
}
TValue SetAttributes(TAVMCall& Call) {
    if (TXMLNode* node = ThisNode(Call); node && Call.Arg(0).Kind == TValue::Object) node->Attributes = Call.Arg(0).Obj;
    return TValue();
}
TValue GetChildNodes(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    if (!node) return TValue();
    if (!node->ChildArray) RefillChildArray(Call.E(), *node);
    return ObjectValue(node->ChildArray);
}
TValue GetFirstChild(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    if (!node) return TValue();
    return node->Children.empty() ? NullValue() : ObjectValue(node->Children.front());
}
TValue GetLastChild(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    if (!node) return TValue();
    return node->Children.empty() ? NullValue() : ObjectValue(node->Children.back());
}
TValue GetParentNode(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    return node ? NullOr(node->Parent) : TValue();
}

// The sibling Step places from this node among its parent's children, or null.
TValue Sibling(TAVMCall& Call, int Step) {
    TXMLNode* node = ThisNode(Call);
    if (!node) return TValue();
    auto parent = node->Parent;
    if (!parent) return NullValue();
    const auto& siblings = NodeOf(parent.get())->Children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == Call.ThisObject()) {
            const ptrdiff_t at = ptrdiff_t(i) + Step;
            return at >= 0 && size_t(at) < siblings.size() ? ObjectValue(siblings[size_t(at)]) : NullValue();
        }
    return NullValue();
}
TValue GetNextSibling(TAVMCall& Call) { return Sibling(Call, 1); }
TValue GetPreviousSibling(TAVMCall& Call) { return Sibling(Call, -1); }

// Whether a node's prefix, localName and namespaceURI are null: a document's and a text node's
// are. An element without a name (XML.prototype is one) has them as of an empty name.
bool NoNameParts(const TXMLNode& Node) {
    return Node.NameNull && (Node.Type != 1 || dynamic_cast<const TXMLDocument*>(&Node));
}

// prefix and localName: the parts of the name around that ':'.
TValue NamePart(TAVMCall& Call, bool Prefix) {
    TXMLNode* node = ThisNode(Call);
    if (!node) return TValue();
    if (NoNameParts(*node)) return NullValue();
    if (node->NameNull) return TValue::MakeString("");
    const size_t colon = PrefixColon(node->Name);
    if (colon == std::string::npos) return TValue::MakeString(Prefix ? std::string() : node->Name);
    return TValue::MakeString(Prefix ? node->Name.substr(0, colon) : node->Name.substr(colon + 1));
}
TValue GetPrefix(TAVMCall& Call) { return NamePart(Call, true); }
TValue GetLocalName(TAVMCall& Call) { return NamePart(Call, false); }

TValue GetNamespaceURI(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    if (!node) return TValue();
    if (NoNameParts(*node)) return NullValue();
    return TValue::MakeString(node->ParsedNamespace ? *node->ParsedNamespace : ElementNamespace(Call.I, *Call.ThisObject()));
}

// --- methods of XMLNode

TValue NodeConstructor(TAVMCall& Call) {
    // A node needs its type and its name or value: with fewer arguments the object stays a
    // plain one.
    if (!Call.Constructing || !Call.ThisObject() || Call.Args.size() < 2) return TValue();
    const int type = Call.Number(0) == 1 ? 1 : 3;
    Attach(Call.E(), *Call.ThisObject(), type);
    TXMLNode& node = *NodeOf(Call.ThisObject());
    if (type == 1) {
        node.NameNull = false;
        node.Name = Call.String(1);
    } else {
        node.ValueNull = false;
        node.Value = Call.String(1);
    }
    return Call.This;
}

// appendChild and insertBefore move a node from another parent (in this tree or another), but
// not one that is a child of this node already, nor into a node below it.
bool ChildOf(const TValue& Node, const TValue& Parent) { return NodeOf(Node)->Parent == Parent.Obj; }

TValue NodeAppendChild(TAVMCall& Call) {
    const TValue child = Call.Arg(0);
    if (!ThisNode(Call) || !NodeOf(child) || ChildOf(child, Call.This) ||
        IsAncestor(Call.E(), child.Obj.get(), Call.This.Obj))
        return TValue();
    InsertChild(Call.E(), Call.This.Obj, child.Obj, nullptr);
    return TValue();
}

TValue NodeInsertBefore(TAVMCall& Call) {
    const TValue child = Call.Arg(0), before = Call.Arg(1);
    TXMLNode* node = ThisNode(Call);
    TXMLNode* beforeNode = NodeOf(before);
    if (!node || !NodeOf(child) || ChildOf(child, Call.This) || !beforeNode || beforeNode->Parent != Call.This.Obj ||
        child.Obj == before.Obj || IsAncestor(Call.E(), child.Obj.get(), Call.This.Obj))
        return TValue();
    InsertChild(Call.E(), Call.This.Obj, child.Obj, before.Obj.get());
    return TValue();
}

TValue NodeRemoveNode(TAVMCall& Call) {
    if (ThisNode(Call)) Detach(Call.E(), Call.This.Obj);
    return TValue();
}

TValue NodeCloneNode(TAVMCall& Call) {
    if (!ThisNode(Call)) return TValue();
    return ObjectValue(Clone(Call.I, *Call.ThisObject(), Call.I.ToBool(Call.Arg(0)), 0));
}

TValue NodeHasChildNodes(TAVMCall& Call) {
    TXMLNode* node = ThisNode(Call);
    return node ? TValue::MakeBool(!node->Children.empty()) : TValue();
}

// getNamespaceForPrefix(prefix): without a prefix, undefined.
TValue NodeGetNamespaceForPrefix(TAVMCall& Call) {
    return ThisNode(Call) && !Call.Args.empty() ? NamespaceFor(Call.I, Call.ThisObject(), Call.String(0)) : TValue();
}

TValue NodeGetPrefixForNamespace(TAVMCall& Call) {
    const std::string uri = Call.String(0);
    for (const TAVMObject* at = Call.ThisObject(); at;) {
        const TXMLNode* node = NodeOf(at);
        if (!node) break;
        if (node->Attributes)
            for (const auto& [key, property] : node->Attributes->Members.Items()) {
                if (Call.I.ToString(property.Value) != uri) continue;
                if (property.Name == "xmlns") return TValue::MakeString("");
                if (property.Name.rfind("xmlns:", 0) == 0) return TValue::MakeString(property.Name.substr(6));
            }
        at = node->Parent.get();
    }
    return NullValue();
}

TValue NodeToString(TAVMCall& Call) {
    if (!ThisNode(Call)) return TValue::MakeString("[type Object]");
    std::string text;
    // A document writes its declarations before its nodes.
    if (ThisNode(Call)->NameNull && ThisNode(Call)->Type == 1) {
        for (const char* name : {"xmlDecl", "docTypeDecl"}) {
            const TValue decl = Call.I.GetMember(Call.This, name);
            if (decl.Kind != TValue::Undefined && decl.Kind != TValue::Null) text += Call.I.ToString(decl);
        }
    }
    Write(Call.I, *Call.ThisObject(), text, 0);
    return TValue::MakeString(text);
}

// --- methods of XML

// Parses Text into the document This, in place of its children.
void ParseInto(TAVMCall& Call, const std::string& Text) {
    TAVMObject* object = Call.ThisObject();
    TXMLNode* node = ThisNode(Call);
    if (!object || !node) return;
    TSWFPlayerEngine& E = Call.E();
    const TXMLParsed parsed = ParseXML(Text, Call.I.ToBool(Call.I.GetMember(Call.This, "ignoreWhite")));
    E.ChargeWork(Text.size() / kWorkPerAction.BytesScanned);
    // The children it had leave it all at once.
    for (const auto& child : node->Children)
        if (TXMLNode* left = NodeOf(child.get())) left->Parent.reset();
    node->Children.clear();
    // From SWF 8 a document maps the ids of its elements to them: the map is made when parsing
    // first meets an id, and parsing again adds to it.
    std::shared_ptr<TAVMObject> idMap;
    std::function<TAVMObject&()> idMapOf;
    if (E.Version >= 8)
        idMapOf = [&]() -> TAVMObject& {
            if (idMap) return *idMap;
            const TValue existing = Call.I.GetMember(Call.This, "idMap");
            idMap = existing.Kind == TValue::Object && existing.Obj ? existing.Obj : E.NewObject();
            if (idMap != existing.Obj) PutProperty(E, *object, "idMap", ObjectValue(idMap), 0);
            return *idMap;
        };
    Build(Call.I, Call.This.Obj, parsed.Root, idMapOf);
    RefillChildArray(E, *node);
    if (auto* document = dynamic_cast<TXMLDocument*>(node)) {
        document->XMLDecl = parsed.HasDecl ? TValue::MakeString(parsed.Decl) : TValue();
        document->DocTypeDecl = parsed.HasDocType ? TValue::MakeString(parsed.DocType) : TValue();
        document->Status = TValue::MakeNumber(parsed.Status);
    }
}

TXMLDocument* ThisDocument(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    return object ? dynamic_cast<TXMLDocument*>(object->Host.get()) : nullptr;
}

// A number as the status holds it: a whole 32-bit number, cut toward zero; NaN, an object that
// gives no primitive, and numbers beyond the range become the lowest (-2147483648).
int32_t StatusNumber(TAVMInterpreter& I, const TValue& Value) {
    const TValue primitive = I.ToPrimitive(Value, TAVMInterpreter::NumberHint);
    const double number = primitive.Kind == TValue::Object ? std::nan("") : I.ToNumber(primitive);
    if (!(number > -2147483649.0 && number < 2147483648.0)) return INT32_MIN;
    return int32_t(number);
}

// Each member is held in its kind: the status a whole number, loaded and ignoreWhite booleans,
// the declarations and contentType texts.
template <TValue TXMLDocument::*Member>
TValue GetDocumentMember(TAVMCall& Call) {
    const TXMLDocument* document = ThisDocument(Call);
    return document ? document->*Member : TValue();
}
TValue SetStatus(TAVMCall& Call) {
    if (TXMLDocument* document = ThisDocument(Call))
        document->Status = TValue::MakeNumber(StatusNumber(Call.I, Call.Arg(0)));
    return TValue();
}
template <TValue TXMLDocument::*Member>
TValue SetDocumentFlag(TAVMCall& Call) {
    if (TXMLDocument* document = ThisDocument(Call)) document->*Member = TValue::MakeBool(Call.I.ToBool(Call.Arg(0)));
    return TValue();
}
template <TValue TXMLDocument::*Member>
TValue SetDocumentText(TAVMCall& Call) {
    if (TXMLDocument* document = ThisDocument(Call)) document->*Member = TValue::MakeString(Call.String(0));
    return TValue();
}

// The document members are put on the class's prototype when the first document is made, not
// before: a movie that has made none finds no such members there.
void AddDocumentMembers(TAVMCall& Call) {
    const TAVMProperty* prototype = Call.Function ? Call.Function->Members.Find("prototype") : nullptr;
    if (!prototype || prototype->Value.Kind != TValue::Object || !prototype->Value.Obj) return;
    TAVMObject& proto = *prototype->Value.Obj;
    struct TMember {
        const char* Name;
        TAVMNative Getter, Setter;
    };
    using D = TXMLDocument;
    static const TMember kMembers[] = {
        {"contentType", GetDocumentMember<&D::ContentType>, SetDocumentText<&D::ContentType>},
        {"docTypeDecl", GetDocumentMember<&D::DocTypeDecl>, SetDocumentText<&D::DocTypeDecl>},
        {"ignoreWhite", GetDocumentMember<&D::IgnoreWhite>, SetDocumentFlag<&D::IgnoreWhite>},
        {"loaded", GetDocumentMember<&D::Loaded>, SetDocumentFlag<&D::Loaded>},
        {"status", GetDocumentMember<&D::Status>, SetStatus},
        {"xmlDecl", GetDocumentMember<&D::XMLDecl>, SetDocumentText<&D::XMLDecl>}};
    // Listed by for..in as the prototype's other members are.
    for (const TMember& member : kMembers)
        if (!proto.Members.Find(Call.E().Key(member.Name)))
            DefineAccessor(Call.E(), proto, member.Name, member.Getter, member.Setter, 0);
}

TValue XMLConstructor(TAVMCall& Call) {
    if (!Call.Constructing || !Call.ThisObject()) return TValue();
    AddDocumentMembers(Call);
    auto document = std::make_shared<TXMLDocument>();
    document->Attributes = Call.E().NewObject(nullptr);
    Call.ThisObject()->Host = document;
    if (!Call.Args.empty() && Call.Arg(0).Kind != TValue::Undefined && Call.Arg(0).Kind != TValue::Null)
        ParseInto(Call, Call.String(0));
    return Call.This;
}

TValue XMLParseXML(TAVMCall& Call) {
    if (!Call.Args.empty()) ParseInto(Call, Call.String(0));
    return TValue();
}

TValue XMLCreateElement(TAVMCall& Call) { return ObjectValue(NewNode(Call.E(), 1, Call.String(0))); }
TValue XMLCreateTextNode(TAVMCall& Call) { return ObjectValue(NewNode(Call.E(), 3, Call.String(0))); }

// The default onData: no text (undefined or null) is a failed load; text is parsed into the
// document, which is then loaded.
TValue XMLOnData(TAVMCall& Call) {
    const TValue source = Call.Arg(0);
    if (source.Kind == TValue::Undefined || source.Kind == TValue::Null) {
        Call.I.CallMethod(Call.This, "onLoad", {TValue::MakeBool(false)});
        return TValue();
    }
    Call.I.CallMethod(Call.This, "parseXML", {source});
    Call.I.SetMember(Call.This, "loaded", TValue::MakeBool(true));
    Call.I.CallMethod(Call.This, "onLoad", {TValue::MakeBool(true)});
    return TValue();
}

TValue XMLNothing(TAVMCall&) { return TValue(); }

// addRequestHeader(name, value) or addRequestHeader([name, value, ...]): the pairs of texts go on
// the end of the document's _customHeaders array, made (as a member of its own) on the first
// call whatever it is given. Pairs with anything but texts are left out; a _customHeaders that a
// script made something else than an array takes nothing.
TValue XMLAddRequestHeader(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    if (!object) return TValue();
    TValue headers = Call.I.GetMember(Call.This, "_customHeaders");
    if (headers.Kind == TValue::Undefined) {
        headers = NewArray(Call.E());
        PutProperty(Call.E(), *object, "_customHeaders", headers, 0);
    }
    if (headers.Kind != TValue::Object || !headers.Obj || !headers.Obj->IsArray) return TValue();
    std::vector<TValue>& list = headers.Obj->Elements;
    const auto add = [&](const TValue& Name, const TValue& Value) {
        if (Name.Kind != TValue::String || Value.Kind != TValue::String) return;
        list.push_back(Name);
        list.push_back(Value);
    };
    const TValue first = Call.Arg(0);
    if (Call.Args.size() == 1 && first.Kind == TValue::Object && first.Obj && first.Obj->IsArray) {
        const std::vector<TValue> pairs = first.Obj->Elements;
        for (size_t i = 0; i + 1 < pairs.size(); i += 2) add(pairs[i], pairs[i + 1]);
    } else {
        add(first, Call.Arg(1));
    }
    return TValue();
}

// load and sendAndLoad as LoadVars has them: the class's own.
TValue XMLLoad(TAVMCall& Call) {
    const TValue loadVars = Call.I.GetMember(ObjectValue(Call.E().GlobalObject()), "LoadVars");
    const TValue method = Call.I.GetMember(Call.I.GetMember(loadVars, "prototype"), "load");
    return Call.I.CallFunction(method, Call.This, Call.Args);
}
TValue XMLSendAndLoad(TAVMCall& Call) {
    const TValue loadVars = Call.I.GetMember(ObjectValue(Call.E().GlobalObject()), "LoadVars");
    const TValue method = Call.I.GetMember(Call.I.GetMember(loadVars, "prototype"), "sendAndLoad");
    return Call.I.CallFunction(method, Call.This, Call.Args);
}
TValue XMLSend(TAVMCall& Call) { return TValue::MakeBool(!Call.Args.empty()); }
TValue XMLBytesLoaded(TAVMCall& Call) { return Call.I.GetMember(Call.This, "_bytesLoaded"); }
TValue XMLBytesTotal(TAVMCall& Call) { return Call.I.GetMember(Call.This, "_bytesTotal"); }

}  // namespace

void DefineXMLClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    // The members of both prototypes are plain properties, listed by for..in and deletable, in
    // the order the original makes them.
    auto nodeProto = E.NewObject();
    const auto nodeClass = DefineClass(E, Global, "XMLNode", NodeConstructor, nodeProto);
    DefineMethods(E, *nodeProto,
                  {{"cloneNode", NodeCloneNode},
                   {"removeNode", NodeRemoveNode},
                   {"insertBefore", NodeInsertBefore},
                   {"appendChild", NodeAppendChild},
                   {"hasChildNodes", NodeHasChildNodes},
                   {"toString", NodeToString},
                   {"getNamespaceForPrefix", NodeGetNamespaceForPrefix},
                   {"getPrefixForNamespace", NodeGetPrefixForNamespace}},
                  0);
    DefineAccessors(E, *nodeProto,
                    {{"attributes", GetAttributes, SetAttributes},
                     {"childNodes", GetChildNodes, nullptr},
                     {"firstChild", GetFirstChild, nullptr},
                     {"lastChild", GetLastChild, nullptr},
                     {"nextSibling", GetNextSibling, nullptr},
                     {"nodeName", GetNodeName, SetNodeName},
                     {"nodeType", GetNodeType, nullptr},
                     {"nodeValue", GetNodeValue, SetNodeValue},
                     {"parentNode", GetParentNode, nullptr},
                     {"previousSibling", GetPreviousSibling, nullptr},
                     {"prefix", GetPrefix, nullptr},
                     {"localName", GetLocalName, nullptr},
                     {"namespaceURI", GetNamespaceURI, nullptr}},
                    0);

    // XML.prototype is itself a node, an element without a name: the node accessors it inherits
    // read its values. It is made as new XMLNode makes a node: its class links kept outside its
    // properties and no constructor of its own (it inherits XMLNode.prototype's).
    auto xmlProto = E.NewObject(nodeProto);
    Attach(E, *xmlProto, 1);
    DefineClass(E, Global, "XML", XMLConstructor, xmlProto);
    xmlProto->Members.Erase(E.Key("constructor"));
    PutProperty(E, *xmlProto, "__constructor__", ObjectValue(nodeClass), kPropDontEnum | kPropFromSWF6);
    for (const char* link : {"__proto__", "__constructor__"})
        if (TAVMProperty* property = xmlProto->Members.Find(link)) property->Flags |= kPropHidden;
    DefineMethods(E, *xmlProto,
                  {{"createElement", XMLCreateElement},
                   {"createTextNode", XMLCreateTextNode},
                   {"parseXML", XMLParseXML},
                   {"load", XMLLoad},
                   {"send", XMLSend},
                   {"sendAndLoad", XMLSendAndLoad},
                   {"onLoad", XMLNothing},
                   {"onData", XMLOnData},
                   {"getBytesLoaded", XMLBytesLoaded},
                   {"getBytesTotal", XMLBytesTotal},
                   {"addRequestHeader", XMLAddRequestHeader}},
                  0);
}
