// The animated GIF in memory: a tree of objects that mirrors the blocks of the file. A TGIFImage
// owns its header (logical screen and global colour table) and its frames; every frame owns its
// local colour table, its pixel indices and the extension blocks that precede it in the file.
//
// Sections of this header:
//   1. Settings, messages and the base item and list classes (GIFImageModel.cpp)
//   2. Colour tables (GIFImageColorMap.cpp)
//   3. Extension blocks and their registries (GIFImageExtensions.cpp)
//   4. Header, frames, trailer and the image (GIFImageModel.cpp; frame import in
//      GIFImageImport.cpp; writing in GIFImageWriter.cpp; the image as a framework graphic in
//      GIFImageGraphic.cpp)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "rtl/Threads.h"

class TGIFImage;
class TGIFSubImage;
class TLZWEncoder;
class TGIFHeader;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TIcon;
class TMetafile;
class TGIFPainter;

// =============================================================================================
// 1. Settings, messages and the base item and list classes

// Painting options: bit numbers of TGIFImage::PaintFlags.
enum TGIFDrawOption : int32_t {
    gpThreaded = 0,        // painting runs in a painter thread
    gpTransparent = 1,     // transparent pixels are not drawn
    gpAnimate = 2,         // all frames are shown in turn
    gpLoop = 3,            // the animation repeats
    gpLoopForever = 4,     // repeats endlessly whatever the loop count
    gpCheckCanvas = 5,     // the painter stops when its target becomes invalid
    gpDirectToCanvas = 6,  // the painter draws straight onto the caller's canvas
    gpClearOnLoop = 7,     // the frame area is erased before each pass
    gpTile = 8,            // the image is tiled, not stretched
    gpDither = 9,          // frames are rendered dithered to the web palette
    gpAutoDither = 10,     // with gpDither: only on displays of 8 bits per pixel or fewer
};
using TGIFDrawOptions = uint16_t;
constexpr TGIFDrawOptions GIFDrawOptionBit(TGIFDrawOption option) {
    return static_cast<TGIFDrawOptions>(1u << option);
}

enum TGIFEncoderKind : int32_t { ekLZW = 0, ekRunLength = 1 };

// Process-wide settings; TGIFImage's constructor copies the defaults into each new image. They are
// set at start-up only: painter threads read the frame timing and dithering values without a lock.
inline TGIFDrawOptions DefaultPaintFlags = 0x068F;
inline TReductionMethod DefaultReductionMethod = crmWebCube;
inline int32_t DefaultQuantizeBits = 8;
inline TDitherKind DefaultDitherKind = dkNearest;
inline TGIFEncoderKind DefaultEncoderKind = ekLZW;
inline TThreadPriority DefaultPainterPriority = TThreadPriority::tpNormal;
inline int32_t DefaultSpeedPercent = 100;
// Frame timing of the painter, in milliseconds and delay units.
inline int32_t DelayUnitMs = 12;
inline int32_t DefaultFrameDelay = 10;
inline int32_t MinimumFrameDelay = 3;
inline int32_t MaximumFrameDelay = 1000;
inline bool DisplayIsPaletted = false;
inline bool AutoDitherActive = false;
inline bool RenderOnLoad = false;
inline bool OptimizeWhenStreamed = false;
// The id of the registered clipboard format "GIF Image" (0 until the codec's start-up ran).
inline uint16_t GIFClipboardFormat = 0;

// The codec's messages.
inline constexpr const char* sOutOfData = "Premature end of data";
inline constexpr const char* sTooManyColors = "Color table overflow";
inline constexpr const char* sBadColorIndex = "Invalid color index";
inline constexpr const char* sEmptyColorMap = "Color table is empty";
inline constexpr const char* sBadPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* sEmptyImage = "Image is empty";
inline constexpr const char* sBadDimensions = "Invalid image dimensions";
inline constexpr const char* sFrameTooLarge = "Image too large";
inline constexpr const char* sUnsupportedClass = "Object type not supported for operation";
inline constexpr const char* sBadWidth = "Image width too small for contained frames";
inline constexpr const char* sBadHeight = "Image height too small for contained frames";
inline constexpr const char* sScreenSizeExceeded = "Image exceeds Logical Screen size";
inline constexpr const char* sBadVersion = "Unsupported GIF version";
inline constexpr const char* sInvalidColor = "Color not in color table";
inline constexpr const char* sInvalidStream = "Invalid stream operation";
inline constexpr const char* sBadExtensionLabel = "Invalid extension introducer";
inline constexpr const char* sBadExtensionInstance =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* sUnknownExtension = "Unknown extension type";
inline constexpr const char* sBadBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* sAppExtensionNotReadable =
    "Unsupported Application Extension identifier block size";
