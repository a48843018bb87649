// EXIF and XMP through JPEG saves and loads, checked with exiftool (what we write) and with files
// exiftool wrote (what we read); the EXIF orientations against ImageMagick's -auto-orient.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageio/ieexif.h"
#include "imageio/tests/CodecTestSupport.h"
#include "imageio/vuridarioFormats.h"

namespace {

using namespace codectest;

#define REQUIRE_EXIFTOOL()                  \
    if (!testsupport::HaveTool("exiftool")) \
    GTEST_SKIP() << "exiftool is not installed"

WideString Wide(const std::string& s) { return WideString(s.begin(), s.end()); }

void FillPattern(TIEBitmap& bitmap, int32_t width, int32_t height) {
    bitmap.Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.SetPixelRGB24(x, y, TRGB{uint8_t(40 * y), uint8_t(200 - 30 * x), uint8_t(x * 60 + y * 7)});
}

// exiftool's value of one tag, printed without its name.
std::string ExifTool(const std::string& file, const std::string& tag) {
    std::string text = Shell("exiftool -s -s -s -n -" + tag + " '" + file + "'");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

TEST(EXIFMetadata, WhatWeWriteExiftoolReads) {
    REQUIRE_EXIFTOOL();
    testsupport::TempDir dir;
    const std::string file = dir.File("exif.jpg");
    TVuridArIO io;
    FillPattern(*io.IEBitmap(), 40, 30);
    TIOParamsVals& p = io.IOParams();
    p.HasEXIFData = true;
    p.EXIFMake = "Varnel";
    p.EXIFModel = "Test Camera";
    p.EXIFOrientation = 6;
    p.EXIFDateTimeOriginal = "2026:12:12 10:11:12";
    p.EXIFExposureTime = 0.004;
    p.EXIFFNumber = 2.8;
    p.EXIFISOSpeedRatings = {400, 0};
    p.EXIFExifVersion = "0220";
    p.EXIFUserCommentCode = std::string("ASCII\0\0\0", 8);
    p.EXIFUserComment = "hello";
    p.EXIFGPSVersionID = "2.2.0.0";
    p.EXIFXPTitle = u"Über";
    p.EXIFGPSLatitudeRef = "N";
    p.EXIFGPSLatitude = {48, 51, 30};
    p.XMPInfo = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>image/jpeg</dc:format>"
                "</rdf:Description></rdf:RDF></x:xmpmeta>";
    p.EXIFThumbnail = std::make_unique<TIEBitmap>();
    FillPattern(*p.EXIFThumbnail, 16, 12);
    // A maker note of two entries: a SHORT inside its entry, a text after the table; and one of
    // 2,000 bytes that the writer leaves out.
    const Bytes note = {3, 0,                                 // count
                        1, 0, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0,   // tag 1 SHORT 7
                        2, 0, 2, 0, 6, 0, 0, 0, 38, 0, 0, 0,  // tag 2 ASCII "maker" at 38
                        3, 0, 7, 0, 0xD0, 7, 0, 0, 0, 0, 0, 0, // tag 3 UNDEFINED x 2000
                        'm', 'a', 'k', 'e', 'r', 0};
    p.EXIFMakerNote->Data().WriteBuffer(note.data(), int64_t(note.size()));
    p.EXIFMakerNote->ReadTags();
    io.SaveToFile(Wide(file));
    ASSERT_FALSE(io.AbortFlag);
    testsupport::KeepArtifact(file, "exif-written.jpg");

    EXPECT_EQ(ExifTool(file, "Make"), "Varnel");
    EXPECT_EQ(ExifTool(file, "Model"), "Test Camera");
    EXPECT_EQ(ExifTool(file, "Orientation"), "6");
    EXPECT_EQ(ExifTool(file, "DateTimeOriginal"), "2026:12:12 10:11:12");
    EXPECT_EQ(ExifTool(file, "ExposureTime"), "0.004");
    EXPECT_EQ(ExifTool(file, "FNumber"), "2.8");
    EXPECT_EQ(ExifTool(file, "ISO"), "400");
    EXPECT_EQ(ExifTool(file, "UserComment"), "hello");
    EXPECT_EQ(ExifTool(file, "GPSLatitude"), "48.8583333333333");
    EXPECT_EQ(ExifTool(file, "GPSLatitudeRef"), "N");
    EXPECT_EQ(ExifTool(file, "XPTitle"), "\xC3\x9C" "ber");
    EXPECT_EQ(ExifTool(file, "XMP:Format"), "image/jpeg");
    EXPECT_EQ(ExifTool(file, "ThumbnailImage").substr(0, 6), "(Binar");
    Shell("exiftool -b -ThumbnailImage '" + file + "' > '" + dir.File("thumb.jpg") + "'");
    // Stored turned like the image (orientation 6), upright again after the load.
    EXPECT_EQ(Shell("identify -format '%wx%h' '" + dir.File("thumb.jpg") + "'"), "12x16");

    // And back through our reader, thumbnail included.
    TVuridArIO back;
    back.LoadFromFile(Wide(file));
    ASSERT_FALSE(back.AbortFlag);
    const TIOParamsVals& q = back.IOParams();
    EXPECT_TRUE(q.HasEXIFData);
    EXPECT_EQ(q.EXIFModel, "Test Camera");
    EXPECT_EQ(q.EXIFOrientation, 6);
    EXPECT_DOUBLE_EQ(q.EXIFFNumber, 2.8);
    EXPECT_EQ(q.EXIFISOSpeedRatings[0], 400);
    EXPECT_EQ(q.EXIFUserComment, "hello");
    EXPECT_EQ(q.EXIFGPSVersionID, "2.2.0.0");
    EXPECT_EQ(q.EXIFXPTitle, u"Über");
    EXPECT_DOUBLE_EQ(q.EXIFGPSLatitude[1], 51);
    EXPECT_EQ(q.XMPInfo, p.XMPInfo);
    TIETagsHandler& makerNote = *back.IOParams().EXIFMakerNote;
    ASSERT_EQ(makerNote.NumTags(), 2);
    const uint8_t* entries = makerNote.Entries();
    EXPECT_EQ(entries[8], 7);
    const uint32_t textAt = entries[12 + 8] | entries[12 + 9] << 8;
    ASSERT_LE(textAt + 6, makerNote.Data().Size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(makerNote.Data().Memory()) + textAt), "maker");
    ASSERT_TRUE(q.EXIFThumbnail);
    EXPECT_EQ(q.EXIFThumbnail->GetWidth(), 16);
    EXPECT_EQ(q.EXIFThumbnail->GetHeight(), 12);

    // Asked for, the thumbnail is loaded in the image's stead.
    TVuridArIO thumb;
    thumb.IOParams().SetGetExifThumbnail(true);
    thumb.LoadFromFile(Wide(file));
    EXPECT_FALSE(thumb.AbortFlag);
    EXPECT_EQ(thumb.IEBitmap()->GetWidth(), 16);
    EXPECT_EQ(thumb.IEBitmap()->GetHeight(), 12);
}

// exiftool writes the fields into a plain JPEG; our load finds them, takes the resolution and
// turns the image upright like ImageMagick's -auto-orient.
TEST(EXIFMetadata, WhatExiftoolWritesWeRead) {
    REQUIRE_EXIFTOOL();
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const std::string file = dir.File("tool.jpg");
    Shell("convert -size 30x20 gradient:red-blue -quality 100 '" + file + "'");
    Shell("exiftool -q -overwrite_original -Make=Tool -Orientation#=8 -XResolution=150 -YResolution=150 "
          "-ResolutionUnit=inches -ExposureTime=0.01 -XMP-dc:Title=Sky '" + file + "'");
    // A JFIF density of 1 x 1 lets the EXIF resolution through.
    Shell("exiftool -q -overwrite_original -JFIF:XResolution=1 -JFIF:YResolution=1 -JFIF:ResolutionUnit=none '" + file + "'");
    TVuridArIO io;
    io.IOParams().SetEnableAdjustOrientation(true);
    io.LoadFromFile(Wide(file));
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().EXIFMake, "Tool");
    EXPECT_DOUBLE_EQ(io.IOParams().EXIFExposureTime, 0.01);
    EXPECT_EQ(io.IOParams().DpiX, 150);
    EXPECT_NE(io.IOParams().XMPInfo.find("Sky"), std::string::npos);
    EXPECT_EQ(io.IEBitmap()->GetWidth(), 20);
    EXPECT_EQ(io.IEBitmap()->GetHeight(), 30);
}

