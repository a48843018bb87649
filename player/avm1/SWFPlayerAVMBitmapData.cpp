// The class flash.display.BitmapData: a block of premultiplied pixels that scripts draw into and
// read, its operations done by SWFPlayerBitmapOps on the same pixels that a clip shows after
// attachBitmap. A bitmap is at most as large as the movie's version allows (SizeAllowed), and the bitmaps
// alive in a movie hold at most kMaxBitmapDataPixels together: new gives no object past the size,
// an invalid bitmap (every member and method failing with -1, as after dispose) past the pixels.
#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/render/SWFPlayerBitmapOps.h"
#include "player/render/SWFPlayerCairo.h"
#include "player/render/SWFPlayerFilters.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsFilters.h"
#include "swf/SWFObjectsSprite.h"

namespace {

using TValue = TAVMValue;
using bitmapops::TRect;
using bitmapops::TView;

// The largest bitmap a movie may make: up to SWF 9 2880 pixels a side; from SWF 10 8191 a side
// and 16,777,215 pixels in all.
bool SizeAllowed(int Version, double Width, double Height) {
    if (!(Width >= 1 && Height >= 1)) return false;
    if (Version <= 9) return Width <= 2880 && Height <= 2880;
    return Width <= 8191 && Height <= 8191 && Width * Height <= 16777215;
}
constexpr int64_t kMaxBitmapDataPixels = 64ll * 1024 * 1024;

struct TBitmapHost : TAVMObject::THostData {
    std::shared_ptr<TLoadedImage> Image;   // none once disposed or when invalid
    bool Transparent = true;
    TView View() const { return {Image->Pixels.data(), Image->Width, Image->Height, Transparent}; }
};

// A new image of Width × Height filled with Fill (premultiplied), or none past the limits.
std::shared_ptr<TLoadedImage> NewImage(TSWFPlayerEngine& E, int Width, int Height, uint32_t Fill) {
    if (!SizeAllowed(E.Version, Width, Height)) return nullptr;
    // Each image gives its pixels back to the engine's count when it goes.
    std::shared_ptr<int64_t> inUse = E.BitmapDataPixels;
    const int64_t count = int64_t(Width) * Height;
    if (*inUse + count > kMaxBitmapDataPixels) return nullptr;
    *inUse += count;
    auto* image = new TLoadedImage{Width, Height, std::vector<uint32_t>(size_t(count), Fill)};
    return std::shared_ptr<TLoadedImage>(image, [inUse, count](TLoadedImage* Image) {
        *inUse -= count;
        delete Image;
    });
}

TBitmapHost* HostOf(const TValue& Value) {
    if (Value.Kind != TValue::Object || !Value.Obj) return nullptr;
    auto* host = dynamic_cast<TBitmapHost*>(Value.Obj->Host.get());
    return host && host->Image ? host : nullptr;
}
TBitmapHost* ThisBitmap(TAVMCall& Call) { return HostOf(Call.This); }
// What every method and size gives when called on no valid bitmap (a disposed one, one past the
// pixels the movie may hold, or an object that is no bitmap): the call fails with -1.
TValue Invalid() { return TValue::MakeNumber(-1); }

// What the pixel work of a call costs against an action (a quarter of a microsecond of work on
// this machine), by kind: a pixel passed over by a plain operation (a copy, a fill, a test), a
// perlin noise sample (a pixel's channel in one octave), a step of a filter (see FilterWork), a
// pixel a draw covers with one object, a pixel of a bitmap character decoded (inflated,
// converted and copied: some 90 nanoseconds).
struct TPixelRates {
    uint64_t Pixels, NoiseSamples, FilterSteps, DrawnPixels, DecodedPixels;
};
constexpr TPixelRates kPixelWorkPerAction = {24, 40, 64, 32, 3};

// Whether the script's budget pays for Work (at PerAction an action), taking it: a call whose
// work is more than the budget has left is not done, and the script stops there, as one that
// ran too long, so that no call of a hostile loop stalls the player, however large its bitmaps.
bool PayForPixels(TAVMCall& Call, uint64_t Work, uint64_t PerAction) {
    uint32_t& budget = Call.I.E.ActionBudget;
    const uint64_t actions = Work / PerAction;
    if (actions > budget) {
        budget = 0;
        return false;
    }
    budget -= uint32_t(actions);
    return true;
}
// The pixels of Rect within View.
uint64_t PixelsIn(const TView& View, const TRect& Rect) {
    const int64_t x0 = std::max<int64_t>(Rect.X, 0), y0 = std::max<int64_t>(Rect.Y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(Rect.X) + Rect.W, View.Width);
    const int64_t y1 = std::min<int64_t>(int64_t(Rect.Y) + Rect.H, View.Height);
    return x1 > x0 && y1 > y0 ? uint64_t(x1 - x0) * uint64_t(y1 - y0) : 0;
}
uint64_t PixelsOf(const TView& View) { return uint64_t(View.Width) * uint64_t(View.Height); }
bool PayForPixels(TAVMCall& Call, uint64_t Pixels) { return PayForPixels(Call, Pixels, kPixelWorkPerAction.Pixels); }

int ToInt(double V) { return int(std::clamp(std::isfinite(V) ? std::trunc(V) : 0.0, -1e9, 1e9)); }
int Int(TAVMCall& Call, size_t Index) { return ToInt(Call.Number(Index)); }
uint32_t Color(TAVMCall& Call, size_t Index) { return avmlib::ToUint32(Call.Number(Index)); }
TRect RectOf(TAVMInterpreter& I, const TValue& Value) {
    const auto get = [&](const char* Name) { return ToInt(I.ToNumber(I.GetMember(Value, Name))); };
    return {get("x"), get("y"), get("width"), get("height")};
}
void PointOf(TAVMInterpreter& I, const TValue& Value, int& X, int& Y) {
    X = ToInt(I.ToNumber(I.GetMember(Value, "x")));
    Y = ToInt(I.ToNumber(I.GetMember(Value, "y")));
}
TValue Int32(int64_t V) { return TValue::MakeNumber(double(int32_t(uint32_t(V)))); }

// A new BitmapData object holding Image (made 1 × 1, then given Image's pixels).
TValue BitmapValue(TAVMInterpreter& I, std::shared_ptr<TLoadedImage> Image, bool Transparent) {
    const TValue made = NewFlashObject(I, "display", "BitmapData", {TValue::MakeNumber(1), TValue::MakeNumber(1)});
    if (made.Kind == TValue::Object) {
        auto host = std::make_shared<TBitmapHost>();
        host->Image = std::move(Image);
        host->Transparent = Transparent;
        made.Obj->Host = host;
    }
    return made;
}

// new BitmapData(width, height, transparent, fill): without a width and a height new gives
// undefined.
TValue BitmapConstructor(TAVMCall& Call) {
    if (!Call.Constructing || !Call.ThisObject()) return TValue();
    if (Call.Args.size() < 2) return NoObject(Call);
    if (NativeAlready(Call)) return Call.This;
    auto host = std::make_shared<TBitmapHost>();
    Call.ThisObject()->Host = host;
    HideClassLinks(Call);
    host->Transparent = Call.Args.size() < 3 || Call.I.ToBool(Call.Arg(2));
    const uint32_t fill = Call.Args.size() < 4 ? 0xFFFFFFFFu : Color(Call, 3);
    const double width = Call.Number(0), height = Call.Number(1);
    if (!SizeAllowed(Call.E().Version, width, height)) return NoObject(Call);
    // The fill passes over every pixel: a loop making bitmaps and dropping them never reaches the
    // cap on the pixels held, so the fill is paid for as a copy is.
    if (!PayForPixels(Call, uint64_t(width) * uint64_t(height))) return NoObject(Call);
    host->Image = NewImage(Call.E(), int(width), int(height),
                           bitmapops::Premultiply(host->Transparent ? fill : fill | 0xFF000000u));
    return Call.This;
}

TValue BitmapWidth(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    return TValue::MakeNumber(bitmap ? bitmap->Image->Width : -1);
}
TValue BitmapHeight(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    return TValue::MakeNumber(bitmap ? bitmap->Image->Height : -1);
}
TValue BitmapTransparent(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    return bitmap ? TValue::MakeBool(bitmap->Transparent) : TValue::MakeNumber(-1);
}
TValue BitmapRectangle(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap) return TValue::MakeNumber(-1);
    // Made by flash.geom.Rectangle as it is now: -1 too when that makes no object.
    const TValue box = NewRectangle(Call.I, 0, 0, bitmap->Image->Width, bitmap->Image->Height);
    return box.Kind == TValue::Object ? box : TValue::MakeNumber(-1);
}