inline constexpr const char* sInvalidData = "Invalid GIF data";
inline constexpr const char* sReadingUnsupported = "Reading GIF files is not supported";
// Stage texts of the progress notifications.
inline constexpr const char* sProgressSaving = "Saving GIF image";
inline constexpr const char* sProgressConverting = "Converting to GIF frame";
inline constexpr const char* sProgressLoading = "Loading GIF image";
inline constexpr const char* sProgressRendering = "Rendering GIF frame";
inline constexpr const char* sUnknownBlockType = "Unknown GIF block type";
inline constexpr const char* sBadTrailer = "Invalid Image trailer";
inline constexpr const char* sDecoderUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* sCircularTable = "Circular decoder table entry";
inline constexpr const char* sBadSignature = "Invalid GIF signature";
inline constexpr const char* sProgressOptimizing = "Optimizing GIF animation";
inline constexpr const char* sBadReductionMethod = "Invalid reduction method";
inline constexpr const char* sProgressCopying = "Copying GIF image";
inline constexpr const char* sGIFImage = "GIF Image";
inline constexpr const char* sNoColorTable = "No global or local color table defined";
inline constexpr const char* sUnsupportedClipboardFormat = "Unsupported clipboard format";
inline constexpr const char* sClipboardStoreFailed = "Failed to store GIF on clipboard";

// Steps of TGIFImage::OptimizeFrames (a byte of flags).
enum TGIFOptimizeOption : uint8_t {
    ooCrop = 0x01,          // crop transparent borders; drop frames that become empty
    ooMerge = 0x02,         // pixels that repeat the frame shown below become transparent
    ooCleanup = 0x04,       // unused transparency, disposal and extensions
    ooColorMap = 0x08,      // sort the colour tables by use
    ooReduceColors = 0x10,  // colour reduction request (only checked)
};

// Warnings are reported with this severity and processing continues.
constexpr int32_t GIFWarningSeverity = 1;

using TGIFWarning =
    std::function<void(TObject* sender, int32_t severity, const std::string& message)>;


// Reads a file whole into memory before handing it to the reader.
void LoadGIFFile(const std::string& fileName, const std::function<void(TStream&)>& read);

// A block of the file held by an image: the header, a frame, an extension, the trailer.
class TGIFItem : public TPersistent {
public:
    explicit TGIFItem(TGIFImage* image) : image_(image) {}
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    // 1 = GIF87a, 2 = GIF89a.
    virtual int32_t RequiredVersion() const { return 1; }
    // Passes the warning to the owner image with this item as the sender.
    virtual void ReportWarning(int32_t severity, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    // A file of its own holding only this item's bytes; a failed save leaves any earlier file.
    virtual void SaveToFile(const std::string& fileName);
    virtual void LoadFromFile(const std::string& fileName);

    TGIFImage* Image() const { return image_; }
    std::string ClassName() const override { return "TGIFItem"; }

protected:
    TGIFImage* image_;
};

// Items in file order. The list frees the items it holds; an item destroyed on its own first
// takes itself out of its list.
class TGIFList : public TPersistent {
public:
    explicit TGIFList(TGIFImage* image) : image_(image) {}
    ~TGIFList() override;
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;

    // Raises EListError for an index outside the list.
    TGIFItem* ItemAt(int32_t index) const;
    int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
    int32_t IndexOf(const TGIFItem* item) const;
    // Takes the item out of the list and frees it.
    void FreeAt(int32_t index);
    // Frees from the front until the list is empty.
    void FreeAll();
    // Takes the item out without freeing it; nullptr when the list does not hold it.
    std::unique_ptr<TGIFItem> Detach(const TGIFItem* item);

    virtual void ReportWarning(int32_t severity, const std::string& message);
    // Every item's SaveToStream in list order.
    virtual void SaveToStream(TStream& stream);
    virtual void LoadFromStream(TStream& stream, TObject* parent) = 0;

    TGIFImage* Image() const { return image_; }
    std::string ClassName() const override { return "TGIFList"; }

protected:
    // Appends and returns the index.
    int32_t AddItem(std::unique_ptr<TGIFItem> item);

    std::vector<std::unique_ptr<TGIFItem>> items_;
    TGIFImage* image_;
};

// The frames of an image.
class TGIFImageList : public TGIFList {
public:
    using TGIFList::TGIFList;
    int32_t AddItem(std::unique_ptr<TGIFSubImage> frame);
    TGIFSubImage* GetSubImage(int32_t index) const;
    TGIFSubImage* operator[](int32_t index) const { return GetSubImage(index); }
    int32_t Count() const { return ItemCount(); }
    // Each frame, then a progress notification.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream, TObject* parent) override;
    std::string ClassName() const override { return "TGIFImageList"; }
};

// The extension blocks of one frame, in file order.
class TGIFExtensionList : public TGIFList {
public:
    TGIFExtensionList(TGIFImage* image, TGIFSubImage& subImage)
        : TGIFList(image), subImage_(subImage) {}
    int32_t AddItem(std::unique_ptr<TGIFExtension> extension);
    TGIFExtension* ExtensionAt(int32_t index) const;
    TGIFExtension* operator[](int32_t index) const { return ExtensionAt(index); }
    int32_t Count() const { return ItemCount(); }
    void LoadFromStream(TStream& stream, TObject* parent) override;
    TGIFSubImage& SubImage() const { return subImage_; }
    std::string ClassName() const override { return "TGIFExtensionList"; }

private:
    TGIFSubImage& subImage_;
};

// =============================================================================================
// 2. Colour tables: up to 256 RGB entries, written as a power-of-two number of triples.

struct TGIFColor {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    bool operator==(const TGIFColor&) const = default;
};

// One record of the usage histogram: how many pixels use an entry, and the entry's number.
struct TUsageCount {
    int64_t Count = 0;
    int32_t Index = 0;
};

using TColorRemap = std::array<uint8_t, 256>;

class TGIFColorMap : public TPersistent {
public:
    TGIFColorMap() = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;

