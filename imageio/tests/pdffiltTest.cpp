// The PDF writer: pages rendered by poppler's pdftoppm and by Ghostscript and compared pixel by
// pixel with the source in every compression, object numbering of a two-page document, the
// information dictionary and the placement of a landscape image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "imageio/pdffilt.h"
#include "imageio/tests/CodecTestImages.h"
#include "imageio/vuridario.h"

namespace {

using namespace codectest;

// Encodes the bitmap as a one-page PDF through WritePDFStream and returns it as a string, so tests
// can search its text with find; params is passed by reference, so callers can check what the
// writer left in it.
std::string WriteOnePage(TIEBitmap& bitmap, TIOParamsVals& params) {
    const Bytes pdf = EncodeBytes([&](TStream& s, TProgressRec& p) { WritePDFStream(s, bitmap, params, p); });
    return std::string(pdf.begin(), pdf.end());
}

}  // namespace

TEST(PDFWriter, RenderersShowEveryCompressionAsTheSource) {
    const bool poppler = testsupport::HaveTool("pdftoppm");
    const bool ghostscript = testsupport::HaveTool("gs");
    // The test is skipped only when both renderers are missing; with just one installed, that
    // one's check runs alone.
    if (!poppler && !ghostscript) GTEST_SKIP() << "neither pdftoppm nor Ghostscript is installed";
    testsupport::TempDir dir;
    struct Case {
        TIEPixelFormat format;
        uint8_t compression;
        int maxDifference;
        uint8_t jpegColorSpace = 2;   // 1 gray; 3 CMYK is written as YCbCr
    };
    // Each case holds a pixel format, a compression code, the largest per-channel difference
    // allowed against the source, and an optional JPEG colour space. Only the compression 4 cases
    // allow a nonzero difference.
    const Case cases[] = {{ie24RGB, 0, 0}, {ie24RGB, 2, 0}, {ie24RGB, 4, 40}, {ie24RGB, 4, 4, 1}, {ie24RGB, 4, 40, 3}, {ie24RGB, 5, 0}, {ie1g, 0, 0},
                          {ie1g, 1, 0},    {ie1g, 2, 0},    {ie1g, 3, 0},     {ie1g, 4, 0},    {ie1g, 5, 0}};
    for (const Case& c : cases) {
        // All three parts go into the name, so the two colour cases with compression 4 and
        // difference 40 still get distinct file names (…-4-2 and …-4-3).
        const std::string name = "pdf-" + std::to_string(int(c.format)) + "-" + std::to_string(c.compression) + "-" +
                                 std::to_string(c.jpegColorSpace);
        SCOPED_TRACE(name);
        TIEBitmap source;
        NoisyImage(source, 29, 13, c.format, 9);
        // JPEG: smooth content, gray for a gray JPEG.
        if (c.compression == 4 && c.format == ie24RGB) source.Fill(c.jpegColorSpace == 1 ? 0x606060 : 0x406080);
        TIOParamsVals params(nullptr);
        // The paper is exactly the image's size, 29 x 13 points, so Ghostscript at 72 dpi gives
        // one device pixel per image pixel and pdftoppm at 288 dpi gives a 4 x 4 block per pixel.
        params.PDFPaperWidth = 29;
        params.PDFPaperHeight = 13;
        params.PDFCompression = c.compression;
        params.JPEGQuality = 95;
        params.JPEGColorSpace = c.jpegColorSpace;
        const std::string pdf = WriteOnePage(source, params);
        EXPECT_EQ(params.PDFCompression, c.compression);
        EXPECT_EQ(params.JPEGColorSpace, c.jpegColorSpace);
        const std::string file = dir.File(name + ".pdf");
        WriteFile(file, Bytes(pdf.begin(), pdf.end()));
        testsupport::KeepArtifact(file, name + ".pdf");
        const Bytes expected = RGBBytes(source);
        auto check = [&](const Bytes& rendered) {
            ASSERT_EQ(rendered.size(), expected.size());
            int worst = 0;
            // The bytes are promoted to int before subtracting, so std::abs sees the signed
            // difference.
            for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(rendered[i] - expected[i]));
            EXPECT_LE(worst, c.maxDifference);
        };
        if (poppler) {
            // Poppler's 1:1 image scaling may shift a column; at 4 device pixels an image pixel the
            // centre of each block is the image pixel.
            Shell("pdftoppm -r 288 -aa no -aaVector no '" + file + "' '" + dir.File(name) + "'");
            // The 4x render has 16 times as many pixels (116 x 52); taking the last bytes skips
            // the PPM header.
            const Bytes large = LastBytes(ReadFile(dir.File(name + "-1.ppm")), expected.size() * 16);
            Bytes sampled;
            for (size_t y = 0; y < 13 && !large.empty(); ++y)
                for (size_t x = 0; x < 29; ++x) {
                    // Samples row 4y+2, column 4x+2 of the 116-pixel-wide render; for x = y = 0
                    // that is (2 * 116 + 2) * 3 = byte 702.
                    const size_t at = ((4 * y + 2) * 29 * 4 + 4 * x + 2) * 3;
                    sampled.insert(sampled.end(), large.begin() + ptrdiff_t(at), large.begin() + ptrdiff_t(at + 3));
                }
            SCOPED_TRACE("pdftoppm");
            check(sampled);
        }
        if (ghostscript) {
            const std::string out = dir.File(name + "-gs.ppm");
            Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile='" + out + "' '" + file + "'");
            SCOPED_TRACE("Ghostscript");
            // At 72 dpi the render is 29 x 13, so its last expected.size() bytes are exactly the
            // pixels.
            check(LastBytes(ReadFile(out), expected.size()));
        }
    }
}

