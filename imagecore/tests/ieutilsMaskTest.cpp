// The selection mask: pixels, spans and the box at odd widths in both depths, polygon filling,
// moving, the three ways of drawing it, and masked copies of pixels and alpha.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagecore/testsupport/IETestSupport.h"
#include "imagecore/ieutilsMask.h"

namespace {

// A mask's bounding box as inclusive corner coordinates; the defaulted equality lets EXPECT_EQ
// compare whole boxes at once.
struct Box {
    int32_t x1, y1, x2, y2;
    bool operator==(const Box&) const = default;
};

Box BoxOf(const TIEMask& mask) { return Box{mask.X1(), mask.Y1(), mask.X2(), mask.Y2()}; }
// The box reported by a mask with no selected pixel, as RecalcBoundingBox leaves it on a clear
// mask: both first coordinates EmptyBoxX1 and both last coordinates 0.
const Box kEmptyBox{TIEMask::EmptyBoxX1, TIEMask::EmptyBoxX1, 0, 0};

// Lets gtest print a box in failure messages as (x1,y1)-(x2,y2) instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.x1 << "," << box.y1 << ")-(" << box.x2 << "," << box.y2 << ")";
}

// The mask as text, one line per row: '#' selected, '.' not.
std::string Picture(TIEMask& mask) {
    // Rows are listed by y from the top, whatever order the mask stores them in, and any pixel
    // IsPointInside accepts shows as '#'.
    std::string text;
    for (int32_t y = 0; y < mask.Height(); ++y) {
        for (int32_t x = 0; x < mask.Width(); ++x) text += mask.IsPointInside(x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

// A mask whose pixels are '#' in the picture (1 bit: set; 8 bits: value), with its box computed.
std::unique_ptr<TIEMask> MaskOf(const std::vector<std::string>& rows, int32_t bitsPerPixel, int32_t value = 255) {
    auto mask = std::make_unique<TIEMask>();
    // The width comes from the first row, so every row of the picture must have the same length.
    mask->AllocateBits(int32_t(rows[0].size()), int32_t(rows.size()), bitsPerPixel);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') mask->SetPixel(int32_t(x), int32_t(y), bitsPerPixel == 1 ? 1 : value);
    // The box is recomputed from the pixels, so each test starts from the tight box of its
    // picture.
    mask->RecalcBoundingBox();
    return mask;
}

// Builds text in the same form as Picture, each row ending in a newline, so the two compare
// directly.
std::string Joined(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// Each TEST_P of this suite runs once for a 1-bit and once for an 8-bit mask, reported as "1bit"
// and "8bit".
class MaskDepth : public testing::TestWithParam<int32_t> {};
INSTANTIATE_TEST_SUITE_P(Depths, MaskDepth, testing::Values(1, 8),
                         [](const testing::TestParamInfo<int32_t>& info) { return std::to_string(info.param) + "bit"; });

// ---------------------------------------------------------------------------------------------
// Storage, pixels, spans, box and full flag

TEST_P(MaskDepth, PixelsGrowTheBoxAndOutsidePixelsAreIgnored) {
    TIEMask mask;
    EXPECT_TRUE(mask.IsEmpty());
    mask.AllocateBits(10, 10, GetParam());
    // Rows are padded to whole 4-byte units: 10 pixels at 1 bit need 2 bytes and take 4; at 8 bits
    // they need 10 bytes and take 12.
    EXPECT_EQ(mask.RowLen(), GetParam() == 1 ? 4 : 12);
    EXPECT_TRUE(mask.IsEmpty());

    // On an empty box the first set pixel becomes the whole box.
    mask.SetPixel(5, 5, 1);
    EXPECT_EQ(BoxOf(mask), (Box{5, 5, 5, 5}));
    // In a 1-bit mask any nonzero value sets the bit, which is why GetPixel later returns a bit
    // weight rather than 200.
    mask.SetPixel(2, 8, 200);
    EXPECT_EQ(BoxOf(mask), (Box{2, 5, 5, 8}));
    // One pixel just past each of the four edges; the test expects both the pixel and the box to
    // be left alone.
    for (auto [x, y] : {std::pair{-1, 0}, {10, 0}, {0, -1}, {0, 10}}) {
        mask.SetPixel(x, y, 255);
        EXPECT_EQ(mask.GetPixel(x, y), 0);
    }
    EXPECT_EQ(BoxOf(mask), (Box{2, 5, 5, 8}));

    if (GetParam() == 1) {
        // The bit's weight within its byte, stored most significant bit first, rows bottom-up.
        EXPECT_EQ(mask.GetPixel(5, 5), 4);
        EXPECT_EQ(mask.GetPixel(2, 8), 32);
        // Row y is stored at (height - 1 - y) * RowLen, so y = 5 lands in stored row 4, offset 16.
        EXPECT_EQ(mask.Bits()[4 * (10 - 1 - 5)], 0x04);
    } else {
        // An 8-bit mask keeps the value as given, 1 here.
        EXPECT_EQ(mask.GetPixel(5, 5), 1);
        EXPECT_EQ(mask.GetPixel(2, 8), 200);
        // y = 8 is stored row 1, so the pixel sits at offset 12 + 2.
        EXPECT_EQ(mask.Bits()[12 * (10 - 1 - 8) + 2], 200);
    }
    mask.SetPixel(5, 5, 0);
    EXPECT_FALSE(mask.IsPointInside(5, 5));
    EXPECT_EQ(BoxOf(mask), (Box{2, 5, 5, 8}));   // clearing does not shrink it
    // Rescanning finds only (2, 8) still set, so the box collapses to that one pixel.
    mask.RecalcBoundingBox();
    EXPECT_EQ(BoxOf(mask), (Box{2, 8, 2, 8}));
}

TEST(Mask, RowSpansAcrossByteEdgesOfAnOddWidth) {
    struct Case {
        int32_t x1, x2, written;
        const char* row;   // the row of 19 pixels afterwards
    };
    // Each case lists the span, the pixel count SetRowSpan must report, and the row afterwards;
    // ends are clipped to 0..18 (-7..2 writes 3, 17..40 writes 2) and a reversed span such as 6..5
    // writes nothing.
    const Case cases[] = {
        {0, 18, 19, "###################"}, {3, 5, 3, "...###............."},
        {5, 13, 9, ".....#########....."}, {8, 15, 8, "........########..."},
        {-7, 2, 3, "###................"},  {17, 40, 2, ".................##"},
        {6, 5, 0, "..................."},  {7, 7, 1, ".......#..........."},
    };
    for (int32_t depth : {1, 8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << depth << " bit, " << c.x1 << ".." << c.x2);
            TIEMask mask;
            mask.AllocateBits(19, 3, depth);
            // The last argument is the row, here the middle of three, so rows 0 and 2 must stay
            // clear.
            EXPECT_EQ(mask.SetRowSpan(depth == 1 ? 1 : 255, c.x1, c.x2, 1), c.written);
            EXPECT_EQ(Picture(mask), std::string(19, '.') + "\n" + c.row + "\n" + std::string(19, '.') + "\n");
            EXPECT_TRUE(mask.IsEmpty());   // spans leave the box alone
            // The padding past the last pixel stays clear.
            if (depth == 1) EXPECT_EQ(mask.GetScanline(1)[2] & 0x1F, 0);
            else EXPECT_EQ(mask.GetScanline(1)[19], 0);
        }
    }
    TIEMask mask;
    mask.AllocateBits(19, 3, 1);
    // Rows 3 and -1 lie outside a mask of height 3, so nothing is written and 0 is reported.
    EXPECT_EQ(mask.SetRowSpan(1, 0, 5, 3), 0);
    EXPECT_EQ(mask.SetRowSpan(1, 0, 5, -1), 0);
    // Selects all of row 0 so the clearing span below has something to remove.
    mask.SetRowSpan(1, 0, 18, 0);
    EXPECT_EQ(mask.SetRowSpan(2, 4, 9, 0), 6);   // a 1-bit span of any value but 1 clears
    // Pixels 4 to 9 are cleared, the six that were reported, and the rest of row 0 stays selected.
    EXPECT_EQ(Picture(mask).substr(0, 19), "####......#########");
}

TEST(Mask, FullFlagFollowsFillsSpansAndScans) {
    TIEMask mask;
    mask.AllocateBits(13, 2, 1);
    EXPECT_FALSE(mask.Full());
    // Filling with 255 sets every byte, so the full flag turns on at once.
    mask.Fill(255);
    EXPECT_TRUE(mask.Full());
    mask.Clear();
    EXPECT_FALSE(mask.Full());
    EXPECT_TRUE(mask.IsEmpty());

    // Fill writes bytes: 1 sets the eighth pixel of every byte.
    mask.Fill(1);
    EXPECT_FALSE(mask.Full());
    // A 13-pixel row spans bytes 0 and 1; value 1 is the lowest bit, pixel 7 in byte 0 and pixel
    // 15 in byte 1, which lies past the width and does not show.
    EXPECT_EQ(Picture(mask), ".......#.....\n.......#.....\n");
    // A rescan sees unselected pixels and leaves the flag off.
    mask.SyncFull();
    EXPECT_FALSE(mask.Full());

    // Whole-row spans of 13 pixels: full although the padding bits are clear.
    mask.Clear();
    mask.SetRowSpan(1, 0, 12, 0);
    mask.SetRowSpan(1, 0, 12, 1);
    EXPECT_FALSE(mask.Full());   // only Fill and SyncFull set it
    // The rescan judges only the 13 real pixels of each row, so the clear padding bits do not
    // count against it.
    mask.SyncFull();
    EXPECT_TRUE(mask.Full());
    mask.SetRowSpan(1, 0, 3, 1);   // a selecting write keeps it
    EXPECT_TRUE(mask.Full());
    mask.SetPixel(12, 1, 0);       // the last pixel of the last row
    // Clearing any single pixel, even the very last one, turns the flag off without a rescan.
    EXPECT_FALSE(mask.Full());
    mask.SetPixel(12, 1, 1);
    mask.SyncFull();
    EXPECT_TRUE(mask.Full());

    // For an 8-bit mask, full means every pixel holds 255.
    TIEMask soft;
    soft.AllocateBits(5, 5, 8);
    soft.Fill(255);
    EXPECT_TRUE(soft.Full());
    // 254 is not fully selected, so the flag drops.
    soft.SetPixel(4, 4, 254);
    EXPECT_FALSE(soft.Full());
    soft.SetPixel(4, 4, 255);
    soft.SyncFull();
    EXPECT_TRUE(soft.Full());
    // A one-pixel span of 128 lowers a value below 255 and so also drops the flag.
    soft.SetRowSpan(128, 0, 0, 0);
    EXPECT_FALSE(soft.Full());
}

TEST_P(MaskDepth, BoundingBoxAndResizeAtOddWidths) {
    auto mask = MaskOf({"...........",
                        "..........#",
                        "...#.......",
                        "..........."}, GetParam());
    // The box runs from the pixel at (3, 2) to the one at (10, 1).
    EXPECT_EQ(BoxOf(*mask), (Box{3, 1, 10, 2}));

    // Narrower and lower: the top-left part stays, the box is limited, and growing back does
    // not bring the cut pixels back.
    mask->Resize(9, 3);
    // Width 9 and height 3 cut off column 10 and row 3, so the pixel at (10, 1) is lost and (3, 2)
    // stays.
    EXPECT_EQ(Picture(*mask), ".........\n.........\n...#.....\n");
    // The box is only clipped to the new size, not rescanned: x2 becomes 8 although no pixel at x
    // = 8 is set.
    EXPECT_EQ(BoxOf(*mask), (Box{3, 1, 8, 2}));
    // Growing again adds clear pixels; the cut pixel at (10, 1) does not return.
    mask->Resize(11, 4);
    EXPECT_EQ(Picture(*mask), Joined({"...........", "...........", "...#.......", "..........."}));

    // A box wholly outside the new size is empty.
    mask->Clear();
    mask->SetPixel(10, 3, 1);
    // The box (10, 3) lies past width 5, so after the resize the mask reports itself empty.
    mask->Resize(5, 5);
    EXPECT_TRUE(mask->IsEmpty());

    TIEMask none;
    none.AllocateBits(8, 8, 1);
    none.RecalcBoundingBox();
    // With no pixel set, the recomputed box is the empty-box value.
    EXPECT_EQ(BoxOf(none), kEmptyBox);
    // Zero width, zero height, a depth of 4 and a 10^10-byte size are each expected to leave the
    // mask without storage, width 0 and no scanlines, and SetPixel must then change nothing.
    for (auto [w, h, bits] : {std::tuple{0, 5, 1}, {5, 0, 8}, {5, 5, 4}, {100000, 100000, 8}}) {
        none.AllocateBits(w, h, bits);
        EXPECT_EQ(none.Bits(), nullptr);
        EXPECT_EQ(none.Width(), 0);
        EXPECT_EQ(none.GetScanline(0), nullptr);
        none.SetPixel(0, 0, 1);
        EXPECT_TRUE(none.IsEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// Polygons

TEST_P(MaskDepth, PolygonsFillByTheEvenOddRule) {
    // Full selection value for the depth: the bit for 1-bit masks, 255 for 8-bit ones.
    const int32_t value = GetParam() == 1 ? 1 : 255;
    struct Case {
        const char* name;
        std::vector<TPoint> points;
        std::vector<std::string> picture;
        Box box;
    };
    // Even-odd filling with right and bottom edges exclusive: the rectangle from x 2..7 and y 3..8
    // fills x 2..6 and y 3..7, the triangle fills row y from 0 to 9 - y, and the bow tie's halves
    // meet only on row 4.
    const Case cases[] = {
        {"triangle", {{0, 0}, {10, 0}, {0, 10}},
         {"##########", "#########.", "########..", "#######...", "######....", "#####.....", "####......",
          "###.......", "##........", "#........."},
         Box{0, 0, 9, 9}},
        {"rectangle, right and bottom exclusive", {{2, 3}, {7, 3}, {7, 8}, {2, 8}},
         {"..........", "..........", "..........", "..#####...", "..#####...", "..#####...", "..#####...",
          "..#####...", "..........", ".........."},
         Box{2, 3, 6, 7}},
        {"partly above the mask", {{0, -5}, {10, -5}, {0, 5}},
         {"#####.....", "####......", "###.......", "##........", "#.........", "..........", "..........",
          "..........", "..........", ".........."},
         Box{0, 0, 9, 4}},
        {"self-crossing bow tie", {{0, 0}, {8, 8}, {8, 0}, {0, 8}},
         {"..........", "#......#..", "##....##..", "###..###..", "########..", "###..###..", "##....##..",
          "#......#..", "..........", ".........."},
         Box{0, 0, 7, 7}},
        {"shallow slope", {{0, 0}, {10, 3}, {0, 3}},
         {"..........", "###.......", "#######...", "..........", "..........", "..........", "..........",
          "..........", "..........", ".........."},
         Box{0, 0, 9, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIEMask mask;
        mask.AllocateBits(10, 10, GetParam());
        mask.AddPolygon(value, c.points.data(), int32_t(c.points.size()));
        EXPECT_EQ(Picture(mask), Joined(c.picture));
        // The box grows to cover exactly the filled pixels, clipped to the mask as the
        // partly-above case shows.
        EXPECT_EQ(BoxOf(mask), c.box);
    }
}

// Triangles filled row by row with edges stepped one row at a time (dx div dy per row, an error
// term of twice dx mod dy, one extra step when it passes dy): the mask must set the same pixels.
TEST(Mask, PolygonEdgesMatchRowByRowStepping) {
    // A fixed-seed linear congruential generator, so every run draws the same 300 triangles; the
    // bits above the lowest 8 are used for the range.
    uint32_t seed = 12345;
    auto random = [&seed](int32_t low, int32_t high) {
        seed = seed * 1103515245u + 12345u;
        return low + int32_t((seed >> 8) % uint32_t(high - low + 1));
    };
    // One edge's x on the current row and its error term; Advance moves one row down by dx / dy
    // plus one extra pixel each time the error passes dy. For dx 10, dy 3: the first step adds 3
    // with error 2, the second adds 3 + 1 as error 4 exceeds 3 and drops to -2.
    struct Stepper {
        int64_t x, error, dx, dy;
        int32_t lowerY;
        void Advance() {
            x += dx / dy;
            error += 2 * (dx % dy);
            // C++ division truncates toward zero, so a negative dx gives a negative remainder and
            // the error can run below -dy, which the second branch handles.
            if (error > dy) { ++x; error -= 2 * dy; }
            else if (error < -dy) { --x; error += 2 * dy; }
        }
    };
    for (int trial = 0; trial < 300; ++trial) {
        // Corners range beyond the 29 by 32 mask on every side, so clipping at all four edges is
        // covered.
        const std::vector<TPoint> points = {{random(-8, 40), random(-8, 40)}, {random(-8, 40), random(-8, 40)},
                                            {random(-8, 40), random(-8, 40)}};
        std::vector<std::string> expected(32, std::string(29, '.'));
        int32_t minY = points[0].Y, maxY = points[0].Y;
        for (const TPoint& p : points) { minY = std::min(minY, p.Y); maxY = std::max(maxY, p.Y); }
        std::vector<Stepper> active;
        for (int32_t y = minY; y <= maxY; ++y) {
            // Edges ending on this row are dropped before the rest advance, so an edge covers its
            // top row but not its bottom one.
            std::erase_if(active, [y](const Stepper& s) { return s.lowerY == y; });
            for (Stepper& s : active) s.Advance();
            for (size_t i = 0; i < 3; ++i) {
                TPoint a = points[i], b = points[(i + 1) % 3];
                // Horizontal edges add no crossing and are skipped.
                if (a.Y == b.Y) continue;
                if (a.Y > b.Y) std::swap(a, b);
                // A new edge starts at its top x with no step taken on its first row.
                if (a.Y == y) active.push_back(Stepper{a.X, 0, b.X - a.X, b.Y - a.Y, b.Y});
            }
            std::vector<int64_t> xs;
            for (const Stepper& s : active) xs.push_back(s.x);
            std::sort(xs.begin(), xs.end());
            // Sorted crossings pair up from the left, and each pair fills from its left x up to
            // but not including its right x, clipped to the mask.
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
                for (int64_t x = xs[i]; x < xs[i + 1]; ++x)
                    if (y >= 0 && y < 32 && x >= 0 && x < 29) expected[size_t(y)][size_t(x)] = '#';
        }
        TIEMask mask;
        mask.AllocateBits(29, 32, 1);
        mask.AddPolygon(1, points.data(), 3);
        ASSERT_EQ(Picture(mask), Joined(expected))
            << "(" << points[0].X << "," << points[0].Y << ") (" << points[1].X << "," << points[1].Y << ") ("
            << points[2].X << "," << points[2].Y << ")";
    }
}

TEST(Mask, PolygonThatSetsNothingKeepsTheBoxItHad) {
    // A triangle wholly past the right and bottom of a 10 by 10 mask.
    const std::vector<TPoint> outside = {{20, 20}, {30, 20}, {30, 30}};
    TIEMask mask;
    mask.AllocateBits(10, 10, 1);
    mask.AddPolygon(1, outside.data(), 3);
    // Nothing is set, so the empty box stays empty rather than taking the polygon's bounds.
    EXPECT_TRUE(mask.IsEmpty());

    mask.SetPixel(4, 4, 1);
    mask.AddPolygon(1, outside.data(), 3);
    // A polygon that sets nothing also leaves an existing box as it was.
    EXPECT_EQ(BoxOf(mask), (Box{4, 4, 4, 4}));

    // Unselecting with value 0 clears pixels and leaves an empty box empty.
    const std::vector<TPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Value 0 over the whole square unselects every pixel, the one at (4, 4) included.
    mask.AddPolygon(0, square.data(), 4);
    EXPECT_FALSE(mask.IsPointInside(4, 4));
    TIEMask fresh;
    fresh.AllocateBits(10, 10, 1);
    fresh.AddPolygon(0, square.data(), 4);
    EXPECT_TRUE(fresh.IsEmpty());
}

TEST(Mask, HugePolygonCoordinatesNeitherHangNorOverflow) {
    // Corners near plus and minus two billion make edge differences of about four billion, beyond
    // the int32 range; the quadrilateral still covers all of the small mask.
    const std::vector<TPoint> points = {{-2000000000, -2000000000}, {2000000000, -1999999999},
                                        {1999999999, 2000000000}, {-2000000000, 2000000000}};
    TIEMask mask;
    mask.AllocateBits(37, 9, 1);
    mask.AddPolygon(1, points.data(), 4);
    mask.SyncFull();
    // Every pixel of the 37 by 9 mask is selected once the rescan is done.
    EXPECT_TRUE(mask.Full());
    EXPECT_EQ(BoxOf(mask), (Box{0, 0, 36, 8}));
}

TEST(Mask, PolyPolygonFillsEachPolygonAndRecomputesFull) {
    // The point with IEPolygonSeparatorX splits the list into two 4 by 4 squares, x 0..4 and x
    // 4..8, which meet at x = 4.
    const std::vector<TPoint> points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {IEPolygonSeparatorX, 0},
                                        {4, 0}, {8, 0}, {8, 4}, {4, 4}};
    TIEMask mask;
    mask.AllocateBits(8, 4, 1);
    mask.AddPolyPolygon(1, points.data(), int32_t(points.size()));
    // The full flag is set by AddPolyPolygon itself, with no SyncFull call.
    EXPECT_TRUE(mask.Full());
    EXPECT_EQ(BoxOf(mask), (Box{0, 0, 7, 3}));

    TIEMask wider;
    wider.AllocateBits(10, 4, 1);
    wider.AddPolyPolygon(1, points.data(), int32_t(points.size()));
    // On a 10-pixel width, columns 8 and 9 stay clear, so the mask is not full.
    EXPECT_FALSE(wider.Full());
    EXPECT_EQ(Picture(wider), Joined({"########..", "########..", "########..", "########.."}));
}

// ---------------------------------------------------------------------------------------------
// Moving

TEST_P(MaskDepth, TranslateLimitsTheMoveOrCutsOff) {
    // Row 1 selects x 5..19 up to the right edge; row 3 selects only x 5. The box is (5, 1)-(19,
    // 3).
    const std::vector<std::string> start = {"....................", ".....###############", "....................",
                                            ".....#.............."};
    struct Case {
        const char* name;
        int32_t dx, dy;
        bool cutOff;
        int32_t movedX, movedY;
        std::vector<std::string> picture;
        Box box;
    };
    // Without cut-off the move is shrunk until the box fits: box x1 5 limits -20 to -5, box y2 3
    // limits +5 to 0, and box x2 19 limits +9 to 0. With cut-off, pixels moved out are lost and
    // the box is shifted and clipped, not rescanned, so -10 keeps y2 = 3 although row 3 empties.
    const Case cases[] = {
        {"limited to the left edge", -20, 0, false, -5, 0,
         {"....................", "###############.....", "....................", "#..................."},
         Box{0, 1, 14, 3}},
        {"cut at the left edge", -20, 0, true, -20, 0,
         {"....................", "....................", "....................", "...................."},
         kEmptyBox},
        {"cut at the left edge, partly kept", -10, 0, true, -10, 0,
         {"....................", "##########..........", "....................", "...................."},
         Box{0, 1, 9, 3}},
        {"limited downward", 0, 5, false, 0, 0, start, Box{5, 1, 19, 3}},
        {"cut downward", 1, 2, true, 1, 2,
         {"....................", "....................", "....................", "......##############"},
         Box{6, 3, 19, 3}},
        {"up and right, limited", 9, -1, false, 0, -1,
         {".....###############", "....................", ".....#..............", "...................."},
         Box{5, 0, 19, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mask = MaskOf(start, GetParam());
        int32_t dx = c.dx, dy = c.dy;
        // dx and dy are passed by reference and come back as the move that was done.
        mask->Translate(dx, dy, c.cutOff);
        EXPECT_EQ(dx, c.movedX);
        EXPECT_EQ(dy, c.movedY);
        EXPECT_EQ(Picture(*mask), Joined(c.picture));
        // A box wholly cut off is checked through IsEmpty instead of by its coordinates.
        if (c.box == kEmptyBox) EXPECT_TRUE(mask->IsEmpty());
        else EXPECT_EQ(BoxOf(*mask), c.box);
    }
}

TEST(Mask, TranslateKeepsSoftValuesAndFindsALostBox) {
    TIEMask mask;
    mask.AllocateBits(6, 3, 8);
    mask.SetPixel(1, 1, 77);
    mask.SetPixel(2, 1, 200);
    mask.SetEmptyBox();   // the box is found again by scanning
    int32_t dx = 3, dy = 1;
    mask.Translate(dx, dy, false);
    // The 8-bit values move unchanged, not just as selected or unselected.
    EXPECT_EQ(mask.GetPixel(4, 2), 77);
    EXPECT_EQ(mask.GetPixel(5, 2), 200);
    EXPECT_EQ(mask.GetPixel(1, 1), 0);
    // The box found again covers only the two moved pixels.
    EXPECT_EQ(BoxOf(mask), (Box{4, 2, 5, 2}));
}

// ---------------------------------------------------------------------------------------------
// Drawing

std::unique_ptr<TBitmap> FilledBitmap(int32_t width, int32_t height, TColor color) {
    // A 24-bit bitmap of one colour, the background each drawing test checks against.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    bitmap->Canvas().Brush().SetColor(color);
    bitmap->Canvas().FillRect(Rect(0, 0, width, height));
    return bitmap;
}

TEST(Mask, DrawXorInvertsTheSelectedAreaStretched) {
    auto mask = MaskOf({"......",
                        ".##...",
                        ".##...",
                        "....#."}, 1);
    auto bitmap = FilledBitmap(12, 8, TColor(0x405060));
    // The whole mask at twice its size.
    mask->DrawXor(bitmap->Canvas(), 0, 0, 12, 8, 0, 0, 6, 4);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            // Selected pixels are inverted: 0x405060 becomes 0xBFAF9F, every colour bit flipped.
            const bool selected = mask->IsPointInside(x / 2, y / 2);
            EXPECT_EQ(bitmap->Canvas().Pixels(x, y), selected ? TColor(0xBFAF9F) : TColor(0x405060)) << x << "," << y;
        }

    // A source rectangle counted from the top: rows 1..2, columns 1..4, at (0, 0) 1:1.
    auto part = FilledBitmap(4, 2, clBlack);
    // Mask rows 1 and 2, columns 1 to 4, drawn 1:1; there only mask columns 1 and 2 are selected,
    // which land at x 0 and 1 and turn black into white.
    mask->DrawXor(part->Canvas(), 0, 0, 4, 2, 1, 1, 4, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(part->Canvas().Pixels(x, y), x < 2 ? clWhite : clBlack) << x << "," << y;

    // 8-bit and empty masks draw nothing.
    auto soft = MaskOf({"##", "##"}, 8);
    auto untouched = FilledBitmap(2, 2, clBlack);
    // The test expects an 8-bit mask, and below an empty one, to leave the bitmap black.
    soft->DrawXor(untouched->Canvas(), 0, 0, 2, 2, 0, 0, 2, 2);
    TIEMask empty;
    empty.AllocateBits(2, 2, 1);
    empty.DrawXor(untouched->Canvas(), 0, 0, 2, 2, 0, 0, 2, 2);
    EXPECT_EQ(untouched->Canvas().Pixels(1, 1), clBlack);
}

TEST(Mask, DrawOnBitmapShadesHalfOfTheUnselectedPixels) {
    auto mask = MaskOf({"......",
                        ".###..",
                        ".###..",
                        "......"}, 8, 40);
    auto bitmap = FilledBitmap(6, 4, clWhite);
    // A 1:1 drawing of the 8-bit mask with value 40 over a white bitmap.
    mask->DrawOnBitmap(*bitmap, 0, 0, 6, 4, 0, 0, 6, 4);
    const TColor shade = TColor(0x616161);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // Only unselected pixels whose x + y is even are shaded, a checkerboard in bitmap
            // coordinates.
            const bool shaded = !mask->IsPointInside(x, y) && (x + y) % 2 == 0;
            EXPECT_EQ(bitmap->Canvas().Pixels(x, y), shaded ? shade : clWhite) << x << "," << y;
        }

    // Two destination pixels left of the bitmap drop one mask column at half zoom; the
    // checkerboard follows the zoomed copy, and nothing is drawn past the bitmap.
    auto clipped = FilledBitmap(10, 8, clWhite);
    mask->DrawOnBitmap(*clipped, -2, 0, 12, 8, 0, 0, 6, 4);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            // Destination x -2 and -1 hold mask column 0, so bitmap pixel x shows mask column 1 +
            // x / 2.
            const bool selected = mask->IsPointInside(1 + x / 2, y / 2);
            const bool shaded = !selected && (x + y) % 2 == 0;
            EXPECT_EQ(clipped->Canvas().Pixels(x, y), shaded ? shade : clWhite) << x << "," << y;
        }

    TIEMask empty;
    empty.AllocateBits(6, 4, 1);
    auto untouched = FilledBitmap(6, 4, clWhite);
    empty.DrawOnBitmap(*untouched, 0, 0, 6, 4, 0, 0, 6, 4);
    // A destination width of 0 draws nothing.
    mask->DrawOnBitmap(*untouched, 0, 0, 0, 4, 0, 0, 6, 4);
    EXPECT_EQ(untouched->Canvas().Pixels(0, 0), clWhite);
}

TEST(Mask, DrawOutlineDrawsTheBorderInMovingStripes) {
    auto mask = MaskOf({"..........",
                        "..........",
                        "..........",
                        "...####...",
                        "...####...",
                        "...####...",
                        "...####...",
                        "..........",
                        "..........",
                        ".........."}, 1);
    for (int32_t phase : {0, 3}) {
        SCOPED_TRACE(phase);
        // A fresh green bitmap per phase, so stripes of one phase cannot leak into the other.
        auto bitmap = FilledBitmap(14, 12, clGreen);
        // Drawn 1:1 at an offset of (2, 1).
        mask->DrawOutline(bitmap->Canvas(), Rect(2, 1, 12, 11), Rect(0, 0, 10, 10), phase, clRed, clBlue);
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 14; ++x) {
                const int32_t mx = x - 2, my = y - 1;
                const bool inside = mx >= 3 && mx <= 6 && my >= 3 && my <= 6;
                // The border is the selected pixels on the edge of the 4 by 4 square; interior
                // pixels stay green.
                const bool border = inside && (mx == 3 || mx == 6 || my == 3 || my == 6);
                // Stripes are four pixels wide along diagonals of the bitmap: at (5, 4), phase 0
                // gives 9 & 7 = 1, red, and phase 3 gives 12 & 7 = 4, blue.
                const TColor expected = !border ? clGreen : ((x + y + phase) & 7) < 4 ? clRed : clBlue;
                EXPECT_EQ(bitmap->Canvas().Pixels(x, y), expected) << x << "," << y;
            }
        // After drawing, the canvas copy mode is cmSrcCopy.
        EXPECT_EQ(bitmap->Canvas().CopyMode(), cmSrcCopy);
    }

    // A selection that reaches the edges of the shown part is closed there too.
    auto full = MaskOf({"####", "####", "####"}, 1);
    auto bitmap = FilledBitmap(4, 3, clGreen);
    // A selection filling the whole shown part gets its border at the rectangle's edges.
    full->DrawOutline(bitmap->Canvas(), Rect(0, 0, 4, 3), Rect(0, 0, 4, 3), 0, clRed, clRed);
    EXPECT_EQ(bitmap->Canvas().Pixels(0, 0), clRed);
    EXPECT_EQ(bitmap->Canvas().Pixels(3, 2), clRed);
    EXPECT_EQ(bitmap->Canvas().Pixels(3, 1), clRed);
    EXPECT_EQ(bitmap->Canvas().Pixels(1, 1), clGreen);
    EXPECT_EQ(bitmap->Canvas().Pixels(2, 1), clGreen);
}

// ---------------------------------------------------------------------------------------------
// Masked copies

std::unique_ptr<TIEBitmap> PatternBitmap(int32_t width, int32_t height, TIEPixelFormat format, int seed,
                                         int64_t threshold = INT64_MAX) {
    // Every byte is set from the seed, the row and the byte index, so bitmaps of different seeds
    // differ at every pixel; the threshold is passed through unchanged.
    auto bitmap = std::make_unique<TIEBitmap>();
    bitmap->SetFileThreshold(threshold);
    EXPECT_TRUE(bitmap->Allocate(width, height, format));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = bitmap->GetScanline(y);
        for (int32_t i = 0; i < bitmap->GetRowLen(); ++i) row[i] = uint8_t(seed + y * 37 + i * 11);
    }
    bitmap->ReleaseViews();
    return bitmap;
}

std::vector<uint8_t> PixelBytes(TIEBitmap& bitmap, int32_t x, int32_t y) {
    // Bytes per pixel, which holds only for formats with a whole number of bytes per pixel.
    const int32_t bytes = bitmap.GetBitCount() / 8;
    const uint8_t* row = bitmap.GetScanline(y);
    return std::vector<uint8_t>(row + x * bytes, row + (x + 1) * bytes);
}

TEST(Mask, BilevelMaskCopiesSelectedPixelsOfEqualFormats) {
    ietest::LibraryScope scope;
    const std::vector<std::string> selection = {".......", "..##...", "...#...", "......#"};
    // Eight formats, each copied with both threshold values.
    for (TIEPixelFormat format : {ie24RGB, ie8g, ie8p, ie16g, ie32f, ieCMYK, ieRGB48, ieCIELab}) {
        for (int64_t threshold : {INT64_MAX, int64_t(0)}) {
            SCOPED_TRACE(testing::Message() << int(format) << " threshold " << threshold);
            auto mask = MaskOf(selection, 1);
            auto source = PatternBitmap(7, 4, format, 1, threshold);
            auto dest = PatternBitmap(7, 4, format, 100, threshold);
            // Built with the same seed as the destination, it keeps the bytes the destination had
            // before the copy.
            auto original = PatternBitmap(7, 4, format, 100);
            // No bitmap is cropped and no alpha is copied.
            mask->CopyBitmapMasked(*dest, *source, false, false, false);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 7; ++x)
                    EXPECT_EQ(PixelBytes(*dest, x, y),
                              PixelBytes(mask->IsPointInside(x, y) ? *source : *original, x, y)) << x << "," << y;
            // With the alpha argument false, the destination gains no alpha channel.
            EXPECT_FALSE(dest->HasAlphaChannel());
        }
    }
}

TEST(Mask, CroppedBitmapsHoldOnlyTheBox) {
    auto mask = MaskOf({"......", "..##..", "...#..", "......"}, 1);   // box (2,1)-(3,2)
    auto whole = PatternBitmap(6, 4, ie24RGB, 1);
    auto crop = PatternBitmap(2, 2, ie24RGB, 90);
    auto cropBefore = PatternBitmap(2, 2, ie24RGB, 90);

    // Whole image into its cropped box.
    mask->CopyBitmapMasked(*crop, *whole, true, false, false);
    EXPECT_EQ(PixelBytes(*crop, 0, 0), PixelBytes(*whole, 2, 1));
    EXPECT_EQ(PixelBytes(*crop, 1, 0), PixelBytes(*whole, 3, 1));
    EXPECT_EQ(PixelBytes(*crop, 1, 1), PixelBytes(*whole, 3, 2));
    // (2, 2) is in the box but unselected, so crop pixel (0, 1) keeps its old bytes.
    EXPECT_EQ(PixelBytes(*crop, 0, 1), PixelBytes(*cropBefore, 0, 1));   // not selected

    // And back: the cropped box into a fresh whole image.
    auto target = PatternBitmap(6, 4, ie24RGB, 50);
    auto targetBefore = PatternBitmap(6, 4, ie24RGB, 50);
    // The fourth argument marks the source as cropped, so target pixel (x, y) reads crop pixel (x
    // - 2, y - 1).
    mask->CopyBitmapMasked(*target, *crop, false, true, false);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(PixelBytes(*target, x, y), mask->IsPointInside(x, y) ? PixelBytes(*crop, x - 2, y - 1)
                                                                             : PixelBytes(*targetBefore, x, y));

    // A cropped source smaller than the box is read only where it has pixels.
    auto tiny = PatternBitmap(1, 1, ie24RGB, 7);
    auto safe = PatternBitmap(6, 4, ie24RGB, 50);
    // Only box pixel (2, 1) maps inside the 1 by 1 source; selected (3, 1) would read past it and
    // is left unchanged.
    mask->CopyBitmapMasked(*safe, *tiny, false, true, false);
    EXPECT_EQ(PixelBytes(*safe, 2, 1), PixelBytes(*tiny, 0, 0));
    EXPECT_EQ(PixelBytes(*safe, 3, 1), PixelBytes(*targetBefore, 3, 1));
}

TEST(Mask, MismatchedOrUnsupportedFormatsCopyNothing) {
    auto hard = MaskOf({"##", "##"}, 1);
    auto soft = MaskOf({"##", "##"}, 8);
    struct Case {
        TIEMask* mask;
        TIEPixelFormat dest, source;
    };
    // For each pair the test expects no byte of the destination to change: differing formats, and
    // ie32RGB with a 1-bit mask; ie16g, CMYK and mixed formats with an 8-bit mask.
    const Case cases[] = {{hard.get(), ie24RGB, ie8g}, {hard.get(), ie8g, ie8p}, {hard.get(), ie32RGB, ie32RGB},
                          {soft.get(), ie16g, ie16g},  {soft.get(), ieCMYK, ieCMYK}, {soft.get(), ie24RGB, ie32RGB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.dest) << " from " << int(c.source));
        auto dest = PatternBitmap(2, 2, c.dest, 9);
        auto before = PatternBitmap(2, 2, c.dest, 9);
        auto source = PatternBitmap(2, 2, c.source, 200);
        c.mask->CopyBitmapMasked(*dest, *source, false, false, false);
        for (int32_t y = 0; y < 2; ++y) {
            const uint8_t* actual = dest->GetScanline(y);
            const uint8_t* expected = before->GetScanline(y);
            EXPECT_EQ(std::vector<uint8_t>(actual, actual + dest->GetRowLen()),
                      std::vector<uint8_t>(expected, expected + dest->GetRowLen()));
        }
    }
}

TEST(Mask, SoftMaskBlendsTowardTheSource) {
    struct Case {
        int32_t m;
        uint8_t dest, source, result;
    };
    // d + (m * (s - d)) shr 8, the shift arithmetic (rounding toward minus infinity).
    const Case cases[] = {{255, 0, 255, 254}, {255, 255, 0, 0},   {128, 100, 200, 150}, {128, 200, 100, 150},
                          {1, 10, 11, 10},    {1, 11, 10, 10},    {0, 10, 200, 10},     {64, 0, 3, 0}};
    // For m 255, d 255, s 0: 255 + (255 * -255 shr 8) = 255 + (-65025 shr 8) = 255 - 255 = 0; for
    // m 1, d 11, s 10: 11 + (-1 shr 8) = 10.
    for (TIEPixelFormat format : {ie8g, ie8p, ie24RGB}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(format) << " m=" << c.m << " " << int(c.dest) << "->" << int(c.source));
            TIEMask mask;
            mask.AllocateBits(1, 1, 8);
            mask.SetPixel(0, 0, c.m);
            // Set directly so every case, m 0 included, has the one pixel inside the box.
            mask.SetBoundingBox(0, 0, 0, 0);
            TIEBitmap dest(1, 1, format), source(1, 1, format);
            const int32_t bytes = dest.GetBitCount() / 8;
            // Every byte of the pixel gets the same value, so one expected result serves all
            // channels.
            std::memset(dest.GetScanline(0), c.dest, size_t(bytes));
            std::memset(source.GetScanline(0), c.source, size_t(bytes));
            mask.CopyBitmapMasked(dest, source, false, false, false);
            EXPECT_EQ(PixelBytes(dest, 0, 0), std::vector<uint8_t>(size_t(bytes), c.result));
        }
    }

    // Bilevel pixels are copied wherever the value is not 0.
    auto mask = MaskOf({"#.#.#.#.#"}, 8, 3);
    TIEBitmap dest(9, 1, ie1g), source(9, 1, ie1g);
    dest.GetScanline(0)[0] = 0x00;
    dest.GetScanline(0)[1] = 0x00;
    source.GetScanline(0)[0] = 0xFF;
    source.GetScanline(0)[1] = 0xFF;
    mask->CopyBitmapMasked(dest, source, false, false, false);
    // Pixels 0, 2, 4 and 6 are bits 7, 5, 3 and 1 of byte 0, which gives 0xAA.
    EXPECT_EQ(dest.GetScanline(0)[0], 0xAA);
    // Pixel 8 is the top bit of the second byte.
    EXPECT_EQ(dest.GetScanline(0)[1] & 0x80, 0x80);
}

TEST(Mask, AlphaFollowsTheSelectionInsideTheBox) {
    // 1 bit: the source alpha where selected, 0 elsewhere in the box, untouched outside it.
    auto hard = MaskOf({".....", ".##..", ".#...", "....."}, 1);
    auto dest = PatternBitmap(5, 4, ie24RGB, 3);
    auto source = PatternBitmap(5, 4, ie24RGB, 4);
    source->GetAlphaChannel()->GetScanline(1)[1] = 10;
    source->GetAlphaChannel()->GetScanline(1)[2] = 20;
    source->GetAlphaChannel()->GetScanline(2)[1] = 30;
    // The last argument asks for alpha to be copied along with the pixels.
    hard->CopyBitmapMasked(*dest, *source, false, false, true);
    ASSERT_TRUE(dest->HasAlphaChannel());
    TIEBitmap& alpha = *dest->GetAlphaChannel();
    EXPECT_EQ(alpha.GetScanline(1)[1], 10);
    EXPECT_EQ(alpha.GetScanline(1)[2], 20);
    EXPECT_EQ(alpha.GetScanline(2)[1], 30);
    EXPECT_EQ(alpha.GetScanline(2)[2], 0);    // in the box, not selected
    // Where the box does not reach, the test expects the destination alpha at 255.
    EXPECT_EQ(alpha.GetScanline(0)[0], 255);  // outside the box
    EXPECT_EQ(alpha.GetScanline(3)[4], 255);
    // The zeros written inside the box mean the alpha channel is not full.
    EXPECT_FALSE(alpha.Full());
    EXPECT_EQ(PixelBytes(*dest, 1, 1), PixelBytes(*source, 1, 1));

    // 8 bits: the smaller of the source alpha (255 without a channel) and the mask value.
    auto soft = MaskOf({"##.", "..."}, 8, 90);
    // Mask values are now 90 at (0, 0) and 200 at (1, 0).
    soft->SetPixel(1, 0, 200);
    auto softDest = PatternBitmap(3, 2, ie8g, 0);
    auto plain = PatternBitmap(3, 2, ie8g, 0);
    soft->CopyAlphaMasked(*softDest, *plain, false, false);
    // With no alpha in the source, each alpha value is the mask value itself.
    EXPECT_EQ(softDest->GetAlphaChannel()->GetScanline(0)[0], 90);
    EXPECT_EQ(softDest->GetAlphaChannel()->GetScanline(0)[1], 200);
    plain->GetAlphaChannel()->GetScanline(0)[1] = 120;
    soft->CopyAlphaMasked(*softDest, *plain, false, false);
    // A source alpha of 120 is below the mask's 200, so it wins; (0, 0) keeps the mask's 90 as the
    // smaller value.
    EXPECT_EQ(softDest->GetAlphaChannel()->GetScanline(0)[1], 120);
    EXPECT_EQ(softDest->GetAlphaChannel()->GetScanline(0)[0], 90);
}

}  // namespace