    // From another colour table: its entries, capacity and sorted flag.
    void Assign(const TPersistent& source) override;

    virtual void ReportWarning(int32_t severity, const std::string& message) = 0;
    // One record per entry: the uses by the pixels of the frames that draw with this table.
    virtual void CountUsage(std::vector<TUsageCount>& histogram) = 0;
    // Every pixel p of those frames becomes map[p], and so does a transparent index.
    virtual void RemapIndices(const TColorRemap& map) = 0;
    // The usage sort when it applies to this table; true when a sort ran.
    virtual bool SortColors() = 0;
    // Drops the palettes made from this table.
    virtual void ColorsChanged() = 0;

    // Empties the table without a change signal.
    void ResetEntries();
    // Room for at least count entries: 16, or the next multiple of 32, at most 256.
    void EnsureCapacity(int32_t count);
    // The entries as RGB triples, padded with black to 2^IndexBits; nothing for an empty table.
    void WriteTable(TStream& stream) const;
    // Replaces the table by count triples from the stream ("Premature end of data" when short).
    void ReadTable(TStream& stream, int32_t count);

    // Colours are framework colours (0x00BBGGRR). A sorted table answers its first match, an
    // unsorted one its last; -1 when absent.
    int32_t FindColor(TColor color) const;
    // "Color table overflow" on a full table.
    int32_t AppendColor(TColor color);
    int32_t FindOrAppendColor(TColor color);
    // "Invalid color index" for an index outside the table.
    void RemoveColor(int32_t index);
    // Outside the table: warning "Invalid color index" and entry 0 ("Color table is empty" when
    // there is none).
    TColor ColorAt(int32_t index);
    // 0 for no entries, else the least b >= 1 with 2^b >= Count.
    int32_t IndexBits() const;

    void FromPalette(HPALETTE palette);
    void FromQuadTable(const RGBQUAD* table, int32_t count);
    // The colour table of the DIB section selected into dc.
    void FromDIBColorTable(HDC dc);
    // A new logical palette of the entries (nullptr for an empty table); the caller owns it.
    HPALETTE MakePalette() const;
    // Orders the entries by use, most used first, remaps the pixels and drops unused entries.
    bool SortByUsage();

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    bool Sorted() const { return sorted_; }
    // The entries in table order (Count of them).
    const TGIFColor* Entries() const { return entries_.data(); }

    std::string ClassName() const override { return "TGIFColorMap"; }

protected:
    std::vector<TGIFColor> entries_;   // capacity_ elements
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    bool sorted_ = false;
};

// The header's table, used by every frame without a table of its own.
class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader& header) : header_(header) {}
    ~TGIFGlobalColorMap() override;
    void ReportWarning(int32_t severity, const std::string& message) override;
    void CountUsage(std::vector<TUsageCount>& histogram) override;
    void RemapIndices(const TColorRemap& map) override;
    bool SortColors() override;
    void ColorsChanged() override;
    std::string ClassName() const override { return "TGIFGlobalColorMap"; }

private:
    TGIFHeader& header_;
};

// A frame's own table.
class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage& subImage) : subImage_(subImage) {}
    ~TGIFLocalColorMap() override;
    void ReportWarning(int32_t severity, const std::string& message) override;
    void CountUsage(std::vector<TUsageCount>& histogram) override;
    void RemapIndices(const TColorRemap& map) override;
    bool SortColors() override;
    void ColorsChanged() override;
    std::string ClassName() const override { return "TGIFLocalColorMap"; }

private:
    TGIFSubImage& subImage_;
};

// =============================================================================================
// 3. Extension blocks. Each block is "!" (0x21), its label and its body; the blocks before an
// image belong to that frame's extension list.

// An extension class as the registries know it: how to make one for a frame, and which class
// reads the block at a stream when this class is asked (application extensions look at their
// identifier; the others answer themselves).
struct TGIFExtensionClassInfo;
using TGIFExtensionClass = const TGIFExtensionClassInfo*;
struct TGIFExtensionClassInfo {
    const char* ClassName;
    std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage& subImage);
    TGIFExtensionClass (*ResolveSubClass)(TGIFExtensionClass self, TStream& stream);
};

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage& subImage);
    // Takes itself out of its frame's extension list.
    ~TGIFExtension() override;

    virtual uint8_t ExtensionLabel() const = 0;
    virtual TGIFExtensionClass ExtensionClass() const = 0;
    int32_t RequiredVersion() const override { return 2; }
    // "!", the label, the body.
    void SaveToStream(TStream& stream) override;
    // Checks "!" and the label, then reads the body.
    void LoadFromStream(TStream& stream) override;

    // The class to read the block at the stream with (positioned after "!"), or nullptr when the
    // label has none; the stream position is kept.
    static TGIFExtensionClass ClassForStream(TStream& stream);

    TGIFSubImage& SubImage() const { return subImage_; }
    std::string ClassName() const override { return "TGIFExtension"; }

