// The streamed animation writer: what a decoder of another program shows (every pixel of every
// frame, and for how long), the file's size against gifsicle's optimiser on the same frames, and
// what is left on disk when an animation is not finished.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "gif/GIFAnimationWriter.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::HaveTool;
using testsupport::KeepArtifact;
using testsupport::ReadFile;
using testsupport::Shell;
using testsupport::TempDir;

// Frames as red-green-blue rows (the order the raw files of the tools use).
struct TAnimationFrames {
    int32_t width = 0, height = 0;
    std::vector<std::vector<uint8_t>> rgb;

    void Fill(std::vector<uint8_t>& frame, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t color) const {
        for (int32_t y = std::max(y0, 0); y < std::min(y0 + h, height); ++y)
            for (int32_t x = std::max(x0, 0); x < std::min(x0 + w, width); ++x) {
                uint8_t* p = &frame[(size_t(y) * size_t(width) + size_t(x)) * 3];
                p[0] = uint8_t(color >> 16), p[1] = uint8_t(color >> 8), p[2] = uint8_t(color);
            }
    }
};

// A drawn animation: a flat background with a border, a box that moves, frames repeated, and a
// band of new colours on some frames, so that more colours appear than one table holds.
TAnimationFrames DrawnFrames() {
    TAnimationFrames frames;
    frames.width = 160;
    frames.height = 120;
    std::vector<uint8_t> frame(size_t(frames.width) * size_t(frames.height) * 3);
    frames.Fill(frame, 0, 0, 160, 120, 0xF0F4FF);
    frames.Fill(frame, 0, 0, 160, 4, 0x203060);
    for (int32_t i = 0; i < 14; ++i) {
        frames.Fill(frame, 10 + 8 * (i - 1), 40, 20, 20, 0xF0F4FF);
        frames.Fill(frame, 10 + 8 * i, 40, 20, 20, 0xD02020);
        if (i % 3 == 2) {
            // Sixty colours never seen before, one a pixel along a line.
            for (int32_t x = 0; x < 60; ++x) frames.Fill(frame, 20 + x, 90 + i / 3, 1, 1, uint32_t(0x10000 * i + 0x301 * x + 7));
        }
        frames.rgb.push_back(frame);
        if (i == 5 || i == 6) frames.rgb.push_back(frame);   // held frames
    }
    return frames;
}

std::vector<uint8_t> ToBGR(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> bgr(rgb);
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    return bgr;
}

void WriteAnimation(const std::string& path, const TAnimationFrames& frames, int32_t delayCs,
                    TDitherKind dither = dkFloydSteinberg, TGIFWriterBuffers* buffers = nullptr) {
    TGIFAnimationWriter writer(path, frames.width, frames.height, 0, dither, buffers);
    // Rows are handed over with a few bytes of junk between them, as the capture hands a stage's
    // rows without its border: the writer must read each frame by its stride.
    const size_t rowBytes = size_t(frames.width) * 3, stride = rowBytes + 5;
    for (const auto& frame : frames.rgb) {
        const std::vector<uint8_t> bgr = ToBGR(frame);
        std::vector<uint8_t> rows(stride * size_t(frames.height), 0xAB);
        for (size_t y = 0; y < size_t(frames.height); ++y)
            std::copy_n(bgr.begin() + ptrdiff_t(y * rowBytes), rowBytes, rows.begin() + ptrdiff_t(y * stride));
        writer.AddFrame(rows.data(), ptrdiff_t(stride), delayCs);
    }
    writer.Finish();
}

// The frames ImageMagick shows, each repeated as many times as its delay holds delayCs.
std::vector<std::vector<uint8_t>> DecodedFrames(const TempDir& folder, const std::string& gif, int32_t width,
                                                int32_t height, int32_t delayCs) {
    const std::string raw = folder.File("decoded.rgb");
    Shell("convert '" + gif + "' -coalesce -depth 8 'rgb:" + raw + "'");
    std::istringstream delays(Shell("identify -format '%T\\n' '" + gif + "'"));
    const testsupport::Bytes bytes = ReadFile(raw);
    const size_t frameSize = size_t(width) * size_t(height) * 3;
    std::vector<std::vector<uint8_t>> shown;
    int32_t delay = 0;
    for (size_t at = 0; at + frameSize <= bytes.size() && delays >> delay; at += frameSize) {
        EXPECT_EQ(delay % delayCs, 0) << "a frame shown for a time that is no whole number of frames";
        for (int32_t k = 0; k < delay / delayCs; ++k)
            shown.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + frameSize));
    }
    return shown;
}

