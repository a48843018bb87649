#include <gtest/gtest.h>

#include <map>

#include "navbar/nbGDIPlusClasses.h"
#include "navbar/nbNavBar.h"
#include "navbar/nbNavBarCollns.h"
#include "navbar/nbNavBarGraphics.h"
#include "navbar/nbNavBarXPViews.h"
#include "navbar/nbOffice11.h"
#include "testsupport/TestSupport.h"

namespace {

TColor Rgb(int r, int g, int b) { return TColor(RGB(uint8_t(r), uint8_t(g), uint8_t(b))); }

// A visual-style engine that opens only the explorer-bar class and answers its colours.
struct ExplorerBarTheme {
    std::map<std::tuple<int, int, int>, TColor> colors;   // (part, state, property)
    TnbUxThemeBinding Binding() {
        TnbUxThemeBinding binding;
        binding.OpenThemeData = [](const std::u16string& classes) { return classes == u"ExplorerBar" ? HTHEME(7) : HTHEME(0); };
        binding.CloseThemeData = [](HTHEME) { return S_OK; };
        binding.IsThemeActive = [] { return 1; };
        binding.GetThemeColor = [this](HTHEME, int part, int state, int property, TColor& color) {
            auto found = colors.find({part, state, property});
            if (found == colors.end()) return E_FAIL;
            color = found->second;
            return S_OK;
        };
        return binding;
    }
};

// A 200 x 300 bar in view 11 with two groups of two links each; the first is the active group.
struct XPExplorerBar : ::testing::Test {
    TComponent form;
    TnbNavBar* bar = new TnbNavBar(&form);
    ExplorerBarTheme theme;
    TBitmap screen;

