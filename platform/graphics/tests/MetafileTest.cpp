// Enhanced metafiles: the bytes a recording writes, playback compared with drawing the same calls
// directly, mappings and world transforms, Windows metafiles, damaged input, and TMetafile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "GraphicsTestUtil.h"
#include "MetafileFixtures.h"
#include "graphics/Metafile.h"
#include "testsupport/TestSupport.h"

namespace {

using metafiletest::Placeable;
using metafiletest::Put16;
using metafiletest::Put32;
using metafiletest::RecordScene;
using metafiletest::Scene;
using metafiletest::SquareWindowsMetafile;
using metafiletest::TextMetafileBytes;
using metafiletest::WindowsMetafile;

// Copies four bytes at the offset into a word in host byte order, which matches the metafile's
// little-endian words on a little-endian host; memcpy keeps the read valid at any alignment.
// Nothing is bounds-checked, so the caller must make sure offset + 4 is within the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t offset) {
    uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Bytes as 32-bit words, which read better in a failure message.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    // Any trailing one to three bytes are dropped: a 10-byte vector gives two words.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Asks for the size first with a null buffer, then fills a vector of exactly that size, so the
// result holds the whole metafile, header included.
std::vector<uint8_t> Bits(HENHMETAFILE metafile) {
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(metafile, 0, nullptr));
    GetEnhMetaFileBits(metafile, uint32_t(bytes.size()), bytes.data());
    return bytes;
}

// A 24-bit bitmap filled edge to edge with one colour, white unless another is given, so that the
// pixels a drawing leaves untouched compare equal on both sides.
std::unique_ptr<TBitmap> WhiteBitmap(int width, int height, TColor color = clWhite) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(width, height);
    bitmap->Canvas().Brush().SetColor(color);
    bitmap->Canvas().FillRect(Rect(0, 0, width, height));
    return bitmap;
}

// The first pixel where two bitmaps differ, or "" when they agree.
std::string FirstDifference(TBitmap& a, TBitmap& b) {
    // Pixels are scanned row by row, so the difference reported is the topmost one, and the
    // leftmost within that row.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return "sizes differ";
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Canvas().Pixels(x, y) != b.Canvas().Pixels(x, y))
                return Format("(%d, %d): %06X against %06X", x, y, a.Canvas().Pixels(x, y), b.Canvas().Pixels(x, y));
    return "";
}

}  // namespace

// Records a pen, a rectangle, a line, a triangle and a pixel, then checks every word of the result
// against the expected records and checks that all GDI objects are released afterwards.
TEST(MetafileRecording, WritesTheRecordsAndHeaderTheFormatDefines) {
    int liveBefore = GdiLiveObjectCount();
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetObjectType(dc), OBJ_ENHMETADC);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN old = SelectObject(dc, pen);
    Rectangle(dc, 1, 2, 5, 6);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 3, 0);
    TPoint triangle[3] = {{1, 1}, {4, 1}, {1, 3}};
    Polygon(dc, triangle, 3);
    SetPixel(dc, 6, 7, RGB(1, 2, 3));
    SelectObject(dc, old);
    DeleteObject(pen);
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    ASSERT_NE(metafile, nullptr);
    std::vector<uint8_t> b = Bits(metafile);

    std::vector<uint8_t> expected;
    // Header: type, size, bounds (inclusive pixels), frame (0.01 mm), " EMF", version, bytes,
    // records, handles | reserved, description count and offset, palette entries, device size in
    // pixels and millimetres, pixel format size and offset, OpenGL, device size in micrometres.
    Put32(expected, {1, 108, 0, 0, 6, 7, 0, 0, 185, 212, 0x464D4520, 0x10000, 308, 11, 2, 0, 0, 0, 1920, 1440, 508,
                     381, 0, 0, 0, 508000, 381000});
    // 28 bytes: the 8-byte record head, the handle index, the style, the width as a point of two
    // words, and the colour.
    Put32(expected, {38, 28, 1, 0, 1, 0, 0x0000FF});   // CREATEPEN: index, style, width, colour
    // Index 1 is the pen's slot. Slot 0 of the handle table is reserved, which is why the header
    // counts 2 handles.
    Put32(expected, {37, 12, 1});                      // SELECTOBJECT
    Put32(expected, {43, 24, 1, 2, 5, 6});             // RECTANGLE
    Put32(expected, {27, 16, 0, 0});                   // MOVETOEX
    Put32(expected, {54, 16, 3, 0});                   // LINETO
    // 8 for the record head, 16 for the bounds, 4 for the count and 12 for three points of two
    // 16-bit values each: 40. The bounds (1, 1)-(4, 3) are the triangle's extremes.
    Put32(expected, {86, 40, 1, 1, 4, 3, 3});          // POLYGON16: bounds, count, 16-bit points
    Put16(expected, {1, 1, 4, 1, 1, 3});
    // RGB(1, 2, 3) is stored with red in the low byte, which gives 0x030201.
    Put32(expected, {15, 20, 6, 7, 0x030201});         // SETPIXELV
    Put32(expected, {37, 12, 0x80000007});             // SELECTOBJECT of the stock black pen
    Put32(expected, {40, 12, 1});                      // DELETEOBJECT
    // The final 20 is the size of this record again. It appears in the last word so that the end
    // record can be found from the end of the file.
    Put32(expected, {14, 20, 0, 16, 20});              // EOF
    // The frame comes from the bounds at the header's device scale: 508 mm over 1920 pixels is
    // 26.46 hundredths of a millimetre per pixel, so 7 columns give 185 and 8 rows give 212. The
    // 308 bytes are the 108-byte header plus 200 bytes in ten records, 11 records in all.
    EXPECT_EQ(Words(b), Words(expected));

    ENHMETAHEADER header;
    ASSERT_EQ(GetEnhMetaFileHeader(metafile, sizeof(header), &header), sizeof(header));
    // The header's byte count must equal what the two-step copy returned.
    EXPECT_EQ(header.nBytes, b.size());
    EXPECT_EQ(header.rclBounds, Rect(0, 0, 6, 7));
    EXPECT_TRUE(DeleteEnhMetaFile(metafile));
    // The count only returns to its starting value when both the pen and the metafile have been
    // released.
    EXPECT_EQ(GdiLiveObjectCount(), liveBefore);
}

