// Text drawn with a font that has an escapement: where the ink lands relative to the reference
// point, the alignment in the turned frame, lines along the baseline, extents, and a recorded
// turned text played back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "GraphicsTestUtil.h"
#include "graphics/Graphics.h"
#include "graphics/Metafile.h"
#include "graphics/Text.h"
#include "testsupport/TestSupport.h"

using gtest_graphics::Surface;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kSide = 240;
constexpr TPoint kRef{120, 120};
const std::u16string kText = u"Hello World";

struct ScopedFont {
    ScopedFont(int32_t escapement, bool underline = false) {
        LOGFONTA lf;
        lf.lfHeight = -20;
        lf.lfEscapement = lf.lfOrientation = escapement;
        lf.lfUnderline = underline ? 1 : 0;
        SetFaceName(lf, "DejaVu Sans");
        font = CreateFontIndirect(lf);
    }
    ~ScopedFont() { DeleteObject(font); }
    HFONT font = nullptr;
};

// A white 32-bit surface with black transparent text.
struct TextSurface : Surface {
    TextSurface() : Surface(kSide, kSide, 32) {
        PatBlt(dc, 0, 0, kSide, kSide, WHITENESS);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
    }
    void Draw(int32_t escapement, uint32_t align, bool underline = false) {
        ScopedFont f(escapement, underline);
        SelectObject(dc, f.font);
        SetTextAlign(dc, align);
        ASSERT_TRUE(TextOut(dc, kRef.X, kRef.Y, kText));
        SelectObject(dc, HFONT(nullptr));
    }
    // Bounding box of the non-white pixels, and the sum of their darkness.
    TRect Ink() const {
        TRect r{kSide, kSide, 0, 0};
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (Get(x, y) != kWhite)
                    r = TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
        return r;
    }
    int64_t Darkness() const {
        int64_t sum = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) sum += 255 - GetRValue(Get(x, y));
        return sum;
    }
};

struct Upright {
    TRect ink;
    int64_t darkness;
    TEXTMETRICA metrics;
    TSize extent;
};

Upright DrawUpright() {
    TextSurface s;
    s.Draw(0, TA_LEFT | TA_BASELINE);
    Upright u{s.Ink(), s.Darkness(), {}, {}};
    ScopedFont f(0);
    GetTextMetrics(f.font, u.metrics);
    GetTextExtentPoint32(f.font, kText, u.extent);
    return u;
}

// The box turned about the reference point by a multiple of a quarter turn (counter-clockwise on
// the screen).
TRect Turned(const TRect& r, int quarters) {
    auto turn = [&](int x, int y) {
        int dx = x - kRef.X, dy = y - kRef.Y;
        for (int q = 0; q < quarters; ++q) std::tie(dx, dy) = std::make_pair(dy, -dx);
        return TPoint{kRef.X + dx, kRef.Y + dy};
    };
    TPoint a = turn(r.Left, r.Top), b = turn(r.Right, r.Bottom);
    return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

void ExpectNear(const TRect& actual, const TRect& expected, int tolerance, const std::string& what) {
    EXPECT_NEAR(actual.Left, expected.Left, tolerance) << what;
    EXPECT_NEAR(actual.Top, expected.Top, tolerance) << what;
    EXPECT_NEAR(actual.Right, expected.Right, tolerance) << what;
    EXPECT_NEAR(actual.Bottom, expected.Bottom, tolerance) << what;
}

}  // namespace

TEST(RotatedText, QuarterTurnsTurnTheInkAboutTheReferencePoint) {
    const Upright upright = DrawUpright();
    // Upright: the ink starts at the reference point and stands on its baseline.
    ASSERT_FALSE(upright.ink.IsEmpty());
    EXPECT_NEAR(upright.ink.Left, kRef.X, 3);
    EXPECT_LE(upright.ink.Bottom, kRef.Y + upright.metrics.tmDescent + 1);
    for (int quarters : {1, 2, 3}) {
        TextSurface s;
        s.Draw(900 * quarters, TA_LEFT | TA_BASELINE);
        const std::string what = "escapement " + std::to_string(900 * quarters);
        ExpectNear(s.Ink(), Turned(upright.ink, quarters), 2, what);
        // The same glyphs, turned (unhinted, so the grey levels differ a little).
        EXPECT_NEAR(double(s.Darkness()), double(upright.darkness), 0.08 * double(upright.darkness)) << what;
    }
    // At 90 degrees the text runs upward from the reference point.
    TextSurface up;
    up.Draw(900, TA_LEFT | TA_BASELINE);
    EXPECT_LE(up.Ink().Bottom, kRef.Y + 3);
    EXPECT_NEAR(up.Ink().Height(), upright.ink.Width(), 2);
    EXPECT_NEAR(up.Ink().Width(), upright.ink.Height(), 2);
}

