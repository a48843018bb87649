// Display object filters applied to the pixels of an object drawn alone: blur, drop shadow,
// glow, bevel, gradient glow and bevel, colour matrix and convolution. Pixels are premultiplied
// ARGB words, as Cairo keeps them.
#include <algorithm>
#include <array>
#include <cmath>

#include "player/render/SWFPlayerFilters.h"

namespace {

struct TPlane {
    int Width = 0, Height = 0;
    std::vector<float> V;
    float& At(int X, int Y) { return V[size_t(Y) * size_t(Width) + size_t(X)]; }
    float Get(int X, int Y) const {
        if (X < 0 || Y < 0 || X >= Width || Y >= Height) return 0;
        return V[size_t(Y) * size_t(Width) + size_t(X)];
    }
};

// One box blur pass along Lines lines of Count whole levels each, Stride apart: each value becomes
// the mean over a window Width32 / 32 pixels wide centred on it, the pixels at its ends counted for
// the part the window covers (a blur of 2 weighs its neighbours half, one of 3 takes them whole).
// Values beyond the ends are 0. The sums are whole numbers of 1/64 of a pixel's value; each mean
// is cut down to a whole level, as the original keeps 8-bit values from pass to pass (a blur of
// 2 makes 63 of a lone 127), by multiplying the sum with a reciprocal of the window's weight,
// 2^40 / Whole. Rounded up, that gives the exact quotient of every sum (all are below 2^24). On
// the stage (Short), a box whose end pixels count for part of their value takes it cut down, as
// the original does: a mean that is a whole level then comes out a level lower (a blur of 10
// over 255s gives 254) unless the weight is a power of two (a blur of 2 or 4 keeps 255); other
// means come out alike. A box of whole pixels divides exactly, and so does every box of
// applyFilter. The lines' running sums are kept side by side (Prefix holds them) and made a step
// of every line at a time: the sums of one line depend each on the one before, those of several
// lines can be added at once.
void BoxLines(int32_t* Data, size_t Stride, int Lines, int Count, int Width32, bool Short, std::vector<uint32_t>& Prefix) {
    // Pixels within Inner of the centre weigh 64 each, the two at Inner + 1 Edge64 each; the
    // window weighs 64 · Width, Whole. A window of at most 1,025 levels of 255, times 64, stays
    // within 32 bits; the running sums may wrap, their differences are the windows' sums.
    const int inner = (Width32 - 32) / 64;
    const uint32_t edge64 = uint32_t(Width32 - 32 - 64 * inner), whole = uint32_t(2 * Width32);
    constexpr int kReciprocalBits = 40;
    const uint64_t reciprocal = ((uint64_t(1) << kReciprocalBits) + (Short && edge64 != 0 ? 0 : whole - 1)) / whole;
    const size_t lines = size_t(Lines);
    Prefix.resize((size_t(Count) + 1) * lines);
    // The sum of line K's values before I.
    const auto prefix = [&](int I) { return &Prefix[size_t(I) * lines]; };
    std::fill_n(prefix(0), lines, 0u);
    for (int i = 0; i < Count; ++i) {
        const uint32_t* before = prefix(i);
        uint32_t* after = prefix(i + 1);
        for (size_t k = 0; k < lines; ++k) after[k] = before[k] + uint32_t(Data[k * Stride + size_t(i)]);
    }
    for (int i = 0; i < Count; ++i) {
        // The window's values From..To (both included) and the values at its ends, where they lie
        // within the line.
        const int from = std::max(i - inner, 0), to = std::min(i + inner, Count - 1);
        const int left = i - inner - 1, right = i + inner + 1;
        const uint32_t* low = prefix(from);
        const uint32_t* high = prefix(to + 1);
        const uint32_t* beforeLeft = prefix(std::max(left, 0));
        const uint32_t* afterLeft = prefix(std::max(left + 1, 0));
        const uint32_t* beforeRight = prefix(std::min(right, Count));
        const uint32_t* afterRight = prefix(std::min(right + 1, Count));
        for (size_t k = 0; k < lines; ++k) {
            const uint32_t sum = high[k] - low[k], ends = (afterLeft[k] - beforeLeft[k]) + (afterRight[k] - beforeRight[k]);
            Data[k * Stride + size_t(i)] = int32_t((uint64_t(64 * sum + edge64 * ends) * reciprocal) >> kReciprocalBits);
        }
    }
}

// A blur width as the original holds it: cut down to 6 significant bits (to 1/32 of a pixel below
// 2, 1/16 below 4, and so on to 1/2 below 32), whole pixels from 32 on.
double HeldBlurWidth(double Width) {
    if (!(Width >= 1)) return Width;
    const double step = std::exp2(std::min(0, int(std::floor(std::log2(Width))) - 5));
    return std::floor(Width / step) * step;
}

// Passes box blurs of the plane, across and down, each BlurX and BlurY pixels wide: three passes
// come close to a Gaussian blur. A blur of 1 pixel or less leaves the plane as it is. Values are
// kept in whole steps of 1 / Levels (255 for alpha 0..1, 1 for channels 0..255). OnStage: the
// stage's division of the sums (see BoxLines).
void Blur(TPlane& Plane, double BlurX, double BlurY, int Passes, bool OnStage, double Levels = 255) {
    const double widthX = HeldBlurWidth(std::min(BlurX, 1024.0)), widthY = HeldBlurWidth(std::min(BlurY, 1024.0));
    const int passes = std::clamp(Passes, 0, 15);
    if (passes == 0 || !(widthX > 1 || widthY > 1)) return;
    // Held widths are whole numbers of 1/32 of a pixel.
    const int widthX32 = widthX > 1 ? int(widthX * 32) : 0, widthY32 = widthY > 1 ? int(widthY * 32) : 0;
    std::vector<int32_t> levels(Plane.V.size());
    // The plane holds whole levels 0 to 255 (over Levels): the nearest is the level.
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = int32_t(double(Plane.V[i]) * Levels + 0.5);
    std::vector<uint32_t> prefix;
    // Lines are blurred a block at a time; columns copied into lines of their own, since a column
    // read alone would fetch a row's worth of memory for each of its values.
    constexpr int kBlock = 16;
    std::vector<int32_t> columns;
    const size_t width = size_t(Plane.Width), height = size_t(Plane.Height);
    for (int pass = 0; pass < passes; ++pass) {
        if (widthX32)
            for (int y0 = 0; y0 < Plane.Height; y0 += kBlock)
                BoxLines(&levels[size_t(y0) * width], width, std::min(kBlock, Plane.Height - y0), Plane.Width, widthX32, OnStage,
                         prefix);
        if (widthY32) {
            columns.resize(kBlock * height);
            for (int x0 = 0; x0 < Plane.Width; x0 += kBlock) {
                const int count = std::min(kBlock, Plane.Width - x0);
                for (size_t y = 0; y < height; ++y) {
                    const int32_t* row = &levels[y * width + size_t(x0)];
                    for (int k = 0; k < count; ++k) columns[size_t(k) * height + y] = row[k];
                }
                BoxLines(columns.data(), height, count, Plane.Height, widthY32, OnStage, prefix);
                for (size_t y = 0; y < height; ++y) {
                    int32_t* row = &levels[y * width + size_t(x0)];
                    for (int k = 0; k < count; ++k) row[k] = columns[size_t(k) * height + y];
                }
            }
        }
    }
    for (size_t i = 0; i < levels.size(); ++i) Plane.V[i] = float(double(levels[i]) / Levels);
}

struct TPixels {
    uint32_t* Data;
    int Width, Height, Stride;   // stride in words
    bool OnStage;                // scales its blurs as the stage is scaled (see ScaledBlur)
    uint32_t& At(int X, int Y) { return Data[size_t(Y) * size_t(Stride) + size_t(X)]; }
};

// The width in pixels of a blur of Value stage pixels on a stage shown Scale times as large. On the
// stage the blur's first pixel is the object's own and only the rest is scaled, as the original
// does: a blur of 1 on a stage shown twice as large stays sharp, one of 2 takes 3 pixels, and at
// the stage's own size a blur of 2 weighs the neighbours a quarter each.
double ScaledBlur(float Value, double Scale, bool OnStage) {
    if (!OnStage) return std::min(double(Value) * Scale, 1024.0);
    const double width = Value > 1 ? (double(Value) - 1) * Scale + 1 : double(Value);
    return std::min(width, 1024.0);
}

TPlane AlphaPlane(TPixels& P) {
    TPlane plane{P.Width, P.Height, std::vector<float>(size_t(P.Width) * size_t(P.Height))};
    for (int y = 0; y < P.Height; ++y)
        for (int x = 0; x < P.Width; ++x) plane.At(x, y) = float(P.At(x, y) >> 24) / 255.0f;
    return plane;
}

// Where an effect shows: inside the source only (inner), outside it only (outer) or both (full).
enum class TPlace { Inner, Outer, Full };

// The shared last step of shadows, glows and bevels: the coloured effect mask cut to its place and
// put with the source. An inner effect lies on the source (source atop: the source's alpha is
// kept), an outer one under it, a full one over it. Knockout leaves the effect alone, cut to its
// place (a full effect with knockout is the whole effect). Color gives the straight colour (and
// alpha) of the effect at each pixel.
template <typename TColorAt>
void Composite(TPixels& P, const TPlane& Effect, TPlace Place, bool Knockout, bool HideSource, TColorAt ColorAt) {
    for (int y = 0; y < P.Height; ++y)
        for (int x = 0; x < P.Width; ++x) {
            const uint32_t src = P.At(x, y);
            const double sa = (src >> 24) / 255.0;
            double color[4];
            ColorAt(x, y, color);   // straight r, g, b 0..255 and alpha 0..1
            const double ea = std::clamp(double(Effect.Get(x, y)) * color[3], 0.0, 1.0);
            // The effect's coverage where it may show.
            const double k = Place == TPlace::Inner ? ea * sa : Place == TPlace::Outer ? ea * (1 - sa) : ea;
            const double s[3] = {double(src >> 16 & 0xFF), double(src >> 8 & 0xFF), double(src & 0xFF)};
            double out[4];   // premultiplied 0..255, alpha 0..1
            if (Knockout) {
                for (int i = 0; i < 3; ++i) out[i] = color[i] * k;
                out[3] = k;
            } else if (HideSource) {
                // The effect without the source: an outer one is not cut where the source was.
                const double shown = Place == TPlace::Inner ? k : ea;
                for (int i = 0; i < 3; ++i) out[i] = color[i] * shown;
                out[3] = shown;
            } else if (Place == TPlace::Inner) {
                for (int i = 0; i < 3; ++i) out[i] = color[i] * k + s[i] * (1 - ea);
                out[3] = sa;
            } else if (Place == TPlace::Outer) {
                for (int i = 0; i < 3; ++i) out[i] = s[i] + color[i] * k;
                out[3] = sa + k;
            } else {
                for (int i = 0; i < 3; ++i) out[i] = color[i] * k + s[i] * (1 - k);
                out[3] = k + sa * (1 - k);
            }
            const auto byte = [](double v) { return uint32_t(std::clamp(std::lround(v), 0l, 255l)); };
            const uint32_t a = byte(out[3] * 255);
            P.At(x, y) = a << 24 | std::min(byte(out[0]), a) << 16 | std::min(byte(out[1]), a) << 8 | std::min(byte(out[2]), a);
        }
}

// How far an offset of Distance pixels along Angle moves a plane: whole pixels, each axis
// rounded to the nearest (10 at 45 degrees is 7 across and 7 down). Offsets beyond any bitmap's
// size are held there; one that is not a number moves nothing.
struct TOffset {
    int X = 0, Y = 0;
};
TOffset OffsetPixels(double Angle, double Distance) {
    const auto pixels = [](double Value) {
        return std::isfinite(Value) ? int(std::lround(std::clamp(Value, -1e7, 1e7))) : 0;
    };
    return {pixels(std::cos(Angle) * Distance), pixels(std::sin(Angle) * Distance)};
}

// Plane moved by Offset; what comes in from beyond its edges is Outside.
TPlane Shifted(const TPlane& Plane, TOffset Offset, float Outside) {
    TPlane shifted{Plane.Width, Plane.Height, std::vector<float>(Plane.V.size(), Outside)};
    // The columns of each row that take a value of the plane: from X + Offset.X, X within it.
    const int from = std::clamp(-Offset.X, 0, Plane.Width), to = std::clamp(Plane.Width - Offset.X, 0, Plane.Width);
    if (from >= to) return shifted;
    for (int y = std::max(0, Offset.Y); y < std::min(Plane.Height, Plane.Height + Offset.Y); ++y) {
        const float* row = &Plane.V[size_t(y - Offset.Y) * size_t(Plane.Width)];
        std::copy(row + from, row + to, &shifted.At(from + Offset.X, y));
    }
    return shifted;
}

// The blurred alpha of the source; Invert takes the alpha of the outside (inner shadows and
// glows).
TPlane BlurredAlpha(TPixels& P, double BlurX, double BlurY, int Passes, bool Invert) {
    TPlane alpha = AlphaPlane(P);
    if (Invert)
        for (float& v : alpha.V) v = 1 - v;
    Blur(alpha, BlurX, BlurY, Passes, P.OnStage);
    return alpha;
}

// The blurred alpha of the source moved by Distance along Angle (pixels).
TPlane ShiftedBlur(TPixels& P, double BlurX, double BlurY, int Passes, double Angle, double Distance, bool Invert) {
    TPlane alpha = BlurredAlpha(P, BlurX, BlurY, Passes, Invert);
    const TOffset offset = OffsetPixels(Angle, Distance);
    if (offset.X == 0 && offset.Y == 0) return alpha;
    return Shifted(alpha, offset, Invert ? 1.0f : 0.0f);
}

void Straight(const TSWFRGBA& Color, double Out[4]) {
    Out[0] = Color.R;
    Out[1] = Color.G;
    Out[2] = Color.B;
    Out[3] = (Color.HasAlpha() ? Color.A() : 255) / 255.0;
}

void ShadowOrGlow(TPixels& P, double Scale, const TSWFBlurFilter& Blur, double Angle, double Distance, double Strength,
                  const TSWFRGBA& Color, bool Inner, bool Knockout, bool Composite_) {
    TPlane effect = ShiftedBlur(P, ScaledBlur(Blur.BlurX, Scale, P.OnStage), ScaledBlur(Blur.BlurY, Scale, P.OnStage), Blur.Passes, Angle,
                                Distance * Scale, Inner);
    for (float& v : effect.V) v = std::min(1.0f, v * float(Strength));
    double color[4];
    Straight(Color, color);
    Composite(P, effect, Inner ? TPlace::Inner : TPlace::Outer, Knockout, !Composite_,
              [&](int, int, double Out[4]) { std::copy(color, color + 4, Out); });
}

// A colour from a gradient filter's entries at a ratio 0..255.
void GradientAt(const std::vector<std::pair<double, std::array<double, 4>>>& Stops, double Ratio, double Out[4]) {
    if (Stops.empty()) {
        Out[0] = Out[1] = Out[2] = Out[3] = 0;
        return;
    }
    if (Ratio <= Stops.front().first) {
        std::copy(Stops.front().second.begin(), Stops.front().second.end(), Out);
        return;
    }
    for (size_t i = 1; i < Stops.size(); ++i)
        if (Ratio <= Stops[i].first) {
            const double span = Stops[i].first - Stops[i - 1].first;
            const double t = span > 0 ? (Ratio - Stops[i - 1].first) / span : 1;
            for (int k = 0; k < 4; ++k) Out[k] = Stops[i - 1].second[size_t(k)] + (Stops[i].second[size_t(k)] - Stops[i - 1].second[size_t(k)]) * t;
            return;
        }
    std::copy(Stops.back().second.begin(), Stops.back().second.end(), Out);
}

// Bevels, plain and gradient: the blurred alpha moved the whole distance towards the light (the
// angle's opposite) and as far away from it; the highlight where the first copy exceeds the
// second, the shadow where the second does. Value -1..1 (shadow..highlight) gives the colour.
// The copies are one blur moved both ways.
template <typename TColorOf>
void Bevel(TPixels& P, double Scale, const TSWFBlurFilter& Blur, double Angle, double Distance, double Strength,
           bool Inner, bool OnTop, bool Knockout, bool CompositeSource, TColorOf ColorOf) {
    const TPlane blurred = BlurredAlpha(P, ScaledBlur(Blur.BlurX, Scale, P.OnStage), ScaledBlur(Blur.BlurY, Scale, P.OnStage),
                                        Blur.Passes, false);
    const TOffset away = OffsetPixels(Angle, Distance * Scale);
    const TPlane toLight = Shifted(blurred, {-away.X, -away.Y}, 0), fromLight = Shifted(blurred, away, 0);
    TPlane value{P.Width, P.Height, std::vector<float>(toLight.V.size())};
    TPlane effect{P.Width, P.Height, std::vector<float>(toLight.V.size())};
    for (size_t i = 0; i < value.V.size(); ++i) {
        value.V[i] = std::clamp(float((toLight.V[i] - fromLight.V[i]) * Strength), -1.0f, 1.0f);
        effect.V[i] = std::fabs(value.V[i]);
    }
    Composite(P, effect, OnTop ? TPlace::Full : Inner ? TPlace::Inner : TPlace::Outer, Knockout, !CompositeSource,
              [&](int X, int Y, double Out[4]) { ColorOf(value.Get(X, Y), Out); });
}

std::vector<std::pair<double, std::array<double, 4>>> GradientStops(const TSWFGradientGlowFilter& Filter) {
    std::vector<std::pair<double, std::array<double, 4>>> stops;
    auto& filter = const_cast<TSWFGradientGlowFilter&>(Filter);
    for (int i = 1; i <= std::min<int>(Filter.NumColors, TSWFGradientGlowFilter::MaxColors); ++i) {
        double color[4];
        Straight(filter.GetGradientColor(i), color);
        stops.push_back({double(filter.GetGradientRatio(i)), {color[0], color[1], color[2], color[3]}});
    }
    return stops;
}

void ColorMatrix(TPixels& P, const TSWFColorMatrixFilter& Filter) {
    float m[20];
    for (int i = 0; i < 20; ++i) m[i] = Filter.GetMatrixValue(i);
    for (int y = 0; y < P.Height; ++y)
        for (int x = 0; x < P.Width; ++x) {
            const uint32_t p = P.At(x, y);
            const double a = p >> 24;
            double c[4] = {double(p >> 16 & 0xFF), double(p >> 8 & 0xFF), double(p & 0xFF), a};
            if (a > 0)
                for (int i = 0; i < 3; ++i) c[i] = c[i] * 255 / a;
            double r[4];
            for (int row = 0; row < 4; ++row)
                r[row] = std::clamp(m[row * 5] * c[0] + m[row * 5 + 1] * c[1] + m[row * 5 + 2] * c[2] + m[row * 5 + 3] * c[3] +
                                        m[row * 5 + 4],
                                    0.0, 255.0);
            const uint32_t na = uint32_t(std::lround(r[3]));
            const auto pm = [&](double v) { return uint32_t(std::lround(v * na / 255)); };
            P.At(x, y) = na << 24 | pm(r[0]) << 16 | pm(r[1]) << 8 | pm(r[2]);
        }
}

void Convolution(TPixels& P, const TSWFConvolutionFilter& Filter) {
    const int mx = Filter.MatrixX, my = Filter.MatrixY;
    // Matrices beyond 15 × 15 are not applied: their cost per pixel would stall the player.
    if (mx == 0 || my == 0 || mx > 15 || my > 15) return;
    const double divisor = Filter.Divisor == 0 ? 1 : Filter.Divisor;
    std::vector<uint32_t> source(size_t(P.Width) * size_t(P.Height));
    for (int y = 0; y < P.Height; ++y)
        for (int x = 0; x < P.Width; ++x) source[size_t(y) * size_t(P.Width) + size_t(x)] = P.At(x, y);
    double fallback[4];
    Straight(Filter.DefaultColor, fallback);
    fallback[3] *= 255;
    const auto straight = [&](int X, int Y, double Out[4]) {
        if (X < 0 || Y < 0 || X >= P.Width || Y >= P.Height) {
            if (!Filter.Clamp) {
                std::copy(fallback, fallback + 4, Out);
                return;
            }
            X = std::clamp(X, 0, P.Width - 1);
            Y = std::clamp(Y, 0, P.Height - 1);
        }
        const uint32_t p = source[size_t(Y) * size_t(P.Width) + size_t(X)];
        const double a = p >> 24;
        Out[3] = a;
        for (int i = 0; i < 3; ++i) Out[i] = a > 0 ? double(p >> (16 - 8 * i) & 0xFF) * 255 / a : 0;
    };
    for (int y = 0; y < P.Height; ++y)
        for (int x = 0; x < P.Width; ++x) {
            double sum[4] = {0, 0, 0, 0}, c[4];
            for (int j = 0; j < my; ++j)
                for (int i = 0; i < mx; ++i) {
                    const double w = Filter.GetMatrixValue(j * mx + i);
                    if (w == 0) continue;
                    straight(x + i - mx / 2, y + j - my / 2, c);
                    for (int k = 0; k < 4; ++k) sum[k] += w * c[k];
                }
            straight(x, y, c);
            for (int k = 0; k < 4; ++k) sum[k] = std::clamp(sum[k] / divisor + Filter.Bias, 0.0, 255.0);
            if (Filter.PreserveAlpha) sum[3] = c[3];
            const uint32_t a = uint32_t(std::lround(sum[3]));
            const auto pm = [&](double v) { return uint32_t(std::lround(v * a / 255)); };
            P.At(x, y) = a << 24 | pm(sum[0]) << 16 | pm(sum[1]) << 8 | pm(sum[2]);
        }
}

}  // namespace