void ExpectSameFrames(const std::vector<std::vector<uint8_t>>& shown, const TAnimationFrames& frames) {
    ASSERT_EQ(shown.size(), frames.rgb.size());
    for (size_t k = 0; k < shown.size(); ++k) {
        size_t differing = 0;
        for (size_t i = 0; i < shown[k].size(); ++i) differing += shown[k][i] != frames.rgb[k][i];
        EXPECT_EQ(differing, 0u) << "frame " << k;
    }
}

bool HaveImageMagick() { return HaveTool("convert") && HaveTool("identify"); }

TEST(GIFAnimationWriter, DrawnFramesDecodeToTheSamePixelsAndTimes) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir folder;
    const TAnimationFrames frames = DrawnFrames();
    const std::string gif = folder.File("drawn.gif");
    WriteAnimation(gif, frames, 8);
    KeepArtifact(gif, "animation-writer-drawn.gif");
    ExpectSameFrames(DecodedFrames(folder, gif, frames.width, frames.height, 8), frames);
    // The held frames are not stored again, and the loop extension says for ever.
    EXPECT_EQ(Shell("identify -format '%T ' '" + gif + "'"), "8 8 8 8 8 16 16 8 8 8 8 8 8 8 ");
    EXPECT_NE(Shell("gifsicle --info '" + gif + "'").find("loop forever"), std::string::npos);
}

// Writers of a batch share their buffers: what an earlier animation left in them, larger or
// smaller than the next one's frames, changes no byte of the next file.
TEST(GIFAnimationWriter, SharedBuffersWriteTheSameFiles) {
    TempDir folder;
    const TAnimationFrames drawn = DrawnFrames();
    TAnimationFrames large = drawn, small;
    large.width = 200;
    large.height = 150;
    large.rgb.assign(3, std::vector<uint8_t>(size_t(200) * 150 * 3));
    for (size_t k = 0; k < large.rgb.size(); ++k)
        for (size_t i = 0; i < large.rgb[k].size(); ++i) large.rgb[k][i] = uint8_t(i * 7 + k * 31);
    small.width = 20;
    small.height = 10;
    small.rgb.assign(2, std::vector<uint8_t>(size_t(20) * 10 * 3, 0x5A));
    const std::string alone = folder.File("alone.gif");
    WriteAnimation(alone, drawn, 8);
    for (const TAnimationFrames* before : {&large, &small}) {
        TGIFWriterBuffers buffers;
        WriteAnimation(folder.File("before.gif"), *before, 8, dkFloydSteinberg, &buffers);
        const std::string shared = folder.File("shared.gif");
        WriteAnimation(shared, drawn, 8, dkFloydSteinberg, &buffers);
        EXPECT_EQ(ReadFile(shared), ReadFile(alone)) << "after a " << before->width << " x " << before->height << " one";
    }
}

TEST(GIFAnimationWriter, FilesAreWithinATenthOfGifsicleO3) {
    if (!HaveImageMagick() || !HaveTool("gifsicle")) GTEST_SKIP() << "ImageMagick or gifsicle is not installed";
    TempDir folder;
    const TAnimationFrames frames = DrawnFrames();
    const std::string ours = folder.File("ours.gif");
    WriteAnimation(ours, frames, 8);
    // gifsicle gets each frame as a GIF of its own with its exact colours, and optimises them into
    // one animation.
    std::string inputs;
    for (size_t k = 0; k < frames.rgb.size(); ++k) {
        const std::string raw = folder.File("f" + std::to_string(k) + ".rgb");
        testsupport::WriteFile(raw, frames.rgb[k]);
        const std::string single = folder.File("f" + std::to_string(k) + ".gif");
        Shell("convert -size 160x120 -depth 8 'rgb:" + raw + "' '" + single + "'");
        inputs += " '" + single + "'";
    }
    const std::string o3 = folder.File("o3.gif");
    Shell("gifsicle -O3 --delay 8 --loopcount=forever" + inputs + " > '" + o3 + "'");
    const size_t ourSize = ReadFile(ours).size(), peerSize = ReadFile(o3).size();
    EXPECT_LE(double(ourSize), 1.10 * double(peerSize)) << ourSize << " bytes against " << peerSize;
    std::cout << "ours " << ourSize << " bytes, gifsicle -O3 " << peerSize << " bytes\n";
}

