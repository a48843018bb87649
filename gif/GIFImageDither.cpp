// Ditherers: plain nearest colour and the error-diffusion kernels, walking rows in serpentine
// order.
#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "gif/GIFImage.h"

namespace {

// Errors are kept in sixteenths of a level, so that the part of an error share below one level is
// passed on instead of being rounded away at every pixel (on a smooth gradient, where the palette
// is fine, that part is most of the error). A corrected value is a channel in sixteenths,
// clamped to 0..255 levels; the lookup gets it rounded to a level.
inline int32_t ClampSixteenths(int32_t value) { return value < 0 ? 0 : (value > 4080 ? 4080 : value); }
inline uint8_t Level(int32_t sixteenths) { return static_cast<uint8_t>(std::min((sixteenths + 8) >> 4, 255)); }

// The error share sum / divisor rounded to the nearest integer, halves upwards, for negative sums
// as for positive ones. Division that truncates toward zero would round every negative share
// up, so the ditherer would drift towards lighter colours and keep correcting for it.
inline int32_t RoundedShare(int32_t sum, int32_t divisor) {
    const int32_t shifted = sum + divisor / 2;
    const int32_t quotient = shifted / divisor;
    return quotient - (shifted % divisor < 0 ? 1 : 0);
}

// Error diffusion writes a pixel whose own colour the palette shows within a level in each
// channel as that entry, and passes no error on from it: what its neighbours left there is
// dropped, so that areas and edges drawn in palette colours, and gradients the palette follows
// closely, stay free of noise (dithering there could only add it). Served is asked only for a
// pixel that carries an error (without one the plain lookup gives the same). The entry, or -1
// when the nearest one is farther; r, g, b receive its colour.
constexpr int32_t kServedDistance = 3;   // squared: one level in each channel

template <typename TLookup>
int32_t Served(TLookup& lookup, uint8_t red, uint8_t green, uint8_t blue, uint8_t& r, uint8_t& g, uint8_t& b) {
    uint8_t index;
    if constexpr (std::is_same_v<TLookup, TFastColorLookup>) index = lookup.Lookup(red, green, blue, r, g, b);
    else index = lookup.LookupColor(red, green, blue, r, g, b);
    const int32_t dr = r - red, dg = g - green, db = b - blue;
    return dr * dr + dg * dg + db * db <= kServedDistance ? index : -1;
}

// Where the entry of the pixel above differs from the one nearest to the corrected colour, the
// pixel takes the one above when that is as near within the rounding of the colour to whole
// levels: how much nearer a colour lies to one entry than to another changes linearly across the
// cube, and rounding moves it by at most the entries' distance summed over the channels. The
// error passed on takes up the difference, so the area's colour stays right, and rows repeat the
// patterns of the row above where they can, which LZW codes as strings it has just met (a
// smooth area's file shrinks by one to two per cent; the error moves by hundredths of a dB).
// (The difference of the squared distances is summed as (a - n)(a + n - 2 level) per channel.)
inline bool KeepsAbove(const uint8_t* levels, const uint8_t* nearest, const uint8_t* above) {
    int32_t farther = 0, apart = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t difference = above[c] - nearest[c];
        farther += difference * (above[c] + nearest[c] - 2 * levels[c]);
        apart += std::abs(difference);
    }
    return farther < apart;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Plain ditherer

TDitherEngine::TDitherEngine(int32_t width, TColorLookup& lookup)
    : lookup_(lookup), width_(width) {}

uint8_t TDitherEngine::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                   uint8_t& g, uint8_t& b) {
    uint8_t index = lookup_.LookupColor(red, green, blue, r, g, b);
    AdvanceColumn();
    return index;
}

void TDitherEngine::EndRow() {
    direction_ = -direction_;
    column_ = direction_ > 0 ? 0 : width_ - 1;
}

// ---------------------------------------------------------------------------------------------
// Floyd-Steinberg. Element x + 1 of the row buffer holds the error gathered for column x of the
// next row; element 0 and element width + 1 are guards that take the shares falling outside. A
// pixel reads its own column's element (one ahead of the element it writes) before the element
// behind it receives the completed sum for the next row, so one buffer serves both rows.

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int32_t width, TColorLookup& lookup)
    : TDitherEngine(width, lookup),
      errors_((static_cast<size_t>(std::max(width, 0)) + 2) * 3, 0),
      keepsAbove_(dynamic_cast<TFastColorLookup*>(&lookup)),
      above_(keepsAbove_ ? static_cast<size_t>(std::max(width, 0)) : 0) {}

void TFloydSteinbergDitherer::SetEveryColourInPalette() {
    keepsAbove_ = nullptr;
    above_ = std::vector<uint8_t>();
}

uint8_t TFloydSteinbergDitherer::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                             uint8_t& g, uint8_t& b) {
    return Dither(lookup_, red, green, blue, r, g, b);
}

