// The DoABC tag and the object model its ActionScript 3 bytecode block is parsed into: the constant
// pool, method signatures, metadata, instance, class and script records with their traits, and
// method bodies. The model is a faithful container of the indices and flags of the block; nothing
// here builds or runs bytecode. Without ParseActions the tag keeps the block as raw bytes.
//
// Variable-length integers are the EncodedU32 (u30) values of TBitsEngine. Index fields are kept
// as 32-bit integers and written back as read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjects.h"
#include "xml/XMLDoc.h"

// A bounded view of a bytecode block read from a file of unknown origin. Every read, count and
// length is checked against the bytes that remain; a block that does not hold what it claims
// raises EReadError naming the part being read.
class TSWFABCReader {
public:
    explicit TSWFABCReader(std::span<const uint8_t> Block) : Block_(Block) {}

    // What is being read, for the error messages ("constant pool strings", "method bodies" ...).
    std::string Section;

    size_t Position() const { return Position_; }
    size_t BytesLeft() const { return Block_.size() - Position_; }

    uint8_t Byte();
    uint16_t Word();
    double Double();
    uint32_t U30();
    int32_t U30Int() { return int32_t(U30()); }
    // Count bytes, all kept.
    std::string Chars(uint32_t Count);
    // Bytes up to a terminating 0 byte, which must be there.
    std::string String();
    TBytes Bytes(uint32_t Count);
    // A u30 count of items that take at least MinItemSize bytes each; raises unless that many fit.
    uint32_t Count(uint32_t MinItemSize, const char* Items);
    void CheckCount(uint64_t Count, uint32_t MinItemSize, const char* Items) const;
    [[noreturn]] void Fail(const std::string& Message) const;

private:
    void Need(size_t Count) const;

    std::span<const uint8_t> Block_;
    size_t Position_ = 0;
};

// A list of 32-bit integers written as a u30 count and u30 values.
class TSWFIntegerList : public TObject {
public:
    int Count() const { return int(Items_.size()); }
    int32_t GetItem(int Index) const;
    void SetItem(int Index, int32_t Value);
    void Add(int32_t Value) { Items_.push_back(Value); }
    void Clear() { Items_.clear(); }
    auto begin() const { return Items_.begin(); }
    auto end() const { return Items_.end(); }

    // Appends a u30 count of u30 values.
    void ReadFromStream(TSWFABCReader& Reader);
    void WriteToStream(TBitsEngine& BE) const;

private:
    std::vector<int32_t> Items_;
};

class TSWFNameSpaceObject : public TObject {
public:
    TSWFNameSpaceObject(uint8_t Kind, int32_t Name) : Kind(Kind), Name(Name) {}
    uint8_t Kind;   // namespace kind of the format
    int32_t Name;   // string index
};

// Multiname kinds of the format.
constexpr uint8_t mkQName = 0x07;
constexpr uint8_t mkQNameA = 0x0D;
constexpr uint8_t mkRTQName = 0x0F;
constexpr uint8_t mkRTQNameA = 0x10;
constexpr uint8_t mkRTQNameL = 0x11;
constexpr uint8_t mkRTQNameLA = 0x12;
constexpr uint8_t mkMultiname = 0x09;
constexpr uint8_t mkMultinameA = 0x0E;
constexpr uint8_t mkMultinameL = 0x1B;
constexpr uint8_t mkMultinameLA = 0x1C;

// A multiname entry: the kind byte, then the fields of its kind. This base class has none
// (RTQNameL, RTQNameLA).
class TSWFBasedMultiNameObject : public TObject {
public:
    explicit TSWFBasedMultiNameObject(uint8_t Kind) : Kind(Kind) {}
    uint8_t Kind;

    // The fields after the kind byte.
    virtual void ReadFromStream(TSWFABCReader& Reader) { (void)Reader; }
    // The kind byte and the fields.
    virtual void WriteToStream(TBitsEngine& BE) const { BE.WriteByte(Kind); }
    // "Kind" and the kind's own attributes.
    virtual void ReadFromXML(const IXMLNode& Node);
    virtual void WriteToXML(IXMLNode Node) const;
    virtual std::unique_ptr<TSWFBasedMultiNameObject> Clone() const {
        return std::make_unique<TSWFBasedMultiNameObject>(*this);
    }
};

