// The GIF image as a framework graphic: pictures that open and save .gif files, assignment to and
// from bitmaps and other images, the palette, the clipboard and form data.
#include <cstring>
#include <random>

#include "gif/tests/GIFModelTestSupport.h"
#include "graphics/Clipboard.h"

using giftest::MakeBitmap24;
using giftest::ErrorOf;
using giftest::SaveToBytes;

namespace {

// A frame at (left, top) with a local table of `colors` and the pixels index(x, y).
TGIFSubImage& AddFrame(TGIFImage& image, int left, int top, int width, int height,
                       const std::vector<TColor>& colors, const std::function<uint8_t(int, int)>& index) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->PlaceFrame(left, top, width, height);
    for (TColor c : colors) frame->ColorMap().AppendColor(c);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame->RowPointer(y)[x] = index(x, y);
    TGIFSubImage& result = *frame;
    image.AddFrame(std::move(frame));
    return result;
}

void AddControl(TGIFSubImage& frame, uint16_t delay, uint8_t disposal) {
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetDelayTime(delay);
    control->SetDisposalMethod(disposal);
    frame.Extensions().AddItem(std::move(control));
}

// Two frames: a 12 x 10 screen-sized one with a local table, and a smaller one at (3, 2) drawn
// with the global table; a loop extension and delays.
std::unique_ptr<TGIFImage> TwoFrameAnimation() {
    auto image = std::make_unique<TGIFImage>();
    for (TColor c : {TColor(0x000000), TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000)})
        image->GlobalColorMap().AppendColor(c);
    TGIFSubImage& first = AddFrame(*image, 0, 0, 12, 10, {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xFFFFFF},
                                   [](int x, int y) { return static_cast<uint8_t>((x + 2 * y) % 5); });
    auto loop = std::make_unique<TGIFAppExtNSLoop>(first);
    loop->SetLoopCount(0);
    first.Extensions().AddItem(std::move(loop));
    AddControl(first, 7, 1);
    TGIFSubImage& second =
        AddFrame(*image, 3, 2, 5, 4, {}, [](int x, int y) { return static_cast<uint8_t>((x * y) % 4); });
    AddControl(second, 9, 2);
    image->Header().Descriptor().BackgroundColorIndex = 2;
    return image;
}

std::vector<TColor> Pixels(TBitmap& bitmap) {
    std::vector<TColor> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.Canvas().Pixels(x, y));
    return pixels;
}

std::vector<PALETTEENTRY> Entries(HPALETTE palette) {
    std::vector<PALETTEENTRY> entries(256);
    entries.resize(GetPaletteEntries(palette, 0, 256, entries.data()));
    return entries;
}

bool SameColors(const std::vector<PALETTEENTRY>& entries, const std::vector<TColor>& colors) {
    if (entries.size() != colors.size()) return false;
    for (size_t i = 0; i < colors.size(); ++i)
        if (RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue) != COLORREF(colors[i])) return false;
    return true;
}

