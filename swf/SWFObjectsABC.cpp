/*
 * Reads and writes the ActionScript bytecode block that a DoABC tag (code 82) carries.
 * TSWFABCReader is a bounds-checked cursor over a byte span that raises EReadError naming the
 * current Section. The constant pool, the section readers in the anonymous namespace and
 * TSWFDoABC::ReadBlock pull the block through it in wire order, and the matching writers emit the
 * same order through TBitsEngine. A TSWFDoABC holds either the raw block in Data or a parsed model
 * (pool, methods, metadata, instances, classes, scripts, method bodies). Writing uses Data when it
 * is not empty and serialises the model otherwise, and Assign copies a model by writing the
 * source's block and reading it back.
 */
#include "swf/SWFObjectsABC.h"

#include <algorithm>
#include <bit>

#include "swf/SWFObjectsData.h"

// ---------------------------------------------------------------------------------------------
// TSWFABCReader

void TSWFABCReader::Fail(const std::string& Message) const {
    // Section tells the message which part was being read; with an empty Section the phrase is
    // left out, and "string pool" gives " in the string pool".
    std::string where = Section.empty() ? "" : " in the " + Section;
    // The message gives the cursor and the block length, e.g. "DoABC: the block ends inside a
    // field in the header (byte 3 of a block of 4)".
    throw EReadError(Format("DoABC: %s%s (byte %d of a block of %d)", Message, where,
                            int64_t(Position_), int64_t(Block_.size())));
}

// Comparing Count with BytesLeft() instead of adding Count to Position_ cannot overflow, so even a
// huge Count fails cleanly.
void TSWFABCReader::Need(size_t Count) const {
    if (Count > BytesLeft()) Fail("the block ends inside a field");
}

// Dividing the bytes left by the smallest item size, instead of multiplying the count, keeps a
// corrupt 64-bit count from overflowing and makes an impossible count fail before any item is
// read. For example, 10 bytes left and 8-byte doubles allow at most 1 double. A MinItemSize of 0
// skips the check.
void TSWFABCReader::CheckCount(uint64_t Count, uint32_t MinItemSize, const char* Items) const {
    if (MinItemSize > 0 && Count > BytesLeft() / MinItemSize)
        Fail(Format("%d %s do not fit in the %d bytes left", int64_t(Count), Items, int64_t(BytesLeft())));
}

uint8_t TSWFABCReader::Byte() {
    Need(1);
    return Block_[Position_++];
}

// Little-endian: the first byte is the low one, so 0x34 0x12 gives 0x1234.
uint16_t TSWFABCReader::Word() {
    Need(2);
    const uint16_t value = uint16_t(Block_[Position_] | Block_[Position_ + 1] << 8);
    Position_ += 2;
    return value;
}

