/*
 * Loads an SWF file into header fields and an in-memory body, then scans the body into a list of
 * tag entries. The scan can create and read a tag object for each entry. The list can then be
 * written back into a new body, have resource tags moved to earlier frames, or have its character
 * ids renumbered, and it can also be filled from XML. A load must come first, because ParseTags
 * walks the body stream that LoadHeaderAndBody installs. During a scan, some state passes from
 * earlier tags to later ones through SetReadHints: the last SoundStreamHead's compression and the
 * last DefineFont. Sprite entries get sub-entries that borrow the sprite's nested objects instead
 * of owning them.
 */
#include "swf/SWFStreamReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "rtl/SysUtils.h"
#include "rtl/ZLib.h"
#include "swf/SWFObjectsABC.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsMorph.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsRaw.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsSounds.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFObjectsVideo.h"
#include "swf/SWFTools.h"

namespace {

constexpr uint16_t tagShowFrame = 1;
constexpr uint16_t tagDefineFont = 10;
constexpr uint16_t tagSoundStreamHead = 18;
constexpr uint16_t tagDefineSprite = 39;
constexpr uint16_t tagSoundStreamHead2 = 45;

// Every load failure is raised as EReadError with the common SWF prefix. LoadFromStream catches it
// to restore the header fields.
[[noreturn]] void ReadFail(const std::string& Message) {
    throw EReadError(SWFReasonPrefix + Message);
}

// These are the codes that MoveResource shifts to an earlier frame; tags with any other code stay
// where they are.
bool IsResourceCode(uint16_t Code) {
    switch (Code) {
        case 6: case 8: case 10: case 14: case 20: case 21: case 35: case 36: case 48: case 75:
            return true;
        default:
            return false;
    }
}

// Entries for the objects a sprite read into itself; the sprite keeps owning them.
void AddSpriteSubTags(TSWFTagInfo& Entry) {
    // Only sprites get sub-entries; for any other object the call does nothing.
    auto* sprite = dynamic_cast<TSWFDefineSprite*>(Entry.TagObject);
    if (!sprite) return;
    // A missing list is made here. An existing list is appended to, not cleared.
    if (!Entry.SubTags) Entry.SubTags = std::make_unique<TObjectList<TSWFTagInfo>>();
    for (int i = 0; i < sprite->ControlTags.Count(); ++i) {
        auto* nested = dynamic_cast<TSWFObject*>(sprite->ControlTags.Items(i));
        // Nested items that are not TSWFObjects get no entry, so sub-entry indices need not match
        // ControlTags indices.
        if (!nested) continue;
        auto sub = std::make_unique<TSWFTagInfo>(nested->TagID, false);
        sub->BodySize = nested->BodySize;
        // Because OwnsObject is false, the sub-entry's destructor leaves the object for the sprite
        // to delete.
        sub->OwnsObject = false;
        sub->TagObject = nested;
        Entry.SubTags->Add(std::move(sub));
    }
}

}  // namespace

// All the messages a load can fail with, from this reader or from decompression. The list is built
// once, on the first call.
const std::vector<std::string>& SWFReaderReasons() {
    static const std::vector<std::string> reasons = {
        SWFReasonHeaderCut,          SWFReasonNoFrameRect,         SWFReasonFrameRectCut,
        SWFReasonLZMA,               SWFReasonSignature,           SWFReasonLengthTooSmall,
        SWFReasonLengthTooLarge,     SWFReasonInflatedShort,       SWFReasonBodyTooLarge,
        SWFReasonTooManyTags,        DecompressionReasonTruncated, DecompressionReasonInvalid,
        DecompressionReasonNoMemory,
    };
    return reasons;
}

// ---------------------------------------------------------------------------------------------
// TSWFTagInfo

TSWFTagInfo::TSWFTagInfo(uint16_t TagCode, bool CreateObject) : TagCode(TagCode) {
    // The factory's object goes into a raw pointer. The destructor deletes it only when OwnsObject
    // is set.
    if (CreateObject) TagObject = TagIdToObject(int16_t(TagCode)).release();
    // Sprite entries get their sub-list at once, so AddSpriteSubTags has a list to fill.
    if (TagCode == tagDefineSprite) SubTags = std::make_unique<TObjectList<TSWFTagInfo>>();
}

TSWFTagInfo::~TSWFTagInfo() {
    // SubTags go first: their objects live inside the sprite.
    SubTags.reset();
    if (OwnsObject) delete TagObject;
}

void TSWFTagInfo::SetOwnedObject(std::unique_ptr<TSWFObject> Object) {
    // Replaces the object. A previously owned object is deleted, but a borrowed one is left alone.
    // This lets ReadTagObject swap a failed object for a raw one.
    if (OwnsObject) delete TagObject;
    TagObject = Object.release();
    OwnsObject = true;
}

