// BitmapData's pixel operations on premultiplied ARGB words.
#include "player/render/SWFPlayerBitmapOps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>

namespace bitmapops {

namespace {

// The part of a copy that lies in both bitmaps: SW × SH pixels from (SX, SY) of the source to
// (DX, DY) of the destination; the destination point moves with a source corner cut off.
struct TSpan {
    int SX = 0, SY = 0, DX = 0, DY = 0, W = 0, H = 0;
};
bool ClipSpan(const TView& Dest, const TView& Source, TRect Rect, int DX, int DY, TSpan& Span) {
    int64_t sx = Rect.X, sy = Rect.Y, w = Rect.W, h = Rect.H, dx = DX, dy = DY;
    if (sx < 0) dx -= sx, w += sx, sx = 0;
    if (sy < 0) dy -= sy, h += sy, sy = 0;
    w = std::min<int64_t>(w, Source.Width - sx);
    h = std::min<int64_t>(h, Source.Height - sy);
    if (dx < 0) sx -= dx, w += dx, dx = 0;
    if (dy < 0) sy -= dy, h += dy, dy = 0;
    w = std::min<int64_t>(w, Dest.Width - dx);
    h = std::min<int64_t>(h, Dest.Height - dy);
    if (w <= 0 || h <= 0) return false;
    Span = {int(sx), int(sy), int(dx), int(dy), int(w), int(h)};
    return true;
}

// The source pixels of a span, copied first so that a bitmap copied onto itself reads what it
// held before.
std::vector<uint32_t> SourcePixels(const TView& Source, const TSpan& Span) {
    std::vector<uint32_t> pixels(size_t(Span.W) * size_t(Span.H));
    for (int y = 0; y < Span.H; ++y)
        std::copy_n(&Source.At(Span.SX, Span.SY + y), Span.W, pixels.begin() + std::ptrdiff_t(size_t(y) * size_t(Span.W)));
    return pixels;
}

// Applies Change (straight ARGB in, straight ARGB out) to each pixel the span puts in Dest, with
// the source pixel it comes from. InPlace reads the source as the rows are written, top row
// first and each from the left, so that a bitmap copied onto itself further down and right reads
// pixels already copied.
template <typename TChange>
void EachPixel(TView& Dest, const TView& Source, TRect Rect, int DX, int DY, TChange Change, bool InPlace = false) {
    TSpan span;
    if (!ClipSpan(Dest, Source, Rect, DX, DY, span)) return;
    const std::vector<uint32_t> source = InPlace ? std::vector<uint32_t>() : SourcePixels(Source, span);
    for (int y = 0; y < span.H; ++y)
        for (int x = 0; x < span.W; ++x) {
            uint32_t& target = Dest.At(span.DX + x, span.DY + y);
            const uint32_t from = InPlace ? Source.At(span.SX + x, span.SY + y) : source[size_t(y) * size_t(span.W) + size_t(x)];
            const uint32_t out = Change(Unpremultiply(from), Unpremultiply(target));
            target = Premultiply(Dest.Transparent ? out : out | 0xFF000000u);
        }
}

uint32_t Channel(uint32_t Argb, int Shift) { return Argb >> Shift & 0xFF; }
uint32_t Pack(uint32_t A, uint32_t R, uint32_t G, uint32_t B) { return A << 24 | R << 16 | G << 8 | B; }

// A premultiplied source pixel under an alpha bitmap's alpha K: an opaque pixel takes K as its
// alpha, another keeps (alpha · K) / 256 cut down; its colour is taken back to straight (to the
// nearest level) and kept premultiplied by the new alpha (to the nearest level), so a pixel of
// low alpha comes out coarser than a single product would make it.
uint32_t AlphaMasked(uint32_t Premultiplied, uint32_t K) {
    const uint32_t a = Premultiplied >> 24;
    if (a == 0) return 0;
    const uint32_t alpha = a == 255 ? K : a * K >> 8;
    const auto scale = [&](int Shift) {
        const uint32_t straight = std::min<uint32_t>(255, (Channel(Premultiplied, Shift) * 510 + a) / (2 * a));
        return (straight * alpha + 127) / 255;
    };
    return Pack(alpha, scale(16), scale(8), scale(0));
}

}  // namespace

uint32_t Premultiply(uint32_t Argb) {
    const uint32_t a = Argb >> 24;
    if (a == 255) return Argb;
    const auto scale = [a](uint32_t C) { return (C * a + 127) / 255; };
    return Pack(a, scale(Channel(Argb, 16)), scale(Channel(Argb, 8)), scale(Channel(Argb, 0)));
}

uint32_t Unpremultiply(uint32_t Premultiplied) {
    const uint32_t a = Premultiplied >> 24;
    if (a == 255) return Premultiplied;
    if (a == 0) return 0;
    // The original reads its premultiplied pixels back through a whole reciprocal of the alpha in
    // 8 fractional bits, rounded just short of halves: 0xAABBCCDD is kept as 0xAA7D8893 and reads
    // back as 0xAABBCCDC, 0x12345678 as 0x12395571.
    const uint32_t reciprocal = 255 * 256 / a;
    const auto scale = [reciprocal](uint32_t C) { return std::min<uint32_t>(255, (C * reciprocal + 127) >> 8); };
    return Pack(a, scale(Channel(Premultiplied, 16)), scale(Channel(Premultiplied, 8)), scale(Channel(Premultiplied, 0)));
}

uint32_t GetPixel32(const TView& View, int X, int Y) {
    if (!View.Inside(X, Y)) return 0;
    // An opaque bitmap gives its words as kept (threshold may leave one that is not opaque).
    return View.Transparent ? Unpremultiply(View.At(X, Y)) : View.At(X, Y);
}

void SetPixel32(TView& View, int X, int Y, uint32_t Argb) {
    if (View.Inside(X, Y)) View.At(X, Y) = Premultiply(View.Transparent ? Argb : Argb | 0xFF000000u);
}

void FillRect(TView& View, TRect Rect, uint32_t Argb) {
    const int64_t left = std::max<int64_t>(Rect.X, 0), top = std::max<int64_t>(Rect.Y, 0);
    const int64_t right = std::min<int64_t>(int64_t(Rect.X) + Rect.W, View.Width);
    const int64_t bottom = std::min<int64_t>(int64_t(Rect.Y) + Rect.H, View.Height);
    const uint32_t word = Premultiply(View.Transparent ? Argb : Argb | 0xFF000000u);
    for (int64_t y = top; y < bottom; ++y)
        for (int64_t x = left; x < right; ++x) View.At(int(x), int(y)) = word;
}

void CopyPixels(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, const TView* Alpha, int AX, int AY,
                bool MergeAlpha) {
    TSpan span;
    if (!ClipSpan(Dest, Source, SourceRect, DX, DY, span)) return;
    const std::vector<uint32_t> source = SourcePixels(Source, span);
    for (int y = 0; y < span.H; ++y)
        for (int x = 0; x < span.W; ++x) {
            uint32_t s = source[size_t(y) * size_t(span.W) + size_t(x)];
            if (!Source.Transparent) s |= 0xFF000000u;
            if (Alpha && Alpha->Transparent) {
                // The alpha bitmap's point for this pixel: the same offset from its corner. A pixel
                // whose point lies outside it is left as it is; an opaque alpha bitmap changes nothing.
                const int ax = AX + (span.SX - SourceRect.X) + x, ay = AY + (span.SY - SourceRect.Y) + y;
                if (!Alpha->Inside(ax, ay)) continue;
                s = AlphaMasked(s, Alpha->At(ax, ay) >> 24);
            }
            uint32_t& target = Dest.At(span.DX + x, span.DY + y);
            if (MergeAlpha) {
                // The source over what is there (premultiplied); what shows through is cut down
                // to whole levels.
                const uint32_t rest = 255 - (s >> 24);
                const auto over = [&](int Shift) { return Channel(s, Shift) + Channel(target, Shift) * rest / 255; };
                s = Pack(over(24), over(16), over(8), over(0));
            }
            target = Dest.Transparent ? s : s | 0xFF000000u;
        }
}

void CopyChannel(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, int SourceChannel,
                 int DestChannel) {
    const auto shiftOf = [](int Channel_) {
        switch (Channel_) {
            case 1: return 16;
            case 2: return 8;
            case 4: return 0;
            case 8: return 24;
            default: return -1;
        }
    };
    // A source channel that is not one channel reads as 0; a destination that is none is left.
    const int from = shiftOf(SourceChannel), to = shiftOf(DestChannel);
    if (to < 0 || (to == 24 && !Dest.Transparent)) return;
    // Onto itself, the channel reads what this copy already wrote (as the original does).
    EachPixel(
        Dest, Source, SourceRect, DX, DY,
        [&](uint32_t S, uint32_t D) { return (D & ~(0xFFu << to)) | (from < 0 ? 0u : Channel(S, from)) << to; }, true);
}

void ColorTransform(TView& View, TRect Rect, const double Mult[4], const double Add[4]) {
    // Multipliers in 8.8 fixed point and whole offsets, as colour transforms are kept: the
    // product is taken at that precision and only the result saturates.
    int32_t mult[4], add[4];
    for (int i = 0; i < 4; ++i) {
        mult[i] = std::isfinite(Mult[i]) ? int32_t(std::clamp(Mult[i] * 256, -32768.0, 32767.0)) : 0;
        add[i] = std::isfinite(Add[i]) ? int32_t(std::clamp(Add[i], -32768.0, 32767.0)) : 0;
    }
    // A transform whose only change is an alpha multiplier above 1 leaves the pixels as they
    // are, as in the original.
    if (mult[0] == 256 && mult[1] == 256 && mult[2] == 256 && mult[3] > 256 && !add[0] && !add[1] && !add[2] && !add[3])
        return;
    const int shifts[4] = {16, 8, 0, 24};
    EachPixel(View, View, Rect, Rect.X, Rect.Y, [&](uint32_t S, uint32_t) {
        // A pixel of no alpha stays so: an alpha offset does not make it appear.
        if ((S >> 24) == 0 && View.Transparent) return S;
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) {
            const int32_t v = (int32_t(Channel(S, shifts[i])) * mult[i] >> 8) + add[i];
            out |= uint32_t(std::clamp(v, 0, 255)) << shifts[i];
        }
        return out;
    });
}

