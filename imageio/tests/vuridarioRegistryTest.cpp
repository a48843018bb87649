// The format registry and the content detection: look-ups in the built-in table, formats added by
// an application, detection of files that ImageMagick writes and of signatures built byte by
// byte, truncated and garbage input, and the extension rules for named files.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "imageio/vuridarioFormats.h"
#include "imageio/tests/CodecTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

// Copies the characters of text into bytes with no terminating zero, so "II" gives exactly two
// bytes.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
// Writes the low byte first: 0x300 becomes 0x00 then 0x03.
void Put16LE(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}
// Writes the low 16 bits and then the high 16 bits, so 8 becomes 08 00 00 00.
void Put32LE(Bytes& bytes, uint32_t value) {
    Put16LE(bytes, static_cast<uint16_t>(value));
    Put16LE(bytes, static_cast<uint16_t>(value >> 16));
}

// Runs content detection on a memory stream holding bytes, and checks that the stream position is
// 0 after detection. Every test that calls this also checks that the position is kept.
int32_t Detect(const Bytes& bytes) {
    TMemoryStream stream;
    const int32_t id = DetectFileType(FillStream(stream, bytes));
    EXPECT_EQ(stream.Position(), 0);
    return id;
}

// A little-endian TIFF with one directory: width, height and the extra entries given
// (tag, type, count, value).
struct Entry {
    // One 12-byte directory entry. value is stored inline in the entry's last four bytes.
    uint16_t tag, type;
    uint32_t count, value;
};
// Lays out "II", 42, the directory offset 8, the entry count, 12 bytes per entry, a zero
// next-directory offset and 64 bytes of 0x80. With no extra entries that is 8 + 2 + 24 + 4 + 64 =
// 102 bytes.
Bytes MakeTIFF(std::vector<Entry> extra) {
    // Tags 256 and 257 (width and height), type 3 (SHORT), one value each: an 8 x 8 image.
    std::vector<Entry> entries = {{256, 3, 1, 8}, {257, 3, 1, 8}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    Bytes bytes = Text("II");
    Put16LE(bytes, 42);
    // The first directory starts right after the 8-byte header.
    Put32LE(bytes, 8);
    Put16LE(bytes, static_cast<uint16_t>(entries.size()));
    for (const Entry& entry : entries) {
        Put16LE(bytes, entry.tag);
        Put16LE(bytes, entry.type);
        Put32LE(bytes, entry.count);
        Put32LE(bytes, entry.value);
    }
    // A zero offset ends the directory chain after the one directory.
    Put32LE(bytes, 0);
    bytes.resize(bytes.size() + 64, 0x80);   // pixel data
    return bytes;
}

// Image files written by ImageMagick from its built-in rose picture, made once.
class ImageMagickFiles {
public:
    // A function-local static, so the conversions run at most once per process, on the first test
    // that asks for the files.
    static ImageMagickFiles& Get() {
        static ImageMagickFiles files;
        return files;
    }
    bool Available() const { return available_; }
    // Names a file inside the temporary directory. The file may not exist if a conversion failed.
    std::string Path(const std::string& ext) const { return dir_.File("rose." + ext); }

private:
    // If any one conversion fails, available_ becomes false, but the loop still runs the remaining
    // conversions.
    ImageMagickFiles() {
        available_ = testsupport::HaveTool("convert");
        if (!available_) return;
        for (const char* ext : {"bmp", "gif", "jpg", "png", "tif", "pcx", "ico", "tga", "ppm", "pgm", "pbm", "psd",
                                "dcx", "jp2", "j2k"})
            available_ &= testsupport::RunCommand("convert rose: " + Path(ext)) == 0;
        // ImageMagick writes cursors as icons; type 2 in the header makes the same file a cursor.
        Bytes cursor = ReadFile(Path("ico"));
        // Byte 2 is the low byte of the header's type field. Checking the size keeps an empty or
        // short read from being indexed.
        if (cursor.size() > 2) cursor[2] = 2;
        WriteFile(Path("cur"), cursor);
    }
    // Lives as long as the singleton, so the written files stay until the process ends.
    testsupport::TempDir dir_;
    bool available_ = false;
};

#undef REQUIRE_IMAGEMAGICK
// Expands to an if without braces whose body is GTEST_SKIP. It must be used as a whole statement
// at the top of a test body, because the skip returns from that body.
#define REQUIRE_IMAGEMAGICK()                            \
    if (!ImageMagickFiles::Get().Available())            \
    GTEST_SKIP() << "ImageMagick is not installed"

}  // namespace

