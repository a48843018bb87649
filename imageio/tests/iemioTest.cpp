// Loading animated GIFs into a multi-image view: composed frames as ImageMagick coalesces them,
// display times, insertion point, cancelling, and the parameter list following the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "imageio/iemio.h"
#include "imageio/vuridarioFormats.h"
#include "imageview/vuridarmview.h"

namespace {

using codectest::Bytes;
using codectest::ReadFile;
using codectest::Shell;
using codectest::WriteFile;

Bytes ImageRGBA(TIEBitmap& b) {
    Bytes rgba;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x) {
            const TRGB c = b.GetPixelAsRGB(x, y);
            const uint8_t a = b.HasAlphaChannel() ? b.GetAlphaChannel()->GetScanline(y)[x] : 255;
            if (a == 0)
                rgba.insert(rgba.end(), {0, 0, 0, 0});
            else
                rgba.insert(rgba.end(), {c.r, c.g, c.b, a});
        }
    return rgba;
}

struct Loaded {
    TVuridArMView view;
    TVuridArMIO mio;
    std::vector<int32_t> progress;
    int32_t finished = 0;
    Loaded() {
        mio.SetAttachedMView(&view);
        mio.OnProgress = [this](TObject*, int32_t p) { progress.push_back(p); };
        mio.OnFinishWork = [this](TObject*) { ++finished; };
    }
};

// Three frames over a gradient: a lime square with a transparent border, then a small gradient,
// with the disposals of each row (0 none, 2 background, 3 previous). Restoring to the previous
// screen was once taken as "leave in place".
TEST(MultiImageGIF, ComposesFramesAsImageMagickCoalesces) {
    REQUIRE_IMAGEMAGICK();
    const char* const disposals[][3] = {{"none", "background", "none"}, {"none", "previous", "none"},
                                        {"none", "previous", "previous"}, {"background", "previous", "none"}};
    for (const auto& dispose : disposals) {
        SCOPED_TRACE(std::string(dispose[0]) + " " + dispose[1] + " " + dispose[2]);
        testsupport::TempDir dir;
        const std::string f0 = dir.File("f0.gif"), f1 = dir.File("f1.gif"), f2 = dir.File("f2.gif");
        const std::string anim = dir.File("anim.gif");
        Shell("convert -size 20x15 gradient:red-blue -colors 200 '" + f0 + "' 2>&1");
        Shell("convert -size 7x6 xc:none -fill lime -draw 'rectangle 1,1,4,4' '" + f1 + "' 2>&1");
        Shell("convert -size 9x5 gradient:yellow-black -colors 30 '" + f2 + "' 2>&1");
        Shell(std::string("convert -dispose ") + dispose[0] + " -delay 10 '" + f0 + "' -dispose " + dispose[1] +
              " -delay 0 -page +3+4 '" + f1 + "' -dispose " + dispose[2] + " -delay 20 -page +10+9 '" + f2 + "' '" +
              anim + "' 2>&1");
        Loaded l;
        l.mio.LoadFromFileGIF(W(anim));
        ASSERT_FALSE(l.mio.AbortFlag);
        ASSERT_EQ(l.view.ImageCount(), 3);
        ASSERT_EQ(l.mio.ParamsCount(), 3);
        EXPECT_EQ(l.finished, 1);
        const int32_t delays[] = {100, 100, 200};
        for (int32_t n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(l.view.GetImageDelay(n), delays[n]);
            TIEBitmap* image = l.view.GetBitmap(n);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), 20);
            EXPECT_EQ(image->GetHeight(), 15);
            TIOParamsVals* params = l.mio.GetParams(n);
            ASSERT_NE(params, nullptr);
            EXPECT_EQ(params->FileType, ioGIF);
            EXPECT_EQ(params->GIFXPos, 0);
            const std::string raw = dir.File("c" + std::to_string(n) + ".rgba");
            Shell("convert '" + anim + "' -coalesce -delete " + (n == 0 ? "1,2" : n == 1 ? "0,2" : "0,1") +
                  " -depth 8 'rgba:" + raw + "' 2>&1");
            Bytes want = ReadFile(raw);
            for (size_t i = 0; i + 3 < want.size(); i += 4)
                if (want[i + 3] == 0) want[i] = want[i + 1] = want[i + 2] = 0;
            // The frames are drawn through the library's alpha blend, which scales by 256: an opaque
            // pixel may come out one level darker. Alpha matches exactly.
            const Bytes got = ImageRGBA(*image);
            ASSERT_EQ(got.size(), want.size());
            for (size_t p = 0; p < got.size(); ++p) {
                const int32_t diff = int32_t(got[p]) - int32_t(want[p]);
                if (p % 4 == 3 ? diff != 0 : (diff < -1 || diff > 0))
                    ADD_FAILURE() << "pixel " << p / 4 % 20 << "," << p / 4 / 20 << " sample " << p % 4 << " got "
                                  << int(got[p]) << " want " << int(want[p]);
            }
        }
    }
}

