// The registry over its per-user file; the store lives under a private XDG_CONFIG_HOME.
#include "rtl/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "testsupport/TestSupport.h"

namespace {

// Starts with a backslash, so it names a path from the root. CurrentPath reports it without the
// leading backslash.
const char* const kKey = "\\Software\\VarnelSoft\\Flickwright";

// Each test gets a fresh temporary folder as XDG_CONFIG_HOME, so StoreFileName points into that
// folder and tests share no store. dir_ is declared first, so it exists before config_ reads its
// path and is removed after the variable is restored.
class RegistryTest : public ::testing::Test {
protected:
    std::string StoreText() const { return testsupport::ReadFileText(TRegistry::StoreFileName()); }

    testsupport::TempDir dir_;
    testsupport::ScopedEnvironment config_{"XDG_CONFIG_HOME", dir_.Path()};
};

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveAReopen) {
    // The store is a fixed file under the configured folder.
    EXPECT_EQ(TRegistry::StoreFileName(), dir_.File("flickwright/registry"));
    const uint8_t blob[] = {0x00, 0x7F, 0x80, 0xFF};
    {
        // This instance is destroyed before the next one opens the key, so every value read below
        // comes back from the file.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kKey, true));
        EXPECT_EQ(registry.CurrentPath(), "Software\\VarnelSoft\\Flickwright");
        // Multibyte characters, quotes, a backslash and CRLF must all survive the text store
        // unchanged.
        registry.WriteString("Language", "Fran\xC3\xA7" "ais \"q\" \\ \xF0\x9F\x98\x80\r\nline 2");
        registry.WriteInteger("UpdateDays", -15);
        registry.WriteBool("AutoUpdate", true);
        registry.WriteDate("UpdateDate", EncodeDate(2026, 12, 12));
        registry.WriteFloat("Ratio", -0.125);
        registry.WriteBinaryData("Blob", blob, sizeof blob);
        registry.WriteExpandString("Path", "$HOME/x");
    }
    testsupport::KeepArtifact(TRegistry::StoreFileName(), "registry-store.txt");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    // Value names match ignoring case.
    EXPECT_EQ(registry.ReadString("language"), "Fran\xC3\xA7" "ais \"q\" \\ \xF0\x9F\x98\x80\r\nline 2");
    EXPECT_EQ(registry.ReadInteger("UpdateDays"), -15);
    EXPECT_TRUE(registry.ReadBool("AutoUpdate"));
    EXPECT_EQ(registry.ReadDate("UpdateDate"), EncodeDate(2026, 12, 12));
    EXPECT_EQ(registry.ReadFloat("Ratio"), -0.125);
    uint8_t read[8] = {};
    // Returns the number of bytes stored, 4, even though the buffer holds 8. A buffer smaller than
    // the data throws instead.
    EXPECT_EQ(registry.ReadBinaryData("Blob", read, sizeof read), 4);
    EXPECT_EQ(std::memcmp(read, blob, 4), 0);
    EXPECT_THROW(registry.ReadBinaryData("Blob", read, 2), ERegistryException);   // too small a buffer
    EXPECT_EQ(registry.ReadString("Path"), "$HOME/x");
    EXPECT_EQ(registry.GetDataType("Path"), TRegDataType::rdExpandString);
    EXPECT_EQ(registry.GetDataType("UpdateDays"), TRegDataType::rdInteger);
    EXPECT_EQ(registry.GetDataType("Blob"), TRegDataType::rdBinary);
    // Worked out: "$HOME/x" is 7 characters, 14 bytes in UTF-16, plus a 2-byte terminator, 16 in
    // all.
    EXPECT_EQ(registry.GetDataSize("Path"), 2 * 7 + 2);   // UTF-16 with its terminator
    EXPECT_EQ(registry.GetDataSize("Missing"), -1);

    // The store is plain text a person can read.
    const std::string store = StoreText();
    // Keys become section headers. Integers are written as 8 hex digits in two's complement, so
    // -15 becomes FFFFFFF1. Binary data is written as comma-separated hex bytes.
    EXPECT_NE(store.find("[HKEY_CURRENT_USER\\Software\\VarnelSoft\\Flickwright]\n"), std::string::npos);
    EXPECT_NE(store.find("\"Path\"=expand:\"$HOME/x\"\n"), std::string::npos);
    EXPECT_NE(store.find("\"UpdateDays\"=dword:FFFFFFF1\n"), std::string::npos);
    EXPECT_NE(store.find("\"Blob\"=hex(3):00,7F,80,FF\n"), std::string::npos);
}