// ---------------------------------------------------------------------------------------------
// Loading

TSWFStreamReader::TSWFStreamReader() = default;

TSWFStreamReader::TSWFStreamReader(const std::string& FileName) {
    // An empty name gives an empty reader, with nothing loaded.
    if (!FileName.empty()) LoadFromFile(FileName);
}

TSWFStreamReader::TSWFStreamReader(TStream& S) {
    LoadFromStream(S);
}

TSWFStreamReader::~TSWFStreamReader() {
    // Entries are cleared in the destructor body, before any member of the reader is destroyed.
    Tags.Clear();
}

void TSWFStreamReader::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead);
    LoadFromStream(file);
}

// Reads the first four bytes from position 0 and accepts only "FWS" or "CWS". Compressed_ changes
// only on a match. ValidSignature records the result either way, and a stream shorter than four
// bytes fails.
bool TSWFStreamReader::CheckSignature(TStream& S) {
    char head[4] = {};
    bool result = false;
    S.SetPosition(0);
    if (S.Size() >= 4 && S.Read(head, 4) == 4) {
        result = std::memcmp(head, "FWS", 3) == 0 || std::memcmp(head, "CWS", 3) == 0;
        if (result) Compressed_ = head[0] == 'C';
    }
    ValidSignature = result;
    return result;
}

// Part 1 reads the fixed 8-byte header, Part 2 reads the frame rectangle, rate and count from the
// current position, and Part 0 reads both. The result is the number of bytes consumed.
int32_t TSWFStreamReader::ReadHeader(TStream& S, uint8_t Part) {
    int32_t count = 0;
    if (Part == 0 || Part == 1) {
        // Signature (3 bytes), version, file length (UI32).
        uint8_t block[8];
        if (S.Read(block, 8) != 8) ReadFail(SWFReasonHeaderCut);
        Signature_ = {char(block[0]), char(block[1]), char(block[2])};
        Version_ = block[3];
        // The file length is little-endian.
        FileLength_ = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                      uint32_t(block[7]) << 24;
        count += 8;
    }
    if (Part == 0 || Part == 2) {
        // Frame rectangle (RECT: 5-bit width, then four fields), frame rate, frame count.
        uint8_t first = 0;
        const int64_t start = S.Position();
        if (S.Read(&first, 1) != 1) ReadFail(SWFReasonNoFrameRect);
        // For example, a first byte of 0x78 gives nbits 15, so rectBytes is (5 + 60 + 7) / 8 = 9,
        // and 13 bytes are needed in all.
        const int32_t nbits = first >> 3;
        const int32_t rectBytes = (5 + 4 * nbits + 7) / 8;
        // The size is checked before the bit reader runs, so a cut-off rectangle fails with a
        // message naming the bytes needed and the bytes available.
        if (S.Size() - start < rectBytes + 4)
            ReadFail(Format(SWFReasonFrameRectCut, rectBytes + 4, int32_t(std::max<int64_t>(S.Size() - start, 0))));
        // Rewinds to the rectangle's first byte, which was consumed only to learn its width.
        S.SetPosition(start);
        TBitsEngine BE(S);
        FrameRect_ = BE.ReadRect();
        FrameRate_ = BE.ReadWord();
        FrameCount_ = BE.ReadWord();
        count += rectBytes + 4;
    }
    return count;
}

void TSWFStreamReader::LoadFromStream(TStream& S) {
    // A read that fails leaves the header, the body and the tags as they were.
    const auto signature = Signature_;
    const uint8_t version = Version_;
    const uint32_t fileLength = FileLength_;
    const TRect frameRect = FrameRect_;
    const uint16_t frameRate = FrameRate_, frameCount = FrameCount_;
    const bool compressed = Compressed_;
    // The body and tags need no copy: LoadHeaderAndBody replaces them only after every check has
    // passed.
    try {
        LoadHeaderAndBody(S);
    } catch (...) {
        Signature_ = signature;
        Version_ = version;
        FileLength_ = fileLength;
        FrameRect_ = frameRect;
        FrameRate_ = frameRate;
        FrameCount_ = frameCount;
        Compressed_ = compressed;
        // After the restore, the original exception is rethrown unchanged.
        throw;
    }
}

