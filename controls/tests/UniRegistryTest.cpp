// UTF-16 strings in the registry; the store lives under a private XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include "controls/UniRegistry.h"
#include "testsupport/TestSupport.h"

namespace {

const char* const kKey = "\\Software\\VarnelSoft\\Flickwright";

class UniRegistryTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    testsupport::ScopedEnvironment config_{"XDG_CONFIG_HOME", dir_.Path()};
};

TEST_F(UniRegistryTest, Utf16StringsSurviveAReopen) {
    const std::u16string texts[] = {
        u"Deutsch.ini",
        u"\u00C9t\u00E9 \"\u263A\" \\ \U0001F600\r\nline 2",
        std::u16string(u"a\xD800" "b"),   // a lone surrogate keeps its unit
        u"",
    };
    {
        TUniRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kKey, true));
        for (size_t i = 0; i < std::size(texts); ++i) registry.WriteString(u"Text" + Utf8ToWide(std::to_string(i)), texts[i]);
        registry.WriteExpandString("Expand", "$HOME/\xC3\xA9");
    }
    TUniRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, false));
    for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(registry.ReadString(u"text" + Utf8ToWide(std::to_string(i))), texts[i]);
    EXPECT_EQ(registry.ReadString(u"Expand"), u"$HOME/\u00E9");
    EXPECT_EQ(registry.ReadString("Text0"), "Deutsch.ini");   // the 8-bit form reads the same value
    EXPECT_EQ(registry.GetDataSize("Text0"), 2 * 11 + 2);
}

TEST_F(UniRegistryTest, ReadStringFollowsTheValueType) {
    TUniRegistry registry;
    EXPECT_THROW(registry.WriteString(u"x", u"y"), ERegistryException);   // no key open
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    EXPECT_EQ(registry.ReadString(u"Missing"), u"");
    registry.WriteInteger("Count", 3);
    try {
        registry.ReadString(u"Count");
        ADD_FAILURE();
    } catch (const ERegistryException& error) {
        EXPECT_STREQ(error.what(), "Invalid data type for 'Count'");
    }
    // A one-byte string value reads as one unit; the text ends at its first zero unit.
    const uint8_t oneByte[] = {'A'};
    ASSERT_TRUE(registry.SetValue("One", REG_SZ, oneByte, 1));
    EXPECT_EQ(registry.ReadString(u"One"), u"A");
    const uint8_t embedded[] = {'a', 0, 0, 0, 'b', 0, 0, 0};
    ASSERT_TRUE(registry.SetValue("Embedded", REG_SZ, embedded, sizeof embedded));
    EXPECT_EQ(registry.ReadString(u"Embedded"), u"a");
    TRegistry reopened;
    ASSERT_TRUE(reopened.OpenKey(kKey, false));
    uint32_t type = 0;
    TBytes data;
    ASSERT_TRUE(reopened.QueryValue("Embedded", type, data));   // the store keeps the exact bytes
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, TBytes(embedded, embedded + sizeof embedded));
}

}  // namespace
