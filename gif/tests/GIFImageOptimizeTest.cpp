// The optimiser: every option on a set of animations must leave the pictures shown, and how long
// each is shown, as they were (checked by our own compositing of the frames, by this system's
// painter, and by ImageMagick on the written files), while the files shrink; then the single
// steps on small cases.
#include <algorithm>
#include <string>

#include "gif/tests/GIFPainterTestSupport.h"

namespace {

using giftest::AddGraphicControl;
using giftest::kBlue;
using giftest::kGreen;
using giftest::kRed;
using giftest::kWhite;
using giftest::kYellow;
using giftest::MergeEqualPictures;
using giftest::SolidFrame;
using giftest::TShownPicture;

// A frame on the global table (empty local table) with pixels index(x, y).
TGIFSubImage& GlobalFrame(TGIFImage& image, TRect rect, const std::function<uint8_t(int, int)>& index,
                          int delay = -1, int disposal = -1, int transparentIndex = -1) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->PlaceFrame(rect.Left, rect.Top, rect.Width(), rect.Height());
    for (int y = 0; y < rect.Height(); ++y)
        for (int x = 0; x < rect.Width(); ++x) frame->RowPointer(y)[x] = index(x, y);
    if (delay >= 0 || disposal >= 0 || transparentIndex >= 0) AddGraphicControl(*frame, delay, disposal);
    TGIFSubImage& result = *frame;
    image.AddFrame(std::move(frame));
    if (transparentIndex >= 0) {
        result.GraphicControlExtension()->SetTransparentFlag(true);
        result.GraphicControlExtension()->SetTransparentIndex(static_cast<uint8_t>(transparentIndex));
    }
    return result;
}

void SetGlobalColors(TGIFImage& image, std::initializer_list<TColor> colors) {
    for (TColor c : colors) image.GlobalColorMap().AppendColor(c);
}

// Standard compositing of the model: the screen starts cleared (0); a frame's opaque pixels
// cover it; after its time, disposal 2 clears the frame's area and 3 restores the screen as it
// was before the frame.
std::vector<TShownPicture> ModelPictures(TGIFImage& image) {
    const int width = image.Width(), height = image.Height();
    std::vector<uint32_t> screen(size_t(width) * size_t(height), 0);
    std::vector<TShownPicture> pictures;
    for (int i = 0; i < image.Images().Count(); ++i) {
        TGIFSubImage& frame = *image.Images()[i];
        const TGIFGraphicControlExtension* control = frame.GraphicControlExtension();
        const int disposal = control ? control->DisposalMethod() : 0;
        const std::vector<uint32_t> before = screen;
        if (!frame.IsEmpty()) {
            TGIFColorMap& table = frame.EffectiveColorMap();
            for (int y = 0; y < frame.Height(); ++y)
                for (int x = 0; x < frame.Width(); ++x) {
                    const uint8_t index = frame.RowPointer(y)[x];
                    if (frame.Transparent() && control && index == control->TransparentIndex()) continue;
                    const int sx = frame.Left() + x, sy = frame.Top() + y;
                    if (sx >= width || sy >= height) continue;
                    const TGIFColor c = index < table.Count() ? table.Entries()[index] : TGIFColor{};
                    screen[size_t(sy) * size_t(width) + size_t(sx)] =
                        0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
                }
        }
        pictures.push_back(TShownPicture{screen, giftest::FrameDelay(frame)});
        if (disposal == dmBackground) {
            for (int y = frame.Top(); y < std::min(height, frame.Top() + frame.Height()); ++y)
                for (int x = frame.Left(); x < std::min(width, frame.Left() + frame.Width()); ++x)
                    screen[size_t(y) * size_t(width) + size_t(x)] = 0;
        } else if (disposal == dmPrevious) {
            screen = before;
        }
    }
    return MergeEqualPictures(pictures);
}