protected:
    virtual void SaveBody(TStream& stream) = 0;
    virtual void LoadBody(TStream& stream) = 0;

    TGIFSubImage& subImage_;
};

enum TDisposalMethod : uint8_t {
    dmNone = 0,        // not specified
    dmNoDispose = 1,   // the frame stays
    dmBackground = 2,  // its area is restored to the background
    dmPrevious = 3,    // its area is restored to what was there before
};

// Delay, transparency and disposal of the frame that follows.
class TGIFGraphicControlExtension : public TGIFExtension {
public:
    // Block size, packed fields, delay time (hundredths of a second), transparent colour index,
    // block terminator: the 6 bytes of the body.
    struct TGraphicControlBlock {
        uint8_t BlockSize = 4;
        uint8_t PackedFields = 0;
        uint16_t DelayTime = 0;
        uint8_t TransparentColorIndex = 0;
        uint8_t Terminator = 0;
    };

    // Becomes the frame's graphic control extension when it has none yet.
    explicit TGIFGraphicControlExtension(TGIFSubImage& subImage);
    ~TGIFGraphicControlExtension() override;
    static const TGIFExtensionClassInfo ClassInfo;
    TGIFExtensionClass ExtensionClass() const override { return &ClassInfo; }
    uint8_t ExtensionLabel() const override { return 0xF9; }

    bool TransparentFlag() const { return (block_.PackedFields & 0x01) != 0; }
    // Also marks the frame transparent or not.
    void SetTransparentFlag(bool value);
    uint8_t TransparentIndex() const { return block_.TransparentColorIndex; }
    // An index outside a non-empty table of the frame warns "Invalid color index" and stores 0.
    void SetTransparentIndex(uint8_t value);
    uint16_t DelayTime() const { return block_.DelayTime; }
    void SetDelayTime(uint16_t value) { block_.DelayTime = value; }
    uint8_t DisposalMethod() const { return static_cast<uint8_t>((block_.PackedFields >> 2) & 7); }
    void SetDisposalMethod(uint8_t value);
    bool UserInputFlag() const { return (block_.PackedFields & 0x02) != 0; }
    const TGraphicControlBlock& Block() const { return block_; }

    std::string ClassName() const override { return "TGIFGraphicControlExtension"; }

protected:
    void SaveBody(TStream& stream) override;
    void LoadBody(TStream& stream) override;

private:
    TGraphicControlBlock block_;
};

// Plain text drawn over a character grid; held and written back, never drawn.
class TGIFTextExtension : public TGIFExtension {
public:
    // Block size (12), text grid left, top, width, height, character cell width and height,
    // text foreground and background colour indices: the 13 fixed bytes.
    struct TPlainTextBlock {
        uint8_t BlockSize = 12;
        uint16_t Left = 0;
        uint16_t Top = 0;
        uint16_t Width = 0;
        uint16_t Height = 0;
        uint8_t CellWidth = 0;
        uint8_t CellHeight = 0;
        uint8_t TextFGColorIndex = 0;
        uint8_t TextBGColorIndex = 0;
    };

    explicit TGIFTextExtension(TGIFSubImage& subImage) : TGIFExtension(subImage) {}
    static const TGIFExtensionClassInfo ClassInfo;
    TGIFExtensionClass ExtensionClass() const override { return &ClassInfo; }
    uint8_t ExtensionLabel() const override { return 0x01; }
    TPlainTextBlock& Block() { return block_; }
    TStrings& Text() { return text_; }
    std::string ClassName() const override { return "TGIFTextExtension"; }

protected:
    void SaveBody(TStream& stream) override;
    void LoadBody(TStream& stream) override;

private:
    TPlainTextBlock block_;
    TStringList text_;
};

class TGIFCommentExtension : public TGIFExtension {
public:
    explicit TGIFCommentExtension(TGIFSubImage& subImage) : TGIFExtension(subImage) {}
    static const TGIFExtensionClassInfo ClassInfo;
    TGIFExtensionClass ExtensionClass() const override { return &ClassInfo; }
    uint8_t ExtensionLabel() const override { return 0xFE; }
    TStrings& Text() { return text_; }
    std::string ClassName() const override { return "TGIFCommentExtension"; }

protected:
    void SaveBody(TStream& stream) override;
    void LoadBody(TStream& stream) override;

private:
    TStringList text_;
};

using TGIFApplicationIdentifier = std::array<uint8_t, 11>;   // 8 identifier + 3 authentication

// An application extension: an 11-byte identifier, then data sub-blocks that the subclass for
// that identifier writes and reads.
class TGIFApplicationExtension : public TGIFExtension {
public:
    explicit TGIFApplicationExtension(TGIFSubImage& subImage) : TGIFExtension(subImage) {}
    static const TGIFExtensionClassInfo ClassInfo;
    TGIFExtensionClass ExtensionClass() const override { return &ClassInfo; }
    uint8_t ExtensionLabel() const override { return 0xFF; }
    // The class for the identifier block at the stream (positioned at its size byte); nullptr
    // when the stream ends.
    static TGIFExtensionClass ResolveSubClass(TGIFExtensionClass self, TStream& stream);

