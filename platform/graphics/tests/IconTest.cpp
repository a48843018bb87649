// Icons: the icon handle calls and DrawIconEx, and TIcon reading and writing ICO and CUR files,
// checked against hand-built files and against ImageMagick's reading of its own and our files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "GraphicsTestUtil.h"
#include "graphics/Icon.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::Shell;

using Bytes = std::vector<uint8_t>;

// A 4 x 2 icon of 4 bits: palette black, red, green, blue, white (then zeros). Top row red,
// green, transparent, inverting; bottom row white, blue, transparent, black.
const Bytes kIcon4 = {
    0, 0, 1, 0, 1, 0,                                          // reserved, type 1 (icon), 1 image
    4, 2, 16, 0, 1, 0, 4, 0, 120, 0, 0, 0, 22, 0, 0, 0,        // 4 x 2, 16 colours, 1 plane, 4 bits, 120 bytes at 22
    40, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 4, 0,           // header: size, width, 2 x height, planes, bits
    0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,           // compression, image size, resolution
    0, 0, 0, 0, 0, 0, 0, 0,                                    // colours used and important
    0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0,      // black, red, green, blue (B, G, R, 0)
    255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      // white, then zeros
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x43, 0x00, 0, 0, 0x12, 0x04, 0, 0,                        // XOR rows, bottom first: 4 3 0 0 / 1 2 0 4
    0x20, 0, 0, 0, 0x30, 0, 0, 0,                              // AND rows, bottom first: 0010 / 0011
};

// A 3 x 2 icon of 1 bit with palette navy and yellow. Top row yellow, navy, yellow inverting;
// bottom row navy inverting, yellow, navy.
const Bytes kIcon1 = {
    0, 0, 1, 0, 1, 0,
    3, 2, 2, 0, 1, 0, 1, 0, 64, 0, 0, 0, 22, 0, 0, 0,          // 3 x 2, 2 colours, 1 bit, 64 bytes at 22
    40, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0,
    0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    128, 0, 0, 0, 0, 255, 255, 0,                              // navy, yellow
    0x40, 0, 0, 0, 0xA0, 0, 0, 0,                              // XOR rows, bottom first: 010 / 101
    0x80, 0, 0, 0, 0x20, 0, 0, 0,                              // AND rows, bottom first: 100 / 001
};

// A 2 x 1 icon of 24 bits: one opaque pixel, one inverting white pixel.
const Bytes kIcon24 = {
    0, 0, 1, 0, 1, 0,
    2, 1, 0, 0, 1, 0, 24, 0, 52, 0, 0, 0, 22, 0, 0, 0,         // 2 x 1, 24 bits, 52 bytes at 22
    40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
    0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0x30, 0x20, 0x10, 255, 255, 255, 0, 0,                     // XOR row: (B, G, R) twice, padding
    0x40, 0, 0, 0,                                             // AND row: 01
};

constexpr COLORREF kBack = RGB(10, 100, 200);

COLORREF Invert(COLORREF back, COLORREF color) { return (back ^ color) & 0xFFFFFF; }

void LoadBytes(TIcon& icon, const Bytes& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    icon.LoadFromStream(stream);
}