TEST(GIFAnimationWriter, StillAnimationIsOneFrameUntilTheDelayFieldIsFull) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir folder;
    TAnimationFrames frames;
    frames.width = 3;
    frames.height = 2;
    frames.rgb.assign(5, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    const std::string gif = folder.File("still.gif");
    WriteAnimation(gif, frames, 30000);
    // 150,000 hundredths do not fit the 16-bit field: three frames carry them, the later ones
    // a single unchanged pixel.
    EXPECT_EQ(Shell("identify -format '%T %wx%h%X%Y,' '" + gif + "'"), "60000 3x2+0+0,60000 1x1+0+0,30000 1x1+0+0,");
    ExpectSameFrames(DecodedFrames(folder, gif, 3, 2, 30000), frames);
}

// Each frame after the first is stored as the smallest rectangle around its changed pixels, as
// another program reads the frames' places: changes at the corners, two rows whose changes set the
// left and the right edge apart, and one changed byte of a pixel that straddles eight-byte words.
TEST(GIFAnimationWriter, ChangedFrameIsTheRectangleAroundItsChanges) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    struct TChange {
        int32_t x, y;
        uint32_t color;
    };
    struct TCase {
        std::vector<TChange> changes;
        const char* place;   // of the changed frame and of the one that goes back
    };
    const TCase cases[] = {
        {{{0, 0, 0xFF0000}}, "1x1+0+0"},
        {{{36, 4, 0x00FF00}}, "1x1+36+4"},
        {{{2, 1, 0x0000FF}, {5, 3, 0x0000FF}}, "4x3+2+1"},
        {{{30, 1, 0xFF0000}, {7, 2, 0x00FF00}, {33, 3, 0x0000FF}}, "27x3+7+1"},
        {{{21, 2, 0x20FF20}}, "1x1+21+2"},   // only the green byte, byte 64 of the row, changes
    };
    TAnimationFrames frames;
    frames.width = 37;   // 111 bytes a row: no whole number of words
    frames.height = 5;
    std::vector<uint8_t> base(size_t(37) * 5 * 3);
    frames.Fill(base, 0, 0, 37, 5, 0x202020);
    frames.rgb.push_back(base);
    std::string expected = "37x5+0+0,";
    for (const TCase& c : cases) {
        std::vector<uint8_t> changed = base;
        for (const TChange& change : c.changes) frames.Fill(changed, change.x, change.y, 1, 1, change.color);
        frames.rgb.push_back(changed);
        frames.rgb.push_back(base);
        expected += std::string(c.place) + "," + c.place + ",";
    }
    TempDir folder;
    const std::string gif = folder.File("places.gif");
    WriteAnimation(gif, frames, 10);
    EXPECT_EQ(Shell("identify -format '%wx%h%X%Y,' '" + gif + "'"), expected);
    ExpectSameFrames(DecodedFrames(folder, gif, 37, 5, 10), frames);
}

// More colours than a table holds in one frame: the frame is reduced (a lossy step), close to the
// source, with its flat area of one colour left clean by the ditherer; the frames after it that
// fit are exact again.
TEST(GIFAnimationWriter, PhotoFrameIsReducedAndLaterFramesStayExact) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    TempDir folder;
    TAnimationFrames frames;
    frames.width = 64;
    frames.height = 64;
    std::vector<uint8_t> photo(64 * 64 * 3);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) frames.Fill(photo, x, y, 1, 1, uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | uint32_t((x + y) * 2));
    frames.Fill(photo, 0, 0, 24, 64, 0x2080C0);   // a flat area beside the gradient
    frames.rgb.push_back(photo);
    std::vector<uint8_t> flat(64 * 64 * 3, 0);
    frames.Fill(flat, 0, 0, 64, 64, 0x336699);
    frames.rgb.push_back(flat);
    frames.Fill(flat, 10, 10, 5, 5, 0xFFFFFF);
    frames.rgb.push_back(flat);
    for (TDitherKind dither : {dkNearest, dkFloydSteinberg}) {
        const std::string gif = folder.File("photo.gif");
        WriteAnimation(gif, frames, 10, dither);
        const auto shown = DecodedFrames(folder, gif, 64, 64, 10);
        ASSERT_EQ(shown.size(), 3u);
        double squared = 0;
        for (size_t i = 0; i < shown[0].size(); ++i) squared += std::pow(double(shown[0][i]) - frames.rgb[0][i], 2);
        EXPECT_GT(10 * std::log10(255.0 * 255.0 * double(shown[0].size()) / std::max(squared, 1.0)), 30.0);
        // The flat area is not dithered into noise.
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 24; ++x) {
                const size_t at = (size_t(y) * 64 + size_t(x)) * 3;
                ASSERT_EQ(std::vector<uint8_t>(shown[0].begin() + ptrdiff_t(at), shown[0].begin() + ptrdiff_t(at + 3)),
                          (std::vector<uint8_t>{0x20, 0x80, 0xC0}))
                    << "dither " << dither << " at " << x << "," << y;
            }
        EXPECT_EQ(shown[1], frames.rgb[1]);
        EXPECT_EQ(shown[2], frames.rgb[2]);
    }
}