TEST(MetafileRecording, BlitsCarryTheSourcePixelsAsABitmap) {
    // A 3 x 2 source with two known pixels, so that the position of each pixel in the copied
    // bitmap can be checked.
    gtest_graphics::Surface source(3, 2, 24);
    source.Set(0, 0, RGB(10, 20, 30));
    source.Set(2, 1, RGB(200, 100, 50));
    HDC dc = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    BitBlt(dc, 5, 6, 3, 2, source.dc, 0, 0, SRCCOPY);
    StretchBlt(dc, 0, 0, 6, 4, source.dc, 0, 0, 3, 2, SRCCOPY);
    PatBlt(dc, 1, 1, 2, 2, PATCOPY);
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    std::vector<uint8_t> b = Bits(metafile);

    // BITBLT: bounds, target, operation, source origin, transform, background, usage, then the
    // BITMAPINFO and the bits at their offsets (24-bit, bottom-up, rows padded to 4 bytes).
    size_t at = 108;
    ASSERT_EQ(U32(b, at), 76u);
    // 100 bytes of fixed fields, a 40-byte BITMAPINFOHEADER, and 24 bytes of bits: 3 pixels of 3
    // bytes make 9 bytes, padded to 12, times 2 rows.
    EXPECT_EQ(U32(b, at + 4), 100u + 40 + 24);
    EXPECT_EQ(U32(b, at + 8), 5u);    // bounds
    // The bounds are inclusive, so the bottom is 6 + 2 - 1 = 7.
    EXPECT_EQ(U32(b, at + 20), 6u + 1);
    EXPECT_EQ(U32(b, at + 40), SRCCOPY);
    EXPECT_EQ(U32(b, at + 84), 100u);   // offBmiSrc
    EXPECT_EQ(U32(b, at + 88), 40u);
    EXPECT_EQ(U32(b, at + 92), 140u);   // offBitsSrc
    EXPECT_EQ(U32(b, at + 96), 24u);
    EXPECT_EQ(U32(b, at + 104), 3u);    // biWidth
    EXPECT_EQ(U32(b, at + 108), 2u);    // biHeight
    // The bits begin 140 bytes into the record. In a bottom-up DIB, source row 1 comes first and
    // pixel 2 occupies bytes 6 to 8 as blue, green, red.
    const uint8_t* bottomRow = b.data() + at + 140;   // the last row comes first
    EXPECT_EQ(bottomRow[6], 50);
    EXPECT_EQ(bottomRow[7], 100);
    EXPECT_EQ(bottomRow[8], 200);
    // Row 0 starts one padded row later, at byte 140 + 12, and its first byte is the blue of
    // RGB(10, 20, 30).
    EXPECT_EQ(b[at + 140 + 12], 30);      // top row, first pixel: blue, green, red
    // Steps to the next record using this record's size word, the same walk FindRecord uses.
    at += U32(b, at + 4);
    EXPECT_EQ(U32(b, at), 77u);           // STRETCHBLT with the source size after the fixed part
    // The source width and height, 3 and 2, follow the 100 bytes that the STRETCHBLT record shares
    // with BITBLT.
    EXPECT_EQ(U32(b, at + 100), 3u);
    EXPECT_EQ(U32(b, at + 104), 2u);
    at += U32(b, at + 4);
    EXPECT_EQ(U32(b, at), 76u);           // a pattern blit has no bitmap
    // With no bitmap the record is just its 100 fixed bytes and the bits size is 0.
    EXPECT_EQ(U32(b, at + 4), 100u);
    EXPECT_EQ(U32(b, at + 40), PATCOPY);
    EXPECT_EQ(U32(b, at + 96), 0u);
    DeleteEnhMetaFile(metafile);
}

TEST(MetafilePlayback, PlaysBackWhatTheCanvasDrawsDirectly) {
    int liveBefore = GdiLiveObjectCount();
    // At scale 1 the scene is 24 x 16, which the width and height checks below rely on.
    auto recordedOwner = RecordScene();
    TMetafile& recorded = *recordedOwner;
    ASSERT_FALSE(recorded.Empty());
    EXPECT_EQ(recorded.Width(), 24);
    EXPECT_EQ(recorded.Height(), 16);

    // Through the bytes, as a file would go.
    TMemoryStream stream;
    // Saving and rewinding the stream before loading is what makes this a real byte round trip;
    // Equals then compares the loaded metafile with the recording.
    recorded.SaveToStream(stream);
    stream.SetPosition(0);
    TMetafile loaded;
    loaded.LoadFromStream(stream);
    EXPECT_TRUE(loaded.Enhanced());
    EXPECT_TRUE(loaded.Equals(recorded));

    auto direct = WhiteBitmap(24, 16);
    Scene(direct->Canvas());
    auto played = WhiteBitmap(24, 16);
    // Drawn at its own size, the played metafile has to match the scene drawn straight onto a
    // canvas, pixel for pixel.
    played->Canvas().Draw(0, 0, loaded);
    EXPECT_EQ(FirstDifference(*played, *direct), "");
    played.reset();
    direct.reset();
    loaded.Clear();
    recorded.Clear();
    // Both bitmaps and both metafiles are released first, so any handle still open from recording,
    // loading or playing would show up here.
    EXPECT_EQ(GdiLiveObjectCount(), liveBefore);
}

TEST(MetafilePlayback, ScalesTheFrameOntoTheTargetRectangle) {
    TMetafile metafile;
    {
        // The canvas writes into the metafile when it is destroyed, which is why it lives in its
        // own block ahead of the playback.
        TMetafileCanvas canvas(metafile, nullptr);
        canvas.Brush().SetColor(clYellow);
        canvas.FillRect(Rect(0, 0, 10, 8));
        canvas.Pen().SetStyle(TPenStyle::psClear);
        canvas.Brush().SetColor(clRed);
        canvas.Rectangle(2, 2, 6, 5);
        canvas.Polygon({Point(6, 0), Point(10, 0), Point(10, 4)});
    }
    // Twice the size at an offset: the same as the doubled drawing.
    auto played = WhiteBitmap(25, 20);
    // The 10 x 8 frame goes onto a 20 x 16 rectangle at (3, 2), so x becomes 3 + 2x and y becomes
    // 2 + 2y. For example, the rectangle (2, 2)-(6, 5) lands at (7, 6)-(15, 12), which is what the
    // direct drawing below uses.
    played->Canvas().StretchDraw(Rect(3, 2, 23, 18), metafile);
    auto direct = WhiteBitmap(25, 20);
    TCanvas& c = direct->Canvas();
    c.Brush().SetColor(clYellow);
    c.FillRect(Rect(3, 2, 23, 18));
    c.Pen().SetStyle(TPenStyle::psClear);
    c.Brush().SetColor(clRed);
    c.Rectangle(7, 6, 15, 12);
    c.Polygon({Point(15, 2), Point(23, 2), Point(23, 10)});
    EXPECT_EQ(FirstDifference(*played, *direct), "");
}

TEST(MetafilePlayback, StretchedBitmapsComeBackPixelForPixel) {
    auto picture = WhiteBitmap(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) picture->Canvas().SetPixels(x, y, TColor(RGB(uint8_t(60 * x), uint8_t(100 * y), 77)));
    TMetafile metafile;
    {
        TMetafileCanvas canvas(metafile, nullptr);
        canvas.StretchDraw(Rect(0, 0, 11, 7), *picture);
        canvas.Draw(12, 0, *picture);
    }
    // Enumerating with a null context only visits the records; the callback collects the blit
    // types in order and returns 1 so that enumeration continues.
    HENHMETAFILE handle = metafile.Handle();
    std::vector<uint32_t> types;
    EnumEnhMetaFile(
        nullptr, handle,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, void* data) {
            if (record->iType == EMR_STRETCHBLT || record->iType == EMR_BITBLT)
                static_cast<std::vector<uint32_t>*>(data)->push_back(record->iType);
            return 1;
        },
        &types, nullptr);
    // StretchDraw records a STRETCHBLT and Draw records a BITBLT, in the order they were called.
    EXPECT_EQ(types, (std::vector<uint32_t>{EMR_STRETCHBLT, EMR_BITBLT}));

    // 16 pixels wide because the plain Draw at x = 12 covers four more columns.
    auto played = WhiteBitmap(16, 7);
    played->Canvas().Draw(0, 0, metafile);
    auto direct = WhiteBitmap(16, 7);
    direct->Canvas().StretchDraw(Rect(0, 0, 11, 7), *picture);
    direct->Canvas().Draw(12, 0, *picture);
    EXPECT_EQ(FirstDifference(*played, *direct), "");
}

TEST(MetafilePlayback, TransparentBitmapsKeepTheirHoles) {
    auto picture = WhiteBitmap(4, 4, clLime);
    picture->Canvas().SetPixels(0, 3, clFuchsia);   // the bottom-left pixel names the transparent colour
    picture->Canvas().SetPixels(2, 1, clFuchsia);
    // With transparency on, every fuchsia pixel becomes a hole, including the one at (2, 1).
    picture->SetTransparent(true);
    TMetafile metafile;
    metafile.SetWidth(8);
    metafile.SetHeight(8);
    {
        TMetafileCanvas canvas(metafile, nullptr);
        canvas.StretchDraw(Rect(0, 0, 8, 8), *picture);
    }
    EXPECT_EQ(metafile.Width(), 8);
    auto played = WhiteBitmap(8, 8, clNavy);
    played->Canvas().Draw(0, 0, metafile);
    auto direct = WhiteBitmap(8, 8, clNavy);
    direct->Canvas().StretchDraw(Rect(0, 0, 8, 8), *picture);
    EXPECT_EQ(FirstDifference(*played, *direct), "");
    // The hole at (2, 1), doubled, covers (4, 2)-(5, 3), so the navy beneath shows through after
    // playback.
    EXPECT_EQ(played->Canvas().Pixels(4, 2), clNavy);
}