class TSWFmnQName : public TSWFBasedMultiNameObject {
public:
    using TSWFBasedMultiNameObject::TSWFBasedMultiNameObject;
    int32_t NameSpace = 0;   // namespace index
    int32_t Name = 0;        // string index
    void ReadFromStream(TSWFABCReader& Reader) override;
    void WriteToStream(TBitsEngine& BE) const override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) const override;
    std::unique_ptr<TSWFBasedMultiNameObject> Clone() const override { return std::make_unique<TSWFmnQName>(*this); }
};

class TSWFmnRTQName : public TSWFBasedMultiNameObject {
public:
    using TSWFBasedMultiNameObject::TSWFBasedMultiNameObject;
    int32_t Name = 0;
    void ReadFromStream(TSWFABCReader& Reader) override;
    void WriteToStream(TBitsEngine& BE) const override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) const override;
    std::unique_ptr<TSWFBasedMultiNameObject> Clone() const override { return std::make_unique<TSWFmnRTQName>(*this); }
};

class TSWFmnMultiname : public TSWFBasedMultiNameObject {
public:
    using TSWFBasedMultiNameObject::TSWFBasedMultiNameObject;
    int32_t NameSpaceSET = 0;   // namespace-set index
    int32_t Name = 0;
    void ReadFromStream(TSWFABCReader& Reader) override;
    void WriteToStream(TBitsEngine& BE) const override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) const override;
    std::unique_ptr<TSWFBasedMultiNameObject> Clone() const override { return std::make_unique<TSWFmnMultiname>(*this); }
};

class TSWFmnMultinameL : public TSWFBasedMultiNameObject {
public:
    using TSWFBasedMultiNameObject::TSWFBasedMultiNameObject;
    int32_t NameSpaceSET = 0;
    void ReadFromStream(TSWFABCReader& Reader) override;
    void WriteToStream(TBitsEngine& BE) const override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) const override;
    std::unique_ptr<TSWFBasedMultiNameObject> Clone() const override { return std::make_unique<TSWFmnMultinameL>(*this); }
};

// The multiname object for a kind: QName, RTQName, Multiname and the two late-bound kinds by the
// table above; any other kind gives a MultinameL (the XML form's choice; the block reader refuses
// kinds outside the table, whose fields it cannot know).
std::unique_ptr<TSWFBasedMultiNameObject> CreateMultiName(uint8_t Kind);
bool IsKnownMultiNameKind(uint8_t Kind);

// The constant pool. Each list holds the entries of the block from index 1 on (the implicit entry
// 0 of every pool is not stored). Setters take a position: -1 appends, any other replaces the
// entry there (EListError outside the list).
class TSWFAS3ConstantPool : public TObject {
public:
    TSWFIntegerList Integers;
    std::vector<uint32_t> UIntegers;
    std::vector<double> Doubles;
    std::vector<std::string> Strings;
    TObjectList<TSWFNameSpaceObject> NameSpaces;
    TObjectList<TSWFIntegerList> NameSpaceSets;
    TObjectList<TSWFBasedMultiNameObject> Multinames;

    int IntCount() const { return Integers.Count(); }
    int UIntCount() const { return int(UIntegers.size()); }
    int DoubleCount() const { return int(Doubles.size()); }
    int StringCount() const { return int(Strings.size()); }
    int NameSpaceCount() const { return NameSpaces.Count(); }
    int NameSpaceSetCount() const { return NameSpaceSets.Count(); }
    int MultinameCount() const { return Multinames.Count(); }

    int32_t GetInt(int Index) const { return Integers.GetItem(Index); }
    uint32_t GetUInt(int Index) const;
    double GetDouble(int Index) const;
    const std::string& GetString(int Index) const;
    TSWFNameSpaceObject& GetNameSpace(int Index) const { return *NameSpaces[Index]; }
    TSWFIntegerList& GetNameSpaceSet(int Index) const { return *NameSpaceSets[Index]; }
    TSWFBasedMultiNameObject& GetMultiname(int Index) const { return *Multinames[Index]; }

