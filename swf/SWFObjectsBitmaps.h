// Bitmap tags: JPEG data (DefineBits with shared JPEGTables, DefineBitsJPEG2, DefineBitsJPEG3 with
// its zlib-compressed alpha plane) and lossless bitmaps (DefineBitsLossless and
// DefineBitsLossless2 with their zlib-compressed colour table and pixel rows). The tags never
// decode or encode pixels: JPEG data stays as bytes, with only the SOI/EOI wrapper handled, and
// lossless data stays compressed byte for byte.
#pragma once

#include <cstdint>

#include "swf/SWFObjectsData.h"

// A bitmap character: a data block with the character id.
class TSWFImageTag : public TSWFDataObject {
public:
    explicit TSWFImageTag(uint16_t TagID) : TSWFDataObject(TagID) {}

    uint16_t CharacterID = 0;

    void Assign(const TBasedSWFObject& Source) override;
};

// A JPEG image whose encoding tables stand in the movie's JPEGTables tag. Data holds the JPEG
// stream without its SOI and EOI markers (the writer adds them back), or, when the stream came
// with the older FF D9 FF D8 header, the stream from its own SOI on.
class TSWFDefineBits : public TSWFImageTag {
public:
    TSWFDefineBits() : TSWFImageTag(6) {}

    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFDefineBits(uint16_t TagID) : TSWFImageTag(TagID) {}
};

// The JPEG encoding tables shared by the movie's DefineBits tags; an empty block writes an empty
// body.
class TSWFJPEGTables : public TSWFDataObject {
public:
    TSWFJPEGTables() : TSWFDataObject(8) {}

    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// A complete JPEG image (tables and data). From file version 8 on players also take PNG and GIF
// data here; such data is kept and written whole.
class TSWFDefineBitsJPEG2 : public TSWFDefineBits {
public:
    TSWFDefineBitsJPEG2() : TSWFDefineBits(21) {}

    uint8_t MinVersion() override { return 2; }

protected:
    explicit TSWFDefineBitsJPEG2(uint16_t TagID) : TSWFDefineBits(TagID) {}
};

// A complete JPEG image with an alpha plane: AlphaData is the zlib-compressed plane, one byte per
// pixel, kept as read or supplied. Body: CharacterID, the length of the JPEG part (UI32), the JPEG
// part, the alpha part.
class TSWFDefineBitsJPEG3 : public TSWFDefineBitsJPEG2 {
public:
    TSWFDefineBitsJPEG3() : TSWFDefineBitsJPEG2(35) {}

    TBytes AlphaData;
    // When set, the body writer calls it in place of writing AlphaData.
    TSWFDataWriteEvent OnAlphaDataWrite;

    int32_t AlphaDataSize() const { return int32_t(AlphaData.size()); }

    // The image tag's copy, then the alpha part by the same rule as the data part.
    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 3; }
    // A JPEG part length that runs past the body raises EReadError.
    void ReadFromStream(TBitsEngine& BE) override;
    // The length field is filled in after the JPEG part, so it always equals the bytes written.
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// A lossless bitmap. Data is the zlib-compressed colour table and rows (format 3), 15-bit rows
// (format 4) or 32-bit pixels (format 5), kept byte for byte.
class TSWFDefineBitsLossless : public TSWFImageTag {
public:
    // BitmapFormat values.
    static constexpr uint8_t fmtColorMapped = 3;
    static constexpr uint8_t fmtRGB15 = 4;
    static constexpr uint8_t fmtRGB24 = 5;   // ARGB in DefineBitsLossless2

    TSWFDefineBitsLossless() : TSWFImageTag(20) {}

    uint8_t BitmapColorTableSize = 0;   // colour-table entries minus one; format 3 only
    uint8_t BitmapFormat = 0;
    uint16_t BitmapHeight = 0;
    uint16_t BitmapWidth = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 2; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFDefineBitsLossless(uint16_t TagID) : TSWFImageTag(TagID) {}
};

// A lossless bitmap with alpha: colour tables of RGBA entries, or ARGB pixels.
class TSWFDefineBitsLossless2 : public TSWFDefineBitsLossless {
public:
    TSWFDefineBitsLossless2() : TSWFDefineBitsLossless(36) {}

    uint8_t MinVersion() override { return 3; }
};
