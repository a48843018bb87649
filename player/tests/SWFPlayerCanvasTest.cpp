// The movie builder's drawing canvas end to end: metafile records played through the canvas become
// shapes, images and texts of a movie, which our player renders; each record must give the pixels
// the record draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "movie/FlashObjectsCanvas.h"
#include "movie/testsupport/EmfBuilder.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;
using movietest::EmfBuilder;
using movietest::U;

namespace {

constexpr int kWidth = 100, kHeight = 60;
// Colour references of the records: 0x00BBGGRR.
constexpr uint32_t kRedRef = 0x0000FF, kBlueRef = 0xFF0000, kGreenRef = 0x00FF00, kBlackRef = 0;
constexpr uint32_t kStock = 0x80000000u;
constexpr uint32_t kNullBrush = 5, kBlackPen = 7, kNullPen = 8;

// A device-independent bitmap: its BITMAPINFO (header, then for one bit a black and white colour
// table) and bottom-up rows of pixels given top-down as 0xAARRGGBB (or 0 and 1 for one bit).
struct TDib {
    std::vector<uint8_t> Info, Bits;
};

void Put32(std::vector<uint8_t>& Out, uint32_t Value) {
    for (int i = 0; i < 4; ++i) Out.push_back(uint8_t(Value >> (8 * i)));
}

TDib MakeDib(int Width, int Height, int BitCount, const std::vector<uint32_t>& Pixels) {
    TDib dib;
    Put32(dib.Info, 40);
    Put32(dib.Info, U(Width));
    Put32(dib.Info, U(Height));
    Put32(dib.Info, 1u | uint32_t(BitCount) << 16);
    for (int i = 0; i < 6; ++i) Put32(dib.Info, 0);
    if (BitCount == 1) {
        Put32(dib.Info, 0x000000);
        Put32(dib.Info, 0xFFFFFF);
    }
    const int stride = (Width * BitCount + 31) / 32 * 4;
    dib.Bits.assign(size_t(stride * Height), 0);
    for (int y = 0; y < Height; ++y) {
        uint8_t* row = dib.Bits.data() + size_t((Height - 1 - y) * stride);
        for (int x = 0; x < Width; ++x) {
            const uint32_t c = Pixels[size_t(y * Width + x)];
            if (BitCount == 1) {
                if (c) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                const int bytes = BitCount / 8;
                for (int k = 0; k < bytes; ++k) row[x * bytes + k] = uint8_t(c >> (8 * k));
            }
        }
    }
    return dib;
}

// A record of Type: the fixed words, then each bitmap's info and bits. Each bitmap names the word
// where its four fields offBmi, cbBmi, offBits and cbBits start; they are filled in here.
std::vector<uint8_t> RecordWithDibs(uint32_t Type, std::vector<uint32_t> Words,
                                    const std::vector<std::pair<TDib, size_t>>& Dibs) {
    uint32_t offset = uint32_t(8 + Words.size() * 4);
    for (const auto& [dib, field] : Dibs) {
        Words[field] = offset;
        Words[field + 1] = uint32_t(dib.Info.size());
        Words[field + 2] = offset + uint32_t(dib.Info.size());
        Words[field + 3] = uint32_t(dib.Bits.size());
        offset += uint32_t(dib.Info.size() + dib.Bits.size());
    }
    std::vector<uint8_t> out;
    Put32(out, Type);
    Put32(out, offset);
    for (uint32_t w : Words) Put32(out, w);
    for (const auto& [dib, field] : Dibs) {
        out.insert(out.end(), dib.Info.begin(), dib.Info.end());
        out.insert(out.end(), dib.Bits.begin(), dib.Bits.end());
    }
    return out;
}

// The fixed words of STRETCHBLT and ALPHABLEND (with the bitmap fields at word 19): destination,
// raster operation or blend function, source origin and size, identity source transform.
std::vector<uint32_t> StretchWords(int X, int Y, int W, int H, uint32_t Rop, int SourceW, int SourceH) {
    std::vector<uint32_t> words(25, 0);
    words[0] = U(X), words[1] = U(Y), words[2] = U(X + W - 1), words[3] = U(Y + H - 1);
    words[4] = U(X), words[5] = U(Y), words[6] = U(W), words[7] = U(H), words[8] = Rop;
    words[11] = 0x3F800000, words[14] = 0x3F800000;   // eM11 = eM22 = 1
    words[23] = U(SourceW), words[24] = U(SourceH);
    return words;
}

// An EXTCREATEFONTINDIRECTW record: a LOGFONTW of the face at Height pixels.
std::vector<uint32_t> FontWords(uint32_t Index, const std::u16string& Face, int Height, bool Underline) {
    std::vector<uint32_t> words = {Index, U(-Height), 0, 0, 0, 400, Underline ? 0x100u : 0u, 0};
    std::vector<uint32_t> name(16, 0);
    for (size_t i = 0; i < Face.size() && i < 31; ++i) name[i / 2] |= uint32_t(Face[i]) << (16 * (i % 2));
    words.insert(words.end(), name.begin(), name.end());
    return words;
}

// How many pixels of a box have a colour within Tolerance of Colour (0xRRGGBB) on every channel.
int CountNear(TBitmap& Frame, int X0, int Y0, int X1, int Y1, uint32_t Colour, int Tolerance) {
    int count = 0;
    for (int y = Y0; y <= Y1; ++y)
        for (int x = X0; x <= X1; ++x) {
            const TPixel p = PixelAt(Frame, x, y);
            if (std::abs(p.R - int(Colour >> 16 & 0xFF)) <= Tolerance && std::abs(p.G - int(Colour >> 8 & 0xFF)) <= Tolerance &&
                std::abs(p.B - int(Colour & 0xFF)) <= Tolerance)
                ++count;
        }
    return count;
}

// What a box of the rendered frame must hold: between Min and Max pixels near Colour.
struct TProbe {
    int X0, Y0, X1, Y1;
    uint32_t Colour;   // 0xRRGGBB
    int Min, Max;
    int Tolerance = 60;
};
constexpr int kAll = 1 << 20;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF, kBlack = 0;
// Anything from black to mid grey: thin or smoothed strokes and glyphs.
constexpr uint32_t kDark = 0x010101;
int ToleranceFor(uint32_t Colour) { return Colour == kDark ? 140 : 60; }
TProbe At(int X, int Y, uint32_t Colour) { return {X, Y, X, Y, Colour, 1, 1, ToleranceFor(Colour)}; }
TProbe Some(int X0, int Y0, int X1, int Y1, uint32_t Colour, int Min) {
    return {X0, Y0, X1, Y1, Colour, Min, kAll, ToleranceFor(Colour)};
}
TProbe None(int X0, int Y0, int X1, int Y1, uint32_t Colour) { return {X0, Y0, X1, Y1, Colour, 0, 0, ToleranceFor(Colour)}; }

struct TCase {
    const char* Name;
    std::function<void(EmfBuilder&)> Records;
    std::vector<TProbe> Probes;
    // The canvas's options; without 0x01 no blit is captured from the playback surface.
    uint8_t CanvasOptions = 0x01;
};

void SelectPen(EmfBuilder& E, uint32_t Style, int Width, uint32_t Colour) {
    E.Add(EMR_CREATEPEN, {1, Style, U(Width), 0, Colour});
    E.Add(EMR_SELECTOBJECT, {1});
}
void SelectBrush(EmfBuilder& E, uint32_t Colour) {
    E.Add(EMR_CREATEBRUSHINDIRECT, {2, 0, Colour, 0});
    E.Add(EMR_SELECTOBJECT, {2});
}
void FillOnly(EmfBuilder& E, uint32_t Colour) {
    E.Add(EMR_SELECTOBJECT, {kStock | kNullPen});
    SelectBrush(E, Colour);
}
void LineOnly(EmfBuilder& E, uint32_t Style, int Width) {
    E.Add(EMR_SELECTOBJECT, {kStock | kNullBrush});
    SelectPen(E, Style, Width, kBlackRef);
}

void Check(const TCase& C) {
    SCOPED_TRACE(C.Name);
    testsupport::TempDir dir;
    auto movie = NewMovie(kWidth, kHeight);
    EmfBuilder emf(kWidth, kHeight, 4);
    C.Records(emf);
    auto metafile = emf.Metafile();
    TFlashCanvas& canvas = movie->GetCanvas();
    canvas.Options = C.CanvasOptions;
    canvas.DrawMetafile(TRect{0, 0, kWidth, kHeight}, *metafile, false);
    ASSERT_NE(canvas.PlaceResult(1, true), nullptr);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, std::string("canvas-") + C.Name);
    player->Tick();
    auto frame = RenderFrame(*player, kWidth, kHeight, dir, std::string("canvas-") + C.Name);
    for (const TProbe& p : C.Probes) {
        const int found = CountNear(*frame, p.X0, p.Y0, p.X1, p.Y1, p.Colour, p.Tolerance);
        EXPECT_TRUE(found >= p.Min && found <= p.Max)
            << "box (" << p.X0 << ", " << p.Y0 << ")-(" << p.X1 << ", " << p.Y1 << ") colour " << std::hex << p.Colour
            << std::dec << ": " << found << " pixels, expected " << p.Min << " to " << p.Max;
    }
}

}  // namespace

