// View settings and the interface-text table.

#include <gtest/gtest.h>

#include "imagecore/ieutilsUI.h"
#include "testsupport/TestSupport.h"

namespace {

TEST(IEUI, SettingsStartWithTheirDefaults) {
    TIEMouseWheelParams wheel;
    EXPECT_EQ(wheel.Value, 8);
    EXPECT_EQ(wheel.Action, 2);
    EXPECT_EQ(wheel.Variation, 1);
    EXPECT_FALSE(wheel.InvertDirection);
    EXPECT_EQ(wheel.ZoomPosition, 0);
    TIEScrollBarParams bar;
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
    IESetMessage(msEnglish, 146, "out of range");   // ignored
    EXPECT_EQ(IEGetMessage(7, msGerman), "Abbrechen");
    EXPECT_EQ(IEGetMessage(7, msItalian), "Cancel");
    EXPECT_EQ(IEGetMessage(146, msEnglish), "");
    EXPECT_EQ(IEGetMessage(-1, msEnglish), "");

    struct Case {
        const char* locale;
        TMsgLanguage language;
        const char* text;
    };
    for (const Case& c : {Case{"de_DE.UTF-8", msGerman, "Abbrechen"}, Case{"zh_HK.UTF-8", msEnglish, "Cancel"},
                          Case{"zh_TW.UTF-8", msChineseTraditional, "tw"}, Case{"zh_CN", msChinese, ""},
                          Case{"it_IT", msItalian, ""},   // no English fallback for the system language
                          Case{"tr_TR.UTF-8", msEnglish, "Cancel"}, Case{"C", msEnglish, "Cancel"},
                          Case{"pt_BR@euro", msPortuguese, ""}, Case{"fa_IR", msFarsi, ""}}) {
        testsupport::ScopedEnvironment all("LC_ALL", c.locale);
        EXPECT_EQ(IESystemLanguage(), c.language) << c.locale;
        EXPECT_EQ(IEGetMessage(7, msSystem), c.text) << c.locale;
    }
}

}  // namespace