    const TGIFApplicationIdentifier& Identifier() const { return identifier_; }
    void SetIdentifier(const TGIFApplicationIdentifier& identifier) { identifier_ = identifier; }
    std::string ClassName() const override { return "TGIFApplicationExtension"; }

protected:
    void SaveBody(TStream& stream) override;
    void LoadBody(TStream& stream) override;
    // The data sub-blocks and their 0x00 terminator. This class knows no data and raises.
    virtual void SaveData(TStream& stream);
    virtual void LoadData(TStream& stream);

    TGIFApplicationIdentifier identifier_{};
};

// One raw data sub-block.
class TGIFBlock : public TObject {
public:
    explicit TGIFBlock(int32_t size) : data_(static_cast<size_t>(size), 0) {}
    int32_t Size() const { return static_cast<int32_t>(data_.size()); }
    uint8_t* Data() { return data_.data(); }
    // The size byte, then the bytes.
    void SaveToStream(TStream& stream) const;
    // Exactly Size bytes ("Premature end of data" when short).
    void LoadFromStream(TStream& stream);
    std::string ClassName() const override { return "TGIFBlock"; }

private:
    std::vector<uint8_t> data_;
};

// An application extension with an identifier of no registered class: its sub-blocks as read.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    explicit TGIFUnknownAppExtension(TGIFSubImage& subImage) : TGIFApplicationExtension(subImage) {}
    static const TGIFExtensionClassInfo ClassInfo;
    TGIFExtensionClass ExtensionClass() const override { return &ClassInfo; }
    TObjectList<TGIFBlock>& Blocks() { return blocks_; }
    std::string ClassName() const override { return "TGIFUnknownAppExtension"; }

protected:
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;

private:
    TObjectList<TGIFBlock> blocks_;
};

// The looping extension ("NETSCAPE2.0"): how often the animation repeats (0 = forever) and an
// optional buffer size.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage& subImage);
    static const TGIFExtensionClassInfo ClassInfo;
    TGIFExtensionClass ExtensionClass() const override { return &ClassInfo; }
    uint16_t LoopCount() const { return loopCount_; }
    void SetLoopCount(uint16_t value) { loopCount_ = value; }
    uint32_t BufferSize() const { return bufferSize_; }
    void SetBufferSize(uint32_t value) { bufferSize_ = value; }
    std::string ClassName() const override { return "TGIFAppExtNSLoop"; }

protected:
    void SaveData(TStream& stream) override;
    void LoadData(TStream& stream) override;

private:
    uint16_t loopCount_ = 0;
    uint32_t bufferSize_ = 0;
};

// The registries that choose the class of a block being read: by label, and for application
// extensions by identifier. Made on first use; searched from the last entry to the first.
class TExtensionList {
public:
    void Add(uint8_t label, TGIFExtensionClass extensionClass);
    TGIFExtensionClass Find(uint8_t label) const;

private:
    std::vector<std::pair<uint8_t, TGIFExtensionClass>> entries_;
};

class TAppExtensionList {
public:
    void Add(const TGIFApplicationIdentifier& identifier, TGIFExtensionClass extensionClass);
    TGIFExtensionClass Find(const TGIFApplicationIdentifier& identifier) const;

private:
    std::vector<std::pair<TGIFApplicationIdentifier, TGIFExtensionClass>> entries_;
};

TExtensionList& ExtensionRegistry();
TAppExtensionList& AppExtensionRegistry();

// =============================================================================================
// 4. Header, frames, trailer and the image

// The logical screen descriptor as its 7 bytes in the file: screen width, screen height
// (16 bits each), packed fields, background colour index, pixel aspect ratio.
struct TGIFScreenDescriptor {
    uint16_t ScreenWidth = 0;
    uint16_t ScreenHeight = 0;
    uint8_t PackedFields = 0;
    uint8_t BackgroundColorIndex = 0;
    uint8_t AspectRatio = 0;
};

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* image);
    ~TGIFHeader() override;
    // From another header: its table and descriptor. From a colour table: an empty screen with
    // that table.
    void Assign(const TPersistent& source) override;
    // Empties the global table and zeroes the 7 descriptor bytes.
    void ResetScreen();
    // 2 when the global table is sorted or a pixel aspect ratio is set.
    int32_t RequiredVersion() const override;
    // Signature and version, logical screen descriptor, global colour table.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    // Recomputes and returns the logical screen packed fields.
    uint8_t PackFlags();

    TGIFScreenDescriptor& Descriptor() { return descriptor_; }
    const TGIFScreenDescriptor& Descriptor() const { return descriptor_; }
    TGIFGlobalColorMap& ColorMap() { return *colorMap_; }
    const TGIFGlobalColorMap& ColorMap() const { return *colorMap_; }
    std::string ClassName() const override { return "TGIFHeader"; }

private:
    TGIFScreenDescriptor descriptor_;
    std::unique_ptr<TGIFGlobalColorMap> colorMap_;
};

// The image descriptor as its 10 bytes in the file: separator (0x2C), left, top, width, height
// (16 bits each), packed fields.
struct TGIFImageDescriptor {
    uint8_t Separator = 0x2C;
    uint16_t Left = 0;
    uint16_t Top = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PackedFields = 0;
};

