// The object model and colour tables: defaults, frame placement with the logical screen, pixel
// access, versions, ownership, and the table operations with the usage sort.
#include <gtest/gtest.h>

#include "gif/GIFImageModel.h"
#include "gif/tests/GIFModelTestSupport.h"

using giftest::AddIndexedFrame;
using giftest::ErrorOf;
using giftest::MakeBitmap24;

namespace {

// Collects every codec warning text in arrival order and checks that each one arrives with
// severity 1; the tests compare the whole list, so both the number and the order of warnings
// matter.
struct TWarnings {
    std::vector<std::string> messages;
    void Attach(TGIFImage& image) {
        // The handler captures this, so messages go into this object for as long as the image
        // keeps the handler.
        image.OnCodecWarning = [this](TObject*, int32_t severity, const std::string& message) {
            EXPECT_EQ(severity, 1);
            messages.push_back(message);
        };
    }
};

}  // namespace

// A new image has no frames, a zero-sized screen, version 0 and no shown frame (-1); only the
// background colour lookup fails.
TEST(GIFImageModel, NewImageDefaults) {
    TGIFImage image;
    // The raw flag word is checked against the OR of the seven named option bits on the next line,
    // so the number and the names must agree.
    EXPECT_EQ(image.PaintFlags(), 0x068F);
    EXPECT_EQ(image.PaintFlags(), GIFDrawOptionBit(gpThreaded) | GIFDrawOptionBit(gpTransparent) |
                                      GIFDrawOptionBit(gpAnimate) | GIFDrawOptionBit(gpLoop) |
                                      GIFDrawOptionBit(gpClearOnLoop) | GIFDrawOptionBit(gpDither) |
                                      GIFDrawOptionBit(gpAutoDither));
    EXPECT_EQ(image.ReductionMethod(), crmWebCube);
    EXPECT_EQ(image.QuantizeBits(), 8);
    EXPECT_EQ(image.DitherKind(), dkNearest);
    EXPECT_EQ(image.EncoderKind(), ekLZW);
    EXPECT_EQ(image.PainterPriority(), TThreadPriority::tpNormal);
    EXPECT_EQ(image.SpeedPercent(), 100);
    EXPECT_EQ(image.ShownFrame(), -1);
    EXPECT_EQ(image.PaintBackgroundColor(), clNone);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(image.Height(), 0);
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.FileVersion(), 0);
    // With an empty global table the lookup throws. With a non-empty table, an out-of-range index
    // gives 0 and a warning instead.
    EXPECT_STREQ(ErrorOf([&] { image.BackgroundColor(); }).c_str(), "Color table is empty");
}

// The first frame sizes an empty screen silently; a larger one grows it with warnings.
TEST(GIFImageModel, FramesSizeTheLogicalScreen) {
    TGIFImage image;
    TWarnings warnings;
    warnings.Attach(image);
    int changes = 0;
    image.OnChange = [&](TObject*) { ++changes; };
    // The reduction method is set before any frame is added, because the 24-bit bitmaps below are
    // turned into indexed frames on the way in.
    image.SetReductionMethod(crmGrayscale);

    // AddFrame returns the new frame's index. On a 0 x 0 screen the first frame simply sets the
    // size to 320 x 240, with no warning, and OnChange fires at least once.
    EXPECT_EQ(image.AddFrame(*MakeBitmap24(320, 240, [](int, int) { return clGray; })), 0);
    EXPECT_EQ(image.Width(), 320);
    EXPECT_EQ(image.Height(), 240);
    EXPECT_TRUE(warnings.messages.empty());
    EXPECT_GT(changes, 0);

    // A 400-wide frame on the 320-wide screen widens the screen to 400 and keeps the height at
    // 240. It raises exactly two warnings, in the order listed.
    EXPECT_EQ(image.AddFrame(*MakeBitmap24(400, 240, [](int, int) { return clGray; })), 1);
    EXPECT_EQ(image.Width(), 400);
    EXPECT_EQ(image.Height(), 240);
    EXPECT_EQ(warnings.messages, (std::vector<std::string>{"Image width too small for contained frames",
                                                           "Image exceeds Logical Screen size"}));

    // The screen cannot shrink below a frame, and sizes stay within 16 bits.
    EXPECT_EQ(ErrorOf([&] { image.SetWidth(399); }), "Image width too small for contained frames");
    // Shrinking below a contained frame throws, and the screen keeps its size: width stays 400
    // after the rejected 399.
    EXPECT_EQ(ErrorOf([&] { image.SetHeight(100); }), "Image height too small for contained frames");
    EXPECT_EQ(image.Width(), 400);
    TGIFSubImage& frame = *image.Images()[0];
    EXPECT_EQ(ErrorOf([&] { frame.PlaceFrame(0, 0, 70000, 10); }), "Invalid image dimensions");
    EXPECT_EQ(ErrorOf([&] { frame.PlaceFrame(60000, 0, 10000, 10); }), "Invalid image dimensions");
    // Both rejected placements leave the frame untouched: 320 wide with 320 * 240 = 76800 index
    // bytes.
    EXPECT_EQ(frame.Width(), 320);
    EXPECT_EQ(frame.DataSize(), 320 * 240);

    // Moving a frame keeps its pixels; resizing gives new zeroed ones.
    frame.RowPointer(5)[5] = 7;
    // Field 1 moves the frame's left edge: the rectangle becomes 10..330 across, still 320 wide,
    // and the index at (5, 5) stays 7.
    frame.SetDescriptorField(1, 10);
    EXPECT_EQ(frame.GetPixelIndex(5, 5), 7);
    EXPECT_EQ(frame.FrameRect(), Rect(10, 0, 330, 240));
    // Field 3 changes a dimension, so the pixel buffer is replaced and the 7 written earlier reads
    // back as 0. Field 9 reads as 0.
    frame.SetDescriptorField(3, 300);
    EXPECT_EQ(frame.GetPixelIndex(5, 5), 0);
    EXPECT_EQ(frame.GetDescriptorField(3), 300);
    EXPECT_EQ(frame.GetDescriptorField(9), 0);
}