// ImageMagick's coalesced frames of a file (RGBA, fully transparent pixels as 0) with their
// delays.
std::vector<TShownPicture> ImageMagickPictures(const std::string& fileName, int width, int height) {
    testsupport::TempDir dir;
    const std::string out = dir.File("frames.rgba");
    std::string log;
    EXPECT_EQ(testsupport::RunCommand("convert '" + fileName + "' -coalesce -depth 8 'rgba:" + out + "'", &log), 0)
        << log;
    const std::vector<uint8_t> bytes = testsupport::ReadFile(out);
    std::string delays;
    testsupport::RunCommand("identify -format '%T\\n' '" + fileName + "'", &delays);
    std::vector<TShownPicture> pictures;
    size_t at = 0;
    std::istringstream lines(delays);
    for (std::string line; std::getline(lines, line);) {
        TShownPicture picture;
        picture.Delay = std::stoi(line);
        for (int p = 0; p < width * height && at + 4 <= bytes.size(); ++p, at += 4) {
            const uint32_t alpha = bytes[at + 3];
            picture.Pixels.push_back(alpha == 0 ? 0u
                                                : (alpha << 24) | (uint32_t(bytes[at]) << 16) |
                                                      (uint32_t(bytes[at + 1]) << 8) | bytes[at + 2]);
        }
        pictures.push_back(std::move(picture));
    }
    EXPECT_EQ(at, bytes.size());
    return MergeEqualPictures(pictures);
}

std::vector<TShownPicture> PainterPictures(TGIFImage& image) {
    return MergeEqualPictures(giftest::PainterPictures(image, 0x123456));
}

// ---------------------------------------------------------------------------------------------
// The animations

// A sprite moving over a patterned background: full-screen frames on the global table, looping.
void MovingSprite(TGIFImage& image) {
    SetGlobalColors(image, {kWhite, 0xC0C0C0, 0x808080, kBlue, kGreen, kRed});
    auto background = [](int x, int y) { return static_cast<uint8_t>((x / 4 + y / 3) % 3); };
    GlobalFrame(image, Rect(0, 0, 24, 16), background, 8, 1);
    giftest::AddLoop(*image.Images()[0], 0);
    for (int step = 0; step < 5; ++step)
        GlobalFrame(image, Rect(0, 0, 24, 16), [&](int x, int y) {
            const bool sprite = x >= 3 + 4 * step && x < 7 + 4 * step && y >= 5 && y < 9;
            return sprite ? static_cast<uint8_t>(3 + step % 3) : background(x, y);
        }, 8, 1);
}

// Every disposal method, frames of their own tables and positions, transparent frames with
// borders, and frames that end up showing nothing new.
void DisposalMix(TGIFImage& image) {
    SolidFrame(image, Rect(0, 0, 12, 12), kWhite, 10, 1);
    SolidFrame(image, Rect(2, 2, 6, 6), kRed, 10, 3);                 // restore previous
    SolidFrame(image, Rect(0, 0, 12, 12), kBlue, 10, 2);              // erase
    SolidFrame(image, Rect(4, 4, 8, 8), kGreen, 10, 1);
    // Transparent border around a 2 x 3 yellow block.
    TGIFSubImage& bordered = SolidFrame(image, Rect(1, 1, 9, 9), kYellow, 20, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) bordered.RowPointer(y)[x] = (x >= 3 && x < 5 && y >= 2 && y < 5) ? 0 : 1;
    bordered.GraphicControlExtension()->SetTransparentFlag(true);
    bordered.GraphicControlExtension()->SetTransparentIndex(1);
    // Nothing visible after a frame that stays: its time goes to that frame.
    TGIFSubImage& empty = SolidFrame(image, Rect(0, 0, 12, 12), kRed, 30, 1);
    for (int y = 0; y < 12; ++y) std::fill_n(empty.RowPointer(y), 12, 1);
    empty.GraphicControlExtension()->SetTransparentFlag(true);
    empty.GraphicControlExtension()->SetTransparentIndex(1);
    // An erasing frame with a transparent border: the erase covers the whole rectangle.
    TGIFSubImage& eraser = SolidFrame(image, Rect(0, 0, 12, 12), kBlue, 10, 2);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) eraser.RowPointer(y)[x] = (x == 5 && y == 5) ? 0 : 1;
    eraser.GraphicControlExtension()->SetTransparentFlag(true);
    eraser.GraphicControlExtension()->SetTransparentIndex(1);
    // Nothing visible after an erased frame: the erased screen is shown for its time.
    TGIFSubImage& afterErase = SolidFrame(image, Rect(0, 0, 12, 12), kRed, 40, 1);
    for (int y = 0; y < 12; ++y) std::fill_n(afterErase.RowPointer(y), 12, 1);
    afterErase.GraphicControlExtension()->SetTransparentFlag(true);
    afterErase.GraphicControlExtension()->SetTransparentIndex(1);
    SolidFrame(image, Rect(6, 6, 12, 12), kGreen, 10, 1);
}

