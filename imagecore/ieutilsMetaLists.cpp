/*
 * Gives the metadata holders their behaviour: turning a raw TIFF directory into its entry table,
 * keeping and copying DICOM elements, reading and writing 32-bit attributes of annotation marks,
 * and deep-copying a page's marks. Multi-byte values are read and written little-endian, byte by
 * byte, whatever the host byte order.
 */
#include "imagecore/ieutilsMetaLists.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// TIETagsHandler

TIETagsHandler::TIETagsHandler() : data_(std::make_unique<TMemoryStream>()) {}

// The count is the first two bytes; the entry table holds count × 12 bytes read straight after it,
// so at most 65535 × 12 bytes.
void TIETagsHandler::ReadTags() {
    if (data_->Size() == 0) return;
    data_->SetPosition(0);
    // Preset to zero so that a stream of one byte gives a count built from that byte and a zero.
    uint8_t countBytes[2] = {0, 0};
    data_->Read(countBytes, 2);
    numTags_ = static_cast<uint16_t>(countBytes[0] | (countBytes[1] << 8));
    const int64_t tableSize = int64_t(numTags_) * 12;
    // Arrays made by make_unique are value-initialised, so any bytes that Read cannot supply stay
    // zero.
    entries_ = std::make_unique<uint8_t[]>(static_cast<size_t>(tableSize));   // zero-filled
    data_->Read(entries_.get(), tableSize);
}

// Resets the count as well, so NumTags and Entries agree again (0 and nullptr) until the next
// ReadTags.
void TIETagsHandler::Clear() {
    data_->Clear();
    entries_.reset();
    numTags_ = 0;
}

// ---------------------------------------------------------------------------------------------
// TIEDICOMTags

int32_t TIEDICOMTags::AddTag(uint16_t group, uint16_t element, int32_t dataLength, const void* data,
                             const std::string& vr) {
    TIEDICOMTag tag;
    tag.Group = group;
    tag.Element = element;
    if (vr.size() == 2) tag.VR = {vr[0], vr[1]};
    if (dataLength >= 0 && data != nullptr) {
        // One extra zero byte follows the value; a length of 0 with data still gives a one-byte
        // block and DataLength 0.
        tag.Data.resize(size_t(dataLength) + 1, 0);
        if (dataLength > 0) std::memcpy(tag.Data.data(), data, size_t(dataLength));
        tag.DataLength = dataLength;
    }
    tags_.push_back(std::move(tag));
    // The new element is always last, so its index is the count less one.
    return GetCount() - 1;
}

void TIEDICOMTags::Assign(const TIEDICOMTags* source) {
    // Copying onto itself is skipped; the vector assignment replaces all existing elements.
    if (source == nullptr || source == this) return;
    tags_ = source->tags_;
    // Values of length 0 carry no data block in the copy.
    for (TIEDICOMTag& tag : tags_)
        if (tag.DataLength <= 0) tag.Data.clear();
}

const TIEDICOMTag& TIEDICOMTags::GetTag(int32_t index) const {
    if (index < 0 || index >= GetCount()) RaiseListIndexError(index);
    return tags_[size_t(index)];
}

// ---------------------------------------------------------------------------------------------
// Imaging annotations

int32_t TIEImagingObject::MarkType() const {
    // Bytes 05 00 00 00 at the start of the record give type 5.
    return int32_t(uint32_t(Attributes[0]) | (uint32_t(Attributes[1]) << 8) |
                   (uint32_t(Attributes[2]) << 16) | (uint32_t(Attributes[3]) << 24));
}

int32_t TIEImagingObject::AttributeInt(int32_t offset) const {
    // The last valid offset is 160, reading bytes 160 to 163; any other offset yields 0 rather
    // than reading past the record.
    if (offset < 0 || offset > AttributesSize - 4) return 0;
    const uint8_t* p = &Attributes[size_t(offset)];
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

void TIEImagingObject::SetAttributeInt(int32_t offset, int32_t value) {
    if (offset < 0 || offset > AttributesSize - 4) return;
    // The lowest byte of value goes to Attributes[offset], the highest to offset + 3.
    for (int i = 0; i < 4; ++i) Attributes[size_t(offset + i)] = uint8_t(uint32_t(value) >> (8 * i));
}

void TIEImagingAnnot::Assign(const TIEImagingAnnot& source) {
    // Without this check, Clear would empty the source before it is read.
    if (&source == this) return;
    Clear();
    for (int32_t i = 0; i < source.Count(); ++i) {
        const TIEImagingObject& from = source.Objects(i);
        auto copy = std::make_unique<TIEImagingObject>();
        copy->Attributes = from.Attributes;
        copy->Points = from.Points;
        copy->Text = from.Text;
        if (from.Image) {
            copy->Image = std::make_unique<TIEBitmap>();
            // The embedded image gets its own bitmap, so the copy never shares pixels with the
            // source.
            copy->Image->Assign(from.Image.get());
        }
        objects_.Add(std::move(copy));
    }
}