TEST(MetafileMapping, MappingModesAndWorldTransformsPlaceShapes) {
    // Each case draws through a mapping and must give the pixels of the plain drawing.
    struct Case {
        const char* name;
        std::function<void(HDC)> setup;
        TRect logical;
        TRect device;
    };
    // x' = 2x + 5 and y' = 2y + 3, so the 4 x 4 logical square covers device (5, 3)-(13, 11).
    XFORM shift{2, 0, 0, 2, 5, 3};
    const Case cases[] = {
        {"anisotropic", [](HDC dc) {
             // A window of 1000 onto a viewport of 100 divides by 10: (1000, 500) becomes (100,
             // 50).
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExtEx(dc, 1000, 1000, nullptr);
             SetViewportExtEx(dc, 100, 100, nullptr);
         }, Rect(0, 0, 1000, 500), Rect(0, 0, 100, 50)},
        {"origins", [](HDC dc) {
             // device = logical - window origin + viewport origin: (20, 20) becomes (20 + 10 + 3,
             // 20 - 5 + 4) = (33, 19).
             SetWindowOrgEx(dc, -10, 5, nullptr);
             SetViewportOrgEx(dc, 3, 4, nullptr);
         }, Rect(0, 0, 20, 20), Rect(13, -1, 33, 19)},
        {"lometric", [](HDC dc) { SetMapMode(dc, MM_LOMETRIC); }, Rect(0, -254, 508, -508), Rect(0, 96, 192, 192)},
        {"isotropic", [](HDC dc) {
             // Isotropic mode keeps the aspect ratio by using the smaller of the two scales, 50 /
             // 100, on both axes: (90, 50) becomes (45, 25).
             SetMapMode(dc, MM_ISOTROPIC);
             SetWindowExtEx(dc, 100, 100, nullptr);
             SetViewportExtEx(dc, 50, 80, nullptr);
         }, Rect(10, 10, 90, 50), Rect(5, 5, 45, 25)},
        {"world", [&](HDC dc) { SetWorldTransform(dc, &shift); }, Rect(0, 0, 4, 4), Rect(5, 3, 13, 11)},
    };
    // Each case is checked three ways: a corner mapped to the device and back, a mapped drawing
    // against a plain one, and a recorded drawing played back against the plain one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lometric case takes 254 units of 0.1 mm, one inch, to 96 pixels with y pointing up,
        // which is where -254 becomes 96 and 508 becomes 192.
        gtest_graphics::Surface mapped(200, 200, 24), plain(200, 200, 24);
        for (HDC dc : {mapped.dc, plain.dc}) {
            PatBlt(dc, 0, 0, 200, 200, WHITENESS);
            SelectObject(dc, GetStockBrush(GRAY_BRUSH));
        }
        c.setup(mapped.dc);
        TPoint corner{c.logical.Right, c.logical.Bottom};
        LPtoDP(mapped.dc, &corner, 1);
        EXPECT_EQ(corner, (TPoint{c.device.Right, c.device.Bottom}));
        DPtoLP(mapped.dc, &corner, 1);
        EXPECT_EQ(corner, (TPoint{c.logical.Right, c.logical.Bottom}));
        Rectangle(mapped.dc, c.logical.Left, c.logical.Top, c.logical.Right, c.logical.Bottom);
        Rectangle(plain.dc, c.device.Left, c.device.Top, c.device.Right, c.device.Bottom);
        // A 200-pixel row at 24 bits is 600 bytes, already a multiple of 4, so the 200 rows are
        // compared as one contiguous block.
        EXPECT_EQ(std::memcmp(mapped.bits, plain.bits, size_t(600) * 200), 0);

        // Recorded with the same mapping and played at the frame's size, the pixels agree too.
        HDC recording = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
        c.setup(recording);
        SelectObject(recording, GetStockBrush(GRAY_BRUSH));
        Rectangle(recording, c.logical.Left, c.logical.Top, c.logical.Right, c.logical.Bottom);
        HENHMETAFILE metafile = CloseEnhMetaFile(recording);
        ENHMETAHEADER header;
        GetEnhMetaFileHeader(metafile, sizeof(header), &header);
        TRect bounds = header.rclBounds;
        // The header's bounds are inclusive, one pixel short of the exclusive rectangle the plain
        // drawing used.
        EXPECT_EQ(bounds, Rect(c.device.Left, c.device.Top, c.device.Right - 1, c.device.Bottom - 1));
        gtest_graphics::Surface replay(200, 200, 24);
        PatBlt(replay.dc, 0, 0, 200, 200, WHITENESS);
        // Adding one turns the inclusive bounds back into an exclusive rectangle, so playback
        // draws at scale 1 in the same place.
        TRect target{bounds.Left, bounds.Top, bounds.Right + 1, bounds.Bottom + 1};
        EXPECT_TRUE(PlayEnhMetaFile(replay.dc, metafile, &target));
        // Playback must return the context to its own mapping mode afterwards.
        EXPECT_EQ(GetMapMode(replay.dc), MM_TEXT);
        EXPECT_EQ(std::memcmp(replay.bits, plain.bits, size_t(600) * 200), 0);
        DeleteEnhMetaFile(metafile);
    }
}

TEST(MetafileMapping, TurnedShapesAndSavedStates) {
    gtest_graphics::Surface turned(20, 20, 24), plain(20, 20, 24);
    for (HDC dc : {turned.dc, plain.dc}) {
        PatBlt(dc, 0, 0, 20, 20, WHITENESS);
        SelectObject(dc, GetStockBrush(BLACK_BRUSH));
        SelectObject(dc, GetStockPen(NULL_PEN));
    }
    // A quarter turn about the origin, then a shift: (x, y) -> (15 - y, x + 2).
    XFORM quarter{0, 1, -1, 0, 15, 2};
    // The save comes before the transform and the fill mode are set, so the restore below has to
    // undo both.
    int level = SaveDC(turned.dc);
    ASSERT_TRUE(SetWorldTransform(turned.dc, &quarter));
    SetPolyFillMode(turned.dc, WINDING);
    TPoint shape[4] = {{1, 1}, {9, 1}, {9, 4}, {1, 6}};
    Polygon(turned.dc, shape, 4);
    TPoint rotated[4] = {{14, 3}, {14, 11}, {11, 11}, {9, 3}};
    Polygon(plain.dc, rotated, 4);
    // 20 pixels at 3 bytes is 60 bytes a row, a multiple of 4, so the whole surface is one block.
    EXPECT_EQ(std::memcmp(turned.bits, plain.bits, size_t(60) * 20), 0);
    ASSERT_TRUE(RestoreDC(turned.dc, level));
    XFORM now;
    GetWorldTransform(turned.dc, &now);
    EXPECT_TRUE(now.Identity());
    EXPECT_EQ(GetPolyFillMode(turned.dc), ALTERNATE);
    // The one saved level was taken off the stack by the restore above.
    EXPECT_FALSE(RestoreDC(turned.dc, -1));   // nothing saved any more

    // A self-crossing outline: WINDING fills the middle that ALTERNATE leaves open.
    TPoint star[5] = {{10, 0}, {16, 19}, {0, 7}, {19, 7}, {3, 19}};
    // The pentagon at the star's centre is crossed twice, so ALTERNATE leaves it white while
    // WINDING fills it; (10, 3) lies in a single arm and is filled in both modes.
    for (int mode : {ALTERNATE, WINDING}) {
        PatBlt(plain.dc, 0, 0, 20, 20, WHITENESS);
        SetPolyFillMode(plain.dc, mode);
        Polygon(plain.dc, star, 5);
        EXPECT_EQ(plain.Get(10, 10), mode == WINDING ? RGB(0, 0, 0) : RGB(255, 255, 255));
        EXPECT_EQ(plain.Get(10, 3), RGB(0, 0, 0));
    }
}