TEST(MultiImageGIF, InsertsAtTheSelectionAndCancelsFromProgress) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string anim = dir.File("anim.gif");
    Shell("convert -delay 5 -size 4x3 xc:red xc:green xc:blue '" + anim + "' 2>&1");
    {
        Loaded l;
        for (int k = 0; k < 3; ++k) l.view.InsertImage(k);
        l.mio.GetParams(2)->GIFDelayTime = 77;   // marks the image that was selected
        l.view.SelectImage(2);
        l.mio.LoadFromFileGIF(W(anim));
        ASSERT_EQ(l.view.ImageCount(), 6);
        ASSERT_EQ(l.mio.ParamsCount(), 6);
        EXPECT_EQ(l.mio.GetParams(5)->GIFDelayTime, 77);
        EXPECT_EQ(l.view.GetBitmap(2)->GetPixelAsRGB(0, 0), IEMakeRGB(255, 0, 0));
        EXPECT_EQ(l.view.GetBitmap(4)->GetPixelAsRGB(0, 0), IEMakeRGB(0, 0, 255));
        EXPECT_EQ(l.view.GetImageDelay(3), 50);
        l.view.DeleteImage(0);
        EXPECT_EQ(l.mio.ParamsCount(), 5);
        EXPECT_EQ(l.mio.GetParams(5), nullptr);
    }
    {
        Loaded l;
        l.mio.OnProgress = [&](TObject*, int32_t p) {
            if (p == 0 && l.view.ImageCount() == 2) l.mio.AbortFlag = true;
        };
        l.mio.LoadFromFileGIF(W(anim));
        EXPECT_EQ(l.view.ImageCount(), 1);
        EXPECT_EQ(l.mio.ParamsCount(), 1);
        EXPECT_EQ(l.finished, 1);
    }
    {
        Loaded l;
        WriteFile(dir.File("bad.gif"), Bytes{'P', 'N', 'G', 1, 2, 3});
        l.mio.LoadFromFileGIF(W(dir.File("bad.gif")));
        EXPECT_TRUE(l.mio.AbortFlag);
        EXPECT_EQ(l.view.ImageCount(), 0);
        EXPECT_EQ(l.finished, 1);
    }
}

// A memory stream that counts the bytes read from it.
class TCountingStream : public TMemoryStream {
public:
    int64_t BytesRead = 0;
    int64_t Read(void* buffer, int64_t count) override {
        const int64_t got = TMemoryStream::Read(buffer, count);
        BytesRead += got;
        return got;
    }
};

// An animation of n 1x1 frames over a red, green and blue table, frame k showing entry k % 3
// (LZW code size 2: clear 4, the index, end 5, three bits each).
Bytes OnePixelFrames(int32_t n) {
    Bytes g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x81, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    for (int32_t k = 0; k < n; ++k) {
        const uint32_t bits = 4 | uint32_t(k % 3) << 3 | 5 << 6;
        g.insert(g.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, uint8_t(bits), uint8_t(bits >> 8), 0});
    }
    g.push_back(0x3B);
    return g;
}

