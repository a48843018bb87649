// The processing component: format acceptance, selections, undo and redo, progress and the end
// of work, attachment to views and bitmaps, and its colour operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "imageproc/vuridarproc.h"
#include "imageproc/vuridarprocRows.h"
#include "testsupport/TestSupport.h"
#include "imagecore/testsupport/IETestSupport.h"
#include "imagecore/testsupport/IETestView.h"
#include "imageview/vuridarview.h"

namespace {

using ietest::WritePPM;

// A 24-bit image whose every pixel is distinct: (x * 37 + y, y * 53 + x, x ^ y).
void Paint(TIEBitmap& bitmap, int32_t width, int32_t height, int32_t seed = 0) {
    bitmap.Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.SetPixelRGB24(x, y, TRGB{uint8_t((x ^ y) + seed), uint8_t(y * 53 + x), uint8_t(x * 37 + y)});
}

// Every row's pixel bytes (without padding), top to bottom.
std::vector<uint8_t> Pixels(TIEBitmap& bitmap) {
    std::vector<uint8_t> bytes;
    const size_t rowBytes = size_t((int64_t(bitmap.GetWidth()) * bitmap.GetBitCount() + 7) / 8);
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetScanline(y);
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    return bytes;
}

uint8_t GrayOf(TRGB c) { return uint8_t((c.r * 21 + c.g * 71 + c.b * 8) / 100); }

}  // namespace

TEST(VuridArProc, AcceptsOrConvertsThePixelFormat) {
    struct Case {
        TIEPixelFormat from;
        TIEPixelFormatSet allowed;
        bool autoConvert;
        bool accepted;
        TIEPixelFormat after;
    };
    const Case cases[] = {
        {ie24RGB, 0, true, true, ie24RGB},                                   // any format
        {ie8p, IEPixelFormatSet(ie24RGB), true, true, ie24RGB},                   // first candidate
        {ie8g, IEPixelFormatSet(ie24RGB), true, true, ie24RGB},                   // third candidate
        {ie1g, IEPixelFormatSet(ie24RGB) | IEPixelFormatSet(ie8g), true, true, ie8g},  // list order decides
        {ie24RGB, IEPixelFormatSet(ie1g), true, true, ie1g},                      // list ends, formats 10..0 tried
        {ie8p, IEPixelFormatSet(ie24RGB), false, false, ie8p},                    // no conversion allowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.from));
        TIEBitmap bitmap(4, 4, c.from);
        TVuridArProc proc;
        proc.SetAttachedIEBitmap(&bitmap);
        proc.AutoConvertFormat = c.autoConvert;
        EXPECT_EQ(proc.PrepareBitmap(c.allowed), c.accepted);
        EXPECT_EQ(bitmap.GetPixelFormat(), c.after);
    }
    TVuridArProc detached;
    detached.SetAttachedIEBitmap(nullptr);
    EXPECT_FALSE(detached.PrepareBitmap(0));
    detached.ConvertToGray();   // no work bitmap: nothing happens
}

TEST(VuridArProc, RefusedFormatStillSavesUndoButKeepsTheImage) {
    TIEBitmap bitmap(4, 4, ie8p);
    bitmap.Fill(0);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&bitmap);
    proc.AutoUndo = true;
    proc.AutoConvertFormat = false;
    int32_t x1, y1, x2, y2;
    TIEBitmap* procBitmap = nullptr;
    TIEMask* mask = nullptr;
    EXPECT_FALSE(proc.BeginOperation(IEPixelFormatSet(ie24RGB), x1, y1, x2, y2, "Op", procBitmap, mask));
    EXPECT_EQ(bitmap.GetPixelFormat(), ie8p);
    EXPECT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaption(0), "Op");
}