TEST(MetafileEnumeration, ThePlayingContextKeepsTheMetafilesState) {
    HDC recording = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    SetMapMode(recording, MM_ANISOTROPIC);
    SetWindowExtEx(recording, 1000, 1000, nullptr);
    SetViewportExtEx(recording, 100, 100, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
    SelectObject(recording, brush);
    Rectangle(recording, 0, 0, 1000, 500);
    SelectObject(recording, GetStockBrush(WHITE_BRUSH));
    DeleteObject(brush);
    // The brush is deleted only after it has been deselected, so the metafile ends with the brush
    // released.
    HENHMETAFILE metafile = CloseEnhMetaFile(recording);

    gtest_graphics::Surface surface(100, 50, 24);
    // Counted after the metafile and surface exist, so only objects created by playback affect the
    // check at the end.
    int liveBefore = GdiLiveObjectCount();
    struct State {
        std::vector<TPoint> corners;
        int brushChecks = 0;
    } state;
    TRect rect{0, 0, 100, 50};
    EnumEnhMetaFile(
        surface.dc, metafile,
        [](HDC dc, HANDLETABLE* table, const ENHMETARECORD* record, int objectCount, void* data) {
            auto& s = *static_cast<State*>(data);
            // The record is played before anything is inspected, so the checks see the state that
            // the rectangle itself was drawn with.
            PlayEnhMetaFileRecord(dc, table, record, objectCount);
            if (record->iType == EMR_RECTANGLE) {
                // The recorded mapping composed with the playback's fit of the frame onto 100 x 50
                // must take the logical corner (1000, 500) to the rectangle's corner.
                TPoint corner{1000, 500};
                LPtoDP(dc, &corner, 1);
                s.corners.push_back(corner);
                // Two handle slots: the reserved slot 0 and the brush at index 1.
                EXPECT_EQ(objectCount, 2);
                EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), table->objectHandle[1]);
                EXPECT_EQ(GetObjectType(table->objectHandle[1]), OBJ_BRUSH);
                ++s.brushChecks;
            }
            return 1;
        },
        &state, &rect);
    EXPECT_EQ(state.corners, (std::vector<TPoint>{{100, 50}}));
    EXPECT_EQ(state.brushChecks, 1);
    EXPECT_EQ(surface.Get(50, 25), RGB(0, 128, 0));
    EXPECT_EQ(GetMapMode(surface.dc), MM_TEXT);
    // After enumeration the surface's own brush is selected again, not the one the metafile
    // selected last.
    EXPECT_EQ(GetCurrentObject(surface.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GdiLiveObjectCount(), liveBefore);   // the playback's objects are gone
    DeleteEnhMetaFile(metafile);
}

namespace {

// Checks sample points of SquareWindowsMetafile scaled by the given factor: inside the square,
// just inside and just outside its edges, on the line, and in the background.
void ExpectSquare(TBitmap& bitmap, int scale) {
    TCanvas& c = bitmap.Canvas();
    EXPECT_EQ(c.Pixels(10 * scale, 10 * scale), clRed);
    // Without a pen the fill stops a pixel short of the right and bottom edges.
    EXPECT_EQ(c.Pixels(60 * scale - 2, 60 * scale - 2), clRed);
    EXPECT_EQ(c.Pixels(60 * scale - 1, 30 * scale), clAqua);
    EXPECT_EQ(c.Pixels(10 * scale - 1, 30 * scale), clAqua);
    EXPECT_EQ(c.Pixels(50 * scale, 80 * scale), clBlue);
    EXPECT_EQ(c.Pixels(100 * scale - 2, 100 * scale - 2), clAqua);
}

}  // namespace

TEST(WindowsMetafile, PlaceableAndPlainFilesLoadAndPlay) {
    int liveBefore = GdiLiveObjectCount();
    {
        testsupport::TempDir dir;
        std::vector<uint8_t> wmf = SquareWindowsMetafile();
        // At 96 pixels per inch, 48 units per inch makes each unit two pixels, so the 100-unit
        // window becomes 200 pixels.
        std::vector<uint8_t> placeable = Placeable(wmf, 100, 100, 48);   // 48 units per inch: twice the size
        gtest_graphics::WriteFile(dir.File("square.wmf"), placeable);

        TPicture picture;
        picture.LoadFromFile(dir.File("square.wmf"));
        auto* metafile = dynamic_cast<TMetafile*>(picture.Graphic());
        ASSERT_NE(metafile, nullptr);
        EXPECT_FALSE(metafile->Enhanced());
        EXPECT_EQ(metafile->Width(), 200);
        EXPECT_EQ(metafile->Height(), 200);
        // 100 units at 48 per inch are 2.0833 inches, or 52.91 mm, which comes to 5291 in
        // hundredths of a millimetre.
        EXPECT_EQ(metafile->MMWidth(), 5291);
        auto played = WhiteBitmap(200, 200);
        played->Canvas().Draw(0, 0, *metafile);
        ExpectSquare(*played, 2);
        played->SaveToFile(dir.File("square.bmp"));
        testsupport::KeepArtifact(dir.File("square.bmp"), "metafile-square.bmp");

        // Saved as it was loaded; saved enhanced after SetEnhanced, and that reloads to the same picture.
        TMemoryStream saved;
        metafile->SaveToStream(saved);
        // A metafile loaded from the Windows form and not changed is saved back byte for byte.
        EXPECT_EQ(std::vector<uint8_t>(saved.Memory(), saved.Memory() + saved.Size()), placeable);
        metafile->SetEnhanced(true);
        TMemoryStream enhanced;
        metafile->SaveToStream(enhanced);
        enhanced.SetPosition(0);
        TMetafile reloaded;
        reloaded.LoadFromStream(enhanced);
        EXPECT_TRUE(reloaded.Enhanced());
        auto replayed = WhiteBitmap(200, 200);
        replayed->Canvas().Draw(0, 0, reloaded);
        // The enhanced form has to play back exactly like the Windows form it came from.
        EXPECT_EQ(FirstDifference(*replayed, *played), "");

        // The picture size given with the records becomes the frame.
    METAFILEPICT size{MM_ANISOTROPIC, 5000, 2500};
    // The picture's size in hundredths of a millimetre becomes the frame directly, unscaled.
    HENHMETAFILE sized = SetWinMetaFileBits(uint32_t(wmf.size()), wmf.data(), nullptr, &size);
    ASSERT_NE(sized, nullptr);
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(sized, sizeof(header), &header);
    EXPECT_EQ(header.rclFrame, Rect(0, 0, 5000, 2500));
    DeleteEnhMetaFile(sized);

    // Without the placeable header the units are pixels.
        TReadOnlyMemoryStream plain(wmf.data(), int64_t(wmf.size()));
        TMetafile plainMetafile;
        plainMetafile.LoadFromStream(plain);
        EXPECT_FALSE(plainMetafile.Enhanced());
        auto plainBitmap = WhiteBitmap(100, 100);
        // Without the placeable header the 100-unit window plays back at 100 pixels.
        EXPECT_EQ(plainMetafile.Width(), 100);
        plainBitmap->Canvas().Draw(0, 0, plainMetafile);
        ExpectSquare(*plainBitmap, 1);

        // ImageMagick reads the same file. Its edges are anti-aliased: every pixel it paints in a pure
        // colour, with neighbours of that colour too, must be ours.
        if (testsupport::HaveTool("convert")) {
            std::string out = dir.File("square.ppm");
            // A density of 96 gives the 200-pixel size that the placeable header implies.
            if (testsupport::RunCommand("convert -density 96 " + dir.File("square.wmf") + " -flatten -depth 8 " + out) == 0) {
                gtest_graphics::Pixmap p = gtest_graphics::ReadPPM(out);
                ASSERT_EQ(p.width, 200);
                ASSERT_EQ(p.height, 200);
                int compared = 0, differing = 0;
                // Starting at 1 and stopping at 198 keeps every 3 x 3 neighbourhood inside the
                // image.
                for (int y = 1; y < 199; ++y)
                    for (int x = 1; x < 199; ++x) {
                        COLORREF c = p.At(x, y);
                        bool inside = true;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) inside = inside && p.At(x + dx, y + dy) == c;
                        if (!inside) continue;
                        ++compared;
                        // The comparison is against the playback of the placeable file at scale 2,
                        // the same bytes ImageMagick was given.
                        if (COLORREF(played->Canvas().Pixels(x, y)) != c) ++differing;
                    }
                // More than 36000 of the 40000 pixels must qualify, so that the comparison covers
                // most of the picture and not just a few flat areas.
                EXPECT_GT(compared, 200 * 200 * 9 / 10);
                EXPECT_EQ(differing, 0);
            }
        }
        testsupport::KeepArtifact(dir.File("square.wmf"), "metafile-square.wmf");
    }
    EXPECT_EQ(GdiLiveObjectCount(), liveBefore);
}