// Loading every frame of an animation, and loading the screen after its last frame, read the file
// about once rather than once a frame (a 1 MB file of small frames took an hour to load). Each
// frame's read takes the header and the table again, 25 bytes beside a frame's 15 here; a scan of
// the whole file for each frame would read about 300 times the file.
TEST(MultiImageGIF, FrameAfterFrameReadsTheFileOnce) {
    const int32_t n = 600;
    const Bytes gif = OnePixelFrames(n);
    const TRGB last = n % 3 == 1 ? IEMakeRGB(255, 0, 0) : n % 3 == 2 ? IEMakeRGB(0, 255, 0) : IEMakeRGB(0, 0, 255);
    {
        Loaded l;
        TCountingStream stream;
        stream.WriteBuffer(gif.data(), int64_t(gif.size()));
        stream.SetPosition(0);
        l.mio.LoadFromStreamGIF(stream);
        ASSERT_EQ(l.view.ImageCount(), n);
        EXPECT_EQ(l.view.GetBitmap(1)->GetPixelAsRGB(0, 0), IEMakeRGB(0, 255, 0));
        EXPECT_EQ(l.view.GetBitmap(n - 1)->GetPixelAsRGB(0, 0), last);
        EXPECT_LT(stream.BytesRead, 5 * int64_t(gif.size()));
    }
    {
        TVuridArIO io;
        TCountingStream stream;
        stream.WriteBuffer(gif.data(), int64_t(gif.size()));
        stream.SetPosition(0);
        io.IOParams().GIFImageIndex = n - 1;
        io.LoadFromStreamFormat(stream, ioGIF);
        ASSERT_FALSE(io.Aborting());
        EXPECT_EQ(io.IOParams().ImageCount, n);
        EXPECT_EQ(io.IEBitmap()->GetPixelAsRGB(0, 0), last);
        EXPECT_LT(stream.BytesRead, 5 * int64_t(gif.size()));
    }
}

TEST(MultiImageGIF, ParameterListFollowsTheViewAndSurvivesItsDestruction) {
    TVuridArMIO mio;
    {
        TVuridArMView view;
        view.InsertImage(0);
        view.InsertImage(1);
        mio.SetAttachedMView(&view);
        EXPECT_EQ(mio.ParamsCount(), 2);
        view.InsertImage(5);
        EXPECT_EQ(mio.ParamsCount(), 3);
    }
    // The view removes its images one by one as it goes, and the list follows to the end.
    EXPECT_EQ(mio.AttachedMView(), nullptr);
    EXPECT_EQ(mio.ParamsCount(), 0);
}

// A GIF whose screen declares tall pixels (aspect byte 17: width / height = 1/2) is stretched to
// twice its height when automatic resolution adjustment is on, by nearest pixel or filtered;
// without it, or with square pixels, the frame keeps its size.
TEST(MultiImageGIF, AutoAdjustDPIMakesPixelsSquare) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string source = dir.File("halves.gif");
    Shell("convert -size 4x4 xc:red -size 4x4 xc:blue +append '" + source + "' 2>&1");   // 8 x 4
    Bytes gif = ReadFile(source);
    ASSERT_GT(gif.size(), 13u);
    struct Case {
        uint8_t aspect;
        bool adjust, filtered;
        int32_t width, height;
    };
    const Case cases[] = {
        {17, true, false, 8, 8}, {17, true, true, 8, 8}, {17, false, false, 8, 4}, {0, true, false, 8, 4},
        {113, true, false, 8, 2},   // wide pixels: 2/1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.aspect) * 10 + c.adjust);
        gif[12] = c.aspect;
        const std::string file = dir.File("aspect.gif");
        WriteFile(file, gif);
        Loaded l;
        l.mio.AutoAdjustDPI = c.adjust;
        l.mio.FilteredAdjustDPI = c.filtered;
        l.mio.LoadFromFileGIF(W(file));
        ASSERT_EQ(l.view.ImageCount(), 1);
        TIEBitmap& image = *l.view.GetBitmap(0);
        ASSERT_EQ(image.GetWidth(), c.width);
        ASSERT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(l.mio.GetParams(0)->DpiX, l.mio.GetParams(0)->DpiY);
        // The halves stay where they were.
        const TRGB left = image.GetPixelAsRGB(0, c.height - 1), right = image.GetPixelAsRGB(7, 0);
        EXPECT_EQ(int(left.r) << 16 | int(left.g) << 8 | left.b, 0xFF0000);
        EXPECT_EQ(int(right.r) << 16 | int(right.g) << 8 | right.b, 0x0000FF);
        l.view.ReleaseBitmap(0);
    }
}