namespace {

// Inflates into Header the part of a compressed body that holds the frame rectangle, rate and
// count (the rectangle's first byte gives its length), at most Limit bytes. Result: the bytes
// inflated, fewer when the data ends.
int64_t InflateFrameHeader(TDecompressionStream& Decompressor, TMemoryStream& Header, int64_t Limit) {
    // Reads in 32-byte steps and stops early when the decompressor yields nothing.
    const auto inflate = [&](int64_t Count) {
        uint8_t bytes[32];
        while (Count > 0) {
            const int64_t got = Decompressor.Read(bytes, std::min<int64_t>(sizeof(bytes), Count));
            if (got <= 0) return;
            Header.WriteBuffer(bytes, got);
            Count -= got;
        }
    };
    // A Limit of 0 inflates nothing: Header stays empty and the result is 0.
    inflate(std::min<int64_t>(1, Limit));
    // The rectangle's width is known only once its first byte has arrived. This test assumes
    // Header was empty on entry.
    if (Header.Size() == 1) {
        const int32_t rectBytes = (5 + 4 * (Header.Memory()[0] >> 3) + 7) / 8;
        // With a first byte of 0x78, this inflates 13 - 1 = 12 more bytes, or fewer when Limit is
        // smaller.
        inflate(std::min<int64_t>(rectBytes + 4, Limit) - 1);
    }
    return Header.Size();
}

}  // namespace

// An LZMA signature ("ZWS") gets its own message; every other mismatch gets the general signature
// message.
void TSWFStreamReader::ReadSignatureAndLength(TStream& S) {
    if (!CheckSignature(S)) {
        char head[3] = {};
        S.SetPosition(0);
        if (S.Read(head, 3) == 3 && std::memcmp(head, "ZWS", 3) == 0)
            ReadFail(SWFReasonLZMA);
        ReadFail(SWFReasonSignature);
    }
    // CheckSignature consumed four bytes, and part 1 of the header must be read from the start.
    S.SetPosition(0);
    ReadHeader(S, 1);
}

// Reads only the header. For a compressed file it inflates just the frame rectangle, rate and
// count, and it takes no snapshot of the header fields.
void TSWFStreamReader::LoadHeaderFromStream(TStream& S) {
    ReadSignatureAndLength(S);
    if (!Compressed_) {
        ReadHeader(S, 2);
        return;
    }
    TDecompressionStream decompressor(S);
    TMemoryStream header;
    // No limit is needed here: the helper stops after the rectangle and four bytes.
    InflateFrameHeader(decompressor, header, std::numeric_limits<int64_t>::max());
    header.SetPosition(0);
    ReadHeader(header, 2);
}

void TSWFStreamReader::LoadHeaderAndBody(TStream& S) {
    ReadSignatureAndLength(S);

    auto body = std::make_unique<TMemoryStream>();
    if (Compressed_) {
        // The file length counts the 8 bytes before the compressed data; what follows them
        // inflates to FileLength - 8 bytes, read in steps so that memory grows only with what
        // the data really yields.
        if (FileLength_ < 8 + 3)
            ReadFail(Format(SWFReasonLengthTooSmall, FileLength_));
        // The declared length is capped before anything is inflated, so the loop below never
        // yields more than MaxUncompressedSize bytes.
        if (FileLength_ > MaxUncompressedSize)
            ReadFail(Format(SWFReasonLengthTooLarge, FileLength_, MaxUncompressedSize));
        // For example, a FileLength of 1000 means 992 inflated bytes, frame header included.
        const int64_t wanted = int64_t(FileLength_) - 8;
        TDecompressionStream decompressor(S);
        // The frame rectangle's first byte gives the length of the rest of the header, which is
        // inflated on its own; the body after it is inflated straight into the body stream.
        TMemoryStream header;
        // The header bytes count toward wanted; the body gets only the remainder.
        int64_t inflatedSize = InflateFrameHeader(decompressor, header, wanted);
        for (int64_t count = wanted - inflatedSize; count > 0;) {
            uint8_t chunk[64 * 1024];
            const int64_t got = decompressor.Read(chunk, std::min<int64_t>(sizeof(chunk), count));
            // The loop stops when the decompressor yields nothing. Any shortfall is reported just
            // below.
            if (got <= 0) break;
            body->WriteBuffer(chunk, got);
            inflatedSize += got;
            count -= got;
        }
        // Data that inflates short fails. Data beyond wanted is never read, because count caps
        // every read.
        if (inflatedSize < wanted)
            ReadFail(Format(SWFReasonInflatedShort, inflatedSize, wanted));
        header.SetPosition(0);
        // A header that inflated too short fails here with the frame-rectangle message.
        ReadHeader(header, 2);
    } else {
        // The body is what the file holds after the header, whatever FileLength says.
        ReadHeader(S, 2);
        // The stream is now positioned just after the frame header, so rest is the whole remaining
        // file.
        const int64_t rest = S.Size() - S.Position();
        if (rest > int64_t(MaxUncompressedSize))
            ReadFail(Format(SWFReasonBodyTooLarge, rest,
                            MaxUncompressedSize));
        if (rest > 0) body->CopyFrom(S, rest);
    }
    body->SetPosition(0);
    // Tags and the body are replaced only here, after every check has passed.
    Tags.Clear();
    SetOwnedBody(std::move(body));
}