// getPixel and getPixel32 give -1 for an invalid bitmap or fewer than two arguments.
TValue BitmapGetPixel(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap || Call.Args.size() < 2) return TValue::MakeNumber(-1);
    return TValue::MakeNumber(bitmapops::GetPixel32(bitmap->View(), Int(Call, 0), Int(Call, 1)) & 0xFFFFFF);
}
TValue BitmapGetPixel32(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap || Call.Args.size() < 2) return TValue::MakeNumber(-1);
    return Int32(bitmapops::GetPixel32(bitmap->View(), Int(Call, 0), Int(Call, 1)));
}
// setPixel and setPixel32 give -1 for an invalid bitmap or fewer than three arguments, else 0
// (a pixel outside the bitmap is left alone). setPixel keeps the pixel's alpha.
TValue BitmapSetPixel(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap || Call.Args.size() < 3) return TValue::MakeNumber(-1);
    TView view = bitmap->View();
    const int x = Int(Call, 0), y = Int(Call, 1);
    const uint32_t alpha = bitmapops::GetPixel32(view, x, y) & 0xFF000000u;
    bitmapops::SetPixel32(view, x, y, alpha | (Color(Call, 2) & 0xFFFFFF));
    return TValue::MakeNumber(0);
}
TValue BitmapSetPixel32(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap || Call.Args.size() < 3) return TValue::MakeNumber(-1);
    TView view = bitmap->View();
    bitmapops::SetPixel32(view, Int(Call, 0), Int(Call, 1), Color(Call, 2));
    return TValue::MakeNumber(0);
}
TValue BitmapFillRect(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap) return Invalid();
    if (Call.Arg(0).Kind == TValue::Object) {
        TView view = bitmap->View();
        TRect rect = RectOf(Call.I, Call.Arg(0));
        // A negative width or height reaches left or up from the corner.
        const auto span = [](int& Start, int& Size) {
            if (Size >= 0) return;
            const int64_t start = int64_t(Start) + Size;
            Size = int(std::min<int64_t>(-int64_t(Size), INT32_MAX));
            Start = int(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
        };
        span(rect.X, rect.W);
        span(rect.Y, rect.H);
        if (!PayForPixels(Call, PixelsIn(view, rect))) return TValue();
        bitmapops::FillRect(view, rect, Color(Call, 1));
    }
    return TValue();
}

// The arguments most operations start with: a source bitmap, a rectangle of it and a point. A
// point is read through its x and y, so one that is no object (null, undefined) is (0, 0).
struct TSourceArgs {
    TBitmapHost* Target = nullptr;
    TBitmapHost* Source = nullptr;
    TRect Rect;
    int X = 0, Y = 0;
};
bool SourceArgs(TAVMCall& Call, TSourceArgs& Args) {
    Args.Target = ThisBitmap(Call);
    Args.Source = HostOf(Call.Arg(0));
    if (!Args.Target || !Args.Source || Call.Arg(1).Kind != TValue::Object) return false;
    Args.Rect = RectOf(Call.I, Call.Arg(1));
    PointOf(Call.I, Call.Arg(2), Args.X, Args.Y);
    return PayForPixels(Call, PixelsIn(Args.Source->View(), Args.Rect));
}

