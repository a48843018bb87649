// The sound and click-through blocks of the set-up frame, read back from produced movies.
#include <gtest/gtest.h>

#include "SWFTestText.h"
#include <cmath>
#include <cstring>
#include <optional>

#include "app/ImagesToSWF.h"
#include "app/Languages.h"
#include "movie/tests/ADPCMReference.h"
#include "movie/tests/SoundFixtures.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsSounds.h"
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

// The first sound the movie defines, or nil.
const TSWFDefineSound* FirstSound(const TSWFStreamReader& Reader) {
    const TSWFDefineSound* sound = nullptr;
    for (int t = 0; t < Reader.Tags.Count() && !sound; ++t)
        sound = dynamic_cast<const TSWFDefineSound*>(Reader.GetTagInfo(t)->TagObject);
    return sound;
}

// The picture made into a movie by a batch with Wave as its background sound, into Output (a copy
// kept as Artifact); the movie read back, or nil when none was written.
std::unique_ptr<TSWFStreamReader> ConvertBatchWithSound(const std::string& Wave, const TempDir& Output,
                                                        const char* Artifact) {
    TGIF2SWFOption option;
    option.StrOutputFolder = W(Output.Path());
    option.iOutputFolder = 1;
    option.bCreateHTML = false;
    option.bBgSound = true;
    option.StrBgSound = W(Wave);
    IConvertProgress progress;
    const TBatchResult batch = ConvertImageBatch({Picture}, option, progress, TProgressTexts(), "");
    EXPECT_EQ(batch.Written.size(), 1u) << (batch.Errors.empty() ? "" : A(batch.Errors[0]));
    if (batch.Written.size() != 1) return nullptr;
    KeepArtifact(Output.File("pic.swf"), Artifact);
    auto reader = std::make_unique<TSWFStreamReader>();
    reader->LoadFromFile(Output.File("pic.swf"));
    reader->ParseTags(true, true);
    return reader;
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

// A sound file that cannot be used is reported for its image, whole, in the user's language,
// with the reader's reason in brackets, in the user's language too.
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
         u"die Sounddatei %s kann nicht verwendet werden (sie ist keine WAVE-Datei)"},
        // A header whose "data" chunk promises 64 bytes that the file does not hold.
        {"silent.wav",
         Hex("52494646 24000000 57415645 666d7420 10000000 0100 0100 112b0000 112b0000 0100 0800 64617461 40000000"),
         u"the sound file %s holds no sound", u"die Sounddatei %s enth\u00E4lt keinen Ton"},
        // 800000 samples a second, above the rates that are resampled.
        {"800khz.wav",
         Hex("52494646 28000000 57415645 666d7420 10000000 0100 0100 00350c00 00350c00 0100 0800 64617461 04000000 "
             "80808080"),
         u"the sound file %s cannot be used (its sample rate of 800000 Hz is above the 768000 Hz this program can "
         u"convert)",
         u"die Sounddatei %s kann nicht verwendet werden (ihre Abtastrate von 800000 Hz liegt \u00FCber den 768000 Hz, "
         u"die dieses Programm umwandeln kann)"},
        {"3channels.wav", soundtest::WaveFile(soundtest::PlainFmt(1, 3, 22050, 16), Bytes(600, 0)),
         u"the sound file %s cannot be used (it has 3 channels (1 or 2 can be used))",
         u"die Sounddatei %s kann nicht verwendet werden (sie hat 3 Kan\u00E4le (1 oder 2 sind m\u00F6glich))"},
        {"nofmt.wav", Hex("52494646 04000000 57415645"), u"the sound file %s cannot be used (its \"fmt \" chunk is missing)",
         u"die Sounddatei %s kann nicht verwendet werden (ihr \"fmt \"-Block fehlt)"},
        // Formats the reader does not take are named in words.
        {"ima.wav", soundtest::WaveFile(soundtest::PlainFmt(0x11, 1, 22050, 4), Bytes(256, 0)),
         u"the sound file %s cannot be used (4-bit IMA ADPCM is not a sound format this program reads)",
         u"die Sounddatei %s kann nicht verwendet werden (4-bit IMA ADPCM ist kein Soundformat, das dieses Programm "
         u"liest)"},
        {"unknown.wav", soundtest::WaveFile(soundtest::PlainFmt(0x2345, 1, 22050, 16), Bytes(256, 0)),
         u"the sound file %s cannot be used (its sound format is not one this program knows)",
         u"die Sounddatei %s kann nicht verwendet werden (ihr Soundformat kennt dieses Programm nicht)"},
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