// Opens the clipboard for the test and empties and closes it afterwards.
class TOpenClipboard {
public:
    TOpenClipboard() {
        EXPECT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
    }
    ~TOpenClipboard() {
        EmptyClipboard();
        CloseClipboard();
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration and files

TEST(GIFGraphic, RegisteredForFilesAndItsClipboardFormat) {
    const TGraphicClass* byExtension = TPicture::GraphicClassForExtension(".GIF");
    ASSERT_NE(byExtension, nullptr);
    EXPECT_EQ(byExtension->ClassName, "TGIFImage");
    EXPECT_GE(GIFClipboardFormat, 0xC000);
    EXPECT_EQ(RegisterClipboardFormat("gif image"), GIFClipboardFormat);
    EXPECT_TRUE(TPicture::SupportsClipboardFormat(GIFClipboardFormat));
    // Our display has 32 bits per pixel.
    EXPECT_FALSE(DisplayIsPaletted);
    EXPECT_FALSE(AutoDitherActive);
}

// A file made by ImageMagick opens in a picture as a GIF image and is saved back with the same
// frames, timing and stored indices as ImageMagick and giflib read them.
TEST(GIFGraphic, PictureOpensAndSavesFilesOtherDecodersRead) {
    if (!giftest::HaveDecoders()) GTEST_SKIP() << "ImageMagick or giflib missing";
    testsupport::TempDir dir;
    const std::string source = dir.File("source.gif");
    std::string log;
    ASSERT_EQ(testsupport::RunCommand(
                  "convert -size 21x15 gradient:red-blue -delay 7 \\( -size 9x7 gradient:yellow-green"
                  " -set page +4+3 \\) \\( -size 6x11 xc:white -fill black -draw 'point 2,3' -set page +1+2"
                  " -dispose Background \\) -loop 3 '" + source + "'",
                  &log),
              0)
        << log;

    TPicture picture;
    picture.LoadFromFile(source);
    auto* image = dynamic_cast<TGIFImage*>(picture.Graphic());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Images().Count(), 3);
    const std::string saved = dir.File("saved.gif");
    picture.SaveToFile(saved);
    testsupport::KeepArtifact(saved, "gifgraphic-picture-saved.gif");

    EXPECT_EQ(giftest::ImageMagickInfo(saved), giftest::ImageMagickInfo(source));
    EXPECT_EQ(giftest::ImageMagickIterations(saved), 3);
    EXPECT_EQ(giftest::ImageMagickRGB(saved), giftest::ImageMagickRGB(source));
    EXPECT_EQ(giftest::GiflibIndices(saved), giftest::GiflibIndices(source));
}

// ---------------------------------------------------------------------------------------------
// Assignment

TEST(GIFGraphic, BitmapsGoInAndComeOutWithEveryPixel) {
    struct TCase {
        const char* name;
        std::function<std::unique_ptr<TBitmap>()> make;
    };
    const TCase cases[] = {
        {"8-bit palette",
         [] {
             LOGPALETTE log;
             log.palNumEntries = 7;
             for (int i = 0; i < 7; ++i)
                 log.palPalEntry[i] = {static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i * 30),
                                       static_cast<uint8_t>(i * i * 5), 0};
             auto bitmap = std::make_unique<TBitmap>();
             bitmap->SetPixelFormat(TPixelFormat::pf8bit);
             bitmap->SetPalette(CreatePalette(&log));
             bitmap->SetSize(13, 9);
             for (int y = 0; y < 9; ++y)
                 for (int x = 0; x < 13; ++x) bitmap->ScanLine(y)[x] = static_cast<uint8_t>((x * 3 + y) % 7);
             return bitmap;
         }},
        {"24-bit, 256 colours",
         [] {
             return MakeBitmap24(16, 16, [](int x, int y) {
                 return TColor(x * 16 | (y * 16) << 8 | ((x ^ y) * 15) << 16);
             });
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TBitmap> source = c.make();
        TGIFImage image;
        image.SetReductionMethod(crmNone);   // true colour is taken as it is
        AddFrame(image, 0, 0, 30, 30, {0}, [](int, int) { return 0; });   // replaced by the assignment
        image.Assign(*source);
        ASSERT_EQ(image.Images().Count(), 1);
        EXPECT_EQ(image.Images()[0]->FrameRect(), Rect(0, 0, source->Width(), source->Height()));
        EXPECT_EQ(image.Width(), source->Width());
        EXPECT_EQ(image.Height(), source->Height());

        TBitmap back;
        back.Assign(image);
        EXPECT_EQ(back.Width(), source->Width());
        EXPECT_EQ(back.Height(), source->Height());
        EXPECT_EQ(Pixels(back), Pixels(*source));
        // A picture holding the image hands out the same bitmap.
        TPicture picture;
        picture.Assign(image);
        TBitmap fromPicture;
        fromPicture.Assign(picture);
        EXPECT_EQ(Pixels(fromPicture), Pixels(*source));
    }
}

// A first frame smaller than the screen is drawn at its offset on a screen-sized bitmap; making
// that bitmap is no change of the image.
TEST(GIFGraphic, StillBitmapPlacesASmallFirstFrame) {
    TGIFImage image;
    const std::vector<TColor> colors = {0x0000FF, 0x00FF00, 0xFF0000};
    AddFrame(image, 3, 2, 4, 3, colors, [](int x, int y) { return static_cast<uint8_t>((x + y) % 3); });
    AddFrame(image, 0, 0, 10, 8, colors, [](int, int) { return 1; });
    int changes = 0;
    image.OnChange = [&](TObject*) { ++changes; };
    TBitmap bitmap;
    bitmap.Assign(image);
    ASSERT_EQ(bitmap.Width(), 10);
    ASSERT_EQ(bitmap.Height(), 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(bitmap.Canvas().Pixels(3 + x, 2 + y), colors[(x + y) % 3]) << x << "," << y;
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(image.StillBitmap(), image.StillBitmap());

    TGIFImage empty;
    EXPECT_EQ(empty.StillBitmap(), nullptr);
    bitmap.Assign(empty);
    EXPECT_TRUE(bitmap.Empty());
}

TEST(GIFGraphic, AssigningAnImageCopiesFramesAndPaintOptions) {
    std::unique_ptr<TGIFImage> source = TwoFrameAnimation();
    source->SetPaintFlags(0x0123);
    source->SetReductionMethod(crmOctree);
    source->SetDitherKind(dkStucki);
    source->SetPainterPriority(TThreadPriority::tpLower);
    source->SetShownFrame(1);
    source->SetPaintBackgroundColor(clRed);
    source->SetQuantizeBits(5);
    source->SetEncoderKind(ekRunLength);
    source->SetSpeedPercent(250);
    int sourceStarts = 0;
    source->OnPaintStart = [&](TObject*) { ++sourceStarts; };
    std::vector<std::pair<TProgressStage, int>> progress;
    source->OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                             const std::string& message) {
        if (message == sProgressCopying) progress.emplace_back(stage, percent);
    };
    int sourceWarnings = 0;
    source->OnCodecWarning = [&](TObject*, int32_t, const std::string&) { ++sourceWarnings; };

    TGIFImage copy;
    AddFrame(copy, 0, 0, 40, 40, {0}, [](int, int) { return 0; });
    copy.OnProgress = [](TObject*, TProgressStage, uint8_t, bool, const TRect&, const std::string&) {};
    copy.OnCodecWarning = [](TObject*, int32_t, const std::string&) {};
    copy.Assign(*source);

    // Not copied.
    EXPECT_EQ(copy.QuantizeBits(), DefaultQuantizeBits);
    EXPECT_EQ(copy.EncoderKind(), DefaultEncoderKind);
    EXPECT_EQ(copy.SpeedPercent(), DefaultSpeedPercent);
    // With the same encoder, the same file.
    source->SetEncoderKind(DefaultEncoderKind);
    EXPECT_EQ(SaveToBytes(copy), SaveToBytes(*source));
    EXPECT_EQ(copy.Header().Descriptor().BackgroundColorIndex, 2);
    EXPECT_EQ(copy.PaintFlags(), 0x0123);
    EXPECT_EQ(copy.ReductionMethod(), crmOctree);
    EXPECT_EQ(copy.DitherKind(), dkStucki);
    EXPECT_EQ(copy.PainterPriority(), TThreadPriority::tpLower);
    EXPECT_EQ(copy.ShownFrame(), 1);
    EXPECT_EQ(copy.PaintBackgroundColor(), clRed);
    ASSERT_TRUE(copy.OnPaintStart);
    copy.OnPaintStart(nullptr);
    EXPECT_EQ(sourceStarts, 1);
    // The source's handler reported the copy; the copy keeps no handlers.
    const std::vector<std::pair<TProgressStage, int>> expected = {{TProgressStage::psStarting, 0},
                                                                  {TProgressStage::psRunning, 50},
                                                                  {TProgressStage::psRunning, 100},
                                                                  {TProgressStage::psEnding, 100}};
    EXPECT_EQ(progress, expected);
    EXPECT_FALSE(copy.OnProgress);
    EXPECT_FALSE(copy.OnCodecWarning);
    EXPECT_EQ(sourceWarnings, 0);

    // A picture's copy of the image is a GIF image with the same file.
    TPicture picture;
    picture.Assign(*source);
    auto* held = dynamic_cast<TGIFImage*>(picture.Graphic());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(SaveToBytes(*held), SaveToBytes(*source));
}

TEST(GIFGraphic, HeaderAssignment) {
    std::unique_ptr<TGIFImage> source = TwoFrameAnimation();
    source->Header().Descriptor().AspectRatio = 49;
    TGIFImage image;
    image.Header().Assign(source->Header());
    const TGIFScreenDescriptor& copied = image.Header().Descriptor();
    const TGIFScreenDescriptor& original = source->Header().Descriptor();
    EXPECT_EQ(copied.ScreenWidth, original.ScreenWidth);
    EXPECT_EQ(copied.ScreenHeight, original.ScreenHeight);
    EXPECT_EQ(copied.PackedFields, original.PackedFields);
    EXPECT_EQ(copied.BackgroundColorIndex, 2);
    EXPECT_EQ(copied.AspectRatio, 49);
    ASSERT_EQ(image.GlobalColorMap().Count(), 4);
    EXPECT_EQ(image.GlobalColorMap().Entries()[1], (TGIFColor{0xFF, 0, 0}));

    // From a colour table: that table on an empty screen.
    image.Header().Assign(source->Images()[0]->ColorMap());
    EXPECT_EQ(image.Header().Descriptor().ScreenWidth, 0);
    EXPECT_EQ(image.Header().Descriptor().BackgroundColorIndex, 0);
    EXPECT_EQ(image.Header().Descriptor().AspectRatio, 0);
    EXPECT_EQ(image.GlobalColorMap().Count(), 5);

    TPen pen;
    EXPECT_THROW(image.Header().Assign(pen), EConvertError);
}

// What no frame can import is refused with the framework's conversion error, and a GIF image
// goes into nothing but bitmaps.
TEST(GIFGraphic, RefusedAssignments) {
    std::unique_ptr<TGIFImage> image = TwoFrameAnimation();
    TPen pen;
    EXPECT_THROW(image->Assign(pen), EConvertError);
    EXPECT_TRUE(image->Empty());
    EXPECT_EQ(image->Width(), 0);
    image = TwoFrameAnimation();
    EXPECT_THROW(pen.Assign(*image), EConvertError);
    EXPECT_EQ(image->Images().Count(), 2);
}

TEST(GIFGraphic, SizeSettersKeepTheFramesInside) {
    std::unique_ptr<TGIFImage> image = TwoFrameAnimation();
    int changes = 0;
    image->OnChange = [&](TObject*) { ++changes; };
    image->SetWidth(12);
    image->SetHeight(10);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(ErrorOf([&] { image->SetHeight(9); }), sBadHeight);
    EXPECT_EQ(image->Height(), 10);
    image->StillBitmap();
    image->SetWidth(20);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(image->StillBitmap()->Width(), 20);
}

// ---------------------------------------------------------------------------------------------
// Palette

TEST(GIFGraphic, PaletteComesFromTheGlobalTableOrTheFirstFrame) {
    const std::vector<TColor> global = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    const std::vector<TColor> local = {0x112233, 0x445566};
    std::unique_ptr<TGIFImage> image = TwoFrameAnimation();
    EXPECT_TRUE(SameColors(Entries(image->Palette()), global));
    EXPECT_EQ(image->Palette(), image->Palette());   // cached

    // Without a global table: the first frame's.
    TGIFImage noGlobal;
    AddFrame(noGlobal, 0, 0, 2, 2, local, [](int x, int) { return static_cast<uint8_t>(x); });
    EXPECT_TRUE(SameColors(Entries(noGlobal.Palette()), local));

    // Dithered for the display: the 216-colour web cube.
    TGIFImage dithered;
    dithered.SetPaintFlags(GIFDrawOptionBit(gpDither));
    AddFrame(dithered, 0, 0, 2, 2, local, [](int, int) { return 0; });
    std::vector<PALETTEENTRY> cube = Entries(dithered.Palette());
    ASSERT_GE(cube.size(), 216u);
    EXPECT_EQ(RGB(cube[215].peRed, cube[215].peGreen, cube[215].peBlue), RGB(255, 255, 255));

    // The still bitmap's palette wins once there is one.
    TBitmap* still = noGlobal.StillBitmap();
    ASSERT_NE(still->Palette(), nullptr);
    EXPECT_EQ(noGlobal.Palette(), still->Palette());

    TGIFImage empty;
    EXPECT_EQ(empty.Palette(), nullptr);

    // No table anywhere: the image has no colours to offer, and says so every time.
    TGIFImage noTables;
    AddFrame(noTables, 0, 0, 2, 2, {}, [](int, int) { return 0; });
    EXPECT_EQ(ErrorOf([&] { noTables.Palette(); }), sNoColorTable);
    EXPECT_EQ(ErrorOf([&] { noTables.Palette(); }), sNoColorTable);
    noTables.GlobalColorMap().AppendColor(0x00FF00);
    EXPECT_TRUE(SameColors(Entries(noTables.Palette()), {0x00FF00}));
}

// ---------------------------------------------------------------------------------------------
// Clipboard

// Copying puts a bitmap and the GIF file on the clipboard; pasting the GIF format gives the same
// file, pasting the bitmap gives an image of the first frame's picture.
TEST(GIFGraphic, ClipboardRoundTrip) {
    std::unique_ptr<TGIFImage> image = TwoFrameAnimation();
    {
        TOpenClipboard clipboard;
        uint16_t format = 0;
        THandle data = 0;
        HPALETTE palette = nullptr;
        image->SaveToClipboardFormat(format, data, palette);
        EXPECT_EQ(format, CF_BITMAP);
        ASSERT_NE(data, 0u);
        EXPECT_EQ(SetClipboardData(format, data), data);
        if (palette) SetClipboardData(CF_PALETTE, reinterpret_cast<THandle>(palette));
        ASSERT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
        ASSERT_TRUE(IsClipboardFormatAvailable(GIFClipboardFormat));
        const std::vector<uint8_t> file = SaveToBytes(*image);
        const THandle block = GetClipboardData(GIFClipboardFormat);
        ASSERT_EQ(GlobalSize(block), file.size());
        EXPECT_EQ(std::memcmp(GlobalLock(block), file.data(), file.size()), 0);
        GlobalUnlock(block);

        TPicture picture;
        picture.LoadFromClipboardFormat(GIFClipboardFormat, 0, nullptr);
        auto* pasted = dynamic_cast<TGIFImage*>(picture.Graphic());
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(SaveToBytes(*pasted), file);

        TGIFImage fromBitmap;
        fromBitmap.SetReductionMethod(crmNone);
        fromBitmap.LoadFromClipboardFormat(CF_BITMAP, 0, nullptr);
        ASSERT_EQ(fromBitmap.Images().Count(), 1);
        TBitmap expected, actual;
        expected.Assign(*image);
        actual.Assign(fromBitmap);
        EXPECT_EQ(Pixels(actual), Pixels(expected));
    }
    EXPECT_FALSE(IsClipboardFormatAvailable(GIFClipboardFormat));
}

TEST(GIFGraphic, ClipboardFailures) {
    std::unique_ptr<TGIFImage> image = TwoFrameAnimation();
    // Other formats, and a bitmap format without data.
    EXPECT_EQ(ErrorOf([&] { image->LoadFromClipboardFormat(CF_TEXT, 0, nullptr); }), sUnsupportedClipboardFormat);
    EXPECT_EQ(ErrorOf([&] { image->LoadFromClipboardFormat(CF_BITMAP, 0, nullptr); }), sUnsupportedClipboardFormat);
    EXPECT_THROW(image->LoadFromClipboardFormat(CF_TEXT, 0, nullptr), GIFException);
    // A block that is not a GIF file.
    const HGLOBAL block = GlobalAlloc(GHND, 9);
    std::memcpy(GlobalLock(block), "GIF89a\x01\x00\x01", 9);
    GlobalUnlock(block);
    EXPECT_THROW(image->LoadFromClipboardFormat(GIFClipboardFormat, block, nullptr), GIFException);
    EXPECT_EQ(GlobalFree(block), 0u);
    EXPECT_EQ(ErrorOf([&] { image->LoadFromClipboardFormat(GIFClipboardFormat, block, nullptr); }), sInvalidData);

    // A closed clipboard refuses the file; nothing is handed out or left behind.
    image = TwoFrameAnimation();
    image->StillBitmap()->Palette();   // made on first use and kept by the bitmap
    const int liveObjects = GdiLiveObjectCount();
    uint16_t format = 0;
    THandle data = 0;
    HPALETTE palette = nullptr;
    EXPECT_EQ(ErrorOf([&] { image->SaveToClipboardFormat(format, data, palette); }), sClipboardStoreFailed);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(data, 0u);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(GdiLiveObjectCount(), liveObjects);
    EXPECT_FALSE(IsClipboardFormatAvailable(GIFClipboardFormat));

    // An empty image puts nothing anywhere.
    TGIFImage empty;
    {
        TOpenClipboard clipboard;
        empty.SaveToClipboardFormat(format, data, palette);
        EXPECT_EQ(data, 0u);
        EXPECT_FALSE(IsClipboardFormatAvailable(GIFClipboardFormat));
    }
}

// ---------------------------------------------------------------------------------------------
// Form data

TEST(GIFGraphic, FormDataRoundTrip) {
    std::unique_ptr<TGIFImage> image = TwoFrameAnimation();
    TMemoryStream data;
    image->WriteData(data);
    EXPECT_EQ(giftest::StreamBytes(data), SaveToBytes(*image));
    data.SetPosition(0);
    TGIFImage read;
    read.ReadData(data);
    EXPECT_EQ(SaveToBytes(read), SaveToBytes(*image));
}

// With OptimizeWhenStreamed the stored animation is smaller and plays the same pictures.
TEST(GIFGraphic, FormDataOptimisedWhenAsked) {
    auto makeAnimation = [] {
        auto image = std::make_unique<TGIFImage>();
        const std::vector<TColor> colors = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
        for (int f = 0; f < 3; ++f) {
            TGIFSubImage& frame = AddFrame(*image, 0, 0, 24, 16, colors, [f](int x, int y) {
                const bool box = x >= 8 + f && x < 12 + f && y >= 5 && y < 9;   // moves right
                return static_cast<uint8_t>(box ? 1 : (x / 6 + y / 4) % 3 + 2);
            });
            AddControl(frame, 5, 1);
        }
        return image;
    };
    struct TRestore {
        ~TRestore() { OptimizeWhenStreamed = false; }
    } restore;

    std::unique_ptr<TGIFImage> plain = makeAnimation();
    const std::vector<uint8_t> plainBytes = SaveToBytes(*plain);
    std::unique_ptr<TGIFImage> optimised = makeAnimation();
    OptimizeWhenStreamed = true;
    TMemoryStream data;
    optimised->WriteData(data);
    const std::vector<uint8_t> optimisedBytes = giftest::StreamBytes(data);
    EXPECT_LT(optimisedBytes.size(), plainBytes.size());
    data.SetPosition(0);
    TGIFImage read;
    read.ReadData(data);
    EXPECT_EQ(read.Images().Count(), 3);

    if (!giftest::HaveDecoders()) GTEST_SKIP() << "ImageMagick missing";
    testsupport::TempDir dir;
    plain->SaveToFile(dir.File("plain.gif"));
    read.SaveToFile(dir.File("optimised.gif"));
    testsupport::KeepArtifact(dir.File("optimised.gif"), "gifgraphic-form-optimised.gif");
    auto coalesced = [](const std::string& file) {
        testsupport::TempDir out;
        std::string log;
        const std::string command = "convert '" + file + "' -coalesce -depth 8 'rgb:" + out.File("f.rgb") + "'";
        EXPECT_EQ(testsupport::RunCommand(command, &log), 0) << log;
        return testsupport::ReadFile(out.File("f.rgb"));
    };
    const std::vector<uint8_t> shown = coalesced(dir.File("plain.gif"));
    EXPECT_EQ(shown.size(), 3u * 24 * 16 * 3);
    EXPECT_EQ(coalesced(dir.File("optimised.gif")), shown);
}

// Merging two noisy frames of exactly 128 colours that share one pixel in 97 would give the
// second a transparent 129th colour, and with it a bit on every code: the optimiser leaves the
// frames as they are, and the stored data is no larger than the plain animation and shows the
// same pictures.
TEST(GIFGraphic, FormDataNeverGrowsWhereOptimisingLoses) {
    auto makeAnimation = [] {
        auto image = std::make_unique<TGIFImage>();
        std::vector<TColor> colors;
        for (int i = 0; i < 128; ++i) colors.push_back(TColor(i * 0x020301));
        std::vector<uint8_t> first(64 * 48);
        std::mt19937 random(5);
        for (uint8_t& index : first) index = static_cast<uint8_t>(random() % 128);
        for (int f = 0; f < 2; ++f) {
            TGIFSubImage& frame = AddFrame(*image, 0, 0, 64, 48, colors, [&](int x, int y) {
                const int at = y * 64 + x;
                return f == 0 || at % 97 == 0 ? first[size_t(at)] : static_cast<uint8_t>(random() % 128);
            });
            AddControl(frame, 5, 1);
        }
        return image;
    };
    struct TRestore {
        ~TRestore() { OptimizeWhenStreamed = false; }
    } restore;
    const std::vector<uint8_t> plainBytes = SaveToBytes(*makeAnimation());
    std::unique_ptr<TGIFImage> alwaysOptimised = makeAnimation();
    alwaysOptimised->OptimizeFrames(ooCrop | ooMerge | ooCleanup | ooColorMap | ooReduceColors, crmNone, 8, dkNearest);
    EXPECT_LE(SaveToBytes(*alwaysOptimised).size(), plainBytes.size());
    EXPECT_EQ(alwaysOptimised->Images()[1]->ColorMap().Count(), 128);

    std::unique_ptr<TGIFImage> image = makeAnimation();
    OptimizeWhenStreamed = true;
    TMemoryStream data;
    image->WriteData(data);
    EXPECT_LE(data.Size(), int64_t(plainBytes.size()));
    data.SetPosition(0);
    TGIFImage stored;
    stored.LoadFromStream(data);
    // Both frames are opaque and cover the screen: each pixel's colour is the picture.
    const std::unique_ptr<TGIFImage> plain = makeAnimation();
    ASSERT_EQ(stored.Images().Count(), 2);
    for (int f = 0; f < 2; ++f) {
        TGIFSubImage& got = *stored.Images()[f];
        TGIFSubImage& want = *plain->Images()[f];
        ASSERT_EQ(got.DataSize(), want.DataSize());
        EXPECT_FALSE(got.Transparent());
        for (int64_t i = 0; i < got.DataSize(); ++i)
            ASSERT_EQ(got.EffectiveColorMap().ColorAt(got.Pixels()[i]), want.EffectiveColorMap().ColorAt(want.Pixels()[i]))
                << "frame " << f << " pixel " << i;
    }
}