namespace {

std::vector<uint8_t> RecordedBytes() {
    // The bytes are copied out before the temporary metafile is destroyed at the end of the
    // statement.
    return Bits(RecordScene()->Handle());
}

// Offset of the first record of a type in a well-formed metafile.
size_t FindRecord(const std::vector<uint8_t>& b, uint32_t type) {
    // The walk moves by each record's size word, so a size of 0 would never advance. A result of 0
    // means the type was not found, since the header sits at offset 0.
    for (size_t at = 0; at + 8 <= b.size(); at += U32(b, at + 4))
        if (U32(b, at) == type) return at;
    return 0;
}

// Writes in host byte order at the offset, without bounds checking, the counterpart of U32.
void Set32(std::vector<uint8_t>& b, size_t offset, uint32_t value) { std::memcpy(b.data() + offset, &value, 4); }

}  // namespace

TEST(MetafileDamage, BrokenFilesRaiseAndLeaveTheMetafileAsItWas) {
    const std::vector<uint8_t> good = RecordedBytes();
    // Offset 0 doubles as the not-found result, and no rectangle can sit on the header.
    const size_t rect = FindRecord(good, EMR_RECTANGLE);
    ASSERT_NE(rect, 0u);
    const std::vector<uint8_t> wmf = SquareWindowsMetafile();
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool windows;
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, false},
        {"garbage", [](std::vector<uint8_t>& b) { b.assign(300, 0x5A); }, false},
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, false},
        {"no EOF", [](std::vector<uint8_t>& b) {
             // 20 bytes is the end record. Rewriting the byte count at offset 48 to match keeps
             // the missing end record as the only fault.
             b.resize(b.size() - 20);
             Set32(b, 48, uint32_t(b.size()));
         }, false},
        {"total beyond the data", [](std::vector<uint8_t>& b) { Set32(b, 48, uint32_t(b.size() + 4)); }, false},
        {"record size 0", [&](std::vector<uint8_t>& b) { Set32(b, rect + 4, 0); }, false},
        {"record size not a multiple of 4", [&](std::vector<uint8_t>& b) { Set32(b, rect + 4, 26); }, false},
        {"record past the end", [&](std::vector<uint8_t>& b) { Set32(b, rect + 4, 0x7FFFFFF0); }, false},
        {"header size past the end", [](std::vector<uint8_t>& b) { Set32(b, 4, 0x10000); }, false},
        {"second header", [&](std::vector<uint8_t>& b) { Set32(b, rect, EMR_HEADER); }, false},
        {"windows record past the end", [](std::vector<uint8_t>& b) { Set32(b, 18, 0x40000000); }, true},
        {"windows record of 2 words", [](std::vector<uint8_t>& b) { Set32(b, 18, 2); }, true},
        {"windows header size", [](std::vector<uint8_t>& b) { b[2] = 10; }, true},
        {"placeable without units", [](std::vector<uint8_t>& b) { b = Placeable(b, 100, 100, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.windows ? wmf : good;
        c.damage(bytes);
        // Each case loads into a metafile that already holds the scene, so a refused load can be
        // seen to leave the handle and the 24-pixel width unchanged.
        auto owner = RecordScene();
        TMetafile& metafile = *owner;
        HENHMETAFILE before = metafile.Handle();
        TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
        EXPECT_THROW(metafile.LoadFromStream(stream), EInvalidGraphic);
        EXPECT_EQ(metafile.Handle(), before);
        EXPECT_EQ(metafile.Width(), 24);
        if (!c.windows) {
            // For the enhanced cases the system-level loader has to refuse the same bytes.
            EXPECT_EQ(SetEnhMetaFileBits(uint32_t(bytes.size()), bytes.data()), nullptr);
        }
    }
}

TEST(MetafileDamage, DamagedRecordsAreSkippedWhenPlayed) {
    // Well-formed records whose contents lie: each is skipped, the rest still draws.
    const std::vector<uint8_t> good = RecordedBytes();
    struct Case {
        const char* name;
        uint32_t type;
        std::function<void(std::vector<uint8_t>&, size_t)> damage;
    };
    const Case cases[] = {
        {"polygon count beyond the record", EMR_POLYGON16, [](auto& b, size_t at) { Set32(b, at + 24, 0xFFFFFFFF); }},
        {"polygon count of 2^30", EMR_POLYGON16, [](auto& b, size_t at) { Set32(b, at + 24, 0x40000000); }},
        {"object index beyond the table", EMR_SELECTOBJECT, [](auto& b, size_t at) { Set32(b, at + 8, 5000); }},
        {"pen made at index 0", EMR_CREATEPEN, [](auto& b, size_t at) { Set32(b, at + 8, 0); }},
        {"bitmap offset beyond the record", EMR_BITBLT, [](auto& b, size_t at) { Set32(b, at + 92, 0xFFFFFFF0); }},
        {"bitmap header too wide", EMR_BITBLT, [](auto& b, size_t at) { Set32(b, at + 96, 8); }},
        {"record shorter than its fields", EMR_RECTANGLE, [](auto& b, size_t at) { Set32(b, at, EMR_ROUNDRECT); }},
        {"restore below the playback", EMR_SETBKMODE, [](auto& b, size_t at) {
             Set32(b, at, EMR_RESTOREDC);
             Set32(b, at + 8, uint32_t(-1));
         }},
    };
    // A metafile with a blit in it, to damage its bitmap.
    TMetafile withBlit;
    {
        auto picture = WhiteBitmap(3, 3, clRed);
        TMetafileCanvas canvas(withBlit, nullptr);
        Scene(canvas);
        canvas.Draw(20, 12, *picture);
    }
    const std::vector<uint8_t> blit = Bits(withBlit.Handle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the blit cases need the version with a bitmap.
        std::vector<uint8_t> bytes = c.type == EMR_BITBLT ? blit : good;
        size_t at = FindRecord(bytes, c.type);
        // A later blit is the Draw of the 3 x 3 picture, which comes last in the recording.
        if (c.type == EMR_BITBLT) {   // the last blit, the picture's
            for (size_t next = at; next + 8 <= bytes.size(); next += U32(bytes, next + 4))
                if (U32(bytes, next) == EMR_BITBLT) at = next;
        }
        ASSERT_NE(at, 0u);
        c.damage(bytes, at);
        // Every case still loads: the record framing is intact, and the damage only shows when a
        // record is played.
        HENHMETAFILE metafile = SetEnhMetaFileBits(uint32_t(bytes.size()), bytes.data());
        ASSERT_NE(metafile, nullptr);
        int liveBefore = GdiLiveObjectCount();
        auto bitmap = WhiteBitmap(24, 16);
        TRect rect{0, 0, 24, 16};
        HDC dc = bitmap->Canvas().Handle();
        HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN), brush = GetCurrentObject(dc, OBJ_BRUSH);
        // The save comes before playback, so the restore afterwards shows that playback left the
        // save stack as it found it.
        int level = SaveDC(dc);
        EXPECT_TRUE(PlayEnhMetaFile(dc, metafile, &rect));
        EXPECT_EQ(bitmap->Canvas().Pixels(23, 0), clYellow);   // the background still came
        // The context comes back as it was.
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
        EXPECT_TRUE(RestoreDC(dc, level));
        // Nothing remains saved below the level just restored.
        EXPECT_FALSE(RestoreDC(dc, -1));
        bitmap.reset();
        // Counted before the bitmap existed, so the bitmap and all objects created during playback
        // must be gone.
        EXPECT_EQ(GdiLiveObjectCount(), liveBefore);
        DeleteEnhMetaFile(metafile);
    }
}