// Whether Value has the four members of a rectangle (a Rectangle or an object like one).
bool IsRect(TAVMInterpreter& I, const TValue& Value) {
    if (Value.Kind != TValue::Object) return false;
    for (const char* name : {"x", "y", "width", "height"})
        if (I.GetMember(Value, name).Kind == TValue::Undefined) return false;
    return true;
}

// The checks of merge, paletteMap and threshold, with the codes the original returns: -1 for an
// invalid bitmap or fewer than MinArgs arguments, -2 for a source that is no BitmapData, -3 for
// a disposed one, -4 for a rectangle lacking a member; 0 when the call goes ahead. A point that
// is no object is (0, 0).
int CheckedSourceArgs(TAVMCall& Call, size_t MinArgs, TSourceArgs& Args) {
    Args.Target = ThisBitmap(Call);
    if (!Args.Target || Call.Args.size() < MinArgs) return -1;
    const TValue source = Call.Arg(0);
    if (source.Kind != TValue::Object || !source.Obj || !dynamic_cast<TBitmapHost*>(source.Obj->Host.get())) return -2;
    if (!(Args.Source = HostOf(source))) return -3;
    if (!IsRect(Call.I, Call.Arg(1))) return -4;
    Args.Rect = RectOf(Call.I, Call.Arg(1));
    Args.X = Args.Y = 0;
    if (Call.Arg(2).Kind == TValue::Object) PointOf(Call.I, Call.Arg(2), Args.X, Args.Y);
    // A call the budget cannot pay for does nothing; its script stops.
    return PayForPixels(Call, PixelsIn(Args.Source->View(), Args.Rect)) ? 0 : -1;
}

TValue BitmapCopyPixels(TAVMCall& Call) {
    if (!ThisBitmap(Call)) return Invalid();
    TSourceArgs args;
    if (!SourceArgs(Call, args)) return TValue();
    TView target = args.Target->View();
    const TBitmapHost* alpha = HostOf(Call.Arg(3));
    TView alphaView;
    int ax = 0, ay = 0;
    if (alpha) {
        alphaView = alpha->View();
        if (Call.Arg(4).Kind == TValue::Object) PointOf(Call.I, Call.Arg(4), ax, ay);
    }
    // A bitmap that keeps no alpha gets the source drawn over it, merged or not.
    bitmapops::CopyPixels(target, args.Source->View(), args.Rect, args.X, args.Y, alpha ? &alphaView : nullptr, ax, ay,
                          Call.I.ToBool(Call.Arg(5)) || !target.Transparent);
    return TValue();
}
// copyChannel, merge, paletteMap and colorTransform give -1 when done as well.
TValue BitmapCopyChannel(TAVMCall& Call) {
    TSourceArgs args;
    if (const int code = CheckedSourceArgs(Call, 5, args); code < 0) return TValue::MakeNumber(code);
    TView target = args.Target->View();
    bitmapops::CopyChannel(target, args.Source->View(), args.Rect, args.X, args.Y, Int(Call, 3), Int(Call, 4));
    return TValue::MakeNumber(-1);
}
TValue BitmapMerge(TAVMCall& Call) {
    TSourceArgs args;
    if (const int code = CheckedSourceArgs(Call, 6, args); code < 0) return TValue::MakeNumber(code);
    TView target = args.Target->View();
    // An alpha multiplier left out keeps the source's alpha whole.
    bitmapops::Merge(target, args.Source->View(), args.Rect, args.X, args.Y,
                     {Int(Call, 3), Int(Call, 4), Int(Call, 5), Call.Args.size() > 6 ? Int(Call, 6) : 256});
    return TValue::MakeNumber(-1);
}
TValue BitmapPaletteMap(TAVMCall& Call) {
    TSourceArgs args;
    if (const int code = CheckedSourceArgs(Call, 4, args); code < 0) return TValue::MakeNumber(code);
    // Maps of 256 entries; missing entries are 0. A channel whose map is left out, null or
    // undefined keeps its value; an object that is no array maps every value to 0, as in the
    // original.
    std::vector<uint32_t> maps[4];
    std::array<const std::vector<uint32_t>*, 4> used{};
    for (size_t i = 0; i < 4; ++i) {
        const TValue array = Call.Arg(3 + i);
        if (array.Kind != TValue::Object || !array.Obj) continue;
        maps[i].assign(256, 0);
        used[i] = &maps[i];
        if (!array.Obj->IsArray) continue;
        for (size_t k = 0; k < 256 && k < array.Obj->Elements.size(); ++k)
            maps[i][k] = avmlib::ToUint32(Call.I.ToNumber(array.Obj->Elements[k]));
    }
    TView target = args.Target->View();
    bitmapops::PaletteMap(target, args.Source->View(), args.Rect, args.X, args.Y, used);
    return TValue::MakeNumber(-1);
}
TValue BitmapThreshold(TAVMCall& Call) {
    TSourceArgs args;
    if (const int code = CheckedSourceArgs(Call, 5, args); code < 0) return TValue::MakeNumber(code);
    TView target = args.Target->View();
    const int count = bitmapops::Threshold(target, args.Source->View(), args.Rect, args.X, args.Y, Call.String(3),
                                           Color(Call, 4), Color(Call, 5),
                                           Call.Args.size() > 6 ? Color(Call, 6) : 0xFFFFFFFFu, Call.I.ToBool(Call.Arg(7)));
    return TValue::MakeNumber(std::max(count, 0));
}
// pixelDissolve(source, rectangle, point, seed, count, fill): count left out is a thirtieth of
// the rectangle's pixels.
TValue BitmapPixelDissolve(TAVMCall& Call) {
    if (!ThisBitmap(Call)) return Invalid();
    TSourceArgs args;
    if (!SourceArgs(Call, args)) return TValue::MakeNumber(0);
    TView target = args.Target->View();
    const int64_t area = int64_t(std::max(args.Rect.W, 0)) * std::max(args.Rect.H, 0);
    const int count = Call.Args.size() > 4 ? Int(Call, 4) : int(std::min<int64_t>(area / 30, INT32_MAX));
    return TValue::MakeNumber(bitmapops::PixelDissolve(target, args.Source->View(), args.Rect, args.X, args.Y,
                                                       int32_t(Int(Call, 3)), count, Color(Call, 5)));
}

