// The JPEG graphic over libjpeg: decodes baseline and progressive files to 24-bit bitmaps and
// encodes bitmaps as baseline (or, when asked, progressive) JPEG with the library's defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics.h"

// Errors of libjpeg, with the library's message ("Not a JPEG file: starts with 0x.. 0x..", ...).
FW_DECLARE_EXCEPTION(EJPEG, EInvalidGraphic)

// Raises EJPEG ("JPEG image is too large (W x H)") for a picture larger than TJPEGImage decodes:
// it refuses such files after reading their header, before any pixel is allocated.
void CheckJPEGImageSize(uint32_t width, uint32_t height);

// Whether dataBytes of JPEG datastream can describe a picture of this many pixels. libjpeg fills
// whatever the data does not cover, so a frame header of a few hundred bytes could otherwise make
// a gigabyte picture: the decoded picture may take 64 MB, and 4,096 bytes per byte of data beyond
// (flat progressive scans compress about that well; real pictures stay far below).
bool JPEGDataCanDescribe(uint64_t pixels, uint64_t dataBytes);

// The most scans a progressive picture of this many components can hold that each send something
// new: 14 bits of each of a component's 64 coefficients, one at least a scan. A file of more
// repeats what came before, while each scan costs a pass over every block of the picture (a
// 100 KB file of thousands decoded for minutes); the readers refuse it.
int32_t JPEGMaxScans(int32_t components);

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TJPEGImage>(); }
    std::string ClassName() const override { return "TJPEGImage"; }
    // From a TJPEGImage: its data and settings. From a TBitmap: its pixels, compressed when the
    // image is saved.
    void Assign(const TPersistent& source) override;

    bool Empty() const override { return width_ == 0 || height_ == 0; }
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    // The size comes from the data: EInvalidGraphicOperation.
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;

    // Quality 1 to 100 of the next compression (default 90).
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);
    // True after loading a progressive file; when set, saving a bitmap writes progressive scans.
    bool ProgressiveEncoding() const { return progressive_; }
    void SetProgressiveEncoding(bool value);

    // Reads the rest of the stream and checks its header; the pixels are decoded when first needed.
    void LoadFromStream(TStream& stream) override;
    // Writes the data as loaded, or the bitmap compressed.
    void SaveToStream(TStream& stream) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;

    // The decoded pixels as a 24-bit bitmap.
    const TBitmap& Bitmap();
    // Decodes now (raises EJPEG on bad data).
    void DIBNeeded();
    // Compresses now when there is a bitmap but no data.
    void JPEGNeeded();

protected:
    void AssignTo(TPersistent& dest) const override;

private:
    void Decode() const;
    void Compress();

    std::vector<uint8_t> data_;                   // the JPEG file; empty when only a bitmap exists
    mutable std::unique_ptr<TBitmap> bitmap_;     // decoded or assigned pixels
    int32_t width_ = 0;
    int32_t height_ = 0;
    int quality_ = 90;
    bool progressive_ = false;
    bool compressed_ = false;                     // data_ was made from bitmap_ by us
};