// An erasing frame with a smaller opaque frame inside it: the part outside must still be erased.
void EraseThenSmallerFrame(TGIFImage& image) {
    SolidFrame(image, Rect(0, 0, 8, 8), kRed, 10, 2);
    SolidFrame(image, Rect(2, 2, 6, 6), kGreen, 10, 1);
    SolidFrame(image, Rect(2, 2, 6, 6), kGreen, 10, 1);
}

// An opaque global frame that uses, for some of its own pixels, the index another global frame
// has as its transparent colour.
void BorrowedTransparentIndex(TGIFImage& image) {
    SetGlobalColors(image, {kWhite, kRed, kGreen, kYellow});
    GlobalFrame(image, Rect(0, 0, 6, 6), [](int x, int) { return static_cast<uint8_t>(x == 0 ? 3 : 1); }, 10, 1, 3);
    GlobalFrame(image, Rect(0, 0, 6, 6), [](int x, int y) {
        return static_cast<uint8_t>(x == 0 ? 2 : (x + y) % 2 == 0 ? 1 : 3);
    }, 10, 1);
}

// The first frame shows nothing; it holds the looping extension.
void TransparentFirstFrame(TGIFImage& image) {
    TGIFSubImage& first = SolidFrame(image, Rect(0, 0, 6, 6), kRed, 20, 1);
    for (int y = 0; y < 6; ++y) std::fill_n(first.RowPointer(y), 6, 1);
    first.GraphicControlExtension()->SetTransparentFlag(true);
    first.GraphicControlExtension()->SetTransparentIndex(1);
    giftest::AddLoop(first, 2);
    SolidFrame(image, Rect(1, 1, 5, 5), kGreen, 10, 1);
    SolidFrame(image, Rect(1, 1, 5, 5), kBlue, 10, 1);
}

// Opaque frames that repeat each other; one erase followed by a frame of the same rectangle.
void RepeatsAndCoveredErase(TGIFImage& image) {
    SetGlobalColors(image, {kWhite, kRed, kGreen, kBlue});
    auto pattern = [](int x, int y) { return static_cast<uint8_t>((x * y) % 4); };
    GlobalFrame(image, Rect(0, 0, 10, 10), pattern);
    GlobalFrame(image, Rect(0, 0, 10, 10), pattern);
    GlobalFrame(image, Rect(0, 0, 10, 10), [](int x, int) { return static_cast<uint8_t>(x % 2); }, 10, 2);
    GlobalFrame(image, Rect(0, 0, 10, 10), [](int, int y) { return static_cast<uint8_t>(y % 3); }, 10, 1);
    image.Header().Descriptor().BackgroundColorIndex = 3;
}

// A flat frame after a noisy one on a table of four colours: the pixels the two share are
// scattered, so merging would break the flat frame's runs and give the table a fifth colour (a
// bit more on every code). Optimising leaves it as it is.
void FlatAfterNoise(TGIFImage& image) {
    SetGlobalColors(image, {kWhite, kRed, kGreen, kBlue});
    auto noise = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13 + x * y * 5) % 4); };
    GlobalFrame(image, Rect(0, 0, 32, 24), noise, 10);
    GlobalFrame(image, Rect(0, 0, 32, 24), [](int, int) { return uint8_t{1}; }, 10);
}

// The same with a repeat of the noisy frame between them: the repeat goes, the flat frame stays
// as it is.
void RepeatThenFlatAfterNoise(TGIFImage& image) {
    SetGlobalColors(image, {kWhite, kRed, kGreen, kBlue});
    auto noise = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13 + x * y * 5) % 4); };
    GlobalFrame(image, Rect(0, 0, 32, 24), noise, 10);
    GlobalFrame(image, Rect(0, 0, 32, 24), noise, 10);
    GlobalFrame(image, Rect(0, 0, 32, 24), [](int, int) { return uint8_t{1}; }, 10);
}

struct TAnimation {
    const char* Name;
    void (*Build)(TGIFImage& image);
    bool Shrinks;   // there are repeated pixels or frames to drop
};

const TAnimation kAnimations[] = {
    {"moving sprite", &MovingSprite, true},
    {"disposal mix", &DisposalMix, true},
    {"erase then smaller frame", &EraseThenSmallerFrame, true},
    {"borrowed transparent index", &BorrowedTransparentIndex, false},
    {"transparent first frame", &TransparentFirstFrame, false},
    {"repeats and covered erase", &RepeatsAndCoveredErase, true},
    {"flat after noise", &FlatAfterNoise, false},
    {"repeat then flat after noise", &RepeatThenFlatAfterNoise, true},
};

