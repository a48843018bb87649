// The movie builder's bitmap character: pixels from a JPEG file, a BMP file or stream, a bitmap
// handle or ready-made bytes, optionally with an alpha channel, written as DefineBitsJPEG2 or
// DefineBitsJPEG3 for JPEG data and as DefineBitsLossless or DefineBitsLossless2 for pixel data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "movie/FlashObjects.h"
#include "movie/ImageReader.h"

class TFlashImage : public TFlashIDObject {
public:
    // Where the image data lives (DataKind).
    static constexpr uint8_t dkNone = 0;
    static constexpr uint8_t dkMemory = 1;      // bytes in a memory stream
    static constexpr uint8_t dkLossless = 2;    // lossless data, built from the reader or built
    static constexpr uint8_t dkJPEGFile = 3;    // a JPEG file named by FileName, read when written
    static constexpr uint8_t dkBaseline = 4;    // a progressive JPEG re-encoded as baseline in memory
    static constexpr uint8_t dkFileStream = 5;  // a JPEG file opened as a file stream

    // LosslessFormat values; 1 is written with the SWF format code 5.
    static constexpr uint8_t lfUnknown = 0;
    static constexpr uint8_t lfARGB32 = 1;
    static constexpr uint8_t lfPalette = 3;
    static constexpr uint8_t lfRGB15 = 4;
    static constexpr uint8_t lfRGB24 = 5;

    // A non-empty FileName is loaded at once (LoadFromFile).
    explicit TFlashImage(TFlashMovie* Movie = nullptr, const std::string& FileName = "");
    ~TFlashImage() override;

    // By extension: JPG and JPEG as JPEG data (a progressive file, or one whose size the probe
    // cannot find, is re-encoded as baseline while ConvertProgressive is on), BMP through the
    // reader; any other through ImageLoaderHook, or Exception "Image format "EXT" not supported!".
    // The movie's OnLoadImage may take over first.
    void LoadFromFile(const std::string& FileName);
    // JPEG data must be a complete JPEG file; lossless data the zlib-compressed colour table and
    // rows that DefineBitsLossless expects. The whole stream is copied from its start.
    void LoadDataFromStream(TStream& Stream, bool IsJPEG, uint16_t Width, uint16_t Height);
    void LoadDataFromStreamEx(TStream& Stream, bool IsJPEG, uint16_t Width, uint16_t Height,
                              uint8_t LosslessFormat, int32_t ColorCount, bool HasAlpha);
    void LoadFromBitmap(HBITMAP Bitmap);
    void LoadFromBMPStream(TStream& Stream);

    // Alpha channels: BMP files and streams and bitmap handles, through a reader. A source of
    // another size, or of 16 or 24 bits, is ignored.
    void LoadAlphaFromFile(const std::string& FileName);
    void LoadAlphaFromStream(TStream& Stream);
    void LoadAlphaFromBitmap(HBITMAP Bitmap);
    void LoadAlphaFromReader(const TBMPReader& Source);
    // Palette images: entries of Color's red, green and blue get Color's alpha (packed RGBA, red
    // in the low byte); alpha 0 also blackens them.
    void SetAlphaColor(TSWFRGBARec Color);
    // Palette images: entry Index (below ColorCount) gets Alpha; alpha 0 also blackens it.
    void SetAlphaIndex(uint8_t Index, uint8_t Alpha);

    bool ConvertProgressive() const { return ConvertProgressive_; }
    void SetConvertProgressive(bool Value);
    // Takes the stream (owned), freeing the old one.
    void SetDataStream(std::unique_ptr<TStream> Stream);
    // The data stream, created when there is none: a file stream on FileName for a JPEG file,
    // otherwise an empty memory stream.
    TStream& GetDataStream();
    // The alpha plane of a JPEG image (one byte per pixel, rows from the top), created when
    // missing; nullptr for pixel images without one.
    TMemoryStream* GetAlphaData();
    TBMPReader& GetReader();

    uint16_t GetWidth() const { return Width_; }
    uint16_t GetHeight() const { return Height_; }
    uint32_t RowWidth() const { return RowWidth_; }
    bool IsJPEG() const { return IsJPEG_; }
    bool HasAlpha() const { return HasAlpha_; }
    int32_t ColorCount() const { return ColorCount_; }
    uint8_t DataKind() const { return DataKind_; }
    uint8_t LosslessFormat() const { return LosslessFormat_; }
    const std::string& FileName() const { return FileName_; }

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return HasAlpha_ ? 3 : 2; }
    // Writes the bitmap tag. An image without data, or with data the tags cannot carry, raises
    // Exception before anything is written.
    void WriteToStream(TBitsEngine& BE) override;
    // The id attributes, "File", then one of "AlphaColor", "AlphaFile", "AlphaIndex"; with "Depth"
    // the owner shows the image at once in a shape of its size placed at that depth (at "XMin",
    // "YMin" when given).
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;

private:
    void DropData();
    // The image's size, format and palette from the reader.
    void SetupFromReader();
    // Builds the zlib-compressed lossless data from the reader.
    void BuildLosslessData();
    // Re-encodes the JPEG held in Source as baseline into a new memory data stream when it is
    // progressive (or, with Always, in any case); true when it did.
    bool ConvertToBaseline(TStream& Source, bool Always);
    void WriteImageData(TBitsEngine& BE);
    void WriteAlphaData(TBitsEngine& BE);

    std::unique_ptr<TMemoryStream> AlphaData_;
    bool IsJPEG_ = false;
    std::unique_ptr<TBMPReader> Reader_;
    int32_t ColorCount_ = 0;
    bool ConvertProgressive_ = true;
    std::unique_ptr<TStream> DataStream_;
    uint8_t DataKind_ = dkNone;
    std::string FileName_;
    bool HasAlpha_ = false;
    uint16_t Height_ = 0;
    uint32_t RowWidth_ = 0;   // a 65535-pixel palette row pads to 65536
    uint16_t Width_ = 0;
    uint8_t LosslessFormat_ = lfUnknown;
};

// Called by LoadFromFile for every file whose extension is not JPG, JPEG or BMP; not set by
// default. Set at start-up only: loads on any thread call it without a lock.
using TImageLoaderHook = std::function<void(TFlashImage& Image, const std::string& FileName)>;
extern TImageLoaderHook ImageLoaderHook;
