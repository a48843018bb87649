// The system routines: nested folder creation, temporary names that never name an existing file,
// both kinds of memory block, URL schemes and font-style bits.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <set>

#include "forms/WidgetSet.h"
#include "imagecore/ieutilsSystem.h"
#include "rtl/SysUtils.h"
#include "testsupport/TestSupport.h"

TEST(IESystem, ForceDirectoriesCreatesParentsFirst) {
    testsupport::TempDir dir;
    const std::string inner = dir.File("outer/inner/");
    IEForceDirectories(inner);
    EXPECT_TRUE(IEDirectoryExists(dir.File("outer")));
    EXPECT_TRUE(IEDirectoryExists(dir.File("outer/inner")));
    IEForceDirectories(inner);   // existing: nothing happens
    // An empty path cannot be created, so the call raises an Exception whose message is checked
    // below.
    EXPECT_THROW(IEForceDirectories(""), Exception);
    try {
        IEForceDirectories("");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot Create Directory");
    }
}

TEST(IESystem, TempFileNamesAvoidExistingFiles) {
    testsupport::TempDir dir;
    const std::string folder = dir.File("");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        // Fifty calls in a row must each give a new name, because every name is turned into a real
        // file at the end of the loop before the next call.
        const std::string name = IEMakeTempFileName("ie", folder);
        EXPECT_FALSE(FileExists(name));
        // The length adds up as the folder, the 2-character prefix "ie", one hyphen, 8 hex digits
        // and ".tmp" (4 characters); with a 20-character folder, that is 20 + 2 + 1 + 8 + 4 = 35.
        ASSERT_EQ(name.size(), folder.size() + 2 + 1 + 8 + 4);
        EXPECT_EQ(name.substr(folder.size(), 3), "ie-");
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        // The 8 characters between the hyphen and the extension may only be digits or the capital
        // letters A to F.
        for (char c : name.substr(folder.size() + 3, 8)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << name;
        std::ofstream(name) << "x";
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(IESystem, MemoryBlocksAndQueries) {
    // Two sizes are tried, 16 bytes and 2 MiB, so that both a small block and a large one are
    // allocated and freed.
    for (int64_t size : {int64_t(16), int64_t(2097152)}) {
        void* block = IEAutoAlloc(size);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, size_t(size));   // the whole block is usable (the sanitizers watch)
        IEAutoFree(block);
        // IEAutoFree takes the pointer by reference and sets it to null after freeing.
        EXPECT_EQ(block, nullptr);
    }
    void* global = IEGlobalAlloc(64);
    ASSERT_NE(global, nullptr);
    // The last byte of a new global block reads zero.
    EXPECT_EQ(static_cast<uint8_t*>(global)[63], 0);
    IEGlobalFree(global);
    EXPECT_EQ(global, nullptr);
    // A negative size gives null instead of a block.
    EXPECT_EQ(IEAutoAlloc(-1), nullptr);

    struct UrlCase {
        const char* text;
        int32_t kind;
    };
    // Scheme matching ignores case: https gives 2, http gives 1 and ftp gives 3. A file URL and an
    // empty text both give 0.
    for (const UrlCase& c : {UrlCase{"HTTPS://host/path", 2}, UrlCase{"http://a", 1}, UrlCase{"Ftp://x", 3},
                             UrlCase{"file:///tmp", 0}, UrlCase{"", 0}})
        EXPECT_EQ(IEURLKind(c.text), c.kind) << c.text;

    LOGFONTA font;
    font.lfWeight = 700;
    font.lfItalic = 1;
    // A weight of 700 with italic gives 3, so bold adds 1 and italic adds 2.
    EXPECT_EQ(IELogFontStyleBits(&font), 3);
    font.lfWeight = 400;
    font.lfStrikeOut = 1;
    font.lfUnderline = 1;
    // At weight 400 the bold bit drops out: italic 2 plus strike-out and underline, which add 4
    // and 8 between them, makes 14.
    EXPECT_EQ(IELogFontStyleBits(&font), 14);
    EXPECT_EQ(IELogFontStyleBits(nullptr), 0);
    std::array<uint8_t, 16> a{1, 2, 3}, b{1, 2, 3};
    // Both arrays list only three values, so their other 13 bytes are zero. Setting b[15] to 1
    // then makes them differ.
    EXPECT_TRUE(IECompareGUID(a, b));
    b[15] = 1;
    EXPECT_FALSE(IECompareGUID(a, b));
    EXPECT_EQ(IEGetWindowsVersion(), 0);
    EXPECT_FALSE(IEIsRemoteSession());
}

namespace {

// A window system without windows that reports a chosen button state.
class ButtonStateWidgetSet : public TWidgetSet {
public:
    ButtonStateWidgetSet(uint32_t buttons, bool swapped) : buttons_(buttons), swapped_(swapped) {}
    std::unique_ptr<TWidgetHandle> CreateHandle(TWinControl&, const TCreateParams&) override { return nullptr; }
    void ProcessEvents(int) override {}
    void Wake() override {}
    TRect DesktopRect() override { return Rect(0, 0, 800, 600); }
    TPoint CursorPos() override { return Point(0, 0); }
    void SetGlobalCursor(TCursor) override {}
    uint32_t MouseButtonsDown() override { return buttons_; }
    bool MouseButtonsSwapped() override { return swapped_; }

private:
    uint32_t buttons_;
    bool swapped_;
};

}  // namespace

TEST(IESystem, PrimaryButtonFollowsTheSwapSetting) {
    struct Row {
        uint32_t buttons;
        bool swapped, primaryDown;
    };
    // The left button counts as primary unless the buttons are swapped, and then the right one
    // does. The middle button never counts. With both buttons pressed and swapped, the right one
    // still makes the result true.
    const Row rows[] = {
        {0, false, false},
        {MK_LBUTTON, false, true},
        {MK_RBUTTON, false, false},
        {MK_LBUTTON, true, false},
        {MK_RBUTTON, true, true},
        {MK_MBUTTON, false, false},
        {MK_LBUTTON | MK_RBUTTON, true, true},
    };
    for (const Row& row : rows) {
        // Each row installs its own widget set, which replaces the one from the row before.
        SetWidgetSet(std::make_unique<ButtonStateWidgetSet>(row.buttons, row.swapped));
        EXPECT_EQ(IEIsPrimaryButtonDown(), row.primaryDown) << "buttons " << row.buttons << " swapped " << row.swapped;
    }
    // When the widget set is cleared, the query runs without one.
    SetWidgetSet(nullptr);
    // Nothing pressed in a test run.
    EXPECT_FALSE(IEIsPrimaryButtonDown());
}