TEST(GIFImageModel, PixelAccessOutsideTheFrame) {
    TGIFImage image;
    // The fourth argument is the local table's entry count. The pixels form a checkerboard, so the
    // corner (3, 2) holds (3 + 2) & 1 = 1.
    TGIFSubImage& frame = AddIndexedFrame(image, 4, 3, 2, [](int x, int y) { return (x + y) & 1; });
    EXPECT_EQ(frame.GetPixelIndex(3, 2), 1);
    // Each point is one step outside the 4 x 3 frame: x equal to the width, y equal to the height,
    // or a negative coordinate.
    for (auto [x, y] : {std::pair{4, 0}, {0, 3}, {-1, 0}, {0, -1}})
        EXPECT_EQ(ErrorOf([&, x = x, y = y] { frame.GetPixelIndex(x, y); }), "Invalid pixel coordinates") << x << "," << y;

    // A frame made with only its owner has no size or pixels. RequirePixels reports it as empty,
    // while RowPointer reports bad coordinates even for row 0.
    TGIFSubImage empty(&image);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(ErrorOf([&] { empty.RequirePixels(); }), "Image is empty");
    EXPECT_EQ(ErrorOf([&] { empty.RowPointer(0); }), "Invalid pixel coordinates");
}

TEST(GIFImageModel, FileVersion) {
    TGIFImage image;
    EXPECT_EQ(image.FileVersion(), 0);
    TGIFSubImage& plain = AddIndexedFrame(image, 2, 2, 2, [](int, int) { return 0; });
    TGIFSubImage& other = AddIndexedFrame(image, 2, 2, 2, [](int, int) { return 0; });
    // Two plain frames give version 1; the image version follows the highest version any frame
    // requires.
    EXPECT_EQ(image.FileVersion(), 1);
    // A looping extension makes its frame require 2. Freeing the frame's extensions brings the
    // image back to 1.
    other.Extensions().AddItem(std::make_unique<TGIFAppExtNSLoop>(other));
    EXPECT_EQ(other.RequiredVersion(), 2);
    EXPECT_EQ(image.FileVersion(), 2);
    other.Extensions().FreeAll();
    EXPECT_EQ(image.FileVersion(), 1);
    // A graphic control block raises the requirement to 2 as well.
    plain.Extensions().AddItem(std::make_unique<TGIFGraphicControlExtension>(plain));
    EXPECT_EQ(image.FileVersion(), 2);
    plain.Extensions().FreeAll();
    // A sorted local table needs GIF89a as well; the header's own needs do not count.
    other.ColorMap().SortByUsage();
    // other's local table is empty at this point, yet sorting it still makes the image need 2.
    EXPECT_EQ(image.FileVersion(), 2);
    TGIFImage second;
    AddIndexedFrame(second, 1, 1, 2, [](int, int) { return 0; });
    // A non-zero aspect ratio makes the header itself require 2, but FileVersion stays 1 because
    // it counts only frames and their tables.
    second.Header().Descriptor().AspectRatio = 49;
    EXPECT_EQ(second.Header().RequiredVersion(), 2);
    EXPECT_EQ(second.FileVersion(), 1);
}