// Curves, figures, regions, gradients, paths, pens and brushes.
TEST(SWFPlayerCanvas, ShapeRecordsDrawTheirPixels) {
    const std::vector<uint32_t> halfGreen = [] {
        std::vector<uint32_t> pixels(64);
        for (int i = 0; i < 64; ++i) pixels[size_t(i)] = i % 8 < 4 ? 0x00FF00u : 0x0000FFu;
        return pixels;
    }();
    const TCase cases[] = {
        // The upper half of the ellipse in the 80 x 20 box, from its right end to its left end:
        // 80 wide and 10 high, not 20 wide and 40 high.
        {"arc",
         [](EmfBuilder& e) {
             LineOnly(e, 0, 3);
             e.Add(EMR_ARC, {10, 10, 90, 30, 90, 20, 10, 20});
         },
         {At(50, 10, kBlack), At(30, 11, kBlack), None(45, 15, 55, 30, kBlack), None(35, 0, 65, 8, kBlack)}},
        {"arcto",
         [](EmfBuilder& e) {
             LineOnly(e, 0, 3);
             e.Add(EMR_ARCTO, {10, 10, 90, 30, 90, 20, 10, 20});
             e.Add(EMR_LINETO, {10, 55});   // from the arc's end, the current position
         },
         {At(50, 10, kBlack), At(10, 40, kBlack), None(40, 35, 60, 59, kBlack)}},
        // The chord closes the arc with a straight line, so the half ellipse is filled.
        {"chord",
         [](EmfBuilder& e) {
             FillOnly(e, kRedRef);
             e.Add(EMR_CHORD, {10, 10, 90, 30, 90, 20, 10, 20});
         },
         {At(20, 18, kRed), At(50, 12, kRed), At(80, 18, kRed), At(50, 25, kWhite), At(50, 5, kWhite)}},
        {"pie",
         [](EmfBuilder& e) {
             FillOnly(e, kRedRef);
             e.Add(EMR_PIE, {10, 10, 90, 50, 90, 30, 50, 10});
         },
         {At(70, 25, kRed), At(30, 25, kWhite), At(70, 40, kWhite)}},
        {"roundrect",
         [](EmfBuilder& e) {
             FillOnly(e, kRedRef);
             e.Add(EMR_ROUNDRECT, {10, 10, 90, 50, 40, 40});
         },
         {At(50, 30, kRed), At(12, 30, kRed), At(50, 12, kRed), At(11, 11, kWhite), At(88, 48, kWhite)}},
        {"polybezier16",
         [](EmfBuilder& e) {
             LineOnly(e, 0, 3);
             e.Add(EMR_POLYBEZIER16, {10, 10, 90, 50, 4, 10 | 50u << 16, 10 | 10u << 16, 90 | 10u << 16, 90 | 50u << 16});
         },
         {At(50, 20, kBlack), At(10, 48, kBlack), None(40, 25, 60, 59, kBlack)}},
        {"polybezier",
         [](EmfBuilder& e) {
             LineOnly(e, 0, 3);
             e.Add(EMR_POLYBEZIER, {10, 10, 90, 50, 4, 10, 50, 10, 10, 90, 10, 90, 50});
         },
         {At(50, 20, kBlack), At(90, 48, kBlack), None(40, 25, 60, 59, kBlack)}},
        // A region is painted in the background colour; the brush of the record is not used.
        {"fillrgn",
         [](EmfBuilder& e) {
             SelectBrush(e, kRedRef);
             e.Add(EMR_SETBKCOLOR, {kBlueRef});
             e.Add(71, {10, 10, 30, 30, 48, 2, 32, 1, 1, 16, 10, 10, 30, 30, 10, 10, 30, 30});
         },
         {At(20, 20, kBlue), None(0, 0, 99, 59, kRed), At(40, 20, kWhite), At(5, 5, kWhite)}},
        // Red at the left edge running into blue at the right.
        {"gradientfill",
         [](EmfBuilder& e) {
             e.Add(118, {10, 10, 90, 50, 2, 1, 0, 10, 10, 0xFF00, 0xFF000000u, 90, 50, 0, 0xFF00FF00u, 0, 1});
         },
         {Some(10, 30, 20, 30, kRed, 5), Some(80, 30, 89, 30, kBlue, 5), None(40, 30, 60, 30, kRed),
          None(40, 30, 60, 30, kBlue), At(50, 55, kWhite)}},
        {"strokepath",
         [](EmfBuilder& e) {
             LineOnly(e, 0, 3);
             e.Add(59, {});
             e.Add(EMR_MOVETOEX, {10, 30});
             e.Add(EMR_LINETO, {90, 30});
             e.Add(EMR_LINETO, {90, 50});
             e.Add(60, {});
             e.Add(64, {10, 30, 90, 50});
         },
         {At(50, 30, kBlack), At(90, 40, kBlack), At(50, 40, kWhite)}},
        {"fillpath",
         [](EmfBuilder& e) {
             FillOnly(e, kGreenRef);
             e.Add(59, {});
             e.Add(EMR_MOVETOEX, {10, 10});
             e.Add(EMR_LINETO, {90, 10});
             e.Add(EMR_LINETO, {90, 50});
             e.Add(60, {});
             e.Add(62, {10, 10, 90, 50});
         },
         {At(80, 20, kGreen), At(20, 40, kWhite)}},
        // Dashes and gaps along the line; a solid pen has no gaps.
        {"dashed-pen",
         [](EmfBuilder& e) {
             e.Add(EMR_SETBKMODE, {TRANSPARENT});
             LineOnly(e, 1, 3);
             e.Add(EMR_MOVETOEX, {0, 30});
             e.Add(EMR_LINETO, {100, 30});
         },
         {Some(0, 30, 99, 30, kBlack, 20), Some(0, 30, 99, 30, kWhite, 5)}},
        {"solid-pen",
         [](EmfBuilder& e) {
             LineOnly(e, 0, 3);
             e.Add(EMR_MOVETOEX, {0, 30});
             e.Add(EMR_LINETO, {100, 30});
         },
         {Some(2, 30, 97, 30, kBlack, 96)}},
        {"stock-pen",
         [](EmfBuilder& e) {
             e.Add(EMR_SELECTOBJECT, {kStock | kBlackPen});
             e.Add(EMR_SELECTOBJECT, {kStock | kNullBrush});
             e.Add(EMR_RECTANGLE, {10, 10, 90, 50});
         },
         {At(50, 30, kWhite), None(20, 20, 80, 40, kBlack), Some(30, 8, 70, 12, kDark, 30)}},
        // One row in eight of the hatch in the brush colour; the rest shows the white below
        // through the transparent background.
        {"hatched-brush",
         [](EmfBuilder& e) {
             e.Add(EMR_SETBKMODE, {TRANSPARENT});
             e.Add(EMR_SELECTOBJECT, {kStock | kNullPen});
             e.Add(EMR_CREATEBRUSHINDIRECT, {2, 2, kRedRef, 0});
             e.Add(EMR_SELECTOBJECT, {2});
             e.Add(EMR_RECTANGLE, {10, 10, 90, 50});
         },
         {Some(50, 12, 50, 48, kRed, 3), Some(50, 12, 50, 48, kWhite, 20), None(0, 52, 99, 59, kRed)}},
        // Between two pattern-invert blits over the same box, a filled path of two figures is a
        // mask over the brush: the inner figure, drawn the other way round, is filled too instead
        // of cutting a hole as winding would.
        {"masked-region",
         [](EmfBuilder& e) {
             std::vector<uint32_t> blit(23, 0);
             blit[0] = 10, blit[1] = 10, blit[2] = 79, blit[3] = 49;
             blit[4] = 10, blit[5] = 10, blit[6] = 70, blit[7] = 40, blit[8] = 0x5A0049;
             blit[11] = 0x3F800000, blit[14] = 0x3F800000;
             e.Add(EMR_BITBLT, blit);
             FillOnly(e, kRedRef);
             e.Add(EMR_SETPOLYFILLMODE, {2});
             e.Add(59, {});
             e.Add(EMR_MOVETOEX, {10, 10});
             e.Add(EMR_LINETO, {80, 10});
             e.Add(EMR_LINETO, {80, 50});
             e.Add(EMR_LINETO, {10, 50});
             e.Add(61, {});
             e.Add(EMR_MOVETOEX, {30, 20});
             e.Add(EMR_LINETO, {30, 40});
             e.Add(EMR_LINETO, {60, 40});
             e.Add(EMR_LINETO, {60, 20});
             e.Add(61, {});
             e.Add(60, {});
             e.Add(62, {10, 10, 80, 50});
             e.Add(EMR_BITBLT, blit);
         },
         {At(20, 30, kRed), At(45, 30, kRed), At(70, 15, kRed), At(90, 30, kWhite), At(45, 55, kWhite)}},
        // Four columns green, four blue, repeated.
        {"dib-pattern-brush",
         [halfGreen](EmfBuilder& e) {
             e.Add(EMR_SELECTOBJECT, {kStock | kNullPen});
             e.AddRaw(RecordWithDibs(EMR_CREATEDIBPATTERNBRUSHPT, {2, 0, 0, 0, 0, 0}, {{MakeDib(8, 8, 24, halfGreen), 2}}));
             e.Add(EMR_SELECTOBJECT, {2});
             e.Add(EMR_RECTANGLE, {10, 10, 90, 50});
         },
         {Some(12, 30, 88, 30, kGreen, 20), Some(12, 30, 88, 30, kBlue, 20), At(50, 55, kWhite)}},
    };
    for (const TCase& c : cases) Check(c);
}