// The loops that keep the entries above are compiled apart from those that do not, so a palette
// that holds every colour pays nothing for them.
void TFloydSteinbergDitherer::DitherRow(const uint8_t* row, uint8_t* target, TFastColorLookup& lookup) {
    const bool keep = keepsAbove_ != nullptr;
    switch (searchPath_) {
        case TSearchPath::SSE41:
            keep ? DitherRowSSE41(row, target, lookup) : DitherRowSSE41WithoutAbove(row, target, lookup);
            break;
        case TSearchPath::SSE2:
            keep ? DitherRows<kDefaultSearchPath, true>(row, target, lookup)
                 : DitherRows<kDefaultSearchPath, false>(row, target, lookup);
            break;
        default:
            keep ? DitherRows<TSearchPath::Plain, true>(row, target, lookup)
                 : DitherRows<TSearchPath::Plain, false>(row, target, lookup);
            break;
    }
}

// The whole row loop compiled for SSE4.1, with the lookup inlined into it (GCC without its
// straight-line vectoriser there; clang has no per-function optimisation options); once with
// the entries above and once without.
#if defined(__SSE2__) && defined(__clang__)
#define FW_SSE41_ROW_LOOP [[gnu::target("sse4.1"), gnu::flatten]]
#elif defined(__SSE2__)
#define FW_SSE41_ROW_LOOP [[gnu::target("sse4.1"), gnu::flatten, gnu::optimize("no-tree-slp-vectorize")]]
#else
#define FW_SSE41_ROW_LOOP
#endif
FW_SSE41_ROW_LOOP
void TFloydSteinbergDitherer::DitherRowSSE41(const uint8_t* row, uint8_t* target, TFastColorLookup& lookup) {
    DitherRows<TSearchPath::SSE41, true>(row, target, lookup);
}

FW_SSE41_ROW_LOOP
void TFloydSteinbergDitherer::DitherRowSSE41WithoutAbove(const uint8_t* row, uint8_t* target,
                                                         TFastColorLookup& lookup) {
    DitherRows<TSearchPath::SSE41, false>(row, target, lookup);
}
#undef FW_SSE41_ROW_LOOP

template <TSearchPath Path, bool KeepAbove>
void TFloydSteinbergDitherer::DitherRows(const uint8_t* row, uint8_t* target, TFastColorLookup& lookup) {
    // A row with the memo that has it answer fewer than a quarter of its pixels turns it off for
    // the next 15 rows.
    if (rowsWithoutMemo_ > 0) {
        --rowsWithoutMemo_;
        if (direction_ > 0)
            DitherRun<1, false, Path, KeepAbove>(row, target, lookup);
        else
            DitherRun<-1, false, Path, KeepAbove>(row, target, lookup);
        return;
    }
    const int64_t hits = lookup.MemoHits();
    const int32_t first = column_;
    if (direction_ > 0)
        DitherRun<1, true, Path, KeepAbove>(row, target, lookup);
    else
        DitherRun<-1, true, Path, KeepAbove>(row, target, lookup);
    if (4 * (lookup.MemoHits() - hits) < std::abs(column_ - first)) rowsWithoutMemo_ = 15;
}