TEST(VuridArProc, UndoAndRedoRestoreExactPixels) {
    TIEBitmap bitmap;
    Paint(bitmap, 7, 5);
    const std::vector<uint8_t> original = Pixels(bitmap);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&bitmap);
    proc.AutoUndo = true;
    std::vector<TIEUndoSource> saved;
    proc.OnSaveUndo = [&](TObject*, TIEUndoSource source) { saved.push_back(source); };

    proc.ConvertToGray();
    const std::vector<uint8_t> gray = Pixels(bitmap);
    ASSERT_NE(gray, original);
    EXPECT_EQ(saved, std::vector<TIEUndoSource>{ieuImage});
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoSource(0), ieuImage);
    EXPECT_EQ(proc.GetUndoCaption(0), "ConvertToGray");
    EXPECT_EQ(proc.GetUndoSource(1), ieuUnknown);
    EXPECT_EQ(proc.GetUndoSource(-1), ieuUnknown);

    // Undo restores without popping; with SaveRedo the gray state goes to the redo stack.
    proc.Undo(true);
    EXPECT_EQ(Pixels(bitmap), original);
    EXPECT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetRedoCount(), 1);
    proc.Redo();
    EXPECT_EQ(Pixels(bitmap), gray);
    proc.ClearRedo();
    EXPECT_EQ(proc.GetRedoCount(), 0);
    proc.ClearUndoAt(0);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    proc.Undo();   // empty stack: nothing
    EXPECT_EQ(Pixels(bitmap), gray);
}

TEST(VuridArProc, UndoLimitTrimsTheOldestEntries) {
    TIEBitmap bitmap;
    Paint(bitmap, 4, 4);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&bitmap);
    proc.AutoUndo = true;
    int32_t events = 0;
    proc.OnSaveUndo = [&](TObject*, TIEUndoSource) { ++events; };

    // Limit 1: a second operation replaces the first entry.
    proc.ConvertToGray();
    proc.ConvertTo(2000, false);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoCaption(0), "ConvertTo 2000");

    // Limit 0: no entry and no event.
    proc.ClearAllUndo();
    proc.SetUndoLimit(0);
    events = 0;
    proc.ConvertToGray();
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(events, 0);

    // Limit 3: the three newest states, reachable by position from the newest.
    proc.SetUndoLimit(3);
    std::vector<std::vector<uint8_t>> states;
    for (int32_t i = 0; i < 4; ++i) {
        Paint(bitmap, 4, 4, i * 10);
        states.push_back(Pixels(bitmap));
        proc.SaveUndoCaptioned("state " + std::to_string(i), ieuImage);
    }
    ASSERT_EQ(proc.GetUndoCount(), 3);
    EXPECT_EQ(proc.GetUndoCaption(0), "state 1");
    proc.UndoAt(2);
    EXPECT_EQ(Pixels(bitmap), states[1]);
    proc.UndoAt(0);
    EXPECT_EQ(Pixels(bitmap), states[3]);
    proc.UndoAt(3);   // beyond the stack
    EXPECT_EQ(Pixels(bitmap), states[3]);
    proc.ClearUndoAt(1);
    ASSERT_EQ(proc.GetUndoCount(), 2);
    EXPECT_EQ(proc.GetUndoCaption(1), "state 3");
}

TEST(VuridArProc, TinyImageGetsNoUndoEntry) {
    TIEBitmap bitmap(1, 1, ie24RGB);
    bitmap.SetPixelRGB24(0, 0, TRGB{1, 2, 3});
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&bitmap);
    proc.AutoUndo = true;
    proc.SetBackground(TColor(0x00FF8040));   // framework colour: red 0x40, green 0x80, blue 0xFF
    proc.Clear();
    EXPECT_EQ(proc.GetUndoCount(), 0);
    const TRGB pixel = bitmap.GetPixelRGB24(0, 0);
    EXPECT_EQ(pixel.r, 0x40);
    EXPECT_EQ(pixel.g, 0x80);
    EXPECT_EQ(pixel.b, 0xFF);
}

TEST(VuridArProc, ProgressAndFinishWork) {
    TIEBitmap bitmap;
    Paint(bitmap, 3, 10);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&bitmap);
    std::vector<int32_t> reports;
    int32_t finished = 0;
    proc.OnProgress = [&](TObject* sender, int32_t percent) {
        EXPECT_EQ(sender, &proc);
        reports.push_back(percent);
    };
    proc.OnFinishWork = [&](TObject* sender) {
        EXPECT_EQ(sender, &proc);
        ++finished;
    };
    proc.ConvertToGray();
    // trunc((row + 1) * 100 / 9.5) per row, then 100 from the end of work.
    const std::vector<int32_t> expected = {10, 21, 31, 42, 52, 63, 73, 84, 94, 105, 100};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(finished, 1);

    reports.clear();
    proc.ConvertTo(16, false);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100);
    EXPECT_EQ(finished, 2);
}

