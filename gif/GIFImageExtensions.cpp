// Extension blocks: graphic control, plain text, comment and application extensions, and the
// registries that choose the class of a block being read.
#include <algorithm>

#include "gif/GIFImageModel.h"

namespace {

template <typename T>
std::unique_ptr<TGIFExtension> CreateExtension(TGIFSubImage& subImage) {
    // Each class's factory builds an extension of that exact type on the given sub-image; the
    // ClassInfo records below store one instantiation per class.
    return std::make_unique<T>(subImage);
}

// Resolver for classes with no subclasses: it reads nothing and answers the asking class, so the
// loop in ClassForStream stops at once.
TGIFExtensionClass ResolveToSelf(TGIFExtensionClass self, TStream& stream) {
    (void)stream;
    return self;
}

// Reads and drops count bytes ("Premature end of data" when the stream has fewer).
void SkipBytes(TStream& stream, int64_t count) {
    uint8_t buffer[256];
    while (count > 0) {
        // Reads in chunks of at most 256 bytes, so any count needs only the fixed buffer; for
        // example, 600 bytes are read as 256, 256 and 88.
        const int64_t part = std::min<int64_t>(count, sizeof buffer);
        ReadExact(stream, buffer, part);
        count -= part;
    }
}

// Little-endian: the bytes 0x34, 0x12 give 0x1234. PutU16 below writes the same order and keeps
// only the low 16 bits of value.
uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

void PutU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Copies the first identifier.size() characters of the literal, whose twelfth character is its
// terminating zero.
constexpr TGIFApplicationIdentifier MakeIdentifier(const char (&text)[12]) {
    TGIFApplicationIdentifier identifier{};
    for (size_t i = 0; i < identifier.size(); ++i) identifier[i] = static_cast<uint8_t>(text[i]);
    return identifier;
}

constexpr TGIFApplicationIdentifier kNetscapeIdentifier = MakeIdentifier("NETSCAPE2.0");
constexpr TGIFApplicationIdentifier kAnimExtsIdentifier = MakeIdentifier("ANIMEXTS1.0");

}  // namespace

// Each record holds a name, a factory and a resolver. The three application classes share
// ResolveSubClass, so a class it answers can be asked again and answer itself.
const TGIFExtensionClassInfo TGIFGraphicControlExtension::ClassInfo = {
    "TGIFGraphicControlExtension", &CreateExtension<TGIFGraphicControlExtension>, &ResolveToSelf};
const TGIFExtensionClassInfo TGIFTextExtension::ClassInfo = {
    "TGIFTextExtension", &CreateExtension<TGIFTextExtension>, &ResolveToSelf};
const TGIFExtensionClassInfo TGIFCommentExtension::ClassInfo = {
    "TGIFCommentExtension", &CreateExtension<TGIFCommentExtension>, &ResolveToSelf};
const TGIFExtensionClassInfo TGIFApplicationExtension::ClassInfo = {
    "TGIFApplicationExtension", &CreateExtension<TGIFApplicationExtension>,
    &TGIFApplicationExtension::ResolveSubClass};
const TGIFExtensionClassInfo TGIFUnknownAppExtension::ClassInfo = {
    "TGIFUnknownAppExtension", &CreateExtension<TGIFUnknownAppExtension>,
    &TGIFApplicationExtension::ResolveSubClass};
const TGIFExtensionClassInfo TGIFAppExtNSLoop::ClassInfo = {
    "TGIFAppExtNSLoop", &CreateExtension<TGIFAppExtNSLoop>, &TGIFApplicationExtension::ResolveSubClass};

// ---------------------------------------------------------------------------------------------
// Registries

void TExtensionList::Add(uint8_t label, TGIFExtensionClass extensionClass) {
    // Duplicates are kept; Find searches from the newest entry, so a later Add for the same label
    // wins.
    entries_.emplace_back(label, extensionClass);
}

TGIFExtensionClass TExtensionList::Find(uint8_t label) const {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (entry->first == label) return entry->second;
    // An unregistered label gives null, which ClassForStream passes on to its caller.
    return nullptr;
}

void TAppExtensionList::Add(const TGIFApplicationIdentifier& identifier,
                            TGIFExtensionClass extensionClass) {
    entries_.emplace_back(identifier, extensionClass);
}

TGIFExtensionClass TAppExtensionList::Find(const TGIFApplicationIdentifier& identifier) const {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (entry->first == identifier) return entry->second;
    return nullptr;
}