// Acquired images (from a scanner or a camera) go into the view at the acquisition index, clamped
// to the image list, and the index moves on past each; each shows for 100 ms and comes with its
// own parameter set. An image the handler takes, or one acquired without a view, is not stored.
TEST(MultiImageAcquire, AcquiredBitmapsGoInAtTheAcquisitionIndex) {
    Loaded l;
    l.view.InsertImage(0);
    l.view.InsertImage(1);
    std::vector<int32_t> after;
    l.mio.OnAfterAcquireBitmap = [&](TObject*, int32_t index) { after.push_back(index); };
    bool takeIt = false;
    l.mio.OnAcquireBitmap = [&](TObject*, TIEBitmap&, bool& handled) { handled = takeIt; };
    auto acquire = [&](int32_t width, TRGB color) {
        TIEBitmap bitmap(width, 2, ie24RGB);
        for (int32_t x = 0; x < width; ++x)
            for (int32_t y = 0; y < 2; ++y) bitmap.SetPixelRGB24(x, y, color);
        TIOParamsVals* params = nullptr;
        l.mio.StoreAcquiredBitmap(bitmap, params);
        return params;
    };
    struct Step {
        int32_t acquireIndex;   // before the image comes
        int32_t width;
        int32_t storedAt;       // -1: not stored
    };
    const Step steps[] = {{1, 3, 1}, {2, 4, 2}, {-7, 5, 0}, {99, 6, 5}};
    const TRGB colors[] = {IEMakeRGB(255, 0, 0), IEMakeRGB(0, 255, 0), IEMakeRGB(0, 0, 255), IEMakeRGB(9, 9, 9)};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        l.mio.AcquireIndex = steps[i].acquireIndex;
        const int32_t count = l.view.ImageCount();
        TIOParamsVals* params = acquire(steps[i].width, colors[i]);
        ASSERT_EQ(l.view.ImageCount(), count + 1);
        const int32_t at = steps[i].storedAt;
        EXPECT_EQ(params, l.mio.GetParams(at));
        EXPECT_EQ(l.mio.AcquireIndex, steps[i].acquireIndex + 1);
        EXPECT_EQ(l.view.GetImageDelay(at), 100);
        TIEBitmap* stored = l.view.GetBitmap(at);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->GetWidth(), steps[i].width);
        EXPECT_EQ(stored->GetPixelAsRGB(steps[i].width - 1, 1), colors[i]);
        l.view.ReleaseBitmap(at);
    }
    EXPECT_EQ(after, (std::vector<int32_t>{1, 2, 0, 5}));
    EXPECT_EQ(l.mio.ParamsCount(), 6);

    takeIt = true;
    EXPECT_EQ(acquire(7, colors[0]), nullptr);
    EXPECT_EQ(l.view.ImageCount(), 6);
    EXPECT_EQ(after.size(), 4u);

    TVuridArMIO alone;
    TIEBitmap bitmap(2, 2, ie24RGB);
    TIOParamsVals* params = reinterpret_cast<TIOParamsVals*>(&bitmap);
    alone.StoreAcquiredBitmap(bitmap, params);
    EXPECT_EQ(params, nullptr);
    EXPECT_EQ(alone.AcquireIndex, 0);
}

// The dialog settings start at their documented values; the preview font is copied, not shared.
TEST(MultiImageGIF, DialogSettingsStartAtTheirDefaults) {
    TVuridArMIO mio;
    EXPECT_TRUE(mio.SimplifiedParamsDialogs);
    EXPECT_FALSE(mio.AutoAdjustDPI);
    EXPECT_EQ(mio.DialogsMeasureUnit, ieduInches);
    EXPECT_EQ(mio.MsgLanguage, msSystem);
    EXPECT_DOUBLE_EQ(mio.PrintPreviewParams().Gamma, 1.0);
    TFont font;
    font.SetSize(31);
    mio.SetPreviewFont(font);
    font.SetSize(8);
    EXPECT_EQ(mio.PreviewFont().Size(), 31);
}

}  // namespace
