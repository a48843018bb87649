// The SWF file as a container: the header (signature, version, file length, frame rectangle, frame
// rate, frame count), the body of tag records as bytes, the unit callers give coordinates in and the
// options of the XML form. It saves itself as an uncompressed ("FWS") or zlib-compressed ("CWS")
// file; its descendants (the reader and the movie builder) fill the body.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "rtl/Types.h"
#include "swf/SWFXMLTools.h"
#include "xml/XMLDoc.h"

// What a progress report is about.
enum class TSWFProgressKind : uint8_t {
    ScanTags = 0,   // scanning the tags of a file read
    MakeData = 1,   // rebuilding the body from the tags or objects
    Compress = 2,   // compressing while saving
    ReadXML = 4,    // reading the XML form
};

using TSWFProgressEvent = std::function<void(TObject* Sender, int32_t Percent, TSWFProgressKind Kind)>;

class TBasedSWFStream : public TObject {
public:
    // An empty container: version 5, coordinates in twips, no frame.
    TBasedSWFStream();
    // A container with its frame in API units (pixels when PixelCoord, else twips) and frame rate.
    // HeaderChanged runs from here as the base's own (empty) one: a descendant that needs its own
    // to run calls it at the end of its constructor.
    TBasedSWFStream(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax, float FrameRate,
                    bool PixelCoord);
    ~TBasedSWFStream() override;
    TBasedSWFStream(const TBasedSWFStream&) = delete;
    TBasedSWFStream& operator=(const TBasedSWFStream&) = delete;

    // Called after every header setter.
    virtual void HeaderChanged() {}
    // Index of the tag that ends the given frame.
    virtual int32_t FrameEndIndex(uint16_t Frame) = 0;
    // Rebuilds the body from the descendant's tags or objects.
    virtual void MakeData() = 0;
    // Moves resource tags of the frames FromFrame to UntilFrame to frame ToFrame.
    virtual void MoveResource(int32_t ToFrame, int32_t FromFrame, int32_t UntilFrame) = 0;
    virtual bool ReadFromXML(const IXMLNode& Node, bool ReadHeader) = 0;

    // The body; an empty one is made (and owned) on first use.
    TMemoryStream& GetBodyStream();
    // Uses S as the body without owning it; an owned body is freed.
    void SetBodyStream(TMemoryStream* S);

    void SetSystemCoord(bool Pixels);
    void SetVersion(uint8_t V);
    void SetCompressed(bool C);
    void SetFrameRate(float R);
    float GetFrameRate() const;
    void SetMovieRect(const TRect& R);
    TRect GetMovieRect() const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    uint32_t GetHeaderSize() const;

    // Which piece of the header to write: 0 all of it; 1 signature, version and file length
    // (8 bytes, as stored); 2 frame rectangle, frame rate and frame count.
    void WriteHeader(TStream& S, uint8_t Part);
    void SaveToStream(TStream& S);
    // Writes to a temporary file beside FileName and renames it over FileName, so that a failed
    // save leaves no partial file and keeps any earlier file of that name.
    void SaveToFile(const std::string& FileName);

    bool Compressed() const { return Compressed_; }
    uint8_t UnitMultiplier() const { return UnitMultiplier_; }
    bool PixelCoord() const { return PixelCoord_; }
    TXMLReadWriteSettings& XMLSettings() { return *XMLSettings_; }
    const std::array<char, 3>& Signature() const { return Signature_; }
    uint8_t Version() const { return Version_; }
    uint32_t FileLength() const { return FileLength_; }
    const TRect& FrameRect() const { return FrameRect_; }   // twips
    uint16_t FrameRateFixed8() const { return FrameRate_; }
    uint16_t FrameCount() const { return FrameCount_; }

    TSWFProgressEvent OnProgress;

protected:
    // Progress of the compression stream while saving.
    void DoCompressProgress(TObject* Sender);
    // Replaces the body by one the container owns (what MakeData builds).
    void SetOwnedBody(std::unique_ptr<TMemoryStream> S);

    TMemoryStream* Body_ = nullptr;
    std::unique_ptr<TMemoryStream> OwnedBody_;   // Body_ when the container owns it
    bool Compressed_ = false;
    uint8_t UnitMultiplier_ = 1;   // twips per API unit
    bool PixelCoord_ = false;
    std::unique_ptr<TXMLReadWriteSettings> XMLSettings_;
    // The first 8 bytes of the file: signature, version, uncompressed file length.
    std::array<char, 3> Signature_{};
    uint8_t Version_ = 5;
    uint32_t FileLength_ = 0;
    TRect FrameRect_;          // twips
    uint16_t FrameRate_ = 0;   // 8.8 fixed point
    uint16_t FrameCount_ = 0;
};
