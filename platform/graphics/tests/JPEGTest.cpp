// TJPEGImage against libjpeg's own tools (djpeg, cjpeg), or ImageMagick where they are missing.
#include <gtest/gtest.h>

#include "GraphicsTestUtil.h"
#include "graphics/JPEG.h"
#include "testsupport/JPEGScanFixture.h"
#include "testsupport/TestSupport.h"

using namespace gtest_graphics;

namespace {

bool HaveLibjpegTools() { return testsupport::HaveTool("djpeg") && testsupport::HaveTool("cjpeg"); }
bool HaveAnyTool() { return HaveLibjpegTools() || testsupport::HaveTool("convert"); }

// Encodes a PPM with the reference encoder.
void Encode(const std::string& ppm, const std::string& jpeg, const std::string& options) {
    std::string command;
    if (HaveLibjpegTools()) {
        command = "cjpeg " + options + " -outfile " + jpeg + " " + ppm;
    } else {
        std::string im = options;
        // The ImageMagick fallback understands neither cjpeg switch, so each is rewritten in
        // place; 12 and 10 are the lengths of "-progressive" and "-grayscale", and only the first
        // occurrence is replaced.
        if (im.find("-progressive") != std::string::npos) im.replace(im.find("-progressive"), 12, "-interlace Plane");
        if (im.find("-grayscale") != std::string::npos) im.replace(im.find("-grayscale"), 10, "-colorspace Gray");
        command = "convert " + ppm + " " + im + " " + jpeg;
    }
    testsupport::Shell(command);
}

// Decodes a JPEG with the reference decoder.
Pixmap Decode(const std::string& jpeg, const std::string& ppm) {
    std::string command = HaveLibjpegTools() ? "djpeg -outfile " + ppm + " " + jpeg : "convert " + jpeg + " " + ppm;
    testsupport::Shell(command);
    return ReadPPM(ppm);
}

void ExpectEqual(const TBitmap& decoded, const Pixmap& reference, const std::string& what) {
    ASSERT_EQ(decoded.Width(), reference.width) << what;
    ASSERT_EQ(decoded.Height(), reference.height) << what;
    // ScanLine is reached through a non-const reference; the loop only reads the rows.
    TBitmap& b = const_cast<TBitmap&>(decoded);
    int mismatches = 0;
    for (int y = 0; y < b.Height(); ++y) {
        const uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            // Each pixel is stored as blue, green, red at 3 * x, so the bytes are put back in RGB
            // order before comparing with the reference COLORREF.
            COLORREF ours = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            // Every differing pixel is counted, but only the first three produce their own failure
            // message; the total is checked once at the end.
            if (ours != reference.At(x, y) && ++mismatches <= 3)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " " << std::hex << ours << " vs " << reference.At(x, y);
        }
    }
    EXPECT_EQ(mismatches, 0) << what;
}

// The pair is found anywhere in the data, not only at segment starts; i + 1 < size keeps the
// second byte in range, so an empty or one-byte vector gives false.
bool HasMarker(const std::vector<uint8_t>& data, uint8_t marker) {
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == marker) return true;
    return false;
}

TEST(JPEG, DecodesLikeTheReferenceDecoder) {
    if (!HaveAnyTool()) GTEST_SKIP() << "neither djpeg/cjpeg nor ImageMagick is installed";
    testsupport::TempDir dir;
    WritePPM(dir.File("src.ppm"), TestPicture(37, 23));   // sizes that end inside a block
    struct Case {
        const char* options;
        bool progressive;
    } cases[] = {
        {"-quality 85", false},
        {"-quality 60 -progressive", true},
        {"-quality 95 -grayscale", false},
    };
    // n gives each case its own .jpg and .ppm, so one case's output never overwrites another's.
    int n = 0;
    for (const Case& c : cases) {
        std::string jpeg = dir.File("f" + std::to_string(n) + ".jpg");
        Encode(dir.File("src.ppm"), jpeg, c.options);
        Pixmap reference = Decode(jpeg, dir.File("f" + std::to_string(n) + ".ppm"));
        ++n;
        TJPEGImage image;
        image.LoadFromFile(jpeg);
        EXPECT_EQ(image.Width(), 37);
        EXPECT_EQ(image.Height(), 23);
        EXPECT_EQ(image.ProgressiveEncoding(), c.progressive) << c.options;
        const TBitmap& bitmap = image.Bitmap();
        EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
        ExpectEqual(bitmap, reference, c.options);
    }
}