// -1 when done or for an invalid bitmap or too few arguments, -2 for a rectangle lacking a
// member, -3 for anything but a ColorTransform.
TValue BitmapColorTransform(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap || Call.Args.size() < 2) return TValue::MakeNumber(-1);
    if (!IsRect(Call.I, Call.Arg(0))) return TValue::MakeNumber(-2);
    const TValue colorClass =
        Call.I.GetMember(Call.I.GetMember(Call.I.GetMember(ObjectValue(Call.E().GlobalObject()), "flash"), "geom"), "ColorTransform");
    TPlayerCxForm cxForm;
    if (Call.Arg(1).Kind != TValue::Object || !Call.I.InstanceOf(Call.Arg(1), colorClass) ||
        !ScriptColorTransform(Call.I, Call.Arg(1), cxForm))
        return TValue::MakeNumber(-3);
    TView view = bitmap->View();
    const TRect rect = RectOf(Call.I, Call.Arg(0));
    if (!PayForPixels(Call, PixelsIn(view, rect))) return TValue::MakeNumber(-1);
    bitmapops::ColorTransform(view, rect, cxForm.Mult, cxForm.Add);
    return TValue::MakeNumber(-1);
}
// floodFill gives -1 for an invalid bitmap or fewer than three arguments, 0 when nothing
// changes (a start outside the bitmap, or a start pixel that already has the colour as the
// bitmap keeps it), 1 when it filled.
TValue BitmapFloodFill(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap || Call.Args.size() < 3) return TValue::MakeNumber(-1);
    TView view = bitmap->View();
    // It may fill the whole bitmap, each pixel looked at from its neighbours too.
    if (!PayForPixels(Call, 4 * PixelsOf(view))) return TValue::MakeNumber(0);
    return TValue::MakeNumber(bitmapops::FloodFill(view, Int(Call, 0), Int(Call, 1), Color(Call, 2)) ? 1 : 0);
}
TValue BitmapScroll(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap) return Invalid();
    TView view = bitmap->View();
    if (PayForPixels(Call, PixelsOf(view))) bitmapops::Scroll(view, Int(Call, 0), Int(Call, 1));
    return TValue();
}
TValue BitmapNoise(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap) return Invalid();
    TView view = bitmap->View();
    const auto arg = [&](size_t Index, int Default) { return Index < Call.Args.size() ? Int(Call, Index) : Default; };
    if (!PayForPixels(Call, 4 * PixelsOf(view))) return TValue();
    bitmapops::Noise(view, int32_t(Int(Call, 0)), arg(1, 0), arg(2, 255), arg(3, 7), Call.I.ToBool(Call.Arg(4)));
    return TValue();
}
// perlinNoise(baseX, baseY, numOctaves, randomSeed, stitch, fractalNoise, channelOptions,
// grayScale, offsets): offsets is an array of points, one per octave, in pixels.
TValue BitmapPerlinNoise(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap || Call.Args.size() < 6) return TValue::MakeNumber(-1);
    std::vector<std::pair<double, double>> offsets;
    if (const TValue array = Call.Arg(8); array.Kind == TValue::Object && array.Obj && array.Obj->IsArray)
        for (size_t i = 0; i < array.Obj->Elements.size() && i < size_t(bitmapops::kMaxOctaves); ++i) {
            const TValue& point = array.Obj->Elements[i];
            offsets.emplace_back(Call.I.ToNumber(Call.I.GetMember(point, "x")), Call.I.ToNumber(Call.I.GetMember(point, "y")));
        }
    // A base given as null or undefined is no number at all (not 0): nothing is sampled.
    const auto base = [&](size_t Index) {
        const TValue::TKind kind = Call.Arg(Index).Kind;
        return kind == TValue::Undefined || kind == TValue::Null ? std::nan("") : Call.Number(Index);
    };
    TView view = bitmap->View();
    const uint64_t samples = 4 * PixelsOf(view) * uint64_t(std::clamp(Int(Call, 2), 1, bitmapops::kMaxOctaves));
    if (!PayForPixels(Call, samples, kPixelWorkPerAction.NoiseSamples)) return TValue::MakeNumber(-1);
    bitmapops::PerlinNoise(view, base(0), base(1), Int(Call, 2), int32_t(Int(Call, 3)), Call.I.ToBool(Call.Arg(4)),
                           Call.I.ToBool(Call.Arg(5)), Call.Args.size() > 6 ? Int(Call, 6) : 7, Call.I.ToBool(Call.Arg(7)),
                           offsets);
    // The original answers 0 when it drew, -1 when it could not.
    return TValue::MakeNumber(0);
}