namespace {

// An ALPHABLEND record over (x, y, w, h) of a source bitmap of the given 24- or 32-bit pixels
// (0xAARRGGBB, one row) with the blend function's constant alpha and per-pixel flag.
std::vector<uint8_t> AlphaBlendRecord(int x, int y, int w, int h, const std::vector<uint32_t>& pixels, int bitCount,
                                      uint8_t constant, bool perPixel) {
    // Words follow the 8-byte record head: inclusive bounds, destination, blend function, source
    // origin, source transform, background and usage, then the bitmap's offsets and sizes and the
    // source size.
    std::vector<uint32_t> words(25, 0);
    words[0] = uint32_t(x), words[1] = uint32_t(y), words[2] = uint32_t(x + w - 1), words[3] = uint32_t(y + h - 1);
    words[4] = uint32_t(x), words[5] = uint32_t(y), words[6] = uint32_t(w), words[7] = uint32_t(h);
    // Byte 2 of the word is the constant alpha; bit 24 is the per-pixel alpha flag.
    words[8] = uint32_t(constant) << 16 | (perPixel ? 1u << 24 : 0u);   // op, flags, constant, format
    // 0x3F800000 is the float 1.0, used for the transform's two diagonal entries.
    words[11] = 0x3F800000, words[14] = 0x3F800000;                     // identity source transform
    // Each row is padded to 4 bytes: one 24-bit pixel takes 3 bytes and pads to 4, two 32-bit
    // pixels take 8.
    const int width = int(pixels.size()), stride = (width * bitCount / 8 + 3) / 4 * 4;
    // The bitmap header sits at 108 (8 + 25 words) and the bits at 148 (108 + 40).
    words[19] = 108, words[20] = 40, words[21] = 148, words[22] = uint32_t(stride);
    words[23] = uint32_t(width), words[24] = 1;
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    put(114);
    // The record size is 148 plus one padded row.
    put(uint32_t(148 + stride));
    for (uint32_t word : words) put(word);
    // A one-row header, with planes 1 in the low half of its fourth word and the bit count in the
    // high half.
    const uint32_t header[10] = {40, uint32_t(width), 1, 1u | uint32_t(bitCount) << 16, 0, 0, 0, 0, 0, 0};
    for (uint32_t word : header) put(word);
    std::vector<uint8_t> row(size_t(stride), 0);
    for (int i = 0; i < width; ++i)
        for (int k = 0; k < bitCount / 8; ++k) row[size_t(i * bitCount / 8 + k)] = uint8_t(pixels[size_t(i)] >> (8 * k));
    out.insert(out.end(), row.begin(), row.end());
    return out;
}

}  // namespace

// An ALPHABLEND record is drawn when played: blended by the constant alpha alone, or by each
// pixel's alpha as premultiplied colour.
TEST(MetafilePlayback, AlphaBlendRecordsBlendTheirBitmap) {
    // Each case adds one ALPHABLEND record to the scene and samples a single pixel of the
    // playback.
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        int x, y;
        uint32_t expected;   // 0xBBGGRR
    };
    const Case cases[] = {
        // Blue at 128 over the yellow background: red and green about half, blue about half.
        {"constant", AlphaBlendRecord(16, 0, 8, 4, {0x0000FF}, 24, 128, false), 23, 1, 0x807F7F},
        // Opaque red on the left half, a clear pixel on the right.
        {"per-pixel opaque", AlphaBlendRecord(16, 0, 8, 4, {0xFFFF0000u, 0}, 32, 255, true), 17, 1, 0x0000FF},
        {"per-pixel clear", AlphaBlendRecord(16, 0, 8, 4, {0xFFFF0000u, 0}, 32, 255, true), 23, 1, 0x00FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = RecordedBytes();
        // The new record goes in just before the end record, where playback will still reach it.
        const size_t end = FindRecord(bytes, EMR_EOF);
        ASSERT_NE(end, 0u);
        bytes.insert(bytes.begin() + std::ptrdiff_t(end), c.record.begin(), c.record.end());
        // Offsets 48 and 52 hold the total bytes and the record count, which must both grow by the
        // inserted record or the loader refuses the file.
        Set32(bytes, 48, uint32_t(bytes.size()));
        Set32(bytes, 52, U32(bytes, 52) + 1);
        HENHMETAFILE metafile = SetEnhMetaFileBits(uint32_t(bytes.size()), bytes.data());
        ASSERT_NE(metafile, nullptr);
        auto bitmap = WhiteBitmap(24, 16);
        TRect rect{0, 0, 24, 16};
        EXPECT_TRUE(PlayEnhMetaFile(bitmap->Canvas().Handle(), metafile, &rect));
        // The stretch maps the two-pixel source onto 8 columns, so columns 16 to 19 come from the
        // opaque pixel and 20 to 23 from the clear one.
        const uint32_t got = uint32_t(bitmap->Canvas().Pixels(c.x, c.y)) & 0xFFFFFF;
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.expected >> shift & 0xFF), 2) << std::hex << got;
        DeleteEnhMetaFile(metafile);
    }
}

TEST(MetafileGraphic, PictureFilesCopiesAndHandles) {
    testsupport::TempDir dir;
    auto recordedOwner = RecordScene();
    TMetafile& recorded = *recordedOwner;
    // The file round trip goes through TPicture, which must choose TMetafile from the contents.
    recorded.SaveToFile(dir.File("scene.emf"));
    testsupport::KeepArtifact(dir.File("scene.emf"), "metafile-scene.emf");
    TPicture picture;
    picture.LoadFromFile(dir.File("scene.emf"));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->ClassName(), "TMetafile");
    EXPECT_TRUE(picture.Graphic()->Equals(recorded));
    EXPECT_EQ(picture.Width(), 24);

    TMetafile copy;
    copy.Assign(recorded);
    // Assign produces a handle of its own while keeping the same picture.
    EXPECT_NE(copy.Handle(), recorded.Handle());
    EXPECT_TRUE(copy.Equals(recorded));
    copy.SetWidth(48);
    EXPECT_EQ(copy.Width(), 48);
    // 48 pixels at 96 per inch is half an inch, 12.7 mm, or 1270 hundredths of a millimetre.
    EXPECT_EQ(copy.MMWidth(), 1270);

    // The handle moves out and back in; a released metafile is empty.
    HENHMETAFILE handle = copy.ReleaseHandle();
    // ReleaseHandle hands the handle over to the caller, which deletes nothing and leaves the
    // metafile with no picture and width 0.
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Width(), 0);
    copy.SetHandle(handle);
    // The width comes back from the handle's own frame, 24, not the 48 set before.
    EXPECT_EQ(copy.Width(), 24);
    std::unique_ptr<TGraphic> fresh = copy.NewInstance();
    EXPECT_TRUE(fresh->Empty());

    // A recording with a size set keeps that size as its frame.
    TMetafile sized;
    // The size is set before recording, the same order as in the transparent bitmap test.
    sized.SetWidth(100);
    sized.SetHeight(50);
    {
        TMetafileCanvas canvas(sized, nullptr);
        canvas.Rectangle(0, 0, 10, 10);
    }
    EXPECT_EQ(sized.Width(), 100);
    EXPECT_EQ(sized.Height(), 50);
}

