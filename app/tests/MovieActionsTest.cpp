// The sound and click-through blocks of the set-up frame, read back from produced movies.
#include <gtest/gtest.h>

#include "SWFTestText.h"
#include <optional>

#include "app/ImagesToSWF.h"
#include "app/Languages.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsPlace.h"
#include "testsupport/TestSupport.h"

using namespace testsupport;

namespace {

const std::string Picture = std::string(FW_TEST_DATA) + "/pic.bmp";

// A 8-bit mono PCM WAVE file of 64 samples.
void WriteWave(const std::string& Path) {
    Bytes wave = Hex("52494646 64000000 57415645 666d7420 10000000 0100 0100 112b0000 112b0000 0100 0800 "
                     "64617461 40000000");
    for (int i = 0; i < 64; ++i) wave.push_back(uint8_t(i * 4));
    WriteFile(Path, wave);
}

std::unique_ptr<TSWFStreamReader> Convert(const TGIF2SWFOption& Option, const std::string& Output) {
    IConvertProgress progress;
    const TConvertFileResult result = ConvertImageToSWF(Picture, Option, progress, TProgressTexts(), "");
    EXPECT_TRUE(result.Written) << A(result.Error);
    auto reader = std::make_unique<TSWFStreamReader>();
    reader->LoadFromFile(Output + "pic.swf");
    reader->ParseTags(true, true);
    return reader;
}

// The release actions of the first placement that has clip actions.
std::string ReleaseActions(const TSWFStreamReader& Reader) {
    for (int t = 0; t < Reader.Tags.Count(); ++t) {
        auto* place = dynamic_cast<TSWFPlaceObject2*>(Reader.GetTagInfo(t)->TagObject);
        if (place && place->ClipActions() && place->ClipActions()->Count() > 0)
            return ActionsText(*place->ClipActions()->GetRecord(0));
    }
    return "(none)";
}

}  // namespace

TEST(MovieActions, BackgroundSoundRepeatsAndIsExported) {
    TempDir output;
    WriteWave(output.File("sound.wav"));
    TGIF2SWFOption option;
    option.StrOutputFolder = W(output.Path());
    option.bCreateHTML = false;
    option.bBgSound = true;
    option.StrBgSound = W(output.File("sound.wav"));
    auto reader = Convert(option, output.Path());
    KeepArtifact(output.File("pic.swf"), "app-sound.swf");
    bool exported = false;
    for (int t = 0; t < reader->Tags.Count(); ++t)
        if (auto* assets = dynamic_cast<TSWFExportAssets*>(reader->GetTagInfo(t)->TagObject))
            exported |= assets->Assets.size() == 1 && assets->Assets[0].Name == "moviesound";
    EXPECT_TRUE(exported);
    const auto frames = Frames(reader->Tags);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[0].Actions.size(), 1u);
    EXPECT_EQ(frames[0].Actions[0],
              "Push \"g_loopcount\", int 1\n"
              "SetVariable\n"
              "Push \"g_soundloopcount\", int -1\n"
              "SetVariable\n"
              "ConstantPool moviesound, Sound, attachSound, start, onSoundComplete, g_soundloopcount\n"
              "Push C0, double 0, C1\n"
              "NewObject\n"
              "SetVariable\n"
              "Push C0, int 1, C0\n"
              "GetVariable\n"
              "Push C2\n"
              "CallMethod\n"
              "Pop\n"
              "Push double 0, C0\n"
              "GetVariable\n"
              "Push C3\n"
              "CallMethod\n"
              "Pop\n"
              "Push C0\n"
              "GetVariable\n"
              "Push C4\n"
              "DefineFunction \"\" 80\n"
              "Push C5\n"
              "GetVariable\n"
              "Push int -1\n"
              "Equals2\n"
              "Not\n"
              "Not\n"
              "If 10\n"
              "Push C5, C5\n"
              "GetVariable\n"
              "Decrement\n"
              "SetVariable\n"
              "Push C5\n"
              "GetVariable\n"
              "Push double 0\n"
              "Equals2\n"
              "Not\n"
              "Not\n"
              "If 22\n"
              "Push double 0, C0\n"
              "GetVariable\n"
              "Push C3\n"
              "CallMethod\n"
              "Pop\n"
              "SetMember\n");
}