// ---------------------------------------------------------------------------------------------
// Scanning

void TSWFStreamReader::SetReadHints(TSWFObject& Object, bool ParseActions,
                                    uint8_t StreamSoundCompression) {
    // Only the tags below take hints. Most tags of a long movie are none of them (shapes,
    // removals, frames), and a type test for each kind on every tag was the dearest part of
    // reading such a movie, so the tag code decides first; the kinds are unrelated classes, so
    // the first that fits is the only one.
    switch (Object.TagID) {
        case 7: case 12: case 13: case 19: case 26: case 34: case 37: case 39: case 48: case 59:
        case 62: case 70: case 72: case 75: case 82: break;
        default: return;
    }
    if (auto* place = dynamic_cast<TSWFPlaceObject2*>(&Object)) {
        place->ParseActions = ParseActions;
        place->SWFVersion = Version_;
    } else if (auto* doAction = dynamic_cast<TSWFDoAction*>(&Object)) {
        doAction->ParseActions = ParseActions;
    } else if (auto* sprite = dynamic_cast<TSWFDefineSprite*>(&Object)) {
        sprite->ParseActions = ParseActions;
        sprite->SWFVersion = Version_;
    } else if (auto* button = dynamic_cast<TSWFBasedButton*>(&Object)) {
        button->ParseActions = ParseActions;
    } else if (auto* doABC = dynamic_cast<TSWFDoABC*>(&Object)) {
        doABC->ParseActions = ParseActions;
    } else if (auto* font2 = dynamic_cast<TSWFDefineFont2*>(&Object)) {
        font2->SWFVersion = Version_;
    } else if (auto* fontInfo = dynamic_cast<TSWFDefineFontInfo*>(&Object)) {
        fontInfo->SWFVersion = Version_;
        // The font id and glyph count of the most recent DefineFont seen in this scan; they are
        // empty at the scan start.
        fontInfo->LastDefineFont = LastDefineFont_;
    } else if (auto* editText = dynamic_cast<TSWFDefineEditText*>(&Object)) {
        // Edit texts need the version too: from 9 on a flag bit announces a font class name.
        editText->SWFVersion = Version_;
    } else if (auto* block = dynamic_cast<TSWFSoundStreamBlock*>(&Object)) {
        // The compression comes from the last SoundStreamHead seen earlier in the scan. XML reads
        // pass 0.
        block->StreamSoundCompression = StreamSoundCompression;
    }
}

// When the object's read throws, a TSWFByteCodeTag takes its place, holding the body bytes and the
// error message. An exception from that second read propagates.
void TSWFStreamReader::ReadTagObject(TSWFTagInfo& Entry, int64_t Start, uint32_t Size) {
    // Each tag reads from a view that ends with its body, so no reader can reach the next record.
    auto readBody = [&](TSWFObject& Object) {
        // The view points into body memory without copying it. Start and Size arrive already
        // clamped to the body by ParseTags.
        TReadOnlyMemoryStream view(GetBodyStream().Memory() + Start, Size);
        TBitsEngine BE(view);
        // BodySize is the clamped size, not the length the record header declares.
        Object.BodySize = Size;
        Object.ReadFromStream(BE);
    };
    try {
        readBody(*Entry.TagObject);
    } catch (const Exception& E) {
        auto raw = std::make_unique<TSWFByteCodeTag>(Entry.TagCode, E.Message());
        readBody(*raw);
        // The entry's code follows the id the raw object reports.
        Entry.TagCode = raw->TagID;
        Entry.SetOwnedObject(std::move(raw));
    }
}

