// ASCII85, PostScript run-length and Base64 encoders, and float texts with a decimal point.

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "imagecore/ieutilsText.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::ReadFileText;
using testsupport::WriteFile;
using testsupport::WriteFileText;

// Bytes with long zero stretches (for "z"), runs and noise.
std::vector<uint8_t> MixedBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The phase changes every 37 bytes and cycles through four kinds of content: zeros, a run
        // repeating the value i / 37, then two stretches of noise. A stretch of 37 zeros always
        // holds whole aligned 4-byte zero groups.
        const size_t phase = (i / 37) % 4;
        bytes[i] = phase == 0 ? 0 : phase == 1 ? uint8_t(i / 37) : uint8_t(random());
    }
    return bytes;
}

std::string EncodeASCII85(const std::vector<uint8_t>& bytes, int32_t& total) {
    // The buffer is twice the input size plus 16, which leaves room for the 4-to-5 expansion, the
    // line breaks and the end marker.
    std::string out(bytes.size() * 2 + 16, '\0');
    const uint8_t* src = bytes.data();
    char* dst = out.data();
    const int32_t written = IEASCII85Encode(src, int32_t(bytes.size()), dst, total);
    // The encoder moves both pointers forward. The source pointer must end after the last input
    // byte, and the destination pointer after the last character written.
    EXPECT_EQ(src, bytes.data() + bytes.size());
    EXPECT_EQ(dst, out.data() + written);
    out.resize(size_t(written));
    return out;
}

TEST(ASCII85, GroupsFollowTheBase85Digits) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, "z"},
        {{0, 0, 0}, "!!!!"},            // a short zero group is never "z"
        {{'M', 'a', 'n', ' '}, "9jqo^"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "s8W-!"},
        {{0xFF}, "rr"},
        {{'s', 'u'}, "F*."},
    };
    for (const Case& c : cases) {
        const uint8_t* src = c.bytes.data();
        char buffer[8] = {};
        char* dst = buffer;
        const int32_t written = IEASCII85EncodeGroup(src, int32_t(c.bytes.size()), dst);
        EXPECT_EQ(std::string(buffer, size_t(written)), c.text);
        EXPECT_EQ(src, c.bytes.data() + c.bytes.size());
        EXPECT_EQ(dst, buffer + written);
    }
    const uint8_t five[5] = {};
    const uint8_t* src = five;
    char buffer[8];
    char* dst = buffer;
    // A count of 5 is more than one group can hold, so nothing is written and the source pointer
    // stays where it was.
    EXPECT_EQ(IEASCII85EncodeGroup(src, 5, dst), 0);
    EXPECT_EQ(src, five);
}

TEST(ASCII85, StreamBreaksLinesAfter75CharactersAndEnds) {
    std::vector<uint8_t> bytes(80);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i + 1);
    // The total does not start at zero: the encoder adds the number of characters it writes to
    // whatever the caller passes in.
    int32_t total = 3;   // the caller's running count goes on
    const std::string text = EncodeASCII85(bytes, total);
    // 80 bytes make 20 groups of 5 characters, which is 100 characters. No group is all zeros,
    // because the bytes run from 1 to 80.
    EXPECT_EQ(total, 3 + 100);
    // The 106 characters are the 100 encoded ones, one "\r\n" after the first 75, and "~>\r\n" at
    // the end.
    ASSERT_EQ(text.size(), 106u);
    EXPECT_EQ(text.substr(75, 2), "\r\n");
    EXPECT_EQ(text.find('\r'), 75u);
    EXPECT_EQ(text.substr(102), "~>\r\n");

    int32_t unused = 0;
    const uint8_t* src = bytes.data();
    char* dst = nullptr;
    // With a count of 0 the call returns 0, even though the destination pointer is null.
    EXPECT_EQ(IEASCII85Encode(src, 0, dst, unused), 0);
}