TEST(JPEG, EncodesBaselineWithTheLibraryDefaults) {
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf24bit);
    Pixmap picture = TestPicture(40, 24);
    source.SetSize(picture.width, picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            COLORREF c = picture.At(x, y);
            uint8_t* p = source.ScanLine(y) + 3 * x;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    TJPEGImage image;
    // The default quality of a new image must be 90, because the cjpeg comparison below encodes at
    // -quality 90.
    EXPECT_EQ(image.CompressionQuality(), 90);
    image.Assign(source);
    TMemoryStream stream;
    image.SaveToStream(stream);
    std::vector<uint8_t> ours(stream.Memory(), stream.Memory() + stream.Size());
    ASSERT_GT(ours.size(), 100u);
    EXPECT_TRUE(HasMarker(ours, 0xC0));    // baseline frame
    EXPECT_FALSE(HasMarker(ours, 0xC2));   // no progressive frame

    // The skip comes after the marker checks, so those still run on machines without any reference
    // tool.
    if (!HaveAnyTool()) GTEST_SKIP() << "neither djpeg/cjpeg nor ImageMagick is installed";
    testsupport::TempDir dir;
    WriteFile(dir.File("ours.jpg"), ours);
    testsupport::KeepArtifact(dir.File("ours.jpg"), "graphics-encoded-q90.jpg");
    // Bytes are compared only with cjpeg; with ImageMagick alone the test checks decoding
    // agreement only.
    if (HaveLibjpegTools()) {
        // cjpeg at the same quality from the same pixels writes the same bytes.
        WritePPM(dir.File("src.ppm"), picture);
        Encode(dir.File("src.ppm"), dir.File("cjpeg.jpg"), "-quality 90");
        EXPECT_EQ(ReadFile(dir.File("cjpeg.jpg")), ours);
    }
    // Our decoder and the reference decoder agree on our file.
    TJPEGImage back;
    stream.SetPosition(0);
    back.LoadFromStream(stream);
    EXPECT_FALSE(back.ProgressiveEncoding());
    ExpectEqual(back.Bitmap(), Decode(dir.File("ours.jpg"), dir.File("ours.ppm")), "our encoding");
}

TEST(JPEG, ProgressiveFileReencodedAsBaseline) {
    // The road of a progressive file into a movie: decode, draw into a bitmap, encode baseline.
    TBitmap picture;
    picture.SetSize(20, 10);
    picture.Canvas().Brush().SetColor(clTeal);
    picture.Canvas().FillRect(Rect(0, 0, 20, 10));
    TJPEGImage progressive;
    // The flag is set before Assign so that the save writes a progressive frame.
    progressive.SetProgressiveEncoding(true);
    progressive.Assign(picture);
    TMemoryStream file;
    progressive.SaveToStream(file);
    std::vector<uint8_t> bytes(file.Memory(), file.Memory() + file.Size());
    EXPECT_TRUE(HasMarker(bytes, 0xC2));

    TJPEGImage loaded;
    file.SetPosition(0);
    loaded.LoadFromStream(file);
    ASSERT_TRUE(loaded.ProgressiveEncoding());
    TBitmap drawn;
    // Assigning the JPEG to a bitmap decodes it; the result must be 24-bit, as the next encode
    // expects.
    drawn.Assign(loaded);
    EXPECT_EQ(drawn.Width(), 20);
    EXPECT_EQ(drawn.PixelFormat(), TPixelFormat::pf24bit);
    // A fresh TJPEGImage is not progressive, so this encode drops the progressive flag the loaded
    // file had.
    TJPEGImage baseline;
    baseline.Assign(drawn);
    TMemoryStream again;
    baseline.SaveToStream(again);
    TJPEGImage check;
    again.SetPosition(0);
    check.LoadFromStream(again);
    EXPECT_FALSE(check.ProgressiveEncoding());
    EXPECT_EQ(check.Width(), 20);
    EXPECT_EQ(check.Height(), 10);
    COLORREF centre = COLORREF(const_cast<TBitmap&>(check.Bitmap()).Canvas().Pixels(10, 5));
    // Teal has green 128 and red 0; the tolerance of 3 allows for JPEG's lossy rounding.
    EXPECT_NEAR(GetGValue(centre), 128, 3);
    EXPECT_NEAR(GetRValue(centre), 0, 3);
}

// As many scans as a one-component picture can use decode; one more, which can only repeat what
// came before, fails the picture.
TEST(JPEG, ScansBeyondWhatCanSendAnythingNewAreRefused) {
    // The counts are a small progressive file, the limit for one component, and one past it; the
    // fixture is given one less than each count.
    for (const int32_t scans : {2, JPEGMaxScans(1), JPEGMaxScans(1) + 1}) {
        SCOPED_TRACE(scans);
        const std::vector<uint8_t> bytes = jpegtest::ProgressiveWithScans(scans - 1);
        TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
        TJPEGImage image;
        image.LoadFromStream(stream);
        // Loading succeeds in every case; the refusal only appears when the pixels are decoded,
        // which Bitmap and DIBNeeded both force.
        if (scans <= JPEGMaxScans(1)) {
            EXPECT_EQ(image.Bitmap().Width(), 8);
        } else {
            EXPECT_THROW(image.DIBNeeded(), EJPEG);
        }
    }
}

