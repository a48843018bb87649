// Metadata holders of an image's parameter set that the library carries from a file to a file
// without interpreting them: the raw TIFF tag directory of the EXIF maker note, the DICOM data
// elements met while reading, and the imaging annotations of a TIFF page.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imagecore/ieutils.h"
#include "rtl/Classes.h"

// =============================================================================================
// Raw TIFF tag directory

// One TIFF-style directory as raw bytes (Data) and the parsed table of its entries. Layout of
// Data: a 16-bit little-endian entry count n, n entries of 12 bytes (16-bit tag, 16-bit type,
// 32-bit count, 32-bit value or offset, little-endian), then the entry data longer than 4 bytes,
// addressed by their position inside Data.
class TIETagsHandler : public TObject {
public:
    TIETagsHandler();
    ~TIETagsHandler() override = default;
    TIETagsHandler(const TIETagsHandler&) = delete;
    TIETagsHandler& operator=(const TIETagsHandler&) = delete;

    // Parses Data into the entry table; nothing when Data is empty. Entries that Data is too
    // short to hold are zero.
    void ReadTags();
    // Empties Data and drops the entry table.
    void Clear();

    TMemoryStream& Data() { return *data_; }
    const TMemoryStream& Data() const { return *data_; }
    // The table of NumTags entries of 12 bytes; nullptr before the first parse.
    const uint8_t* Entries() const { return entries_.get(); }
    uint16_t NumTags() const { return numTags_; }
    // The directory is little-endian; the reader's tag routines take the offsets from BaseOffset.
    bool LittleEndian() const { return true; }
    int32_t BaseOffset() const { return 0; }
    std::string ClassName() const override { return "TIETagsHandler"; }

private:
    std::unique_ptr<TMemoryStream> data_;
    std::unique_ptr<uint8_t[]> entries_;
    uint16_t numTags_ = 0;
};

// =============================================================================================
// DICOM data elements

// One data element: group, element, value representation (two characters, both zero when not
// given) and the value's bytes, kept with one terminating zero after them.
struct TIEDICOMTag {
    uint16_t Group = 0;
    uint16_t Element = 0;
    std::array<char, 2> VR{};
    std::vector<uint8_t> Data;   // DataLength value bytes and a zero; empty when there is none
    int32_t DataLength = 0;
};

class TIEDICOMTags : public TObject {
public:
    TIEDICOMTags() = default;
    ~TIEDICOMTags() override = default;
    TIEDICOMTags(const TIEDICOMTags&) = delete;
    TIEDICOMTags& operator=(const TIEDICOMTags&) = delete;

    // Appends an element with a copy of dataLength bytes of data (none for a negative length or
    // no data); the VR is kept only when it is exactly two characters. Returns the new index.
    int32_t AddTag(uint16_t group, uint16_t element, int32_t dataLength, const void* data,
                   const std::string& vr);
    void Clear() { tags_.clear(); }
    // Nothing for no source; otherwise Clear and a copy of every source element in order.
    void Assign(const TIEDICOMTags* source);

    int32_t GetCount() const { return static_cast<int32_t>(tags_.size()); }
    // A bad index raises EListError.
    const TIEDICOMTag& GetTag(int32_t index) const;
    std::string ClassName() const override { return "TIEDICOMTags"; }

private:
    std::vector<TIEDICOMTag> tags_;
};

// =============================================================================================
// Imaging annotations

// One annotation mark: its 164-byte attribute record as read, the points of a line mark, the text
// of a text mark and the image of an embedded-image mark.
class TIEImagingObject : public TObject {
public:
    static constexpr int32_t AttributesSize = 164;

    std::array<uint8_t, AttributesSize> Attributes{};
    std::vector<TPoint> Points;
    std::string Text;
    std::unique_ptr<TIEBitmap> Image;   // nullptr for marks without an image

    // Mark type: the first 32-bit little-endian value of the attributes.
    int32_t MarkType() const;
    // The 32-bit little-endian attribute at byte offset (0 to 160) of the record, and setting it.
    int32_t AttributeInt(int32_t offset) const;
    void SetAttributeInt(int32_t offset, int32_t value);
    std::string ClassName() const override { return "TIEImagingObject"; }
};

// The annotation marks of one TIFF page. The parameter set that owns the list is its parent.
class TIEImagingAnnot : public TObject {
public:
    TIEImagingAnnot() = default;
    ~TIEImagingAnnot() override = default;
    TIEImagingAnnot(const TIEImagingAnnot&) = delete;
    TIEImagingAnnot& operator=(const TIEImagingAnnot&) = delete;

    void Clear() { objects_.Clear(); }
    // Appends the marks of annotation data (ieutilsImagingAnnot.cpp) and clears the user-changed
    // flag; nothing for no data. Damaged data ends the reading: the marks read
    // before it are kept, a mark whose block does not hold what it claims keeps only its
    // attributes, and the result is false.
    bool LoadFromBuffer(const void* data, int32_t length);
    // The annotation data of the marks in a new block; none and length 0 without marks.
    void SaveToBuffer(std::unique_ptr<uint8_t[]>& buffer, int32_t& length) const;
    // Clear, then a deep copy of every source mark (attributes, points, text, image).
    void Assign(const TIEImagingAnnot& source);
    // Draws the visible marks onto canvas, a point (x, y) of the image going to (originX + x *
    // zoomX, originY + y * zoomY); line sizes and font heights follow the zoom. Straight and
    // freehand lines, hollow and filled rectangles, typed text, text from a file, stamps,
    // attach-a-note marks (a box of colour 1 with the text in colour 2) and embedded images
    // are drawn; other marks have nothing to draw. Highlighting marks darken what lies under them
    // by their colour instead of covering it (ieutilsImagingAnnotDraw.cpp).
    void DrawToCanvas(TCanvas& canvas, double zoomX = 1.0, double zoomY = 1.0, int32_t originX = 0,
                      int32_t originY = 0) const;
    // Draws the marks into the image's own pixels at their size; the bitmap becomes ie24RGB first
    // when it has another format. Nothing for an empty bitmap.
    void DrawToBitmap(TIEBitmap& bitmap) const;
    // Appends a mark (owned) and returns its index.
    int32_t Add(std::unique_ptr<TIEImagingObject> object) { return objects_.Add(std::move(object)); }

    int32_t Count() const { return objects_.Count(); }
    TIEImagingObject& Objects(int32_t index) const { return *objects_.Items(index); }
    TObject* Parent() const { return parent_; }
    void SetParent(TObject* parent) { parent_ = parent; }
    bool UserChanged() const { return userChanged_; }
    void SetUserChanged(bool value) { userChanged_ = value; }
    std::string ClassName() const override { return "TIEImagingAnnot"; }

private:
    TObject* parent_ = nullptr;
    TObjectList<TIEImagingObject> objects_;
    bool userChanged_ = false;
};
