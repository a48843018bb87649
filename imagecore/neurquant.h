// The image library's colour quantizer: given a bitmap and a number of colours it builds a
// palette and then tells, colour by colour, which palette index stands for it. Depending on the
// image it uses the image's own colours, a gray ramp, the image's palette, the NeuQuant neural
// network or a variance-based box splitter on a 32 x 32 x 32 histogram (IEQuantizerMethod).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "imagecore/ieutils.h"

class TIENeuQuantNet;
class TIEBoxSplitter;

class TIEQuantizer : public TObject {
public:
    // Builds the palette for bitmap into palette (at most colorCount entries, and never past the
    // span's end); entries the method does not produce are left as they were. colorCount is
    // taken as at least 1; the box splitter makes at most 256 boxes. The bitmap must outlive the
    // quantizer.
    TIEQuantizer(TIEBitmap& bitmap, int32_t colorCount, std::span<TRGB> palette);
    ~TIEQuantizer() override;
    TIEQuantizer(const TIEQuantizer&) = delete;
    TIEQuantizer& operator=(const TIEQuantizer&) = delete;

    // The palette index for a colour: the exact entry (-1 for a colour the image does not hold),
    // the ramp entry nearest the gray level, the network's or the box's entry, the first
    // equal entry of an ie8p image's palette (the palette length when none), else 0.
    int32_t RGBToIndex(TRGB color);

    // How the palette was made.
    enum class TKind { None, Exact, GrayRamp, ImagePalette, NeuQuant, BoxSplitter };
    TKind Kind() const { return kind_; }
    bool IsGray() const { return gray_; }
    int32_t ColorCount() const { return colorCount_; }

    // NeuQuant's sample factor for an image of that many pixels: quality -1 picks it from the
    // image size (1 below 2,000 pixels, else round((pixels * 13 - 26000) / 148000 + 2) in 1..30);
    // quality 0..100 gives trunc((100 - quality) / 100 * 29) + 1.
    static int32_t NeuQuantSampleFactor(int64_t pixels, int32_t quality);

    std::string ClassName() const override { return "TIEQuantizer"; }

private:
    bool CollectExactColors(TIEBitmap& bitmap, std::span<TRGB> palette);
    // Entry index of the gray ramp: 255 * index / (colorCount - 1), rounded; 0 for one entry.
    int32_t RampLevel(int32_t index) const;

    TKind kind_ = TKind::None;
    int32_t colorCount_ = 1;
    bool gray_ = false;
    TIEPixelFormat pixelFormat_ = ieNull;
    std::unique_ptr<TIENeuQuantNet> network_;
    std::unique_ptr<TIEBoxSplitter> boxes_;
    // Exact palette: packed colour (R * 65536 + G * 256 + B) to index.
    std::unique_ptr<std::unordered_map<uint32_t, int32_t>> exactTable_;
    // An ie8p image's palette, for the lookup of rule four.
    std::unique_ptr<TRGB[]> imagePalette_;
    int32_t imagePaletteLength_ = 0;
};