TEST(RotatedText, HalfAQuarterTurnRunsUpAndRight) {
    const Upright upright = DrawUpright();
    TextSurface s;
    s.Draw(450, TA_LEFT | TA_BASELINE);
    const TRect ink = s.Ink();
    // The baseline runs from the reference point at 45 degrees: the ink's box is about
    // (width + height) / sqrt 2 on each side, right of and above the reference point.
    const double side = (upright.extent.cx + upright.metrics.tmAscent) / std::sqrt(2.0);
    EXPECT_NEAR(ink.Width(), side, 6);
    EXPECT_NEAR(ink.Height(), side, 6);
    EXPECT_GE(ink.Left, kRef.X - upright.metrics.tmAscent);
    EXPECT_LE(ink.Bottom, kRef.Y + upright.metrics.tmDescent + 2);
    // Its centre is the upright ink's centre turned by 45 degrees about the reference point.
    const double c = std::sqrt(0.5);
    const double dx = (upright.ink.Left + upright.ink.Right) / 2.0 - kRef.X;
    const double dy = (upright.ink.Top + upright.ink.Bottom) / 2.0 - kRef.Y;
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, kRef.X + dx * c + dy * c, 2);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, kRef.Y - dx * c + dy * c, 2);
    EXPECT_NEAR(double(s.Darkness()), double(upright.darkness), 0.1 * double(upright.darkness));
}

TEST(RotatedText, AlignmentIsTakenInTheTurnedFrame) {
    // Each alignment drawn upright and at a quarter turn: the turned ink is the upright ink of
    // the same alignment turned about the reference point.
    const uint32_t alignments[] = {TA_RIGHT | TA_TOP, TA_CENTER | TA_BOTTOM, TA_LEFT | TA_TOP, TA_RIGHT | TA_BASELINE};
    for (uint32_t align : alignments)
        for (int quarters : {1, 3}) {
            TextSurface flat, turned;
            flat.Draw(0, align);
            turned.Draw(900 * quarters, align);
            ExpectNear(turned.Ink(), Turned(flat.Ink(), quarters), 2,
                       "align " + std::to_string(align) + ", quarter turns " + std::to_string(quarters));
        }
}

TEST(RotatedText, UnderlineFollowsTheBaselineAndExtentsStayUpright) {
    const Upright upright = DrawUpright();
    TextSurface s;
    s.Draw(900, TA_LEFT | TA_BASELINE, true);
    // The underline is a column of ink just right of the reference point (below the turned
    // baseline), as long as the text.
    int longest = 0;
    for (int x = kRef.X; x < kRef.X + upright.metrics.tmDescent + 1; ++x) {
        int run = 0;
        for (int y = 0; y < kSide; ++y) run += s.Get(x, y) != kWhite;
        longest = std::max(longest, run);
    }
    EXPECT_NEAR(longest, upright.extent.cx, 2);
    ScopedFont turned(900);
    TSize size;
    ASSERT_TRUE(GetTextExtentPoint32(turned.font, kText, size));
    EXPECT_EQ(size.cx, upright.extent.cx);
    EXPECT_EQ(size.cy, upright.extent.cy);
}