int64_t StoredBytes(TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Size();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

// Every option plays the same, and no file grows.
TEST(GIFOptimize, EveryOptionPlaysTheSame) {
    const uint8_t optionSets[] = {ooCrop, ooMerge, ooCleanup, ooColorMap, ooCrop | ooMerge, 0x1F};
    for (const TAnimation& animation : kAnimations) {
        for (uint8_t options : optionSets) {
            SCOPED_TRACE(std::string(animation.Name) + ", options " + std::to_string(options));
            TGIFImage original, optimized;
            animation.Build(original);
            animation.Build(optimized);
            optimized.OptimizeFrames(options, crmNone, 8, dkNearest);
            EXPECT_LE(StoredBytes(optimized), StoredBytes(original));
            EXPECT_EQ(ModelPictures(optimized), ModelPictures(original));
            EXPECT_EQ(PainterPictures(optimized), PainterPictures(original));
            // The optimised image is written and read back as it is.
            TGIFImage reread;
            TMemoryStream stream;
            optimized.SaveToStream(stream);
            stream.SetPosition(0);
            reread.LoadFromStream(stream);
            EXPECT_EQ(ModelPictures(reread), ModelPictures(original));
        }
    }
}

// The written files as ImageMagick plays them: the same pictures for the same times, the same
// loop count, in fewer bytes.
TEST(GIFOptimize, ImageMagickPlaysTheOptimisedFilesTheSame) {
    if (!testsupport::HaveTool("convert") || !testsupport::HaveTool("identify")) GTEST_SKIP() << "no ImageMagick";
    testsupport::TempDir dir;
    for (const TAnimation& animation : kAnimations) {
        SCOPED_TRACE(animation.Name);
        TGIFImage original, optimized;
        animation.Build(original);
        animation.Build(optimized);
        const std::string before = dir.File("before.gif");
        const std::string after = dir.File("after.gif");
        original.SaveToFile(before);
        optimized.OptimizeFrames(0x1F, crmNone, 8, dkNearest);
        optimized.SaveToFile(after);
        std::string artifact = std::string("optimized-") + animation.Name + ".gif";
        std::replace(artifact.begin(), artifact.end(), ' ', '-');
        testsupport::KeepArtifact(after, artifact);
        const auto expected = ImageMagickPictures(before, original.Width(), original.Height());
        EXPECT_EQ(ImageMagickPictures(after, original.Width(), original.Height()), expected);
        // Our own compositing agrees with ImageMagick's.
        EXPECT_EQ(ModelPictures(original), expected);
        EXPECT_EQ(giftest::ImageMagickIterations(after), giftest::ImageMagickIterations(before));
        if (animation.Shrinks) {
            EXPECT_LT(testsupport::ReadFile(after).size(), testsupport::ReadFile(before).size());
        }
    }
}

// A frame that merging would enlarge stays as it was, beside one that merging drops, and the
// colour merging added to the table goes with it.
TEST(GIFOptimize, FramesThatMergingEnlargesStayAsTheyWere) {
    TGIFImage original, image;
    RepeatThenFlatAfterNoise(original);
    RepeatThenFlatAfterNoise(image);
    image.OptimizeFrames(ooCrop | ooMerge | ooCleanup, crmNone, 8, dkNearest);
    ASSERT_EQ(image.Images().Count(), 2);
    TGIFSubImage& flat = *image.Images()[1];
    EXPECT_FALSE(flat.Transparent());
    EXPECT_EQ(flat.FrameRect(), original.Images()[2]->FrameRect());
    EXPECT_EQ(std::vector<uint8_t>(flat.Pixels(), flat.Pixels() + flat.DataSize()),
              std::vector<uint8_t>(original.Images()[2]->Pixels(), original.Images()[2]->Pixels() + flat.DataSize()));
    EXPECT_EQ(image.GlobalColorMap().Count(), 4);
    EXPECT_LT(StoredBytes(image), StoredBytes(original));
}

// Two identical opaque frames: merging makes the second wholly transparent through a new black
// entry; cropping as well drops it, and the first frame keeps its time.
TEST(GIFOptimize, IdenticalFramesMergeAndDrop) {
    for (uint8_t options : {uint8_t(ooMerge), uint8_t(ooMerge | ooCrop)}) {
        TGIFImage image;
        SetGlobalColors(image, {kWhite, kRed, kGreen});
        // Enough scattered pixels that the transparent frame is the smaller one.
        auto pattern = [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13 + x * y * 5) % 3); };
        GlobalFrame(image, Rect(0, 0, 20, 16), pattern);
        GlobalFrame(image, Rect(0, 0, 20, 16), pattern);
        image.OptimizeFrames(options, crmNone, 8, dkNearest);
        if (options & ooCrop) {
            ASSERT_EQ(image.Images().Count(), 1);
            EXPECT_EQ(image.Images()[0]->GraphicControlExtension(), nullptr);
            continue;
        }
        ASSERT_EQ(image.Images().Count(), 2);
        TGIFSubImage& second = *image.Images()[1];
        ASSERT_TRUE(second.Transparent());
        EXPECT_EQ(second.GraphicControlExtension()->TransparentIndex(), 3);
        EXPECT_EQ(image.GlobalColorMap().Count(), 4);
        EXPECT_EQ(image.GlobalColorMap().ColorAt(3), clBlack);
        EXPECT_FALSE(ContainsIndex(second.Pixels(), 0, second.DataSize()));
        EXPECT_EQ(second.Pixels()[0], 3);
    }
}

