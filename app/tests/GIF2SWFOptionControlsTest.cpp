// The option controls: start-up values, the enabling rules, the record read from them, and the
// preloader colours kept in the selected template.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/GIF2SWFOptionControls.h"
#include "controls/BMSpinEdit.h"
#include "controls/ColorButtons.h"
#include "controls/UniExtCtrls.h"
#include "controls/UniStdCtrls.h"
#include "forms/tests/LayoutCheck.h"
#include "forms/ComCtrls.h"
#include "testsupport/TestSupport.h"

using namespace testsupport;

namespace {

const bool offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0; }();

}  // namespace

TEST(GIF2SWFOptionControls, DefaultsEnablingAndTheRecord) {
    ASSERT_TRUE(offscreen);
    auto templates = LoadPreloaderTemplates(FW_PRELOADER_DIR);
    ASSERT_EQ(templates.size(), 2u);
    TUniPanel panel;
    TGIF2SWFOptionControls controls(panel, templates, u"/out");

    TGIF2SWFOption option;
    controls.FillGIF2SWFOption(option);
    EXPECT_FALSE(option.bURL);
    EXPECT_TRUE(option.bPL);
    EXPECT_EQ(option.StrPL, u"Bar.swf");
    EXPECT_EQ(option.Template, templates[0].get());
    EXPECT_EQ(option.iJPEGQuality, 75);
    EXPECT_EQ(option.iVersion, 2);
    EXPECT_EQ(option.iFramerate, 24);
    EXPECT_TRUE(option.bLoop);
    EXPECT_EQ(option.iLoop, 1);
    EXPECT_FALSE(option.bBgSound);
    EXPECT_EQ(option.iOutputFolder, 1);
    EXPECT_EQ(option.StrOutputFolder, u"/out/");
    EXPECT_TRUE(option.bCreateHTML);
    EXPECT_EQ(controls.ColorPl->SelectedColor(), TColor(RGB(255, 0, 0)));
    EXPECT_FALSE(controls.EditMovieURL->Enabled());
    EXPECT_FALSE(controls.ChkSoundLoop->Enabled());

    // URL with clickTAG: the URL edit is disabled, its text still read.
    controls.ChkMovieURL->SetChecked(true);
    EXPECT_TRUE(controls.EditMovieURL->Enabled());
    controls.ChkMovieURLClickTAG->SetChecked(true);
    EXPECT_FALSE(controls.EditMovieURL->Enabled());
    EXPECT_TRUE(controls.CmbMovieTarget->Enabled());
    // A sound that does not exist is no sound, but its name is kept.
    controls.ChkSound->SetChecked(true);
    controls.EditSoundFile->SetText(u"  /no/such/sound.mp3 ");
    controls.ChkSoundLoop->SetChecked(true);
    EXPECT_TRUE(controls.UpDownSoundLoop->Enabled());
    controls.ChkJPEGQuality->SetChecked(false);
    EXPECT_FALSE(controls.SpinEditJPEGQuality->Enabled());
    controls.RdoGifSameFolder->SetChecked(true);
    EXPECT_FALSE(controls.EditOutputFolder->Enabled());
    controls.FillGIF2SWFOption(option);
    EXPECT_TRUE(option.bURL && option.bURLClickTAG);
    EXPECT_EQ(option.StrURL, u"https://www.example.com/");
    EXPECT_FALSE(option.bBgSound);
    EXPECT_EQ(option.StrBgSound, u"/no/such/sound.mp3");
    EXPECT_EQ(option.iJPEGQuality, 75) << "the box does not switch the quality off";
    EXPECT_EQ(option.iOutputFolder, 0);

    // A picked colour goes into the selected template; choosing the other template shows its own.
    controls.ColorSelected(u"Bg.Color", TColor(RGB(0, 0, 255)));
    EXPECT_EQ(templates[0]->FindColorParam(u"Bg.Color")->Value, u"0x0000FF");
    controls.CmbPreLoader->SetItemIndex(1);
    controls.CmbPreLoaderChange();
    EXPECT_EQ(controls.ColorPlBg->SelectedColor(), TColor(RGB(255, 255, 255)));
    EXPECT_EQ(templates[0]->FindColorParam(u"Bg.Color")->Value, u"0x0000FF");
}

