// The form reader and writer. Each value type's reading and writing sit side by side.
#include "Filer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <unordered_set>

#include "ClassRegistry.h"
#include "TypInfo.h"

namespace {

// Components held inside components deeper than this are refused, so that a hostile stream
// cannot exhaust the stack; and a stream may make this many components at most, so that a small
// file cannot take memory and time without bound (forms hold a few hundred).
constexpr int kMaxFilerNesting = 200;
// ReadComponent checks this against the loaded list's count before each component, so the root and
// every component still listed count toward it.
constexpr size_t kMaxFilerComponents = 4096;

// Being noreturn lets the switch-based readers below end in a default case without a return
// statement.
[[noreturn]] void RaiseInvalidPropertyValue() {
    throw EReadError(SInvalidPropertyValue);
}

}  // namespace

// The components read so far, in order. It hears when one of them is freed (with a parent whose
// reading failed, or by another's Loaded) and forgets it.
class TFilerLoadedList : public TComponent {
public:
    // Counts members still listed: a component freed while listed is subtracted, though its slot
    // in items_ stays as nullptr.
    size_t Count() const { return count_; }
    void Add(TComponent* component) {
        // A component added twice keeps its first place and is told Loaded once.
        if (!members_.insert(component).second) return;
        items_.push_back(component);
        ++count_;
        // Asks to hear when the component is freed, which reaches Notification below.
        FreeNotification(component);
    }
    // Tells every listed component Loaded, in the order read. With quiet, errors of Loaded are
    // ignored; otherwise the first is raised once every component has been told. The list is
    // spent afterwards: its owner frees it, which drops the notification links in one pass.
    void LoadedAll(bool quiet) {
        std::exception_ptr firstError;
        for (size_t i = 0; i < items_.size(); ++i) {
            TComponent* component = items_[i];
            // A slot is null when its component was freed after it was listed.
            if (!component) continue;
            try {
                component->Loaded();
            } catch (...) {
                // Only the first error is kept; later ones are dropped so that every remaining
                // component is still told Loaded.
                if (!quiet && !firstError) firstError = std::current_exception();
            }
        }
        // Raised only after the loop, so one failing Loaded does not leave later components in the
        // loading state.
        if (firstError) std::rethrow_exception(firstError);
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        // Only a removal of a listed component goes on; erase returns 0 for any other component,
        // such as one already forgotten.
        if (operation != TOperation::opRemove || !members_.erase(component)) return;
        // The slot is nulled rather than erased so that the indices of a running LoadedAll stay
        // valid when a Loaded frees another component.
        std::replace(items_.begin(), items_.end(), component, static_cast<TComponent*>(nullptr));
        --count_;
    }

private:
    std::vector<TComponent*> items_;
    std::unordered_set<TComponent*> members_;
    size_t count_ = 0;
};

// The reader starts with no loaded list; ReadRootComponent makes one for each read.
TReader::TReader(TStream& stream) : TFiler(stream) {}

// Defaulted here, where TFilerLoadedList is complete, because the unique_ptr member needs the full
// type to delete it.
TReader::~TReader() = default;

// ---------------------------------------------------------------------------------------------
// Little-endian numbers and the length checks

template <typename T>
T TReader::ReadLE() {
    uint8_t bytes[sizeof(T)];
    stream_.ReadBuffer(bytes, sizeof(T));
    uint64_t value = 0;
    // Byte i is shifted into bits 8*i, so the value comes out the same on any host byte order.
    for (size_t i = 0; i < sizeof(T); ++i) value |= uint64_t(bytes[i]) << (8 * i);
    // Narrowing keeps the low bits, so signed types get their sign back: one byte 0xFF read as
    // int8_t gives -1.
    return static_cast<T>(value);
}