TExtensionList& ExtensionRegistry() {
    // Built once, on the first call; callers may Add to the returned list, and their entries take
    // precedence over these defaults.
    static TExtensionList registry = [] {
        TExtensionList list;
        list.Add(0x01, &TGIFTextExtension::ClassInfo);
        list.Add(0xF9, &TGIFGraphicControlExtension::ClassInfo);
        list.Add(0xFE, &TGIFCommentExtension::ClassInfo);
        list.Add(0xFF, &TGIFApplicationExtension::ClassInfo);
        return list;
    }();
    return registry;
}

TAppExtensionList& AppExtensionRegistry() {
    static TAppExtensionList registry = [] {
        TAppExtensionList list;
        // Both identifiers map to the loop class. A new TGIFAppExtNSLoop still takes the NETSCAPE
        // identifier from its constructor; a loaded one keeps the identifier it read.
        list.Add(kNetscapeIdentifier, &TGIFAppExtNSLoop::ClassInfo);
        list.Add(kAnimExtsIdentifier, &TGIFAppExtNSLoop::ClassInfo);
        return list;
    }();
    return registry;
}

// ---------------------------------------------------------------------------------------------
// TGIFExtension

TGIFExtension::TGIFExtension(TGIFSubImage& subImage)
    : TGIFItem(subImage.Image()), subImage_(subImage) {}

// Removes this extension from its sub-image's list and releases the owner that Detach returns, so
// the object already being destroyed is not deleted a second time.
TGIFExtension::~TGIFExtension() { (void)subImage_.Extensions().Detach(this).release(); }

void TGIFExtension::SaveToStream(TStream& stream) {
    // Writes 0x21 and then the class's own label. LoadFromStream checks the same two bytes and
    // raises a different error for each one that differs.
    const uint8_t introducer[2] = {0x21, ExtensionLabel()};
    stream.WriteBuffer(introducer, 2);
    SaveBody(stream);
}

void TGIFExtension::LoadFromStream(TStream& stream) {
    uint8_t introducer[2];
    ReadExact(stream, introducer, 2);
    if (introducer[0] != 0x21) RaiseGIFError(sBadExtensionLabel);
    if (introducer[1] != ExtensionLabel()) RaiseGIFError(sBadExtensionInstance);
    LoadBody(stream);
}

// Reads the label, looks it up, then lets each class refine the answer until a resolver answers
// itself or null. A null answer keeps the class found so far. The position is restored afterwards,
// so the caller reads the block from its start.
TGIFExtensionClass TGIFExtension::ClassForStream(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t label = 0;
    if (stream.Read(&label, 1) != 1) return nullptr;
    TGIFExtensionClass extensionClass = ExtensionRegistry().Find(label);
    while (extensionClass) {
        // For example, label 0xFF gives TGIFApplicationExtension, size 11 with NETSCAPE2.0 gives
        // TGIFAppExtNSLoop, and asking that class again reads the next byte as a size, which is
        // not 10 or 11, so it answers itself.
        TGIFExtensionClass answer = extensionClass->ResolveSubClass(extensionClass, stream);
        if (!answer || answer == extensionClass) break;
        extensionClass = answer;
    }
    stream.SetPosition(start);
    return extensionClass;
}