TEST(GIF2SWFOptionControls, NoTemplatesMeansNoPreloader) {
    ASSERT_TRUE(offscreen);
    std::vector<std::unique_ptr<TPreloaderTemplate>> none;
    TUniPanel panel;
    TGIF2SWFOptionControls controls(panel, none, u"/out/");
    TGIF2SWFOption option;
    controls.FillGIF2SWFOption(option);
    EXPECT_EQ(option.Template, nullptr);
    EXPECT_FALSE(option.bPL);
}

// On a group of the main window's size with the English captions, no caption is cut off and no
// control lies outside the group or beneath another.
TEST(GIF2SWFOptionControls, EnglishCaptionsFitTheGroup) {
    ASSERT_TRUE(offscreen);
    auto templates = LoadPreloaderTemplates(FW_PRELOADER_DIR);
    TUniGroupBox group;
    group.SetBounds(8, 334, 520, 370);
    TGIF2SWFOptionControls controls(group, templates, u"/out/");
    const std::vector<std::string> faults = layoutcheck::LayoutFaultsWith(group, {
        {controls.ChkMovieURL, u"URL When Clicks:"},
        {controls.LblMovieTarget, u"Target:"},
        {controls.ChkMovieURLClickTAG, u"Use clickTAG"},
        {controls.ChkPreloader, u"Perloader:"},
        {controls.LblPlColor, u"Color:"},
        {controls.LblPlBgColor, u"Background Color:"},
        {controls.ChkJPEGQuality, u"JPEG Quailty:"},
        {controls.LblVersion, u"Version:"},
        {controls.LblGIFFramerate, u"Framerate:"},
        {controls.ChkLoop, u"Stop After Loop Times:"},
        {controls.ChkSound, u"Background Music:"},
        {controls.ChkSoundLoop, u"Stop After Loop Times:"},
        {controls.RdoGifSameFolder, u"Save to the same folder"},
        {controls.RdoGifSpecifyFolder, u"Save to another folder:"},
        {controls.ChkCreateHtmlFile, u"Create HTML file"},
        {controls.BtnBrowseSound, u"Browse"},
        {controls.BtnBrowseFolder, u"Browse"},
        {controls.BtnOpenFolder, u"Open"},
    });
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// Tab walks the page from top to bottom and left to right, the preloader's colour buttons
// included; the output folder's Open button follows its Browse button above it.
TEST(GIF2SWFOptionControls, TabOrderFollowsThePage) {
    ASSERT_TRUE(offscreen);
    auto templates = LoadPreloaderTemplates(FW_PRELOADER_DIR);
    TUniPanel panel;
    TGIF2SWFOptionControls c(panel, templates, u"/out");
    std::vector<TWinControl*> order;
    panel.GetTabOrderList(order);
    const std::vector<TWinControl*> expected = {
        c.ChkMovieURL, c.EditMovieURL, c.CmbMovieTarget, c.ChkMovieURLClickTAG, c.ChkPreloader, c.CmbPreLoader,
        c.ColorPl, c.ColorPlBg, c.ChkJPEGQuality, c.SpinEditJPEGQuality, c.CmbVersion, c.EditGIFFramerate,
        c.ChkLoop, c.EditLoop, c.ChkSound, c.EditSoundFile, c.BtnBrowseSound, c.ChkSoundLoop, c.EditSoundLoop,
        c.RdoGifSameFolder, c.RdoGifSpecifyFolder, c.EditOutputFolder, c.BtnBrowseFolder, c.BtnOpenFolder,
        c.ChkCreateHtmlFile};
    EXPECT_EQ(order, expected);
}