// The eight bytes are put together little-endian into a 64-bit pattern and then reinterpreted as
// an IEEE double, so the result does not depend on the host's byte order.
double TSWFABCReader::Double() {
    Need(8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(Block_[Position_ + i]) << (8 * i);
    Position_ += 8;
    return std::bit_cast<double>(bits);
}

// Up to five groups of seven bits, least significant first; the high bit marks that another
// group follows. Bits beyond 32 are dropped.
uint32_t TSWFABCReader::U30() {
    // Example: bytes 0xE5 0x8E 0x26 give 0x65 + (0x0E << 7) + (0x26 << 14) = 101 + 1792 + 622592 =
    // 624485.
    uint32_t value = 0;
    // After the fifth group the loop stops even if that byte's high bit is set, so no further byte
    // is consumed. The fifth group is shifted by 28, which pushes its top three bits out of the
    // 32-bit value.
    for (int group = 0; group < 5; ++group) {
        const uint8_t byte = Byte();
        value |= uint32_t(byte & 0x7F) << (7 * group);
        if ((byte & 0x80) == 0) break;
    }
    return value;
}

// The length is checked against the bytes left before copying, so the copy stays inside the block.
// The bytes are taken as they are, with no terminator expected.
std::string TSWFABCReader::Chars(uint32_t Count) {
    CheckCount(Count, 1, "string bytes");
    std::string text(reinterpret_cast<const char*>(Block_.data() + Position_), Count);
    Position_ += Count;
    return text;
}

// Same bound as Chars, for a method body's code bytes.
TBytes TSWFABCReader::Bytes(uint32_t Count) {
    CheckCount(Count, 1, "code bytes");
    TBytes bytes(Block_.begin() + std::ptrdiff_t(Position_), Block_.begin() + std::ptrdiff_t(Position_ + Count));
    Position_ += Count;
    return bytes;
}

// Searches only the unread rest for the terminator. An empty name (a zero byte at the cursor)
// gives "" and still advances by one byte.
std::string TSWFABCReader::String() {
    const auto rest = Block_.subspan(Position_);
    const auto zero = std::find(rest.begin(), rest.end(), uint8_t(0));
    if (zero == rest.end()) Fail("a name has no terminating zero byte");
    std::string text(rest.begin(), zero);
    // The +1 steps past the terminating zero, so the next field starts right after it.
    Position_ += text.size() + 1;
    return text;
}

// A u30 count that is checked at once against the bytes left, at MinItemSize bytes per item.
uint32_t TSWFABCReader::Count(uint32_t MinItemSize, const char* Items) {
    const uint32_t count = U30();
    CheckCount(count, MinItemSize, Items);
    return count;
}

// ---------------------------------------------------------------------------------------------
// Lists and pool entries

int32_t TSWFIntegerList::GetItem(int Index) const {
    // Index is checked against the list's bounds before any access; a bad index raises through
    // RaiseListIndexError.
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    return Items_[size_t(Index)];
}

void TSWFIntegerList::SetItem(int Index, int32_t Value) {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    Items_[size_t(Index)] = Value;
}

// Appends to whatever the list already holds. Each entry is at least one u30 byte, hence the
// minimum size of 1.
void TSWFIntegerList::ReadFromStream(TSWFABCReader& Reader) {
    for (uint32_t n = Reader.Count(1, "list entries"); n > 0; --n) Add(Reader.U30Int());
}

// The same shape ReadFromStream takes: the entry count, then each value as an encoded u32.
void TSWFIntegerList::WriteToStream(TBitsEngine& BE) const {
    BE.WriteEncodedU32(uint32_t(Items_.size()));
    for (int32_t value : Items_) BE.WriteEncodedU32(uint32_t(value));
}

// The pool reader has already read the kind byte to choose the class, so reading takes only the
// fields. WriteToStream writes the kind again in front of them.
void TSWFmnQName::ReadFromStream(TSWFABCReader& Reader) {
    NameSpace = Reader.U30Int();
    Name = Reader.U30Int();
}

void TSWFmnQName::WriteToStream(TBitsEngine& BE) const {
    BE.WriteByte(Kind);
    BE.WriteEncodedU32(uint32_t(NameSpace));
    BE.WriteEncodedU32(uint32_t(Name));
}

// Runtime-qualified name: the only field is the name index.
void TSWFmnRTQName::ReadFromStream(TSWFABCReader& Reader) { Name = Reader.U30Int(); }

void TSWFmnRTQName::WriteToStream(TBitsEngine& BE) const {
    BE.WriteByte(Kind);
    BE.WriteEncodedU32(uint32_t(Name));
}

// Wire order is the name index, then the namespace-set index.
void TSWFmnMultiname::ReadFromStream(TSWFABCReader& Reader) {
    Name = Reader.U30Int();
    NameSpaceSET = Reader.U30Int();
}

void TSWFmnMultiname::WriteToStream(TBitsEngine& BE) const {
    BE.WriteByte(Kind);
    BE.WriteEncodedU32(uint32_t(Name));
    BE.WriteEncodedU32(uint32_t(NameSpaceSET));
}

// Only a namespace-set index; the name comes at run time.
void TSWFmnMultinameL::ReadFromStream(TSWFABCReader& Reader) { NameSpaceSET = Reader.U30Int(); }

void TSWFmnMultinameL::WriteToStream(TBitsEngine& BE) const {
    BE.WriteByte(Kind);
    BE.WriteEncodedU32(uint32_t(NameSpaceSET));
}

// These ten kinds are the only ones CreateMultiName has a matching class for.
bool IsKnownMultiNameKind(uint8_t Kind) {
    switch (Kind) {
        case mkQName: case mkQNameA: case mkRTQName: case mkRTQNameA: case mkRTQNameL:
        case mkRTQNameLA: case mkMultiname: case mkMultinameA: case mkMultinameL: case mkMultinameLA:
            return true;
        default:
            return false;
    }
}

// RTQNameL kinds take the base class. The default branch turns every other kind, unknown ones
// included, into TSWFmnMultinameL, which is why the pool reader checks IsKnownMultiNameKind first.
std::unique_ptr<TSWFBasedMultiNameObject> CreateMultiName(uint8_t Kind) {
    switch (Kind) {
        case mkQName: case mkQNameA: return std::make_unique<TSWFmnQName>(Kind);
        case mkMultiname: case mkMultinameA: return std::make_unique<TSWFmnMultiname>(Kind);
        case mkRTQName: case mkRTQNameA: return std::make_unique<TSWFmnRTQName>(Kind);
        case mkRTQNameL: case mkRTQNameLA: return std::make_unique<TSWFBasedMultiNameObject>(Kind);
        default: return std::make_unique<TSWFmnMultinameL>(Kind);
    }
}

// ---------------------------------------------------------------------------------------------
// TSWFAS3ConstantPool

namespace {

// A pool section's count c stands for c - 1 entries (0 also for none).
uint32_t ReadPoolCount(TSWFABCReader& Reader, uint32_t MinItemSize, const char* Items) {
    // For example, a count of 3 gives 2 stored entries, the wire indices 1 and 2; a count of 1 or
    // 0 gives none.
    const uint32_t count = Reader.U30();
    const uint32_t entries = count == 0 ? 0 : count - 1;
    Reader.CheckCount(entries, MinItemSize, Items);
    return entries;
}

// The inverse of ReadPoolCount: 0 entries write 0, and 2 strings write 3, so a read followed by a
// write gives the same count.
void WritePoolCount(TBitsEngine& BE, size_t Entries) {
    BE.WriteEncodedU32(Entries == 0 ? 0 : uint32_t(Entries + 1));
}

// Position -1 appends to the list, any other replaces the entry there.
template <typename Vector, typename Value>
void SetAt(Vector& List, int Index, Value&& NewValue) {
    // -1 appends. Any other negative value or a position past the end raises at the check below.
    if (Index == -1) {
        List.push_back(std::forward<Value>(NewValue));
        return;
    }
    if (Index < 0 || size_t(Index) >= List.size()) RaiseListIndexError(Index);
    List[size_t(Index)] = std::forward<Value>(NewValue);
}

// The new item replaces the old one by a Delete and an Insert at the same index, so the positions
// of the other entries do not change.
template <typename T>
void SetObjectAt(TObjectList<T>& List, int Index, std::unique_ptr<T> Item) {
    if (Index == -1) {
        List.Add(std::move(Item));
        return;
    }
    if (Index < 0 || Index >= List.Count()) RaiseListIndexError(Index);
    List.Delete(Index);
    List.Insert(Index, std::move(Item));
}

}  // namespace

// Index is the position in the stored list. That is one below the pool index the bytecode uses,
// because wire entry 0 is not stored.
uint32_t TSWFAS3ConstantPool::GetUInt(int Index) const {
    if (Index < 0 || Index >= UIntCount()) RaiseListIndexError(Index);
    return UIntegers[size_t(Index)];
}

double TSWFAS3ConstantPool::GetDouble(int Index) const {
    if (Index < 0 || Index >= DoubleCount()) RaiseListIndexError(Index);
    return Doubles[size_t(Index)];
}

const std::string& TSWFAS3ConstantPool::GetString(int Index) const {
    if (Index < 0 || Index >= StringCount()) RaiseListIndexError(Index);
    return Strings[size_t(Index)];
}

// -1 appends; any other index goes through TSWFIntegerList::SetItem and its range check.
void TSWFAS3ConstantPool::SetInt(int Index, int32_t Value) {
    if (Index == -1)
        Integers.Add(Value);
    else
        Integers.SetItem(Index, Value);
}

// Unsigned integers, doubles and strings share the append-or-replace rule of SetAt.
void TSWFAS3ConstantPool::SetUInt(int Index, uint32_t Value) { SetAt(UIntegers, Index, Value); }
void TSWFAS3ConstantPool::SetDouble(int Index, double Value) { SetAt(Doubles, Index, Value); }
void TSWFAS3ConstantPool::SetString(int Index, const std::string& Value) { SetAt(Strings, Index, Value); }

// Each call builds a fresh namespace object that the pool then owns.
void TSWFAS3ConstantPool::SetNameSpace(int Index, uint8_t Kind, int32_t Name) {
    SetObjectAt(NameSpaces, Index, std::make_unique<TSWFNameSpaceObject>(Kind, Name));
}

void TSWFAS3ConstantPool::SetNameSpaceSet(int Index, std::unique_ptr<TSWFIntegerList> Value) {
    SetObjectAt(NameSpaceSets, Index, std::move(Value));
}

void TSWFAS3ConstantPool::SetMultiname(int Index, std::unique_ptr<TSWFBasedMultiNameObject> Value) {
    SetObjectAt(Multinames, Index, std::move(Value));
}

// The high byte of major_version (dropped), then the seven sections, each a u30 count and the
// entries from index 1 on: integers (u30), unsigned integers (u30), doubles (8 bytes), strings (u30
// length and bytes), namespaces (kind byte, u30 name), namespace sets (u30 count, u30 namespaces),
// multinames (kind byte and the kind's fields).
void TSWFAS3ConstantPool::ReadFromStream(TSWFABCReader& Reader) {
    // This byte is read and dropped; WriteToStream always writes 0 in its place, so a nonzero high
    // byte does not survive a round trip.
    Reader.Section = "version";
    Reader.Byte();
    Reader.Section = "integer pool";
    for (uint32_t n = ReadPoolCount(Reader, 1, "integers"); n > 0; --n) Integers.Add(Reader.U30Int());
    Reader.Section = "unsigned integer pool";
    for (uint32_t n = ReadPoolCount(Reader, 1, "unsigned integers"); n > 0; --n) UIntegers.push_back(Reader.U30());
    Reader.Section = "double pool";
    // Doubles are checked at 8 bytes each, because every entry takes exactly eight.
    for (uint32_t n = ReadPoolCount(Reader, 8, "doubles"); n > 0; --n) Doubles.push_back(Reader.Double());
    Reader.Section = "string pool";
    // The u30 length is evaluated as the argument, before Chars copies that many bytes.
    for (uint32_t n = ReadPoolCount(Reader, 1, "strings"); n > 0; --n) Strings.push_back(Reader.Chars(Reader.U30()));
    Reader.Section = "namespace pool";
    // Namespaces need at least 2 bytes each: the kind byte and a one-byte u30 name.
    for (uint32_t n = ReadPoolCount(Reader, 2, "namespaces"); n > 0; --n) {
        // The kind is read in its own statement so that it is taken before the name's u30,
        // whatever the order in which the call's arguments are evaluated.
        const uint8_t kind = Reader.Byte();
        SetNameSpace(-1, kind, Reader.U30Int());
    }
    Reader.Section = "namespace set pool";
    for (uint32_t n = ReadPoolCount(Reader, 1, "namespace sets"); n > 0; --n) {
        auto set = std::make_unique<TSWFIntegerList>();
        set->ReadFromStream(Reader);
        NameSpaceSets.Add(std::move(set));
    }
    Reader.Section = "multiname pool";
    // The kind byte decides which fields follow, so each entry reads its kind first and then lets
    // the created object read the rest.
    for (uint32_t n = ReadPoolCount(Reader, 1, "multinames"); n > 0; --n) {
        const uint8_t kind = Reader.Byte();
        // The fields of an unknown kind are unknown too: guessing would misread the rest.
        if (!IsKnownMultiNameKind(kind)) Reader.Fail("unknown multiname kind 0x" + IntToHex(int32_t(kind), 2));
        auto name = CreateMultiName(kind);
        name->ReadFromStream(Reader);
        Multinames.Add(std::move(name));
    }
}

// Writes the sections in the order ReadFromStream reads them. The leading 0 stands for the high
// byte of major_version.
void TSWFAS3ConstantPool::WriteToStream(TBitsEngine& BE) const {
    BE.WriteByte(0);
    WritePoolCount(BE, size_t(Integers.Count()));
    for (int32_t value : Integers) BE.WriteEncodedU32(uint32_t(value));
    WritePoolCount(BE, UIntegers.size());
    for (uint32_t value : UIntegers) BE.WriteEncodedU32(value);
    WritePoolCount(BE, Doubles.size());
    for (double value : Doubles) BE.WriteDouble(value);
    WritePoolCount(BE, Strings.size());
    for (const std::string& text : Strings) BE.WriteU30String(text);
    WritePoolCount(BE, size_t(NameSpaces.Count()));
    // A namespace is written as its kind byte and then its name index, as the reader expects.
    for (const TSWFNameSpaceObject* ns : NameSpaces) {
        BE.WriteByte(ns->Kind);
        BE.WriteEncodedU32(uint32_t(ns->Name));
    }
    WritePoolCount(BE, size_t(NameSpaceSets.Count()));
    for (const TSWFIntegerList* set : NameSpaceSets) set->WriteToStream(BE);
    WritePoolCount(BE, size_t(Multinames.Count()));
    for (const TSWFBasedMultiNameObject* name : Multinames) name->WriteToStream(BE);
}

// ---------------------------------------------------------------------------------------------
// Records and their lists

TSWFAS3MethodOptions& TSWFAS3Method::AddOption() {
    // Setting HasOptional makes WriteMethods emit the option list, even while the list holds only
    // this one option.
    HasOptional = true;
    Options.Add(std::make_unique<TSWFAS3MethodOptions>());
    return *Options.Last();
}

// Appends a default record and returns it, so the caller fills it in place. AddInfo, AddItem,
// AddTrait, AddInstance, AddClass, AddScript, AddException and AddBody follow the same pattern.
TSWFAS3Method& TSWFAS3Methods::AddMethod() {
    Add(std::make_unique<TSWFAS3Method>());
    return *Last();
}

TSWFAS3MetadataItem& TSWFAS3MetadataInfo::AddItem() {
    Items.Add(std::make_unique<TSWFAS3MetadataItem>());
    return *Items.Last();
}

TSWFAS3MetadataInfo& TSWFAS3Metadata::AddInfo() {
    Add(std::make_unique<TSWFAS3MetadataInfo>());
    return *Last();
}

// True replaces any existing list with an empty one, and false discards it, so the flag and the
// list agree.
void TSWFAS3Trait::SetHasMetadata(bool Value) {
    HasMetadata_ = Value;
    if (Value)
        TraitMetadata_ = std::make_unique<TSWFIntegerList>();
    else
        TraitMetadata_.reset();
}

// The list is created on first use and the flag is set, so merely asking for the list makes the
// trait write a metadata section.
TSWFIntegerList& TSWFAS3Trait::GetTraitMetadata() {
    if (!TraitMetadata_) TraitMetadata_ = std::make_unique<TSWFIntegerList>();
    HasMetadata_ = true;
    return *TraitMetadata_;
}

TSWFAS3Trait& TSWFAS3Traits::AddTrait() {
    Traits.Add(std::make_unique<TSWFAS3Trait>());
    return *Traits.Last();
}

TSWFAS3InstanceItem& TSWFAS3Instance::AddInstance() {
    Add(std::make_unique<TSWFAS3InstanceItem>());
    return *Last();
}

TSWFAS3ClassInfo& TSWFAS3Classes::AddClass() {
    Add(std::make_unique<TSWFAS3ClassInfo>());
    return *Last();
}

TSWFAS3ClassInfo& TSWFAS3Scripts::AddScript() {
    Add(std::make_unique<TSWFAS3ClassInfo>());
    return *Last();
}

TSWFAS3Exception& TSWFAS3MethodBodyInfo::AddException() {
    Exceptions.Add(std::make_unique<TSWFAS3Exception>());
    return *Exceptions.Last();
}

TSWFAS3MethodBodyInfo& TSWFAS3MethodBodies::AddBody() {
    Add(std::make_unique<TSWFAS3MethodBodyInfo>());
    return *Last();
}

// ---------------------------------------------------------------------------------------------
// Readers and writers of the block's sections, in wire order

namespace {

// Method flag bits.
constexpr uint8_t mfNeedArguments = 0x01;
// Only these six flag bits are read into the method's fields and written back.
constexpr uint8_t mfNeedActivation = 0x02;
constexpr uint8_t mfNeedRest = 0x04;
constexpr uint8_t mfHasOptional = 0x08;
constexpr uint8_t mfSetDxns = 0x20;
constexpr uint8_t mfHasParamNames = 0x80;

// Instance flag bits.
constexpr uint8_t ifSealed = 0x01;
constexpr uint8_t ifFinal = 0x02;
constexpr uint8_t ifInterface = 0x04;
constexpr uint8_t ifProtectedNs = 0x08;

// Trait kind byte: the type in bits 3-0, then the attribute bits.
constexpr uint8_t tfFinal = 0x10;
constexpr uint8_t tfOverride = 0x20;
constexpr uint8_t tfMetadata = 0x40;

// Smallest records, for checking counts against the bytes left: a method is at least its param
// count, return type, name and flags; an instance its name, super name, flags, interface count,
// initialiser and trait count, a class its initialiser and trait count; a method body its five
// numbers, code length, exception count and trait count.
constexpr uint32_t MinMethodSize = 4;
// An instance takes at least 6 one-byte fields and a class at least 2; every class has one record
// of each, so a class needs 8 bytes.
constexpr uint32_t MinClassSize = 6 + 2;
constexpr uint32_t MinScriptSize = 2;
constexpr uint32_t MinBodySize = 8;
// A trait needs at least its name, kind byte, ID and SpecID, one byte each.
constexpr uint32_t MinTraitSize = 4;

// u30 count; per trait: u30 Name; kind byte; u30 ID; u30 SpecID; for slots and constants u30
// VIndex and, when VIndex > 0, the VKind byte; with the metadata bit a u30 count and indices.
void ReadTraits(TSWFABCReader& Reader, TSWFAS3Traits& Owner) {
    for (uint32_t n = Reader.Count(MinTraitSize, "traits"); n > 0; --n) {
        TSWFAS3Trait& trait = Owner.AddTrait();
        trait.Name = Reader.U30Int();
        const uint8_t kind = Reader.Byte();
        // The low nibble is the trait type; the high bits are attributes and are decoded
        // separately.
        trait.TraitType = kind & 0x0F;
        trait.IsFinal = (kind & tfFinal) != 0;
        trait.IsOverride = (kind & tfOverride) != 0;
        trait.ID = Reader.U30Int();
        trait.SpecID = Reader.U30Int();
        // Only kinds for which HasValue holds carry a VIndex. The VKind byte exists only when
        // VIndex is greater than 0, so index 0 has no kind.
        if (trait.HasValue()) {
            trait.VIndex = Reader.U30Int();
            if (trait.VIndex > 0) trait.VKind = Reader.Byte();
        }
        // GetTraitMetadata creates the list and sets HasMetadata, so the writer sets the metadata
        // bit again.
        if ((kind & tfMetadata) != 0) trait.GetTraitMetadata().ReadFromStream(Reader);
    }
}

void WriteTraits(TBitsEngine& BE, const TSWFAS3Traits& Owner) {
    BE.WriteEncodedU32(uint32_t(Owner.Traits.Count()));
    for (const TSWFAS3Trait* trait : Owner.Traits) {
        BE.WriteEncodedU32(uint32_t(trait->Name));
        // Masking the type to four bits keeps it from overwriting the attribute bits ORed in next.
        uint8_t kind = trait->TraitType & 0x0F;
        if (trait->IsFinal) kind |= tfFinal;
        if (trait->IsOverride) kind |= tfOverride;
        if (trait->HasMetadata()) kind |= tfMetadata;
        BE.WriteByte(kind);
        BE.WriteEncodedU32(uint32_t(trait->ID));
        BE.WriteEncodedU32(uint32_t(trait->SpecID));
        if (trait->HasValue()) {
            BE.WriteEncodedU32(uint32_t(trait->VIndex));
            if (trait->VIndex > 0) BE.WriteByte(trait->VKind);
        }
        // If the flag is set with no list, a zero count is written so the bit still has its count
        // after it.
        if (trait->HasMetadata()) {
            if (trait->TraitMetadata())
                trait->TraitMetadata()->WriteToStream(BE);
            else
                BE.WriteEncodedU32(0);
        }
    }
}

// u30 count; per method: u30 param count, u30 return type, the param types, u30 name, flags,
// the options (u30 count, u30 value and kind byte each) with HasOptional, the param names with
// HasParamNames.
void ReadMethods(TSWFABCReader& Reader, TSWFAS3Methods& Methods) {
    Reader.Section = "method signatures";
    for (uint32_t n = Reader.Count(MinMethodSize, "methods"); n > 0; --n) {
        TSWFAS3Method& method = Methods.AddMethod();
        // The parameter count is read before the return type and is kept for the names at the end,
        // which come one per parameter.
        const uint32_t paramCount = Reader.Count(1, "parameters");
        method.ReturnType = Reader.U30Int();
        for (uint32_t i = 0; i < paramCount; ++i) method.ParamTypes.Add(Reader.U30Int());
        method.Name = Reader.U30Int();
        const uint8_t flags = Reader.Byte();
        method.NeedArguments = (flags & mfNeedArguments) != 0;
        method.NeedActivation = (flags & mfNeedActivation) != 0;
        method.NeedRest = (flags & mfNeedRest) != 0;
        method.HasOptional = (flags & mfHasOptional) != 0;
        method.SetDxns = (flags & mfSetDxns) != 0;
        method.HasParamNames = (flags & mfHasParamNames) != 0;
        // Options exist only with the HasOptional bit; each takes at least a one-byte u30 value
        // and the kind byte.
        if (method.HasOptional) {
            for (uint32_t options = Reader.Count(2, "options"); options > 0; --options) {
                TSWFAS3MethodOptions& option = method.AddOption();
                option.Val = Reader.U30Int();
                option.Kind = Reader.Byte();
            }
        }
        if (method.HasParamNames)
            for (uint32_t i = 0; i < paramCount; ++i) method.ParamNames.Add(Reader.U30Int());
    }
}

void WriteMethods(TBitsEngine& BE, const TSWFAS3Methods& Methods) {
    BE.WriteEncodedU32(uint32_t(Methods.Count()));
    for (const TSWFAS3Method* method : Methods) {
        // The parameter count written is the size of ParamTypes, which also decides how many names
        // follow.
        BE.WriteEncodedU32(uint32_t(method->ParamTypes.Count()));
        BE.WriteEncodedU32(uint32_t(method->ReturnType));
        for (int32_t type : method->ParamTypes) BE.WriteEncodedU32(uint32_t(type));
        BE.WriteEncodedU32(uint32_t(method->Name));
        uint8_t flags = 0;
        if (method->NeedArguments) flags |= mfNeedArguments;
        if (method->NeedActivation) flags |= mfNeedActivation;
        if (method->NeedRest) flags |= mfNeedRest;
        if (method->HasOptional) flags |= mfHasOptional;
        if (method->SetDxns) flags |= mfSetDxns;
        if (method->HasParamNames) flags |= mfHasParamNames;
        BE.WriteByte(flags);
        if (method->HasOptional) {
            // With HasOptional set, the option count is written even when the list is empty, so it
            // may be 0.
            BE.WriteEncodedU32(uint32_t(method->Options.Count()));
            for (const TSWFAS3MethodOptions* option : method->Options) {
                BE.WriteEncodedU32(uint32_t(option->Val));
                BE.WriteByte(option->Kind);
            }
        }
        // One name per parameter; a list shorter than the parameters gives 0 (no name) for the rest.
        if (method->HasParamNames)
            for (int i = 0; i < method->ParamTypes.Count(); ++i)
                BE.WriteEncodedU32(uint32_t(i < method->ParamNames.Count() ? method->ParamNames.GetItem(i) : 0));
    }
}

// u30 count; per record: u30 name, u30 item count, per item u30 key and u30 value.
void ReadMetadata(TSWFABCReader& Reader, TSWFAS3Metadata& Metadata) {
    Reader.Section = "metadata";
    // A record and an item each take at least two one-byte u30 values.
    for (uint32_t n = Reader.Count(2, "metadata records"); n > 0; --n) {
        TSWFAS3MetadataInfo& info = Metadata.AddInfo();
        info.Name = Reader.U30Int();
        for (uint32_t items = Reader.Count(2, "metadata items"); items > 0; --items) {
            TSWFAS3MetadataItem& item = info.AddItem();
            item.Key = Reader.U30Int();
            item.Value = Reader.U30Int();
        }
    }
}

void WriteMetadata(TBitsEngine& BE, const TSWFAS3Metadata& Metadata) {
    BE.WriteEncodedU32(uint32_t(Metadata.Count()));
    for (const TSWFAS3MetadataInfo* info : Metadata) {
        BE.WriteEncodedU32(uint32_t(info->Name));
        BE.WriteEncodedU32(uint32_t(info->Items.Count()));
        for (const TSWFAS3MetadataItem* item : info->Items) {
            BE.WriteEncodedU32(uint32_t(item->Key));
            BE.WriteEncodedU32(uint32_t(item->Value));
        }
    }
}

// u30 name, u30 super name, flags, u30 protected namespace with its flag, u30 interface count and
// interfaces, u30 initialiser, traits.
void ReadInstance(TSWFABCReader& Reader, TSWFAS3InstanceItem& Instance) {
    Instance.Name = Reader.U30Int();
    Instance.SuperName = Reader.U30Int();
    const uint8_t flags = Reader.Byte();
    Instance.ClassSealed = (flags & ifSealed) != 0;
    Instance.ClassFinal = (flags & ifFinal) != 0;
    Instance.ClassInterface = (flags & ifInterface) != 0;
    Instance.ClassProtectedNs = (flags & ifProtectedNs) != 0;
    // The protected namespace is on the wire only when its flag bit is set; WriteInstance keeps
    // the same rule.
    if (Instance.ClassProtectedNs) Instance.ProtectedNs = Reader.U30Int();
    // The interfaces are a u30 count followed by u30 multiname indices, read by TSWFIntegerList.
    Instance.Interfaces.ReadFromStream(Reader);
    Instance.Iinit = Reader.U30Int();
    ReadTraits(Reader, Instance);
}

void WriteInstance(TBitsEngine& BE, const TSWFAS3InstanceItem& Instance) {
    BE.WriteEncodedU32(uint32_t(Instance.Name));
    BE.WriteEncodedU32(uint32_t(Instance.SuperName));
    uint8_t flags = 0;
    if (Instance.ClassSealed) flags |= ifSealed;
    if (Instance.ClassFinal) flags |= ifFinal;
    if (Instance.ClassInterface) flags |= ifInterface;
    if (Instance.ClassProtectedNs) flags |= ifProtectedNs;
    BE.WriteByte(flags);
    if (Instance.ClassProtectedNs) BE.WriteEncodedU32(uint32_t(Instance.ProtectedNs));
    Instance.Interfaces.WriteToStream(BE);
    BE.WriteEncodedU32(uint32_t(Instance.Iinit));
    WriteTraits(BE, Instance);
}

// Class and script records: u30 initialiser, traits.
void ReadClassInfo(TSWFABCReader& Reader, TSWFAS3ClassInfo& Info) {
    // Classes and scripts share this record layout, so scripts reuse TSWFAS3ClassInfo.
    Info.Init = Reader.U30Int();
    ReadTraits(Reader, Info);
}

void WriteClassInfo(TBitsEngine& BE, const TSWFAS3ClassInfo& Info) {
    BE.WriteEncodedU32(uint32_t(Info.Init));
    WriteTraits(BE, Info);
}

// u30 method, max stack, local count, init scope depth, max scope depth; u30 code length and the
// code; u30 exception count and per exception u30 from, to, target, type, variable name; traits.
void ReadMethodBody(TSWFABCReader& Reader, TSWFAS3MethodBodyInfo& Body) {
    Body.Method = Reader.U30Int();
    Body.MaxStack = Reader.U30Int();
    Body.LocalCount = Reader.U30Int();
    Body.InitScopeDepth = Reader.U30Int();
    Body.MaxScopeDepth = Reader.U30Int();
    // The length is read as a plain u30, and Bytes checks it against the bytes left before copying
    // the code.
    Body.Code = Reader.Bytes(Reader.U30());
    // Each exception is five u30 fields, at least 5 bytes.
    for (uint32_t n = Reader.Count(5, "exceptions"); n > 0; --n) {
        TSWFAS3Exception& exception = Body.AddException();
        exception.From = Reader.U30Int();
        exception.To = Reader.U30Int();
        exception.Target = Reader.U30Int();
        exception.ExcType = Reader.U30Int();
        exception.VarName = Reader.U30Int();
    }
    ReadTraits(Reader, Body);
}

void WriteMethodBody(TBitsEngine& BE, const TSWFAS3MethodBodyInfo& Body) {
    BE.WriteEncodedU32(uint32_t(Body.Method));
    BE.WriteEncodedU32(uint32_t(Body.MaxStack));
    BE.WriteEncodedU32(uint32_t(Body.LocalCount));
    BE.WriteEncodedU32(uint32_t(Body.InitScopeDepth));
    BE.WriteEncodedU32(uint32_t(Body.MaxScopeDepth));
    BE.WriteEncodedU32(uint32_t(Body.Code.size()));
    // The length is always written; the bytes are written only when there are some.
    if (!Body.Code.empty()) BE.WriteChars(Body.Code.data(), int32_t(Body.Code.size()));
    BE.WriteEncodedU32(uint32_t(Body.Exceptions.Count()));
    for (const TSWFAS3Exception* exception : Body.Exceptions) {
        BE.WriteEncodedU32(uint32_t(exception->From));
        BE.WriteEncodedU32(uint32_t(exception->To));
        BE.WriteEncodedU32(uint32_t(exception->Target));
        BE.WriteEncodedU32(uint32_t(exception->ExcType));
        BE.WriteEncodedU32(uint32_t(exception->VarName));
    }
    WriteTraits(BE, Body);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSWFDoABC

TSWFDoABC::TSWFDoABC() : TSWFObject(82) { ResetModel(); }

// Every part is replaced by an empty one, and their old contents are dropped. The constructor and
// Assign rely on this before anything is read in.
void TSWFDoABC::ResetModel() {
    ConstantPool_ = std::make_unique<TSWFAS3ConstantPool>();
    Methods_ = std::make_unique<TSWFAS3Methods>();
    Metadata_ = std::make_unique<TSWFAS3Metadata>();
    Instances_ = std::make_unique<TSWFAS3Instance>();
    Classes_ = std::make_unique<TSWFAS3Classes>();
    Scripts_ = std::make_unique<TSWFAS3Scripts>();
    MethodBodies_ = std::make_unique<TSWFAS3MethodBodies>();
}

void TSWFDoABC::Assign(const TBasedSWFObject& Source) {
    // The base class copies BodySize first, as every tag class does.
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDoABC>(Source);
    // Returning here on self-assignment keeps ResetModel from wiping the model before it could be
    // read back.
    if (&source == this) return;
    LazyInitialize = source.LazyInitialize;
    MinorVersion = source.MinorVersion;
    MajorVersion = source.MajorVersion;
    ABCName = source.ABCName;
    ParseActions = source.ParseActions;
    Data = source.Data;
    // The model is copied through its wire form, which holds every field the tag writes.
    ResetModel();
    // When Data holds bytes the model stays empty, because writing uses Data. Otherwise the
    // source's model is serialised and parsed into this one; a source with unequal instance and
    // class counts raises EWriteError here.
    if (Data.empty()) ReadBlock(source.GetBlockBytes());
}

// Flags UI32 (bit 0 LazyInitialize), the name zero-terminated, minor_version UI16, the low byte of
// major_version; then the block, which begins with the high byte of major_version.
void TSWFDoABC::ReadFromStream(TBitsEngine& BE) {
    // The body is read as whole bytes, so any pending bit position is dropped first.
    BE.FlushBits(false);
    const TBytes body = ReadDataBlock(BE, BodySize);
    TSWFABCReader reader(body);
    reader.Section = "header";
    const uint8_t flags = reader.Byte();
    // Flags is a UI32, but only bit 0 of its first byte is kept; the other three bytes are read
    // and dropped.
    reader.Byte();
    reader.Word();
    LazyInitialize = (flags & 0x01) != 0;
    ABCName = reader.String();
    MinorVersion = reader.Word();
    // Only the low byte of major_version lies in the header; its high byte begins the block.
    MajorVersion = reader.Byte();
    // The block must hold at least the high byte of major_version, so an empty block is rejected.
    if (reader.BytesLeft() == 0) reader.Fail("the body ends after the version");
    const auto block = std::span<const uint8_t>(body).subspan(reader.Position());
    // With ParseActions the block becomes the model, and a malformed block raises EReadError;
    // otherwise its bytes are kept unchanged in Data.
    if (ParseActions)
        ReadBlock(block);
    else
        Data.assign(block.begin(), block.end());
}

// The flags are written as one byte holding bit 0 and three zero bytes, the UI32 layout the reader
// expects.
void TSWFDoABC::WriteTagBody(TBitsEngine& BE) {
    BE.WriteByte(LazyInitialize ? 1 : 0);
    BE.WriteByte(0);
    BE.WriteWord(0);
    BE.WriteString(ABCName);
    BE.WriteWord(MinorVersion);
    BE.WriteByte(MajorVersion);
    // While Data holds bytes they are written unchanged, and any changes to the model are ignored.
    if (!Data.empty())
        BE.WriteChars(Data.data(), DataSize());
    else
        WriteModel(BE);
}

// Appends to the model's lists, so it expects them empty, as ResetModel leaves them.
void TSWFDoABC::ReadBlock(std::span<const uint8_t> Block) {
    TSWFABCReader reader(Block);
    ConstantPool_->ReadFromStream(reader);
    ReadMethods(reader, *Methods_);
    ReadMetadata(reader, *Metadata_);
    reader.Section = "instances";
    // Every class has an instance record and a class record, in two runs of the same length.
    const uint32_t classCount = reader.Count(MinClassSize, "classes");
    for (uint32_t i = 0; i < classCount; ++i) ReadInstance(reader, Instances_->AddInstance());
    reader.Section = "classes";
    for (uint32_t i = 0; i < classCount; ++i) ReadClassInfo(reader, Classes_->AddClass());
    reader.Section = "scripts";
    for (uint32_t n = reader.Count(MinScriptSize, "scripts"); n > 0; --n) ReadClassInfo(reader, Scripts_->AddScript());
    reader.Section = "method bodies";
    for (uint32_t n = reader.Count(MinBodySize, "method bodies"); n > 0; --n)
        ReadMethodBody(reader, MethodBodies_->AddBody());
    // Bytes the model cannot hold would be lost on writing; such a block stays a raw tag.
    reader.Section.clear();
    // Any bytes left over after the method bodies raise EReadError here instead of being ignored.
    if (reader.BytesLeft() != 0)
        reader.Fail(Format("%d bytes follow the method bodies", int64_t(reader.BytesLeft())));
}

void TSWFDoABC::WriteModel(TBitsEngine& BE) const {
    // Only one class count is written for both runs, so unequal lists are refused before anything
    // is written.
    if (Instances_->Count() != Classes_->Count())
        throw EWriteError(Format("DoABC: %d instance records for %d class records; each class needs one of each",
                                 Instances_->Count(), Classes_->Count()));
    ConstantPool_->WriteToStream(BE);
    WriteMethods(BE, *Methods_);
    WriteMetadata(BE, *Metadata_);
    // The class count written here is followed by all the instance records and then all the class
    // records.
    BE.WriteEncodedU32(uint32_t(Classes_->Count()));
    for (const TSWFAS3InstanceItem* instance : *Instances_) WriteInstance(BE, *instance);
    for (const TSWFAS3ClassInfo* info : *Classes_) WriteClassInfo(BE, *info);
    BE.WriteEncodedU32(uint32_t(Scripts_->Count()));
    for (const TSWFAS3ClassInfo* info : *Scripts_) WriteClassInfo(BE, *info);
    BE.WriteEncodedU32(uint32_t(MethodBodies_->Count()));
    for (const TSWFAS3MethodBodyInfo* body : *MethodBodies_) WriteMethodBody(BE, *body);
}

// Returns Data when it holds bytes; otherwise the model is written to a memory stream. In both
// cases the result starts with the high byte of major_version.
TBytes TSWFDoABC::GetBlockBytes() const {
    if (!Data.empty()) return Data;
    TMemoryStream stream;
    TBitsEngine engine(stream);
    WriteModel(engine);
    return TBytes(stream.Memory(), stream.Memory() + stream.Size());
}
