// The clipboard stand-in: registered format numbers, ownership of the data it is given, and the
// checks on global memory handles.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/Clipboard.h"

namespace {

HBITMAP SmallBitmap() { return CreateBitmap(2, 2, 1, 32, nullptr); }

}  // namespace

TEST(Clipboard, RegisteredFormatsByName) {
    const uint16_t first = RegisterClipboardFormat("Test Format One");
    EXPECT_GE(first, 0xC000);
    EXPECT_EQ(RegisterClipboardFormat("TEST FORMAT ONE"), first);
    const uint16_t second = RegisterClipboardFormat("Test Format Two");
    EXPECT_GE(second, 0xC000);
    EXPECT_NE(second, first);
    EXPECT_EQ(RegisterClipboardFormat(""), 0);
}

TEST(Clipboard, GlobalBlocks) {
    const HGLOBAL block = GlobalAlloc(GHND, 5);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(GlobalSize(block), 5u);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, "\0\0\0\0\0", 5), 0);
    std::memcpy(bytes, "abcde", 5);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(std::memcmp(GlobalLock(block), "abcde", 5), 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), 0u);
    // A freed handle is dead for good.
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GlobalAlloc(GHND, SIZE_MAX), 0u);
}

// The clipboard owns what it is given: replacing or emptying frees it, and a closed clipboard
// takes nothing.
TEST(Clipboard, OwnsItsData) {
    const uint16_t format = RegisterClipboardFormat("Clipboard Test Data");
    const int liveObjects = GdiLiveObjectCount();
    HBITMAP bitmap = SmallBitmap();
    const HGLOBAL block = GlobalAlloc(GHND, 3);

    EXPECT_EQ(SetClipboardData(CF_BITMAP, reinterpret_cast<THandle>(bitmap)), 0u);   // not open
    EXPECT_FALSE(EmptyClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_BITMAP, reinterpret_cast<THandle>(bitmap)), reinterpret_cast<THandle>(bitmap));
    EXPECT_EQ(SetClipboardData(format, block), block);
    EXPECT_EQ(GetClipboardData(format), block);
    EXPECT_EQ(GetClipboardData(CF_TEXT), 0u);

    // A second bitmap replaces the first, which is freed.
    HBITMAP replacement = SmallBitmap();
    SetClipboardData(CF_BITMAP, reinterpret_cast<THandle>(replacement));
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), reinterpret_cast<THandle>(replacement));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());

    // Closed: the data stays available, but only an open clipboard hands it out.
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    EXPECT_EQ(GetClipboardData(format), 0u);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GdiLiveObjectCount(), liveObjects);
}