// Frames leave the list when they are freed, through the list or on their own; a failed import
// or an object that is no graphic leaves the image as it was.
TEST(GIFImageModel, OwnershipAndFailedAdds) {
    TGIFImage image;
    AddIndexedFrame(image, 2, 2, 2, [](int, int) { return 0; });
    TGIFSubImage& middle = AddIndexedFrame(image, 5, 5, 2, [](int, int) { return 1; });
    AddIndexedFrame(image, 3, 3, 2, [](int, int) { return 0; });
    // Detach takes the middle frame out of the list and returns ownership. Destroying it leaves
    // the 2 x 2 and 3 x 3 frames, so index 1 is now 3 wide.
    std::unique_ptr<TGIFItem> detached = image.Images().Detach(&middle);
    ASSERT_EQ(image.Images().Count(), 2);
    detached.reset();
    EXPECT_EQ(image.Images()[1]->Width(), 3);
    // FreeAt destroys the frame and removes it from the list in one step.
    image.Images().FreeAt(0);
    EXPECT_EQ(image.Images().Count(), 1);

    TStringList notAGraphic;
    // A string list is not a graphic, so AddFrame rejects it before changing anything.
    EXPECT_EQ(ErrorOf([&] { image.AddFrame(notAGraphic); }), "Object type not supported for operation");

    // 300 distinct colours cannot be held without reduction; the screen keeps its size.
    image.SetReductionMethod(crmNone);
    // Index n gets the colour n * 0x000101 + 1, which is distinct for each of the 300 pixels. With
    // reduction off, these cannot fit in 256 entries.
    auto colorful = MakeBitmap24(30, 10, [](int x, int y) { return (y * 30 + x) * 0x000101 + 1; });
    // The screen size is recorded so the failed add can be shown not to have grown it.
    const int width = image.Width(), height = image.Height();
    EXPECT_EQ(ErrorOf([&] { image.AddFrame(*colorful); }), "Color table overflow");
    EXPECT_EQ(image.Images().Count(), 1);
    EXPECT_EQ(image.Width(), width);
    EXPECT_EQ(image.Height(), height);

    // ResetImage drops all frames and returns the screen size to 0.
    image.ResetImage();
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Width(), 0);
}

TEST(GIFImageModel, IndexBitsAndBackground) {
    TGIFImage image;
    TWarnings warnings;
    warnings.Attach(image);
    // Five global colours, 0x000000 to 0x000040 in steps of 0x10, so index 3 is 0x000030.
    for (int i = 0; i < 5; ++i) image.GlobalColorMap().AppendColor(0x000010 * i);
    AddIndexedFrame(image, 2, 2, 20, [](int, int) { return 0; });
    // The frame's 20-entry local table needs 5 index bits, which is more than the 3 bits the 5
    // global entries need.
    EXPECT_EQ(image.IndexBits(), 5);
    EXPECT_EQ(image.ColorDepth(), 4);
    image.Header().Descriptor().BackgroundColorIndex = 3;
    EXPECT_EQ(image.BackgroundColor(), 0x000030);
    // Index 9 is past the five entries: the result is 0, and exactly one warning is raised.
    image.Header().Descriptor().BackgroundColorIndex = 9;
    EXPECT_EQ(image.BackgroundColor(), 0);
    EXPECT_EQ(warnings.messages, std::vector<std::string>{"Invalid color index"});
}

// ---------------------------------------------------------------------------------------------
// Colour tables

