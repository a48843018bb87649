// Saving an image as text: the byte lists and Base64 lines parsed back into exactly the bytes
// the encoder writes, the constant names, the character picture, and failures that write nothing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "imageio/vuridarioFormats.h"
#include "imageio/tests/CodecTestSupport.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace codectest;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every hexadecimal literal with the given prefix ("$" or "0x"), in order.
Bytes HexLiterals(const std::string& text, const std::string& prefix) {
    Bytes bytes;
    const std::regex literal(std::regex_replace(prefix, std::regex(R"(\$)"), R"(\$)") + "([0-9A-F]{2})");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator(); ++it)
        bytes.push_back(uint8_t(std::strtoul((*it)[1].str().c_str(), nullptr, 16)));
    return bytes;
}

Bytes Base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    uint32_t bits = 0;
    int32_t count = 0;
    for (char c : text) {
        const size_t value = alphabet.find(c);
        if (value == std::string::npos) continue;
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return bytes;
}

// An image of width x height whose pixels step through colours, so that the encoded file is not
// all one byte.
void MakeImage(TVuridArIO& io, int32_t width, int32_t height) {
    io.IEBitmap()->Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<TRGB*>(io.IEBitmap()->GetScanline(y));
        for (int32_t x = 0; x < width; ++x) row[x] = TRGB{uint8_t(x * 13), uint8_t(y * 29), uint8_t(x ^ y)};
    }
}

Bytes Encoded(TVuridArIO& io, int32_t format) {
    TMemoryStream stream;
    io.SaveToStream(stream, format);
    return testsupport::StreamBytes(stream);
}

TEST(SaveToText, ByteListsAndBase64ReadBackAsTheEncodedFile) {
    testsupport::TempDir dir;
    TVuridArIO io;
    MakeImage(io, 23, 7);
    const Bytes expected = Encoded(io, ioBMP);
    ASSERT_GT(expected.size(), 100u);

    const std::string pascalName = dir.File("pic.bmp");
    io.SaveToText(UTF8Decode(pascalName), ioBMP, 0);
    ASSERT_FALSE(io.Aborting());
    const std::string pascal = testsupport::ReadFileText(pascalName);
    const auto lines = Lines(pascal);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "const");
    EXPECT_EQ(lines[1], "  pic_bmp_Size = " + std::to_string(expected.size()) + ";");
    EXPECT_EQ(lines[2], "  pic_bmp : array [0..pic_bmp_Size-1] of byte = (");
    EXPECT_EQ(HexLiterals(pascal, "$"), expected);
    char lastByte[8];
    std::snprintf(lastByte, sizeof lastByte, "$%02X);", expected.back());
    EXPECT_EQ(lines.back().substr(lines.back().size() - 5), lastByte);
    for (size_t i = 3; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, 4), "    ");
        EXPECT_LE(lines[i].size(), 4u + 72u + 4u);
    }
    EXPECT_EQ(UTF8Encode(io.IOParams().FileName), pascalName);

    const std::string cName = dir.File("pic.txt");
    io.SaveToText(UTF8Decode(cName), ioBMP, 1);
    const std::string c = testsupport::ReadFileText(cName);
    const auto cLines = Lines(c);
    EXPECT_EQ(cLines[0], "\\\\ Size=" + std::to_string(expected.size()));
    EXPECT_EQ(HexLiterals(c, "0x"), expected);
    EXPECT_NE(cLines.back().back(), ',');
    EXPECT_EQ(cLines[1].substr(0, 2), "0x");

    const std::string base64Name = dir.File("pic.b64");
    io.SaveToText(UTF8Decode(base64Name), ioBMP, 2);
    const std::string base64 = testsupport::ReadFileText(base64Name);
    EXPECT_EQ(Base64Decode(base64), expected);
    for (const auto& line : Lines(base64)) EXPECT_LE(line.size(), 76u);
    testsupport::KeepArtifact(pascalName, "savetext-pascal.inc");
}