TEST(MetafileShapes, EveryShapeRecordsAndPlaysAsItDraws) {
    // Each case draws on a context; drawn directly and recorded then played at the size of the
    // recording, the pixels must agree (the 16- and 32-bit point records, boxes and arcs, DIBs).
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biClrUsed = 2;
    // RGBQUAD lists blue, green, red, so entry 0 is red and entry 1 is blue.
    info.bmiColors[0] = RGBQUAD{0, 0, 255, 0};
    info.bmiColors[1] = RGBQUAD{255, 0, 0, 0};
    const uint8_t dibBits[8] = {0, 1, 0, 0, 1, 0, 0, 0};   // bottom row first: red blue / blue red
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
    };
    const Case cases[] = {
        {"ellipse", [](HDC dc) { Ellipse(dc, 2, 3, 31, 22); }},
        {"round rectangle", [](HDC dc) { RoundRect(dc, 1, 1, 30, 20, 10, 6); }},
        {"arc, pie and chord", [](HDC dc) {
             Arc(dc, 0, 0, 20, 20, 20, 10, 10, 0);
             Pie(dc, 10, 2, 30, 22, 30, 12, 10, 12);
             SetArcDirection(dc, AD_CLOCKWISE);
             Chord(dc, 2, 10, 22, 28, 22, 19, 2, 19);
         }},
        {"béziers", [](HDC dc) {
             // Seven points make two cubic segments, since each segment after the first adds three
             // points.
             TPoint curve[7] = {{1, 1}, {30, 1}, {1, 25}, {30, 25}, {35, 10}, {20, 28}, {5, 28}};
             PolyBezier(dc, curve, 7);
             MoveToEx(dc, 0, 29, nullptr);
             TPoint more[3] = {{10, 10}, {20, 10}, {35, 29}};
             PolyBezierTo(dc, more, 3);
             LineTo(dc, 39, 0);
         }},
        {"poly-polygon with a hole", [](HDC dc) {
             TPoint points[8] = {{2, 2}, {30, 2}, {30, 25}, {2, 25}, {10, 8}, {20, 8}, {20, 18}, {10, 18}};
             int counts[2] = {4, 4};
             PolyPolygon(dc, points, counts, 2);
         }},
        {"polylines", [](HDC dc) {
             TPoint points[6] = {{0, 0}, {39, 29}, {5, 20}, {35, 3}, {20, 0}, {20, 29}};
             uint32_t counts[2] = {3, 3};
             PolyPolyline(dc, points, counts, 2);
             MoveToEx(dc, 3, 3, nullptr);
             PolylineTo(dc, points + 2, 2);
         }},
        {"far points", [](HDC dc) {
             // Coordinates beyond the 16-bit range must be kept as 32-bit points, not cut down.
             TPoint points[3] = {{-40000, 5}, {38, 5}, {38, 90000}};
             Polyline(dc, points, 3);
             TPoint triangle[3] = {{1, 1}, {70000, 1}, {1, 28}};
             Polygon(dc, triangle, 3);
         }},
        {"device-independent bits", [&](HDC dc) {
             StretchDIBits(dc, 3, 4, 20, 10, 0, 0, 2, 2, dibBits, &info, DIB_RGB_COLORS, SRCCOPY);
             // Takes only source column 1 and stretches it to 6 x 6.
             StretchDIBits(dc, 25, 20, 6, 6, 1, 0, 1, 2, dibBits, &info, DIB_RGB_COLORS, SRCCOPY);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gtest_graphics::Surface direct(40, 30, 24), replay(40, 30, 24);
        HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 200));
        HBRUSH brush = CreateSolidBrush(RGB(250, 200, 0));
        // The same pen and brush are used on the surface and in the recording so that both draw
        // alike.
        for (HDC dc : {direct.dc, replay.dc}) PatBlt(dc, 0, 0, 40, 30, WHITENESS);
        HDC recording = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
        for (HDC dc : {direct.dc, recording}) {
            SelectObject(dc, pen);
            SelectObject(dc, brush);
            c.draw(dc);
            // Stock objects are selected again before the pen and brush are deleted below, so
            // neither is deleted while still selected.
            SelectObject(dc, GetStockPen(BLACK_PEN));
            SelectObject(dc, GetStockBrush(WHITE_BRUSH));
        }
        HENHMETAFILE metafile = CloseEnhMetaFile(recording);
        ENHMETAHEADER header;
        GetEnhMetaFileHeader(metafile, sizeof(header), &header);
        TRect b = header.rclBounds;
        // Inclusive bounds plus one give scale 1 at the recorded position.
        TRect target{b.Left, b.Top, b.Right + 1, b.Bottom + 1};
        EXPECT_TRUE(PlayEnhMetaFile(replay.dc, metafile, &target));
        // Comparing maps of named colours shows the drawing's shape in a failure message; any
        // colour missing from the list still shows up as a difference.
        EXPECT_EQ(replay.Map(40, 30, {{RGB(255, 255, 255), '.'}, {RGB(0, 0, 200), 'P'}, {RGB(250, 200, 0), 'B'},
                                      {RGB(255, 0, 0), 'r'}, {RGB(0, 0, 255), 'b'}}),
                  direct.Map(40, 30, {{RGB(255, 255, 255), '.'}, {RGB(0, 0, 200), 'P'}, {RGB(250, 200, 0), 'B'},
                                      {RGB(255, 0, 0), 'r'}, {RGB(0, 0, 255), 'b'}}));
        DeleteEnhMetaFile(metafile);
        DeleteObject(pen);
        DeleteObject(brush);
    }
}

TEST(MetafileShapes, CurvesStayInsideTheirBoxesAndTouchItsSides) {
    gtest_graphics::Surface s(40, 30, 24);
    PatBlt(s.dc, 0, 0, 40, 30, WHITENESS);
    SelectObject(s.dc, GetStockBrush(GRAY_BRUSH));
    // The box is exclusive on the right and bottom, so the outline takes columns 4 to 34,
    // symmetric about column 19, which is why x mirrors to 38 - x.
    Ellipse(s.dc, 4, 2, 35, 27);   // outline on columns 4..34 and rows 2..26
    // The extremes start past the opposite edges, so the first inked pixel sets all four.
    int left = 40, right = -1, top = 30, bottom = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            if (s.Get(x, y) == RGB(255, 255, 255)) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            EXPECT_EQ(s.Get(38 - x, y), s.Get(x, y)) << x << "," << y;   // mirror image about x = 19
        }
    EXPECT_EQ((TRect{left, top, right, bottom}), Rect(4, 2, 34, 26));
    EXPECT_EQ(s.Get(19, 14), RGB(128, 128, 128));
    EXPECT_EQ(s.Get(4, 14), RGB(0, 0, 0));
    // (5, 3) lies in the box's corner, outside the curve.
    EXPECT_EQ(s.Get(5, 3), RGB(255, 255, 255));

    // A Bézier curve passes through its end points and stays in its control points' hull.
    PatBlt(s.dc, 0, 0, 40, 30, WHITENESS);
    TPoint curve[4] = {{2, 27}, {10, 0}, {30, 0}, {37, 27}};
    PolyBezier(s.dc, curve, 4);
    EXPECT_EQ(s.Get(2, 27), RGB(0, 0, 0));
    // At t = 0.5 the cubic is (P0 + 3 P1 + 3 P2 + P3) / 8, and its y is 54 / 8 = 6.75. That is the
    // curve's highest point, so row 5 stays white.
    EXPECT_EQ(s.Get(19, 7), RGB(0, 0, 0));   // the middle of the curve: y = 27 - 0.75 * 27
    for (int x = 0; x < 40; ++x) EXPECT_EQ(s.Get(x, 5), RGB(255, 255, 255));
}

