// Black-and-white conversion by a gray-level threshold.

#include "imageproc/vuridarprocBW.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imagecore/ieutilsColor.h"
#include "imageproc/vuridarprocInternal.h"
#include "imageproc/vuridarprocColors.h"
#include "imageproc/vuridarprocRows.h"

namespace {

// trunc(value * 255) held to 0..255 (NaN gives 0), so that float samples outside 0..1 can
// neither index past a table nor overflow a byte.
int32_t FloatLevel(float value) {
    const double scaled = double(value) * 255.0;
    // The negated test also catches NaN, which fails every comparison. Example: 0.5 gives 127.5,
    // truncated to 127; 1.2 gives 306, held at 255; -0.1 gives 0.
    if (!(scaled > 0)) return 0;
    if (scaled >= 255) return 255;
    return static_cast<int32_t>(scaled);
}

// Reads pixel x of a row as an 8-bit colour. Gray formats repeat one level in all three fields,
// and 16-bit and 48-bit samples keep only their high byte. Float goes through FloatLevel, and CMYK
// and CIELab through the shared converters. An unlisted format gives a default TRGB.
TRGB PixelColor(TIEBitmap& bitmap, TIEPixelFormat format, const uint8_t* row, int32_t x) {
    switch (format) {
    case ie1g: {
        // A set bit is white (255), a clear one black.
        const uint8_t level = GetRowBit(row, x) ? 255 : 0;
        return TRGB{level, level, level};
    }
    case ie8p: return bitmap.GetPaletteColor(row[x]);
    case ie8g: return TRGB{row[x], row[x], row[x]};
    case ie16g: {
        // The byte at 2x + 1 is taken as the sample's level, so the other byte of the sample is
        // dropped.
        const uint8_t high = row[2 * x + 1];
        return TRGB{high, high, high};
    }
    case ie24RGB: return TRGB{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case ie32f: {
        float value;
        // memcpy rather than a cast, so no alignment or aliasing requirement is placed on row +
        // 4x.
        std::memcpy(&value, row + 4 * x, 4);
        const auto level = static_cast<uint8_t>(FloatLevel(value));
        return TRGB{level, level, level};
    }
    case ieCMYK: {
        int32_t cmyk;
        std::memcpy(&cmyk, row + 4 * x, 4);
        TRGB rgb;
        CMYKToRGB(cmyk, rgb);
        return rgb;
    }
    case ieRGB48: {
        TRGB48 pixel;
        std::memcpy(&pixel, row + 6 * x, 6);
        // Each 16-bit field is shifted right by 8, keeping its high byte: 65535 gives 255, 256
        // gives 1 and 255 gives 0.
        return TRGB{uint8_t(pixel.b >> 8), uint8_t(pixel.g >> 8), uint8_t(pixel.r >> 8)};
    }
    case ieCIELab: {
        TCIELab lab;
        std::memcpy(&lab, row + 3 * x, 3);
        return IECIELabToRGB(lab);
    }
    case ie32RGB: return TRGB{row[4 * x], row[4 * x + 1], row[4 * x + 2]};
    default: return TRGB{};
    }
}

// Weighted sum of the three fields with the IEGrayWeight factors, divided by 100 with integer
// truncation.
int32_t GrayLevel(TRGB color) {
    return (color.r * IEGrayWeightRed + color.g * IEGrayWeightGreen + color.b * IEGrayWeightBlue) / 100;
}

// Tries each split level i from 1 to 255 and keeps the one that maximises log(P(1 - P)) + H_below
// / P + H_above / (1 - P). P is the share of pixels below i, and each H is the sum of -p ln p over
// the levels on that side. Returns -2 for an empty bitmap, and also when no level scores above 0.
int32_t MaximumEntropyThreshold(TIEBitmap& bitmap) {
    std::array<int64_t, 256> counts{};
    LuminanceHistogram(bitmap, counts);
    const double total = double(bitmap.GetWidth()) * bitmap.GetHeight();
    // Checked after the histogram, which stays all zero for an empty bitmap; the divisions by
    // total below need it positive.
    if (total <= 0) return -2;
    const auto entropyTerm = [total](int64_t count) {
        const double p = double(count) / total;
        // Empty levels add nothing, which keeps log(0) out of the sums.
        return count > 0 ? -p * std::log(p) : 0.0;
    };
    double totalEntropy = 0;
    for (int64_t count : counts) totalEntropy += entropyTerm(count);
    int32_t threshold = -2;
    double best = 0;
    double score = 0;
    int64_t below = 0;   // pixels of the levels below i, kept as a count so that P = 1 is exact
    double entropyBelow = 0;
    for (int32_t i = 1; i < 256; ++i) {
        // Level i - 1 joins the lower class before i is scored, so threshold i means levels 0..i-1
        // turn black.
        below += counts[size_t(i - 1)];
        entropyBelow += entropyTerm(counts[size_t(i - 1)]);
        const double p = double(below) / total;
        // When P is 0 or 1, score keeps its last value; that value already failed to beat best or
        // became best, so it never moves the threshold.
        if (p > 0 && p < 1) score = std::log(p - p * p) + entropyBelow / p + (totalEntropy - entropyBelow) / (1 - p);
        // Strict comparison: among equal scores the lowest level wins, and a best score of 0 or
        // below leaves -2.
        if (score > best) {
            best = score;
            threshold = i;
        }
    }
    return threshold;
}

// Whether every pixel has the gray level the threshold compares; stops at the first that differs.
bool HasOneGrayLevel(TIEBitmap& bitmap, TIEPixelFormat format) {
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    // first stays -1 until a pixel is read; an empty bitmap, or one whose scanlines are all null,
    // counts as one level.
    int32_t first = -1;
    bool one = true;
    vuridarprocinternal::TRowAccessScope scope(bitmap, iedRead);
    for (int32_t y = 0; y < height && one; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; row && x < width && one; ++x) {
            const int32_t level = GrayLevel(PixelColor(bitmap, format, row, x));
            if (first < 0) first = level;
            one = level == first;
        }
    }
    bitmap.ReleaseViews();
    return one;
}

}  // namespace

