// Wrappers of the anti-aliased drawing library (gradient brushes, graphics, images) and the PNG
// picture class that form data with PNG pictures is read into. PNG files are read and written
// with libpng; drawing goes through the anti-aliased layer, with alpha.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "graphics/GdiPlus.h"
#include "graphics/Graphics.h"

enum class LinearGradientMode { Horizontal = 0, Vertical = 1, ForwardDiagonal = 2, BackwardDiagonal = 3 };

class TnbGPBrush {
public:
    virtual ~TnbGPBrush();
    GpBrush* Native() const { return brush_; }
    GpStatus LastStatus() const { return status_; }

protected:
    GpBrush* brush_ = nullptr;
    GpStatus status_ = GpStatus::Ok;
};

class TnbGPLinearGradientBrush : public TnbGPBrush {
public:
    TnbGPLinearGradientBrush(const TRect& rect, ARGB color1, ARGB color2, LinearGradientMode mode);
};

class TnbGPGraphics {
public:
    explicit TnbGPGraphics(HDC dc);
    ~TnbGPGraphics();
    TnbGPGraphics(const TnbGPGraphics&) = delete;
    TnbGPGraphics& operator=(const TnbGPGraphics&) = delete;
    GpGraphics* Native() const { return graphics_; }
    // x, y, width, height.
    void FillRectangle(const TnbGPBrush& brush, int32_t x, int32_t y, int32_t width, int32_t height);
    GpStatus LastStatus() const { return status_; }

private:
    GpGraphics* graphics_ = nullptr;
    GpStatus status_ = GpStatus::Ok;
};

// An image as 32-bit 0xAARRGGBB pixels, top row first.
class TnbGPImage {
public:
    TnbGPImage() = default;
    TnbGPImage(int32_t width, int32_t height, bool alpha, std::vector<uint32_t> pixels);
    // 32-bit bitmaps keep their alpha; others are opaque.
    static std::unique_ptr<TnbGPImage> FromBitmap(TBitmap& bitmap);
    // "BM" data is read as a bitmap, anything else as PNG; nullptr for 13 bytes or fewer.
    // Raises EInvalidGraphic for data that is neither.
    static std::unique_ptr<TnbGPImage> FromStream(TStream& stream);
    std::unique_ptr<TnbGPImage> Clone() const { return std::make_unique<TnbGPImage>(*this); }
    void SaveAsPNG(TStream& stream) const;
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    const std::vector<uint32_t>& Pixels() const { return pixels_; }
    // The source part stretched onto the target, blended by alpha.
    void Draw(HDC dc, const TRect& target, const TRect& source) const;

private:
    int32_t width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

class TnbPNGImage : public TGraphic {
public:
    TnbPNGImage() = default;
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TnbPNGImage>(); }
    std::string ClassName() const override { return "TnbPNGImage"; }
    bool Empty() const override { return Width() < 1 || Height() < 1; }
    int32_t Width() const override { return image_ ? image_->Width() : 0; }
    int32_t Height() const override { return image_ ? image_->Height() : 0; }
    void SetWidth(int32_t) override {}
    void SetHeight(int32_t) override {}
    bool Transparent() const override { return true; }
    void LoadFromStream(TStream& stream) override;
    // Writes nothing without an image.
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(uint16_t, THandle, HPALETTE) override {}
    void SaveToClipboardFormat(uint16_t&, THandle&, HPALETTE&) override {}
    void Assign(const TPersistent& source) override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // The source rectangle loses a pixel along each axis that is stretched.
    void DrawPart(HDC dc, const TRect& target, const TRect& source);
    const TnbGPImage* Image() const { return image_.get(); }

protected:
    void AssignTo(TPersistent& dest) const override;

private:
    std::unique_ptr<TnbGPImage> image_;
};

// Registers the PNG picture class under "PNG" when the drawing library starts.
void RegisterPNGImageClass();