template <typename T>
void TWriter::WriteLE(T value) {
    uint8_t bytes[sizeof(T)];
    // A negative value is sign-extended, so its low bytes are its two's complement: int16_t -2 is
    // written FE FF.
    const auto bits = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(bits >> (8 * i));
    stream_.WriteBuffer(bytes, sizeof(T));
}

void TReader::CheckRemaining(int64_t count) {
    // A negative count, or one beyond the bytes left, is refused before any buffer of that size is
    // made, so a forged length cannot allocate without bound.
    if (count < 0 || count > stream_.Size() - stream_.Position()) throw EReadError(SInvalidStreamFormat);
}

// ---------------------------------------------------------------------------------------------
// Signature and names

void TReader::ReadSignature() {
    char signature[4];
    // Read rather than ReadBuffer, so a stream shorter than four bytes gives the format error too.
    if (stream_.Read(signature, 4) != 4 || std::memcmp(signature, FilerSignature, 4) != 0)
        throw EReadError(SInvalidStreamFormat);
}

void TWriter::WriteSignature() {
    stream_.WriteBuffer(FilerSignature, 4);
}

std::string TReader::ReadStr() {
    // The length byte caps the name at 255 bytes, so no remaining-size check is needed before the
    // allocation.
    const uint8_t length = ReadLE<uint8_t>();
    std::string result(length, '\0');
    stream_.ReadBuffer(result.data(), length);
    return result;
}

void TWriter::WriteStr(const std::string& value) {
    // Only the first 32 characters of the name go into the message.
    if (value.size() > 255) throw EWriteError(Format("Name too long to store: %s", value.substr(0, 32)));
    WriteLE<uint8_t>(uint8_t(value.size()));
    stream_.WriteBuffer(value.data(), int64_t(value.size()));
}

void TWriter::WritePropName(const std::string& name) {
    // Inside a sub-object the path prefix makes "Items." plus "Strings" into "Items.Strings",
    // which ReadProperty splits at the dots.
    WriteStr(propPath_ + name);
}

// ---------------------------------------------------------------------------------------------
// Values

TValueType TReader::ReadValue() {
    return static_cast<TValueType>(ReadLE<uint8_t>());
}

void TWriter::WriteValue(TValueType type) {
    WriteLE<uint8_t>(static_cast<uint8_t>(type));
}

TValueType TReader::NextValue() {
    const TValueType result = ReadValue();
    // Peeks by stepping back over the type byte, so the stream must be seekable.
    stream_.Seek(-1, TSeekOrigin::soCurrent);
    return result;
}

void TReader::ReadListBegin() {
    if (ReadValue() != TValueType::vaList) RaiseInvalidPropertyValue();
}

void TWriter::WriteListBegin() {
    WriteValue(TValueType::vaList);
}

void TReader::ReadListEnd() {
    if (ReadValue() != TValueType::vaNull) RaiseInvalidPropertyValue();
}

void TWriter::WriteListEnd() {
    WriteValue(TValueType::vaNull);
}

// Each width is sign-extended to int64_t by ReadLE's signed type.
int64_t TReader::ReadInteger() {
    switch (ReadValue()) {
    case TValueType::vaInt8: return ReadLE<int8_t>();
    case TValueType::vaInt16: return ReadLE<int16_t>();
    case TValueType::vaInt32: return ReadLE<int32_t>();
    case TValueType::vaInt64: return ReadLE<int64_t>();
    default: RaiseInvalidPropertyValue();
    }
}

void TWriter::WriteInteger(int64_t value) {
    // Picks the smallest width: 100 takes 2 bytes (type and int8), 200 or -129 take 3 (vaInt16),
    // 40000 takes 5 (vaInt32).
    if (value >= -128 && value <= 127) {
        WriteValue(TValueType::vaInt8);
        WriteLE<int8_t>(int8_t(value));
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(TValueType::vaInt16);
        WriteLE<int16_t>(int16_t(value));
    } else if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        WriteValue(TValueType::vaInt32);
        WriteLE<int32_t>(int32_t(value));
    } else {
        WriteValue(TValueType::vaInt64);
        WriteLE<int64_t>(value);
    }
}