TEST(VuridArProc, SelectionLimitsTheOperation) {
    TVuridArView view;
    TIEBitmap& image = *view.GetIEBitmap();
    Paint(image, 8, 6);
    TIEBitmap* alpha = image.GetAlphaChannel();
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) alpha->SetPixel8(x, y, uint8_t(x * 20 + y));
    const std::vector<uint8_t> before = Pixels(image);
    const std::vector<uint8_t> alphaBefore = Pixels(*alpha);

    TVuridArProc proc(&view);
    proc.SetAttachedVuridAr(&view);
    int32_t imageChanges = 0;
    view.OnImageChange = [&](TObject*) { ++imageChanges; };

    // A rectangle (2, 1)-(5, 3) and a lone pixel (6, 4): the box is (2, 1)-(6, 4).
    TIEMask& mask = view.SelectionMask();
    mask.AllocateBits(8, 6, 1);
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 2; x <= 5; ++x) mask.SetPixel(x, y, 1);
    mask.SetPixel(6, 4, 1);
    view.SetSelected(true);

    proc.ConvertToGray();
    EXPECT_EQ(imageChanges, 1);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const size_t at = (size_t(y) * 8 + size_t(x)) * 3;
            const TRGB was{before[at], before[at + 1], before[at + 2]};
            const TRGB now = image.GetPixelRGB24(x, y);
            if (mask.GetPixel(x, y) != 0) {
                const uint8_t gray = GrayOf(was);
                EXPECT_EQ(now, (TRGB{gray, gray, gray}));
            } else {
                EXPECT_EQ(now, was);
            }
        }
    EXPECT_EQ(Pixels(*image.GetAlphaChannel()), alphaBefore);

    // Undo brings back the whole image, byte for byte.
    proc.Undo();
    EXPECT_EQ(Pixels(image), before);

    // A selection without pixels processes the whole image.
    mask.Clear();
    proc.ConvertToGray();
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const TRGB now = image.GetPixelRGB24(x, y);
            EXPECT_TRUE(now.r == now.g && now.g == now.b);
        }
}

TEST(VuridArProc, SelectionLargerThanTheImageIsCutToIt) {
    // The mask was made for a larger image: its box reaches past the image's edge.
    TVuridArView view;
    TIEBitmap& image = *view.GetIEBitmap();
    Paint(image, 4, 4);
    const std::vector<uint8_t> before = Pixels(image);
    TIEMask& mask = view.SelectionMask();
    mask.AllocateBits(8, 8, 1);
    for (int32_t y = 2; y < 7; ++y)
        for (int32_t x = 2; x < 7; ++x) mask.SetPixel(x, y, 1);
    view.SetSelected(true);
    TVuridArProc proc;
    proc.SetAttachedVuridAr(&view);
    proc.ConvertToGray();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const size_t at = (size_t(y) * 4 + size_t(x)) * 3;
            const TRGB was{before[at], before[at + 1], before[at + 2]};
            const uint8_t gray = GrayOf(was);
            const TRGB expected = (x >= 2 && y >= 2) ? TRGB{gray, gray, gray} : was;
            EXPECT_EQ(image.GetPixelRGB24(x, y), expected) << x << "," << y;
        }

    // A box wholly outside the image: the whole image is processed.
    Paint(image, 4, 4);
    mask.Clear();
    mask.SetPixel(6, 6, 1);
    proc.ConvertToGray();
    const TRGB corner = image.GetPixelRGB24(0, 0);
    EXPECT_TRUE(corner.r == corner.g && corner.g == corner.b);
}

TEST(VuridArProc, ImageUndoReturnsToItsLayer) {
    TVuridArView view;
    TIELayer& second = *view.GetLayer(view.AddLayer());
    Paint(view.GetLayer(0)->Bitmap(), 4, 4, 1);
    Paint(second.Bitmap(), 4, 4, 2);
    const std::vector<uint8_t> secondBefore = Pixels(second.Bitmap());
    view.SetLayersCurrent(1);

    TVuridArProc proc;
    proc.SetAttachedVuridAr(&view);
    proc.AutoUndo = true;
    proc.ConvertToGray();
    ASSERT_NE(Pixels(second.Bitmap()), secondBefore);

    // The view now shows layer 0; undo still restores layer 1 and leaves layer 0 alone.
    view.SetLayersCurrent(0);
    view.CallBitmapChangeHandlers();
    const std::vector<uint8_t> firstBefore = Pixels(view.GetLayer(0)->Bitmap());
    proc.Undo();
    EXPECT_EQ(Pixels(second.Bitmap()), secondBefore);
    EXPECT_EQ(Pixels(view.GetLayer(0)->Bitmap()), firstBefore);
}