TEST(GIFColorMap, WrittenAsPowerOfTwo) {
    TGIFImage image;
    TGIFColorMap& map = image.GlobalColorMap();
    struct TCase {
        int count, bits, triples;
    };
    // Each case gives the entry count, the index bits and the triples written, which is 2^bits.
    // For example, 5 colours need 3 bits, so 8 triples are written and the last 3 are zero. An
    // empty table writes nothing, and a single colour still takes 1 bit and 2 triples.
    for (const TCase& c : {TCase{0, 0, 0}, {1, 1, 2}, {2, 1, 2}, {3, 2, 4}, {5, 3, 8}, {129, 8, 256}, {256, 8, 256}}) {
        map.ResetEntries();
        // The low byte is written first, so the colour 0x030200 + i becomes the triple i, 2, 3.
        for (int i = 0; i < c.count; ++i) map.AppendColor(0x030200 + i);
        EXPECT_EQ(map.IndexBits(), c.bits) << c.count;
        TMemoryStream stream;
        map.WriteTable(stream);
        ASSERT_EQ(stream.Size(), 3 * c.triples) << c.count;
        for (int i = 0; i < c.triples; ++i) {
            const uint8_t* t = stream.Memory() + 3 * i;
            if (i < c.count)
                EXPECT_EQ(std::vector<int>({t[0], t[1], t[2]}), std::vector<int>({i, 2, 3})) << i;
            else
                EXPECT_EQ(t[0] | t[1] | t[2], 0) << i;
        }
    }
    // Read back: the triples as they stand, never counted as sorted.
    map.ResetEntries();
    const auto triples = giftest::Bytes({10, 20, 30, 40, 50, 60});
    TReadOnlyMemoryStream in(triples.data(), 6);
    map.ReadTable(in, 2);
    // The second triple 40, 50, 60 is read with its first byte lowest: 0x3C3228.
    EXPECT_EQ(map.ColorAt(1), 0x3C3228);
    EXPECT_FALSE(map.Sorted());
    // Five bytes cannot hold two full triples, so the read fails.
    TReadOnlyMemoryStream shortIn(triples.data(), 5);
    EXPECT_EQ(ErrorOf([&] { map.ReadTable(shortIn, 2); }), "Premature end of data");
}

TEST(GIFColorMap, CapacityAppendAndRemove) {
    TGIFImage image;
    TGIFColorMap& map = image.GlobalColorMap();
    // Each pair is a requested size and the capacity it must produce. For example, asking for 200
    // gives 224, and 250 or more gives 256.
    for (auto [wanted, capacity] : {std::pair{1, 16}, {16, 16}, {17, 32}, {200, 224}, {250, 256}, {256, 256}}) {
        map.ResetEntries();
        map.EnsureCapacity(wanted);
        EXPECT_EQ(map.Capacity(), capacity) << wanted;
    }
    map.ResetEntries();
    // AppendColor returns the new entry's index. The 257th append overflows the table.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(map.AppendColor(i), i);
    EXPECT_EQ(ErrorOf([&] { map.AppendColor(clWhite); }), "Color table overflow");
    // Removing entry 0 shifts the others down, so colour 1 is now first and 255 is past the end.
    map.RemoveColor(0);
    EXPECT_EQ(map.Count(), 255);
    EXPECT_EQ(map.ColorAt(0), 1);
    EXPECT_EQ(ErrorOf([&] { map.RemoveColor(255); }), "Invalid color index");
    // Colour 0 is gone, so it is appended at 255. The second call finds it there instead of adding
    // a duplicate.
    EXPECT_EQ(map.FindOrAppendColor(0), 255);
    EXPECT_EQ(map.FindOrAppendColor(0), 255);

    // Palettes: out and back in, entry for entry.
    HPALETTE palette = map.MakePalette();
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(palette, 0, 256, entries), 256u);
    EXPECT_EQ(entries[3].peFlags, PC_NOCOLLAPSE);
    TGIFImage other;
    other.GlobalColorMap().FromPalette(palette);
    DeleteObject(palette);
    EXPECT_EQ(other.GlobalColorMap().Count(), 256);
    // Entry 254 holds colour 255 because of the shift caused by the earlier removal.
    EXPECT_EQ(other.GlobalColorMap().ColorAt(254), 255);
    // RGBQUAD stores blue, green, red, so {4, 5, 6} becomes 0x040506.
    RGBQUAD quads[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    other.GlobalColorMap().FromQuadTable(quads, 2);
    EXPECT_EQ(other.GlobalColorMap().ColorAt(1), 0x040506);
}

// The same colour at entries 3 and 9: an unsorted table answers the last, a sorted one the first.
TEST(GIFColorMap, FindColorBySortedState) {
    TGIFImage image;
    // The local table starts empty and pixel x holds index x, so each of the ten entries is used
    // once before the rewrites below.
    TGIFSubImage& frame = AddIndexedFrame(image, 10, 1, 0, [](int x, int) { return x; });
    TGIFColorMap& map = frame.ColorMap();
    for (int i = 0; i < 10; ++i) map.AppendColor(i == 3 || i == 9 ? clRed : 0x010101 * i);
    EXPECT_EQ(map.FindColor(clRed), 9);
    EXPECT_EQ(map.FindColor(clLime), -1);
    // Entry 9 is used most, entry 3 next.
    for (int x : {0, 1, 2}) frame.RowPointer(0)[x] = 9;
    for (int x : {4, 5}) frame.RowPointer(0)[x] = 3;
    map.SortByUsage();
    EXPECT_TRUE(map.Sorted());
    EXPECT_EQ(map.FindColor(clRed), 0);
}