Bytes SaveBytes(TIcon& icon) {
    TMemoryStream stream;
    icon.SaveToStream(stream);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// The icon drawn at its own size, or stretched to width x height, on a 24-bit bitmap of that
// size filled with `back`; pixels as COLORREF rows.
std::vector<COLORREF> Drawn(TIcon& icon, COLORREF back, int width = 0, int height = 0) {
    if (width == 0) width = icon.Width(), height = icon.Height();
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    bitmap.Canvas().Brush().SetColor(TColor(back));
    bitmap.Canvas().FillRect(Rect(0, 0, width, height));
    bitmap.Canvas().StretchDraw(Rect(0, 0, width, height), icon);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(COLORREF(bitmap.Canvas().Pixels(x, y)));
    return pixels;
}

// The icon's AND mask bits, rows from the top, read from GetIconInfo's copy.
std::vector<bool> MaskBits(TIcon& icon) {
    ICONINFO info;
    EXPECT_TRUE(GetIconInfo(icon.Handle(), &info));
    gtest_graphics::Surface mask(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    std::vector<bool> bits;
    for (int y = 0; y < icon.Height(); ++y)
        for (int x = 0; x < icon.Width(); ++x) bits.push_back(mask.Get(x, y) != RGB(0, 0, 0));
    return bits;
}

// A 1-bit bitmap of the given rows (top first, '1' = set bit).
HBITMAP MonoBitmap(const std::vector<std::string>& rows) {
    int width = int(rows[0].size()), height = int(rows.size());
    std::vector<uint8_t> bits(size_t(((width + 15) / 16) * 2 * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rows[size_t(y)][size_t(x)] == '1') bits[size_t(y * ((width + 15) / 16) * 2 + x / 8)] |= uint8_t(0x80 >> (x % 8));
    return CreateBitmap(width, height, 1, 1, bits.data());
}

// ---------------------------------------------------------------------------------------------
// Hand-built files: what DrawIconEx makes of them, and SaveToStream writing the same bytes back.

TEST(Icon, HandBuiltFilesDrawThroughTheirMasksAndSaveBackByteForByte) {
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255),
                   black = RGB(0, 0, 0), navy = RGB(0, 0, 128), yellow = RGB(255, 255, 0);
    struct Case {
        const char* name;
        const Bytes& bytes;
        int width, height;
        std::vector<COLORREF> pixels;
        std::vector<bool> mask;
    };
    const Case cases[] = {
        {"4-bit", kIcon4, 4, 2,
         {red, green, kBack, Invert(kBack, white), white, blue, kBack, black},
         {false, false, true, true, false, false, true, false}},
        {"1-bit", kIcon1, 3, 2,
         {yellow, navy, Invert(kBack, yellow), Invert(kBack, navy), yellow, navy},
         {false, false, true, true, false, false}},
        {"24-bit", kIcon24, 2, 1, {RGB(0x10, 0x20, 0x30), Invert(kBack, white)}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIcon icon;
        LoadBytes(icon, c.bytes);
        EXPECT_EQ(icon.Width(), c.width);
        EXPECT_EQ(icon.Height(), c.height);
        EXPECT_EQ(Drawn(icon, kBack), c.pixels);
        EXPECT_EQ(MaskBits(icon), c.mask);
        EXPECT_EQ(SaveBytes(icon), c.bytes);
    }
}

TEST(Icon, DrawIconExStretchesAndDrawsEitherPart) {
    TIcon icon;
    LoadBytes(icon, kIcon4);
    // Doubled: every pixel of the icon covers 2 x 2 pixels.
    std::vector<COLORREF> one = Drawn(icon, kBack), two = Drawn(icon, kBack, 8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(two[size_t(y * 8 + x)], one[size_t((y / 2) * 4 + x / 2)]) << x << "," << y;

    gtest_graphics::Surface surface(4, 2, 24);
    auto fill = [&] {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) surface.Set(x, y, kBack);
    };
    fill();
    ASSERT_TRUE(DrawIconEx(surface.dc, 0, 0, icon.Handle(), 0, 0, 0, nullptr, DI_MASK));
    EXPECT_EQ(surface.Get(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(surface.Get(3, 0), RGB(255, 255, 255));
    fill();
    ASSERT_TRUE(DrawIconEx(surface.dc, 0, 0, icon.Handle(), 0, 0, 0, nullptr, DI_IMAGE));
    EXPECT_EQ(surface.Get(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(surface.Get(2, 0), RGB(0, 0, 0));   // the colour under a transparent pixel
    // A flicker-free brush paints the background first.
    fill();
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_TRUE(DrawIconEx(surface.dc, 0, 0, icon.Handle(), 0, 0, 0, brush, DI_NORMAL));
    EXPECT_EQ(surface.Get(2, 0), RGB(1, 2, 3));
    DeleteObject(brush);
    EXPECT_FALSE(DrawIconEx(surface.dc, 0, 0, icon.Handle(), 0, 0, 0, nullptr, 0));
}

// An icon made of a mask alone: its upper half is ANDed, its lower half XORed.
TEST(Icon, MonochromeIconsKeepTheirImageInTheMask) {
    ICONINFO info;
    info.hbmMask = MonoBitmap({"0011", "0101"});   // AND: 0 0 1 1 / XOR: 0 1 0 1
    HICON handle = CreateIconIndirect(&info);
    DeleteObject(info.hbmMask);
    ASSERT_NE(handle, nullptr);
    TIcon icon;
    icon.SetHandle(handle);
    EXPECT_EQ(icon.Width(), 4);
    EXPECT_EQ(icon.Height(), 1);
    const std::vector<COLORREF> expected = {RGB(0, 0, 0), RGB(255, 255, 255), kBack, Invert(kBack, RGB(255, 255, 255))};
    EXPECT_EQ(Drawn(icon, kBack), expected);
    // Written as a 1-bit image of black and white, it reads back the same.
    TIcon reloaded;
    LoadBytes(reloaded, SaveBytes(icon));
    EXPECT_EQ(Drawn(reloaded, kBack), expected);
}

TEST(Icon, HandlesAreOwnedCopiedAndCheckedWhenUsed) {
    const int before = GdiLiveObjectCount();
    {
        TIcon icon;
        LoadBytes(icon, kIcon4);
        ICONINFO info;
        ASSERT_TRUE(GetIconInfo(icon.Handle(), &info));
        EXPECT_TRUE(info.fIcon);
        // The bitmaps are the caller's copies: deleting them leaves the icon whole.
        EXPECT_TRUE(DeleteObject(info.hbmMask));
        EXPECT_TRUE(DeleteObject(info.hbmColor));
        EXPECT_EQ(Drawn(icon, kBack)[0], RGB(255, 0, 0));

        TIcon copy;
        copy.Assign(icon);
        EXPECT_NE(copy.Handle(), icon.Handle());
        icon.SetHandle(nullptr);
        EXPECT_TRUE(icon.Empty());
        EXPECT_EQ(Drawn(copy, kBack)[1], RGB(0, 255, 0));

        HICON released = copy.ReleaseHandle();
        EXPECT_TRUE(copy.Empty());
        EXPECT_TRUE(DestroyIcon(released));
        EXPECT_FALSE(DestroyIcon(released));
        gtest_graphics::Surface surface(4, 2, 24);
        EXPECT_FALSE(DrawIconEx(surface.dc, 0, 0, released, 0, 0, 0, nullptr, DI_NORMAL));
        EXPECT_FALSE(GetIconInfo(released, &info));

        // Colour and mask must agree in size.
        ICONINFO bad;
        bad.hbmMask = MonoBitmap({"00", "00"});
        bad.hbmColor = CreateBitmap(3, 2, 1, 32, nullptr);
        EXPECT_EQ(CreateIconIndirect(&bad), nullptr);
        DeleteObject(bad.hbmMask);
        DeleteObject(bad.hbmColor);
    }
    EXPECT_EQ(GdiLiveObjectCount(), before);
}

TEST(Icon, SizeIsFixedAndIconsAreTransparent) {
    TIcon icon;
    LoadBytes(icon, kIcon4);
    EXPECT_TRUE(icon.Transparent());
    try {
        icon.SetWidth(8);
        FAIL() << "SetWidth did not raise";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "Cannot change the size of an icon");
    }
    EXPECT_THROW(icon.SetHeight(8), EInvalidGraphicOperation);
    EXPECT_EQ(icon.Width(), 4);
    TBitmap bitmap;
    EXPECT_THROW(icon.Assign(bitmap), EConvertError);
}

// A cursor file is the same layout with type 2; its planes and bit count fields hold the hot spot.
TEST(Icon, CursorFilesGiveTheirHotSpot) {
    Bytes cursor = kIcon4;
    cursor[2] = 2;
    cursor[10] = 3, cursor[12] = 1;   // hot spot (3, 1)
    TIcon icon;
    LoadBytes(icon, cursor);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(icon.Handle(), &info));
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 1u);
    EXPECT_EQ(Drawn(icon, kBack)[0], RGB(255, 0, 0));
}

TEST(Icon, DamagedFilesRaiseAndLeaveTheIconAsItWas) {
    auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"header only", [](Bytes& b) { b.resize(6); }},
        {"reserved field", [](Bytes& b) { b[0] = 1; }},
        {"unknown type", [](Bytes& b) { b[2] = 3; }},
        {"no images", [](Bytes& b) { b[4] = 0; }},
        {"directory past the end", [](Bytes& b) { b[4] = 200; }},
        {"data offset past the end", [&](Bytes& b) { put32(b, 18, 5000); }},
        {"data offset inside the directory", [&](Bytes& b) { put32(b, 18, 6); }},
        {"data size 0", [&](Bytes& b) { put32(b, 14, 0); }},
        {"huge data size and offset", [&](Bytes& b) { put32(b, 14, 0xFFFFFFF0u), put32(b, 18, 0xFFFFFFF0u); }},
        {"truncated mask", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"truncated colour rows", [](Bytes& b) { b.resize(b.size() - 12); }},
        {"truncated header", [](Bytes& b) { b.resize(40); }},
        {"header size above the data", [&](Bytes& b) { put32(b, 22, 1000); }},
        {"header size below 40", [&](Bytes& b) { put32(b, 22, 12); }},
        {"width 0", [&](Bytes& b) { put32(b, 26, 0); }},
        {"negative width", [&](Bytes& b) { put32(b, 26, 0xFFFFFFFCu); }},
        {"height 0", [&](Bytes& b) { put32(b, 30, 0); }},
        {"huge height", [&](Bytes& b) { put32(b, 30, 0x7FFFFFFEu); }},
        {"3 bits per pixel", [](Bytes& b) { b[36] = 3; }},
        {"compressed", [&](Bytes& b) { put32(b, 38, BI_RLE4); }},
        {"more colours than the depth holds", [&](Bytes& b) { put32(b, 54, 17); }},
        {"PNG signature, garbage after", [](Bytes& b) {
             const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
             std::copy(png, png + 8, b.begin() + 22);
         }},
    };
    TIcon icon;
    LoadBytes(icon, kIcon1);
    const HICON handle = icon.Handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = kIcon4;
        c.damage(bytes);
        try {
            LoadBytes(icon, bytes);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_STREQ(e.what(), "Invalid icon");
        }
        EXPECT_EQ(icon.Handle(), handle);
        EXPECT_EQ(icon.Width(), 3);
    }
}

// ---------------------------------------------------------------------------------------------
// Files of ImageMagick: our reading against its own, and its reading of what we write.

class IconFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
        // 16 x 16 of 40 colours (written as an 8-bit image), 32 x 32 and 48 x 48 with soft alpha
        // (32-bit images), 48 x 48 of 4 colours (4 bits) and 256 x 256 with alpha (PNG).
        gtest_graphics::Pixmap colours;
        colours.width = colours.height = 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                int k = (x * 3 + y * 5) % 40;
                colours.rgb.insert(colours.rgb.end(), {uint8_t(k * 6), uint8_t(255 - k * 5), uint8_t((k * 37) % 256)});
            }
        gtest_graphics::WritePPM(dir_.File("c40.ppm"), colours);
        Shell("convert " + dir_.File("c40.ppm") + " -type Palette " + dir_.File("c40.ico"));
        Shell("convert -size 32x32 xc:none -fill 'rgba(0,128,255,0.5)' -draw 'circle 16,16 16,4' -fill red "
            "-draw 'rectangle 2,2 8,8' " + dir_.File("a32.png"));
        Shell("convert -size 48x48 xc:none -fill 'rgba(200,30,90,0.8)' -draw 'circle 24,24 24,3' " + dir_.File("a48.png"));
        Shell("convert -size 48x48 xc:navy -fill yellow -draw 'rectangle 8,8 30,40' -fill white "
            "-draw 'rectangle 0,0 5,5' -fill red -draw 'rectangle 40,40 47,47' " + dir_.File("p48.png"));
        Shell("convert -size 256x256 xc:none -fill 'rgba(255,120,0,0.75)' -draw 'circle 128,128 128,20' -fill "
            "'rgba(0,0,255,1)' -draw 'rectangle 100,100 150,160' " + dir_.File("b256.png"));
        Shell("convert " + dir_.File("a32.png") + " " + dir_.File("a32.ico"));
        Shell("convert " + dir_.File("c40.ppm") + " -type Palette " + dir_.File("a32.png") + " " + dir_.File("b256.png") +
            " " + dir_.File("multi.ico"));
        Shell("convert " + dir_.File("p48.png") + " -type Palette " + dir_.File("a48.png") + " " + dir_.File("a32.png") +
            " " + dir_.File("deep.ico"));
    }

    // The bits per pixel ImageMagick wrote for image k, or 0 for a PNG image.
    int WrittenDepth(const std::string& file, int k) {
        Bytes bytes = gtest_graphics::ReadFile(file);
        size_t entry = 6 + 16 * size_t(k);
        uint32_t offset = bytes[entry + 12] | (bytes[entry + 13] << 8) | (bytes[entry + 14] << 16) | (uint32_t(bytes[entry + 15]) << 24);
        if (bytes[offset] == 0x89) return 0;
        return bytes[offset + 14] | (bytes[offset + 15] << 8);
    }

    // Checks our icon against ImageMagick's reading of image k of the file: the mask is set
    // exactly where its alpha is 0, and drawn over white the colours agree with its flattening
    // (to 1 step: the alpha blends round differently).
    void ExpectSameAsImageMagick(TIcon& icon, const std::string& file, int k) {
        const std::string source = "'" + file + "[" + std::to_string(k) + "]'";
        Shell("convert " + source + " -background white -flatten -depth 8 rgb:" + dir_.File("flat.rgb"));
        Shell("convert " + source + " -alpha extract -depth 8 gray:" + dir_.File("alpha.gray"));
        const int width = icon.Width(), height = icon.Height();
        gtest_graphics::Pixmap flat = gtest_graphics::ReadRGB(dir_.File("flat.rgb"), width, height);
        Bytes alpha = gtest_graphics::ReadFile(dir_.File("alpha.gray"));
        ASSERT_EQ(flat.width, width);
        ASSERT_EQ(alpha.size(), size_t(width) * size_t(height));

        std::vector<bool> mask = MaskBits(icon);
        std::vector<COLORREF> drawn = Drawn(icon, RGB(255, 255, 255));
        int maskErrors = 0, colourErrors = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                size_t i = size_t(y) * size_t(width) + size_t(x);
                if (mask[i] != (alpha[i] == 0) && ++maskErrors <= 3) ADD_FAILURE() << "mask at " << x << "," << y;
                COLORREF ours = drawn[i], theirs = flat.At(x, y);
                bool near = std::abs(GetRValue(ours) - GetRValue(theirs)) <= 1 &&
                            std::abs(GetGValue(ours) - GetGValue(theirs)) <= 1 &&
                            std::abs(GetBValue(ours) - GetBValue(theirs)) <= 1;
                if (!near && ++colourErrors <= 3)
                    ADD_FAILURE() << "colour at " << x << "," << y << ": " << std::hex << ours << " vs " << theirs;
            }
        EXPECT_EQ(maskErrors, 0);
        EXPECT_EQ(colourErrors, 0);
    }

    testsupport::TempDir dir_;
};