// Each call starts afresh: the entries and the remembered DefineFont are cleared, and the frame
// count restarts at 1.
void TSWFStreamReader::ParseTags(bool CreateObjects, bool ParseActions) {
    Tags.Clear();
    LastDefineFont_ = {};
    TMemoryStream& body = GetBodyStream();
    const int64_t size = body.Size();
    const uint8_t* data = body.Memory();
    int64_t position = 0;
    uint16_t frame = 1;
    uint8_t streamSoundCompression = 0;

    // The scan also ends once a declared length carries position past the end of the body.
    while (position < size) {
        if (OnProgress)
            OnProgress(this, int32_t(Round(double(position) / double(size) * 100)),
                       TSWFProgressKind::ScanTags);
        // A record header that the body cuts off ends the scan.
        if (size - position < 2) break;
        // A record header is a little-endian word: the high 10 bits hold the code and the low 6
        // bits the length. A length of 0x3F means a 32-bit length follows. For example, the word
        // 0x0040 gives code 1 with length 0.
        const uint16_t word = uint16_t(data[position] | data[position + 1] << 8);
        int64_t bodyStart = position + 2;
        uint32_t bodySize = word & 0x3F;
        bool longHeader = false;
        if (bodySize == 0x3F) {
            // A long length that the body cuts off also ends the scan.
            if (size - bodyStart < 4) break;
            longHeader = true;
            bodySize = uint32_t(data[bodyStart]) | uint32_t(data[bodyStart + 1]) << 8 |
                       uint32_t(data[bodyStart + 2]) << 16 | uint32_t(data[bodyStart + 3]) << 24;
            bodyStart += 4;
        }
        // The check runs before each add, so the list never exceeds MaxTagCount. Past that limit
        // the scan throws, and the entries added so far stay in the list.
        if (Tags.Count() >= MaxTagCount)
            ReadFail(Format(SWFReasonTooManyTags, MaxTagCount));

        auto entry = std::make_unique<TSWFTagInfo>(uint16_t(word >> 6), false);
        entry->Position = int32_t(position);
        entry->BodySize = bodySize;
        entry->LongHeader = longHeader;
        // A ShowFrame gets the number of the frame it ends. The counter stops at 0xFFFF instead of
        // wrapping.
        entry->Frame = frame;
        if (entry->TagCode == tagShowFrame && frame < 0xFFFF) ++frame;
        TSWFTagInfo& info = *entry;
        Tags.Add(std::move(entry));

        if (CreateObjects) {
            bool accept = true;
            // A handler can set accept to false. The entry then keeps no object, and MakeData
            // copies its raw bytes.
            if (OnReadTag) OnReadTag(info, accept);
            if (accept) info.SetOwnedObject(TagIdToObject(int16_t(info.TagCode)));
        }
        // The declared length, clamped to the bytes the body holds.
        const uint32_t available = uint32_t(std::min<int64_t>(bodySize, size - bodyStart));
        // Bodies of zero available bytes are not read at all, so their objects keep their
        // defaults.
        if (info.TagObject && available > 0) {
            SetReadHints(*info.TagObject, ParseActions, streamSoundCompression);
            ReadTagObject(info, bodyStart, available);
        }
        // The compression is taken after the head's own read, so it applies only to the stream
        // blocks that follow.
        if (info.TagCode == tagSoundStreamHead || info.TagCode == tagSoundStreamHead2)
            if (auto* head = dynamic_cast<TSWFSoundStreamHead*>(info.TagObject))
                streamSoundCompression = head->StreamSoundCompression;
        // Only code 10 is remembered here; the other font codes leave LastDefineFont_ as it was.
        if (info.TagCode == tagDefineFont)
            if (auto* font = dynamic_cast<TSWFDefineFont*>(info.TagObject))
                LastDefineFont_ = {true, font->FontID, uint16_t(font->GlyphShapeTable.Count())};
        // Sub-entries are added after the sprite has read its nested tags.
        if (info.TagCode == tagDefineSprite) AddSpriteSubTags(info);

        // Lengths are unsigned, so the scan only moves forward.
        position = bodyStart + int64_t(bodySize);
    }
}

// ---------------------------------------------------------------------------------------------
// Frames, rebuilding and moving

int32_t TSWFStreamReader::FrameEndIndex(uint16_t Frame) {
    // Returns the index of the Frame-th ShowFrame, counting from 1. Frame 0 or an empty list gives
    // 0, and too few ShowFrames gives the last index. For tags A, Show, B, Show, Frame 2 gives 3,
    // and so does Frame 5.
    if (Frame == 0 || Tags.Count() == 0) return 0;
    int32_t shown = 0;
    for (int32_t i = 0; i < Tags.Count(); ++i)
        if (Tags.Items(i)->TagCode == tagShowFrame && ++shown == Frame) return i;
    return Tags.Count() - 1;
}

// Builds a new body. Entries with objects are written by their own writers; the others are copied
// from the old body using Position and full size.
void TSWFStreamReader::MakeData() {
    auto fresh = std::make_unique<TMemoryStream>();
    TBitsEngine BE(*fresh);
    TMemoryStream& old = GetBodyStream();
    const int32_t count = Tags.Count();
    for (int32_t i = 0; i < count; ++i) {
        if (OnProgress)
            OnProgress(this, int32_t(Round(double(i + 1) / count * 100)), TSWFProgressKind::MakeData);
        TSWFTagInfo& info = *Tags.Items(i);
        if (info.TagObject) {
            info.TagObject->WriteToStream(BE);
        } else {
            // The record as it stands in the old body, as far as the body holds it.
            const int64_t start = std::clamp<int64_t>(info.Position, 0, old.Size());
            const int64_t length = std::min<int64_t>(int64_t(info.GetFullSize()), old.Size() - start);
            if (length > 0) fresh->WriteBuffer(old.Memory() + start, length);
        }
    }
    // The old body is replaced only after every entry is written, since the raw copies read from
    // it.
    SetOwnedBody(std::move(fresh));
}