// Bitmap records: stretched, cut to their source rectangle, mirrored, blended with their alpha and
// masked; and text records: small text, text split by its advances, underline and the opaque box.
TEST(SWFPlayerCanvas, BitmapAndTextRecordsDrawTheirPixels) {
    const TDib redBlue = MakeDib(2, 1, 24, {0xFF0000, 0x0000FF});
    const TDib redClear = MakeDib(2, 1, 32, {0xFFFF0000u, 0x00000000u});
    const TDib allRed = MakeDib(40, 20, 24, std::vector<uint32_t>(800, 0xFF0000));
    // The mask: 0 (drawn) over the left 16 columns, 1 (not drawn) over the rest.
    std::vector<uint32_t> maskBits(800, 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 16; ++x) maskBits[size_t(y * 40 + x)] = 0;
    const TDib mask = MakeDib(40, 20, 1, maskBits);
    auto stretchDIBits = [](int X, int W, const TDib& Dib) {
        std::vector<uint32_t> words(18, 0);
        words[0] = 10, words[1] = 10, words[2] = 90, words[3] = 50;
        words[4] = U(X), words[5] = 10, words[8] = 2, words[9] = 1;   // source (0, 0) 2 x 1
        words[15] = 0xCC0020;                                         // source copy
        words[16] = U(W), words[17] = 40;
        return RecordWithDibs(EMR_STRETCHDIBITS, words, {{Dib, 10}});
    };
    auto font = [](EmfBuilder& e, bool Underline) {
        e.Add(EMR_EXTCREATEFONTINDIRECTW, FontWords(3, u"DejaVu Sans", 20, Underline));
        e.Add(EMR_SELECTOBJECT, {3});
        e.Add(EMR_SETBKMODE, {TRANSPARENT});
    };
    const TCase cases[] = {
        {"stretchblt",
         [&](EmfBuilder& e) { e.AddRaw(RecordWithDibs(EMR_STRETCHBLT, StretchWords(10, 10, 80, 40, 0xCC0020, 2, 1), {{redBlue, 19}})); },
         {At(20, 30, kRed), At(80, 30, kBlue), At(50, 55, kWhite), At(5, 30, kWhite)}},
        // A source rectangle of one pixel out of two: that pixel's colour fills the destination.
        {"stretchblt-cut",
         [&](EmfBuilder& e) { e.AddRaw(RecordWithDibs(EMR_STRETCHBLT, StretchWords(10, 10, 80, 40, 0xCC0020, 1, 1), {{redBlue, 19}})); },
         {At(20, 30, kRed), At(80, 30, kRed), None(10, 10, 89, 49, kBlue)}},
        {"stretchdibits", [&](EmfBuilder& e) { e.AddRaw(stretchDIBits(10, 80, redBlue)); },
         {At(20, 30, kRed), At(80, 30, kBlue)}},
        // A negative destination width mirrors the bitmap (when the canvas does not work from the
        // playback surface).
        {"stretchdibits-mirrored", [&](EmfBuilder& e) { e.AddRaw(stretchDIBits(90, -80, redBlue)); },
         {At(20, 30, kBlue), At(80, 30, kRed), At(5, 30, kWhite), At(95, 30, kWhite)}, 0},
        // The source's alpha decides: its clear pixel leaves the white background.
        {"alphablend",
         [&](EmfBuilder& e) { e.AddRaw(RecordWithDibs(114, StretchWords(10, 10, 80, 40, 0x01FF0000, 2, 1), {{redClear, 19}})); },
         {At(20, 30, kRed), At(80, 30, kWhite)}, 0},
        // Taken from the playback surface, where the record is drawn blended: the same pixels.
        {"alphablend-surface",
         [&](EmfBuilder& e) { e.AddRaw(RecordWithDibs(114, StretchWords(10, 10, 80, 40, 0x01FF0000, 2, 1), {{redClear, 19}})); },
         {At(20, 30, kRed), At(80, 30, kWhite), At(5, 30, kWhite)}},
        // A constant alpha of 128 without per-pixel alpha: blue half over white.
        {"alphablend-constant",
         [&](EmfBuilder& e) {
             e.AddRaw(RecordWithDibs(114, StretchWords(10, 10, 80, 40, 0x00800000, 1, 1), {{MakeDib(1, 1, 24, {0x0000FF}), 19}}));
         },
         {{50, 30, 50, 30, 0x7F7FFF, 1, 1, 12}, At(5, 30, kWhite)}},
        {"maskblt",
         [&](EmfBuilder& e) {
             std::vector<uint32_t> words(30, 0);
             words[0] = 10, words[1] = 10, words[2] = 49, words[3] = 29;
             words[4] = 10, words[5] = 10, words[6] = 40, words[7] = 20, words[8] = 0xCCAA0029;
             words[11] = 0x3F800000, words[14] = 0x3F800000;
             e.AddRaw(RecordWithDibs(EMR_MASKBLT, words, {{allRed, 19}, {mask, 26}}));
         },
         {At(15, 20, kRed), At(24, 20, kRed), At(35, 20, kWhite), At(45, 25, kWhite), None(0, 32, 99, 59, kRed)}},
        // SMALLTEXTOUT with 16-bit characters right after its fixed part.
        {"smalltextout",
         [&](EmfBuilder& e) {
             font(e, false);
             e.Add(108, {10, 10, 2, 0x100, 1, 0, 0, 'H' | 'H' << 16});
         },
         {Some(10, 10, 45, 40, kDark, 20), None(55, 0, 99, 59, kDark), None(0, 45, 99, 59, kDark)}},
        // Advances far from the font's own: each character goes where its advance puts it.
        {"per-character",
         [&](EmfBuilder& e) {
             font(e, false);
             e.AddRaw(movietest::TextRecord(10, 10, u"AB", 0, {50, 20}));
         },
         {Some(10, 10, 30, 40, kDark, 10), None(34, 0, 57, 59, kDark), Some(60, 10, 80, 40, kDark, 10)}},
        // The underline runs below the baseline under the whole text, gaps between the letters
        // included; without it nothing is drawn there.
        {"underline",
         [&](EmfBuilder& e) {
             font(e, true);
             e.AddRaw(movietest::TextRecord(10, 10, u"HH", 0));
         },
         {Some(12, 10, 38, 29, kDark, 40), Some(12, 31, 38, 40, kDark, 24)}},
        {"no-underline",
         [&](EmfBuilder& e) {
             font(e, false);
             e.AddRaw(movietest::TextRecord(10, 10, u"HH", 0));
         },
         {Some(12, 10, 38, 29, kDark, 40), None(12, 31, 38, 40, kDark)}},
        // ETO_OPAQUE paints its rectangle in the background colour even for a blank text.
        {"opaque-box",
         [&](EmfBuilder& e) {
             e.Add(EMR_SETBKCOLOR, {kGreenRef});
             e.AddRaw(movietest::TextRecord(10, 10, u"  ", 2));
         },
         {At(30, 20, kGreen), At(12, 12, kGreen), At(48, 28, kGreen), At(70, 40, kWhite), At(5, 5, kWhite)}},
    };
    for (const TCase& c : cases) Check(c);
}
