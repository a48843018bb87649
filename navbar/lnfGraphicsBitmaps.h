// Off-screen bitmaps that painters draw into (with a compact form-stream encoding and a per-pixel
// filter engine), the highlight tints of the flat looks, and the colour-name table of the
// navigation bar's style sheets.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "navbar/lnfGraphics.h"

class TlnfCustomBitmap : public TBitmap {
public:
    TlnfCustomBitmap() : TlnfCustomBitmap(0, 0) {}
    explicit TlnfCustomBitmap(const TRect& r) : TlnfCustomBitmap(RectWidth(r), RectHeight(r)) {}
    TlnfCustomBitmap(int32_t width, int32_t height, TPixelFormat format = TPixelFormat::pf24bit);
    ~TlnfCustomBitmap() override;
    std::string ClassName() const override { return "TlnfCustomBitmap"; }

    TlnfCanvas& lnfCanvas() { return *lnfCanvas_; }
    void BeginUpdate() { ++lockCount_; }
    void EndUpdate(bool force = true);
    virtual void Clear();
    void SetSize(int32_t width, int32_t height);
    void Turn(int rotation, bool flipVertically) { TurnBitmap(*this, rotation, flipVertically); }
    TRect ClientRect() const { return {0, 0, Width(), Height()}; }
    bool CompressData() const { return compressData_; }
    void SetCompressData(bool value) { compressData_ = value; }

    // Form data: a run-length packed block (size, "XDBM", version) or plain bitmap data.
    void ReadData(TStream& stream) override;
    void WriteData(TStream& stream) override;

protected:
    void Initialize(int32_t width, int32_t height, TPixelFormat format);
    void Changed(TObject* sender) override;
    virtual void AfterChange() {}

private:
    std::unique_ptr<TlnfCanvas> lnfCanvas_;
    int32_t lockCount_ = 0;
    bool changedWhileLocked_ = false;
    bool compressData_ = false;
};

// Filters of TlnfBitmap::Filter.
enum class TlnfBitmapFilter { Lighten, ShadowedGrey, AverageGrey, Opaque, Mask, Grey, GreyAlternative, FixAlpha, Checkerboard, Fill };

// Always 32 bits per pixel, with a background value and transparent colours.
class TlnfBitmap : public TlnfCustomBitmap {
public:
    TlnfBitmap() : TlnfBitmap(0, 0) {}
    explicit TlnfBitmap(const TRect& r) : TlnfBitmap(RectWidth(r), RectHeight(r)) {}
    TlnfBitmap(int32_t width, int32_t height);
    std::string ClassName() const override { return "TlnfBitmap"; }
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TlnfBitmap>(); }

    void Clear() override;
    // Width × height values 0xAARRGGBB, bottom row first.
    std::vector<uint32_t> GetPixels();
    void SetPixels(const std::vector<uint32_t>& pixels);
    void Filter(TlnfBitmapFilter filter);
    bool IsTransparent(uint32_t pixel) const;

    uint32_t Background = 0;
    std::vector<uint32_t> TransparentColors;   // 24-bit RGB values
    uint8_t CheckerboardCell = 0;
    uint32_t CheckerboardColors[2] = {0, 0};
    uint8_t CheckerboardOpacity[2] = {0, 0};
};

uint8_t ClampChannel(int32_t value);
// 0xAARRGGBB from a TColor and an alpha.
uint32_t ColorToARGB(TColor color, uint8_t alpha = 255);
// Blends packed colour source (channels already weighted by its alpha) with opacity into pixel.
uint32_t BlendPixel(uint32_t pixel, uint32_t source, uint8_t opacity);
// The nearest colour the screen shows; the screen here has no palette, so every colour is exact.
TColor GetNearestScreenColor(TColor color);
TColor HighlightTintDark();
TColor HighlightTintLight();
// face × p1% + highlight × p2% + window × p3%, clamped, without the nearest-colour step.
TColor HighlightTint(int32_t p1, int32_t p2, int32_t p3);
// Case-insensitive lookup in the colour-name table.
bool ColorByName(const std::string& name, TColor& color);

// Run-length packets of the form-stream encoding: a control byte with bit 7 set starts a literal
// run of the low 7 bits' count; clear, one byte repeated that many times. No run exceeds 125.
std::vector<uint8_t> PackRuns(const uint8_t* data, size_t size);
// Raises EInvalidGraphic when the packets run past the data.
std::vector<uint8_t> UnpackRuns(const uint8_t* data, size_t size);
