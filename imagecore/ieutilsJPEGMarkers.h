// Metadata containers of an image's parameter set: the JPEG application and comment markers, and
// the IPTC records with the APP13 ("Photoshop 3.0" / "8BIM") and raw IPTC byte blocks they are
// read from and written to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// True when data, read as a zero-terminated string, is exactly "Exif" (the payload of an EXIF APP1
// marker). False when fewer than 5 bytes are given.
bool IEIsEXIFBlock(const void* data, int32_t length);

// The APPn (0xE0-0xEF) and COM (0xFE) markers of a JPEG image: a type byte and a payload (the
// bytes after the JPEG length field) each. The list owns the payloads. Of a length given to
// AddMarker or SetMarker only the low 16 bits count. A bad index raises EListError.
class TIEMarkerList : public TObject {
public:
    TIEMarkerList() = default;
    ~TIEMarkerList() override = default;
    TIEMarkerList(const TIEMarkerList&) = delete;
    TIEMarkerList& operator=(const TIEMarkerList&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(types_.size()); }
    // The payload; nullptr for an empty one.
    uint8_t* GetMarkerData(int32_t index) const;
    uint8_t GetMarkerType(int32_t index) const;
    uint16_t GetMarkerLength(int32_t index) const;
    // Index of the first marker of that type, -1 when none.
    int32_t IndexOf(uint8_t type) const;
    // Appends a marker holding a copy of the payload; returns its index.
    int32_t AddMarker(uint8_t type, const void* data, int32_t length);
    // Replaces type and payload of marker index with a copy.
    void SetMarker(int32_t index, uint8_t type, const void* data, int32_t length);
    void DeleteMarker(int32_t index);
    void Clear();
    // Nothing for no source; otherwise a copy of every source marker in order.
    void Assign(const TIEMarkerList* source);

    // Orders the markers for writing: by type; APP2 "ICC_PROFILE" chunks by their sequence
    // number; an EXIF APP1 ahead of the other APP1 markers.
    void SortMarkers();
    // Callbacks of the sort (data is the list).
    static int32_t CompareMarkers(void* list, int32_t i, int32_t j);
    static void ExchangeMarkers(void* list, int32_t i, int32_t j);

    std::string ClassName() const override { return "TIEMarkerList"; }

private:
    void CheckIndex(int32_t index) const;
    static std::unique_ptr<TMemoryStream> NewPayload(const void* data, int32_t length);

    std::vector<std::unique_ptr<TMemoryStream>> data_;
    std::vector<uint8_t> types_;
};

// The IPTC records of an image: record number, dataset number and a copy of the data each. Every
// add, Clear and Assign sets the user-changed flag; LoadFromBuffer clears it. A bad index raises
// EListError.
class TIEIPTCInfoList : public TObject {
public:
    TIEIPTCInfoList() = default;
    ~TIEIPTCInfoList() override = default;
    TIEIPTCInfoList(const TIEIPTCInfoList&) = delete;
    TIEIPTCInfoList& operator=(const TIEIPTCInfoList&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(records_.size()); }
    // Appends a record with a copy of length bytes of data; returns its index.
    int32_t AddBufferInfo(int32_t record, int32_t dataSet, const void* data, int32_t length);
    int32_t GetRecordNumber(int32_t index) const;
    int32_t GetDataSet(int32_t index) const;
    int32_t GetDataLength(int32_t index) const;
    // The data of record index; nullptr for an empty one.
    const uint8_t* GetData(int32_t index) const;
    void Clear();
    // Nothing for no source; otherwise Clear and a copy of every source record in order.
    void Assign(const TIEIPTCInfoList* source);

    // The records as an IPTC byte block (big-endian numbers): with photoshopHeader the 26-byte
    // "Photoshop 3.0" 8BIM resource header of an APP13 marker, else a record-version dataset
    // (2:0 = 2), then one dataset per record (records of length 0 and stored 2:0 datasets are
    // skipped), padded to an even length. buffer is empty and length 0 for an empty list. A block
    // past 2 GiB raises EOutOfMemory.
    void SaveToBuffer(std::unique_ptr<uint8_t[]>& buffer, int32_t& length, bool photoshopHeader) const;
    // Replaces the records by the datasets of an IPTC block, with or without the Photoshop
    // header; every length is checked against the block. True when a record was read.
    bool LoadFromBuffer(const void* buffer, int32_t length);

    bool UserChanged() const { return userChanged_; }
    std::string ClassName() const override { return "TIEIPTCInfoList"; }

private:
    struct TIPTCRecord {
        int32_t Record = 0;
        int32_t DataSet = 0;
        std::vector<uint8_t> Data;
    };
    const TIPTCRecord& At(int32_t index) const;

    std::vector<TIPTCRecord> records_;
    bool userChanged_ = false;
};