// Dither for a whole row, with the carried errors in locals and the walking direction fixed.
template <int32_t Direction, bool Memo, TSearchPath Path, bool KeepAbove>
void TFloydSteinbergDitherer::DitherRun(const uint8_t* row, uint8_t* target, TFastColorLookup& lookup) {
    int32_t current[3] = {current_[0], current_[1], current_[2]};
    int32_t below[3] = {below_[0], below_[1], below_[2]};
    int32_t belowPrevious[3] = {belowPrevious_[0], belowPrevious_[1], belowPrevious_[2]};
    int32_t* behind = &errors_[static_cast<size_t>(element_) * 3];
    // The row before's entries, when kept and known (a local: the stores through target could
    // otherwise be taken to change the members). This row's are copied there after it.
    const uint8_t* const aboveRow = KeepAbove && aboveKnown_ ? above_.data() : nullptr;
    const int32_t first = column_;
    int32_t x = column_;
    for (; Direction > 0 ? x < width_ : x >= 0; x += Direction) {
        const int32_t* own = behind + Direction * 3;
        const uint8_t* pixel = row + 3 * static_cast<size_t>(x);
        int32_t corrected[3];
        bool shifted = false;
        for (int c = 0; c < 3; ++c) {
            corrected[c] = ClampSixteenths(16 * pixel[2 - c] + ((own[c] + current[c] + 8) >> 4));
            shifted |= corrected[c] != 16 * pixel[2 - c];
        }
        uint8_t chosen[3];
        int32_t served = -1;
        if (shifted && lookup.MayLieWithinALevel(pixel[2], pixel[1], pixel[0])) {
            const uint8_t index = lookup.Find<Memo, Path>(pixel[2], pixel[1], pixel[0], chosen[0], chosen[1], chosen[2]);
            int32_t distance = 0;
            for (int c = 0; c < 3; ++c) distance += (chosen[c] - pixel[2 - c]) * (chosen[c] - pixel[2 - c]);
            if (distance <= kServedDistance) served = index;
        }
        if (served >= 0) {
            target[x] = static_cast<uint8_t>(served);
            for (int c = 0; c < 3; ++c) corrected[c] = 16 * chosen[c];
        } else {
            uint8_t index = lookup.Find<Memo, Path>(Level(corrected[0]), Level(corrected[1]), Level(corrected[2]),
                                                    chosen[0], chosen[1], chosen[2]);
            // Measured without branching on the outcome, which on a smooth area is a coin toss
            // (the same entry is never nearer: the test then fails).
            if (KeepAbove && aboveRow && shifted) {
                const uint8_t levels[3] = {Level(corrected[0]), Level(corrected[1]), Level(corrected[2])};
                const uint8_t aboveIndex = aboveRow[x];
                uint8_t above[3];
                lookup.EntryColour(aboveIndex, above);
                const bool keep = KeepsAbove(levels, chosen, above);
                index = keep ? aboveIndex : index;
                for (int c = 0; c < 3; ++c) chosen[c] = keep ? above[c] : chosen[c];
            }
            target[x] = index;
        }
        for (int c = 0; c < 3; ++c) {
            const int32_t error = corrected[c] - 16 * chosen[c];
            behind[c] = belowPrevious[c] + 3 * error;
            belowPrevious[c] = below[c] + 5 * error;
            below[c] = error;
            current[c] = 7 * error;
        }
        behind += Direction * 3;
    }
    for (int c = 0; c < 3; ++c) {
        current_[c] = current[c];
        below_[c] = below[c];
        belowPrevious_[c] = belowPrevious[c];
    }
    element_ = static_cast<int32_t>((behind - errors_.data()) / 3);
    column_ = x;
    if constexpr (KeepAbove) {
        const int32_t from = Direction > 0 ? first : x + 1, to = Direction > 0 ? x : first + 1;
        if (to > from) std::copy(target + from, target + to, above_.begin() + from);
    }
}

template <typename TLookup>
uint8_t TFloydSteinbergDitherer::Dither(TLookup& lookup, uint8_t red, uint8_t green, uint8_t blue,
                                        uint8_t& r, uint8_t& g, uint8_t& b) {
    int32_t* behind = &errors_[static_cast<size_t>(element_) * 3];
    const int32_t* own = behind + direction_ * 3;
    const int32_t wanted[3] = {red, green, blue};
    int32_t corrected[3];
    bool shifted = false;
    for (int c = 0; c < 3; ++c) {
        corrected[c] = ClampSixteenths(16 * wanted[c] + ((own[c] + current_[c] + 8) >> 4));
        shifted |= corrected[c] != 16 * wanted[c];
    }

    uint8_t index;
    const int32_t served = shifted ? Served(lookup, red, green, blue, r, g, b) : -1;
    if (served >= 0) {
        index = static_cast<uint8_t>(served);
        corrected[0] = 16 * r, corrected[1] = 16 * g, corrected[2] = 16 * b;
    } else if constexpr (std::is_same_v<TLookup, TFastColorLookup>) {
        index = lookup.Lookup(Level(corrected[0]), Level(corrected[1]), Level(corrected[2]), r, g, b);
    } else {
        index = lookup.LookupColor(Level(corrected[0]), Level(corrected[1]), Level(corrected[2]), r, g, b);
    }
    if (keepsAbove_) {
        uint8_t& above = above_[static_cast<size_t>(column_)];
        if (aboveKnown_ && served < 0 && shifted && index != above) {
            const uint8_t levels[3] = {Level(corrected[0]), Level(corrected[1]), Level(corrected[2])};
            const uint8_t nearest[3] = {r, g, b};
            uint8_t colour[3];
            keepsAbove_->EntryColour(above, colour);
            if (KeepsAbove(levels, nearest, colour)) {
                index = above;
                r = colour[0], g = colour[1], b = colour[2];
            }
        }
        above = index;
    }
    const int32_t chosen[3] = {r, g, b};
    // The pipeline shifts for every pixel, also when the error is 0, so that each share lands in
    // its own column.
    for (int c = 0; c < 3; ++c) {
        int32_t error = corrected[c] - 16 * chosen[c];
        behind[c] = belowPrevious_[c] + 3 * error;
        belowPrevious_[c] = below_[c] + 5 * error;
        below_[c] = error;
        current_[c] = 7 * error;
    }
    element_ += direction_;
    AdvanceColumn();
    return index;
}