TEST(PDFWriter, TwoPagesNumberTheirObjectsInOrder) {
    TIOParamsVals params(nullptr);
    auto handle = PDFBeginDocument();
    TIEBitmap colour, bilevel;
    NoisyImage(colour, 4, 3, ie24RGB, 9);
    NoisyImage(bilevel, 9, 2, ie1g, 9);
    TProgressRec progress;
    PDFAddPage(*handle, colour, params, progress);
    PDFAddPage(*handle, bilevel, params, progress);
    // The params shared by both pages end with BitsPerSample 1, the depth of the bilevel page
    // added last.
    EXPECT_EQ(params.BitsPerSample, 1);
    TMemoryStream stream;
    PDFEndDocument(std::move(handle), stream, params);
    const std::string pdf = StreamText(stream);
    // The leading newline keeps "1 0 obj" from matching inside "11 0 obj". A missing object yields
    // an empty string, so the find checks fail rather than throw.
    auto objectStart = [&](int number) {
        const size_t at = pdf.find("\n" + std::to_string(number) + " 0 obj\n");
        return at == std::string::npos ? std::string() : pdf.substr(at + 1, 80);
    };
    EXPECT_NE(objectStart(1).find("/Type /Catalog"), std::string::npos);
    EXPECT_NE(objectStart(2).find("/ProcSet"), std::string::npos);
    for (int page = 0; page < 2; ++page) {
        // Each page takes three consecutive objects starting at 3 + 3 * page: image, length, page.
        // Page 0 uses 3–5 and page 1 uses 6–8, which leaves 9 for the page tree.
        EXPECT_NE(objectStart(3 + 3 * page).find("/Subtype /Image"), std::string::npos) << page;
        EXPECT_NE(objectStart(4 + 3 * page).find("/Length"), std::string::npos) << page;
        // The trailing newline stops "/Type /Pages" from matching.
        EXPECT_NE(objectStart(5 + 3 * page).find("/Type /Page\n"), std::string::npos) << page;
    }
    EXPECT_NE(objectStart(9).find("/Type /Pages"), std::string::npos);
    EXPECT_NE(objectStart(10).find("<< /CreationDate (D:"), std::string::npos);   // every text empty
    EXPECT_NE(pdf.find("/Root 1 0 R"), std::string::npos);
    EXPECT_NE(pdf.find("/Info 10 0 R"), std::string::npos);
    EXPECT_NE(pdf.find("/lm1 3 0 R"), std::string::npos);
    EXPECT_NE(pdf.find("/lm2 6 0 R"), std::string::npos);
}

TEST(PDFWriter, InfoTextsAndLandscapePlacement) {
    TIOParamsVals params(nullptr);
    params.PDFTitle = "Pages (draft)";
    params.PDFProducer = "Flickwright";
    TIEBitmap landscape;
    NoisyImage(landscape, 1000, 500, ie24RGB, 9);
    const std::string pdf = WriteOnePage(landscape, params);
    // Parentheses in the title are written backslash-escaped in the PDF string.
    EXPECT_NE(pdf.find("<< /Title (Pages \\(draft\\))\n/Producer (Flickwright)\n/CreationDate (D:"), std::string::npos);
    // Fitted to 595 x 297, drawn from the top of the 842-point page.
    EXPECT_NE(pdf.find("q\n595 0 0 297 0 545 cm\n/lm1 Do\nQ"), std::string::npos);
    // With no paper size set in params, the page is 595 x 842 points.
    EXPECT_NE(pdf.find("/MediaBox [0 0 595 842 ]"), std::string::npos);
}