bool FloodFill(TView& View, int X, int Y, uint32_t Argb) {
    if (!View.Inside(X, Y)) return false;
    const uint32_t from = View.At(X, Y);
    const uint32_t to = Premultiply(View.Transparent ? Argb : Argb | 0xFF000000u);
    if (from == to) return false;
    // Runs of a row are filled whole; each run above and below them is visited once.
    std::vector<std::pair<int, int>> seeds{{X, Y}};
    while (!seeds.empty()) {
        auto [x, y] = seeds.back();
        seeds.pop_back();
        if (View.At(x, y) != from) continue;
        int left = x, right = x;
        while (left > 0 && View.At(left - 1, y) == from) --left;
        while (right + 1 < View.Width && View.At(right + 1, y) == from) ++right;
        for (int i = left; i <= right; ++i) View.At(i, y) = to;
        for (int row : {y - 1, y + 1}) {
            if (row < 0 || row >= View.Height) continue;
            bool inRun = false;
            for (int i = left; i <= right; ++i) {
                const bool match = View.At(i, row) == from;
                if (match && !inRun) seeds.emplace_back(i, row);
                inRun = match;
            }
        }
    }
    return true;
}

void Scroll(TView& View, int DX, int DY) {
    CopyPixels(View, View, {0, 0, View.Width, View.Height}, DX, DY);
}