// One frame: its place on the logical screen, its colour table, one colour index per pixel (rows
// top to bottom, Width bytes each) and the extension blocks before it.
class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* image);
    // Takes itself out of its image's frame list.
    ~TGIFSubImage() override;

    // Frame import: a TBitmap (a true-colour one through the image's colour reduction), any
    // other graphic rasterised to a bitmap, a copy of another frame, or the graphic of a
    // TPicture. Anything else is refused with the framework's conversion error.
    void Assign(const TPersistent& source) override;
    // 2 when the local table is sorted or the frame has an extension.
    int32_t RequiredVersion() const override;
    // The extensions, then (unless the frame is empty) descriptor, local table and image data.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    // Field 1 left, 2 top, 3 width, 4 height; others read 0 and are not set.
    int32_t GetDescriptorField(int32_t index) const;
    void SetDescriptorField(int32_t index, int32_t value);
    int32_t Left() const { return descriptor_.Left; }
    int32_t Top() const { return descriptor_.Top; }
    int32_t Width() const { return descriptor_.Width; }
    int32_t Height() const { return descriptor_.Height; }
    // A new size gets new zeroed pixels; the logical screen grows to hold the frame, with
    // warnings when it was not empty. Values outside 0..65535 raise "Invalid image dimensions".
    void PlaceFrame(int32_t left, int32_t top, int32_t width, int32_t height);
    TRect FrameRect() const;
    bool IsEmpty() const;

    void AllocatePixels();
    void ReleasePixels();
    // Allocates when there are no pixels; "Image is empty" for a frame of no pixels.
    void RequirePixels();
    // "Invalid pixel coordinates" outside the frame.
    uint8_t* RowPointer(int32_t y);
    uint8_t GetPixelIndex(int32_t x, int32_t y);
    uint8_t* Pixels() { return pixels_.empty() ? nullptr : pixels_.data(); }
    int64_t DataSize() const { return static_cast<int64_t>(pixels_.size()); }

    // The local table when it has entries, else the global one when that has entries, else the
    // (empty) local one.
    TGIFColorMap& EffectiveColorMap();
    TGIFLocalColorMap& ColorMap() { return *colorMap_; }
    int32_t IndexBits() const { return colorMap_->IndexBits(); }
    int32_t ColorDepth() const { return colorMap_->IndexBits() - 1; }
    bool IsInterlaced() const { return (descriptor_.PackedFields & 0x40) != 0; }
    TGIFImageDescriptor& Descriptor() { return descriptor_; }
    const TGIFImageDescriptor& Descriptor() const { return descriptor_; }
    // Recomputes and returns the descriptor's packed fields.
    uint8_t PackFlags();

    TGIFExtensionList& Extensions() { return *extensions_; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { transparent_ = value; }
    // The first graphic control extension made for this frame; it lives in the extension list.
    TGIFGraphicControlExtension* GraphicControlExtension() const { return graphicControl_; }
    void SetGraphicControlExtension(TGIFGraphicControlExtension* extension) {
        graphicControl_ = extension;
    }

    // Frees the extensions, table and pixels and makes the frame 0 x 0.
    void ResetFrame();

    // The palette bitmap kept by frame import (and the rendered frame later).
    bool HasCachedBitmap() const { return cachedBitmap_ != nullptr; }
    TBitmap* CachedBitmap() const { return cachedBitmap_.get(); }
    void DropCachedBitmap() { cachedBitmap_.reset(); }
    void DropMask();
    // Replaces the frame's cached palette (nullptr drops it).
    void ReplacePalette(HPALETTE palette);

    // Chooses the encoder and writes the code size byte, data sub-blocks and terminator.
    void EncodePixels(TStream& stream);
    // Reads the code size byte and the LZW data sub-blocks through their terminator into the
    // pixels (GIFImageReader.cpp).
    void DecodePixels(TStream& stream);

    // Rendering and drawing (GIFImageRender.cpp). The frame's 8-bit bitmap, rendered on first
    // use (nullptr for an empty frame or a cancelled rendering).
    TBitmap* FrameBitmap();
    void CreateCachedBitmap();
    // The 1-bit mask of the transparent pixels (bit 1 = transparent), rendering it when needed;
    // false when the frame has no transparent pixel.
    bool MaskAvailable();
    HBITMAP MaskHandle() const { return mask_; }
    // The palette the frame is drawn with; owned by the frame or the image.
    HPALETTE FramePalette();
    // The frame's part of rect when the whole image is drawn into rect.
    TRect MapFrameRect(const TRect& rect) const;
    void DrawFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent);
    void StretchFrame(TCanvas& canvas, const TRect& rect, bool tile, bool transparent);

    // Transparency from a mask: every pixel whose mask value is not 0 takes a new black table
    // entry, and a graphic control extension names it transparent. Nothing when the table is
    // empty or full.
    void ApplyMask(TBitmap& mask);
    void ApplyMaskHandle(HBITMAP mask);
    // Icons get their AND mask as transparency; metafiles what they leave unpainted, found by
    // rendering them over white and over black (GIFImageImportGraphic.cpp).
    void ApplyIconMask(TIcon& icon);
    void ApplyMetafileMask(TMetafile& metafile);

    // Optimiser (GIFImageOptimize.cpp). Crops a transparent frame to its non-transparent pixels;
    // a frame with none becomes empty.
    void TrimTransparentBorder();
    // Pixels that show the same colour as the visible pixels of previous beneath them become
    // transparent.
    void MaskUnchangedPixels(TGIFSubImage* previous);
    // What merging and cropping change in a frame: its pixels and place, its local table's size
    // and its transparency. The optimiser puts a frame back when they made it larger.
    struct TSavedState {
        TPixelBuffer Pixels;
        TGIFImageDescriptor Descriptor;
        int32_t LocalColors = 0;
        bool HadControl = false;
        bool TransparentFlag = false;
        uint8_t TransparentIndex = 0;
    };
    TSavedState SaveState() const;
    void RestoreState(const TSavedState& state);

    std::string ClassName() const override { return "TGIFSubImage"; }