TEST(ASCII85, PythonDecodesTheEncodedBytes) {
    if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    testsupport::TempDir dir;
    const size_t sizes[] = {1, 2, 3, 4, 5, 1000, 4099};
    std::string arguments;
    for (size_t size : sizes) {
        const std::vector<uint8_t> bytes = MixedBytes(size, uint32_t(size));
        int32_t total = 0;
        const std::string text = EncodeASCII85(bytes, total);
        const std::string name = dir.File(std::to_string(size));
        WriteFileText(name + ".a85", text);
        arguments += " " + name;
        testsupport::KeepArtifact(name + ".a85", "ascii85-" + std::to_string(size) + ".a85");
    }
    std::string output;
    // Python's Adobe mode expects the data to start with "<~", which the encoder does not write,
    // so the script adds it. The strip call removes the trailing line break.
    ASSERT_EQ(testsupport::RunCommand("python3 -c \"import base64,sys\n"
                                      "for n in sys.argv[1:]: open(n+'.bin','wb').write("
                                      "base64.a85decode(b'<~'+open(n+'.a85','rb').read().strip(), adobe=True))\"" +
                                          arguments,
                                      &output),
              0)
        << output;
    for (size_t size : sizes) {
        const std::vector<uint8_t> bytes = MixedBytes(size, uint32_t(size));
        EXPECT_EQ(ReadFileText(dir.File(std::to_string(size) + ".bin")), std::string(bytes.begin(), bytes.end())) << size;
    }
}

std::vector<uint8_t> EncodeRunLength(const std::vector<uint8_t>& bytes) {
    // The buffer is sized n + n/2 + 2, for the worst case of runs of two equal bytes that each
    // follow a single byte. It is filled with 0xEE and then cut to the length the encoder returns.
    std::vector<uint8_t> out(bytes.size() + bytes.size() / 2 + 2, 0xEE);
    out.resize(size_t(IERunLengthEncodePS(bytes.data(), int32_t(bytes.size()), out.data())));
    return out;
}

TEST(RunLengthPS, RunsLiteralsAndEndOfData) {
    struct Case {
        std::vector<uint8_t> input;
        std::vector<uint8_t> output;
    };
    const std::vector<uint8_t> two00(200, 9);
    // A byte of 0 to 127 means "copy the next count + 1 bytes", 129 to 255 means "repeat the next
    // byte 257 − count times", and 128 ends the data. For example, five 7s give 257 − 5 = 252, and
    // 200 nines split into 128 (byte 129) plus 72 (byte 185).
    const Case cases[] = {
        {{}, {128}},
        {{7, 7, 7, 7, 7}, {252, 7, 128}},
        {{1, 2, 3}, {2, 1, 2, 3, 128}},
        {two00, {129, 9, 185, 9, 128}},
        {{4}, {0, 4, 128}},
        {{5, 6, 6, 6}, {1, 5, 6, 255, 6, 128}},   // a literal takes the first byte of a run
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeRunLength(c.input), c.output);

    // Literals stop at 128 bytes.
    std::vector<uint8_t> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = uint8_t(i);
    const std::vector<uint8_t> encoded = EncodeRunLength(ramp);
    // The 300 ramp bytes are all literals, written in pieces of 128 + 128 + 44. That adds three
    // count bytes and the end-of-data byte.
    ASSERT_EQ(encoded.size(), 300u + 3 + 1);
    EXPECT_EQ(encoded[0], 127);
    EXPECT_EQ(encoded[129], 127);
    // The last literal holds 300 − 256 = 44 bytes, so its count byte is 43.
    EXPECT_EQ(encoded[258], 300 - 256 - 1);
}