// The Pascal declaration is accepted by a compiler when one is installed.
TEST(SaveToText, DeclarationCompiles) {
    if (!testsupport::HaveTool("fpc")) GTEST_SKIP() << "no Pascal compiler installed";
    testsupport::TempDir dir;
    TVuridArIO io;
    MakeImage(io, 5, 3);
    io.SaveToText(UTF8Decode(dir.File("img.bmp")), ioBMP, 0);
    testsupport::WriteFileText(dir.File("t.pas"),
                               "program t;\n{$I img.bmp}\nbegin\n  writeln(img_bmp[img_bmp_Size-1]);\nend.\n");
    Shell("cd " + dir.Path() + " && fpc -v0 t.pas");
}

TEST(SaveToText, ConstantNamesAreIdentifiers) {
    testsupport::TempDir dir;
    TVuridArIO io;
    MakeImage(io, 2, 2);
    struct Case {
        const char* file;
        const char* constName;
    } cases[] = {
        {"pic.jpg", "pic_jpg"},
        {"sub/my pic.v2.bmp", "my_pic_v2_bmp"},
        {"3d-logo.bmp", "_3d_logo_bmp"},
    };
    for (const Case& c : cases) {
        const std::string name = dir.File(c.file);
        testsupport::WriteFileText(name, "");
        io.SaveToText(UTF8Decode(name), ioBMP, 0);
        const auto lines = Lines(testsupport::ReadFileText(name));
        ASSERT_GE(lines.size(), 2u) << c.file;
        EXPECT_EQ(lines[1].substr(0, lines[1].find(" =")), std::string("  ") + c.constName + "_Size") << c.file;
    }
}

TEST(SaveToText, CharacterPicture) {
    testsupport::TempDir dir;
    TVuridArIO io;
    io.IEBitmap()->Allocate(4, 2, ie24RGB);
    const TRGB row0[4] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {0, 255, 0}};
    const TRGB row1[4] = {{0, 0, 255}, {255, 0, 0}, {200, 200, 200}, {60, 60, 60}};
    std::memcpy(io.IEBitmap()->GetScanline(0), row0, sizeof row0);
    std::memcpy(io.IEBitmap()->GetScanline(1), row1, sizeof row1);
    const std::string name = dir.File("pic.txt");
    io.SaveToText(UTF8Decode(name), ioBMP, 3);
    // Grey values 0, 255, 128, 181 and 53, 20, 200, 60 (TRGB is blue, green, red); the index is
    // grey * 9 / 255, and pure white takes the last character.
    EXPECT_EQ(testsupport::ReadFileText(name), "W +.\n@W,#\n");

    // Any other pixel format leaves an empty file and the parameter set as it was.
    io.IOParams().FileName = u"before";
    io.IEBitmap()->Allocate(4, 2, ie8g);
    io.SaveToText(UTF8Decode(name), ioBMP, 3);
    EXPECT_EQ(testsupport::ReadFileText(name), "");
    EXPECT_EQ(UTF8Encode(io.IOParams().FileName), "before");
}

TEST(SaveToText, FailedEncodingWritesNoFile) {
    testsupport::TempDir dir;
    TVuridArIO io;
    MakeImage(io, 3, 3);
    const std::string name = dir.File("pic.txt");
    io.SaveToText(UTF8Decode(name), 9999, 0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_FALSE(std::ifstream(name).good());
}

// A text that cannot be written whole (the disk full at its second line) raises and leaves the
// file that was there as it was, with no temporary file beside it.
TEST(SaveToText, FailedWriteKeepsTheFileThere) {
    testsupport::TempDir dir;
    TVuridArIO io;
    MakeImage(io, 23, 7);
    const std::string name = dir.File("pic.txt");
    for (uint8_t kind : {uint8_t(0), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(kind));
        testsupport::WriteFileText(name, "earlier");
        {
            testsupport::FileSizeLimit full(40);
            EXPECT_ANY_THROW(io.SaveToText(UTF8Decode(name), ioBMP, kind));
        }
        EXPECT_EQ(testsupport::ReadFileText(name), "earlier");
        EXPECT_EQ(Shell("ls -A '" + dir.Path() + "'"), "pic.txt\n");
    }
}

}  // namespace