// ---------------------------------------------------------------------------------------------
// Graphic control

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& subImage)
    : TGIFExtension(subImage) {
    // Only the first control extension made for a sub-image becomes its control extension; later
    // ones do not replace it.
    if (!subImage.GraphicControlExtension()) subImage.SetGraphicControlExtension(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    // Any extension with the flag set clears the sub-image's transparency, even one that is not
    // its registered control extension.
    if (TransparentFlag()) subImage_.SetTransparent(false);
    if (subImage_.GraphicControlExtension() == this) subImage_.SetGraphicControlExtension(nullptr);
}

void TGIFGraphicControlExtension::SetTransparentFlag(bool value) {
    // Bit 0 of the packed byte is the transparency flag; the sub-image's own flag is kept in step
    // with it.
    block_.PackedFields = static_cast<uint8_t>(value ? block_.PackedFields | 0x01
                                                     : block_.PackedFields & ~0x01);
    subImage_.SetTransparent(value);
}

void TGIFGraphicControlExtension::SetTransparentIndex(uint8_t value) {
    const TGIFColorMap& map = subImage_.EffectiveColorMap();
    // An empty colour map accepts any index. With a map of 16 colours, a value of 20 gives a
    // warning and stores 0.
    if (map.Count() > 0 && value >= map.Count()) {
        ReportWarning(GIFWarningSeverity, sBadColorIndex);
        value = 0;
    }
    block_.TransparentColorIndex = value;
}

void TGIFGraphicControlExtension::SetDisposalMethod(uint8_t value) {
    // The disposal method occupies bits 2 to 4, and only its low three bits are kept: a value of 2
    // becomes 0x08, and a value of 9 is stored as 1.
    block_.PackedFields = static_cast<uint8_t>((block_.PackedFields & 0xE3) | ((value << 2) & 0x1C));
}

void TGIFGraphicControlExtension::SaveBody(TStream& stream) {
    uint8_t body[6] = {block_.BlockSize, block_.PackedFields, 0, 0, block_.TransparentColorIndex,
                       block_.Terminator};
    // The delay fills bytes 2 and 3 of the six-byte body, low byte first.
    PutU16(body + 2, block_.DelayTime);
    stream.WriteBuffer(body, 6);
}

void TGIFGraphicControlExtension::LoadBody(TStream& stream) {
    uint8_t body[6];
    // A short body is only a warning: block_ keeps its previous values, but whatever Read consumed
    // is not given back.
    if (stream.Read(body, 6) != 6) {
        ReportWarning(GIFWarningSeverity, sOutOfData);
        return;
    }
    block_ = TGraphicControlBlock{body[0], body[1], GetU16(body + 2), body[4], body[5]};
    // Loading only ever turns transparency on; a cleared flag leaves the sub-image as it was.
    if (TransparentFlag()) subImage_.SetTransparent(true);
}

// ---------------------------------------------------------------------------------------------
// Plain text and comment

void TGIFTextExtension::SaveBody(TStream& stream) {
    // The list initialiser zeroes bytes 1 to 12 before the fields are written.
    uint8_t body[13] = {block_.BlockSize};
    PutU16(body + 1, block_.Left);
    PutU16(body + 3, block_.Top);
    PutU16(body + 5, block_.Width);
    PutU16(body + 7, block_.Height);
    body[9] = block_.CellWidth;
    body[10] = block_.CellHeight;
    body[11] = block_.TextFGColorIndex;
    body[12] = block_.TextBGColorIndex;
    stream.WriteBuffer(body, 13);
    WriteSubBlockStrings(stream, text_);
}

void TGIFTextExtension::LoadBody(TStream& stream) {
    uint8_t body[13];
    ReadExact(stream, body, 13);
    block_ = TPlainTextBlock{body[0], GetU16(body + 1), GetU16(body + 3), GetU16(body + 5),
                             GetU16(body + 7), body[9], body[10], body[11], body[12]};
    ReadSubBlockStrings(stream, text_);
}

void TGIFCommentExtension::SaveBody(TStream& stream) { WriteSubBlockStrings(stream, text_); }

void TGIFCommentExtension::LoadBody(TStream& stream) { ReadSubBlockStrings(stream, text_); }

// ---------------------------------------------------------------------------------------------
// Application extensions

// Size 10 is an identifier without its last byte; size 11 names the class by the identifier.
// Any other size leaves the asking class in charge.
TGIFExtensionClass TGIFApplicationExtension::ResolveSubClass(TGIFExtensionClass self,
                                                             TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t size = 0;
    // A failed read answers null, so ClassForStream keeps the class it had.
    if (stream.Read(&size, 1) != 1) return nullptr;
    if (size == 10) {
        uint8_t identifier[10];
        if (stream.Read(identifier, 10) != 10) return nullptr;
        return &TGIFUnknownAppExtension::ClassInfo;
    }
    if (size == 11) {
        TGIFApplicationIdentifier identifier;
        // A short read falls through, rewinds and answers self.
        if (stream.Read(identifier.data(), 11) == 11) {
            TGIFExtensionClass registered = AppExtensionRegistry().Find(identifier);
            return registered ? registered : &TGIFUnknownAppExtension::ClassInfo;
        }
    }
    // Rewinds so that an unrecognised size leaves the stream where the asking class expects it.
    stream.SetPosition(start);
    return self;
}

// Block size 11 (or more, the rest skipped), the identifier, then the data sub-blocks. A block of
// 10 is an identifier missing its last byte: the data starts right after the 10 bytes.
void TGIFApplicationExtension::SaveBody(TStream& stream) {
    // A block read with size 10, or larger than 11, is always saved as size 11 followed by the 11
    // identifier bytes.
    WriteByteToStream(stream, 11);
    stream.WriteBuffer(identifier_.data(), 11);
    SaveData(stream);
}

void TGIFApplicationExtension::LoadBody(TStream& stream) {
    uint8_t size = 0;
    ReadExact(stream, &size, 1);
    if (size == 10) {
        identifier_.fill(0);
        ReadExact(stream, identifier_.data(), 11);
        // Eleven bytes were read for a 10-byte block, so the position steps back one byte to where
        // the data starts.
        stream.Seek(-1, TSeekOrigin::soCurrent);
    } else if (size < 11) {
        RaiseGIFError(sBadBlockSize);
    } else {
        ReadExact(stream, identifier_.data(), 11);
        // For example, size 14 leaves 3 extra bytes after the identifier, which are dropped.
        SkipBytes(stream, size - 11);
    }
    LoadData(stream);
}

void TGIFApplicationExtension::SaveData(TStream& stream) {
    (void)stream;
    // The base class has no data format, so saving or loading a plain application extension raises
    // an error.
    RaiseGIFError(sAppExtensionNotReadable);
}

void TGIFApplicationExtension::LoadData(TStream& stream) {
    (void)stream;
    RaiseGIFError(sAppExtensionNotReadable);
}

void TGIFBlock::SaveToStream(TStream& stream) const {
    // The length is written as a single byte.
    WriteByteToStream(stream, static_cast<uint8_t>(data_.size()));
    if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TGIFBlock::LoadFromStream(TStream& stream) {
    // Fills the buffer the block already has; LoadData creates each block with the length byte it
    // read.
    ReadExact(stream, data_.data(), static_cast<int64_t>(data_.size()));
}

void TGIFUnknownAppExtension::SaveData(TStream& stream) {
    for (const TGIFBlock* block : blocks_) block->SaveToStream(stream);
    // A zero-length sub-block ends the data.
    WriteByteToStream(stream, 0);
}

void TGIFUnknownAppExtension::LoadData(TStream& stream) {
    blocks_.Clear();
    uint8_t length = 0;
    // Stops at a zero length or at the end of the stream; a missing terminator raises no error.
    while (stream.Read(&length, 1) == 1 && length != 0) {
        auto block = std::make_unique<TGIFBlock>(length);
        block->LoadFromStream(stream);
        blocks_.Add(std::move(block));
    }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& subImage) : TGIFApplicationExtension(subImage) {
    identifier_ = kNetscapeIdentifier;
}

// Sub-block 1: the loop count; sub-block 2: the buffer size, written only when it is set.
void TGIFAppExtNSLoop::SaveData(TStream& stream) {
    // Length 3 counts the kind byte and the two count bytes: a loop count of 5 is written as 03 01
    // 05 00.
    uint8_t loop[4] = {3, 1, 0, 0};
    PutU16(loop + 2, loopCount_);
    stream.WriteBuffer(loop, 4);
    if (bufferSize_ != 0) {
        uint8_t buffer[6] = {5, 2, 0, 0, 0, 0};
        // The 32-bit size is split into two little-endian halves: 0x00012345 is written as 45 23
        // 01 00.
        PutU16(buffer + 2, bufferSize_ & 0xFFFF);
        PutU16(buffer + 4, bufferSize_ >> 16);
        stream.WriteBuffer(buffer, 6);
    }
    WriteByteToStream(stream, 0);
}

// Only the low three bits of a sub-block's identifier byte name its kind.
void TGIFAppExtNSLoop::LoadData(TStream& stream) {
    uint8_t length = 0;
    while (stream.Read(&length, 1) == 1 && length != 0) {
        uint8_t kind = 0;
        ReadExact(stream, &kind, 1);
        // A kind of 9 is read as 1.
        if ((kind & 7) == 1) {
            // The length includes the kind byte, so the count needs at least 3; any extra bytes
            // are skipped.
            if (length < 3) RaiseGIFError(sInvalidData);
            uint8_t count[2];
            ReadExact(stream, count, 2);
            loopCount_ = GetU16(count);
            SkipBytes(stream, length - 3);
        } else if ((kind & 7) == 2) {
            if (length < 5) RaiseGIFError(sInvalidData);
            uint8_t size[4];
            ReadExact(stream, size, 4);
            bufferSize_ = GetU16(size) | (uint32_t{GetU16(size + 2)} << 16);
            SkipBytes(stream, length - 5);
        } else {
            // The length is at least 1 here, because the loop stops on zero, and the kind byte has
            // already been read.
            SkipBytes(stream, length - 1);
        }
    }
}