TEST(WindowsMetafile, RecordingsSaveInTheWindowsFormAndComeBack) {
    testsupport::TempDir dir;
    // At scale 4 the scene is 96 x 64.
    auto recorded = RecordScene(4);
    recorded->SetEnhanced(false);
    recorded->SaveToFile(dir.File("scene.wmf"));
    testsupport::KeepArtifact(dir.File("scene.wmf"), "metafile-scene.wmf");
    std::vector<uint8_t> bytes = gtest_graphics::ReadFile(dir.File("scene.wmf"));
    ASSERT_GE(bytes.size(), 40u);
    EXPECT_EQ(U32(bytes, 0), 0x9AC6CDD7u);
    // Offset 22 is just after the placeable header.
    EXPECT_EQ(U32(bytes, 22), 0x00090001u);   // a memory metafile with a 9-word header

    TMetafile loaded;
    loaded.LoadFromFile(dir.File("scene.wmf"));
    EXPECT_FALSE(loaded.Enhanced());
    EXPECT_EQ(loaded.Width(), 96);
    EXPECT_EQ(loaded.Height(), 64);
    auto played = WhiteBitmap(96, 64);
    played->Canvas().Draw(0, 0, loaded);
    auto direct = WhiteBitmap(96, 64);
    Scene(direct->Canvas(), 4);
    EXPECT_EQ(FirstDifference(*played, *direct), "");

    // ImageMagick agrees inside the shapes.
    if (testsupport::HaveTool("convert")) {
        std::string out = dir.File("scene.ppm");
        if (testsupport::RunCommand("convert -density 96 " + dir.File("scene.wmf") + " -flatten -depth 8 " + out) == 0) {
            gtest_graphics::Pixmap p = gtest_graphics::ReadPPM(out);
            ASSERT_EQ(p.width, 96);
            ASSERT_EQ(p.height, 64);
            // Its edges differ from ours by up to two pixels (it fills a rectangle without a pen
            // up to and including its right and bottom coordinates): only pixels two away from
            // any change of colour are compared.
            int compared = 0;
            // A margin of 2 keeps every 5 x 5 neighbourhood inside the image.
            for (int y = 2; y < 62; ++y)
                for (int x = 2; x < 94; ++x) {
                    COLORREF c = p.At(x, y);
                    bool inside = true;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) inside = inside && p.At(x + dx, y + dy) == c;
                    if (!inside) continue;
                    ++compared;
                    EXPECT_EQ(COLORREF(played->Canvas().Pixels(x, y)), c) << x << "," << y;
                }
            // More than 2457 of the 6144 pixels must qualify, so most flat areas are compared.
            EXPECT_GT(compared, 96 * 64 * 4 / 10);
        }
    }
}

TEST(MetafilePlayback, TextIsDrawnWithTheSelectedFontAndAlignment) {
    const std::vector<uint8_t> bytes = TextMetafileBytes();
    HENHMETAFILE metafile = SetEnhMetaFileBits(uint32_t(bytes.size()), bytes.data());
    ASSERT_NE(metafile, nullptr);

    gtest_graphics::Surface s(80, 40, 24);
    PatBlt(s.dc, 0, 0, 80, 40, WHITENESS);
    TRect rect{0, 0, 80, 40};
    int liveBefore = GdiLiveObjectCount();
    EXPECT_TRUE(PlayEnhMetaFile(s.dc, metafile, &rect));
    // The fonts and any other objects created during playback are released by the time it returns.
    EXPECT_EQ(GdiLiveObjectCount(), liveBefore);
    // Extremes start inverted, so the first pixel of each colour sets them.
    TRect blue{80, 40, -1, -1}, green{80, 40, -1, -1};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            TRect* ink = s.Get(x, y) == RGB(0, 0, 255) ? &blue : s.Get(x, y) == RGB(0, 160, 0) ? &green : nullptr;
            if (!ink) continue;
            *ink = TRect{std::min(ink->Left, x), std::min(ink->Top, y), std::max(ink->Right, x), std::max(ink->Bottom, y)};
        }
    // Top-left aligned: below and right of the reference point, about a 20-pixel font's size.
    EXPECT_GE(blue.Left, 10);
    EXPECT_GE(blue.Top, 5);
    EXPECT_LE(blue.Right, 10 + 30);
    EXPECT_GT(blue.Right - blue.Left, 12);
    EXPECT_GT(blue.Bottom - blue.Top, 10);
    EXPECT_LT(blue.Bottom, 5 + 24);
    // Right and baseline aligned: left of and above the reference point.
    EXPECT_LE(green.Right, 70);
    EXPECT_LE(green.Bottom, 35);
    EXPECT_GT(green.Right, 60);
    EXPECT_GT(green.Bottom, 28);
    // (4, 34) is inside the opaque rectangle; (9, 34) lies just past it.
    EXPECT_EQ(s.Get(4, 34), RGB(255, 0, 0));
    EXPECT_EQ(s.Get(9, 34), RGB(255, 255, 255));
    DeleteEnhMetaFile(metafile);
}

TEST(MetafileRecording, AMetafileDrawnIntoARecordingKeepsItsPicture) {
    TMetafile inner;
    {
        TMetafileCanvas canvas(inner, nullptr);
        canvas.Pen().SetStyle(TPenStyle::psClear);
        canvas.Brush().SetColor(clRed);
        // This triangle sets the inner frame to 10 x 10.
        canvas.Polygon({Point(0, 0), Point(10, 0), Point(0, 10)});
    }
    ASSERT_EQ(inner.Width(), 10);
    TMetafile outer;
    {
        TMetafileCanvas canvas(outer, nullptr);
        canvas.Brush().SetColor(clBlue);
        canvas.FillRect(Rect(0, 0, 30, 20));
        // The inner triangle stretches to (5, 0), (25, 0), (5, 20): (6, 1) is inside it, 1 + 1 <
        // 20, while (23, 18) is outside, 18 + 18 > 20, and keeps the blue.
        canvas.StretchDraw(Rect(5, 0, 25, 20), inner);   // twice the size; the corner keeps the blue
    }
    auto played = WhiteBitmap(30, 20);
    played->Canvas().Draw(0, 0, outer);
    auto direct = WhiteBitmap(30, 20);
    direct->Canvas().Brush().SetColor(clBlue);
    direct->Canvas().FillRect(Rect(0, 0, 30, 20));
    direct->Canvas().StretchDraw(Rect(5, 0, 25, 20), inner);
    EXPECT_EQ(FirstDifference(*played, *direct), "");
    EXPECT_EQ(played->Canvas().Pixels(23, 18), clBlue);
    EXPECT_EQ(played->Canvas().Pixels(6, 1), clRed);
}

// ---------------------------------------------------------------------------------------------
// Hostile input

namespace {

// The fuzz target's path: load, play onto a small bitmap, save again.
void LoadPlayAndSave(const std::vector<uint8_t>& bytes) {
    TMemoryStream stream;
    // An empty input skips the write and gives an empty stream, which the loader must refuse.
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    TMetafile metafile;
    try {
        // Only a refusal is expected. Any other exception passes through and fails the test.
        metafile.LoadFromStream(stream);
    } catch (const EInvalidGraphic&) {
        return;
    }
    auto played = WhiteBitmap(48, 32);
    played->Canvas().StretchDraw(Rect(0, 0, 48, 32), metafile);
    TMemoryStream out;
    // An accepted input must also play and save again without failing.
    metafile.SaveToStream(out);
}

}  // namespace

TEST(MetafileFuzzRegression, EveryFoundInputLoadsOrIsRefused) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(FW_TEST_DATA) / "fuzz";
    std::vector<fs::path> files;
    // Without the folder the file list stays empty and the test passes with nothing checked.
    if (fs::is_directory(folder))
        for (const auto& item : fs::directory_iterator(folder))
            if (item.is_regular_file()) files.push_back(item.path());
    // Sorting fixes the order, since directory iteration has none.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        LoadPlayAndSave(testsupport::ReadFile(file.string()));
    }
}