void LuminanceHistogram(TIEBitmap& bitmap, std::array<int64_t, 256>& counts) {
    // Zeroed first, so the counts come from this call only.
    counts.fill(0);
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    const int32_t width = bitmap.GetWidth();
    const int32_t height = bitmap.GetHeight();
    vuridarprocinternal::TRowAccessScope scope(bitmap, iedRead);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        if (!row) continue;
        for (int32_t x = 0; x < width; ++x) {
            // ie1g pixels land in levels 0 and 1, not 0 and 255 as PixelColor would give.
            if (format == ie1g) {
                ++counts[GetRowBit(row, x) ? 1 : 0];
            } else if (format == ie32f) {
                float value;
                std::memcpy(&value, row + 4 * x, 4);
                // Float samples are counted straight through FloatLevel, without PixelColor and
                // GrayLevel.
                ++counts[size_t(FloatLevel(value))];
            } else {
                ++counts[size_t(GrayLevel(PixelColor(bitmap, format, row, x)))];
            }
        }
    }
    bitmap.ReleaseViews();
}

void ConvertToBW(TIEBitmap& source, TIEBitmap& dest, int32_t threshold, TProgressRec& progress) {
    const TIEPixelFormat format = source.GetPixelFormat();
    // An ie1g source is copied whole with AssignImage, before any check on dest.
    if (format == ie1g) {
        dest.AssignImage(source);
        return;
    }
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    // Dest must be a separate ie1g bitmap of source's size; otherwise nothing is written and no
    // progress is reported.
    if (&source == &dest || dest.GetPixelFormat() != ie1g || dest.GetWidth() != width || dest.GetHeight() != height)
        return;
    // Dividing by height + 0.5 keeps the last report under 100: for height 10 the factor is about
    // 9.76, and the tenth row reports 97.
    progress.Factor = 100.0 / (height + 0.5);
    // Only -2 and -1 are replaced by computed levels. Any other value is compared as given, so a
    // threshold of 0 or below sets every bit.
    if (threshold == -2) {
        threshold = MaximumEntropyThreshold(source);
    } else if (threshold == -1 && HasOneGrayLevel(source, format)) {
        // An image of one gray level is its own mean, and every pixel at the mean would turn
        // white, a black page too: such an image goes by its level against the middle gray.
        threshold = 128;
    } else if (threshold == -1) {
        int32_t r = 0, g = 0, b = 0;
        GetAverageRGB(source, r, g, b);
        // The mean channels, each narrowed to a byte, are put into a TRGB in b, g, r order and
        // weighed like any pixel.
        threshold = GrayLevel(TRGB{uint8_t(b), uint8_t(g), uint8_t(r)});
    }
    // Bytes holding width bits, rounded up: a width of 10 needs 2.
    const auto rowBytes = static_cast<size_t>((int64_t(width) + 7) / 8);
    {
        vuridarprocinternal::TRowAccessScope sourceScope(source, iedRead);
        vuridarprocinternal::TRowAccessScope destScope(dest, iedWrite);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* from = source.GetScanline(y);
            uint8_t* to = dest.GetScanline(y);
            if (from && to) {
                // Each row starts all black, padding bits included, so only pixels at or above the
                // threshold end up set.
                std::memset(to, 0, rowBytes);
                for (int32_t x = 0; x < width; ++x)
                    if (GrayLevel(PixelColor(source, format, from, x)) >= threshold) SetRowBit(to, x, true);
            }
            // Reported after every row, even one whose scanline is null.
            if (progress.OnProgress) progress.OnProgress(progress.Sender, int32_t(std::trunc((y + 1) * progress.Factor)));
        }
        dest.ReleaseViews();
        source.ReleaseViews();
    }
}

