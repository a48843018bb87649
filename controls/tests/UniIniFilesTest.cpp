// INI files held in memory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "controls/UniIniFiles.h"
#include "testsupport/TestSupport.h"

namespace {

using testsupport::ReadFileText;
using testsupport::WriteFileText;

std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// A file with a key before any header, a ';' comment, padded key and value, values holding '=', an
// empty key, an unclosed "[x", a '#' line, a repeated key, quotes, a non-BMP character, a blank
// line and LF-only lines after a padded header.
const std::u16string kLanguageFile =
    u"key=before any header\r\n"
    u"; a comment\r\n"
    u"[INTERFACE]\r\n"
    u"  Key  =  some value  \r\n"
    u"a=b=c\r\n"
    u"=x\r\n"
    u"[x\r\n"
    u"# not a comment\r\n"
    u"k=1\r\n"
    u"k=2\r\n"
    u"quoted=\"q\"\r\n"
    u"Open=\u00D6ffnen \u263A \U0001F600\r\n"
    u"\r\n"
    u"[ Second ]\n"
    u"n=5\n";

// The file is stored as UTF-16LE with a byte order mark.
TEST(UniMemIniFile, ReadsLinesAsTheLanguageFilesWriteThem) {
    testsupport::TempDir dir;
    const std::string name = dir.File("lang.ini");
    WriteFileText(name, "\xFF\xFE" + Utf16(kLanguageFile, false));
    TUniMemIniFile ini(Utf8ToWide(name));
    struct Case {
        std::u16string section, key, value;
    };
    // Sections and keys match regardless of case, keys and values are trimmed, the first '='
    // splits a line, quotes stay in the value, and "[x" neither opens a section nor serves as a
    // key.
    const Case cases[] = {
        {u"interface", u"KEY", u"some value"},
        {u"INTERFACE", u"a", u"b=c"},
        {u"INTERFACE", u"", u"x"},
        {u"INTERFACE", u"k", u"2"},          // the last of a repeated key
        {u"INTERFACE", u"quoted", u"\"q\""},
        {u"INTERFACE", u"open", u"\u00D6ffnen \u263A \U0001F600"},
        {u"second", u"N", u"5"},
        {u"INTERFACE", u"key2", u"(default)"},
        {u"missing", u"key", u"(default)"},
        {u"INTERFACE", u"[x", u"(default)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, u"(default)"), c.value) << WideToUtf8(c.key);
    EXPECT_FALSE(ini.CaseSensitive());

    TUniStringList names;
    ini.ReadSection(u"interface", names);
    // Nine names: the '=x', '[x' and '#' lines each give an empty name, the repeated key appears
    // twice, and the blank line gives none.
    EXPECT_EQ(names.GetTextStr(), u"Key\r\na\r\n\r\n\r\n\r\nk\r\nk\r\nquoted\r\nOpen\r\n");
    ini.ReadSections(names);
    // Section names keep their written case with the padding trimmed, and "[x" is not a section.
    EXPECT_EQ(names.GetTextStr(), u"INTERFACE\r\nSecond\r\n");
    ini.ReadSectionValues(u"second", names);
    EXPECT_EQ(names.GetTextStr(), u"n=5\r\n");
}

// UTF-8 with a mark, UTF-16BE with a mark and UTF-8 without one must all read the same values and
// be rewritten as UTF-16LE with a mark.
TEST(UniMemIniFile, EveryEncodingGivesTheSameValuesAndIsWrittenBackAsUtf16LE) {
    testsupport::TempDir dir;
    const std::string variants[] = {
        "\xEF\xBB\xBF" + WideToUtf8(kLanguageFile),
        "\xFE\xFF" + Utf16(kLanguageFile, true),
        WideToUtf8(kLanguageFile),
    };
    for (const std::string& bytes : variants) {
        const std::string name = dir.File("variant.ini");
        WriteFileText(name, bytes);
        TUniMemIniFile ini(Utf8ToWide(name));
        EXPECT_EQ(ini.ReadString(u"INTERFACE", u"Open", u""), u"\u00D6ffnen \u263A \U0001F600");
        EXPECT_EQ(ini.ReadString(u"INTERFACE", u"k", u""), u"2");
        ini.UpdateFile();
        // The rewrite drops the line before the first header and the ';' comment, trims keys and
        // headers, turns LF into CRLF, and ends each section with one blank line.
        const std::u16string expected =
            u"[INTERFACE]\r\nKey=some value\r\na=b=c\r\n=x\r\n[x\r\n# not a comment\r\nk=1\r\nk=2\r\nquoted=\"q\"\r\n"
            u"Open=\u00D6ffnen \u263A \U0001F600\r\n\r\n[Second]\r\nn=5\r\n\r\n";
        EXPECT_EQ(ReadFileText(name), "\xFF\xFE" + Utf16(expected, false));
    }
}

// A write that fails part-way (the disk full after the first bytes) raises and keeps the file
// that was there whole, with no temporary file beside it.
TEST(UniMemIniFile, FailedUpdateKeepsTheFile) {
    testsupport::TempDir dir;
    const std::string name = dir.File("Deutsch.ini");
    WriteFileText(name, "\xFF\xFE" + Utf16(u"[S]\r\nk=1\r\n", false));
    const std::string before = ReadFileText(name);
    TUniMemIniFile ini(Utf8ToWide(name));
    // 200 units make the new contents far larger than the 64-byte limit below, so the write must
    // fail part-way.
    ini.WriteString(u"S", u"long", std::u16string(200, u'x'));
    {
        // The limit lasts only until the closing brace, so the check of the file afterwards reads
        // without it.
        testsupport::FileSizeLimit full(64);
        EXPECT_THROW(ini.UpdateFile(), EWriteError);
    }
    EXPECT_EQ(ReadFileText(name), before);
    // The folder holds only the original file, so no temporary file is left next to it.
    EXPECT_EQ(testsupport::FolderEntries(dir.Path()), std::vector<std::string>{"Deutsch.ini"});
}

TEST(UniMemIniFile, WritesRoundTripThroughTheFile) {
    testsupport::TempDir dir;
    // A non-ASCII file name, so the path must pass through the UTF-16 to UTF-8 conversion intact.
    const std::u16string name = Utf8ToWide(dir.File("\u00E9crit.ini"));
    {
        TUniMemIniFile ini(name);   // a missing file is an empty INI object
        ini.WriteString(u"S", u"text", u"\u263A=\U0001F600");
        ini.WriteInteger(u"S", u"int", -42);
        ini.WriteBool(u"S", u"flag", true);
        ini.WriteFloat(u"S", u"float", 2.5);
        ini.WriteDate(u"S", u"date", EncodeDate(2024, 2, 29));
        // 23:59:58 is 86398/86400 of a day; that fraction is not exact in binary, hence
        // EXPECT_NEAR when it is read back.
        ini.WriteDateTime(u"S", u"when", EncodeDate(1999, 12, 31) + (23 * 3600 + 59 * 60 + 58) / 86400.0);
        ini.WriteTime(u"S", u"time", 0.75);
        const uint8_t bytes[] = {0x00, 0xAB, 0xFF, 0x10};
        TMemoryStream blob;
        blob.WriteBuffer(bytes, sizeof bytes);
        // Only the bytes from position 1 onwards are written, so the value is the hex text
        // "ABFF10" read back as a string below.
        blob.SetPosition(1);
        ini.WriteBinaryStream(u"S", u"blob", blob);
        // Same section and key in another case, so this overwrites "text" and does not add a key.
        ini.WriteString(u"s", u"TEXT", u"replaced");   // same section and key, other case
        ini.WriteString(u"T", u"gone", u"1");
        ini.WriteString(u"T", u"kept", u"2");
        ini.DeleteKey(u"T", u"GONE");
        ini.WriteString(u"U", u"erased", u"1");
        ini.EraseSection(u"u");
        ini.UpdateFile();
    }
    testsupport::KeepArtifact(WideToUtf8(name), "uni-ini-written.ini");
    TUniMemIniFile ini(name);
    EXPECT_EQ(ini.ReadString(u"S", u"text", u""), u"replaced");
    EXPECT_EQ(ini.ReadInteger(u"S", u"int", 0), -42);
    EXPECT_TRUE(ini.ReadBool(u"S", u"flag", false));
    EXPECT_EQ(ini.ReadFloat(u"S", u"float", 0), 2.5);
    EXPECT_EQ(ini.ReadDate(u"S", u"date", 0), EncodeDate(2024, 2, 29));
    EXPECT_NEAR(ini.ReadDateTime(u"S", u"when", 0), EncodeDate(1999, 12, 31) + (23 * 3600 + 59 * 60 + 58) / 86400.0, 1e-9);
    EXPECT_DOUBLE_EQ(ini.ReadTime(u"S", u"time", 0), 0.75);
    EXPECT_EQ(ini.ReadString(u"S", u"blob", u""), u"ABFF10");
    EXPECT_EQ(ini.ReadString(u"T", u"gone", u"-"), u"-");
    EXPECT_EQ(ini.ReadString(u"T", u"kept", u"-"), u"2");
    EXPECT_EQ(ini.ReadString(u"U", u"erased", u"-"), u"-");

    TMemoryStream target;
    target.WriteBuffer("xy", 2);
    target.SetPosition(1);
    EXPECT_EQ(ini.ReadBinaryStream(u"S", u"blob", target), 4);   // from the position to the end
    // The read leaves the target stream's position where it was.
    EXPECT_EQ(target.Position(), 1);
    ASSERT_EQ(target.Size(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.Memory()), 4), "x\xAB\xFF\x10");
    EXPECT_EQ(ini.ReadBinaryStream(u"S", u"missing", target), 0);
}

TEST(UniMemIniFile, TypedReadsFallBackToTheDefault) {
    testsupport::TempDir dir;
    const std::string name = dir.File("typed.ini");
    WriteFileText(name,
                  "[N]\nhex=0x1F\nHEX=0X1f\ndollar=$10\nbare=0x\nbad=12abc\nneg=-7\n"
                  "zero=0\ntwo=2\nyes=yes\nfloat=1.5e3\ndate=2024-13-01\nwhen=2020-01-02 03:04:05\n");
    TUniMemIniFile ini(Utf8ToWide(name));
    struct IntCase {
        const char16_t* key;
        int32_t expected;
    };
    // "hex" matches the later "HEX=0X1f" line because keys ignore case and the last one wins, and
    // that also gives 31; "0x" alone, "12abc" and a missing key fall back to -1.
    const IntCase ints[] = {{u"hex", 31}, {u"dollar", 16}, {u"bare", -1}, {u"bad", -1}, {u"neg", -7}, {u"none", -1}};
    for (const IntCase& c : ints) EXPECT_EQ(ini.ReadInteger(u"N", c.key, -1), c.expected) << WideToUtf8(c.key);
    // "0" is false and any other number such as "2" is true; "yes" is not a number, so each of the
    // two reads returns its own default.
    EXPECT_FALSE(ini.ReadBool(u"N", u"zero", true));
    EXPECT_TRUE(ini.ReadBool(u"N", u"two", false));
    EXPECT_TRUE(ini.ReadBool(u"N", u"yes", true));
    EXPECT_FALSE(ini.ReadBool(u"N", u"yes", false));
    EXPECT_EQ(ini.ReadFloat(u"N", u"float", 0), 1500.0);
    EXPECT_EQ(ini.ReadFloat(u"N", u"bad", -2), -2);
    // Month 13 is not a date, and a date with a time fails ReadDate, although ReadDateTime accepts
    // it.
    EXPECT_EQ(ini.ReadDate(u"N", u"date", 7), 7);
    EXPECT_EQ(ini.ReadDate(u"N", u"when", 7), 7);
    EXPECT_NEAR(ini.ReadDateTime(u"N", u"when", 7), EncodeDate(2020, 1, 2) + (3 * 3600 + 4 * 60 + 5) / 86400.0, 1e-9);
}

// Both "[S]" and "[s]" stay in the file, but reads and the new key use the later one.
TEST(UniMemIniFile, RepeatedSectionsTakeReadsAndWritesInTheLastOne) {
    testsupport::TempDir dir;
    const std::string name = dir.File("repeat.ini");
    WriteFileText(name, "[S]\na=1\n[s]\na=2\n");
    {
        TUniMemIniFile ini(Utf8ToWide(name));
        EXPECT_EQ(ini.ReadString(u"S", u"a", u""), u"2");
        ini.WriteString(u"S", u"b", u"3");
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadFileText(name), "\xFF\xFE" + Utf16(u"[S]\r\na=1\r\n\r\n[s]\r\na=2\r\nb=3\r\n\r\n", false));
}

TEST(UniStringHash, FindsTheLastEqualKeyAndSpreadsByUnits) {
    TUniStringHash hash(7);
    hash.Add(u"key", 1);
    hash.Add(u"key", 2);
    hash.Add(u"other", 3);
    // Adding an equal key twice keeps both entries, and the lookup returns the later value; the
    // lookup is case-sensitive.
    EXPECT_EQ(hash.ValueOf(u"key"), 2);
    EXPECT_EQ(hash.ValueOf(u"other"), 3);
    EXPECT_EQ(hash.ValueOf(u"KEY"), -1);
    // Worked value: 0x61 << 2 is 0x184, and XOR with 0x62 gives 0x1E6.
    EXPECT_EQ(hash.HashOf(u"ab"), ((0x61u << 2) ^ 0x62u));
    hash.Clear();
    EXPECT_EQ(hash.ValueOf(u"key"), -1);

    TUniHashedStringList list;
    list.Add(u"One=1");
    list.Add(u"two");
    // The list compares without case by default, and IndexOfName matches the part before '='.
    EXPECT_EQ(list.IndexOf(u"TWO"), 1);
    EXPECT_EQ(list.IndexOfName(u"one"), 0);
    list.Delete(0);   // a change makes the hashes stale
    EXPECT_EQ(list.IndexOf(u"two"), 0);
    EXPECT_EQ(list.IndexOfName(u"one"), -1);
    list.SetCaseSensitive(true);   // the hashes follow the new comparison
    EXPECT_EQ(list.IndexOf(u"TWO"), -1);
    list.Add(u"Two");
    EXPECT_EQ(list.IndexOf(u"Two"), 1);
    EXPECT_EQ(list.IndexOf(u"two"), 0);
}

}  // namespace