// A sound file that ends before the sound it declares still gives a movie, with the part that is
// there and a warning, whole, in the user's language that names the file and the seconds the movie
// plays; a whole file gives none. With a GIF that was cut as well, both are told.
TEST(MovieActions, CutShortSoundIsAWarningInTheUsersLanguage) {
    using namespace soundtest;
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    const TProgressTexts texts[] = {TProgressTexts(), ReadProgressTexts(german)};
    TempDir input;
    // 8-bit mono PCM at 11025 Hz whose "data" chunk declares 2 seconds and holds 2756 bytes.
    Bytes cutWave = WaveFile(PlainFmt(1, 1, 11025, 8), Bytes(22050, 0x80));
    cutWave.resize(44 + 2756);
    WriteFile(input.File("cut.wav"), cutWave);
    WriteFile(input.File("whole.wav"), WaveFile(PlainFmt(1, 1, 11025, 8), Bytes(2756, 0x80)));
    // Six 1152-sample frames at 44.1 kHz, the last cut after 100 of its bytes: 5 whole frames.
    const Bytes frames = MP3Frames(6);
    const size_t lastFrame = frames.size() - ((frames[frames.size() - 417] == 0xFF) ? 417 : 418);
    WriteFile(input.File("cut.mp3"), Bytes(frames.begin(), frames.begin() + long(lastFrame + 100)));
    Bytes tagged = frames;
    Append(tagged, ID3v1Tag(1));
    WriteFile(input.File("whole.mp3"), tagged);
    // anim.gif without its third frame and trailer.
    const Bytes gif = ReadFile(std::string(FW_TEST_DATA) + "/anim.gif");
    WriteFile(input.File("cut.gif"), Bytes(gif.begin(), gif.begin() + 160));

    struct Case {
        const char* sound;
        std::string image;
        uint32_t samples;           // of the movie's sound
        const char16_t* english;    // the warning, "%s" for the sound file's path
        const char16_t* german;
    };
    const Case cases[] = {
        {"cut.wav", Picture, 2756, u"the sound file %s was cut short: the movie plays its first 0.25 seconds",
         u"die Sounddatei %s ist abgeschnitten: der Film spielt ihre ersten 0.25 Sekunden"},
        {"cut.mp3", Picture, 5 * 1152, u"the sound file %s was cut short: the movie plays its first 0.13 seconds",
         u"die Sounddatei %s ist abgeschnitten: der Film spielt ihre ersten 0.13 Sekunden"},
        {"whole.wav", Picture, 2756, u"", u""},
        {"whole.mp3", Picture, 0, u"", u""},
        {"cut.wav", input.File("cut.gif"), 2756,
         u"the file was cut short: the movie holds the 2 frames before the cut; "
         u"the sound file %s was cut short: the movie plays its first 0.25 seconds",
         u"die Datei ist abgeschnitten: der Film enth\u00E4lt die 2 Bilder vor dem Schnitt; "
         u"die Sounddatei %s ist abgeschnitten: der Film spielt ihre ersten 0.25 Sekunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sound) + " with " + ExtractFileName(c.image));
        TGIF2SWFOption option;
        option.bCreateHTML = false;
        option.bBgSound = true;
        option.StrBgSound = W(input.File(c.sound));
        for (const TProgressTexts& language : texts) {
            TempDir output;
            option.StrOutputFolder = W(output.Path());
            IConvertProgress progress;
            const TConvertFileResult result = ConvertImageToSWF(c.image, option, progress, language, "");
            ASSERT_TRUE(result.Written) << A(result.Error);
            EXPECT_TRUE(result.Error.empty()) << A(result.Error);
            WideString expected = &language == &texts[0] ? c.english : c.german;
            if (!expected.empty()) expected.replace(expected.find(u"%s"), 2, option.StrBgSound);
            EXPECT_EQ(result.Warning, expected) << A(result.Warning);

            // The movie's sound is the part of the file that is there.
            TSWFStreamReader reader;
            reader.LoadFromFile(output.File(ChangeFileExt(ExtractFileName(c.image), ".swf")));
            reader.ParseTags(true, true);
            const TSWFDefineSound* sound = FirstSound(reader);
            ASSERT_NE(sound, nullptr);
            if (c.samples != 0) {
                EXPECT_EQ(sound->SampleCount, c.samples);
            }
        }
    }
}

// A sound file that cannot be used fails every image alike: the batch says so once, before the
// first image, in the user's language, and converts nothing.
TEST(MovieActions, BatchSaysAnUnusableSoundOnce) {
    const TLanguageFile german(std::string(FW_TEST_DATA) + "/../../languages/Deutsch.ini");
    const TProgressTexts texts[] = {TProgressTexts(), ReadProgressTexts(german)};
    TempDir input;
    WriteFile(input.File("tone.wav"), soundtest::WaveFile(soundtest::PlainFmt(7, 1, 22050, 8), Bytes(256, 0xFF)));
    struct Case {
        const char* sound;
        const char16_t* english;   // "%s" for the sound file's path
        const char16_t* german;
    };
    const Case cases[] = {
        {"tone.wav", u"the sound file %s cannot be used (8-bit u-law is not a sound format this program reads)",
         u"die Sounddatei %s kann nicht verwendet werden (8-bit u-law ist kein Soundformat, das dieses Programm liest)"},
        {"missing.wav", u"the sound file %s was not found", u"die Sounddatei %s wurde nicht gefunden"},
    };
    const std::string gif = std::string(FW_TEST_DATA) + "/anim.gif";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        for (const TProgressTexts& language : texts) {
            TempDir output;
            TGIF2SWFOption option;
            option.StrOutputFolder = W(output.Path());
            option.iOutputFolder = 1;
            option.bBgSound = true;
            option.StrBgSound = W(input.File(c.sound));
            IConvertProgress progress;
            const TBatchResult batch = ConvertImageBatch({Picture, gif}, option, progress, language, "");
            WideString expected = &language == &texts[0] ? c.english : c.german;
            expected.replace(expected.find(u"%s"), 2, option.StrBgSound);
            EXPECT_EQ(batch.Errors, std::vector<WideString>{expected});
            EXPECT_TRUE(batch.Written.empty());
            EXPECT_EQ(batch.Converted, 0);
            EXPECT_EQ(batch.ResultFolder, output.Path());
            EXPECT_TRUE(FolderEntries(output.Path()).empty());
        }
    }
}