TEST(VuridArProc, SelectionUndoRestoresTheMask) {
    TVuridArView view;
    Paint(*view.GetIEBitmap(), 6, 6);
    TVuridArProc proc;
    proc.SetAttachedVuridAr(&view);
    view.SelectionMask().AllocateBits(6, 6, 1);
    view.SelectionMask().SetPixel(2, 3, 1);
    view.SetSelected(true);
    proc.SaveUndo(ieuSelection);
    ASSERT_EQ(proc.GetUndoSource(0), ieuSelection);

    view.SelectionMask().Clear();
    view.SetSelected(false);
    proc.Undo();
    EXPECT_TRUE(view.Selected());
    EXPECT_NE(view.SelectionMask().GetPixel(2, 3), 0);
    EXPECT_EQ(view.SelectionMask().GetPixel(3, 3), 0);

    // Without an image view a selection entry has nothing to hold, but the event still fires.
    TIEBitmap bitmap;
    Paint(bitmap, 4, 4);
    TVuridArProc bare;
    bare.SetAttachedIEBitmap(&bitmap);
    int32_t events = 0;
    bare.OnSaveUndo = [&](TObject*, TIEUndoSource source) {
        EXPECT_EQ(source, ieuSelection);
        ++events;
    };
    bare.SaveUndo(ieuSelection);
    EXPECT_EQ(bare.GetUndoCount(), 0);
    EXPECT_EQ(events, 1);
}

TEST(VuridArProc, AttachmentAndBackground) {
    TVuridArProc proc;
    EXPECT_FALSE(proc.AutoUndo);
    EXPECT_EQ(proc.Background(), TColor(0));
    proc.SetBackground(TColor(0x123456));
    EXPECT_EQ(proc.Background(), TColor(0x123456));
    {
        TVuridArProc owned(&proc);
        EXPECT_TRUE(owned.AutoUndo);
        proc.RemoveComponent(&owned);
    }

    auto view = std::make_unique<TVuridArView>();
    view->SetBackground(TColor(0x00AABBCC));
    proc.SetAttachedVuridAr(view.get());
    EXPECT_EQ(proc.IEBitmap(), view->GetIEBitmap());
    EXPECT_EQ(proc.Background(), TColor(0x00AABBCC));
    proc.SetBackground(TColor(0x000000FF));
    EXPECT_EQ(view->Background(), TColor(0x000000FF));

    // The view goes away while attached: the component lets go of its bitmap and keeps working.
    Paint(*view->GetIEBitmap(), 4, 4);
    view.reset();
    EXPECT_EQ(proc.AttachedVuridAr(), nullptr);
    ASSERT_NE(proc.IEBitmap(), nullptr);
    EXPECT_EQ(proc.Background(), TColor(0x123456));
    proc.IEBitmap()->Allocate(3, 3, ie24RGB);
    proc.ConvertToGray();

    // A caller's bitmap; nullptr then leaves the component without one.
    TIEBitmap bitmap(3, 3, ie24RGB);
    proc.SetAttachedIEBitmap(&bitmap);
    EXPECT_EQ(proc.IEBitmap(), &bitmap);
    proc.SetAttachedIEBitmap(nullptr);
    EXPECT_EQ(proc.IEBitmap(), nullptr);
    proc.Clear();
}

TEST(VuridArProc, LegacyViewBitmapIsEncapsulated) {
    // A view that keeps its image in a framework bitmap.
    class TLegacyView : public ietest::TTestView {
    public:
        TBitmap Picture;
        TBitmap* GetTBitmap() override { return &Picture; }
    };
    TLegacyView view;
    view.Picture.SetPixelFormat(TPixelFormat::pf24bit);
    view.Picture.SetSize(4, 3);
    TVuridArProc proc;
    proc.SetAttachedVuridAr(&view);
    EXPECT_EQ(proc.WrappedTBitmap(), &view.Picture);
    ASSERT_NE(proc.IEBitmap(), nullptr);
    proc.SetBackground(TColor(0x00102030));
    proc.Clear();
    EXPECT_EQ(view.Picture.Canvas().Pixels(2, 1), TColor(0x00102030));
}