bool TReader::ReadBoolean() {
    switch (ReadValue()) {
    case TValueType::vaTrue: return true;
    case TValueType::vaFalse: return false;
    default: RaiseInvalidPropertyValue();
    }
}

void TWriter::WriteBoolean(bool value) {
    WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

std::string TReader::ReadIdent() {
    // The four no-data value types that WriteIdent uses for these names come back spelled as here.
    switch (ReadValue()) {
    case TValueType::vaIdent: return ReadStr();
    case TValueType::vaFalse: return "False";
    case TValueType::vaTrue: return "True";
    case TValueType::vaNil: return "nil";
    case TValueType::vaNull: return "Null";
    default: RaiseInvalidPropertyValue();
    }
}

void TWriter::WriteIdent(const std::string& ident) {
    // These four names are stored as bare value types, with no string after them.
    if (SameText(ident, "False")) WriteValue(TValueType::vaFalse);
    else if (SameText(ident, "True")) WriteValue(TValueType::vaTrue);
    else if (SameText(ident, "nil")) WriteValue(TValueType::vaNil);
    else if (SameText(ident, "Null")) WriteValue(TValueType::vaNull);
    else {
        WriteValue(TValueType::vaIdent);
        WriteStr(ident);
    }
}

std::string TReader::ReadString() {
    const TValueType type = ReadValue();
    int64_t length = 0;
    switch (type) {
    case TValueType::vaString: length = ReadLE<uint8_t>(); break;
    case TValueType::vaLString:
    case TValueType::vaUTF8String: length = ReadLE<int32_t>(); break;
    case TValueType::vaWString:
        // Steps back over the type byte so that ReadWideString reads the value from its start.
        stream_.Seek(-1, TSeekOrigin::soCurrent);
        return UTF8Encode(ReadWideString());
    default: RaiseInvalidPropertyValue();
    }
    // An int32 length read from the stream may be negative or forged; it is checked against the
    // bytes left first.
    CheckRemaining(length);
    std::string result(size_t(length), '\0');
    stream_.ReadBuffer(result.data(), length);
    return result;
}

void TWriter::WriteString(const std::string& value) {
    // 255 bytes still fit vaString with its length byte; 256 switches to vaLString with an int32
    // length.
    if (value.size() <= 255) {
        WriteValue(TValueType::vaString);
        WriteLE<uint8_t>(uint8_t(value.size()));
    } else {
        if (value.size() > size_t(std::numeric_limits<int32_t>::max())) throw EWriteError("String too long to store");
        WriteValue(TValueType::vaLString);
        WriteLE<int32_t>(int32_t(value.size()));
    }
    stream_.WriteBuffer(value.data(), int64_t(value.size()));
}

void TWriter::WriteUTF8String(const std::string& value) {
    // Always vaUTF8String with an int32 length, however short the text.
    if (value.size() > size_t(std::numeric_limits<int32_t>::max())) throw EWriteError("String too long to store");
    WriteValue(TValueType::vaUTF8String);
    WriteLE<int32_t>(int32_t(value.size()));
    stream_.WriteBuffer(value.data(), int64_t(value.size()));
}

WideString TReader::ReadWideString() {
    // Other string types are read by ReadString; that does not come back here, since it calls this
    // function only for vaWString.
    if (NextValue() != TValueType::vaWString) return UTF8Decode(ReadString());
    // Consumes the vaWString type byte that NextValue only peeked at.
    ReadValue();
    const int64_t count = ReadLE<int32_t>();
    // The count came from an int32, so doubling it cannot overflow int64_t; a negative count is
    // refused.
    CheckRemaining(count * 2);
    WideString result(size_t(count), u'\0');
    for (char16_t& unit : result) unit = ReadLE<uint16_t>();
    return result;
}

void TWriter::WriteWideString(const WideString& value) {
    // Halving the limit keeps the count of bytes, two per unit, within int32.
    if (value.size() > size_t(std::numeric_limits<int32_t>::max() / 2)) throw EWriteError("String too long to store");
    WriteValue(TValueType::vaWString);
    WriteLE<int32_t>(int32_t(value.size()));
    for (char16_t unit : value) WriteLE<uint16_t>(unit);
}

char16_t TReader::ReadWideChar() {
    switch (NextValue()) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64: {
        const int64_t value = ReadInteger();
        // An integer outside one UTF-16 unit is refused rather than truncated.
        if (value < 0 || value > 0xFFFF) RaiseInvalidPropertyValue();
        return char16_t(value);
    }
    default: {
        const WideString text = ReadWideString();
        if (text.size() > 1) RaiseInvalidPropertyValue();
        // An empty string reads as character 0.
        return text.empty() ? u'\0' : text[0];
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Components

void TReader::ReadPrefix(uint8_t& flags, int64_t& childPos) {
    flags = 0;
    childPos = -1;
    uint8_t first = 0;
    if (stream_.Read(&first, 1) != 1) throw EReadError(SInvalidStreamFormat);
    // A byte whose high nibble is F opens a prefix; any other byte is the class name's length, so
    // the stream steps back to it.
    if ((first & 0xF0) != 0xF0) {
        stream_.Seek(-1, TSeekOrigin::soCurrent);
        return;
    }
    flags = first & 0x0F;
    // The child position is read so that the stream moves past it.
    if (flags & ffChildPos) childPos = ReadInteger();
}

void TReader::ReadRootComponent(TComponent& root) {
    ReadSignature();
    root_ = &root;
    uint8_t flags = 0;
    int64_t childPos = 0;
    ReadPrefix(flags, childPos);
    ReadStr();   // the class name: the root is given
    // The root takes the stored name; its stored class name is skipped.
    root.SetName(ReadStr());
    // Each read lists its components afresh; freeing the list at the end drops its notification
    // links in one pass.
    loaded_ = std::make_unique<TFilerLoadedList>();
    try {
        ReadComponentData(root, 0);
    } catch (...) {
        // What was read stays, out of the loading state, so that it works as a component again.
        const std::unique_ptr<TFilerLoadedList> loaded = std::move(loaded_);
        // Takes the list out of loaded_ first, then tells every listed component Loaded with
        // errors ignored, before the read error goes on.
        loaded->LoadedAll(true);
        throw;
    }
    // Moved out before LoadedAll so that the list is freed on leaving even if a Loaded raises.
    const std::unique_ptr<TFilerLoadedList> loaded = std::move(loaded_);
    loaded->LoadedAll(false);
}

void TReader::ReadComponent(TComponent* parent, int depth) {
    // Depth is 0 for the root's own children and grows by one for each level below.
    if (depth > kMaxFilerNesting) throw EReadError("Components nested too deeply");
    if (loaded_->Count() >= kMaxFilerComponents) throw EReadError("Too many components in the stream");
    uint8_t flags = 0;
    int64_t childPos = 0;
    ReadPrefix(flags, childPos);
    const std::string className = ReadStr();
    const std::string name = ReadStr();
    TComponent* component = nullptr;
    std::unique_ptr<TPersistent> created;
    if (flags & ffInherited) {
        // An inherited component already exists in the root; it is found by name, not created, and
        // is never deleted here.
        component = root_->FindComponent(name);
        if (!component) throw EReadError(Format("Ancestor for '%s' not found", name));
    } else {
        const TPersistentClass* persistentClass = GetClass(className);
        if (!persistentClass) throw EReadError(Format("Class %s not found", className));
        // The root is the owner, whatever the parent.
        created = persistentClass->Create(root_);
        component = dynamic_cast<TComponent*>(created.get());
        if (!component) throw EReadError(Format("Class %s is not a component", className));
        // The owner holds the component from here on; on failure it is freed below.
        created.release();
        try {
            component->SetName(name);
            component->SetParentComponent(parent);
        } catch (...) {
            // Freed here because reading its data, which would list it, has not begun.
            delete component;
            throw;
        }
    }
    try {
        ReadComponentData(*component, depth);
    } catch (...) {
        // A created component is deleted, and the loaded list hears of it and forgets it; an
        // inherited one stays.
        if (!(flags & ffInherited)) delete component;
        throw;
    }
}

void TReader::ReadComponentData(TComponent& instance, int depth) {
    // Listed before anything is read, so that even a component whose reading fails later is told
    // Loaded.
    loaded_->Add(&instance);
    instance.BeginLoading();
    while (!EndOfList()) ReadProperty(instance);
    ReadListEnd();
    while (!EndOfList()) ReadComponent(&instance, depth + 1);
    ReadListEnd();
}

void TReader::ReadProperty(TPersistent& instance) {
    const std::string path = ReadStr();
    // "Items.Strings": the sub-objects named before the last dot hold the property.
    TPersistent* target = &instance;
    size_t start = 0;
    // For "Items.Strings" the first dot is at 5: "Items" must be a class property with a getter,
    // its object becomes the target, and start moves to 6, leaving "Strings".
    for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
        const TPropInfo* prop = GetPropInfo(*target, path.substr(start, dot - start));
        if (!prop || prop->Kind != TTypeKind::tkClass || !prop->GetObj) throw EReadError(Format(SUnknownProperty, path));
        target = prop->GetObj(*target);
        start = dot + 1;
    }
    const std::string name = path.substr(start);
    if (const TPropInfo* prop = GetPropInfo(*target, name)) {
        ReadPropValue(*target, *prop);
        return;
    }
    // Not a published property: DefineProperties is asked, and DefineProperty marks the name
    // handled when it matches.
    propName_ = name;
    propHandled_ = false;
    target->DefineProperties(*this);
    propName_.clear();
    // A name no one claimed cannot be skipped, since its value's length is unknown, so the read
    // fails.
    if (!propHandled_) throw EReadError(Format(SUnknownProperty, path));
}

void TReader::DefineProperty(const std::string& name, const TReaderProc& readData, const TWriterProc& writeData,
                             bool hasData) {
    (void)writeData;
    (void)hasData;
    // Only the first matching definition reads, and only one with a read procedure; the others are
    // ignored.
    if (propHandled_ || !readData || !SameText(name, propName_)) return;
    propHandled_ = true;
    // The procedure must consume exactly the value stored after the name.
    readData(*this);
}

void TReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop) {
    // A property with no setter cannot take a value, so the stream is refused.
    if (!prop.HasWriter()) RaiseInvalidPropertyValue();
    switch (prop.Kind) {
    case TTypeKind::tkInteger: prop.SetOrd(instance, ReadInteger()); break;
    // Enumerations are filed as booleans, matching WriteProperty's WriteBoolean of value != 0.
    case TTypeKind::tkEnumeration: prop.SetOrd(instance, ReadBoolean() ? 1 : 0); break;
    case TTypeKind::tkWChar: prop.SetOrd(instance, ReadWideChar()); break;
    case TTypeKind::tkString: prop.SetStr(instance, ReadString()); break;
    case TTypeKind::tkWString: prop.SetWStr(instance, ReadWideString()); break;
    // A class property's own properties come as dotted names in ReadProperty, never as one value.
    case TTypeKind::tkClass: RaiseInvalidPropertyValue();
    }
}

void TWriter::WriteDescendent(TComponent& root, TComponent* ancestor) {
    root_ = &root;
    rootAncestor_ = ancestor;
    WriteSignature();
    // The root gets no prefix byte, since WriteComponent writes a prefix only for components other
    // than the root.
    WriteComponent(root);
}

void TWriter::WriteComponent(TComponent& component) {
    TComponent* ancestor = nullptr;
    if (&component == root_) ancestor = rootAncestor_;
    else if (rootAncestor_) ancestor = rootAncestor_->FindComponent(component.Name());
    if (ancestor && &component != root_) WriteLE<uint8_t>(0xF0 | ffInherited);
    WriteStr(component.ClassName());
    WriteStr(component.Name());
    // Sets the ancestor that WriteProperty and DefineProperties compare against; each child's call
    // sets its own.
    ancestor_ = ancestor;
    WriteProperties(component);
    WriteListEnd();
    // Each held component is written in turn, recursively, between the two list ends.
    component.GetChildren([this](TComponent* child) { WriteComponent(*child); }, root_);
    WriteListEnd();
}

void TWriter::WriteProperties(TPersistent& instance) {
    for (const TPropInfo* prop : GetPropList(instance))
        if (prop->HasReader() && IsStoredProp(instance, *prop)) WriteProperty(instance, *prop);
    instance.DefineProperties(*this);
}

void TWriter::WriteProperty(TPersistent& instance, const TPropInfo& prop) {
    // The ancestor's value when there is an ancestor with the property, else the declared
    // default, decides whether the value is stored.
    TPersistent* ancestor = ancestor_;
    // The ancestor counts only when its lookup gives this same property record, not merely one of
    // the same name.
    const bool ancestorHasIt = ancestor && GetPropInfo(*ancestor, prop.Name) == &prop;
    switch (prop.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkWChar: {
        const int64_t value = prop.GetOrd(instance);
        // With no ancestor, a property with Default 0 and value 0 is skipped; one with no Default
        // is always written.
        if (ancestorHasIt ? value == prop.GetOrd(*ancestor) : prop.Default && value == *prop.Default) return;
        WritePropName(prop.Name);
        if (prop.Kind == TTypeKind::tkInteger) WriteInteger(value);
        else if (prop.Kind == TTypeKind::tkEnumeration) WriteBoolean(value != 0);
        else WriteWideChar(char16_t(value));
        break;
    }
    case TTypeKind::tkString: {
        const std::string value = prop.GetStr(instance);
        // With no ancestor, an empty string is the default and is not stored.
        if (ancestorHasIt ? value == prop.GetStr(*ancestor) : value.empty()) return;
        WritePropName(prop.Name);
        WriteString(value);
        break;
    }
    case TTypeKind::tkWString: {
        const WideString value = prop.GetWStr(instance);
        if (ancestorHasIt ? value == prop.GetWStr(*ancestor) : value.empty()) return;
        WritePropName(prop.Name);
        WriteWideString(value);
        break;
    }
    case TTypeKind::tkClass: {
        // A sub-object stores its own properties under "Name.".
        TPersistent* object = prop.GetObj(instance);
        // A component held in a property is not written as a sub-object.
        if (!object || dynamic_cast<TComponent*>(object)) return;
        const std::string savedPath = propPath_;
        propPath_ += prop.Name + ".";
        // Within the sub-object, the ancestor's matching sub-object is compared against.
        ancestor_ = ancestorHasIt ? prop.GetObj(*ancestor) : nullptr;
        try {
            WriteProperties(*object);
        } catch (...) {
            // Path and ancestor are restored whether or not the sub-object's writing raises, so
            // the caller's next property sees its own.
            propPath_ = savedPath;
            ancestor_ = ancestor;
            throw;
        }
        propPath_ = savedPath;
        ancestor_ = ancestor;
        break;
    }
    }
}

void TWriter::DefineProperty(const std::string& name, const TReaderProc& readData, const TWriterProc& writeData,
                             bool hasData) {
    (void)readData;
    // Nothing is written when the object reports no data or gives no write procedure.
    if (!hasData || !writeData) return;
    WritePropName(name);
    // The procedure writes the value itself, straight after the name.
    writeData(*this);
}