void MatchHistogramChannel(TIEBitmap& target, int32_t channel, const std::array<int64_t, 256>& referenceCounts,
                           int64_t referenceTotal) {
    const TIEPixelFormat format = target.GetPixelFormat();
    if ((format != ie24RGB && format != ieRGB48) || channel < 0 || channel > 2 || referenceTotal < 1) return;
    const int32_t width = target.GetWidth(), height = target.GetHeight();
    if (width < 1 || height < 1) return;
    const bool wide = format == ieRGB48;
    const size_t pixelBytes = wide ? 6 : 3;
    // A 24-bit channel c is byte c. A 48-bit channel c is the 16-bit field at byte 4 - 2c, so blue
    // (0) is the last field and red (2) the first.
    const size_t offset = wide ? size_t(4 - 2 * channel) : size_t(channel);
    auto level = [&](const uint8_t* sample) {
        if (!wide) return int32_t(*sample);
        uint16_t value;
        std::memcpy(&value, sample, 2);
        // 16-bit samples are ranked by their high byte: 65535 gives 255 and 511 gives 1.
        return int32_t(value >> 8);
    };
    auto store = [&](uint8_t* sample, int32_t value) {
        if (!wide) {
            *sample = uint8_t(value);
            return;
        }
        // Multiplying by 257 spreads 0..255 over the full 16-bit range: 255 becomes 65535 and 128
        // becomes 32896.
        const uint16_t wideValue = uint16_t(value * 257);
        std::memcpy(sample, &wideValue, 2);
    };
    // Rewrites every sample through a 256-entry table, reading each sample's level afresh, so the
    // second call maps the levels already equalised by the first.
    auto remap = [&](const std::array<int32_t, 256>& map) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = target.GetScanline(y);
            if (!row) continue;
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* sample = row + size_t(x) * pixelBytes + offset;
                store(sample, map[size_t(level(sample))]);
            }
        }
    };

    // Equalise the channel through its own cumulative histogram.
    std::array<int64_t, 256> counts{};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = target.GetScanline(y);
        if (!row) continue;
        for (int32_t x = 0; x < width; ++x) ++counts[size_t(level(row + size_t(x) * pixelBytes + offset))];
    }
    const double total = double(width) * double(height);
    std::array<int32_t, 256> map{};
    int64_t cumulative = 0;
    for (size_t i = 0; i < 256; ++i) {
        cumulative += counts[i];
        // Level i goes to its cumulative share of pixels times 255, truncated. With four pixels at
        // levels 10, 10, 20 and 30, level 10 maps to 127, 20 to 191 and 30 to 255.
        map[i] = std::clamp(int32_t(std::trunc(double(cumulative) * 255 / total)), 0, 255);
    }
    remap(map);

    // Map each level to the reference level whose scaled cumulative count is nearest.
    std::array<double, 256> scaled{};
    cumulative = 0;
    for (size_t j = 0; j < 256; ++j) {
        cumulative += referenceCounts[j];
        // The reference's cumulative share at each level, on the same 0..255 scale as the
        // equalised target.
        scaled[j] = double(cumulative) * 255 / double(referenceTotal);
    }
    for (int32_t i = 0; i < 256; ++i) {
        size_t best = 0;
        for (size_t j = 1; j < 256; ++j)
            if (std::abs(i - scaled[j]) < std::abs(i - scaled[best])) best = j;
        map[size_t(i)] = int32_t(best);
    }
    remap(map);
}

void EqualizeHistogramRGB(TIEBitmap& reference, TIEBitmap& target) {
    const int32_t width = reference.GetWidth(), height = reference.GetHeight();
    if (reference.GetPixelFormat() != ie24RGB || width < 1 || height < 1 || target.GetWidth() < 1 ||
        target.GetHeight() < 1)
        return;
    // One histogram per byte of the 24-bit pixel, indexed the same way as the 24-bit channels in
    // MatchHistogramChannel.
    std::array<std::array<int64_t, 256>, 3> counts{};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = reference.GetScanline(y);
        if (!row) continue;
        for (int32_t x = 0; x < width; ++x)
            for (size_t c = 0; c < 3; ++c) ++counts[c][row[size_t(x) * 3 + c]];
    }
    const int64_t total = int64_t(width) * height;
    // The target's format is checked inside MatchHistogramChannel; each channel is equalised and
    // matched on its own.
    for (int32_t channel = 0; channel < 3; ++channel)
        MatchHistogramChannel(target, channel, counts[size_t(channel)], total);
}
