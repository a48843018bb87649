// The SWF-to-GIF option controls: start-up values, exclusive radio pairs, enabling and the record.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/SWF2GIFOptionControls.h"
#include "controls/UniExtCtrls.h"
#include "controls/UniStdCtrls.h"
#include "forms/tests/LayoutCheck.h"
#include "forms/ComCtrls.h"

TEST(SWF2GIFOptionControls, DefaultsEnablingAndTheRecord) {
    // Qt picks its platform plugin from this variable; it is set before any control exists, so the
    // controls need no display.
    ASSERT_EQ(setenv("QT_QPA_PLATFORM", "offscreen", 1), 0);
    TUniPanel panel;
    // The folder comes in with spaces around it and no final slash, yet the record's
    // StrOutputFolder reads "/out/": the controls trim it and end it with a delimiter.
    TSWF2GIFOptionControls controls(panel, u" /out ");
    TSWF2GIFOption option;
    // No control offers this value, so the check below shows that the fill writes the dither index
    // rather than keeping what the record held.
    option.iDither = -5;
    controls.FillSWF2GIFOption(option);
    EXPECT_TRUE(option.bFrameRate);
    EXPECT_EQ(option.iFrameRate, 24);
    EXPECT_EQ(option.iConvertMode, 0);
    EXPECT_EQ(option.iDither, 1);
    EXPECT_FALSE(option.bLoop);
    EXPECT_EQ(option.iImageFormat, 0);
    EXPECT_TRUE(option.bMaxFrame);
    EXPECT_EQ(option.iMaxFrame, 1000);
    EXPECT_EQ(option.iOutputFolder, 1);
    EXPECT_EQ(option.StrOutputFolder, u"/out/");
    EXPECT_EQ(option.iMode, 0);
    // In the start-up state (GIF output, loop unchecked), both the image format list and the loop
    // count are disabled.
    EXPECT_FALSE(controls.CmbImageFormat->Enabled());
    EXPECT_FALSE(controls.EditLoopSWF->Enabled());

    // The three radio pairs switch independently.
    controls.RdoSWF2Image->SetChecked(true);
    // Checking one button of a pair unchecks its partner, and each pair drives only its own
    // dependants. Image series enables the format list and disables dither; same folder disables
    // the folder edit.
    controls.RdoFrameByFrame->SetChecked(true);
    controls.RdoSWFSameFolder->SetChecked(true);
    EXPECT_TRUE(controls.RdoSWF2Image->Checked());
    EXPECT_TRUE(controls.RdoFrameByFrame->Checked());
    EXPECT_FALSE(controls.RdoSWF2GIF->Checked());
    EXPECT_TRUE(controls.CmbImageFormat->Enabled());
    EXPECT_FALSE(controls.CmbDither->Enabled());
    EXPECT_FALSE(controls.EditSWFOutputFolder->Enabled());
    controls.ChkMaxFrames->SetChecked(false);
    EXPECT_FALSE(controls.UpDownMaxFrames->Enabled());
    // The record follows the buttons: image series gives iConvertMode 1, frame by frame gives
    // iMode 1, and same folder gives iOutputFolder 0.
    controls.FillSWF2GIFOption(option);
    EXPECT_EQ(option.iConvertMode, 1);
    EXPECT_EQ(option.iMode, 1);
    EXPECT_EQ(option.iOutputFolder, 0);
    EXPECT_FALSE(option.bMaxFrame);
}

// On a group of the main window's size with the English captions, every caption is readable:
// nothing lies under a radio-pair panel, outside the group or beneath another control.
TEST(SWF2GIFOptionControls, EnglishCaptionsFitTheGroup) {
    ASSERT_EQ(setenv("QT_QPA_PLATFORM", "offscreen", 1), 0);
    TUniGroupBox group;
    group.SetBounds(8, 334, 520, 336);
    TSWF2GIFOptionControls controls(group, u"/out/");
    // Each pair gives a control and the English caption it is checked with.
    const std::vector<std::string> faults = layoutcheck::LayoutFaultsWith(group, {
        {controls.ChkSWFFramerate, u"Framerate:"},
        {controls.RdoSWF2GIF, u"Convert to Animated GIF"},
        {controls.LblDither, u"Dither:"},
        {controls.ChkLoopSWF, u"Stop After Loop Times"},
        {controls.RdoSWF2Image, u"Convert to Image Series"},
        {controls.LblImageFormat, u"Image Format:"},
        {controls.ChkMaxFrames, u"Maximum frames to convert:"},
        {controls.RdoSWFSameFolder, u"Save to the same folder"},
        {controls.RdoSWFSpecifyFolder, u"Save to another folder:"},
        {controls.BtnBrowseFolderSWF, u"Browse"},
        {controls.BtnOpenFolderSWF, u"Open"},
        {controls.RdoConversionMode, u"Conversion Mode"},
        {controls.RdoManual, u"Real Time Playing"},
        {controls.RdoFrameByFrame, u"Frame by Frame"},
    });
    // An empty list means no fault; on failure gtest prints each fault text.
    EXPECT_EQ(faults, std::vector<std::string>{});
}