// ---------------------------------------------------------------------------------------------
// Look-ups

TEST(FormatRegistry, FindsEntriesByExtensionInAnyCaseWithOrWithoutDot) {
    // Extensions match in any case and with one leading dot. An empty string, a bare dot, two
    // dots, an unknown extension and a detected-only type (avi) all give 0.
    const std::pair<std::string, int32_t> cases[] = {
        {"JPE", ioJPEG}, {".jpe", ioJPEG}, {".JpE", ioJPEG}, {"tiff", ioTIFF}, {"XIF", ioTIFF},
        {"sr2", ioRAW},  {"pix", ioTGA},   {"dicom", ioDICOM}, {"all", ioALL}, {"xyz", 0},
        {"", 0},         {".", 0},         {"..jpg", 0},     {"avi", 0},
    };
    for (const auto& [ext, id] : cases) {
        // A null entry means no match and is compared as type 0.
        const TFileFormatRecord* entry = FindFileFormatByExt(ext);
        EXPECT_EQ(entry ? entry->FileType : 0, id) << ext;
    }
}

TEST(FormatRegistry, BuiltInTableHoldsNamesPagesAndExtensions) {
    // Extension indexes start at 0. With 13 RAW extensions, 12 is the last one, and 13 and -1 are
    // out of range and give an empty string.
    EXPECT_EQ(GetFileExtension(ioRAW, 12), "SR2");
    EXPECT_EQ(GetFileExtension(ioRAW, 13), "");
    EXPECT_EQ(GetFileExtension(ioRAW, -1), "");
    EXPECT_EQ(GetExtensionCount(ioRAW), 13);
    EXPECT_EQ(GetExtensionCount(ioAVI), 0);   // detected, never registered
    // An unknown type gives an empty string rather than failing.
    EXPECT_EQ(GetFileExtension(99, 0), "");

    const TFileFormatRecord* jpeg = FindFileFormat(ioJPEG);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->FullName, "JPEG Bitmap");
    EXPECT_EQ(jpeg->DialogPage, ioDialogPageJPEG);
    EXPECT_TRUE(jpeg->InternalFormat);
    // Read-only and write-only formats.
    EXPECT_EQ(FindFileFormat(ioCUR)->WriteFunction, nullptr);
    EXPECT_EQ(FindFileFormat(ioPDF)->ReadFunction, nullptr);
    EXPECT_NE(FindFileFormat(ioPDF)->WriteFunction, nullptr);
    EXPECT_EQ(FindFileFormat(ioJ2K)->DialogPage, ioDialogPageJ2000);
    // The registration order: DICOM comes right after PNG.
    EXPECT_EQ(FileFormatAt(8)->FileType, ioDICOM);
    // 24 built-in rows. The added-format test checks that the count returns to this number after
    // unregistering.
    EXPECT_EQ(FileFormatCount(), 24);
}

// Every built-in row that has a codec both ways: what the component saves through the row is
// found by the row's own detection steps and loads back through the row at its size.
TEST(FormatRows, EveryRowWithACodecRoundTripsThroughTheComponentAndIsDetected) {
    int32_t tried = 0;
    for (const TIEFormatRow& row : BuiltInFormats()) {
        // Only rows that can both save and load take part.
        if (row.Read == nullptr || row.Write == nullptr) continue;
        ++tried;
        SCOPED_TRACE(row.FullName);
        TVuridArIO saver;
        saver.IEBitmap()->Allocate(16, 16, ie24RGB);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) saver.IEBitmap()->SetPixelRGB24(x, y, TRGB{uint8_t(x * 16), uint8_t(y * 16), 0});
        // Sets the first icon size to the bitmap's 16 x 16.
        saver.IOParams().ICOSizes[0] = {16, 16};
        TMemoryStream stream;
        saver.SaveToStream(stream, row.FileType);
        ASSERT_FALSE(saver.AbortFlag);
        ASSERT_GT(stream.Size(), 0);

        stream.SetPosition(0);
        // Rows with no detection step must come out as unknown, not as another format.
        const bool detectable = row.Detect[0].Test != nullptr;
        EXPECT_EQ(DetectFileType(stream), detectable ? row.FileType : ioUnknown);
        TVuridArIO loader;
        loader.LoadFromStreamFormat(stream, row.FileType);
        EXPECT_FALSE(loader.AbortFlag);
        EXPECT_EQ(loader.IOParams().FileType, row.FileType);
        EXPECT_EQ(loader.IEBitmap()->GetWidth(), 16);
        EXPECT_EQ(loader.IEBitmap()->GetHeight(), 16);
    }
    // Guards against the filter skipping every row and leaving the loop with nothing tested.
    EXPECT_GE(tried, 1);
}