// Moves resource tags from frames FromFrame to UntilFrame up to the start of frame ToFrame; all
// other tags keep their order.
void TSWFStreamReader::MoveResource(int32_t ToFrame, int32_t FromFrame, int32_t UntilFrame) {
    if (Tags.Count() == 0) return;
    // Frames count from 0 here; frame k ends with the (k+1)-th ShowFrame.
    ToFrame = std::min(ToFrame, FromFrame);
    // -1 means up to the frame count from the header.
    if (UntilFrame == -1) UntilFrame = FrameCount_;
    // A value of 0, or one before FromFrame, limits the move to FromFrame alone.
    if (UntilFrame == 0 || UntilFrame < FromFrame) UntilFrame = FromFrame;
    auto frameEnd = [this](int32_t Frame) {
        return FrameEndIndex(uint16_t(std::clamp(Frame, 0, 0xFFFF)));
    };
    auto isShowFrame = [this](int32_t Index) { return Tags.Items(Index)->TagCode == tagShowFrame; };

    // For example, take the tags D0 S D1 S D2 S, where each D is a resource, with ToFrame 0,
    // FromFrame 1 and UntilFrame 2. Then insertAt is 0, first is 2 and last is 4, and the result
    // is D1 D2 D0 S S S.
    int32_t insertAt = frameEnd(ToFrame);
    if (isShowFrame(insertAt)) ++insertAt;
    // When both frames are the same, the search starts one past the insertion point.
    const int32_t first = ToFrame == FromFrame ? insertAt + 1 : frameEnd(FromFrame) + 1;
    int32_t last = frameEnd(UntilFrame + 1);
    // The ShowFrame that ends frame UntilFrame stays where it is.
    if (isShowFrame(last)) --last;
    if (last < first) return;

    int32_t moved = 0;
    for (int32_t i = first; i <= last && i < Tags.Count(); ++i) {
        if (!IsResourceCode(Tags.Items(i)->TagCode)) continue;
        // Moving a tag earlier shifts the tags in between by one place, so the tag after i stays
        // at i + 1. Each resource lands right after those moved before it, which keeps their
        // order.
        Tags.Move(i, insertAt + moved);
        ++moved;
    }
}

// ---------------------------------------------------------------------------------------------
// Renumbering