TValue BitmapGetColorBoundsRect(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap) return Invalid();
    const bool find = Call.Args.size() < 3 || Call.I.ToBool(Call.Arg(2));
    if (!PayForPixels(Call, PixelsOf(bitmap->View()))) return TValue();
    const TRect box = bitmapops::ColorBounds(bitmap->View(), Color(Call, 0), Color(Call, 1), find);
    return NewRectangle(Call.I, box.X, box.Y, box.W, box.H);
}
// 0 when equal; -3 or -4 when the widths or heights differ; -1 when this bitmap is invalid or
// nothing is given, -2 for anything but a valid bitmap; else a new bitmap of the differences.
TValue BitmapCompare(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap || Call.Args.empty()) return TValue::MakeNumber(-1);
    const TBitmapHost* second = HostOf(Call.Arg(0));
    if (!second) return TValue::MakeNumber(-2);
    if (second->Image->Width != bitmap->Image->Width) return TValue::MakeNumber(-3);
    if (second->Image->Height != bitmap->Image->Height) return TValue::MakeNumber(-4);
    if (!PayForPixels(Call, 2 * PixelsOf(bitmap->View()))) return TValue::MakeNumber(0);
    std::vector<uint32_t> difference;
    if (bitmapops::Compare(bitmap->View(), second->View(), difference)) return TValue::MakeNumber(0);
    auto image = NewImage(Call.E(), bitmap->Image->Width, bitmap->Image->Height, 0);
    if (!image) return TValue::MakeNumber(0);
    for (size_t i = 0; i < difference.size(); ++i) image->Pixels[i] = bitmapops::Premultiply(difference[i]);
    return BitmapValue(Call.I, image, true);
}
TValue BitmapClone(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap) return Invalid();
    if (!PayForPixels(Call, PixelsOf(bitmap->View()))) return TValue();
    auto image = NewImage(Call.E(), bitmap->Image->Width, bitmap->Image->Height, 0);
    if (!image) return TValue();
    image->Pixels = bitmap->Image->Pixels;
    const TValue copy = BitmapValue(Call.I, image, bitmap->Transparent);
    // The copy has the prototype the original has now (none when that is no object), not the
    // class's: it is the same kind of object as its original.
    const TAVMProperty* proto = Call.ThisObject()->Members.Find("__proto__");
    if (copy.Kind == TValue::Object)
        if (TAVMProperty* link = copy.Obj->Members.Find("__proto__")) {
            if (proto && proto->Value.Kind == TValue::Object) link->Value = proto->Value;
            else copy.Obj->Members.Erase("__proto__");
        }
    return copy;
}
TValue BitmapDispose(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap) return Invalid();
    // Clips that show it show nothing from now on.
    bitmap->Image->Width = bitmap->Image->Height = 0;
    bitmap->Image->Pixels.clear();
    bitmap->Image.reset();
    return TValue();
}

// An object's own x and y (no prototype looked at); false when it lacks either.
bool OwnPoint(TAVMCall& Call, const TValue& Value, int& X, int& Y) {
    if (Value.Kind != TValue::Object || !Value.Obj) return false;
    const TAVMProperty* x = Value.Obj->Members.Find(Call.E().Key("x"));
    const TAVMProperty* y = Value.Obj->Members.Find(Call.E().Key("y"));
    if (!x || !y) return false;
    PointOf(Call.I, Value, X, Y);
    return true;
}

// hitTest(firstPoint, firstAlphaThreshold, secondObject, secondBitmapPoint, secondAlphaThreshold)
// against a point, a rectangle (an object with its own x and y, and width and height) or another
// bitmap: whether a pixel of this bitmap, placed at firstPoint, with alpha at or above the
// threshold lies under it (for a bitmap, under one of its own at or above its threshold). -1
// for an invalid bitmap or fewer than three arguments, -2 for a bad first point, -3 for a bad second object, -4 for a bad
// second point.
TValue BitmapHitTest(TAVMCall& Call) {
    const TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap || Call.Args.size() < 3) return TValue::MakeNumber(-1);
    int fx = 0, fy = 0;
    if (!OwnPoint(Call, Call.Arg(0), fx, fy)) return TValue::MakeNumber(-2);
    const uint32_t threshold = uint32_t(std::clamp(Int(Call, 1), 0, 255));
    const TView view = bitmap->View();
    const auto solid = [&](const TView& View, int X, int Y, uint32_t Threshold) {
        return View.Inside(X, Y) && (View.Transparent ? View.At(X, Y) >> 24 : 255u) >= Threshold;
    };
    const TValue second = Call.Arg(2);
    if (second.Kind == TValue::Object && second.Obj && dynamic_cast<TBitmapHost*>(second.Obj->Host.get())) {
        const TBitmapHost* other = HostOf(second);
        if (!other) return TValue::MakeNumber(-3);
        // A second point left out is (0, 0); one given must be a point.
        int sx = 0, sy = 0;
        if (Call.Args.size() > 3 && !OwnPoint(Call, Call.Arg(3), sx, sy)) return TValue::MakeNumber(-4);
        const uint32_t secondThreshold = uint32_t(std::clamp(Call.Args.size() > 4 ? Int(Call, 4) : 1, 0, 255));
        const TView otherView = other->View();
        if (!PayForPixels(Call, PixelsOf(otherView))) return TValue::MakeBool(false);
        for (int y = 0; y < otherView.Height; ++y)
            for (int x = 0; x < otherView.Width; ++x)
                if (solid(otherView, x, y, secondThreshold) && solid(view, sx + x - fx, sy + y - fy, threshold))
                    return TValue::MakeBool(true);
        return TValue::MakeBool(false);
    }
    int px = 0, py = 0;
    if (!OwnPoint(Call, second, px, py)) return TValue::MakeNumber(-3);
    if (second.Obj->Members.Find(Call.E().Key("width")) && second.Obj->Members.Find(Call.E().Key("height"))) {
        const TRect rect = RectOf(Call.I, second);
        if (!PayForPixels(Call, PixelsIn(view, {rect.X - fx, rect.Y - fy, rect.W, rect.H}))) return TValue::MakeBool(false);
        for (int y = std::max(rect.Y - fy, 0); y < std::min(rect.Y + rect.H - fy, view.Height); ++y)
            for (int x = std::max(rect.X - fx, 0); x < std::min(rect.X + rect.W - fx, view.Width); ++x)
                if (solid(view, x, y, threshold)) return TValue::MakeBool(true);
        return TValue::MakeBool(false);
    }
    // Against a point a wholly transparent pixel never hits, whatever the threshold.
    return TValue::MakeBool(solid(view, px - fx, py - fy, std::max(threshold, 1u)));
}

