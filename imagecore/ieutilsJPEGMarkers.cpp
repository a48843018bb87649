// JPEG marker list and IPTC record list with the APP13 / raw IPTC byte blocks.

#include "imagecore/ieutilsJPEGMarkers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "imagecore/ieutilsLists.h"

namespace {

constexpr uint8_t kAPP1 = 0xE1;
constexpr uint8_t kAPP2 = 0xE2;
constexpr uint8_t kIPTCTagMarker = 0x1C;
// "Photoshop 3.0" and its zero, "8BIM", resource id 0x0404 (IPTC-NAA), empty name, size.
constexpr uint8_t kPhotoshopSignature[] = "Photoshop 3.0";
// The length leaves out the terminating zero; the Photoshop header copies one byte more so that
// the zero goes into the block as well.
constexpr size_t kPhotoshopSignatureLength = 13;
constexpr uint8_t kIPTCResource[6] = {'8', 'B', 'I', 'M', 0x04, 0x04};
// The header is 14 signature bytes with the zero, 6 resource bytes, a 2-byte empty name and a
// 4-byte size: 14 + 6 + 2 + 4 = 26. The size therefore starts at 14 + 6 + 2 = 22.
constexpr int32_t kPhotoshopHeaderSize = 26;
constexpr int32_t kResourceSizeOffset = 22;
// Record version dataset 2:0 of length 2 holding 2.
constexpr uint8_t kRecordVersion[7] = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
// "ICC_PROFILE" with its zero, then the chunk's sequence number.
constexpr char kICCProfileTag[] = "ICC_PROFILE";
// "ICC_PROFILE" is 11 characters plus its zero, so the chunk's sequence number is byte 12.
constexpr int32_t kICCSequenceOffset = 12;

void PutBigEndian32(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

uint32_t GetBigEndian32(const uint8_t* in) {
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

// More than 13 bytes means the 12-byte tag, the sequence byte and at least one more byte. The
// comparison includes the tag's zero, so a longer tag such as "ICC_PROFILEX" does not match.
bool IsICCChunk(const TIEMarkerList& list, int32_t index) {
    return list.GetMarkerLength(index) > 13 &&
           std::memcmp(list.GetMarkerData(index), kICCProfileTag, sizeof kICCProfileTag) == 0;
}

}  // namespace

// Five bytes are compared, so "Exif" must be followed by a zero byte.
bool IEIsEXIFBlock(const void* data, int32_t length) {
    return data != nullptr && length >= 5 && std::memcmp(data, "Exif", 5) == 0;
}

// =============================================================================================
// TIEMarkerList

void TIEMarkerList::CheckIndex(int32_t index) const {
    if (index < 0 || index >= GetCount()) RaiseListIndexError(index);
}

std::unique_ptr<TMemoryStream> TIEMarkerList::NewPayload(const void* data, int32_t length) {
    auto payload = std::make_unique<TMemoryStream>();
    // A null buffer gives an empty payload whatever the length. The mask keeps the payload within
    // a marker's 16-bit size, so a length of 65541 stores only 5 bytes.
    const int32_t bytes = data != nullptr ? (length & 0xFFFF) : 0;
    if (bytes > 0) payload->WriteBuffer(data, bytes);
    return payload;
}

// The pointer is into the payload stream, which SetMarker, DeleteMarker and Clear destroy.
uint8_t* TIEMarkerList::GetMarkerData(int32_t index) const {
    CheckIndex(index);
    return data_[size_t(index)]->Memory();
}

uint8_t TIEMarkerList::GetMarkerType(int32_t index) const {
    CheckIndex(index);
    return types_[size_t(index)];
}

// NewPayload never stores more than 0xFFFF bytes, so the narrowing keeps the whole size.
uint16_t TIEMarkerList::GetMarkerLength(int32_t index) const {
    CheckIndex(index);
    return static_cast<uint16_t>(data_[size_t(index)]->Size());
}

// Gives the first marker of that type, or -1 when there is none.
int32_t TIEMarkerList::IndexOf(uint8_t type) const {
    const auto found = std::find(types_.begin(), types_.end(), type);
    return found == types_.end() ? -1 : static_cast<int32_t>(found - types_.begin());
}

// data_ and types_ are parallel: the same index names a marker's payload and its type in both.
int32_t TIEMarkerList::AddMarker(uint8_t type, const void* data, int32_t length) {
    data_.push_back(NewPayload(data, length));
    types_.push_back(type);
    return GetCount() - 1;
}

void TIEMarkerList::SetMarker(int32_t index, uint8_t type, const void* data, int32_t length) {
    CheckIndex(index);
    data_[size_t(index)] = NewPayload(data, length);
    types_[size_t(index)] = type;
}

void TIEMarkerList::DeleteMarker(int32_t index) {
    CheckIndex(index);
    data_.erase(data_.begin() + index);
    types_.erase(types_.begin() + index);
}

void TIEMarkerList::Clear() {
    data_.clear();
    types_.clear();
}

void TIEMarkerList::Assign(const TIEMarkerList* source) {
    // Assigning a list to itself is skipped, because Clear would drop the source's payloads before
    // they were copied.
    if (source == nullptr || source == this) return;
    Clear();
    for (int32_t i = 0; i < source->GetCount(); ++i)
        AddMarker(source->GetMarkerType(i), source->GetMarkerData(i), source->GetMarkerLength(i));
}

// IEQuickSort calls this with the list passed as an untyped pointer. The result is the difference
// of the type bytes, so APP0 (0xE0) against APP1 (0xE1) gives -1.
int32_t TIEMarkerList::CompareMarkers(void* list, int32_t i, int32_t j) {
    const auto& markers = *static_cast<const TIEMarkerList*>(list);
    const uint8_t typeI = markers.GetMarkerType(i);
    const uint8_t typeJ = markers.GetMarkerType(j);
    // The chunks of an ICC profile split over several APP2 markers go in sequence order.
    if (typeI == kAPP2 && typeJ == kAPP2 && IsICCChunk(markers, i) && IsICCChunk(markers, j))
        return int32_t(markers.GetMarkerData(i)[kICCSequenceOffset]) -
               int32_t(markers.GetMarkerData(j)[kICCSequenceOffset]);
    // An APP2 marker that is not an ICC chunk compares equal to an ICC chunk, because both share
    // the type.
    return int32_t(typeI) - int32_t(typeJ);
}

void TIEMarkerList::ExchangeMarkers(void* list, int32_t i, int32_t j) {
    auto& markers = *static_cast<TIEMarkerList*>(list);
    markers.CheckIndex(i);
    markers.CheckIndex(j);
    // Both arrays are swapped together so that they stay parallel.
    std::swap(markers.data_[size_t(i)], markers.data_[size_t(j)]);
    std::swap(markers.types_[size_t(i)], markers.types_[size_t(j)]);
}

void TIEMarkerList::SortMarkers() {
    IEQuickSort(GetCount(), &ExchangeMarkers, this, &CompareMarkers, this);
    // Readers expect the EXIF block in the first APP1 marker.
    const int32_t firstAPP1 = IndexOf(kAPP1);
    if (firstAPP1 < 0) return;
    // Each later APP1 that holds an EXIF block is swapped into the slot of the first APP1, in
    // turn. With EXIF blocks at 3 and 5 and the first APP1 at 1, the one from 5 ends at 1.
    for (int32_t i = firstAPP1 + 1; i < GetCount(); ++i)
        if (types_[size_t(i)] == kAPP1 && IEIsEXIFBlock(GetMarkerData(i), GetMarkerLength(i)))
            ExchangeMarkers(this, firstAPP1, i);
}

// =============================================================================================
// TIEIPTCInfoList

const TIEIPTCInfoList::TIPTCRecord& TIEIPTCInfoList::At(int32_t index) const {
    if (index < 0 || index >= GetCount()) RaiseListIndexError(index);
    return records_[size_t(index)];
}

// Null or empty data is stored as an empty record, for which GetData returns null.
int32_t TIEIPTCInfoList::AddBufferInfo(int32_t record, int32_t dataSet, const void* data, int32_t length) {
    TIPTCRecord entry;
    entry.Record = record;
    entry.DataSet = dataSet;
    if (data != nullptr && length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        entry.Data.assign(bytes, bytes + length);
    }
    records_.push_back(std::move(entry));
    userChanged_ = true;
    return GetCount() - 1;
}

int32_t TIEIPTCInfoList::GetRecordNumber(int32_t index) const { return At(index).Record; }

int32_t TIEIPTCInfoList::GetDataSet(int32_t index) const { return At(index).DataSet; }

int32_t TIEIPTCInfoList::GetDataLength(int32_t index) const {
    return static_cast<int32_t>(At(index).Data.size());
}

const uint8_t* TIEIPTCInfoList::GetData(int32_t index) const {
    const TIPTCRecord& entry = At(index);
    return entry.Data.empty() ? nullptr : entry.Data.data();
}

void TIEIPTCInfoList::Clear() {
    records_.clear();
    userChanged_ = true;
}

void TIEIPTCInfoList::Assign(const TIEIPTCInfoList* source) {
    if (source == nullptr) return;
    if (source != this) {
        Clear();
        for (const TIPTCRecord& entry : source->records_)
            AddBufferInfo(entry.Record, entry.DataSet, entry.Data.data(), static_cast<int32_t>(entry.Data.size()));
    }
    // The list counts as changed even when it is assigned to itself.
    userChanged_ = true;
}

void TIEIPTCInfoList::SaveToBuffer(std::unique_ptr<uint8_t[]>& buffer, int32_t& length,
                                   bool photoshopHeader) const {
    buffer.reset();
    length = 0;
    if (records_.empty()) return;

    // Records without data are left out. So is dataset 2:0, since the record version comes only
    // from kRecordVersion, which the Photoshop form does not write.
    auto written = [](const TIPTCRecord& entry) {
        return !entry.Data.empty() && !(entry.Record == 2 && entry.DataSet == 0);
    };
    // Header bytes plus data bytes of the datasets, then the whole block with its pad byte.
    int64_t recordBytes = 0;
    for (const TIPTCRecord& entry : records_)
        if (written(entry)) recordBytes += (entry.Data.size() < 32768 ? 5 : 9) + int64_t(entry.Data.size());
    const int64_t headerBytes = photoshopHeader ? kPhotoshopHeaderSize : int64_t(sizeof kRecordVersion);
    int64_t total = headerBytes + recordBytes;
    // The block is padded to an even size, so 26 + 15 = 41 becomes 42. The pad byte is zero
    // because the array is value-initialised.
    if (total % 2 != 0) ++total;
    if (total > std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of memory");

    auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(total));   // zero-filled
    uint8_t* out = block.get();
    if (photoshopHeader) {
        // "Photoshop 3.0" 0, "8BIM", id 0x0404, empty name (2 zero bytes), resource size.
        std::memcpy(out, kPhotoshopSignature, kPhotoshopSignatureLength + 1);
        std::memcpy(out + 14, kIPTCResource, sizeof kIPTCResource);
        // The resource size counts only the datasets, not the header and not the pad byte.
        PutBigEndian32(out + kResourceSizeOffset, static_cast<uint32_t>(recordBytes));
    } else {
        std::memcpy(out, kRecordVersion, sizeof kRecordVersion);
    }
    out += headerBytes;
    for (const TIPTCRecord& entry : records_) {
        if (!written(entry)) continue;
        const auto dataLength = static_cast<uint32_t>(entry.Data.size());
        // 0x1C, record, dataset, then a 16-bit length or 0x80 0x04 and a 32-bit length.
        *out++ = kIPTCTagMarker;
        *out++ = uint8_t(entry.Record);
        *out++ = uint8_t(entry.DataSet);
        // 32768 and above set the top bit of the first length byte, which marks the extended form.
        // 0x80 0x04 then says that 4 length bytes follow.
        if (dataLength < 32768) {
            *out++ = uint8_t(dataLength >> 8);
            *out++ = uint8_t(dataLength);
        } else {
            *out++ = 0x80;
            *out++ = 0x04;
            PutBigEndian32(out, dataLength);
            out += 4;
        }
        std::memcpy(out, entry.Data.data(), dataLength);
        out += dataLength;
    }
    buffer = std::move(block);
    length = static_cast<int32_t>(total);
}

bool TIEIPTCInfoList::LoadFromBuffer(const void* buffer, int32_t length) {
    Clear();
    // Clear runs before the argument check, so a null or empty buffer still leaves the list empty.
    if (buffer == nullptr || length <= 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const int64_t end = length;
    int64_t pos = 0;
    bool found = true;

    if (end >= int64_t(kPhotoshopSignatureLength) &&
        std::memcmp(bytes, kPhotoshopSignature, kPhotoshopSignatureLength) == 0) {
        // The IPTC resource is searched for anywhere in the buffer, not only directly after the
        // signature.
        const uint8_t* resource = std::search(bytes, bytes + end, std::begin(kIPTCResource), std::end(kIPTCResource));
        found = resource != bytes + end;
        pos = (resource - bytes) + int64_t(sizeof kIPTCResource);
        // Step over the resource name (a length byte and the text, padded to an even size) and
        // the 4-byte data size, whose bytes may themselves be 0x1C.
        const int64_t nameField = found && pos < end ? (1 + int64_t(bytes[pos]) + 1) / 2 * 2 : 0;
        // When the name and size do not fit, pos stays just after the resource id and the scan for
        // 0x1C starts there.
        if (found && pos + nameField + 4 <= end) pos += nameField + 4;
    }
    bool added = false;
    if (found) {
        // The first tag marker; a run of them (a 0x1C in the resource name or size) counts as one.
        while (pos < end && bytes[pos] != kIPTCTagMarker) ++pos;
        while (pos + 1 < end && bytes[pos + 1] == kIPTCTagMarker) ++pos;

        // Each pass needs at least six bytes from pos. The loop stops at the first byte that is
        // not 0x1C, so padding after the last dataset ends it.
        while (pos < end && bytes[pos] == kIPTCTagMarker && end - pos - 1 >= 5) {
            const uint8_t record = bytes[pos + 1];
            const uint8_t dataSet = bytes[pos + 2];
            int64_t dataStart = 0;
            uint32_t dataLength = 0;
            if (bytes[pos + 3] & 0x80) {
                // Extended dataset: two length-of-length bytes, then a 32-bit length.
                if (pos + 9 > end) break;
                dataLength = GetBigEndian32(bytes + pos + 5);
                dataStart = pos + 9;
            } else {
                dataLength = uint32_t(bytes[pos + 3]) << 8 | bytes[pos + 4];
                dataStart = pos + 5;
            }
            // Unsigned and 64-bit: a length with its top bit set cannot pass as negative.
            if (dataStart + int64_t(dataLength) > end) break;
            // The check above keeps dataLength within length, so it fits in 32 bits.
            AddBufferInfo(record, dataSet, bytes + dataStart, static_cast<int32_t>(dataLength));
            added = true;
            pos = dataStart + int64_t(dataLength);
        }
    }
    // AddBufferInfo marked the list as changed, but freshly loaded datasets match their source.
    userChanged_ = false;
    return added;
}