uint16_t TSWFStreamReader::RenumberCharacterIds(uint16_t FirstId) {
    // A first pass gives each defining tag FirstId plus its rank in body order. A second pass
    // moves every reference to an old id onto the new one.
    if (Tags.Count() == 0) return FirstId;
    std::vector<uint16_t> oldIds;
    auto give = [&](uint16_t& Id) {
        oldIds.push_back(Id);
        // With a FirstId of 100, the third id given is 102. Ids past 0xFFFF wrap around in
        // uint16_t.
        Id = uint16_t(FirstId + oldIds.size() - 1);
    };

    // First pass: the defining tags get new ids in body order.
    for (TSWFTagInfo* info : Tags) {
        TSWFObject* object = info->TagObject;
        if (!object) continue;
        if (OnRenumberTag) {
            bool accept = true;
            OnRenumberTag(*object, accept);
            // A tag the handler rejects keeps its id, and its old id is not recorded, so
            // references to it stay unchanged.
            if (!accept) continue;
        }
        switch (object->TagID) {
            case 2: case 22: case 32: case 83:
                if (auto* shape = dynamic_cast<TSWFDefineShape*>(object)) give(shape->ShapeId);
                break;
            case 6: case 20: case 21: case 35: case 36:
                if (auto* image = dynamic_cast<TSWFImageTag*>(object)) give(image->CharacterID);
                break;
            case 7: case 34:
                if (auto* button = dynamic_cast<TSWFBasedButton*>(object)) give(button->ButtonId);
                break;
            case 10: case 48: case 75:
                if (auto* font = dynamic_cast<TSWFDefineFont*>(object)) give(font->FontID);
                break;
            case 11: case 33:
                if (auto* text = dynamic_cast<TSWFDefineText*>(object)) give(text->CharacterID);
                break;
            case 14:
                if (auto* sound = dynamic_cast<TSWFDefineSound*>(object)) give(sound->SoundId);
                break;
            case 37:
                if (auto* edit = dynamic_cast<TSWFDefineEditText*>(object)) give(edit->CharacterID);
                break;
            case 39:
                if (auto* sprite = dynamic_cast<TSWFDefineSprite*>(object)) give(sprite->SpriteId);
                break;
            case 46: case 84:
                if (auto* morph = dynamic_cast<TSWFDefineMorphShape*>(object)) give(morph->CharacterID);
                break;
            case 57: case 71:
                if (auto* imports = dynamic_cast<TSWFImportAssets*>(object))
                    for (TSWFAssetEntry& asset : imports->Assets) give(asset.ID);
                break;
            case 60:
                if (auto* video = dynamic_cast<TSWFDefineVideoStream*>(object)) give(video->CharacterID);
                break;
            default:
                break;
        }
    }

    // Second pass: references to an old id follow it to the new one.
    auto remap = [&](uint16_t& Id) {
        const auto found = std::find(oldIds.begin(), oldIds.end(), Id);
        // A reference takes FirstId plus the position of the first match, so for a duplicated old
        // id the first definer wins. Ids that were never given a new one stay unchanged.
        if (found != oldIds.end()) Id = uint16_t(FirstId + (found - oldIds.begin()));
    };
    auto remapPlace = [&](TSWFBasedPlaceObject& Place) {
        uint16_t id = Place.CharacterID;
        remap(id);
        // The setter is called only when the id actually changes.
        if (id != Place.CharacterID) Place.SetCharacterID(id);
    };
    auto remapFills = [&](TObjectList<TSWFFillStyle>& Fills) {
        for (TSWFFillStyle* fill : Fills)
            if (auto* image = dynamic_cast<TSWFImageFill*>(fill)) remap(image->BitmapID);
    };
    // Placements, removals, sounds and video frames, at the top level and inside sprites.
    auto remapTimelineTag = [&](TBasedSWFObject* Object) {
        auto* tag = dynamic_cast<TSWFObject*>(Object);
        if (!tag) return;
        switch (tag->TagID) {
            case 4:
                if (auto* place = dynamic_cast<TSWFBasedPlaceObject*>(tag)) remapPlace(*place);
                break;
            case 26: case 70:
                // PlaceObject2 and PlaceObject3 carry an id only when PlaceFlagHasCharacter is
                // set.
                if (auto* place = dynamic_cast<TSWFPlaceObject2*>(tag); place && place->PlaceFlagHasCharacter)
                    remapPlace(*place);
                break;
            case 5:
                if (auto* remove = dynamic_cast<TSWFRemoveObject*>(tag)) remap(remove->CharacterID);
                break;
            case 15:
                if (auto* start = dynamic_cast<TSWFStartSound*>(tag)) remap(start->SoundId);
                break;
            case 61:
                if (auto* frame = dynamic_cast<TSWFVideoFrame*>(tag)) remap(frame->StreamId);
                break;
            default:
                break;
        }
    };

    for (TSWFTagInfo* info : Tags) {
        TSWFObject* object = info->TagObject;
        if (!object) continue;
        switch (object->TagID) {
            case 2: case 22: case 32: case 83:
                if (auto* shape = dynamic_cast<TSWFDefineShape*>(object)) {
                    remapFills(shape->FillStyles);
                    for (TSWFShapeRecord* record : shape->Edges)
                        if (auto* change = dynamic_cast<TSWFStyleChangeRecord*>(record);
                            change && change->NewFillStyles())
                            remapFills(change->GetNewFillStyles());
                }
                break;
            case 46: case 84:
                if (auto* morph = dynamic_cast<TSWFDefineMorphShape*>(object))
                    for (TSWFMorphFillStyle* fill : morph->MorphFillStyles)
                        if (auto* image = dynamic_cast<TSWFMorphImageFill*>(fill)) remap(image->BitmapId);
                break;
            case 4: case 5: case 15: case 26: case 61: case 70:
                remapTimelineTag(object);
                break;
            case 7: case 34:
                if (auto* button = dynamic_cast<TSWFBasedButton*>(object))
                    for (TSWFButtonRecord* record : button->ButtonRecords) remap(record->CharacterID);
                break;
            case 11: case 33:
                if (auto* text = dynamic_cast<TSWFDefineText*>(object))
                    for (TSWFTextRecord* record : text->TextRecords)
                        if (record->HasFont) remap(record->FontID);
                break;
            case 13: case 62:
                if (auto* info2 = dynamic_cast<TSWFDefineFontInfo*>(object)) remap(info2->FontID);
                break;
            case 17:
                if (auto* sounds = dynamic_cast<TSWFDefineButtonSound*>(object)) {
                    remap(sounds->ButtonId);
                    if (sounds->HasIdleToOverUp) remap(sounds->GetIdleToOverUpSound().SoundId);
                    if (sounds->HasOverUpToOverDown) remap(sounds->GetOverUpToOverDownSound().SoundId);
                    if (sounds->HasOverDownToOverUp) remap(sounds->GetOverDownToOverUpSound().SoundId);
                    if (sounds->HasOverUpToIdle) remap(sounds->GetOverUpToIdleSound().SoundId);
                }
                break;
            case 23:
                if (auto* cxform = dynamic_cast<TSWFDefineButtonCxform*>(object)) remap(cxform->ButtonId);
                break;
            case 37:
                if (auto* edit = dynamic_cast<TSWFDefineEditText*>(object)) remap(edit->FontID);
                break;
            case 39:
                if (auto* sprite = dynamic_cast<TSWFDefineSprite*>(object))
                    for (TBasedSWFObject* nested : sprite->ControlTags) remapTimelineTag(nested);
                break;
            case 56:
                if (auto* exports = dynamic_cast<TSWFExportAssets*>(object))
                    for (TSWFAssetEntry& asset : exports->Assets) remap(asset.ID);
                break;
            case 59:
                if (auto* init = dynamic_cast<TSWFDoInitAction*>(object)) remap(init->SpriteID);
                break;
            case 73:
                if (auto* zones = dynamic_cast<TSWFDefineFontAlignZones*>(object)) remap(zones->FontID);
                break;
            case 74:
                if (auto* settings = dynamic_cast<TSWFCSMTextSettings*>(object)) remap(settings->TextID);
                break;
            default:
                break;
        }
    }
    // The result is the id after the last one given, or FirstId when none was given.
    return uint16_t(FirstId + oldIds.size());
}