    void SetInt(int Index, int32_t Value);
    void SetUInt(int Index, uint32_t Value);
    void SetDouble(int Index, double Value);
    void SetString(int Index, const std::string& Value);
    void SetNameSpace(int Index, uint8_t Kind, int32_t Name);
    void SetNameSpaceSet(int Index, std::unique_ptr<TSWFIntegerList> Value);
    void SetMultiname(int Index, std::unique_ptr<TSWFBasedMultiNameObject> Value);

    void ReadFromStream(TSWFABCReader& Reader);
    void WriteToStream(TBitsEngine& BE) const;
};

class TSWFAS3MethodOptions : public TObject {
public:
    int32_t Val = 0;    // constant index
    uint8_t Kind = 0;   // constant kind
};

// A method signature.
class TSWFAS3Method : public TObject {
public:
    bool HasOptional = false;
    bool HasParamNames = false;
    int32_t Name = 0;   // string index
    bool NeedActivation = false;
    bool NeedArguments = false;
    bool NeedRest = false;
    TObjectList<TSWFAS3MethodOptions> Options;
    TSWFIntegerList ParamNames;   // string indices, one per parameter when HasParamNames
    TSWFIntegerList ParamTypes;   // multiname indices
    int32_t ReturnType = 0;       // multiname index
    bool SetDxns = false;

    // Appends an option and sets HasOptional.
    TSWFAS3MethodOptions& AddOption();
};

class TSWFAS3Methods : public TObjectList<TSWFAS3Method> {
public:
    TSWFAS3Method& AddMethod();
    TSWFAS3Method& GetMethod(int Index) const { return *Items(Index); }
};

class TSWFAS3MetadataItem : public TObject {
public:
    int32_t Key = 0;     // string index
    int32_t Value = 0;   // string index
};

class TSWFAS3MetadataInfo : public TObject {
public:
    TObjectList<TSWFAS3MetadataItem> Items;
    int32_t Name = 0;   // string index
    TSWFAS3MetadataItem& AddItem();
};

class TSWFAS3Metadata : public TObjectList<TSWFAS3MetadataInfo> {
public:
    TSWFAS3MetadataInfo& AddInfo();
    TSWFAS3MetadataInfo& GetInfo(int Index) const { return *Items(Index); }
};

// Trait kinds (bits 3-0 of the kind byte).
constexpr uint8_t ttSlot = 0;
constexpr uint8_t ttMethod = 1;
constexpr uint8_t ttGetter = 2;
constexpr uint8_t ttSetter = 3;
constexpr uint8_t ttClass = 4;
constexpr uint8_t ttFunction = 5;
constexpr uint8_t ttConst = 6;

class TSWFAS3Trait : public TObject {
public:
    int32_t ID = 0;   // slot id or dispatch id
    bool IsFinal = false;
    bool IsOverride = false;
    int32_t Name = 0;         // multiname index
    uint8_t TraitType = 0;
    int32_t SpecID = 0;       // type name, class, function or method index, by trait kind
    int32_t VIndex = 0;       // slots and constants only
    uint8_t VKind = 0;        // slots and constants with VIndex > 0 only

    bool HasMetadata() const { return HasMetadata_; }
    // True gives a new empty list (replacing any list), false drops the list.
    void SetHasMetadata(bool Value);
    // The metadata indices; created on first use, which sets HasMetadata.
    TSWFIntegerList& GetTraitMetadata();
    const TSWFIntegerList* TraitMetadata() const { return TraitMetadata_.get(); }

    // Trait types whose records carry VIndex (and VKind).
    bool HasValue() const { return TraitType == ttSlot || TraitType == ttConst; }

private:
    bool HasMetadata_ = false;
    std::unique_ptr<TSWFIntegerList> TraitMetadata_;
};

class TSWFAS3Traits : public TObject {
public:
    TObjectList<TSWFAS3Trait> Traits;
    TSWFAS3Trait& AddTrait();
    TSWFAS3Trait& GetTrait(int Index) const { return *Traits[Index]; }
};

class TSWFAS3InstanceItem : public TSWFAS3Traits {
public:
    bool ClassFinal = false;
    bool ClassInterface = false;
    bool ClassProtectedNs = false;
    bool ClassSealed = false;
    int32_t Iinit = 0;              // method index
    TSWFIntegerList Interfaces;     // multiname indices
    int32_t Name = 0;               // multiname index
    int32_t ProtectedNs = 0;        // namespace index
    int32_t SuperName = 0;          // multiname index
};