// Each orientation turns a small image as ImageMagick's -auto-orient does.
TEST(EXIFMetadata, OrientationsMatchImageMagick) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    const char* names[] = {"", "", "TopRight", "BottomRight", "BottomLeft", "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    TIEBitmap source;
    FillPattern(source, 4, 3);
    // The pattern as a binary PPM.
    std::string ppm = "P6 4 3 255\n";
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const TRGB p = source.GetPixelAsRGB(x, y);
            ppm += {char(p.r), char(p.g), char(p.b)};
        }
    WriteFile(dir.File("in.ppm"), Bytes(ppm.begin(), ppm.end()));
    for (int32_t orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string out = dir.File("out" + std::to_string(orientation) + ".rgb");
        Shell("convert '" + dir.File("in.ppm") + "' -orient " + names[orientation] + " -auto-orient -depth 8 'rgb:" + out + "'");
        TIEBitmap turned;
        turned.Assign(&source);
        IEApplyEXIFOrientation(turned, orientation);
        Bytes ours;
        for (int32_t y = 0; y < turned.GetHeight(); ++y)
            for (int32_t x = 0; x < turned.GetWidth(); ++x) {
                const TRGB p = turned.GetPixelAsRGB(x, y);
                ours.insert(ours.end(), {p.r, p.g, p.b});
            }
        EXPECT_EQ(ours, ReadFile(out));
        EXPECT_EQ(turned.GetWidth(), orientation >= 5 ? 3 : 4);
    }
}

TEST(EXIFMetadata, BlocksThatAreNotEXIFOrXMP) {
    TIOParamsVals params(nullptr);
    const uint8_t notExif[] = {'E', 'x', 'i', 'f', 1, 0, 'I', 'I'};
    EXPECT_EQ(IELoadEXIFFromBuffer(notExif, sizeof notExif, params), 0);
    // A damaged TIFF body still counts as EXIF but brings no thumbnail and no crash.
    const uint8_t damaged[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0};
    EXPECT_EQ(IELoadEXIFFromBuffer(damaged, sizeof damaged, params), 1);
    EXPECT_FALSE(params.EXIFThumbnail);
    const std::vector<uint8_t> empty = IESaveXMPToAPP1(params);
    EXPECT_EQ(empty.size(), 29u);
    EXPECT_EQ(IEXMPPacketStart(empty.data(), int32_t(empty.size())), nullptr);
    EXPECT_TRUE(IELoadXMPFromAPP1(empty.data(), int32_t(empty.size()), params));
    EXPECT_TRUE(params.XMPInfo.empty());
}

}  // namespace