void TDisplacementMapFilter::Assign(const TSWFFilter& Source) {
    const auto* other = dynamic_cast<const TDisplacementMapFilter*>(&Source);
    if (!other) throw EInvalidCast("Invalid class typecast");
    Map = other->Map;
    MapX = other->MapX, MapY = other->MapY;
    ComponentX = other->ComponentX, ComponentY = other->ComponentY;
    ScaleX = other->ScaleX, ScaleY = other->ScaleY;
    Mode = other->Mode;
    Color = other->Color;
}

void ApplyDisplacementMap(uint32_t* Pixels, int Width, int Height, int StrideWords, const TDisplacementMapFilter& Filter,
                          double Scale, double OriginX, double OriginY) {
    const TLoadedImage* map = Filter.Map.get();
    if (Width <= 0 || Height <= 0 || !map || map->Width <= 0 || map->Height <= 0 ||
        map->Pixels.size() < size_t(map->Width) * size_t(map->Height))
        return;
    const auto shiftOf = [](int Component) {
        switch (Component) {
            case 1: return 16;
            case 2: return 8;
            case 4: return 0;
            case 8: return 24;
            default: return -1;
        }
    };
    const int shiftX = shiftOf(Filter.ComponentX), shiftY = shiftOf(Filter.ComponentY);
    if (!(Scale > 0) || !std::isfinite(Scale)) Scale = 1;
    // Displacements in layer pixels for each component value, so that the scaled filter moves
    // its pixels as far on the screen as it would on the stage.
    const double unitX = std::isfinite(Filter.ScaleX) ? std::clamp(Filter.ScaleX, -65536.0, 65536.0) * Scale / 256 : 0;
    const double unitY = std::isfinite(Filter.ScaleY) ? std::clamp(Filter.ScaleY, -65536.0, 65536.0) * Scale / 256 : 0;
    const std::vector<uint32_t> source = [&] {
        std::vector<uint32_t> copy(size_t(Width) * size_t(Height));
        for (int y = 0; y < Height; ++y)
            std::copy_n(Pixels + size_t(y) * size_t(StrideWords), Width, copy.begin() + std::ptrdiff_t(size_t(y) * size_t(Width)));
        return copy;
    }();
    // The map's component value of a straight pixel: 128 (no move) for a component the filter
    // does not name.
    const auto component = [](uint32_t Premultiplied, int Shift) -> int {
        if (Shift < 0) return 128;
        const uint32_t a = Premultiplied >> 24;
        if (Shift == 24) return int(a);
        if (a == 0) return 0;
        return int(std::min<uint32_t>(255, (Premultiplied >> Shift & 0xFF) * 255 / a));
    };
    const uint32_t a = Filter.Color >> 24;
    const auto premultiplied = [a](uint32_t C) { return (C * a + 127) / 255; };
    const uint32_t fill = a << 24 | premultiplied(Filter.Color >> 16 & 0xFF) << 16 | premultiplied(Filter.Color >> 8 & 0xFF) << 8 |
                          premultiplied(Filter.Color & 0xFF);
    const double mapLeft = OriginX + Filter.MapX * Scale, mapTop = OriginY + Filter.MapY * Scale;
    // A source pixel by whole coordinates, or none (false) where the mode leaves the pixel as it
    // is or fills it.
    const auto sourceAt = [&](int64_t X, int64_t Y, uint32_t& Out) {
        if (X < 0 || Y < 0 || X >= Width || Y >= Height) {
            switch (Filter.Mode) {
                case TDisplacementMode::Wrap:
                    X = (X % Width + Width) % Width;
                    Y = (Y % Height + Height) % Height;
                    break;
                case TDisplacementMode::Clamp:
                    X = std::clamp<int64_t>(X, 0, Width - 1);
                    Y = std::clamp<int64_t>(Y, 0, Height - 1);
                    break;
                default:
                    return false;
            }
        }
        Out = source[size_t(Y) * size_t(Width) + size_t(X)];
        return true;
    };
    for (int y = 0; y < Height; ++y) {
        const double my = std::floor((y + 0.5 - mapTop) / Scale);
        for (int x = 0; x < Width; ++x) {
            const double mx = std::floor((x + 0.5 - mapLeft) / Scale);
            if (mx < 0 || my < 0 || mx >= map->Width || my >= map->Height) continue;   // keeps its pixel
            const uint32_t m = map->Pixels[size_t(my) * size_t(map->Width) + size_t(mx)];
            // The displaced point falls between pixels: the four around it are mixed by how near
            // it lies to each, channel by channel.
            const double sx = x + (component(m, shiftX) - 128) * unitX, sy = y + (component(m, shiftY) - 128) * unitY;
            const double left = std::floor(sx), top = std::floor(sy);
            const double fx = sx - left, fy = sy - top;
            uint32_t& out = Pixels[size_t(y) * size_t(StrideWords) + size_t(x)];
            const int64_t ix = int64_t(left), iy = int64_t(top);
            uint32_t corner[4];
            if (!sourceAt(ix, iy, corner[0])) {
                if (Filter.Mode == TDisplacementMode::Color) out = fill;
                continue;   // Ignore: the pixel keeps its own
            }
            for (int i = 1; i < 4; ++i)
                if (!sourceAt(ix + (i & 1), iy + (i >> 1), corner[i])) corner[i] = corner[0];
            const double weight[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            uint32_t mixed = 0;
            for (int shift = 0; shift <= 24; shift += 8) {
                double channel = 0;
                for (int i = 0; i < 4; ++i) channel += weight[i] * double(corner[i] >> shift & 0xFF);
                mixed |= uint32_t(std::clamp(std::lround(channel), 0l, 255l)) << shift;
            }
            out = mixed;
        }
    }
}

namespace {

// The offset in stage pixels of a shadow or bevel (and of a gradient glow or bevel); 0 for
// other blurred filters.
double FilterDistance(const TSWFFilter& Filter) {
    if (auto* shadow = dynamic_cast<const TSWFDropShadowFilter*>(&Filter)) return shadow->Distance;
    if (auto* bevel = dynamic_cast<const TSWFBevelFilter*>(&Filter)) return bevel->Distance;
    if (auto* glow = dynamic_cast<const TSWFGradientGlowFilter*>(&Filter)) return glow->Distance;
    return 0;
}

}  // namespace

int FilterMargin(const TSWFFilterList& Filters, double Scale) {
    double margin = 0;
    for (int i = 0; i < Filters.Count(); ++i) {
        const TSWFFilter* filter = Filters.Items(i);
        if (auto* blur = dynamic_cast<const TSWFBlurFilter*>(filter)) {
            const float most = std::max(blur->BlurX, blur->BlurY);
            margin += (std::max(ScaledBlur(most, Scale, false), ScaledBlur(most, Scale, true)) / 2 + 1) * std::clamp<int>(blur->Passes, 1, 15) +
                      std::min(std::fabs(FilterDistance(*filter)) * Scale, 4096.0);
        } else if (auto* convolution = dynamic_cast<const TSWFConvolutionFilter*>(filter)) {
            margin += std::max(convolution->MatrixX, convolution->MatrixY);
        }
    }
    return int(std::ceil(std::min(margin, double(kMaxFilterMargin))));
}

int FilterBitmapReach(const TSWFFilterList& Filters, double Scale) {
    double reach = 0;
    for (int i = 0; i < Filters.Count(); ++i)
        if (auto* blur = dynamic_cast<const TSWFBlurFilter*>(Filters.Items(i)))
            reach += ScaledBlur(std::max(blur->BlurX, blur->BlurY), Scale, true) * std::clamp<int>(blur->Passes, 0, 15) +
                     std::min(std::fabs(FilterDistance(*blur)) * Scale, 4096.0);
    return int(std::ceil(std::min(reach, double(kMaxFilterMargin))));
}

void ApplyFilters(uint32_t* Pixels, int Width, int Height, int StrideWords, const TSWFFilterList& Filters, double Scale) {
    ApplyFilters(Pixels, Width, Height, StrideWords, Filters, Scale, 0, 0);
}

void ApplyFilters(uint32_t* Pixels, int Width, int Height, int StrideWords, const TSWFFilterList& Filters, double Scale,
                  double OriginX, double OriginY, bool OnStage) {
    TPixels p{Pixels, Width, Height, StrideWords, OnStage};
    if (Width <= 0 || Height <= 0) return;
    for (int i = 0; i < Filters.Count(); ++i) {
        const TSWFFilter* filter = Filters.Items(i);
        switch (filter->FilterID) {
            case filterBlur: {
                auto& blur = static_cast<const TSWFBlurFilter&>(*filter);
                // Each premultiplied channel is blurred alike, one at a time through one plane.
                TPlane plane{Width, Height, std::vector<float>(size_t(Width) * size_t(Height))};
                for (int shift = 0; shift <= 24; shift += 8) {
                    for (int y = 0; y < Height; ++y)
                        for (int x = 0; x < Width; ++x) plane.At(x, y) = float(p.At(x, y) >> shift & 0xFF);
                    Blur(plane, ScaledBlur(blur.BlurX, Scale, p.OnStage), ScaledBlur(blur.BlurY, Scale, p.OnStage), blur.Passes,
                         p.OnStage, 1);
                    for (int y = 0; y < Height; ++y)
                        for (int x = 0; x < Width; ++x) {
                            const uint32_t value = uint32_t(std::clamp(std::lround(plane.At(x, y)), 0l, 255l));
                            p.At(x, y) = (p.At(x, y) & ~(0xFFu << shift)) | value << shift;
                        }
                }
                break;
            }
            case filterDropShadow: {
                auto& f = static_cast<const TSWFDropShadowFilter&>(*filter);
                ShadowOrGlow(p, Scale, f, f.Angle, f.Distance, f.Strength, f.DropShadowColor, f.InnerShadow, f.Knockout,
                             f.CompositeSource);
                break;
            }
            case filterGlow: {
                auto& f = static_cast<const TSWFGlowFilter&>(*filter);
                ShadowOrGlow(p, Scale, f, 0, 0, f.Strength, f.GlowColor, f.InnerGlow, f.Knockout, f.CompositeSource);
                break;
            }
            case filterBevel: {
                auto& f = static_cast<const TSWFBevelFilter&>(*filter);
                // The original player writes the highlight colour first in the record, where the
                // format's documentation names the shadow colour, and draws it on the side facing
                // the light; the second colour is the shadow.
                double highlight[4], shadow[4];
                Straight(f.ShadowColor, highlight);
                Straight(f.HighlightColor, shadow);
                Bevel(p, Scale, f, f.Angle, f.Distance, f.Strength, f.InnerShadow, f.OnTop, f.Knockout, f.CompositeSource,
                      [&](double Value, double Out[4]) { std::copy_n(Value >= 0 ? highlight : shadow, 4, Out); });
                break;
            }
            case filterGradientGlow: {
                auto& f = static_cast<const TSWFGradientGlowFilter&>(*filter);
                const auto stops = GradientStops(f);
                TPlane effect = ShiftedBlur(p, ScaledBlur(f.BlurX, Scale, p.OnStage), ScaledBlur(f.BlurY, Scale, p.OnStage), f.Passes, f.Angle,
                                            f.Distance * Scale, f.InnerShadow);
                for (float& v : effect.V) v = std::min(1.0f, v * f.Strength);
                // The blurred alpha picks the gradient entry, whose alpha is the glow's.
                const TPlane whole{Width, Height, std::vector<float>(effect.V.size(), 1.0f)};
                Composite(p, whole, f.OnTop ? TPlace::Full : f.InnerShadow ? TPlace::Inner : TPlace::Outer, f.Knockout, !f.CompositeSource,
                          [&](int X, int Y, double Out[4]) { GradientAt(stops, effect.Get(X, Y) * 255, Out); });
                break;
            }
            case filterGradientBevel: {
                auto& f = static_cast<const TSWFGradientGlowFilter&>(*filter);
                const auto stops = GradientStops(f);
                Bevel(p, Scale, f, f.Angle, f.Distance, f.Strength, f.InnerShadow, f.OnTop, f.Knockout, f.CompositeSource,
                      [&](double Value, double Out[4]) { GradientAt(stops, 127.5 - Value * 127.5, Out); });
                break;
            }
            case filterColorMatrix:
                ColorMatrix(p, static_cast<const TSWFColorMatrixFilter&>(*filter));
                break;
            case filterConvolution:
                Convolution(p, static_cast<const TSWFConvolutionFilter&>(*filter));
                break;
            case filterDisplacementMap:
                if (auto* f = dynamic_cast<const TDisplacementMapFilter*>(filter))
                    ApplyDisplacementMap(Pixels, Width, Height, StrideWords, *f, Scale, OriginX, OriginY);
                break;
            default:
                break;
        }
    }
}
