// The PostScript writer: pages rendered by Ghostscript and compared pixel by pixel with the source
// in every compression, and the document structure (page count rewritten in place, scale line,
// empty document).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "imageio/psfilt.h"
#include "imageio/tests/CodecTestImages.h"
#include "imageio/vuridario.h"
#include "imageio/vuridarioFormats.h"

namespace {

using namespace codectest;

// Renders a one-page document at 72 dpi on a page of the image's size: one device pixel per image
// pixel. Returns the PPM's pixels (red, green, blue).
Bytes Render(const std::string& file, int32_t width, int32_t height) {
    // Ghostscript writes the PPM next to the PostScript file, so each case's render overwrites the
    // previous case's render.
    const std::string out = file + ".ppm";
    // With -r72 a point and a pixel are the same size, so the page size in points equals the image
    // size in pixels. -dFIXEDMEDIA keeps the document from changing that size, so a 29 x 13 image
    // renders as 29 x 13 pixels.
    Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -dDEVICEWIDTHPOINTS=" + std::to_string(width) +
          " -dDEVICEHEIGHTPOINTS=" + std::to_string(height) + " -dFIXEDMEDIA -sOutputFile='" + out + "' '" + file + "'");
    // A raw PPM ends with its pixel data, so taking the last width*height*3 bytes skips the text
    // header, whatever its length. For 29 x 13 that is 1131 bytes.
    return LastBytes(ReadFile(out), size_t(width) * size_t(height) * 3);
}

}  // namespace