class TSWFAS3Instance : public TObjectList<TSWFAS3InstanceItem> {
public:
    TSWFAS3InstanceItem& AddInstance();
    TSWFAS3InstanceItem& GetInstance(int Index) const { return *Items(Index); }
};

// A class record or a script record.
class TSWFAS3ClassInfo : public TSWFAS3Traits {
public:
    int32_t Init = 0;   // method index
};

class TSWFAS3Classes : public TObjectList<TSWFAS3ClassInfo> {
public:
    TSWFAS3ClassInfo& AddClass();
    TSWFAS3ClassInfo& GetClass(int Index) const { return *Items(Index); }
};

class TSWFAS3Scripts : public TObjectList<TSWFAS3ClassInfo> {
public:
    TSWFAS3ClassInfo& AddScript();
    TSWFAS3ClassInfo& GetScript(int Index) const { return *Items(Index); }
};

class TSWFAS3Exception : public TObject {
public:
    int32_t ExcType = 0;   // multiname index
    int32_t From = 0;      // code offsets
    int32_t Target = 0;
    int32_t VarName = 0;   // multiname index
    int32_t To = 0;
};

class TSWFAS3MethodBodyInfo : public TSWFAS3Traits {
public:
    TBytes Code;
    TObjectList<TSWFAS3Exception> Exceptions;
    int32_t InitScopeDepth = 0;
    int32_t LocalCount = 0;
    int32_t MaxScopeDepth = 0;
    int32_t MaxStack = 0;
    int32_t Method = 0;   // method index

    TSWFAS3Exception& AddException();
    TSWFAS3Exception& GetException(int Index) const { return *Exceptions[Index]; }
};

class TSWFAS3MethodBodies : public TObjectList<TSWFAS3MethodBodyInfo> {
public:
    TSWFAS3MethodBodyInfo& AddBody();
    TSWFAS3MethodBodyInfo& GetBody(int Index) const { return *Items(Index); }
};

// DoABC (82): flags, a name, the version of the block and the block itself, either parsed into
// the model or, without ParseActions, kept as raw bytes that are written back unchanged.
class TSWFDoABC : public TSWFObject {
public:
    TSWFDoABC();

    // The raw block: everything after the low byte of the major version, when not parsed. A tag
    // that holds one writes it in place of the model.
    TBytes Data;
    bool LazyInitialize = false;
    uint16_t MinorVersion = 0;
    uint8_t MajorVersion = 0;   // the low byte; the high byte is written 0
    std::string ABCName;
    // Set by the SWF reader before reading: parse the block (true) or keep it as raw bytes.
    bool ParseActions = false;

    int32_t DataSize() const { return int32_t(Data.size()); }
    TSWFAS3ConstantPool& GetConstantPool() const { return *ConstantPool_; }
    TSWFAS3Methods& GetMethods() const { return *Methods_; }
    TSWFAS3Metadata& GetMetadata() const { return *Metadata_; }
    TSWFAS3Instance& GetInstances() const { return *Instances_; }
    TSWFAS3Classes& GetClasses() const { return *Classes_; }
    TSWFAS3Scripts& GetScripts() const { return *Scripts_; }
    TSWFAS3MethodBodies& GetMethodBodies() const { return *MethodBodies_; }

    // A full copy: the header fields and either the raw block or the whole model.
    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 9; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

    // The block after the low byte of the major version: the raw block when the tag holds one,
    // else the model as written (EWriteError when instances and classes differ in number).
    TBytes GetBlockBytes() const;
    // Parses a block (as GetBlockBytes gives it) into the model, appending to its lists.
    void ReadBlock(std::span<const uint8_t> Block);

private:
    void ResetModel();
    void WriteModel(TBitsEngine& BE) const;

    std::unique_ptr<TSWFAS3ConstantPool> ConstantPool_;
    std::unique_ptr<TSWFAS3Methods> Methods_;
    std::unique_ptr<TSWFAS3Metadata> Metadata_;
    std::unique_ptr<TSWFAS3Instance> Instances_;
    std::unique_ptr<TSWFAS3Classes> Classes_;
    std::unique_ptr<TSWFAS3Scripts> Scripts_;
    std::unique_ptr<TSWFAS3MethodBodies> MethodBodies_;
};