namespace {
bool TestMagic(TStream& stream, int32_t) {
    char magic[6] = {};
    // A stream shorter than 6 bytes fails the length check before any comparison is made.
    const bool found = stream.Read(magic, 6) == 6 && std::memcmp(magic, "MYFMT!", 6) == 0;
    stream.Seek(-6, TSeekOrigin::soCurrent);   // deliberately sloppy: detection restores anyway
    return found;
}
}  // namespace

TEST(FormatRegistry, AddedFormatsAreFoundByIdExtensionTestAndExtensionOfAFile) {
    // Type 100 lies outside the built-in ids.
    TFileFormatRecord record;
    record.FileType = 100;
    record.FullName = std::string(100, 'N');
    // Extensions are separated by semicolons. PNG2 does not clash with the built-in PNG.
    record.Extensions = "MYF;PNG2";
    record.TestFunction = TestMagic;
    const int32_t index = RegisterFileFormat(record);
    // An added record goes at the end of the table.
    EXPECT_EQ(index, FileFormatCount() - 1);
    ASSERT_NE(FindFileFormat(100), nullptr);
    EXPECT_EQ(FindFileFormat(100)->FullName.size(), 80u);   // cut to the short-string length
    EXPECT_EQ(FindFileFormatByExt(".png2")->FileType, 100);
    EXPECT_EQ(Detect(Text("MYFMT!and some data")), 100);

    // The extension of an added format wins over the content.
    testsupport::TempDir dir;
    // The PNG signature followed by a chunk length of 13: content that alone would detect as PNG.
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    WriteFile(dir.File("a.myf"), png);
    EXPECT_EQ(DetectFileTypeOfFile(W(dir.File("a.myf")), true), 100);
    EXPECT_EQ(DetectFileTypeOfFile(W(dir.File("a.myf")), false), 100);

    UnregisterFileFormat(100);
    UnregisterFileFormat(100);   // no entry left: no effect
    EXPECT_EQ(FindFileFormat(100), nullptr);
    // Once the entry is removed, its content test no longer runs, so the same bytes give 0.
    EXPECT_EQ(Detect(Text("MYFMT!and some data")), 0);
    EXPECT_EQ(FileFormatCount(), 24);
}

// ---------------------------------------------------------------------------------------------
// Content detection

TEST(ContentDetection, RecognisesFilesWrittenByImageMagick) {
    REQUIRE_IMAGEMAGICK();
    // ppm, pgm and pbm all map to the one ioPXM type.
    const std::pair<const char*, int32_t> cases[] = {
        {"bmp", ioBMP}, {"gif", ioGIF}, {"jpg", ioJPEG}, {"png", ioPNG}, {"tif", ioTIFF}, {"pcx", ioPCX},
        {"ico", ioICO}, {"cur", ioCUR}, {"tga", ioTGA},  {"ppm", ioPXM}, {"pgm", ioPXM},  {"pbm", ioPXM},
        {"psd", ioPSD}, {"dcx", ioDCX}, {"jp2", ioJP2},  {"j2k", ioJ2K},
    };
    for (const auto& [ext, id] : cases) {
        const std::string path = ImageMagickFiles::Get().Path(ext);
        const Bytes bytes = ReadFile(path);
        EXPECT_EQ(Detect(bytes), id) << ext;
        EXPECT_EQ(DetectFileTypeOfFile(W(path), true), id) << ext;

        // The same image inside a larger stream, detected from the position it starts at.
        Bytes embedded = Text("0123456");
        Append(embedded, bytes);
        TMemoryStream stream;
        stream.WriteBuffer(embedded.data(), static_cast<int64_t>(embedded.size()));
        stream.SetPosition(7);
        EXPECT_EQ(DetectFileType(stream), id) << ext << " embedded";
        EXPECT_EQ(stream.Position(), 7) << ext;
    }
}

