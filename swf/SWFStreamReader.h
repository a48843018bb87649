// Reading an SWF file ("FWS", or zlib-compressed "CWS") into the container: the header, the body,
// and an index of the tag records with, on request, a tag object made by the tag factory for each.
// Files come from anywhere, so every length, count and offset taken from the file is checked
// against the bytes that exist before it is used; a file that cannot be read raises EReadError
// (or the decompressor's EDecompressionError) with a message that says what is wrong, and a tag
// whose reader fails becomes a raw-bytes tag that keeps its code, the error text and its bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFStreams.h"

// Why a file cannot be read as a movie, in the words the reader's EReadError gives after "SWF file: "
// with the "%d" markers filled. The application looks these texts up in its language files.
constexpr const char* SWFReasonHeaderCut = "the file ends inside its 8-byte header";
constexpr const char* SWFReasonNoFrameRect = "the header ends before the frame rectangle";
constexpr const char* SWFReasonFrameRectCut =
    "the header ends inside the frame rectangle, rate and count (%d bytes needed, %d there)";
constexpr const char* SWFReasonLZMA = "LZMA-compressed files (signature \"ZWS\") are not supported";
constexpr const char* SWFReasonSignature = "not an SWF file (the signature is neither \"FWS\" nor \"CWS\")";
constexpr const char* SWFReasonLengthTooSmall = "the declared file length %d is smaller than an SWF header";
constexpr const char* SWFReasonLengthTooLarge = "the declared file length %d is above the reader's limit of %d bytes";
constexpr const char* SWFReasonInflatedShort = "the compressed body inflates to %d bytes, the header declares %d";
constexpr const char* SWFReasonBodyTooLarge = "the body of %d bytes is above the reader's limit of %d bytes";
constexpr const char* SWFReasonTooManyTags = "the body holds more than %d tag records";
// The prefix of every reason above in an error's message.
constexpr const char* SWFReasonPrefix = "SWF file: ";
// Every reason a movie's read can fail with: those above, and the decompressor's for a compressed
// body.
const std::vector<std::string>& SWFReaderReasons();

// One tag record of the body.
class TSWFTagInfo : public TObject {
public:
    // With CreateObject the entry gets (and owns) the factory's object for the code; a sprite
    // entry gets an empty SubTags list.
    TSWFTagInfo(uint16_t TagCode, bool CreateObject);
    ~TSWFTagInfo() override;
    TSWFTagInfo(const TSWFTagInfo&) = delete;
    TSWFTagInfo& operator=(const TSWFTagInfo&) = delete;

    uint32_t BodySize = 0;     // body length from the record header
    uint16_t Frame = 0;        // frame the tag belongs to, from 1; a ShowFrame belongs to the frame it ends
    bool LongHeader = false;   // the record used the 6-byte header
    int32_t Position = 0;      // offset of the record header in the body
    // DefineSprite only: one entry per nested tag object (the objects belong to the sprite).
    std::unique_ptr<TObjectList<TSWFTagInfo>> SubTags;
    bool OwnsObject = true;
    TSWFObject* TagObject = nullptr;
    uint16_t TagCode = 0;      // 240 when the tag failed to parse

    // BodySize + 2, plus 4 with the long header: the record's size in the body.
    uint32_t GetFullSize() const { return BodySize + (LongHeader ? 6 : 2); }
    // Replaces the object (freeing an owned one) by one the entry owns.
    void SetOwnedObject(std::unique_ptr<TSWFObject> Object);
};

// Called for each tag before its object is made; clearing Accept leaves the entry without one.
using TSWFReadTagEvent = std::function<void(TSWFTagInfo& TagInfo, bool& Accept)>;
// Called for each defining tag before it gets a new id; clearing Accept keeps its id.
using TSWFRenumberTagEvent = std::function<void(TSWFObject& TagObject, bool& Accept)>;

class TSWFStreamReader : public TBasedSWFStream {
public:
    // The largest uncompressed length a "CWS" file may declare, and the largest body of an "FWS"
    // file. The body is held in memory whole and addressed with 32-bit positions; a header that
    // asks for more is refused rather than trusted.
    static constexpr uint32_t MaxUncompressedSize = 256u * 1024u * 1024u;
    // The most tag records one body may hold. Every record costs an entry and an object far
    // larger than its two header bytes, so the count is bounded rather than left to the file.
    static constexpr int32_t MaxTagCount = 4 * 1024 * 1024;

    // An empty reader.
    TSWFStreamReader();
    // Reads the file when FileName is not empty.
    explicit TSWFStreamReader(const std::string& FileName);
    explicit TSWFStreamReader(TStream& S);
    ~TSWFStreamReader() override;

    void LoadFromFile(const std::string& FileName);
    // Reads the header and the body from S's start; the tags are not scanned. A stream without
    // the "FWS" or "CWS" signature raises EReadError and leaves the reader as it was.
    void LoadFromStream(TStream& S);
    // Reads only the header from S's start: signature, version and file length, then the frame
    // rectangle, rate and count. Of a compressed file only the bytes that hold them are inflated;
    // the body is neither read nor checked. Errors as LoadFromStream's for the header.
    void LoadHeaderFromStream(TStream& S);
    // True when S holds at least 4 bytes beginning with "FWS" or "CWS"; sets Compressed from it.
    bool CheckSignature(TStream& S);
    // Reads a piece of the header as WriteHeader writes it: with 0 or 1 the 8 bytes of signature,
    // version and file length; with 0 or 2 the frame rectangle, rate and count. EReadError when
    // S ends inside them. Result: the bytes read.
    int32_t ReadHeader(TStream& S, uint8_t Part);
    // Builds Tags from the body; CreateObjects makes and reads a tag object for each record.
    void ParseTags(bool CreateObjects, bool ParseActions);
    // The entry at Index (EListError outside the list).
    TSWFTagInfo* GetTagInfo(int32_t Index) const { return Tags.Items(Index); }

    // Gives every defining tag a new id from FirstId on, in body order, and points the tags
    // that use those characters at the new ids. Result: the next free id.
    uint16_t RenumberCharacterIds(uint16_t FirstId);

    int32_t FrameEndIndex(uint16_t Frame) override;
    void MakeData() override;
    void MoveResource(int32_t ToFrame, int32_t FromFrame, int32_t UntilFrame) override;
    bool ReadFromXML(const IXMLNode& Node, bool ReadHeader) override;

    bool ValidSignature = false;
    TSWFReadTagEvent OnReadTag;
    TSWFRenumberTagEvent OnRenumberTag;
    // Shows the warning for an XML element that could not be read ("Error reading node: ...").
    std::function<void(const std::string& Message)> OnWarning;
    TObjectList<TSWFTagInfo> Tags;

private:
    void LoadHeaderAndBody(TStream& S);
    // Checks the signature (EReadError naming what the file is instead) and reads the 8 bytes of
    // signature, version and file length from S's start.
    void ReadSignatureAndLength(TStream& S);
    // Gives the object the file facts its reader needs (version, action parsing, sound format).
    void SetReadHints(TSWFObject& Object, bool ParseActions, uint8_t StreamSoundCompression);
    // Reads one record's body (Size bytes at Start of the body) into the entry's object; a reader
    // that fails leaves a raw-bytes tag with the same bytes in its place.
    void ReadTagObject(TSWFTagInfo& Entry, int64_t Start, uint32_t Size);

    // The DefineFont read last by ParseTags, for the DefineFontInfo tags after it.
    TSWFLastDefineFont LastDefineFont_;
};