TEST_F(IconFiles, ImagesOfEveryKindMatchImageMagick) {
    struct Case {
        const char* file;
        int expectedIndex;   // the largest image, of those the deepest
        int width;
        int writtenDepth;    // 0: PNG
    };
    const Case cases[] = {
        {"c40.ico", 0, 16, 8},
        {"a32.ico", 0, 32, 32},
        {"multi.ico", 2, 256, 0},
        {"deep.ico", 1, 48, 32},   // 48 x 48 at 4 bits, 48 x 48 at 32 bits, 32 x 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(WrittenDepth(dir_.File(c.file), c.expectedIndex), c.writtenDepth);
        TIcon icon;
        icon.LoadFromFile(dir_.File(c.file));
        EXPECT_EQ(icon.Width(), c.width);
        EXPECT_EQ(icon.Height(), c.width);
        ExpectSameAsImageMagick(icon, dir_.File(c.file), c.expectedIndex);
    }
    // The 4-bit image of deep.ico, read alone, is the one left out above.
    ASSERT_EQ(WrittenDepth(dir_.File("deep.ico"), 0), 4);
    Shell("convert " + dir_.File("p48.png") + " -type Palette " + dir_.File("p48.ico"));
    ASSERT_EQ(WrittenDepth(dir_.File("p48.ico"), 0), 4);
    TIcon icon;
    icon.LoadFromFile(dir_.File("p48.ico"));
    ExpectSameAsImageMagick(icon, dir_.File("p48.ico"), 0);
}

// What we write ImageMagick reads as the same image, and TPicture opens it by its extension.
TEST_F(IconFiles, WrittenFilesReadBackInImageMagickAndThePicture) {
    for (const char* name : {"c40.ico", "a32.ico", "multi.ico"}) {
        SCOPED_TRACE(name);
        TIcon icon;
        icon.LoadFromFile(dir_.File(name));
        const std::string saved = dir_.File(std::string("saved-") + name);
        icon.SaveToFile(saved);
        testsupport::KeepArtifact(saved, std::string("icon-saved-") + name);
        ExpectSameAsImageMagick(icon, saved, 0);

        TPicture picture;
        picture.LoadFromFile(saved);
        ASSERT_NE(dynamic_cast<TIcon*>(picture.Graphic()), nullptr);
        EXPECT_EQ(picture.Width(), icon.Width());
        EXPECT_EQ(Drawn(*static_cast<TIcon*>(picture.Graphic()), kBack), Drawn(icon, kBack));
    }
}

}  // namespace