TEST(MovieActions, ClickAreaOpensTheURLOrTheClickTAG) {
    struct Case {
        bool clickTAG;
        const char16_t* url;
        const char* expected;
    };
    const Case cases[] = {
        {false, u"https://example.com/a?b=1&c=2", "GetURL \"https://example.com/a?b=1&c=2\", \"_blank\"\n"},
        {true, u"https://ignored.example", "Push \"_level0\"\nGetVariable\nPush \"clickTAG\"\nGetMember\n"
                                           "Push \"_blank\"\nGetURL2 000\n"},
    };
    for (const Case& c : cases) {
        TempDir output;
        TGIF2SWFOption option;
        option.StrOutputFolder = W(output.Path());
        option.bCreateHTML = false;
        option.bURL = true;
        option.bURLClickTAG = c.clickTAG;
        option.StrURL = c.url;
        option.StrTarget = u"_blank";
        auto reader = Convert(option, output.Path());
        EXPECT_EQ(ReleaseActions(*reader), c.expected);
    }
}

// A sound file that cannot be used is reported for its image, whole, in the user's language:
// the reader's own reason follows in brackets where no text of the language file says it.
// Nothing is written.
TEST(MovieActions, UnusableSoundIsAnErrorOfTheFileInTheUsersLanguage) {
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    const TProgressTexts texts[] = {TProgressTexts(), ReadProgressTexts(german)};
    struct Case {
        const char* name;
        std::optional<Bytes> file;   // none: the file is missing
        const char16_t* english;     // the message, "%s" for the file's path
        const char16_t* german;
    };
    const Case cases[] = {
        {"missing.wav", std::nullopt, u"the sound file %s was not found", u"die Sounddatei %s wurde nicht gefunden"},
        {"empty.wav", Bytes{}, u"the sound file %s cannot be used (it is not a WAVE file)",
         u"die Sounddatei %s kann nicht verwendet werden (it is not a WAVE file)"},
        // A header whose "data" chunk promises 64 bytes that the file does not hold.
        {"silent.wav",
         Hex("52494646 24000000 57415645 666d7420 10000000 0100 0100 112b0000 112b0000 0100 0800 64617461 40000000"),
         u"the sound file %s holds no sound", u"die Sounddatei %s enth\u00E4lt keinen Ton"},
        // 8000 samples a second, a rate SWF has no code for.
        {"8khz.wav",
         Hex("52494646 28000000 57415645 666d7420 10000000 0100 0100 401f0000 401f0000 0100 0800 64617461 04000000 "
             "80808080"),
         u"the sound file %s cannot be used (SWF cannot play its sample rate of 8000 Hz)",
         u"die Sounddatei %s kann nicht verwendet werden (SWF cannot play its sample rate of 8000 Hz)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir output;
        if (c.file) WriteFile(output.File(c.name), *c.file);
        TGIF2SWFOption option;
        option.StrOutputFolder = W(output.Path());
        option.bBgSound = true;
        option.StrBgSound = W(output.File(c.name));
        for (const TProgressTexts& language : texts) {
            IConvertProgress progress;
            const TConvertFileResult result = ConvertImageToSWF(Picture, option, progress, language, "");
            EXPECT_FALSE(result.Written);
            WideString expected = &language == &texts[0] ? c.english : c.german;
            expected.replace(expected.find(u"%s"), 2, option.StrBgSound);
            EXPECT_EQ(result.Error, expected) << A(result.Error);
            EXPECT_FALSE(FileExists(output.File("pic.swf")));
            EXPECT_FALSE(FileExists(output.File("pic.html")));
        }
    }
}