TEST(VuridArProc, ConvertToColourCounts) {
    TIEBitmap bitmap;
    Paint(bitmap, 16, 16);
    const std::vector<uint8_t> original = Pixels(bitmap);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&bitmap);
    proc.AutoUndo = true;

    // Above 1024 colours nothing changes, but the undo entry is still made.
    proc.ConvertTo(2000, true);
    EXPECT_EQ(Pixels(bitmap), original);
    EXPECT_EQ(proc.GetUndoCount(), 1);

    // 0 and 2 colours both give black and white.
    for (int32_t colors : {0, 2}) {
        Paint(bitmap, 16, 16);
        proc.ConvertTo(colors, colors == 0);
        EXPECT_EQ(bitmap.GetPixelFormat(), ie1g);
    }

    // ConvertToPalette(0) does nothing at all; with 2 colours the palette is black and white.
    Paint(bitmap, 16, 16);
    proc.ClearAllUndo();
    int32_t events = 0;
    proc.OnFinishWork = [&](TObject*) { ++events; };
    TRGB palette[16]{};
    proc.ConvertToPalette(0, palette, false);
    EXPECT_EQ(Pixels(bitmap), original);
    EXPECT_EQ(proc.GetUndoCount(), 0);
    EXPECT_EQ(events, 0);
    palette[0] = TRGB{9, 9, 9};
    proc.ConvertToPalette(2, palette, true);
    EXPECT_EQ(palette[0], (TRGB{0, 0, 0}));
    EXPECT_EQ(palette[1], (TRGB{255, 255, 255}));
    EXPECT_EQ(proc.GetUndoCaption(0), "ConvertToPalette");

    // 8 colours: every pixel afterwards is one of the palette's entries.
    Paint(bitmap, 16, 16);
    proc.ConvertToPalette(8, palette, false);
    ASSERT_EQ(bitmap.GetPixelFormat(), ie24RGB);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const TRGB pixel = bitmap.GetPixelRGB24(x, y);
            EXPECT_NE(std::find(palette, palette + 8, pixel), palette + 8);
        }
}

namespace {

// A smooth photo-like 24-bit image: two gradients and a ring.
void PaintPhoto(TIEBitmap& bitmap, int32_t size) {
    bitmap.Allocate(size, size, ie24RGB);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const double dx = x - size / 2.0, dy = y - size / 2.0;
            const double ring = 127.5 + 127.5 * std::sin(std::sqrt(dx * dx + dy * dy) / 6);
            bitmap.SetPixelRGB24(x, y, TRGB{uint8_t(ring), uint8_t(y * 255 / (size - 1)), uint8_t(x * 255 / (size - 1))});
        }
}

// Reads back a binary PPM of a known size (header of three numbers after "P6").
std::vector<uint8_t> ReadPPM(const std::string& fileName, int32_t width, int32_t height) {
    std::ifstream in(fileName, std::ios::binary);
    std::string magic;
    int32_t w = 0, h = 0, maxValue = 0;
    in >> magic >> w >> h >> maxValue;
    in.get();
    if (magic != "P6" || w != width || h != height || maxValue != 255) return {};
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    return in ? rgb : std::vector<uint8_t>{};
}