// Disposal of a frame that the next one covers: dropped only when the next lies over all of it.
TEST(GIFOptimize, CoveredDisposalBecomesNone) {
    struct Case {
        TRect next;
        int nextDisposal;
        int expected;
    } cases[] = {
        {Rect(0, 0, 6, 6), 1, dmNone},          // same rectangle
        {Rect(0, 0, 8, 8), 0, dmNone},          // larger
        {Rect(1, 1, 5, 5), 1, dmBackground},    // smaller: the rest must still be erased
        {Rect(0, 0, 6, 6), 3, dmBackground},    // the next restores the erased screen
    };
    for (const Case& c : cases) {
        TGIFImage image;
        SolidFrame(image, Rect(0, 0, 6, 6), kRed, 10, dmBackground);
        SolidFrame(image, c.next, kGreen, 10, c.nextDisposal);
        image.OptimizeFrames(ooCleanup, crmNone, 8, dkNearest);
        EXPECT_EQ(image.Images()[0]->GraphicControlExtension()->DisposalMethod(), c.expected);
    }
}

// Clean-up drops comments, plain text, unknown application blocks and loops except the first
// frame's loop of an animation; control blocks without effect go, and then empty frames.
TEST(GIFOptimize, CleanUpRemovesWhatHasNoEffect) {
    TGIFImage image;
    TGIFSubImage& first = SolidFrame(image, Rect(0, 0, 4, 4), kRed, 10, 1);
    giftest::AddLoop(first, 0);
    auto comment = std::make_unique<TGIFCommentExtension>(first);
    comment->Text().Add("made by hand");
    first.Extensions().AddItem(std::move(comment));
    TGIFSubImage& second = SolidFrame(image, Rect(0, 0, 4, 4), kGreen, 0, 1);
    giftest::AddLoop(second, 3);
    second.Extensions().AddItem(std::make_unique<TGIFTextExtension>(second));
    second.Extensions().AddItem(std::make_unique<TGIFUnknownAppExtension>(second));
    auto onlyComment = std::make_unique<TGIFSubImage>(&image);
    onlyComment->Extensions().AddItem(std::make_unique<TGIFCommentExtension>(*onlyComment));
    image.AddFrame(std::move(onlyComment));

    image.OptimizeFrames(ooCleanup, crmNone, 8, dkNearest);
    ASSERT_EQ(image.Images().Count(), 2);
    ASSERT_EQ(first.Extensions().Count(), 2);
    EXPECT_EQ(first.GraphicControlExtension(), first.Extensions()[0]);
    EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(first.Extensions()[1]), nullptr);
    EXPECT_EQ(second.Extensions().Count(), 0);   // delay 0, disposal 1, opaque
    EXPECT_EQ(second.GraphicControlExtension(), nullptr);
}

// A transparent colour no pixel uses is dropped; a lone frame loses its looping extension and
// any control block without transparency.
TEST(GIFOptimize, CleanUpOfASingleFrame) {
    TGIFImage image;
    TGIFSubImage& frame = SolidFrame(image, Rect(0, 0, 3, 3), kRed, 50, 2);
    frame.GraphicControlExtension()->SetTransparentFlag(true);
    frame.GraphicControlExtension()->SetTransparentIndex(1);
    giftest::AddLoop(frame, 0);
    image.OptimizeFrames(ooCleanup, crmNone, 8, dkNearest);
    EXPECT_FALSE(frame.Transparent());
    EXPECT_EQ(frame.Extensions().Count(), 0);
}