TEST(ContentDetection, RecognisesSignaturesBuiltByteByByte) {
    // A 128-byte zero preamble, "DICM" at offset 128, then zero padding up to 300 bytes.
    Bytes dicom(128, 0);
    Append(dicom, Text("DICM"));
    dicom.resize(300, 0);

    Bytes wmf;   // plain metafile header: type 1, header size 9 words, no parameters
    Put16LE(wmf, 1);
    Put16LE(wmf, 9);
    // The third 16-bit word of the header.
    Put16LE(wmf, 0x300);
    wmf.resize(40, 0);
    Bytes placeable;
    Put32LE(placeable, 0x9AC6CDD7);
    placeable.resize(22, 0);
    Append(placeable, wmf);

    Bytes emf;
    // A record type of 1, then " EMF" at offset 40, padded to 120 bytes.
    Put32LE(emf, 1);
    emf.resize(40, 0);
    Append(emf, Text(" EMF"));
    emf.resize(120, 0);

    Bytes avi = Text("RIFF");
    // The RIFF size is 100, and the resize below makes the stream 8 + 100 = 108 bytes long.
    Put32LE(avi, 100);
    Append(avi, Text("AVI LIST"));
    avi.resize(108, 0);

    // A 13-byte tag, then version 3, then the two words -1 and 1, padded to 60 bytes.
    Bytes layers = Text("VURIDARLAYERS");
    Put32LE(layers, 3);   // version
    Put32LE(layers, static_cast<uint32_t>(-1));
    Put32LE(layers, 1);
    layers.resize(60, 0);
    Bytes all;
    Put32LE(all, static_cast<uint32_t>(4 + layers.size()));
    Append(all, layers);
    Append(all, Text("IEV5objects"));

    Bytes jfifHeader = Text(std::string("JFIF\0\0\0\0", 8));
    Put32LE(jfifHeader, 100);
    jfifHeader.push_back(0);
    Bytes pcxHeader = Text(std::string("PCX2\0\0\0\0\x10\0\0\0\0", 13));
    Bytes tiffHeader = Text(std::string("TIFF\0\0\0\0\x10\0\0\0\0", 13));
    Bytes dcx;
    // The signature, a first page offset of 12 that points just past the two-entry table, and a
    // zero that ends the page list.
    Put32LE(dcx, 0x3ADE68B1);
    Put32LE(dcx, 12);
    Put32LE(dcx, 0);
    dcx.resize(40, 0);

    const std::pair<const char*, Bytes> cases[] = {
        {"DICOM", dicom},
        {"metafile", wmf},
        {"placeable metafile", placeable},
        {"enhanced metafile", emf},
        {"AVI", avi},
        {"layers", layers},
        {"layers and objects", all},
        {"objects", Text("IEV1xxxx")},
        {"objects, last version", Text("IEVPxxxx")},
        {"JPEG stream header", jfifHeader},
        {"PCX stream header", pcxHeader},
        {"short PCX stream header", Text(std::string("PCX\0\0", 5))},
        {"TIFF stream header", tiffHeader},
        {"JPEG start after a prefix", Text(std::string(50, 'x') + "\xFF\xD8\xFF\xE0")},
        {"baseline TIFF", MakeTIFF({})},
        // Camera-file markers without a sensor image: neither a plain TIFF nor a raw file the
        // decoder identifies (a decodable DNG is detected in rawfiltTest.cpp).
        {"DNG by version tag", MakeTIFF({{50706, 1, 4, 0x00000401}})},
        {"DNG by colour filter array", MakeTIFF({{262, 3, 1, 32803}})},
        {"DCX", dcx},
    };
    // Matched to cases by position: both hold 18 entries, so a case added in one place needs its
    // expected type at the same index in the other.
    const int32_t expected[] = {ioDICOM, ioWMF, ioWMF, ioEMF, ioAVI, ioLYR, ioALL, ioIEV, ioIEV,
                                ioJPEG,  ioPCX, ioPCX, ioTIFF, ioJPEG, ioTIFF, 0,     0,     ioDCX};
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Detect(cases[i].second), expected[i]) << cases[i].first;
}

TEST(ContentDetection, RejectsNearMissesShortStreamsAndGarbage) {
    // Same tag as the accepted layers stream, but version 0.
    Bytes layersVersion0 = Text("VURIDARLAYERS");
    Put32LE(layersVersion0, 0);
    layersVersion0.resize(40, 0);
    Bytes allPastEnd;
    Put32LE(allPastEnd, 1000);
    Append(allPastEnd, Text("VURIDARLAYERS"));
    allPastEnd.resize(60, 0);
    Bytes dcxBadOffset;
    Put32LE(dcxBadOffset, 0x3ADE68B1);
    // The first page offset of 5000 lies beyond the 40-byte stream.
    Put32LE(dcxBadOffset, 5000);
    dcxBadOffset.resize(40, 0);

    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"zeros", Bytes(4096, 0)},
        // A 12-byte stream is too short for the JPEG, GIF, PCX, BMP, and TIFF header steps.
        {"12-byte JFIF header", Text(std::string("JFIF\0\0\0\0\0\0\0\0", 12))},
        {"12-byte GIF", Text(std::string("GIF89a\x01\0\x01\0\0\0", 12))},
        {"12-byte PCX2 header", Text(std::string("PCX2\0\0\0\0\0\0\0\0", 12))},
        {"12-byte bitmap", Text("BMxxxxxxxxxx")},
        {"12-byte TIFF header", Text(std::string("TIFF\0\0\0\0\0\0\0\0", 12))},
        {"JFIF without its zero", Text("JFIF1 and then some text")},
        {"objects version 0", Text("IEV0xxxx")},
        {"objects version Q", Text("IEVQxxxx")},
        {"layers version 0", layersVersion0},
        {"layers and objects offset past the end", allPastEnd},
        {"DCX page past the end", dcxBadOffset},
        {"TIFF header without directory", Text(std::string("II*\0\x08\0\0\0", 8))},
        {"text", Text("Plain words that mean nothing to any detector at all.\n")},
    };
    for (const auto& [name, bytes] : cases) EXPECT_EQ(Detect(bytes), 0) << name;
}