TEST(RotatedText, CurrentPositionMovesAlongTheTurnedBaseline) {
    // Drawn and recorded alike: a quarter turn moves the position up by the text's width.
    ScopedFont upright(0), turned(900);
    TSize size;
    ASSERT_TRUE(GetTextExtentPoint32(upright.font, kText, size));
    TextSurface s;
    HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(rec, nullptr);
    for (HDC dc : {s.dc, rec}) {
        SelectObject(dc, turned.font);
        SetTextAlign(dc, TA_UPDATECP | TA_BASELINE);
        MoveToEx(dc, kRef.X, kRef.Y, nullptr);
        ASSERT_TRUE(TextOut(dc, 0, 0, kText));
        TPoint at;
        MoveToEx(dc, 0, 0, &at);
        EXPECT_EQ(at, (TPoint{kRef.X, kRef.Y - size.cx}));
        SelectObject(dc, HFONT(nullptr));
    }
    DeleteEnhMetaFile(CloseEnhMetaFile(rec));
}

TEST(RotatedText, OpaqueRectangleStaysAxisAligned) {
    TextSurface s;
    ScopedFont f(900);
    SelectObject(s.dc, f.font);
    SetBkColor(s.dc, RGB(0, 0, 255));
    const TRect box{100, 20, 160, 140};
    ASSERT_TRUE(ExtTextOut(s.dc, 130, 130, ETO_OPAQUE | ETO_CLIPPED, &box, kText, nullptr));
    SelectObject(s.dc, HFONT(nullptr));
    EXPECT_EQ(s.Ink(), box);
    for (TPoint corner : {TPoint{100, 20}, TPoint{159, 20}, TPoint{100, 139}, TPoint{159, 139}})
        EXPECT_EQ(s.Get(corner.X, corner.Y), RGB(0, 0, 255));
}

TEST(RotatedText, RecordedTurnedTextPlaysBackTurned) {
    const Upright upright = DrawUpright();
    ScopedFont f(900);
    HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(rec, nullptr);
    // A frame of the whole surface fixes the playback's scale at 1.
    MoveToEx(rec, 0, 0, nullptr);
    LineTo(rec, kSide - 1, kSide - 1);
    SelectObject(rec, f.font);
    SetBkMode(rec, TRANSPARENT);
    SetTextAlign(rec, TA_LEFT | TA_BASELINE);
    ASSERT_TRUE(TextOut(rec, kRef.X, kRef.Y, kText));
    SelectObject(rec, HFONT(nullptr));
    HENHMETAFILE mf = CloseEnhMetaFile(rec);
    ASSERT_NE(mf, nullptr);
    TextSurface s;
    const TRect frame{0, 0, kSide, kSide};
    ASSERT_TRUE(PlayEnhMetaFile(s.dc, mf, &frame));
    DeleteEnhMetaFile(mf);
    // Only the text's ink off the diagonal line: above the reference point and within the turned cell.
    TRect ink{kSide, kSide, 0, 0};
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (std::abs(x - y) > 2 && s.Get(x, y) != kWhite)
                ink = TRect{std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1), std::max(ink.Bottom, y + 1)};
    ExpectNear(ink, Turned(upright.ink, 1), 3, "played back");
}

TEST(RotatedText, SheetArtifact) {
    TBitmap sheet;
    sheet.SetPixelFormat(TPixelFormat::pf24bit);
    sheet.SetSize(360, 360);
    TCanvas& c = sheet.Canvas();
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect{0, 0, 360, 360});
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.Font().SetName("Arial");
    c.Font().SetHeight(-16);
    for (int tenths = 0; tenths < 3600; tenths += 450) {
        c.Font().SetOrientation(tenths);
        c.Font().SetColor(TColor(tenths % 900 == 0 ? 0x000000 : 0x800000));
        c.TextOut(180, 180, "  Turned " + std::to_string(tenths / 10));
    }
    c.Font().SetOrientation(0);
    c.Font().SetStyle(fsUnderline);
    c.TextOut(4, 4, "Upright, underlined");
    c.Font().SetOrientation(2700);
    c.TextOut(340, 20, "Downward, underlined");
    EXPECT_EQ(c.Font().LogFont().lfEscapement, 2700);

    testsupport::TempDir dir;
    const std::string bmp = dir.Path() + "text-rotated.bmp";
    sheet.SaveToFile(bmp);
    if (testsupport::HaveTool("convert")) {
        const std::string png = dir.Path() + "text-rotated.png";
        ASSERT_EQ(testsupport::RunCommand("convert '" + bmp + "' '" + png + "'"), 0);
        testsupport::KeepArtifact(png, "text-rotated.png");
    }
}
