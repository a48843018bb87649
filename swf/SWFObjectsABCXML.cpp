// The XML form of the DoABC tag: the parsed model as child elements, the raw block as hexadecimal
// text, or either of them in a data file of the "actions" kind.
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "swf/SWFObjectsABC.h"
#include "swf/SWFObjectsData.h"
#include "swf/SWFStrings.h"

namespace {

// Only a FileType equal to this value makes ReadFromXML load the data file as a raw block. Any
// other FileType, or none, makes it load the file as an XML document.
constexpr const char* SFileTypeBytecode = "bytecode";
// Written as the FileType of a data file that holds the element's XML. The reader never compares
// against it, because everything that is not "bytecode" goes the XML way.
constexpr const char* SFileTypeXML = "AC";

int32_t IntAttr(const IXMLNode& Node, const char* Name) { return Node.Attributes(Name).AsInteger(); }
bool BoolAttr(const IXMLNode& Node, const char* Name) { return Node.Attributes(Name).AsBool(); }
// Absent attributes read as false. The writers put IsFinal, IsOverride, ClassFinal, ClassInterface
// and ClassSealed only when they are true, and this default turns their absence back into false.
bool OptionalBoolAttr(const IXMLNode& Node, const char* Name) {
    return ReadXMLAttr(Node, Name, false).AsBool();
}
// The integer is narrowed to its low 8 bits, so an attribute of 258 gives 2.
uint8_t ByteAttr(const IXMLNode& Node, const char* Name) { return uint8_t(IntAttr(Node, Name)); }
int32_t IntText(const IXMLNode& Node) { return StrToInt(Node.Text()); }

// Returns the new child so that the caller can add attributes to it, as the namespace entries do
// with Kind.
IXMLNode AddTextChild(IXMLNode& Parent, const char* Name, const std::string& Text) {
    IXMLNode child = Parent.AddChild(Name);
    child.SetText(Text);
    return child;
}

// Doubles are written in the shortest form that reads back to the same value, so that the pool
// survives the XML form exactly; NaN and the infinities by name.
std::string DoubleToXML(double Value) {
    // NaN and the infinities are tested before to_chars so that they get the fixed names
    // XMLToDouble knows, rather than to_chars output.
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
    char buffer[64];
    // to_chars writes no terminating zero, so the string is built from the buffer up to
    // result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, Value);
    return std::string(buffer, result.ptr);
}

// "NAN" is the NaN whose wire bytes are 00 00 00 00 00 00 F8 FF.
double XMLToDouble(const std::string& Text) {
    // Every NaN written as "NAN" comes back with this one bit pattern, whatever pattern it had in
    // the pool.
    if (SameText(Text, "NAN")) return std::bit_cast<double>(uint64_t(0xFFF8000000000000ull));
    if (SameText(Text, "INF")) return std::numeric_limits<double>::infinity();
    if (SameText(Text, "-INF")) return -std::numeric_limits<double>::infinity();
    return StrToFloat(Text);
}

// Major version, the high and the low byte of the minor version, and 0, joined by ".". Reading
// takes up to four parts modulo 256 (missing parts are 0); a part that is no integer gives the
// usual 46.16.
std::string VersionText(uint8_t Major, uint16_t Minor) {
    return Format("%d.%d.%d.0", Major, Minor >> 8, Minor & 0xFF);
}

void ParseVersionText(const std::string& Text, uint8_t& Major, uint16_t& Minor) {
    // Parts start at 0, so a shorter text keeps the missing parts 0. For example, "46.16" gives
    // Major 46 and Minor 16 << 8, which is 4096, not 16.
    int32_t parts[4] = {0, 0, 0, 0};
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = Text.find('.', start);
        // Each part runs up to the next dot, or to the end of the text when no dot follows.
        const std::string number = Text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Any part that fails here resets both values to the default and discards the parts read
        // so far.
        if (!TryStrToInt(number, parts[part])) {
            Major = 46;
            Minor = 16;
            return;
        }
        // The loop ends at the last dot or after four parts. Text after a fourth dot is never
        // looked at, and the fourth part is checked but not used.
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    Major = uint8_t(parts[0]);
    Minor = uint16_t(uint8_t(parts[1]) << 8 | uint8_t(parts[2]));
}

// ---------------------------------------------------------------------------------------------
// Traits

void WriteTraitsXML(IXMLNode& Parent, const TSWFAS3Traits& Owner) {
    // Trait elements are added straight under Parent, next to the owner's other children. Each
    // reader tells them apart by element name, or, for class and script records, takes every child
    // as a trait.
    for (const TSWFAS3Trait* trait : Owner.Traits) {
        IXMLNode node = Parent.AddChild("Trait");
        node.SetAttribute("ID", trait->ID);
        node.SetAttribute("SpecID", trait->SpecID);
        node.SetAttribute("Name", trait->Name);
        node.SetAttribute("TraitType", trait->TraitType);
        // The flags appear only when true, and ReadTraitXML reads them with a default of false.
        if (trait->IsFinal) node.SetAttribute("IsFinal", true);
        if (trait->IsOverride) node.SetAttribute("IsOverride", true);
        // Only slot and const traits carry VIndex and VKind. The reader makes the same HasValue
        // test, so both sides agree on which traits have them.
        if (trait->HasValue()) {
            node.SetAttribute("VIndex", trait->VIndex);
            node.SetAttribute("VKind", trait->VKind);
        }
        // Written also when empty, so that the flag survives (the body then carries a count 0).
        if (trait->HasMetadata()) {
            IXMLNode metadata = node.AddChild("Metadata");
            // The guard covers a flag that is set with no list behind it; the Metadata element is
            // then left empty.
            if (trait->TraitMetadata())
                for (int32_t index : *trait->TraitMetadata()) AddTextChild(metadata, "Item", IntToStr(index));
        }
    }
}

void ReadTraitXML(const IXMLNode& Node, TSWFAS3Traits& Owner) {
    TSWFAS3Trait& trait = Owner.AddTrait();
    trait.ID = IntAttr(Node, "ID");
    trait.SpecID = IntAttr(Node, "SpecID");
    trait.Name = IntAttr(Node, "Name");
    // TraitType has to be set before the HasValue test below, because that test decides whether
    // VIndex and VKind are read.
    trait.TraitType = ByteAttr(Node, "TraitType");
    trait.IsFinal = OptionalBoolAttr(Node, "IsFinal");
    trait.IsOverride = OptionalBoolAttr(Node, "IsOverride");
    if (trait.HasValue()) {
        trait.VIndex = IntAttr(Node, "VIndex");
        trait.VKind = ByteAttr(Node, "VKind");
    }
    // A Metadata element alone sets HasMetadata through GetTraitMetadata, even with no items. This
    // matches the empty element that the writer puts out for a flagged trait.
    const IXMLNode metadata = Node.ChildNodes().FindNode("Metadata");
    if (metadata) {
        TSWFIntegerList& list = trait.GetTraitMetadata();
        // Every child element is taken as an item, whatever its name.
        for (const IXMLNode& item : XMLChildElements(metadata)) list.Add(IntText(item));
    }
}

// ---------------------------------------------------------------------------------------------
// Sections

void WriteConstantPoolXML(IXMLNode& Parent, const TSWFAS3ConstantPool& Pool) {
    IXMLNode node = Parent.AddChild("ConstantPool");
    // Each pool list is written in its own order, so the entry at pool index n, counted from 1
    // since entry 0 is not stored, becomes the n-th element of its kind.
    for (int32_t value : Pool.Integers) AddTextChild(node, "Int", IntToStr(value));
    // The value goes through int64 so that values above 2147483647 print as positive numbers;
    // 4294967295 is written as such and not as -1.
    for (uint32_t value : Pool.UIntegers) AddTextChild(node, "UInt", IntToStr(int64_t(value)));
    for (double value : Pool.Doubles) AddTextChild(node, "Double", DoubleToXML(value));
    // The string is written escaped, and the reader undoes this with PercentUnescape. Each string
    // gets its own element named "Strings".
    for (const std::string& text : Pool.Strings) AddTextChild(node, "Strings", PercentEscape(text));
    for (const TSWFNameSpaceObject* ns : Pool.NameSpaces)
        AddTextChild(node, "NameSpace", IntToStr(ns->Name)).SetAttribute("Kind", ns->Kind);
    for (const TSWFIntegerList* set : Pool.NameSpaceSets) {
        IXMLNode setNode = node.AddChild("NameSpaceSET");
        for (int32_t index : *set) AddTextChild(setNode, "Item", IntToStr(index));
    }
    // Each multiname writes its Kind and the attributes of its own kind through the virtual
    // WriteToXML.
    for (const TSWFBasedMultiNameObject* name : Pool.Multinames) name->WriteToXML(node.AddChild("Multiname"));
}

void ReadConstantPoolXML(const IXMLNode& Node, TSWFAS3ConstantPool& Pool) {
    // Children are read in document order and each one is appended through a position of -1, so
    // element order fixes the pool indices. Elements with other names are skipped.
    for (const IXMLNode& child : XMLChildElements(Node)) {
        const std::string name = child.NodeName();
        if (SameText(name, "Int")) {
            Pool.SetInt(-1, IntText(child));
        } else if (SameText(name, "UInt")) {
            // The value is read as 64 bits and cut to 32, so the positive text that the writer
            // puts out for large values reads back exactly.
            Pool.SetUInt(-1, uint32_t(StrToInt64(child.Text())));
        } else if (SameText(name, "Double")) {
            Pool.SetDouble(-1, XMLToDouble(child.Text()));
        } else if (SameText(name, "Strings")) {
            Pool.SetString(-1, PercentUnescape(child.Text()));
        } else if (SameText(name, "NameSpace")) {
            Pool.SetNameSpace(-1, ByteAttr(child, "Kind"), IntText(child));
        } else if (SameText(name, "NameSpaceSET")) {
            auto set = std::make_unique<TSWFIntegerList>();
            for (const IXMLNode& item : XMLChildElements(child)) set->Add(IntText(item));
            Pool.SetNameSpaceSet(-1, std::move(set));
        } else if (SameText(name, "Multiname")) {
            // The Kind attribute is read first only to pick the class; ReadFromXML then reads Kind
            // again together with the fields.
            auto multiname = CreateMultiName(ByteAttr(child, "Kind"));
            multiname->ReadFromXML(child);
            Pool.SetMultiname(-1, std::move(multiname));
        }
    }
}

void WriteMethodsXML(IXMLNode& Parent, const TSWFAS3Methods& Methods) {
    IXMLNode node = Parent.AddChild("Methods");
    for (const TSWFAS3Method* method : Methods) {
        IXMLNode methodNode = node.AddChild("Method");
        methodNode.SetAttribute("Name", method->Name);
        methodNode.SetAttribute("ReturnType", method->ReturnType);
        // These four flags are written always, unlike the trait flags, because the reader takes
        // them as required attributes. HasOptional and HasParamNames are not written: the reader
        // gets them back from the Option elements and the Name attributes.
        methodNode.SetAttribute("NeedArguments", method->NeedArguments);
        methodNode.SetAttribute("NeedActivation", method->NeedActivation);
        methodNode.SetAttribute("NeedRest", method->NeedRest);
        methodNode.SetAttribute("SetDxns", method->SetDxns);
        // Names pair with types by position. A name is written only while there is a type at the
        // same position, so names beyond the number of types are left out.
        for (int i = 0; i < method->ParamTypes.Count(); ++i) {
            IXMLNode param = methodNode.AddChild("Param");
            param.SetAttribute("Type", method->ParamTypes.GetItem(i));
            if (i < method->ParamNames.Count()) param.SetAttribute("Name", method->ParamNames.GetItem(i));
        }
        for (const TSWFAS3MethodOptions* option : method->Options) {
            IXMLNode optionNode = methodNode.AddChild("Option");
            optionNode.SetAttribute("Kind", option->Kind);
            optionNode.SetAttribute("Value", option->Val);
        }
    }
}

// Parameter names come from the "Name" attributes of the parameters: any one of them makes the
// method carry names (a parameter without one gets 0, no name), so that they reach the tag body.
void ReadMethodsXML(const IXMLNode& Node, TSWFAS3Methods& Methods) {
    for (const IXMLNode& methodNode : XMLChildElements(Node)) {
        TSWFAS3Method& method = Methods.AddMethod();
        method.Name = IntAttr(methodNode, "Name");
        method.ReturnType = IntAttr(methodNode, "ReturnType");
        method.NeedArguments = BoolAttr(methodNode, "NeedArguments");
        method.NeedActivation = BoolAttr(methodNode, "NeedActivation");
        method.NeedRest = BoolAttr(methodNode, "NeedRest");
        method.SetDxns = BoolAttr(methodNode, "SetDxns");
        // This records whether any parameter had a Name attribute, which decides HasParamNames
        // once all children are read.
        bool anyName = false;
        for (const IXMLNode& child : XMLChildElements(methodNode)) {
            const std::string name = child.NodeName();
            if (SameText(name, "Param")) {
                method.ParamTypes.Add(IntAttr(child, "Type"));
                const bool named = child.HasAttribute("Name");
                anyName = anyName || named;
                // A 0 keeps the names aligned with the types. Params (Type 5, Name 3) and (Type 6)
                // give the names [3, 0].
                method.ParamNames.Add(named ? IntAttr(child, "Name") : 0);
            } else if (SameText(name, "Option")) {
                // AddOption also sets HasOptional, so a single Option element turns the flag on.
                TSWFAS3MethodOptions& option = method.AddOption();
                option.Kind = ByteAttr(child, "Kind");
                option.Val = IntAttr(child, "Value");
            }
        }
        method.HasParamNames = anyName;
        // With no names at all, the zeros added above are dropped, so that the empty list matches
        // HasParamNames false.
        if (!anyName) method.ParamNames.Clear();
    }
}

void WriteMetadataXML(IXMLNode& Parent, const TSWFAS3Metadata& Metadata) {
    IXMLNode node = Parent.AddChild("Metadata");
    for (const TSWFAS3MetadataInfo* info : Metadata) {
        IXMLNode infoNode = node.AddChild("MetadataInfo");
        infoNode.SetAttribute("Name", info->Name);
        for (const TSWFAS3MetadataItem* item : info->Items) {
            IXMLNode itemNode = infoNode.AddChild("Item");
            itemNode.SetAttribute("Key", item->Key);
            itemNode.SetAttribute("Value", item->Value);
        }
    }
}

// Every child of the section is taken as a MetadataInfo, and every child of that as an item,
// without checking element names.
void ReadMetadataXML(const IXMLNode& Node, TSWFAS3Metadata& Metadata) {
    for (const IXMLNode& infoNode : XMLChildElements(Node)) {
        TSWFAS3MetadataInfo& info = Metadata.AddInfo();
        info.Name = IntAttr(infoNode, "Name");
        for (const IXMLNode& itemNode : XMLChildElements(infoNode)) {
            TSWFAS3MetadataItem& item = info.AddItem();
            item.Key = IntAttr(itemNode, "Key");
            item.Value = IntAttr(itemNode, "Value");
        }
    }
}

void WriteInstancesXML(IXMLNode& Parent, const TSWFAS3Instance& Instances) {
    IXMLNode node = Parent.AddChild("Instances");
    for (const TSWFAS3InstanceItem* instance : Instances) {
        IXMLNode instanceNode = node.AddChild("Instance");
        instanceNode.SetAttribute("Name", instance->Name);
        instanceNode.SetAttribute("SuperName", instance->SuperName);
        instanceNode.SetAttribute("Iinit", instance->Iinit);
        if (instance->ClassFinal) instanceNode.SetAttribute("ClassFinal", true);
        if (instance->ClassInterface) instanceNode.SetAttribute("ClassInterface", true);
        // The ProtectedNs attribute stands for both the flag and the namespace index, and it is
        // written only when the flag is set.
        if (instance->ClassProtectedNs) instanceNode.SetAttribute("ProtectedNs", instance->ProtectedNs);
        if (instance->ClassSealed) instanceNode.SetAttribute("ClassSealed", true);
        // The Interfaces element is left out when the list is empty.
        if (instance->Interfaces.Count() > 0) {
            IXMLNode interfaces = instanceNode.AddChild("Interfaces");
            for (int32_t index : instance->Interfaces) AddTextChild(interfaces, "Item", IntToStr(index));
        }
        WriteTraitsXML(instanceNode, *instance);
    }
}

void ReadInstancesXML(const IXMLNode& Node, TSWFAS3Instance& Instances) {
    for (const IXMLNode& instanceNode : XMLChildElements(Node)) {
        TSWFAS3InstanceItem& instance = Instances.AddInstance();
        instance.Name = IntAttr(instanceNode, "Name");
        instance.SuperName = IntAttr(instanceNode, "SuperName");
        instance.Iinit = IntAttr(instanceNode, "Iinit");
        instance.ClassFinal = OptionalBoolAttr(instanceNode, "ClassFinal");
        instance.ClassInterface = OptionalBoolAttr(instanceNode, "ClassInterface");
        instance.ClassSealed = OptionalBoolAttr(instanceNode, "ClassSealed");
        // The attribute's value is read both as the flag, through AsBool, and as the index. The
        // index is taken only when the value reads as true.
        if (instanceNode.HasAttribute("ProtectedNs")) {
            const Variant value = instanceNode.Attributes("ProtectedNs");
            instance.ClassProtectedNs = value.AsBool();
            if (instance.ClassProtectedNs) instance.ProtectedNs = value.AsInteger();
        }
        // Any child that is not a Trait is treated as an interface list, and all of its child
        // elements are appended to Interfaces.
        for (const IXMLNode& child : XMLChildElements(instanceNode)) {
            if (SameText(child.NodeName(), "Trait"))
                ReadTraitXML(child, instance);
            else
                for (const IXMLNode& item : XMLChildElements(child)) instance.Interfaces.Add(IntText(item));
        }
    }
}

// Class and script records: "Init" and one trait per child.
template <typename List>
void WriteClassInfosXML(IXMLNode& Parent, const char* ListName, const char* ItemName, const List& Infos) {
    // Class and script records share this writer; only the list and item element names differ.
    IXMLNode node = Parent.AddChild(ListName);
    for (const TSWFAS3ClassInfo* info : Infos) {
        IXMLNode infoNode = node.AddChild(ItemName);
        infoNode.SetAttribute("Init", info->Init);
        WriteTraitsXML(infoNode, *info);
    }
}

// Add is a member function pointer (AddClass or AddScript), so one loop fills either list. Every
// child of a record is read as a trait.
template <typename List, typename AddFn>
void ReadClassInfosXML(const IXMLNode& Node, List& Infos, AddFn Add) {
    for (const IXMLNode& infoNode : XMLChildElements(Node)) {
        TSWFAS3ClassInfo& info = (Infos.*Add)();
        info.Init = IntAttr(infoNode, "Init");
        for (const IXMLNode& trait : XMLChildElements(infoNode)) ReadTraitXML(trait, info);
    }
}

void WriteMethodBodiesXML(IXMLNode& Parent, const TSWFAS3MethodBodies& Bodies) {
    IXMLNode node = Parent.AddChild("MethodBodies");
    for (const TSWFAS3MethodBodyInfo* body : Bodies) {
        IXMLNode bodyNode = node.AddChild("MethodBody");
        bodyNode.SetAttribute("Method", body->Method);
        bodyNode.SetAttribute("MaxStack", body->MaxStack);
        bodyNode.SetAttribute("LocalCount", body->LocalCount);
        bodyNode.SetAttribute("InitScopeDepth", body->InitScopeDepth);
        bodyNode.SetAttribute("MaxScopeDepth", body->MaxScopeDepth);
        // The bytecode is written as hexadecimal text, and ReadMethodBodiesXML turns it back with
        // HexToBytes.
        AddTextChild(bodyNode, "Code", BytesToHex(body->Code.data(), body->Code.size()));
        for (const TSWFAS3Exception* exception : body->Exceptions) {
            IXMLNode exceptionNode = bodyNode.AddChild("Exception");
            exceptionNode.SetAttribute("From", exception->From);
            exceptionNode.SetAttribute("To", exception->To);
            exceptionNode.SetAttribute("Target", exception->Target);
            exceptionNode.SetAttribute("ExcType", exception->ExcType);
            exceptionNode.SetAttribute("VarName", exception->VarName);
        }
        WriteTraitsXML(bodyNode, *body);
    }
}

void ReadMethodBodiesXML(const IXMLNode& Node, TSWFAS3MethodBodies& Bodies) {
    // Code, Exception and Trait children are matched by name in any order. Exceptions and traits
    // keep their document order, and unknown children are skipped.
    for (const IXMLNode& bodyNode : XMLChildElements(Node)) {
        TSWFAS3MethodBodyInfo& body = Bodies.AddBody();
        body.Method = IntAttr(bodyNode, "Method");
        body.MaxStack = IntAttr(bodyNode, "MaxStack");
        body.LocalCount = IntAttr(bodyNode, "LocalCount");
        body.InitScopeDepth = IntAttr(bodyNode, "InitScopeDepth");
        body.MaxScopeDepth = IntAttr(bodyNode, "MaxScopeDepth");
        for (const IXMLNode& child : XMLChildElements(bodyNode)) {
            const std::string name = child.NodeName();
            if (SameText(name, "Code")) {
                body.Code = HexToBytes(child.Text());
            } else if (SameText(name, "Exception")) {
                TSWFAS3Exception& exception = body.AddException();
                exception.From = IntAttr(child, "From");
                exception.To = IntAttr(child, "To");
                exception.Target = IntAttr(child, "Target");
                exception.ExcType = IntAttr(child, "ExcType");
                exception.VarName = IntAttr(child, "VarName");
            } else if (SameText(name, "Trait")) {
                ReadTraitXML(child, body);
            }
        }
    }
}

// The sections are written in a fixed order. The reader matches them by exact name, so their order
// in a file does not matter.
void WriteModelXML(IXMLNode& Node, const TSWFDoABC& Tag) {
    WriteConstantPoolXML(Node, Tag.GetConstantPool());
    WriteMethodsXML(Node, Tag.GetMethods());
    WriteMetadataXML(Node, Tag.GetMetadata());
    WriteInstancesXML(Node, Tag.GetInstances());
    WriteClassInfosXML(Node, "Classes", "Class", Tag.GetClasses());
    WriteClassInfosXML(Node, "Scripts", "Script", Tag.GetScripts());
    WriteMethodBodiesXML(Node, Tag.GetMethodBodies());
}

void ReadModelXML(const IXMLNode& Source, TSWFDoABC& Tag) {
    // Each section appends to the tag's lists, so reading into a tag that already holds a model
    // adds to it rather than replacing it.
    for (const IXMLNode& child : XMLChildElements(Source)) {
        const std::string name = child.NodeName();
        if (name == "ConstantPool")
            ReadConstantPoolXML(child, Tag.GetConstantPool());
        else if (name == "Methods")
            ReadMethodsXML(child, Tag.GetMethods());
        else if (name == "Metadata")
            ReadMetadataXML(child, Tag.GetMetadata());
        else if (name == "Instances")
            ReadInstancesXML(child, Tag.GetInstances());
        else if (name == "Classes")
            ReadClassInfosXML(child, Tag.GetClasses(), &TSWFAS3Classes::AddClass);
        else if (name == "Scripts")
            ReadClassInfosXML(child, Tag.GetScripts(), &TSWFAS3Scripts::AddScript);
        else if (name == "MethodBodies")
            ReadMethodBodiesXML(child, Tag.GetMethodBodies());
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Multinames

void TSWFBasedMultiNameObject::ReadFromXML(const IXMLNode& Node) { Kind = ByteAttr(Node, "Kind"); }

// Each multiname class calls this first, so Kind comes before the attributes of that kind.
void TSWFBasedMultiNameObject::WriteToXML(IXMLNode Node) const { Node.SetAttribute("Kind", Kind); }

// QName reads exactly the attributes that its WriteToXML writes; the other kinds below follow the
// same pattern.
void TSWFmnQName::ReadFromXML(const IXMLNode& Node) {
    TSWFBasedMultiNameObject::ReadFromXML(Node);
    NameSpace = IntAttr(Node, "NameSpace");
    Name = IntAttr(Node, "Name");
}

void TSWFmnQName::WriteToXML(IXMLNode Node) const {
    TSWFBasedMultiNameObject::WriteToXML(Node);
    Node.SetAttribute("NameSpace", NameSpace);
    Node.SetAttribute("Name", Name);
}

void TSWFmnRTQName::ReadFromXML(const IXMLNode& Node) {
    TSWFBasedMultiNameObject::ReadFromXML(Node);
    Name = IntAttr(Node, "Name");
}

void TSWFmnRTQName::WriteToXML(IXMLNode Node) const {
    TSWFBasedMultiNameObject::WriteToXML(Node);
    Node.SetAttribute("Name", Name);
}

void TSWFmnMultiname::ReadFromXML(const IXMLNode& Node) {
    TSWFBasedMultiNameObject::ReadFromXML(Node);
    NameSpaceSET = IntAttr(Node, "NameSpaceSET");
    Name = IntAttr(Node, "Name");
}

void TSWFmnMultiname::WriteToXML(IXMLNode Node) const {
    TSWFBasedMultiNameObject::WriteToXML(Node);
    Node.SetAttribute("NameSpaceSET", NameSpaceSET);
    Node.SetAttribute("Name", Name);
}

// MultinameL has only the namespace set. The base class, used for RTQNameL and RTQNameLA, carries
// nothing beyond Kind.
void TSWFmnMultinameL::ReadFromXML(const IXMLNode& Node) {
    TSWFBasedMultiNameObject::ReadFromXML(Node);
    NameSpaceSET = IntAttr(Node, "NameSpaceSET");
}

void TSWFmnMultinameL::WriteToXML(IXMLNode Node) const {
    TSWFBasedMultiNameObject::WriteToXML(Node);
    Node.SetAttribute("NameSpaceSET", NameSpaceSET);
}

// ---------------------------------------------------------------------------------------------
// TSWFDoABC

// The contents go, by the settings: with actions kept in data files, to a "bytecode" file holding
// the block (raw-bytes choice on, or a tag that holds a raw block) or to an "AC" file holding the
// element's XML; otherwise into the element, as hexadecimal text for a raw block or as the model.
// Every combination keeps what the tag holds.
void TSWFDoABC::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    Node.SetAttribute("Name", ABCName);
    Node.SetAttribute("LazyInitializeFlag", LazyInitialize);
    Node.SetAttribute("Version", VersionText(MajorVersion, MinorVersion));
    // When actions are not kept in data files, a raw block becomes the element's hexadecimal text,
    // and otherwise the model becomes child elements.
    if (!XMLDataToFile(Settings, dkActions)) {
        if (!Data.empty())
            Node.SetText(BytesToHex(Data.data(), Data.size()));
        else
            WriteModelXML(Node, *this);
        return;
    }
    std::string file;
    const char* fileType;
    // GetBlockBytes gives the raw block as it is, or the model serialized when the tag holds none.
    // In the second case it raises EWriteError if the instances and classes differ in number.
    if (Settings.RawActionFiles || !Data.empty()) {
        const TBytes block = GetBlockBytes();
        file = WriteXMLDataFile(Settings, dkActions, {std::span<const uint8_t>(block)});
        fileType = SFileTypeBytecode;
    } else {
        WriteModelXML(Node, *this);
        // The model is written into the element first so that the file holds the whole element.
        // The reader later looks for this element under the document node by the tag's name.
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + Node.XML();
        file = WriteXMLDataFile(
            Settings, dkActions,
            {std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())});
        // Once the file has the model, the child elements are removed, so that the element keeps
        // only its attributes and the file reference.
        Node.ChildNodes().Clear();
        fileType = SFileTypeXML;
    }
    // File and FileType are set after the XML text was taken, so the copy in the file does not
    // carry them.
    Node.SetAttribute("File", file);
    Node.SetAttribute("FileType", fileType);
}

void TSWFDoABC::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    ABCName = Node.Attributes("Name").AsString();
    LazyInitialize = BoolAttr(Node, "LazyInitializeFlag");
    // A version text that does not parse gives 46.16, through ParseVersionText.
    ParseVersionText(Node.Attributes("Version").AsString(), MajorVersion, MinorVersion);
    if (Node.HasAttribute("File")) {
        const std::string file = Node.Attributes("File").AsString();
        // The comparison is exact, and a missing FileType reads as an empty text, which sends the
        // file down the XML path.
        if (ReadXMLAttr(Node, "FileType", "").AsString() == SFileTypeBytecode) {
            // The raw block goes into Data. A file that cannot be read raises EFOpenError naming
            // the expanded path.
            if (!ReadXMLDataFile(Settings, dkActions, file, Data))
                throw EFOpenError(Format("DoABC: the data file \"%s\" does not exist",
                                         Settings.ExpandPath(dkActions, file)));
            return;
        }
        TXMLDocument document;
        document.LoadFromFile(Settings.ExpandPath(dkActions, file));
        // The element is looked up by the name of tag 82. When it is not found, nothing is read
        // and no error is raised.
        const IXMLNode source = document.Node().ChildNodes().FindNode(TagNameById(82));
        if (source) ReadModelXML(source, *this);
        return;
    }
    const IXMLNodeList children = Node.ChildNodes();
    // A single text child is read as a raw block in hexadecimal. Anything else, including no
    // children, goes to ReadModelXML, which reads only the section elements it knows.
    if (children.Count() == 1 && children[0].NodeType() == TNodeType::ntText) {
        Data = HexToBytes(children[0].Text());
        return;
    }
    ReadModelXML(Node, *this);
}