// The work of Filters on a block of Pixels, in steps of what a pass of a box blur along one axis
// costs a pixel of one plane, as measured for each kind: a plain blur blurs four planes, a shadow
// or glow one, a bevel two, each taken out and put back; shadows, glows and bevels then composite
// their colour with the pixel, a colour matrix or displacement map computes it anew, and a
// convolution weighs a pixel for each weight of its matrix.
uint64_t FilterWork(const TSWFFilterList& Filters, uint64_t Pixels) {
    uint64_t steps = 4;   // the block copied in and out
    for (int i = 0; i < Filters.Count(); ++i) {
        const TSWFFilter* filter = Filters.Items(i);
        if (auto* blur = dynamic_cast<const TSWFBlurFilter*>(filter)) {
            const uint64_t axes = uint64_t(blur->BlurX > 1) + uint64_t(blur->BlurY > 1);
            const uint64_t plane = 2 + axes * uint64_t(std::clamp<int>(blur->Passes, 0, 15));
            if (filter->FilterID == filterBlur) steps += 4 * plane;
            else if (filter->FilterID == filterBevel || filter->FilterID == filterGradientBevel) steps += 40 + 2 * plane;
            else steps += 20 + plane;
        } else if (auto* convolution = dynamic_cast<const TSWFConvolutionFilter*>(filter)) {
            steps += 8 + 2 * uint64_t(std::min<int>(convolution->MatrixX, 15)) * uint64_t(std::min<int>(convolution->MatrixY, 15));
        } else {
            steps += filter->FilterID == filterColorMatrix ? 28 : 40;
        }
    }
    return steps * Pixels;
}

TValue BitmapApplyFilter(TAVMCall& Call) {
    TSourceArgs args;
    TSWFFilterList filters;
    if (!SourceArgs(Call, args) || !FilterRecord(Call.I, Call.Arg(3), filters)) return TValue::MakeNumber(-1);
    const TView source = args.Source->View();
    TRect rect = args.Rect;
    // The source rectangle within the source, filtered alone, then copied to the point. The
    // filters see the rectangle's edge pixels repeated beyond it, as far as they reach (so that
    // a blur keeps an opaque bitmap opaque up to its edges), up to 512 pixels out.
    const int x0 = std::max(rect.X, 0), y0 = std::max(rect.Y, 0);
    const int x1 = std::min<int>(int(std::min<int64_t>(int64_t(rect.X) + rect.W, source.Width)), source.Width);
    const int y1 = std::min<int>(int(std::min<int64_t>(int64_t(rect.Y) + rect.H, source.Height)), source.Height);
    if (x1 <= x0 || y1 <= y0) return TValue::MakeNumber(0);
    const int margin = std::min(FilterMargin(filters, 1), 512);
    const int width = x1 - x0 + 2 * margin, height = y1 - y0 + 2 * margin;
    if (!PayForPixels(Call, FilterWork(filters, uint64_t(width) * uint64_t(height)), kPixelWorkPerAction.FilterSteps))
        return TValue::MakeNumber(-1);
    TLoadedImage work{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = source.At(std::clamp(x0 - margin + x, x0, x1 - 1), std::clamp(y0 - margin + y, y0, y1 - 1));
            work.Pixels[size_t(y) * size_t(width) + size_t(x)] = source.Transparent ? pixel : pixel | 0xFF000000u;
        }
    // The rectangle's corner is the filtered object's origin (where a displacement map starts).
    ApplyFilters(work.Pixels.data(), width, height, width, filters, 1, rect.X - x0 + margin, rect.Y - y0 + margin, false);
    TView target = args.Target->View();
    const TView filtered{work.Pixels.data(), width, height, true};
    bitmapops::CopyPixels(target, filtered, {margin, margin, x1 - x0, y1 - y0}, args.X + (x0 - rect.X), args.Y + (y0 - rect.Y));
    return TValue::MakeNumber(0);
}
TValue BitmapGenerateFilterRect(TAVMCall& Call) {
    TSWFFilterList filters;
    if (!ThisBitmap(Call)) return Invalid();
    if (Call.Arg(0).Kind != TValue::Object || !FilterRecord(Call.I, Call.Arg(1), filters)) return TValue();
    const TRect rect = RectOf(Call.I, Call.Arg(0));
    const int margin = FilterMargin(filters, 1);
    return NewRectangle(Call.I, rect.X - margin, rect.Y - margin, rect.W + 2 * margin, rect.H + 2 * margin);
}

// A blend mode given by name or by number (1 to 14, as the place tag numbers them); 0 (normal)
// for anything else.
uint8_t BlendModeOf(TAVMInterpreter& I, const TValue& Value) {
    static const char* const names[] = {"normal", "layer",  "multiply", "screen", "lighten", "darken",  "difference",
                                        "add",    "subtract", "invert", "alpha",  "erase",   "overlay", "hardlight"};
    if (Value.Kind == TValue::String) {
        for (size_t i = 0; i < std::size(names); ++i)
            if (Value.Str == names[i]) return uint8_t(i + 1);
        return 0;
    }
    if (Value.Kind != TValue::Number) return 0;
    const double n = I.ToNumber(Value);
    return std::isfinite(n) && n >= 1 && n < 15 ? uint8_t(n) : 0;
}