TEST(JPEG, BadDataRaisesEJPEG) {
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(64, 64);
    for (int y = 0; y < 64; ++y)   // detail, so that most of the file is scan data
        for (int x = 0; x < 64 * 3; ++x) picture.ScanLine(y)[x] = uint8_t((x * 7 + y * 13) ^ (x * y));
    TJPEGImage good;
    good.Assign(picture);
    TMemoryStream file;
    good.SaveToStream(file);
    std::vector<uint8_t> bytes(file.Memory(), file.Memory() + file.Size());

    TJPEGImage image;
    // Giving image a valid 64 x 64 picture first lets the test show that a failed load leaves the
    // previous picture in place.
    image.Assign(good);
    const std::vector<uint8_t> notJpeg = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    TReadOnlyMemoryStream bad(notJpeg.data(), int64_t(notJpeg.size()));
    try {
        image.LoadFromStream(bad);
        ADD_FAILURE() << "no exception";
    } catch (const EJPEG& e) {
        EXPECT_NE(std::string(e.what()).find("Not a JPEG file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(image.Width(), 64);   // unchanged

    TReadOnlyMemoryStream empty(notJpeg.data(), 0);
    EXPECT_THROW(image.LoadFromStream(empty), EJPEG);

    // Data that stops in the middle of the scan: the header loads, the pixels do not.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3));
    // Two thirds of the file, e.g. 2,000 of 3,000 bytes, keeps the frame header but ends inside
    // the scan data.
    TReadOnlyMemoryStream truncated(cut.data(), int64_t(cut.size()));
    TJPEGImage partial;
    partial.LoadFromStream(truncated);
    EXPECT_THROW(partial.DIBNeeded(), EJPEG);

    // A corrupt size field.
    std::vector<uint8_t> zeroWidth = bytes;
    // Stopping at i + 8 < size keeps the writes below inside the vector.
    for (size_t i = 0; i + 8 < zeroWidth.size(); ++i)
        if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {
            // In a baseline frame header the marker is followed by a 2-byte length, 1-byte
            // precision, 2-byte height and 2-byte width, so i + 7 and i + 8 are the big-endian
            // width.
            zeroWidth[i + 7] = 0;
            zeroWidth[i + 8] = 0;
            break;
        }
    TReadOnlyMemoryStream corrupt(zeroWidth.data(), int64_t(zeroWidth.size()));
    // A zero width is rejected while loading, not deferred to decoding.
    EXPECT_THROW(partial.LoadFromStream(corrupt), EJPEG);
    // Resizing a JPEG image directly is expected to be refused, even while it holds a valid
    // picture.
    EXPECT_THROW(image.SetWidth(3), EInvalidGraphicOperation);

    // A frame header claiming more than its data could describe (64 MB of pixels and 4,096 bytes
    // per byte of data) is refused with the header, before any pixel is allocated: 8,000 x 8,000
    // pixels take 192,000,000 bytes, beyond 67,108,864 + 4,096 x the file's size.
    std::vector<uint8_t> claimsMore = bytes;
    for (size_t i = 0; i + 8 < claimsMore.size(); ++i)
        if (claimsMore[i] == 0xFF && claimsMore[i + 1] == 0xC0) {
            // 8000 is 31 * 256 + 64, written big-endian into both height (i + 5, i + 6) and width
            // (i + 7, i + 8).
            claimsMore[i + 5] = claimsMore[i + 7] = 8000 >> 8;
            claimsMore[i + 6] = claimsMore[i + 8] = 8000 & 0xFF;
            break;
        }
    // This holds only for files under 30,491 bytes, since (192,000,000 - 67,108,864) / 4,096 =
    // 30,491; otherwise the oversized header would not cross the limit.
    ASSERT_LT(67108864 + 4096 * claimsMore.size(), 192000000u);
    TReadOnlyMemoryStream huge(claimsMore.data(), int64_t(claimsMore.size()));
    try {
        partial.LoadFromStream(huge);
        ADD_FAILURE() << "no exception";
    } catch (const EJPEG& e) {
        EXPECT_EQ(std::string(e.what()),
                  "JPEG image is too large (8000 x 8000) for its " + std::to_string(claimsMore.size()) + " bytes of data");
    }
    // With no data bytes the limit is 67,108,864 bytes at three per pixel: 22,369,621 pixels need
    // 67,108,863 bytes and pass, and one more pixel needs 67,108,866 and fails.
    EXPECT_TRUE(JPEGDataCanDescribe(67108864 / 3, 0));
    EXPECT_FALSE(JPEGDataCanDescribe(67108864 / 3 + 1, 0));
    // 300 bytes raise the limit by 1,228,800 to 68,337,664; 22,779,221 pixels need 68,337,663
    // bytes, just inside.
    EXPECT_TRUE(JPEGDataCanDescribe((67108864 + 4096 * 300) / 3, 300));
    // 4,864 x 32,781 is 159,446,784 pixels, 478,340,352 bytes, far beyond the 68,362,240 allowed
    // for 306 bytes of data.
    EXPECT_FALSE(JPEGDataCanDescribe(uint64_t(4864) * 32781, 306));
}

}  // namespace