void Merge(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, const std::array<int, 4>& Mult) {
    const int shifts[4] = {16, 8, 0, 24};
    EachPixel(Dest, Source, SourceRect, DX, DY, [&](uint32_t S, uint32_t D) {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) {
            const int64_t m = std::clamp(Mult[size_t(i)], 0, 256);
            out |= uint32_t((int64_t(Channel(S, shifts[i])) * m + int64_t(Channel(D, shifts[i])) * (256 - m)) / 256)
                   << shifts[i];
        }
        return out;
    });
}

void PaletteMap(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY,
                const std::array<const std::vector<uint32_t>*, 4>& Maps) {
    const int shifts[4] = {16, 8, 0, 24};
    EachPixel(Dest, Source, SourceRect, DX, DY, [&](uint32_t S, uint32_t) {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t v = Channel(S, shifts[i]);
            const std::vector<uint32_t>* map = Maps[size_t(i)];
            out += map && v < map->size() ? (*map)[v] : v << shifts[i];
        }
        return out;
    });
}

int Threshold(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, const std::string& Operation,
              uint32_t Threshold_, uint32_t Color, uint32_t Mask, bool CopySource) {
    // An operation the original does not know tests "<".
    static const char* const operations[] = {"<", "<=", ">", ">=", "==", "!="};
    auto op = std::find_if(std::begin(operations), std::end(operations),
                           [&](const char* Name) { return Operation == Name; }) - std::begin(operations);
    if (op == std::ssize(operations)) op = 0;
    TSpan span;
    if (!ClipSpan(Dest, Source, SourceRect, DX, DY, span)) return 0;
    // The test reads the premultiplied words as kept, and the words are written as they are,
    // even into an opaque bitmap, as the original does.
    const std::vector<uint32_t> source = SourcePixels(Source, span);
    const uint32_t limit = Threshold_ & Mask, color = Premultiply(Color);
    int count = 0;
    for (int y = 0; y < span.H; ++y)
        for (int x = 0; x < span.W; ++x) {
            const uint32_t s = source[size_t(y) * size_t(span.W) + size_t(x)];
            const uint32_t v = s & Mask;
            const bool pass = op == 0 ? v < limit : op == 1 ? v <= limit : op == 2 ? v > limit : op == 3 ? v >= limit
                            : op == 4 ? v == limit : v != limit;
            uint32_t& target = Dest.At(span.DX + x, span.DY + y);
            if (pass) {
                ++count;
                target = color;
            } else if (CopySource) {
                target = s;
            }
        }
    return count;
}