TEST(ContentDetection, TruncatedFilesNeverCrashAndKeepThePosition) {
    REQUIRE_IMAGEMAGICK();
    for (const char* ext : {"bmp", "gif", "jpg", "png", "tif", "pcx", "ico", "cur", "tga", "ppm", "psd", "dcx", "jp2"}) {
        const Bytes whole = ReadFile(ImageMagickFiles::Get().Path(ext));
        const int32_t id = Detect(whole);
        // A truncated file may detect as its own type or as unknown, never as a different format.
        for (size_t length : {size_t{1}, size_t{5}, size_t{13}, size_t{30}, whole.size() / 2}) {
            const int32_t truncated = Detect(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
            EXPECT_TRUE(truncated == id || truncated == 0) << ext << " cut to " << length << ": " << truncated;
        }
    }
}

namespace {
// A stream whose reads fail after the first few bytes.
class FailingStream : public TMemoryStream {
public:
    // Any read that starts at position 4 or later throws. A read that starts below 4 is served in
    // full.
    int64_t Read(void* buffer, int64_t count) override {
        if (Position() >= 4) throw EReadError("read failed");
        return TMemoryStream::Read(buffer, count);
    }
};
}  // namespace

TEST(ContentDetection, AStreamThatRaisesGivesWhatWasFoundSoFar) {
    FailingStream stream;
    const Bytes bytes = Text("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    // The exception ends detection, and nothing was recognised before it, so the result is 0.
    EXPECT_EQ(DetectFileType(stream), 0);
}

// ---------------------------------------------------------------------------------------------
// Named files

TEST(FileDetection, ExtensionCorrectsOrVetoesTheContent) {
    REQUIRE_IMAGEMAGICK();
    testsupport::TempDir dir;
    // Writes a renamed copy of one of the ImageMagick files and returns its wide-string name.
    auto copy = [&](const char* from, const std::string& to) {
        WriteFile(dir.File(to), ReadFile(ImageMagickFiles::Get().Path(from)));
        return W(dir.File(to));
    };
    const WideString bmpAsPng = copy("bmp", "bitmap.png");
    const WideString icoAsCur = copy("ico", "icon.CUR");
    const WideString pngNoEntry = copy("png", "picture.xyz");
    const WideString pngNoExt = copy("png", "picture");
    const WideString tiffAsNef = copy("tif", "camera.nef");
    WriteFile(dir.File("camera.dng"), MakeTIFF({{50706, 1, 4, 0x00000401}}));

    struct Case {
        WideString name;
        bool checkExt;
        int32_t expected;
    };
    // With the extension check on, a registered extension that disagrees with the content (bmp as
    // png) vetoes it, and an unregistered or missing extension also gives 0. Matching is
    // case-insensitive (.CUR). The .nef name gives RAW whether or not the check is on. A missing
    // file and an empty name give 0.
    const Case cases[] = {
        {bmpAsPng, true, 0},          {bmpAsPng, false, ioBMP},     {icoAsCur, true, ioCUR},
        {icoAsCur, false, ioICO},     {pngNoEntry, true, 0},        {pngNoEntry, false, ioPNG},
        {pngNoExt, true, 0},          {tiffAsNef, true, ioRAW},     {tiffAsNef, false, ioRAW},
        {W(dir.File("camera.dng")), false, 0},   // a camera marker without an image
        {W(dir.File("missing.png")), false, 0},
        {WideString(), false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectFileTypeOfFile(c.name, c.checkExt), c.expected) << A(c.name) << " " << c.checkExt;
}