TEST(RunLengthPS, GhostscriptDecodesTheEncodedBytes) {
    if (!testsupport::HaveTool("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    testsupport::TempDir dir;
    std::vector<uint8_t> bytes = MixedBytes(5000, 7);
    // A run of 300 equal bytes is longer than one run code can hold, so it must be split.
    bytes.insert(bytes.end(), 300, 0xAB);   // runs longer than 128
    // The worst case for the output size: pairs of equal bytes after single ones.
    for (int i = 0; i < 200; ++i) bytes.insert(bytes.end(), {uint8_t(i), uint8_t(i + 1), uint8_t(i + 1)});
    const std::vector<uint8_t> encoded = EncodeRunLength(bytes);
    WriteFile(dir.File("in.rl"), encoded);
    const std::string program =
        "/in (" + dir.File("in.rl") + ") (r) file /RunLengthDecode filter def "
        "/out (" + dir.File("out.bin") + ") (w) file def /buf 4096 string def "
        "{ in buf readstring exch out exch writestring not { exit } if } loop out closefile";
    std::string output;
    // NOSAFER is needed because the program opens files with the file operator, which
    // Ghostscript's safe mode blocks.
    ASSERT_EQ(testsupport::RunCommand("gs -q -dNODISPLAY -dNOSAFER -dBATCH -c '" + program + "' -c quit", &output), 0)
        << output;
    EXPECT_EQ(ReadFileText(dir.File("out.bin")), std::string(bytes.begin(), bytes.end()));
    testsupport::KeepArtifact(dir.File("in.rl"), "runlength.rl");
}

std::string Base64Text(const std::string& content, int32_t lineLength, int64_t start = 0) {
    TStringStream source(content);
    // Encoding starts from the stream's current position, not from its start.
    source.SetPosition(start);
    TStringStream text;
    IEWriteBase64ToText(source, text, lineLength);
    return text.DataString();
}

TEST(Base64, GroupsLinesAndPadding) {
    EXPECT_EQ(Base64Text("abc", 76), "YWJj\n");
    EXPECT_EQ(Base64Text("abcd", 76), "YWJjZA==\n");
    EXPECT_EQ(Base64Text("abcde", 76), "YWJjZGU=\n");
    EXPECT_EQ(Base64Text("abcdefghi", 8), "YWJjZGVm\nZ2hp\n");
    EXPECT_EQ(Base64Text("abcdef", 8), "YWJjZGVm\n");   // a full line is not followed by an empty one
    // A line length of 10 is not a multiple of 4. Here all three groups, 12 characters, stay on
    // one line.
    EXPECT_EQ(Base64Text("abcdefghi", 10), "YWJjZGVmZ2hp\n");   // 2.5 groups: the third ends it
    EXPECT_EQ(Base64Text("xabc", 76, 1), "YWJj\n");   // from the stream's position
    EXPECT_EQ(Base64Text("", 76), "");
    // A line length of 0 still gives a single line that ends in a line break.
    EXPECT_EQ(Base64Text("ab", 0), "YWI=\n");
}

TEST(Base64, PythonDecodesTheLines) {
    if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    testsupport::TempDir dir;
    const std::vector<uint8_t> bytes = MixedBytes(3001, 11);
    const std::string text = Base64Text(std::string(bytes.begin(), bytes.end()), 76);
    WriteFileText(dir.File("in.b64"), text);
    // Each line break marks the end of one line, and every line found must be at most 76
    // characters long.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 76u);
    }
    std::string output;
    ASSERT_EQ(testsupport::RunCommand("python3 -c \"import base64,sys; "
                                      "open(sys.argv[2],'wb').write(base64.b64decode(open(sys.argv[1],'rb').read().replace(b'\\n',b''), validate=True))\" " +
                                          dir.File("in.b64") + " " + dir.File("out.bin"),
                                      &output),
              0)
        << output;
    EXPECT_EQ(ReadFileText(dir.File("out.bin")), std::string(bytes.begin(), bytes.end()));
}

TEST(FloatText, PointIsTheDecimalSeparator) {
    EXPECT_EQ(IEFloatToStrDot(1.5), "1.5");
    EXPECT_EQ(IEFloatToStrDot(595), "595");
    EXPECT_EQ(IEFloatToStrDot(-0.25), "-0.25");

    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"2,5", 2.5}, {"2.5", 2.5}, {" 17 ", 17}, {"-3,75", -3.75}, {"1e3", 1000},
        {"abc", -1}, {"", -1}, {"1,2,3", -1}, {"1.2.3", -1},
    };
    // Commas and dots are both read as the decimal separator, and surrounding spaces are allowed.
    // Text that cannot be read, such as a second separator, returns the default of −1.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(IEStrToFloatDot(c.text, -1), c.value) << c.text;

    // Under a locale with a decimal comma, where one is installed, the texts stay the same.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        // A locale that is not installed is skipped, so the loop may check nothing at all.
        if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
        EXPECT_EQ(IEFloatToStrDot(0.5), "0.5") << name;
        EXPECT_DOUBLE_EQ(IEStrToFloatDot("2,5", 0), 2.5) << name;
        EXPECT_DOUBLE_EQ(IEStrToFloatDot("2.5", 0), 2.5) << name;
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

}  // namespace