void TFloydSteinbergDitherer::EndRow() {
    int32_t* last = &errors_[static_cast<size_t>(element_) * 3];
    for (int c = 0; c < 3; ++c) {
        last[c] = belowPrevious_[c];
        current_[c] = below_[c] = belowPrevious_[c] = 0;
    }
    TDitherEngine::EndRow();
    element_ = direction_ > 0 ? 0 : width_ + 1;
    aboveKnown_ = true;
}

// ---------------------------------------------------------------------------------------------
// Kernel ditherers. Column x is element x + guard of every row buffer, in both directions.

TKernelDitherer::TKernelDitherer(int32_t width, TColorLookup& lookup, int32_t rows, int32_t guard,
                                 int32_t divisor, std::vector<TKernelWeight> kernel)
    : TDitherEngine(width, lookup),
      guard_(guard),
      divisor_(divisor),
      kernel_(std::move(kernel)),
      rowElements_(std::max(width, 0) + 2 * guard),
      buffers_(static_cast<size_t>(rows), std::vector<int32_t>(static_cast<size_t>(rowElements_) * 3, 0)),
      element_(guard) {}

uint8_t TKernelDitherer::DitherPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& r,
                                     uint8_t& g, uint8_t& b) {
    const int32_t* own = &buffers_[0][static_cast<size_t>(element_) * 3];
    const int32_t wanted[3] = {red, green, blue};
    int32_t corrected[3];
    bool shifted = false;
    for (int c = 0; c < 3; ++c) {
        corrected[c] = ClampSixteenths(16 * wanted[c] + RoundedShare(own[c], divisor_));
        shifted |= corrected[c] != 16 * wanted[c];
    }

    const int32_t served = shifted ? Served(lookup_, red, green, blue, r, g, b) : -1;
    uint8_t index;
    if (served >= 0) {
        index = static_cast<uint8_t>(served);
        corrected[0] = 16 * r, corrected[1] = 16 * g, corrected[2] = 16 * b;
    } else {
        index = lookup_.LookupColor(Level(corrected[0]), Level(corrected[1]), Level(corrected[2]), r, g, b);
    }
    const int32_t error[3] = {corrected[0] - 16 * r, corrected[1] - 16 * g, corrected[2] - 16 * b};
    if (error[0] | error[1] | error[2]) {
        for (const TKernelWeight& share : kernel_) {
            int32_t* target =
                &buffers_[share.row][static_cast<size_t>(element_ + share.offset * direction_) * 3];
            target[0] += share.weight * error[0];
            target[1] += share.weight * error[1];
            target[2] += share.weight * error[2];
        }
    }
    element_ += direction_;
    AdvanceColumn();
    return index;
}

void TKernelDitherer::EndRow() {
    // The finished row's buffer, zeroed, becomes the last row below.
    std::fill(buffers_[0].begin(), buffers_[0].end(), 0);
    std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.end());
    TDitherEngine::EndRow();
    element_ = direction_ > 0 ? guard_ : width_ + guard_ - 1;
}

TStuckiDitherer::TStuckiDitherer(int32_t width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, 3, 2, 42,
                    {{0, 1, 8}, {0, 2, 4},
                     {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
                     {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}) {}

TSierraDitherer::TSierraDitherer(int32_t width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, 3, 2, 32,
                    {{0, 1, 5}, {0, 2, 3},
                     {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
                     {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}) {}

TJaJuNiDitherer::TJaJuNiDitherer(int32_t width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, 3, 2, 48,
                    {{0, 1, 7}, {0, 2, 5},
                     {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
                     {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}) {}

TSteveArcheDitherer::TSteveArcheDitherer(int32_t width, TColorLookup& lookup)
    : TKernelDitherer(width, lookup, 4, 3, 200,
                      {{0, 2, 32},
                       {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
                       {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
                       {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}) {}

TBurkesDitherer::TBurkesDitherer(int32_t width, TColorLookup& lookup)
    : TKernelDitherer(width, lookup, 2, 2, 32,
                      {{0, 1, 8}, {0, 2, 4},
                       {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}) {}

std::unique_ptr<TDitherEngine> CreateDitherer(int32_t ditherKind, int32_t width,
                                              TColorLookup& lookup) {
    switch (ditherKind) {
        case dkNearest: return std::make_unique<TDitherEngine>(width, lookup);
        case dkFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
        case dkStucki: return std::make_unique<TStuckiDitherer>(width, lookup);
        case dkSierra: return std::make_unique<TSierraDitherer>(width, lookup);
        case dkJaJuNi: return std::make_unique<TJaJuNiDitherer>(width, lookup);
        case dkSteveArche: return std::make_unique<TSteveArcheDitherer>(width, lookup);
        case dkBurkes: return std::make_unique<TBurkesDitherer>(width, lookup);
        default: return nullptr;
    }
}