// Samples the movie cannot hold (here 32-bit floats in an extensible header, as sox writes wide
// samples) reach the movie as its 16-bit sound: the ADPCM the movie holds decodes to the tone.
TEST(MovieActions, WideSoundSamplesBecomeTheMoviesSound) {
    using namespace soundtest;
    TempDir input, output;
    std::vector<int> tone;
    Bytes samples;
    for (int i = 0; i < 2 * 2205; ++i) {
        const double value = 0.6 * std::sin(i / 2 * 2 * M_PI * 440 / 22050) * (i % 2 ? 0.5 : 1);
        tone.push_back(int(std::floor(value * 32768 + 0.5)));
        float sample = float(value);
        uint32_t bits;
        std::memcpy(&bits, &sample, 4);
        Put32(samples, bits);
    }
    Bytes fmt = PlainFmt(0xFFFE, 2, 22050, 32);
    Put16(fmt, 22);
    Put16(fmt, 32);
    Put32(fmt, 3);
    Put16(fmt, 3);
    Append(fmt, {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    WriteFile(input.File("tone.wav"), WaveFile(fmt, samples));
    const std::unique_ptr<TSWFStreamReader> reader = ConvertBatchWithSound(input.File("tone.wav"), output, "app-float-sound.swf");
    ASSERT_NE(reader, nullptr);
    const TSWFDefineSound* sound = FirstSound(*reader);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->SoundFormat, 1);   // SWF ADPCM
    EXPECT_EQ(sound->SoundRate, 2);
    EXPECT_TRUE(sound->SoundSize);
    EXPECT_TRUE(sound->SoundType);
    EXPECT_EQ(sound->SampleCount, 2205u);
    const std::vector<int> decoded = adpcmref::Decode(sound->Data, 2, 2205);
    ASSERT_EQ(decoded.size(), tone.size());
    double error = 0, signal = 0;
    for (size_t i = 0; i < tone.size(); ++i) {
        error += std::pow(decoded[i] - tone[i], 2);
        signal += std::pow(tone[i], 2);
    }
    EXPECT_LT(error / signal, 0.01);
}

// The file of the issue, 32-bit samples at 48 kHz as "sox -n -b 32 tone.wav synth 0.5 sine 440"
// writes it, becomes the movie's sound at 44.1 kHz: as many samples as sox's own resampling
// gives, and its ADPCM decodes close to them.
TEST(MovieActions, SoundAt48kHzBecomesTheMoviesSoundAt44kHz) {
    if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    TempDir input, output;
    const std::string wave = input.File("tone.wav");
    const std::string raw = input.File("tone.raw");
    ASSERT_EQ(RunCommand("sox -n -b 32 '" + wave + "' synth 0.5 sine 440"), 0);
    ASSERT_EQ(RunCommand("sox '" + wave + "' -D -r 44100 -e signed-integer -b 16 -t raw '" + raw + "'"), 0);
    const Bytes reference = ReadFile(raw);
    std::vector<int> expected;
    for (size_t i = 0; i + 1 < reference.size(); i += 2) expected.push_back(int16_t(uint16_t(reference[i] | reference[i + 1] << 8)));
    ASSERT_EQ(expected.size(), 22050u);

    const std::unique_ptr<TSWFStreamReader> reader = ConvertBatchWithSound(wave, output, "app-sound-48khz.swf");
    ASSERT_NE(reader, nullptr);
    const TSWFDefineSound* sound = FirstSound(*reader);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->SoundFormat, 1);   // SWF ADPCM
    EXPECT_EQ(sound->SoundRate, 3);     // 44.1 kHz
    EXPECT_FALSE(sound->SoundType);
    EXPECT_EQ(sound->SampleCount, 22050u);
    const std::vector<int> decoded = adpcmref::Decode(sound->Data, 1, 22050);
    ASSERT_EQ(decoded.size(), expected.size());
    double error = 0, signal = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        error += std::pow(decoded[i] - expected[i], 2);
        signal += std::pow(expected[i], 2);
    }
    EXPECT_LT(error / signal, 0.01);
}