protected:
    // Into a TBitmap: the rendered frame.
    void AssignTo(TPersistent& dest) const override;

private:
    void ImportBitmap(const TBitmap& source);
    void DropUnusedColors();
    // Any other graphic, rasterised to a bitmap first (GIFImageImportGraphic.cpp).
    void ImportGraphic(const TGraphic& source);
    void CopyFrame(const TGIFSubImage& source);
    // What both renderings share (GIFImageRender.cpp).
    struct TRenderPass;
    std::unique_ptr<TBitmap> RenderDirect();
    std::unique_ptr<TBitmap> RenderDithered();
    // Reads the image descriptor, local table and pixels after the extensions.
    void LoadImageData(TStream& stream);

    std::unique_ptr<TBitmap> cachedBitmap_;
    HBITMAP mask_ = nullptr;
    bool maskNeeded_ = true;
    HPALETTE localPalette_ = nullptr;
    TPixelBuffer pixels_;
    std::unique_ptr<TGIFLocalColorMap> colorMap_;
    TGIFImageDescriptor descriptor_;
    std::unique_ptr<TGIFExtensionList> extensions_;
    bool transparent_ = false;
    TGIFGraphicControlExtension* graphicControl_ = nullptr;
};

// Makes bitmap the graphic's size and 24 bits per pixel and draws the graphic on it at (0, 0).
void RasterizeGraphic(TBitmap& bitmap, TGraphic& graphic);

// Whether index occurs among the first count bytes of pixels.
bool ContainsIndex(const uint8_t* pixels, uint8_t index, int64_t count);