// The work of drawing a clip's timeline under M (twips to the target's pixels) within the box
// Clip (left, top, right, bottom): each shape, text, bitmap and clip's own drawing by the pixels
// of its box there, a filtered or blended clip's box again for its layer and by its filters'
// steps, a field's text by its glyphs, and every object and drawing command beside, so that a
// scene of many large objects costs what rasterising it does.
struct TDrawWork {
    const TSWFPlayerEngine& E;
    double Clip[4];
    uint64_t Pixels = 0, FilterSteps = 0, Actions = 0;

    uint64_t BoxPixels(const double Box[4]) const {
        const double x0 = std::max(Box[0], Clip[0]), y0 = std::max(Box[1], Clip[1]);
        const double x1 = std::min(Box[2], Clip[2]), y1 = std::min(Box[3], Clip[3]);
        return x1 > x0 && y1 > y0 ? uint64_t((x1 - x0 + 1) * (y1 - y0 + 1)) : 0;
    }
    // The box of the twips rectangle (X0, Y0)-(X1, Y1) under M.
    uint64_t RectPixels(const TPlayerMatrix& M, double X0, double Y0, double X1, double Y1) const {
        double box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const double x : {X0, X1})
            for (const double y : {Y0, Y1}) {
                const double px = M.A * x + M.C * y + M.TX, py = M.B * x + M.D * y + M.TY;
                box[0] = std::min(box[0], px), box[1] = std::min(box[1], py);
                box[2] = std::max(box[2], px), box[3] = std::max(box[3], py);
            }
        return BoxPixels(box);
    }
    void Add(const TTimelineState& T, const TPlayerMatrix& M, int Nesting) {
        if (Nesting > TSWFDefineSprite::MaxNesting) return;
        if (T.Image) Pixels += RectPixels(M, 0, 0, T.Image->Width * 20.0, T.Image->Height * 20.0);
        if (!T.Drawing.empty()) {
            double box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
            for (const TDrawCommand& command : T.Drawing) {
                if (command.Kind == TDrawCommand::Fill || command.Kind == TDrawCommand::Line ||
                    command.Kind == TDrawCommand::EndFill)
                    continue;
                const double px = M.A * command.X + M.C * command.Y + M.TX, py = M.B * command.X + M.D * command.Y + M.TY;
                box[0] = std::min(box[0], px), box[1] = std::min(box[1], py);
                box[2] = std::max(box[2], px), box[3] = std::max(box[3], py);
            }
            Pixels += BoxPixels(box) + 16 * T.Drawing.size();
        }
        for (const auto& [depth, object] : T.DisplayList) {
            if (!object.Visible) continue;
            const TPlayerMatrix m = M * object.Matrix;
            Pixels += 64;
            if (object.TextField) Actions += object.TextField->Text.size() * kActionsPerGlyphLaidOut;
            double box[4];
            if (!object.Sprite) {
                if (E.ObjectBounds(object, m, box)) Pixels += BoxPixels(box);
                continue;
            }
            Add(*object.Sprite, m, Nesting + 1);
            const bool filtered = object.Filters && object.Filters->Count() > 0;
            if ((filtered || object.BlendMode > 2 || object.CacheAsBitmap) && E.ObjectBounds(object, m, box)) {
                Pixels += BoxPixels(box);
                if (filtered) FilterSteps += FilterWork(*object.Filters, BoxPixels(box));
            }
        }
    }
};

// draw(source, matrix, colorTransform, blendMode, clipRect, smoothing): a clip or a bitmap drawn
// into this one, in the source's own coordinates under the matrix, combined with its pixels by
// the blend mode.
TValue BitmapDraw(TAVMCall& Call) {
    TBitmapHost* bitmap = ThisBitmap(Call);
    if (!bitmap) return Invalid();
    const TValue source = Call.Arg(0);
    TPlayerMatrix matrix;
    if (Call.Arg(1).Kind == TValue::Object && !ScriptMatrix(Call.I, Call.Arg(1), matrix)) return TValue();
    matrix.TX /= 20;   // ScriptMatrix gives twips
    matrix.TY /= 20;
    TPlayerCxForm cxForm;
    if (Call.Arg(2).Kind == TValue::Object) ScriptColorTransform(Call.I, Call.Arg(2), cxForm);
    double clip[4];
    const bool clipped = Call.Arg(4).Kind == TValue::Object;
    if (clipped) {
        const TRect rect = RectOf(Call.I, Call.Arg(4));
        clip[0] = rect.X, clip[1] = rect.Y, clip[2] = std::max(rect.W, 0), clip[3] = std::max(rect.H, 0);
    }
    const bool smooth = Call.I.ToBool(Call.Arg(5));
    const uint8_t blendMode = BlendModeOf(Call.I, Call.Arg(3));
    TLoadedImage& target = *bitmap->Image;
    // Paid for before it is drawn, by what the source covers of the bitmap (within the clip).
    TDrawWork work{Call.E(), {0, 0, double(target.Width) - 1, double(target.Height) - 1}};
    if (clipped) {
        work.Clip[0] = std::max(work.Clip[0], clip[0]), work.Clip[1] = std::max(work.Clip[1], clip[1]);
        work.Clip[2] = std::min(work.Clip[2], clip[0] + clip[2]), work.Clip[3] = std::min(work.Clip[3], clip[1] + clip[3]);
    }
    const TPlayerMatrix toPixels{matrix.A / 20, matrix.B / 20, matrix.C / 20, matrix.D / 20, matrix.TX, matrix.TY};
    // The clip the value holds, though others have its name.
    const TPreferClip held(Call.E(), source);
    const TTimelineState* timeline = source.Kind == TValue::Clip ? Call.E().FindTimeline(source.Str) : nullptr;
    if (const TBitmapHost* other = HostOf(source))
        work.Pixels += work.RectPixels(toPixels, 0, 0, other->Image->Width * 20.0, other->Image->Height * 20.0);
    else if (timeline)
        work.Add(*timeline, toPixels, 0);
    if (blendMode > 2) work.Pixels += PixelsOf(bitmap->View());   // a layer the bitmap's size
    work.Actions += work.Pixels / kPixelWorkPerAction.DrawnPixels + work.FilterSteps / kPixelWorkPerAction.FilterSteps;
    if (!PayForPixels(Call, work.Actions, 1)) return TValue();
    if (const TBitmapHost* other = HostOf(source)) {
        TTimelineState picture;
        picture.Image = other->Image;
        picture.SmoothImage = smooth;
        DrawIntoPixels(Call.E(), picture, target, matrix, cxForm, clipped ? clip : nullptr, blendMode);
    } else if (timeline) {
        DrawIntoPixels(Call.E(), *timeline, target, matrix, cxForm, clipped ? clip : nullptr, blendMode, source.Str);
    }
    if (!bitmap->Transparent)
        for (uint32_t& pixel : target.Pixels) pixel |= 0xFF000000u;
    return TValue();
}

