// View settings and the interface-text table.

#include <gtest/gtest.h>

#include "imagecore/ieutilsUI.h"
#include "testsupport/TestSupport.h"

namespace {

TEST(IEUI, SettingsStartWithTheirDefaults) {
    TIEMouseWheelParams wheel;
    // A new wheel setting starts at a value of 8, action 2 and variation 1, with the direction not
    // inverted and zoom position 0.
    EXPECT_EQ(wheel.Value, 8);
    EXPECT_EQ(wheel.Action, 2);
    EXPECT_EQ(wheel.Variation, 1);
    EXPECT_FALSE(wheel.InvertDirection);
    EXPECT_EQ(wheel.ZoomPosition, 0);
    TIEScrollBarParams bar;
    // A line step and page step of −1 are the scroll bar's starting values.
    EXPECT_EQ(bar.LineStep, -1);
    EXPECT_EQ(bar.PageStep, -1);
    EXPECT_TRUE(bar.Tracking);
}

TEST(IEUI, MessagesFallBackToEnglishExceptForTheSystemLanguage) {
    IESetMessage(msEnglish, 7, "Cancel");
    IESetMessage(msGerman, 7, "Abbrechen");
    IESetMessage(msItalian, 7, "");
    IESetMessage(msChineseTraditional, 7, "tw");
    for (TMsgLanguage emptied : {msChinese, msItalian, msPortuguese, msFarsi}) IESetMessage(emptied, 7, "");
    // Index 146 is outside the table: setting it has no effect, and reading it gives an empty
    // text, as does reading index −1.
    IESetMessage(msEnglish, 146, "out of range");   // ignored
    EXPECT_EQ(IEGetMessage(7, msGerman), "Abbrechen");
    // Italian was set to empty, so asking for it falls back to the English text.
    EXPECT_EQ(IEGetMessage(7, msItalian), "Cancel");
    EXPECT_EQ(IEGetMessage(146, msEnglish), "");
    EXPECT_EQ(IEGetMessage(-1, msEnglish), "");

    struct Case {
        const char* locale;
        TMsgLanguage language;
        const char* text;
    };
    // The system language comes from the locale. For example, zh_HK gives English, zh_TW gives
    // Traditional Chinese, an @ modifier such as "pt_BR@euro" still gives Portuguese, and "C"
    // gives English. When the system language is asked for and its text is empty, that empty text
    // is returned instead of the English one.
    for (const Case& c : {Case{"de_DE.UTF-8", msGerman, "Abbrechen"}, Case{"zh_HK.UTF-8", msEnglish, "Cancel"},
                          Case{"zh_TW.UTF-8", msChineseTraditional, "tw"}, Case{"zh_CN", msChinese, ""},
                          Case{"it_IT", msItalian, ""},   // no English fallback for the system language
                          Case{"tr_TR.UTF-8", msEnglish, "Cancel"}, Case{"C", msEnglish, "Cancel"},
                          Case{"pt_BR@euro", msPortuguese, ""}, Case{"fa_IR", msFarsi, ""}}) {
        // The environment variable is set only for this pass of the loop.
        testsupport::ScopedEnvironment all("LC_ALL", c.locale);
        EXPECT_EQ(IESystemLanguage(), c.language) << c.locale;
        EXPECT_EQ(IEGetMessage(7, msSystem), c.text) << c.locale;
    }
}

}  // namespace

namespace {

// A window's scroll bars set through the view calls, flat or not.
TEST(IEUI, ScrollBarCallsSetTheWindowsBars) {
    for (const bool flat : {false, true}) {
        TWinControl window(nullptr);
        IEShowScrollBar(&window, SB_BOTH, true, flat);
        EXPECT_TRUE(window.ScrollBar(SB_HORZ).Visible);
        EXPECT_TRUE(window.ScrollBar(SB_VERT).Visible);

        IESetScrollRange(&window, SB_VERT, 0, 65535, true, flat);
        IESetScrollPage(&window, SB_VERT, 1000, true, flat);
        // The call returns the position before the change, which is 0 here. A request past the end
        // stops at 65535 − 1000 + 1 = 64536, where the page of 1000 reaches the maximum.
        EXPECT_EQ(IESetScrollPos(&window, SB_VERT, 70000, true, flat), 0);
        // The thumb stops where its page reaches the end of the range.
        EXPECT_EQ(window.ScrollBar(SB_VERT).Position, 65535 - 999);
        // A negative position stops at 0, and the call returns the previous position, 64536.
        EXPECT_EQ(IESetScrollPos(&window, SB_VERT, -5, true, flat), 65535 - 999);
        EXPECT_EQ(window.ScrollBar(SB_VERT).Position, 0);
        EXPECT_EQ(window.ScrollBar(SB_HORZ).Max, 0);   // the other bar is left alone

        // A range shorter than the page: disabled when asked to stay, else hidden.
        TScrollInfo info;
        info.Mask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        info.Max = 99;
        info.Page = 200;
        info.Pos = 50;
        // A range of 0 to 99 is shorter than the page of 200. With SIF_DISABLENOSCROLL set, the
        // bar stays visible but is disabled.
        EXPECT_EQ(IESetScrollInfo(&window, SB_HORZ, info, true, flat), 0);
        EXPECT_TRUE(window.ScrollBar(SB_HORZ).Visible);
        EXPECT_FALSE(window.ScrollBar(SB_HORZ).Enabled);
        info.Mask &= ~SIF_DISABLENOSCROLL;
        IESetScrollInfo(&window, SB_HORZ, info, true, flat);
        EXPECT_FALSE(window.ScrollBar(SB_HORZ).Visible);

        EXPECT_TRUE(IEEnableScrollBar(&window, SB_VERT, ESB_DISABLE_BOTH, flat));
        EXPECT_FALSE(window.ScrollBar(SB_VERT).Enabled);
        IEEnableScrollBar(&window, SB_VERT, ESB_ENABLE_BOTH, flat);
        EXPECT_TRUE(window.ScrollBar(SB_VERT).Enabled);
    }
    // No window: nothing happens.
    EXPECT_FALSE(IEShowScrollBar(nullptr, SB_VERT, true, false));
    EXPECT_EQ(IESetScrollPos(nullptr, SB_VERT, 3, true, false), 0);
}

}  // namespace