TEST(PostScriptWriter, GhostscriptRendersEveryCompressionAsTheSource) {
    if (!testsupport::HaveTool("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    testsupport::TempDir dir;
    struct Case {
        TIEPixelFormat format;
        uint8_t compression;
        // Largest allowed difference in any one channel byte: zero for the non-JPEG cases, 40 for
        // colour JPEG and 4 for gray JPEG.
        int maxDifference;
        uint8_t jpegColorSpace = 2;   // 1 gray; 3 CMYK is written as YCbCr
    };
    const Case cases[] = {{ie24RGB, 0, 0}, {ie24RGB, 1, 0}, {ie24RGB, 3, 40}, {ie24RGB, 3, 4, 1}, {ie24RGB, 3, 40, 3}, {ie1g, 0, 0},
                          {ie1g, 1, 0},    {ie1g, 2, 0},    {ie1g, 3, 0}};
    for (const Case& c : cases) {
        // Format, compression and JPEG colour space together make each case's trace and kept
        // artifact distinct.
        const std::string name = "ps-" + std::to_string(int(c.format)) + "-" + std::to_string(c.compression) + "-" +
                                 std::to_string(c.jpegColorSpace);
        SCOPED_TRACE(name);
        TIEBitmap source;
        // The size matches the paper size set below, so the page has one device pixel per image
        // pixel.
        NoisyImage(source, 29, 13, c.format, 5);
        // JPEG: smooth content, gray for a gray JPEG.
        if (c.compression == 3 && c.format == ie24RGB) source.Fill(c.jpegColorSpace == 1 ? 0x606060 : 0x406080);
        TIOParamsVals params(nullptr);
        params.PSPaperWidth = 29;
        params.PSPaperHeight = 13;
        params.PSCompression = c.compression;
        params.JPEGQuality = 95;
        params.JPEGColorSpace = c.jpegColorSpace;
        TMemoryStream stream;
        bool failed = false;
        TProgressRec progress;
        // The writer reports failure through this pointer, and it must stay false before the
        // output is compared.
        progress.Aborting = &failed;
        WritePSStream(stream, source, params, progress);
        ASSERT_FALSE(failed);
        // The writer stores back into params the bits per sample it used: 1 for the bilevel format
        // and 8 for 24-bit RGB.
        EXPECT_EQ(params.BitsPerSample, c.format == ie1g ? 1 : 8);
        // The write leaves the requested JPEG colour space in params unchanged.
        EXPECT_EQ(params.JPEGColorSpace, c.jpegColorSpace);
        const std::string file = dir.File("page.ps");
        WriteFile(file, testsupport::StreamBytes(stream));
        testsupport::KeepArtifact(file, name + ".ps");
        const Bytes rendered = Render(file, 29, 13);
        const Bytes expected = RGBBytes(source);
        ASSERT_EQ(rendered.size(), expected.size());
        int worst = 0;
        // The worst absolute difference over every red, green and blue byte of the page.
        for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(rendered[i] - expected[i]));
        EXPECT_LE(worst, c.maxDifference);
    }
}

TEST(PostScriptWriter, SecondPageRewritesOnlyThePageCount) {
    TIOParamsVals params(nullptr);
    TMemoryStream stream;
    bool failed = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    // The header is written first and pages are then added one by one; the handle carries the
    // state between these calls.
    auto handle = PSBeginDocument(stream, params);
    TIEBitmap wide;
    NoisyImage(wide, 1000, 500, ie24RGB, 5);
    PSAddPage(*handle, stream, wide, progress, params);
    const std::string onePage = StreamText(stream);
    // The count is padded with spaces, so a larger number can later be written over it without
    // moving the bytes after it.
    EXPECT_NE(onePage.find("%%Pages: 1     \r\n"), std::string::npos);
    // The 1000 x 500 image is fitted to a width of 595, so the height becomes 595 * 500 / 1000 =
    // 297.5, written as 297, with a negative y scale.
    EXPECT_NE(onePage.find("\r\n595 -297 scale\r\n"), std::string::npos);

    TIEBitmap bilevel;
    NoisyImage(bilevel, 10, 10, ie1g, 5);
    // This is set to a wrong value on purpose, to show that the page writer replaces it from the
    // bitmap instead of keeping it.
    params.BitsPerSample = 8;
    PSAddPage(*handle, stream, bilevel, progress, params);
    EXPECT_EQ(params.BitsPerSample, 1);
    PSEndDocument(std::move(handle), stream);
    const std::string twoPages = StreamText(stream);
    std::string expectedStart = onePage;
    // The count is the only change allowed in the first page's bytes; 10 is the length of
    // "%%Pages: 1".
    expectedStart.replace(expectedStart.find("%%Pages: 1"), 10, "%%Pages: 2");
    EXPECT_EQ(twoPages.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(twoPages.find("%%Page: 2 2\r\n"), std::string::npos);
    // 23 is the length of the expected trailer text.
    EXPECT_EQ(twoPages.substr(twoPages.size() - 23), "%%Trailer\r\nend\r\n%%EOF\r\n");
    EXPECT_FALSE(failed);
}

// The %%BeginData count is the number of bytes up to %%EndData.
TEST(PostScriptWriter, BeginDataCountsTheBytesThatFollow) {
    TIOParamsVals params(nullptr);
    params.PSCompression = 0;
    TIEBitmap source;
    NoisyImage(source, 40, 6, ie24RGB, 5);
    TMemoryStream stream;
    TProgressRec progress;
    WritePSStream(stream, source, params, progress);
    const std::string text = StreamText(stream);
    const size_t begin = text.find("%%BeginData:");
    ASSERT_NE(begin, std::string::npos);
    const size_t lineEnd = text.find("\r\n", begin) + 2;
    // 12 is the length of "%%BeginData:". stoul skips the space after it and stops at the first
    // non-digit.
    const size_t count = std::stoul(text.substr(begin + 12));
    // The count starts just after the line's CRLF and must end exactly at the 9 characters of
    // "%%EndData".
    EXPECT_EQ(text.compare(lineEnd + count, 9, "%%EndData"), 0);
    // One "~>"-terminated block per channel and row.
    size_t blocks = 0;
    for (size_t at = text.find("~>"); at != std::string::npos; at = text.find("~>", at + 2)) ++blocks;
    // 6 rows times 3 channels gives 18 blocks.
    EXPECT_EQ(blocks, size_t(6 * 3));
}

TEST(PostScriptWriter, EmptyDocumentHasHeaderAndTrailer) {
    TIOParamsVals params(nullptr);
    TMemoryStream stream;
    // A document with no pages still gets a complete header and trailer.
    PSEndDocument(PSBeginDocument(stream, params), stream);
    const std::string text = StreamText(stream);
    // rfind from position 0 can only match at the very start, so this checks that the file begins
    // with the header.
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\r\n", 0), 0u);
    EXPECT_NE(text.find("%%Title: No Title\r\n"), std::string::npos);
    EXPECT_NE(text.find("%%Pages: 0     \r\n%%BoundingBox: 0 0 594 841\r\n"), std::string::npos);
    EXPECT_NE(text.find("%%EndProlog\r\n%%Trailer\r\nend\r\n%%EOF\r\n"), std::string::npos);
    // A null handle is accepted; the test only needs the call to return.
    PSEndDocument(nullptr, stream);
}

// A file save runs the writer on the file itself, which must read the page count back.
TEST(PostScriptWriter, FileSaveThroughTheComponentCountsOnePage) {
    testsupport::TempDir dir;
    TVuridArIO io;
    NoisyImage(*io.IEBitmap(), 12, 8, ie8g, 5);   // saved from a 24-bit copy
    io.SaveToFile(W(dir.File("page.ps")));
    ASSERT_FALSE(io.AbortFlag);
    const Bytes bytes = ReadFile(dir.File("page.ps"));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("%%Pages: 1     \r\n"), std::string::npos);
    EXPECT_NE(text.find("%%Page: 1 1\r\n"), std::string::npos);
    // This line holds the image's width and height, followed by 8.
    EXPECT_NE(text.find("\r\n12 8 8\r\n"), std::string::npos);
}