// ---------------------------------------------------------------------------------------------
// XML form

bool TSWFStreamReader::ReadFromXML(const IXMLNode& Node, bool ReadHeader) {
    IXMLNode root = Node.ChildNodes().FindNode("SWF");
    // Without an SWF child element nothing changes and the result is false.
    if (!root) return false;
    const std::string coord =
        root.HasAttribute("SystemCoord") ? root.Attributes("SystemCoord").AsString() : std::string();
    // A missing attribute counts as not "Twips"; the comparison ignores case.
    SetSystemCoord(!SameText(coord, "Twips"));
    // The document's unit holds for this read only; later XML work on the thread has its own.
    struct TUnitScope {
        uint8_t Saved = XMLUnitScale;
        ~TUnitScope() { XMLUnitScale = Saved; }
    } unitScope;
    XMLUnitScale = UnitMultiplier_;

    // Without ReadHeader, the elements are appended to the existing entries and FrameCount_ goes
    // on from its current value.
    if (ReadHeader) {
        const TRect r = ReadXMLRect(root);
        FrameRect_ = r;
        SetFrameRate(float(root.Attributes("FPS").AsDouble()));
        SetVersion(uint8_t(root.Attributes("Version").AsInteger()));
        SetCompressed(ReadXMLAttr(root, "Compressed", false).AsBool());
        FrameCount_ = 0;
        Tags.Clear();
    }

    bool result = true;
    IXMLNodeList children = root.ChildNodes();
    const int32_t count = children.Count();
    for (int32_t k = 0; k < count; ++k) {
        if (OnProgress)
            OnProgress(this, int32_t(Round(double(k + 1) / count * 100)), TSWFProgressKind::ReadXML);
        IXMLNode element = children.Nodes(k);
        if (element.NodeType() != TNodeType::ntElement) continue;
        std::unique_ptr<TSWFObject> object = TagObjectByElementName(element.NodeName());
        // Element names with no known tag are skipped without affecting the result.
        if (!object) continue;
        try {
            auto entry = std::make_unique<TSWFTagInfo>(object->TagID, false);
            // Hints come with ParseActions set and sound compression 0. The version is whatever
            // Version_ holds, which is just set when ReadHeader is true.
            SetReadHints(*object, true, 0);
            object->ReadFromXML(element, XMLSettings());
            // The entry takes the object only after a successful read. On failure both are
            // destroyed and nothing is added.
            entry->SetOwnedObject(std::move(object));
            if (entry->TagCode == tagShowFrame) ++FrameCount_;
            if (entry->TagCode == tagDefineSprite) AddSpriteSubTags(*entry);
            Tags.Add(std::move(entry));
        } catch (const std::exception&) {
            result = false;
            if (OnWarning) OnWarning(Format("Error reading node: %d\r %s", k, element.XML()));
        }
    }
    return result;
}