TEST(GIFOptimize, TrimTransparentBorder) {
    TGIFImage image;
    TGIFSubImage& frame = SolidFrame(image, Rect(2, 3, 9, 8), kRed, 10, 1);
    frame.GraphicControlExtension()->SetTransparentFlag(true);
    frame.GraphicControlExtension()->SetTransparentIndex(1);
    for (int y = 0; y < 5; ++y) std::fill_n(frame.RowPointer(y), 7, 1);
    frame.RowPointer(1)[4] = 0;
    frame.RowPointer(3)[2] = 0;
    frame.TrimTransparentBorder();
    EXPECT_EQ(frame.FrameRect(), Rect(4, 4, 7, 7));
    const std::vector<uint8_t> pixels(frame.Pixels(), frame.Pixels() + frame.DataSize());
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 1, 0, 1, 1, 1, 0, 1, 1}));

    for (int y = 0; y < 3; ++y) std::fill_n(frame.RowPointer(y), 3, 1);
    frame.TrimTransparentBorder();
    EXPECT_TRUE(frame.IsEmpty());
    EXPECT_EQ(frame.Extensions().Count(), 0);
}

// Sorting puts the most used colours first, drops unused ones, and the background index follows
// its colour.
TEST(GIFOptimize, SortedTablesKeepTheBackgroundColour) {
    TGIFImage image;
    SetGlobalColors(image, {kWhite, kRed, kGreen, kBlue});
    image.Header().Descriptor().BackgroundColorIndex = 3;   // blue, used by no pixel
    GlobalFrame(image, Rect(0, 0, 4, 4), [](int x, int y) { return static_cast<uint8_t>(x + y < 5 ? 2 : 1); });
    TGIFSubImage& local = SolidFrame(image, Rect(0, 0, 4, 4), kYellow);
    for (int y = 0; y < 4; ++y) std::fill_n(local.RowPointer(y), 3, 1);
    image.OptimizeFrames(ooColorMap, crmNone, 8, dkNearest);
    EXPECT_EQ(image.GlobalColorMap().ColorAt(0), kGreen);
    EXPECT_EQ(image.GlobalColorMap().ColorAt(1), kRed);
    EXPECT_EQ(image.BackgroundColor(), kBlue);
    EXPECT_EQ(local.ColorMap().ColorAt(0), clBlack);
    EXPECT_EQ(local.ColorMap().ColorAt(1), kYellow);
    EXPECT_EQ(local.Pixels()[0], 0);
}

TEST(GIFOptimize, ReductionRequestIsOnlyChecked) {
    TGIFImage image;
    SolidFrame(image, Rect(0, 0, 2, 2), kRed, 0, 1);
    SolidFrame(image, Rect(0, 0, 2, 2), kRed, 0, 1);
    try {
        image.OptimizeFrames(ooReduceColors | ooMerge, crmCustomPalette, 8, dkNearest);
        ADD_FAILURE() << "no error";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid reduction method");
    }
    EXPECT_FALSE(image.Images()[1]->Transparent());   // nothing changed
    image.OptimizeFrames(ooReduceColors | ooCleanup, crmCustomPalette, 8, dkNearest);
    image.OptimizeFrames(ooReduceColors, crmOctree, 8, dkNearest);
    TGIFImage empty;
    empty.OptimizeFrames(0x1F, crmNone, 8, dkNearest);
    EXPECT_TRUE(empty.Empty());
}

// A frame after one that restores the screen is merged with the frame shown before that one.
TEST(GIFOptimize, MergeLooksPastRestoringFrames) {
    TGIFImage image;
    SetGlobalColors(image, {kWhite, kRed, kGreen});
    auto pattern = [](int x, int y) { return static_cast<uint8_t>((x + 2 * y) % 3); };
    GlobalFrame(image, Rect(0, 0, 6, 6), pattern, 10, 1);
    GlobalFrame(image, Rect(1, 1, 3, 3), [](int, int) { return uint8_t{1}; }, 10, dmPrevious);
    GlobalFrame(image, Rect(0, 0, 6, 6), pattern, 10, 1);
    image.OptimizeFrames(ooMerge, crmNone, 8, dkNearest);
    TGIFSubImage& last = *image.Images()[2];
    ASSERT_TRUE(last.Transparent());
    const uint8_t transparentIndex = last.GraphicControlExtension()->TransparentIndex();
    for (int64_t i = 0; i < last.DataSize(); ++i) ASSERT_EQ(last.Pixels()[i], transparentIndex) << i;
}