TRect ColorBounds(const TView& View, uint32_t Mask, uint32_t Color, bool Find) {
    int left = View.Width, top = View.Height, right = -1, bottom = -1;
    for (int y = 0; y < View.Height; ++y)
        for (int x = 0; x < View.Width; ++x)
            if (((Unpremultiply(View.At(x, y)) & Mask) == Color) == Find) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

int32_t NextRandom(int32_t& Seed) {
    Seed = int32_t(int64_t(Seed) * 16807 % 2147483647);
    return Seed;
}

namespace {
// A seed the generator can start from: 1 .. 2^31 - 2.
int32_t ValidSeed(int32_t Seed) {
    int64_t s = int64_t(Seed) % 2147483647;
    if (s <= 0) s += 2147483646;
    return int32_t(s);
}
}  // namespace

void Noise(TView& View, int32_t Seed, int Low, int High, int Channels, bool Gray) {
    int32_t seed = ValidSeed(Seed);
    Low = std::clamp(Low, 0, 255);
    High = std::clamp(High, 0, 255);
    // A high below the low leaves no range: every value is the low.
    High = std::max(High, Low);
    const auto next = [&] { return uint32_t(Low + NextRandom(seed) % (High - Low + 1)); };
    for (int y = 0; y < View.Height; ++y)
        for (int x = 0; x < View.Width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            if (Gray) {
                r = g = b = next();
            } else {
                if (Channels & 1) r = next();
                if (Channels & 2) g = next();
                if (Channels & 4) b = next();
            }
            const uint32_t a = Channels & 8 ? next() : 255;
            SetPixel32(View, x, y, Pack(a, r, g, b));
        }
}

namespace {

// Gradient noise on a lattice of 256 cells, with four sets of unit gradients (one per channel
// drawn) and one permutation, all from the minimal standard generator.
class TPerlinLattice {
public:
    static constexpr int kSize = 256;
    // Added to every coordinate so that small negative ones stay positive before truncation.
    static constexpr int kOffset = 0x1000;

    explicit TPerlinLattice(int32_t Seed) {
        // Seeds at or below zero fold into the generator's range from the other side.
        int64_t seed = Seed;
        if (seed <= 0) seed = -(seed % 2147483646) + 1;
        if (seed > 2147483646) seed = 2147483646;
        int32_t state = int32_t(seed);
        for (auto& gradients : Gradients_)
            for (int i = 0; i < kSize; ++i) {
                Selector_[size_t(i)] = i;
                double g[2];
                for (double& component : g) component = double(NextRandom(state) % (2 * kSize) - kSize) / kSize;
                const double length = std::sqrt(g[0] * g[0] + g[1] * g[1]);
                // A zero gradient (both components drawn as 0) stays zero instead of dividing by 0.
                gradients[size_t(i)] = length > 0 ? std::pair{g[0] / length, g[1] / length} : std::pair{0.0, 0.0};
            }
        for (int i = kSize - 1; i > 0; --i) std::swap(Selector_[size_t(i)], Selector_[size_t(NextRandom(state) % kSize)]);
        for (int i = 0; i < kSize + 2; ++i) {
            Selector_[size_t(kSize + i)] = Selector_[size_t(i)];
            for (auto& gradients : Gradients_) gradients[size_t(kSize + i)] = gradients[size_t(i)];
        }
    }

    // Where lattice columns and rows wrap round when the noise is stitched: a lattice index at or
    // beyond Wrap moves back by Width (Height).
    struct TStitch {
        int64_t Width = 0, Height = 0, WrapX = 0, WrapY = 0;
    };

    // A coordinate's place along one axis of the lattice: the cells on either side (along x
    // through the permutation already, along y as row indices) and the fraction past the first
    // with its eased weight.
    struct TAxis {
        int Cell0 = 0, Cell1 = 0;
        double Fraction = 0, Weight = 0;
    };

    // The place of V along x (Columns) or y; a stitched axis wraps at Wrap back by Period.
    TAxis Place(double V, bool Columns, bool Stitched, int64_t Wrap, int64_t Period) const {
        // Far-off coordinates (from huge offsets) are brought near: the lattice repeats anyway.
        const double t = std::fabs(V) < 0x1p40 ? V + kOffset : std::isfinite(V) ? std::fmod(V, 0x1p40) : 0;
        int64_t low = int64_t(t), high = low + 1;
        TAxis axis;
        axis.Fraction = t - double(low);
        axis.Weight = axis.Fraction * axis.Fraction * (3 - 2 * axis.Fraction);
        if (Stitched) {
            if (low >= Wrap) low -= Period;
            if (high >= Wrap) high -= Period;
        }
        axis.Cell0 = Columns ? Selector_[size_t(low & 255)] : int(low & 255);
        axis.Cell1 = Columns ? Selector_[size_t(high & 255)] : int(high & 255);
        return axis;
    }

    // The noise of gradient set Set at the point of X and Y's places, in about -1..1.
    double At(int Set, const TAxis& X, const TAxis& Y) const {
        const auto& gradients = Gradients_[size_t(Set)];
        const auto dot = [&](int Cell, double RX, double RY) {
            const auto& g = gradients[size_t(Selector_[size_t(Cell)])];
            return RX * g.first + RY * g.second;
        };
        const auto lerp = [](double T, double A, double B) { return A + T * (B - A); };
        const double rx0 = X.Fraction, ry0 = Y.Fraction, rx1 = rx0 - 1, ry1 = ry0 - 1;
        const double top = lerp(X.Weight, dot(X.Cell0 + Y.Cell0, rx0, ry0), dot(X.Cell1 + Y.Cell0, rx1, ry0));
        const double bottom = lerp(X.Weight, dot(X.Cell0 + Y.Cell1, rx0, ry1), dot(X.Cell1 + Y.Cell1, rx1, ry1));
        return lerp(Y.Weight, top, bottom);
    }

private:
    std::array<int, 2 * kSize + 2> Selector_{};
    std::array<std::array<std::pair<double, double>, 2 * kSize + 2>, 4> Gradients_{};
};

// A base frequency moved to the nearest one (by ratio) that fits a whole number of cycles in
// Size pixels, so that stitched noise meets itself across the edges.
double StitchedFrequency(double Frequency, int Size) {
    if (Frequency == 0) return 0;
    const double low = std::floor(Size * Frequency) / Size, high = std::ceil(Size * Frequency) / Size;
    return low != 0 && Frequency / low < high / Frequency ? low : high;
}

}  // namespace

void PerlinNoise(TView& View, double BaseX, double BaseY, int Octaves, int32_t Seed, bool Stitch, bool Fractal,
                 int Channels, bool Gray, const std::vector<std::pair<double, double>>& Offsets) {
    Octaves = std::clamp(Octaves, 0, kMaxOctaves);
    const TPerlinLattice lattice(Seed);
    // The base frequencies are one cycle per |BaseX| (|BaseY|) pixels; 0 or an infinite base gives
    // noise that does not change along that axis. A base that is not a number leaves nothing to
    // sample: every channel drawn is 0.
    const bool sampled = !std::isnan(BaseX) && !std::isnan(BaseY);
    const auto frequency = [](double Base) {
        return std::isfinite(Base) && Base != 0 ? std::min(1 / std::fabs(Base), 65536.0) : 0.0;
    };
    double frequencyX = frequency(BaseX), frequencyY = frequency(BaseY);
    TPerlinLattice::TStitch stitch;
    if (Stitch) {
        frequencyX = StitchedFrequency(frequencyX, View.Width);
        frequencyY = StitchedFrequency(frequencyY, View.Height);
        stitch.Width = int64_t(View.Width * frequencyX + 0.5);
        stitch.Height = int64_t(View.Height * frequencyY + 0.5);
        stitch.WrapX = TPerlinLattice::kOffset + stitch.Width;
        stitch.WrapY = TPerlinLattice::kOffset + stitch.Height;
    }
    // The channels drawn take the gradient sets in order: red, green, blue (or the one gray
    // value), then alpha.
    int sets[4] = {-1, -1, -1, -1};
    int next = 0;
    if (Gray) sets[0] = next++;
    else
        for (int c = 0; c < 3; ++c)
            if (Channels & (1 << c)) sets[c] = next++;
    if (Channels & 8) sets[3] = next++;
    // Each octave doubles the frequency and halves the weight, and moves the lattice by its
    // offset. Every column's place along x in each octave is found once, and every row's as the
    // row is drawn: a sample only mixes the four gradients around it.
    struct TOctave {
        double OffsetX = 0, OffsetY = 0, Scale = 1;
        TPerlinLattice::TStitch Stitch;
    };
    std::vector<TOctave> octaves(size_t(std::max(Octaves, 0)));
    {
        TPerlinLattice::TStitch octaveStitch = stitch;
        double scale = 1;
        for (size_t o = 0; o < octaves.size(); ++o) {
            auto [ox, oy] = o < Offsets.size() ? Offsets[o] : std::pair<double, double>{0, 0};
            octaves[o] = {std::isfinite(ox) ? ox : 0, std::isfinite(oy) ? oy : 0, scale, octaveStitch};
            scale *= 2;
            octaveStitch.Width *= 2;
            octaveStitch.Height *= 2;
            octaveStitch.WrapX = 2 * octaveStitch.WrapX - TPerlinLattice::kOffset;
            octaveStitch.WrapY = 2 * octaveStitch.WrapY - TPerlinLattice::kOffset;
        }
    }
    const size_t width = size_t(std::max(View.Width, 0));
    std::vector<TPerlinLattice::TAxis> columns(octaves.size() * width);
    for (size_t o = 0; o < octaves.size(); ++o) {
        const TOctave& octave = octaves[o];
        for (size_t x = 0; x < width; ++x)
            columns[o * width + x] = lattice.Place((double(x) + octave.OffsetX) * frequencyX * octave.Scale, true, Stitch,
                                                   octave.Stitch.WrapX, octave.Stitch.Width);
    }
    // A row's sums of each channel's octaves, built an octave at a time (in the same order as a
    // pixel's), then its levels.
    const int drawn = sets[3] >= 0 && !View.Transparent ? next - 1 : next;   // an opaque bitmap's alpha is not drawn
    std::vector<double> sums(size_t(drawn) * width);
    std::vector<uint32_t> levels(size_t(drawn) * width);   // stays 0 when nothing is sampled
    for (int y = 0; y < View.Height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (size_t o = 0; o < octaves.size() && sampled; ++o) {
            const TOctave& octave = octaves[o];
            const TPerlinLattice::TAxis row = lattice.Place((y + octave.OffsetY) * frequencyY * octave.Scale, false, Stitch,
                                                            octave.Stitch.WrapY, octave.Stitch.Height);
            // The weight halves with each octave: a product by the power of two's inverse is the
            // quotient exactly.
            const double weight = 1 / octave.Scale;
            const TPerlinLattice::TAxis* column = &columns[o * width];
            for (int set = 0; set < drawn; ++set) {
                double* sum = &sums[size_t(set) * width];
                // The fractal sum is signed (mid grey is 0), turbulence sums magnitudes.
                if (Fractal)
                    for (size_t x = 0; x < width; ++x) sum[x] += lattice.At(set, column[x], row) * weight;
                else
                    for (size_t x = 0; x < width; ++x) sum[x] += std::fabs(lattice.At(set, column[x], row)) * weight;
            }
        }
        for (size_t i = 0; i < sums.size() && sampled; ++i) {
            const double sum = sums[i];
            // Fractal noise maps -1..1 onto 0..255 through a rounded double value halved downwards.
            const double value = Fractal ? double(int64_t(std::floor(std::clamp(sum * 255 + 255, 0.0, 510.0) + 0.5)) >> 1)
                                         : std::floor(sum * 255 + 0.5);
            levels[i] = uint32_t(std::clamp(value, 0.0, 255.0));
        }
        const auto level = [&](int Set, size_t X) { return levels[size_t(Set) * width + X]; };
        for (size_t x = 0; x < width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            if (Gray) {
                r = g = b = level(sets[0], x);
            } else {
                if (sets[0] >= 0) r = level(sets[0], x);
                if (sets[1] >= 0) g = level(sets[1], x);
                if (sets[2] >= 0) b = level(sets[2], x);
            }
            const uint32_t a = View.Transparent && sets[3] >= 0 ? level(sets[3], x) : 255;
            // The levels go in as they are, not scaled by their alpha: where a colour exceeds
            // its alpha it reads back as 255, as the original's do.
            View.At(int(x), y) = Pack(a, r, g, b);
        }
    }
}

namespace {
// Galois feedback masks, by register width k: each runs a shift register of k bits through all
// its values but 0 before it repeats.
constexpr uint32_t kDissolveTaps[32] = {
    0,          0x1,        0x3,        0x6,        0xC,        0x14,       0x30,       0x60,
    0xB8,       0x110,      0x240,      0x500,      0x829,      0x100D,     0x2015,     0x6000,
    0xD008,     0x12000,    0x20400,    0x40023,    0x90000,    0x140000,   0x300000,   0x420000,
    0xE10000,   0x1200000,  0x2000023,  0x4000013,  0x9000000,  0x14000000, 0x20000029, 0x48000000};
}  // namespace

uint32_t NextDissolveStep(uint32_t Step, int Bits) {
    if (Bits <= 0 || Bits > 31) return 0;
    if (Step == 0) return 1;
    // The register never holds 0 and comes to 1 from one value only: 0 goes between them.
    const uint32_t next = (Step >> 1) ^ (kDissolveTaps[Bits] & (0u - (Step & 1)));
    return next == 1 ? 0 : next;
}

int32_t PixelDissolve(TView& Dest, const TView& Source, TRect SourceRect, int DX, int DY, int32_t Seed, int Count,
                      uint32_t Fill) {
    TSpan span;
    if (!ClipSpan(Dest, Source, SourceRect, DX, DY, span) || Count <= 0) return Seed;
    const uint64_t area = uint64_t(span.W) * uint64_t(span.H);
    int bits = 0;
    while ((uint64_t(1) << bits) < area) ++bits;
    if (bits > 31) return Seed;   // beyond any bitmap the player makes
    const bool fill = Dest.Pixels == Source.Pixels;
    const std::vector<uint32_t> source = SourcePixels(Source, span);
    const auto dissolve = [&](uint32_t At) {
        const int x = int(At % uint32_t(span.W)), y = int(At / uint32_t(span.W));
        if (fill) SetPixel32(Dest, span.DX + x, span.DY + y, Fill);
        else Dest.At(span.DX + x, span.DY + y) = Dest.Transparent ? source[At] : source[At] | 0xFF000000u;
    };
    // The span's pixels (by index, rows from the top) are taken in the order of a walk through
    // every value of the seed's low bits, those beyond the span passed over: the pixel the seed
    // stands on and the next Count. The last one comes back as the seed, so that calls chained
    // through it go on with pixels not yet taken until every one has been.
    const uint32_t values = uint32_t((uint64_t(1) << bits) - 1);   // the steps to come round
    uint32_t step = uint32_t(Seed) & values;
    if (step < area) dissolve(step);
    uint64_t taken = 0;
    for (uint32_t i = 0; i < values && taken < uint64_t(Count); ++i) {
        step = NextDissolveStep(step, bits);
        if (step < area) {
            dissolve(step);
            ++taken;
        }
    }
    return int32_t(step);
}

bool Compare(const TView& A, const TView& B, std::vector<uint32_t>& Out) {
    Out.assign(size_t(A.Width) * size_t(A.Height), 0);
    bool equal = true;
    for (int y = 0; y < A.Height && y < B.Height; ++y)
        for (int x = 0; x < A.Width && x < B.Width; ++x) {
            const uint32_t a = GetPixel32(A, x, y), b = GetPixel32(B, x, y);
            if (a == b) continue;
            equal = false;
            uint32_t& out = Out[size_t(y) * size_t(A.Width) + size_t(x)];
            if ((a & 0xFFFFFF) != (b & 0xFFFFFF))
                out = 0xFF000000u | ((Channel(a, 16) - Channel(b, 16)) & 0xFF) << 16 |
                      ((Channel(a, 8) - Channel(b, 8)) & 0xFF) << 8 | ((Channel(a, 0) - Channel(b, 0)) & 0xFF);
            else
                out = ((Channel(a, 24) - Channel(b, 24)) & 0xFF) << 24 | 0xFFFFFF;
        }
    return equal;
}

}  // namespace bitmapops