double PSNR(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

// Reduction to a number of colours keeps within 3 dB of ImageMagick's undithered reduction of
// the same image; a wrong channel order or palette lookup costs far more than that.
TEST(VuridArProc, PaletteReductionQualityMatchesImageMagick) {
    if (!testsupport::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    const int32_t size = 256;
    TIEBitmap bitmap;
    PaintPhoto(bitmap, size);
    testsupport::TempDir dir;
    WritePPM(bitmap, dir.File("original.ppm"));
    const std::vector<uint8_t> original = ReadPPM(dir.File("original.ppm"), size, size);
    ASSERT_FALSE(original.empty());

    for (int32_t colors : {16, 64, 256}) {
        SCOPED_TRACE(colors);
        const std::string theirs = dir.File("im" + std::to_string(colors) + ".ppm");
        ASSERT_EQ(testsupport::RunCommand("convert " + dir.File("original.ppm") + " -dither None -colors " +
                                          std::to_string(colors) + " " + theirs),
                  0);
        const std::vector<uint8_t> reference = ReadPPM(theirs, size, size);
        ASSERT_FALSE(reference.empty());

        TIEBitmap reduced;
        PaintPhoto(reduced, size);
        TVuridArProc proc;
        proc.SetAttachedIEBitmap(&reduced);
        proc.ConvertTo(colors, false);
        const std::string ours = dir.File("ours" + std::to_string(colors) + ".ppm");
        WritePPM(reduced, ours);
        testsupport::KeepArtifact(ours, "proc-colors" + std::to_string(colors) + ".ppm");
        const double ourPSNR = PSNR(original, ReadPPM(ours, size, size));
        const double theirPSNR = PSNR(original, reference);
        EXPECT_GT(ourPSNR, theirPSNR - 3) << "ours " << ourPSNR << " dB, ImageMagick " << theirPSNR << " dB";
    }
}

namespace {

TEST(VuridArProc, PictureControlBitmapIsProcessedInPlaceAndLetGo) {
    TImage picture;
    TBitmap& shown = picture.Picture().Bitmap();
    shown.SetPixelFormat(TPixelFormat::pf24bit);
    shown.SetSize(5, 4);
    shown.SetModified(false);

    TIEBitmap callers(3, 3, ie24RGB);
    TVuridArProc proc;
    proc.SetAttachedIEBitmap(&callers);
    proc.SetAttachedTImage(&picture);
    EXPECT_EQ(proc.AttachedTImage(), &picture);
    EXPECT_EQ(proc.WrappedTBitmap(), &shown);
    ASSERT_NE(proc.IEBitmap(), &callers);
    EXPECT_EQ(proc.IEBitmap()->GetWidth(), 5);
    proc.SetBackground(TColor(0x00203040));
    proc.Clear();
    EXPECT_EQ(shown.Canvas().Pixels(4, 3), TColor(0x00203040));
    EXPECT_TRUE(shown.Modified());   // flagged, so that its control repaints

    // A nil bitmap is ignored while the picture is attached.
    proc.SetAttachedIEBitmap(nullptr);
    EXPECT_EQ(proc.AttachedTImage(), &picture);
    proc.SetAttachedTImage(nullptr);
    EXPECT_EQ(proc.AttachedTImage(), nullptr);
    EXPECT_EQ(shown.Width(), 5);   // the picture keeps its bitmap
    // Detaching again, with nothing attached, leaves a caller's image alone.
    proc.SetAttachedIEBitmap(&callers);
    proc.SetAttachedTImage(nullptr);
    EXPECT_EQ(callers.GetWidth(), 3);
}

TEST(VuridArProc, FreedPictureControlLeavesAnOwnEmptyImage) {
    TVuridArProc proc;
    {
        TImage picture;
        picture.Picture().Bitmap().SetSize(6, 2);
        proc.SetAttachedTImage(&picture);
        ASSERT_EQ(proc.IEBitmap()->GetWidth(), 6);
    }
    EXPECT_EQ(proc.AttachedTImage(), nullptr);
    EXPECT_EQ(proc.WrappedTBitmap(), nullptr);
    ASSERT_NE(proc.IEBitmap(), nullptr);
    EXPECT_TRUE(proc.IEBitmap()->IsEmpty());
    proc.Clear();   // nothing to work on, and nothing freed is touched
}

}  // namespace

// The dialog settings start at their first values; choosing another selection forgets what the
// dialogs kept in the stream.
TEST(VuridArProc, DialogSettingsStartAtTheirFirstValues) {
    TVuridArProc proc;
    TIPDialogParams& params = proc.DialogParams();
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(params.Selection(i), -1);
    EXPECT_EQ(params.UserFilter[1][1], 1);
    EXPECT_EQ(params.UserFilter[0][1], 0);
    EXPECT_EQ(params.Colors[1].r, 255);
    EXPECT_EQ(params.FirstArea[3], 150);
    EXPECT_DOUBLE_EQ(params.Refraction, 1.7);
    EXPECT_EQ(params.Steps[1], 4);
    EXPECT_TRUE(params.Final);

    const uint8_t state[3] = {1, 2, 3};
    params.Stream.WriteBuffer(state, 3);
    params.Values[4] = 9;
    params.SetSelection(2, 5);
    EXPECT_EQ(params.Selection(2), 5);
    EXPECT_EQ(params.Stream.Size(), 0);
    params.Stream.WriteBuffer(state, 3);
    params.Reset();
    EXPECT_EQ(params.Values[4], 0);
    EXPECT_EQ(params.Selection(2), -1);
    EXPECT_EQ(params.Stream.Size(), 0);
}