// A value that cannot be stored (the disk full part-way through the store) is refused, and the
// store keeps what it held, byte for byte, as the file its link names, with no temporary file.
TEST_F(RegistryTest, FailedWriteKeepsTheStore) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteString("Language", "Deutsch.ini");
    const std::string folder = ExtractFilePath(TRegistry::StoreFileName());
    // Turns the store into a link to settings.txt in the same folder, so the test can check that
    // the link survives and its target is rewritten in place.
    ASSERT_TRUE(RenameFile(TRegistry::StoreFileName(), folder + "settings.txt"));
    ASSERT_EQ(::symlink("settings.txt", TRegistry::StoreFileName().c_str()), 0);
    const std::string before = StoreText();
    {
        // The size cap leaves room for only 10 more bytes, so a 100-byte value cannot be stored
        // completely.
        testsupport::FileSizeLimit full(before.size() + 10);
        EXPECT_THROW(registry.WriteString("Output", std::string(100, 'o')), ERegistryException);
    }
    EXPECT_EQ(StoreText(), before);
    std::vector<std::string> entries = testsupport::FolderEntries(folder);
    std::sort(entries.begin(), entries.end());
    // Only the link and its target remain in the folder, so the failed write left no extra file
    // behind.
    EXPECT_EQ(entries, (std::vector<std::string>{"registry", "settings.txt"}));
    registry.WriteString("Output", "o");
    EXPECT_EQ(registry.ReadString("Output"), "o");
    // A later small write succeeds, and the store is still a link.
    EXPECT_TRUE(std::filesystem::is_symlink(TRegistry::StoreFileName()));
}

TEST_F(RegistryTest, ReadsFollowTheTypeRules) {
    TRegistry registry;
    // OpenKey without leave to create fails on a missing key and creates nothing.
    EXPECT_FALSE(registry.OpenKey(kKey, false));   // nothing is created without leave
    EXPECT_FALSE(registry.KeyExists(kKey));
    // Writing needs an open key.
    EXPECT_THROW(registry.WriteInteger("x", 1), ERegistryException);   // no key open
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    // A missing string reads as empty, while a missing integer raises an error, as shown below.
    EXPECT_EQ(registry.ReadString("Missing"), "");
    registry.WriteInteger("Count", 3);
    try {
        registry.ReadString("Count");
        ADD_FAILURE();
    } catch (const ERegistryException& error) {
        // The message quotes the value name.
        EXPECT_STREQ(error.what(), "Invalid data type for 'Count'");
    }
    try {
        registry.ReadInteger("Missing");
        ADD_FAILURE();
    } catch (const ERegistryException& error) {
        EXPECT_STREQ(error.what(), "Failed to get data for 'Missing'");
    }
    registry.WriteString("Name", "v");
    EXPECT_THROW(registry.ReadInteger("Name"), ERegistryException);
    EXPECT_THROW(registry.ReadDate("Count"), ERegistryException);   // 4 bytes are no date
}