// BitmapData.loadBitmap(linkage name): a new bitmap of an exported bitmap character, made as an
// object of the class it is called on: its prototype is this.prototype (none when that is no
// object), whatever _global.flash.display.BitmapData holds then. Called on no object (a plain
// call, whose this is the timeline), it makes none.
TValue BitmapLoadBitmap(TAVMCall& Call) {
    TSWFPlayerEngine& E = Call.E();
    if (Call.This.Kind != TValue::Object || !Call.This.Obj) return TValue();
    const auto exported = E.Exports.find(LowerCase(Call.String(0)));
    if (exported == E.Exports.end()) return TValue();
    const auto found = E.Dictionary.find(exported->second);
    if (found == E.Dictionary.end()) return TValue();
    cairo_surface_t* surface = nullptr;
    bool transparent = false;
    if (auto* lossless = dynamic_cast<const TSWFDefineBitsLossless*>(found->second)) {
        surface = DecodeLossless(*lossless);
        transparent = found->second->TagID == 36;   // DefineBitsLossless2
    } else if (auto* jpeg = dynamic_cast<const TSWFDefineBits*>(found->second)) {
        surface = DecodeJPEG(*jpeg, E.JPEGTables);
        transparent = dynamic_cast<const TSWFDefineBitsJPEG3*>(jpeg) != nullptr;
    }
    if (!surface) return TValue();
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    // The character is decoded afresh for every call: a loop loading it is charged for the
    // decoding, so that it ends with the budget.
    auto image = PayForPixels(Call, uint64_t(width) * uint64_t(height), kPixelWorkPerAction.DecodedPixels)
                     ? NewImage(E, width, height, 0)
                     : nullptr;
    if (image) {
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
            std::copy_n(reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride)), width,
                        image->Pixels.begin() + std::ptrdiff_t(size_t(y) * size_t(width)));
    }
    cairo_surface_destroy(surface);
    if (!image) return TValue();
    const TValue proto = Call.I.GetMember(Call.This, "prototype");
    auto made = E.NewObject(proto.Kind == TValue::Object ? proto.Obj : std::shared_ptr<TAVMObject>());
    auto host = std::make_shared<TBitmapHost>();
    host->Image = std::move(image);
    host->Transparent = transparent;
    made->Host = std::move(host);
    return ObjectValue(made);
}

// flash.display.BitmapData: its sizes (read-only) and methods on the prototype; the channel bits
// copyChannel and noise take, and loadBitmap, on the class.
constexpr TAVMDecl kBitmapDataPrototype[] = {
    FlashProperty("width", BitmapWidth),
    FlashProperty("height", BitmapHeight),
    FlashProperty("rectangle", BitmapRectangle),
    FlashProperty("transparent", BitmapTransparent),
    FlashMethod("getPixel", BitmapGetPixel),
    FlashMethod("setPixel", BitmapSetPixel),
    FlashMethod("fillRect", BitmapFillRect),
    FlashMethod("copyPixels", BitmapCopyPixels),
    FlashMethod("applyFilter", BitmapApplyFilter),
    FlashMethod("scroll", BitmapScroll),
    FlashMethod("threshold", BitmapThreshold),
    FlashMethod("draw", BitmapDraw),
    FlashMethod("pixelDissolve", BitmapPixelDissolve),
    FlashMethod("getPixel32", BitmapGetPixel32),
    FlashMethod("setPixel32", BitmapSetPixel32),
    FlashMethod("floodFill", BitmapFloodFill),
    FlashMethod("getColorBoundsRect", BitmapGetColorBoundsRect),
    FlashMethod("perlinNoise", BitmapPerlinNoise),
    FlashMethod("colorTransform", BitmapColorTransform),
    FlashMethod("hitTest", BitmapHitTest),
    FlashMethod("paletteMap", BitmapPaletteMap),
    FlashMethod("merge", BitmapMerge),
    FlashMethod("noise", BitmapNoise),
    FlashMethod("copyChannel", BitmapCopyChannel),
    FlashMethod("clone", BitmapClone),
    FlashMethod("dispose", BitmapDispose),
    FlashMethod("generateFilterRect", BitmapGenerateFilterRect),
    FlashMethod("compare", BitmapCompare),
};
constexpr TAVMDecl kBitmapDataClass[] = {
    FlashNumber("RED_CHANNEL", 1),
    FlashNumber("GREEN_CHANNEL", 2),
    FlashNumber("BLUE_CHANNEL", 4),
    FlashNumber("ALPHA_CHANNEL", 8),
    FlashMethod("loadBitmap", BitmapLoadBitmap),
};

}  // namespace

std::shared_ptr<TLoadedImage> BitmapDataPixels(const TAVMValue& Value) {
    const TBitmapHost* host = HostOf(Value);
    return host ? host->Image : nullptr;
}

void DefineBitmapDataClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    DefineFlashClass(E, Global, "display", "BitmapData", BitmapConstructor, kBitmapDataPrototype, kBitmapDataClass);
}