// A frame whose changed pixels alone have more colours than a table holds (two corners of a
// photographic frame redrawn): the reduced frame leaves the pixels between them transparent, so
// the picture shown keeps them exactly as the frame before showed them, and the corners are close
// to the source.
TEST(GIFAnimationWriter, ReducedFrameLeavesUnchangedPixelsTransparent) {
    if (!HaveImageMagick() || !HaveTool("gifsicle")) GTEST_SKIP() << "ImageMagick or gifsicle is not installed";
    TempDir folder;
    TAnimationFrames frames;
    frames.width = 128;
    frames.height = 96;
    std::vector<uint8_t> photo(size_t(128) * 96 * 3);
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 128; ++x)
            frames.Fill(photo, x, y, 1, 1, uint32_t(x * 2) << 16 | uint32_t(y * 2 + 40) << 8 | uint32_t(200 - x - y));
    frames.rgb.push_back(photo);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            frames.Fill(photo, x, y, 1, 1, uint32_t(255 - x * 3) << 16 | uint32_t(y * 8) << 8 | uint32_t(x * y / 4));
            frames.Fill(photo, 98 + x, 66 + y, 1, 1, uint32_t(y * 8) << 16 | uint32_t(x * 8) << 8 | uint32_t(250 - x - y));
        }
    frames.rgb.push_back(photo);
    for (TDitherKind dither : {dkNearest, dkFloydSteinberg}) {
        SCOPED_TRACE(dither);
        const std::string gif = folder.File("corners.gif");
        WriteAnimation(gif, frames, 10, dither);
        KeepArtifact(gif, "animation-writer-reduced-corners.gif");
        const auto shown = DecodedFrames(folder, gif, 128, 96, 10);
        ASSERT_EQ(shown.size(), 2u);
        double squared = 0;
        size_t moved = 0;
        for (int32_t y = 0; y < 96; ++y)
            for (int32_t x = 0; x < 128; ++x) {
                const size_t at = (size_t(y) * 128 + size_t(x)) * 3;
                const bool corner = (x < 30 && y < 30) || (x >= 98 && y >= 66);
                for (size_t c = 0; c < 3; ++c) {
                    squared += std::pow(double(shown[1][at + c]) - frames.rgb[1][at + c], 2);
                    if (!corner) moved += shown[1][at + c] != shown[0][at + c];
                }
            }
        EXPECT_EQ(moved, 0u);
        EXPECT_GT(10 * std::log10(255.0 * 255.0 * double(shown[1].size()) / std::max(squared, 1.0)), 30.0);
        const std::string info = Shell("gifsicle --info '" + gif + "'");
        const size_t second = info.find("+ image #1");
        ASSERT_NE(second, std::string::npos);
        EXPECT_NE(info.find("transparent", second), std::string::npos) << info;
    }
}

TEST(GIFAnimationWriter, UnfinishedOrFailedAnimationLeavesTheTargetAsItWas) {
    TempDir folder;
    const std::string target = folder.File("kept.gif");
    testsupport::WriteFileText(target, "old");
    {
        TGIFAnimationWriter writer(target, 4, 4, 0, dkNearest);
        const std::vector<uint8_t> pixels(4 * 4 * 3, 200);
        writer.AddFrame(pixels.data(), 12, 5);
        TBitmap wrong;
        wrong.SetPixelFormat(TPixelFormat::pf24bit);
        wrong.SetSize(5, 4);
        EXPECT_THROW(writer.AddFrame(wrong, 5), GIFException);
        // Dropped without Finish, as when a capture fails half way.
    }
    {
        TGIFAnimationWriter writer(target, 4, 4, 0, dkNearest);
        EXPECT_THROW(writer.Finish(), GIFException);
    }
    EXPECT_EQ(testsupport::ReadFileText(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << "a temporary file was left";
    EXPECT_THROW(TGIFAnimationWriter(target, 0, 4, 0, dkNearest), GIFException);
    EXPECT_THROW(TGIFAnimationWriter(folder.File("missing/x.gif"), 4, 4, 0, dkNearest), EFCreateError);
}

}  // namespace