TEST_F(RegistryTest, KeysAreListedCreatedAndDeleted) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\A\\B", true));
    registry.WriteString("v", "1");
    ASSERT_TRUE(registry.OpenKey("\\software\\a", false));   // names ignore case
    // A name without a leading backslash is taken relative to the open key, here \Software\A.
    ASSERT_TRUE(registry.CreateKey("C"));                    // relative to the open key
    TStringList names;
    registry.GetKeyNames(names);
    // B and C are listed by name, each ending with CRLF in Text.
    EXPECT_EQ(names.Text(), "B\r\nC\r\n");
    ASSERT_TRUE(registry.OpenKey("B", false));
    registry.GetValueNames(names);
    EXPECT_EQ(names.Text(), "v\r\n");
    EXPECT_TRUE(registry.DeleteValue("V"));
    EXPECT_FALSE(registry.ValueExists("v"));
    // Deleting a key removes its subkeys too. B goes, and \Software stays.
    EXPECT_TRUE(registry.DeleteKey("\\Software\\A"));
    EXPECT_FALSE(registry.KeyExists("\\Software\\A\\B"));
    EXPECT_TRUE(registry.KeyExists("\\Software"));
    // The newline is refused, so a key name cannot start a new section line in the text store.
    EXPECT_FALSE(registry.OpenKey("\\Bad\n[HKEY_CURRENT_USER\\Fake]", true));   // no control characters
    EXPECT_FALSE(registry.KeyExists("\\Fake"));
}

TEST_F(RegistryTest, DamagedStoreLinesAreSkipped) {
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kKey, true));
    }
    // The lines are appended after the key's own section, so they belong to that key.
    std::ofstream(TRegistry::StoreFileName(), std::ios::app)
        << "\"Good\"=dword:00000010\n\"Bad\"=dword:xyz\n\"Half\"=sz:\"open\n\"Hex\"=hex(3):0G\n"
           "garbage line\n\"Text\"=sz:\"t\\x41\\n\"\n";
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    EXPECT_EQ(registry.ReadInteger("Good"), 16);
    // Bad digits, an unterminated string and a bad hex digit each cost only their own line. The
    // good lines around them still load.
    EXPECT_FALSE(registry.ValueExists("Bad"));
    EXPECT_FALSE(registry.ValueExists("Half"));
    EXPECT_FALSE(registry.ValueExists("Hex"));
    EXPECT_EQ(registry.ReadString("Text"), "tA\n");
    // This write rewrites the whole store from what was loaded, so the damaged lines are gone from
    // the file.
    registry.WriteString("After", "ok");   // the rewritten store is clean
    TRegistry again;
    ASSERT_TRUE(again.OpenKey(kKey, false));
    EXPECT_EQ(again.ReadString("After"), "ok");
    EXPECT_EQ(again.ReadInteger("Good"), 16);
    EXPECT_EQ(StoreText().find("garbage"), std::string::npos);
}

// A value named again in its key, in any case (also in a later section of that key), replaces
// the earlier one in its place; another key's value of that name stays its own.
TEST_F(RegistryTest, RepeatedValueNamesKeepTheLastValue) {
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kKey, true));
    }
    // "FIRST" repeats "First" in a different case. "second" repeats "Second" in a later section of
    // the same key. "first" under Other belongs to another key.
    std::ofstream(TRegistry::StoreFileName(), std::ios::app)
        << "\"First\"=dword:00000001\n\"Second\"=sz:\"a\"\n\"FIRST\"=dword:00000003\n"
           "[HKEY_CURRENT_USER\\Software\\Other]\n\"first\"=dword:00000007\n"
           "[HKEY_CURRENT_USER\\Software\\VarnelSoft\\Flickwright]\n\"second\"=sz:\"b\"\n";
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    TStringList names;
    registry.GetValueNames(names);
    ASSERT_EQ(names.Count(), 2);
    // The later "FIRST" takes the place of "First" and keeps its own spelling.
    EXPECT_EQ(names[0], "FIRST");
    EXPECT_EQ(names[1], "second");
    EXPECT_EQ(registry.ReadInteger("First"), 3);
    // The later section's value replaces the earlier one, so only two names remain.
    EXPECT_EQ(registry.ReadString("Second"), "b");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Other", false));
    // The same name under another key keeps its own value.
    EXPECT_EQ(registry.ReadInteger("First"), 7);
}

}  // namespace