// Ten entries, four unused: six remain, most used first; every pixel keeps its colour and the
// transparent index follows its entry.
TEST(GIFColorMap, UsageSortDropsUnusedAndRemaps) {
    TGIFImage image;
    // The pixels are one run per entry of that entry's use count, 22 pixels in all. Sorted by use,
    // the order is 5 (7), 2 (5), 9 (4), 7 (3), 4 (2), 0 (1).
    const int uses[10] = {1, 0, 5, 0, 2, 7, 0, 3, 0, 4};
    std::vector<uint8_t> pixels;
    for (int entry = 0; entry < 10; ++entry) pixels.insert(pixels.end(), static_cast<size_t>(uses[entry]), static_cast<uint8_t>(entry));
    const int width = static_cast<int>(pixels.size());
    TGIFSubImage& frame = AddIndexedFrame(image, width, 1, 0, [&](int x, int) { return pixels[static_cast<size_t>(x)]; });
    for (int i = 0; i < 10; ++i) frame.ColorMap().AppendColor(0x100000 * i + 0x55);
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetTransparentFlag(true);
    control->SetTransparentIndex(7);
    TGIFGraphicControlExtension& transparent = *control;
    frame.Extensions().AddItem(std::move(control));
    // The composited colours are recorded before sorting; comparing them afterwards proves every
    // pixel was remapped to the same colour.
    const std::vector<uint8_t> before = giftest::ModelRGB(image);

    EXPECT_TRUE(frame.ColorMap().SortColors());
    EXPECT_EQ(frame.ColorMap().Count(), 6);
    EXPECT_TRUE(frame.ColorMap().Sorted());
    EXPECT_EQ(giftest::ModelRGB(image), before);
    const int order[6] = {5, 2, 9, 7, 4, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(frame.ColorMap().ColorAt(k), 0x100000 * order[k] + 0x55) << k;
    EXPECT_EQ(transparent.TransparentIndex(), 3);   // entry 7 is now fourth

    // Already in order of use: flagged sorted, nothing moved or dropped.
    TGIFImage ordered;
    // Index 0 is used 3 times, 1 twice and 2 once: already in order, so the sort still reports
    // true and the pixels keep their values.
    TGIFSubImage& same = AddIndexedFrame(ordered, 6, 1, 3, [](int x, int) { return x < 3 ? 0 : x < 5 ? 1 : 2; });
    EXPECT_TRUE(same.ColorMap().SortByUsage());
    EXPECT_EQ(same.ColorMap().Count(), 3);
    EXPECT_TRUE(same.ColorMap().Sorted());
    EXPECT_EQ(same.GetPixelIndex(5, 0), 2);
}

// The global table counts and remaps the frames that draw with it, and only those. Pixels that
// index past the table are not counted and keep their value.
TEST(GIFColorMap, GlobalUsageSortAndPixelsPastTheTable) {
    TGIFImage image;
    for (int i = 0; i < 4; ++i) image.GlobalColorMap().AppendColor(i * 0x40);
    // This frame draws with the global table (no local entries), using index 2 once and index 3
    // for the rest.
    TGIFSubImage& usesGlobal = AddIndexedFrame(image, 4, 1, 0, [](int x, int) { return x == 0 ? 2 : 3; });
    TGIFSubImage& ownTable = AddIndexedFrame(image, 4, 1, 2, [](int, int) { return 1; });
    // Index 200 lies past the 4-entry table, so it is neither counted nor remapped.
    usesGlobal.RowPointer(0)[1] = 200;   // past the table
    EXPECT_TRUE(image.GlobalColorMap().SortColors());
    // Index 3 (used twice) moves to 0 and index 2 (used once) moves to 1, while unused 0 and 1 are
    // dropped. That gives the pixels 1, 200, 0, 0.
    EXPECT_EQ(image.GlobalColorMap().Count(), 2);
    EXPECT_EQ(image.GlobalColorMap().ColorAt(0), 0xC0);
    EXPECT_EQ(std::vector<uint8_t>(usesGlobal.Pixels(), usesGlobal.Pixels() + 4), giftest::Bytes({1, 200, 0, 0}));
    // The frame with its own table is not touched by the global sort.
    EXPECT_EQ(ownTable.GetPixelIndex(0, 0), 1);

    TGIFImage noFrames;
    noFrames.GlobalColorMap().AppendColor(1);
    noFrames.GlobalColorMap().AppendColor(2);
    // With no frames there is nothing to count, so the sort reports false.
    EXPECT_FALSE(noFrames.GlobalColorMap().SortColors());
}