// The trailer byte 0x3B.
class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    std::string ClassName() const override { return "TGIFTrailer"; }
};

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TGIFImage>(); }
    std::string ClassName() const override { return "TGIFImage"; }

    bool Empty() const override { return frames_->Count() == 0; }
    // The logical screen size.
    int32_t Width() const override { return header_->Descriptor().ScreenWidth; }
    int32_t Height() const override { return header_->Descriptor().ScreenHeight; }
    // A size below a frame's right (bottom) edge raises "Image width (height) too small for
    // contained frames"; values above 65535 raise "Invalid image dimensions".
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    bool Equals(TGraphic& other) override { return &other == this; }
    void SetPalette(HPALETTE palette) override;
    // The whole file; an image without frames raises "Unsupported GIF version" before writing.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    // A save writes a temporary file beside the target and renames it over the target when it is
    // complete; a load reads the file whole before decoding it.
    void SaveToFile(const std::string& fileName) override;
    void LoadFromFile(const std::string& fileName) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;

    // Framework integration (GIFImageGraphic.cpp). From another image: its frames, header and
    // paint options (not QuantizeBits, EncoderKind or SpeedPercent); from anything a frame can
    // import: an image of that one frame.
    void Assign(const TPersistent& source) override;
    // The clipboard format GIFClipboardFormat (a global memory block holding the file), or a
    // CF_BITMAP bitmap; anything else raises "Unsupported clipboard format". Data 0 takes the
    // clipboard's data of the format.
    void LoadFromClipboardFormat(uint16_t format, THandle data, HPALETTE palette) override;
    // Fills format, data and palette with the still bitmap's bitmap form and puts the file on the
    // (open) clipboard under GIFClipboardFormat. Nothing for an empty image.
    void SaveToClipboardFormat(uint16_t& format, THandle& data, HPALETTE& palette) override;
    // Form data; optimised first when OptimizeWhenStreamed is set.
    void WriteData(TStream& stream) override;
    // The first frame at the screen size, made on first use and kept until the image changes;
    // nullptr for an empty image.
    TBitmap* StillBitmap();

    // Grows the logical screen to hold every frame (at most 65535 in each direction).
    void FitScreenToFrames();
    // Frames are rendered to the web palette: gpDither set, and gpAutoDither clear or the
    // display paletted.
    bool DitherForDisplay() const;
    // The still bitmap's palette, else the web palette when dithering for display, else the
    // global table's, else frame 0's. Owned by the image (or the still bitmap or frame); nullptr
    // without frames or tables. A frame with no table at all raises "No global or local color
    // table defined".
    HPALETTE Palette() override;

    // Calls OnCodecWarning when it is assigned.
    virtual void ReportWarning(TObject* sender, int32_t severity, const std::string& message);

    // Frees every frame and empties the logical screen and global table.
    void ResetImage();
    // A graphic becomes a new frame (through TGIFSubImage::Assign); anything else raises "Object
    // type not supported for operation". A failed import leaves the image unchanged. Returns the
    // new frame's index.
    int32_t AddFrame(const TPersistent& source);
    // Appends a frame as it is.
    int32_t AddFrame(std::unique_ptr<TGIFSubImage> frame);

    // 2 when any frame needs GIF89a, 1 otherwise, 0 without frames.
    uint8_t FileVersion() const;
    // The largest index bits of the global and every local table, and that minus one.
    int32_t IndexBits() const;
    int32_t ColorDepth() const;
    TGIFGlobalColorMap& GlobalColorMap() { return header_->ColorMap(); }
    // The global table's colour at the background colour index.
    TColor BackgroundColor();

    TGIFHeader& Header() { return *header_; }
    TGIFImageList& Images() { return *frames_; }
    const TGIFImageList& Images() const { return *frames_; }
    // Optimiser (GIFImageOptimize.cpp): the same animation in fewer bytes. Options are
    // TGIFOptimizeOption flags; of the rest only the reduction method is checked.
    void OptimizeFrames(uint8_t options, TReductionMethod reductionMethod, int32_t quantizeBits,
                        TDitherKind ditherKind);

    // Painting (GIFImagePainter.cpp). A threaded painter not yet started, or nullptr once an
    // unthreaded one has painted to its end (also for an empty image or rectangle).
    TGIFPainter* StartPainter(TGIFPainter** painterRef, TCanvas& canvas, TGIFDrawOptions flags,
                              const TRect& rect);
    // Stops every painter and waits for the threaded ones to end, then drops the still bitmap.
    void StopAllPainters();
    void StopDrawPainter();
    // Stops the painter of Draw (without waiting) and frees the still bitmap.
    void DropStillBitmap();
    // The bitmap Draw's painter paints into: the still bitmap, made at the screen size when
    // absent; its changes signal the image's change.
    TBitmap* PaintTargetBitmap();
    TThreadList<TGIFPainter>& Painters() { return painters_; }

    TGIFDrawOptions PaintFlags() const { return paintFlags_; }
    void SetPaintFlags(TGIFDrawOptions flags) { paintFlags_ = flags; }
    TReductionMethod ReductionMethod() const { return reductionMethod_; }
    void SetReductionMethod(TReductionMethod method) { reductionMethod_ = method; }
    int32_t QuantizeBits() const { return quantizeBits_; }
    void SetQuantizeBits(int32_t bits) { quantizeBits_ = bits; }
    TDitherKind DitherKind() const { return ditherKind_; }
    void SetDitherKind(TDitherKind kind) { ditherKind_ = kind; }
    TGIFEncoderKind EncoderKind() const { return encoderKind_; }
    void SetEncoderKind(TGIFEncoderKind kind) { encoderKind_ = kind; }
    TThreadPriority PainterPriority() const { return painterPriority_; }
    void SetPainterPriority(TThreadPriority priority) { painterPriority_ = priority; }
    int32_t SpeedPercent() const { return speedPercent_; }
    void SetSpeedPercent(int32_t percent) { speedPercent_ = percent; }
    int32_t ShownFrame() const { return shownFrame_; }
    void SetShownFrame(int32_t frame) { shownFrame_ = frame; }
    TColor PaintBackgroundColor() const { return paintBackgroundColor_; }
    void SetPaintBackgroundColor(TColor color) { paintBackgroundColor_ = color; }

    TGIFWarning OnCodecWarning;
    // Copied into each painter.
    TNotifyEvent OnPaintStart;
    TNotifyEvent OnFramePaint;
    TNotifyEvent OnFramePainted;
    TNotifyEvent OnLoopRestart;
    TNotifyEvent OnPaintEnd;

protected:
    // Into a TBitmap: the still bitmap.
    void AssignTo(TPersistent& dest) const override;

private:
    friend class TGIFSubImage;
    friend class TGIFImageList;
    friend class TGIFPainter;

    void AssignImage(const TGIFImage& source);

    // Painters still listed after StopAllPainters (unthreaded ones further up the stack) lose
    // their link to the image.
    void UnlinkPainters();

    std::unique_ptr<TGIFImageList> frames_;
    std::unique_ptr<TGIFHeader> header_;
    HPALETTE globalPalette_ = nullptr;
    TGIFDrawOptions paintFlags_;
    TReductionMethod reductionMethod_;
    int32_t quantizeBits_;
    TDitherKind ditherKind_;
    TGIFEncoderKind encoderKind_;
    std::unique_ptr<TBitmap> stillBitmap_;
    // The LZW encoder of the save in progress, shared by its frames so that its string table is
    // made once for the file rather than once for each frame; none between saves.
    std::unique_ptr<TLZWEncoder> saveEncoder_;
    TThreadPriority painterPriority_;
    int32_t speedPercent_;
    int32_t shownFrame_ = -1;
    TColor paintBackgroundColor_ = clNone;
    TThreadList<TGIFPainter> painters_;
    TGIFPainter* drawPainter_ = nullptr;   // the painter started by Draw
    bool drawing_ = false;                 // Draw is running
    bool gettingPalette_ = false;          // Palette is running
};