    void SetUp() override {
        bar->SetBounds(0, 0, 200, 300);
        bar->SetView(11);
        for (int g = 0; g < 2; ++g) {
            TnbNavBarGroup* group = bar->Groups().Add();
            group->SetCaption(g ? u"Details" : u"Tasks");
            for (int i = 0; i < 2; ++i) {
                TnbNavBarItem* item = bar->Items().Add();
                item->SetCaption(u"Link " + std::u16string(1, char16_t(u'1' + i)));
                group->CreateLink(item);
            }
        }
        theme.colors[{5, 0, 3802}] = Rgb(214, 223, 247);   // normal group background: a fill
        theme.colors[{8, 0, 3810}] = Rgb(255, 255, 255);   // normal caption: a gradient
        theme.colors[{8, 0, 3811}] = Rgb(198, 211, 247);
        theme.colors[{12, 0, 3810}] = Rgb(0, 73, 181);
        theme.colors[{12, 0, 3811}] = Rgb(41, 93, 206);
        theme.colors[{1, -1, 3810}] = Rgb(123, 162, 231);
        theme.colors[{1, -1, 3811}] = Rgb(99, 117, 214);
    }
    void TearDown() override { LoadThemeLibrary(nullptr); }
    void OpenTheme() {
        TnbUxThemeBinding binding = theme.Binding();
        LoadThemeLibrary(&binding);
        bar->LayoutChanged(doRecreate);
    }
    TnbNavBarViewInfo& Paint() {
        screen.SetSize(bar->Width(), bar->Height());
        bar->Painter().Paint(screen.Canvas(), false);
        return bar->Painter().ViewInfo();
    }
    TColor At(int x, int y) { return screen.Canvas().Pixels(x, y); }
};

TEST(ShellExplorerBarStyle, TheStyleSheetGivesFontsAndTheCaptionBorderAndUsersShareOneLoad) {
    EXPECT_FALSE(ShellExplorerBarStyle().loaded);
    AcquireShellExplorerBarStyle();
    AcquireShellExplorerBarStyle();
    const TnbShellExplorerBarStyle& style = ShellExplorerBarStyle();
    ASSERT_TRUE(style.loaded);
    EXPECT_EQ(style.borderColor, Rgb(255, 255, 255));
    EXPECT_EQ(style.linkFont.Color(), Rgb(0x21, 0x5D, 0xC6));
    EXPECT_EQ(style.linkFont.Style() & fsUnderline, 0);
    EXPECT_EQ(style.linkHotFont.Color(), Rgb(0x42, 0x8E, 0xFF));
    EXPECT_NE(style.linkHotFont.Style() & fsUnderline, 0);
    EXPECT_NE(style.captionFont.Style() & fsBold, 0);
    EXPECT_EQ(style.captionFont.Size(), 8);
    // Eleven pictures: two captions, the background and eight signs of 22 x 22 with alpha.
    ASSERT_TRUE(style.captions[0] && style.captions[1] && style.background);
    for (int id = 100; id <= 107; ++id) {
        std::unique_ptr<TBitmap> sign = ShellStyleBitmap(id);
        ASSERT_TRUE(sign) << id;
        EXPECT_EQ(sign->Width(), 22);
        EXPECT_EQ(sign->ScanLine(0)[3], 0) << id;      // the corner is see-through
        EXPECT_EQ(sign->ScanLine(11)[4 * 11 + 3] > 0, true) << id;
    }
    EXPECT_EQ(ShellStyleBitmap(108), nullptr);
    ReleaseShellExplorerBarStyle();
    EXPECT_TRUE(ShellExplorerBarStyle().loaded);
    ReleaseShellExplorerBarStyle();
    EXPECT_FALSE(ShellExplorerBarStyle().loaded);
}

TEST_F(XPExplorerBar, WithoutTheThemeItIsThePlainExplorerBarWithTheStyleSheetsBorder) {
    TnbNavBarViewInfo& info = Paint();
    TnbNavBarGroupViewInfo& group = info.GroupViewInfo(0);
    EXPECT_EQ(group.captionSignRect.Width(), 18);
    EXPECT_EQ(At(group.itemsRect.Right - 5, group.itemsRect.Bottom - 5), ColorToRGB(clWindow));
    // The border left of the items is the style sheet's white, not view 8's caption colour.
    EXPECT_EQ(group.BorderColor(), Rgb(255, 255, 255));
    EXPECT_EQ(At(group.itemsRect.Left, group.itemsRect.Top + 10), ColorToRGB(clWhite));
    EXPECT_EQ(At(5, 295), ColorToRGB(clWindow));   // view 8's background
}

TEST_F(XPExplorerBar, WithTheThemeOpenTheShellsPicturesColoursAndFontsAreDrawn) {
    OpenTheme();
    bar->SetShowSpecialGroup(true);   // the active group is the special one
    TnbNavBarViewInfo& info = Paint();
    TnbNavBarGroupViewInfo& special = info.GroupViewInfo(0);
    TnbNavBarGroupViewInfo& normal = info.GroupViewInfo(1);
    EXPECT_EQ(normal.captionSignRect.Width(), 22);
    // The background picture stretched over the bar, top to bottom.
    EXPECT_EQ(At(2, 0), ColorToRGB(Rgb(123, 162, 231)));
    EXPECT_EQ(At(2, 299), ColorToRGB(Rgb(99, 117, 214)));
    // Caption pictures: white on the left of a normal caption, dark blue for the special group.
    EXPECT_EQ(At(normal.captionRect.Left + 3, normal.captionRect.Top + 10), ColorToRGB(clWhite));
    EXPECT_EQ(At(special.captionRect.Left + 3, special.captionRect.Top + 10), ColorToRGB(Rgb(0, 73, 181)));
    // The rounded corner lets the background through.
    EXPECT_EQ(At(normal.captionRect.Left, normal.captionRect.Top), At(2, normal.captionRect.Top));
    // The theme's fill colour under the links, the style sheet's white border beside them.
    EXPECT_EQ(At(special.itemsRect.Right - 5, special.itemsRect.Bottom - 5), ColorToRGB(Rgb(214, 223, 247)));
    EXPECT_EQ(At(special.itemsRect.Left, special.itemsRect.Top + 10), ColorToRGB(clWhite));
    // The sign's chevron, blended opaque over the caption.
    const TRect sign = normal.captionSignRect;
    EXPECT_EQ(At(sign.Left + 10, sign.Top + 6), ColorToRGB(Rgb(33, 93, 198)));
    // Fonts: the caption font of the style sheet, white on the special caption; the link font.
    EXPECT_NE(normal.CaptionFont().Style() & fsBold, 0);
    EXPECT_EQ(normal.CaptionFont().Color(), Rgb(0x21, 0x5D, 0xC6));
    EXPECT_EQ(special.CaptionFont().Color(), clWhite);
    EXPECT_EQ(special.LinkViewInfo(0).Font().Color(), Rgb(0x21, 0x5D, 0xC6));
    bar->Items().Items(0)->SetEnabled(false);
    Paint();
    EXPECT_EQ(bar->Painter().ViewInfo().GroupViewInfo(0).LinkViewInfo(0).Font().Color(), FadeColor(Rgb(0x21, 0x5D, 0xC6), 80));

    testsupport::TempDir folder;
    TnbPNGImage png;
    png.Assign(screen);
    png.SaveToFile(folder.File("navbar-view-11-themed.png"));
    testsupport::KeepArtifact(folder.File("navbar-view-11-themed.png"), "navbar-view-11-themed.png");
}

}  // namespace
