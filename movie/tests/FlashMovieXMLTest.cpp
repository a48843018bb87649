// Movies built from XML descriptions: a full description is saved, decoded by the SWF reader and
// compared byte for byte with the same movie built through the API; elements that cannot be read
// warn or raise; data files are found beside the description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSounds.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/FlashObjectsTexts.h"
#include "movie/tests/BMPFixtures.h"
#include "movie/tests/SoundFixtures.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFrame.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFStreamReader.h"
#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the description Xml into Movie with data files taken from BaseDir.
bool ReadDescription(TFlashMovie& Movie, const std::string& Xml, const std::string& BaseDir = "") {
    // Sets BaseDir before reading, so that relative File attributes such as "media/pic.bmp"
    // resolve against the temporary folder. Returns whatever ReadFromXML reports, so callers can
    // tell a failed read from a thrown one.
    TXMLDocument doc;
    doc.LoadFromXML(Xml);
    Movie.XMLSettings().BaseDir = BaseDir;
    return Movie.ReadFromXML(doc.Node(), true);
}

// MakeData has to run before SaveToStream because it builds the body that gets saved. The whole
// output stream, header included, is copied out so two movies can be compared byte for byte.
Bytes Saved(TFlashMovie& Movie) {
    Movie.MakeData();
    TMemoryStream out;
    Movie.SaveToStream(out);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

// Codes are collected in file order and include the closing End tag, so codes.back() checks that
// the file ends with End.
std::vector<uint16_t> TagCodes(TSWFStreamReader& Reader) {
    std::vector<uint16_t> codes;
    for (TSWFTagInfo* info : Reader.Tags) codes.push_back(info->TagCode);
    return codes;
}

// Returns the movie's error stream as raw text. Errors are appended with no separator, so tests
// compare the exact message.
std::string ErrorText(TFlashMovie& Movie) {
    TMemoryStream& errors = Movie.GetErrorStream();
    return std::string(reinterpret_cast<const char*>(errors.Memory()), size_t(errors.Size()));
}

// A 4 x 2 24-bit BMP and a short mono 16-bit WAVE, in the folder "media" under Dir.
void WriteMedia(const testsupport::TempDir& Dir) {
    // The media folder is created first because both files are written inside it, and
    // kFullDescription names them as "media/pic.bmp" and "media/tone.wav".
    ForceDirectories(Dir.File("media"));
    bmptest::BMPLayout layout = bmptest::Layout(4, 2, 24);
    layout.pixels = bmptest::PackRows({{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {0, 0x808080, 0x102030, 0xABCDEF}},
                                      24, false);
    bmptest::WriteFile(Dir.File("media/pic.bmp"), bmptest::MakeBMP(layout));
    soundtest::SaveBytes(Dir.File("media/tone.wav"),
                         soundtest::WaveFile(soundtest::PlainFmt(1, 1, 11025, 16),
                                             soundtest::SineSamples16(1100, 1, 440, 11025)));
}

// Each element has an API counterpart in the first test, in the same order. Character ids follow
// creation order, so reordering elements here or calls there breaks the byte comparison.
const char* const kFullDescription = R"(<?xml version="1.0"?>
<Flash SystemCoord="Pix" XMin="0" YMin="0" XMax="200" YMax="100" FPS="12" Version="6" Compressed="false"
       BgColor="#336699">
  <Image IDStr="pic" File="media/pic.bmp" Depth="1"/>
  <Shape IDStr="box" XMin="0" YMin="0" XMax="20" YMax="10">
    <SolidColor Color="#FFFF0000"/>
    <Edges><Rectangle Width="20" Height="10"/></Edges>
  </Shape>
  <Place IDStr="box" Depth="2"/>
  <Font IDStr="f" Name="DejaVu Sans" Size="12" Device="false"/>
  <Text Dynamic="false" XMin="10" YMin="50" Color="#FF0000" FontIDStr="f" Depth="3"><Value>Hi</Value></Text>
  <Sound IDStr="snd" File="media/tone.wav"/>
  <StartSound IDStr="snd" SyncStop="false" SyncNoMultiple="false"/>
  <Sprite IDStr="spr" Depth="4"><Place IDStr="box" Depth="1"/><Frame/></Sprite>
  <Actions><Stop/></Actions>
  <Frame Label="intro"/>
  <Frame Repeat="2"/>
</Flash>)";

}  // namespace

TEST(FlashMovieXML, FullDescriptionMatchesAPIAndReadsBack) {
    testsupport::TempDir dir;
    WriteMedia(dir);

    // The constructor's rectangle, rate and last argument differ from the description's, so a
    // matching result shows that the Flash element's attributes replace them.
    TFlashMovie fromXML(0, 0, 10, 10, 24, false);
    ASSERT_TRUE(ReadDescription(fromXML, kFullDescription, dir.Path()));
    // By now the names "pic", "box", "f", "snd" and "spr" have been resolved to ids, and no list
    // of them is left on the movie.
    EXPECT_EQ(fromXML.GetNamedIDs(), nullptr);   // the name list lives only while reading

    TFlashMovie api(0, 0, 200, 100, 12, true);
    api.SetVersion(6);
    api.SetCompressed(false);
    api.GetBackgroundColor().SetRGB(MakeSWFRGB(0x33, 0x66, 0x99));
    // The API calls follow the description element by element, because the ids they hand out and
    // the tag order must come out the same.
    TFlashImage* image = api.AddImage(dir.File("media/pic.bmp"));
    api.PlaceObject(api.AddImageShape(*image, image->GetWidth(), image->GetHeight()), 1);
    TFlashShape* box = api.AddRectangle(0, 0, 20, 10);
    box->SetSolidFill(MakeSWFRGBA(255, 0, 0, 255));
    api.PlaceObject(box, 2);
    TFlashFont* font = api.AddFont();
    font->Name = "DejaVu Sans";
    font->SetSize(12);
    font->Device = false;
    // Language and encoding are set explicitly because the saved bytes must equal those from the
    // Font element, which states neither.
    font->LanguageCode = 1;
    font->Encoding = TFlashFont::encUnicode;
    api.PlaceObject(api.AddText(u"Hi", 0xFF0000FF, font, TPoint{10, 50}, 0), 3);
    TFlashSound* sound = api.AddSound(dir.File("media/tone.wav"));
    api.StartSound(sound->GetCharacterID());
    TFlashSprite* sprite = api.AddSprite();
    api.PlaceObject(sprite, 4);
    // The box goes into the sprite's own list at depth 1, and one ShowFrame gives the sprite the
    // single frame checked later through FrameCount.
    sprite->PlaceObject(box, 1);
    sprite->ShowFrame(1);
    api.GetFrameActions().EmitStop();
    // The label and the stop action are pending until the next ShowFrame, which writes them in
    // front of it; the later ShowFrame(2) adds the two repeated frames.
    api.FrameLabel = "intro";
    api.ShowFrame(1);
    api.ShowFrame(2);

    const Bytes bytes = Saved(fromXML);
    // This is the byte-for-byte check: the description and the API calls must produce the same
    // file.
    EXPECT_EQ(bytes, Saved(api));

    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    TSWFStreamReader reader(stream);
    reader.ParseTags(true, true);
    EXPECT_EQ(std::string(reader.Signature().data(), 3), "FWS");
    EXPECT_EQ(reader.Version(), 6);
    // Three frames: one from the labelled Frame and two from Repeat="2".
    EXPECT_EQ(reader.FrameCount(), 3);
    // With SystemCoord="Pix", 200 x 100 pixels become 4000 x 2000 at 20 units per pixel, the same
    // scale as 550 x 400 becoming 11000 x 8000 in the movie tests.
    EXPECT_EQ(reader.FrameRect(), Rect(0, 0, 4000, 2000));

    // Tag by tag: background, image and its shape at depth 1, the shape at depth 2, font, text at
    // depth 3, sound and its start, sprite at depth 4, label, stop action, three frames.
    const std::vector<uint16_t> codes = TagCodes(reader);
    // This guards the indexed checks below, which read the first six codes and the last.
    ASSERT_GE(codes.size(), 17u);
    EXPECT_EQ(codes[0], 9);    // SetBackgroundColor
    EXPECT_EQ(codes[1], 20);   // DefineBitsLossless
    EXPECT_EQ(codes[2], 22);   // DefineShape2 (image fill)
    EXPECT_EQ(codes[3], 26);
    EXPECT_EQ(codes[4], 22);   // the red box
    EXPECT_EQ(codes[5], 26);
    EXPECT_EQ(codes.back(), 0);
    auto* background = dynamic_cast<TSWFSetBackgroundColor*>(reader.GetTagInfo(0)->TagObject);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->Color.GetRGB(), MakeSWFRGB(0x33, 0x66, 0x99));

    std::vector<std::pair<uint16_t, uint16_t>> placed;   // depth, character
    std::string label;
    int stops = 0, showFrames = 0, sounds = 0, startSounds = 0, texts = 0, fonts = 0, sprites = 0;
    for (TSWFTagInfo* info : reader.Tags) {
        TSWFObject* tag = info->TagObject;
        ASSERT_NE(tag, nullptr);
        if (auto* place = dynamic_cast<TSWFPlaceObject2*>(tag)) placed.emplace_back(place->Depth, place->CharacterID);
        if (auto* frameLabel = dynamic_cast<TSWFFrameLabel*>(tag)) label = frameLabel->Name;
        if (auto* doAction = dynamic_cast<TSWFDoAction*>(tag))
            for (int i = 0; i < doAction->Actions().Count(); ++i) stops += doAction->Actions()[i]->ActionCode == 0x07;
        if (auto* defineSprite = dynamic_cast<TSWFDefineSprite*>(tag)) {
            ++sprites;
            EXPECT_EQ(defineSprite->FrameCount, 1);
        }
        showFrames += info->TagCode == 1;
        sounds += info->TagCode == 14;
        startSounds += info->TagCode == 15;
        texts += info->TagCode == 11;
        // Three font definition codes are accepted, so the count holds whichever font tag the
        // writer chooses.
        fonts += info->TagCode == 48 || info->TagCode == 75 || info->TagCode == 10;
    }
    // Ids follow creation order: the image takes 1 and its shape 2 (depth 1), the box 3 (depth 2),
    // the font 4 and the text 5 (depth 3), the sound 6, and the sprite 7 (depth 4).
    const std::vector<std::pair<uint16_t, uint16_t>> expectedPlaced = {{1, 2}, {2, 3}, {3, 5}, {4, 7}};
    EXPECT_EQ(placed, expectedPlaced);
    EXPECT_EQ(label, "intro");
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(showFrames, 3);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(startSounds, 1);
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(fonts, 1);
    EXPECT_EQ(sprites, 1);
}

TEST(FlashMovieXML, UnreadableElementsWarnOrRaise) {
    struct Case {
        const char* Name;
        const char* Elements;
        bool Result;
        int Warnings;
        int ShowFrames;   // read after the element: reading went on
    };
    const Case cases[] = {
        {"unknown element is skipped", "<NoSuchThing/><Frame/>", true, 0, 1},
        {"tag with a bad attribute", "<PlaceObject2 Depth=\"deep\"/><Frame/>", false, 1, 1},
        {"element skipped by the handler", "<Skip/><Frame/>", true, 0, 1},
        {"init actions at movie level", "<InitActions><Stop/></InitActions><Frame/>", true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlashMovie movie(0, 0, 10, 10, 12, true);
        std::vector<std::string> warnings;
        movie.OnWarning = [&](const std::string& Message) { warnings.push_back(Message); };
        // Clearing Continue for a "Skip" node makes the reader pass over that element without
        // failing. The later Frame is still read, so the list holds one ShowFrame.
        movie.OnReadXMLNode = [](TObject*, const IXMLNode& Node, bool& Continue) {
            if (Node.NodeName() == "Skip") Continue = false;
        };
        const std::string xml = std::string("<SWF XMin=\"0\" YMin=\"0\" XMax=\"10\" YMax=\"10\" FPS=\"12\" Version=\"6\">") +
                                c.Elements + "</SWF>";
        EXPECT_EQ(ReadDescription(movie, xml), c.Result);
        ASSERT_EQ(int(warnings.size()), c.Warnings);
        if (c.Warnings > 0) {
            // rfind with position 0 is a prefix test: the warning must start with this text.
            EXPECT_EQ(warnings[0].rfind("Error reading node: 0\r <", 0), 0u) << warnings[0];
        }
        EXPECT_EQ(movie.GetObjectList().Count(), c.ShowFrames);
        EXPECT_FALSE(movie.Compressed());   // the default of an "SWF" root
    }

    // A builder element that cannot be read ends reading with its exception.
    TFlashMovie movie(0, 0, 10, 10, 12, true);
    // A Font with a negative size throws out of ReadFromXML instead of producing a warning.
    EXPECT_THROW(ReadDescription(movie, R"(<Flash XMin="0" YMin="0" XMax="10" YMax="10" FPS="12" Version="6"><Frame/><Font Size="-5"/><Frame/></Flash>)"), Exception);
    // The name list is gone even after the exception, so reading does not leave it behind when it
    // fails.
    EXPECT_EQ(movie.GetNamedIDs(), nullptr);
    // So does a metafile whose file is missing.
    TFlashMovie noFile(0, 0, 10, 10, 12, true);
    EXPECT_THROW(ReadDescription(noFile, R"(<Flash XMin="0" YMin="0" XMax="10" YMax="10" FPS="12" Version="6"><Metafile File="a.emf" XMin="0" YMin="0" XMax="1" YMax="1"/><Frame/></Flash>)"), Exception);

    // No root element: false, nothing changes.
    TFlashMovie empty(0, 0, 10, 10, 12, true);
    // "Movie" is not accepted as a root element. Reading returns false and adds nothing, not even
    // the ShowFrame inside it.
    EXPECT_FALSE(ReadDescription(empty, "<Movie><Frame/></Movie>"));
    EXPECT_EQ(empty.GetObjectList().Count(), 0);
}

TEST(FlashMovieXML, ScriptActionsReportTheMissingCompiler) {
    TFlashMovie movie(0, 0, 10, 10, 12, true);
    // No compiler is installed, so ActionScript source makes reading return false and leaves
    // exactly one message in the error stream.
    EXPECT_FALSE(ReadDescription(movie, R"(<Flash XMin="0" YMin="0" XMax="10" YMax="10" FPS="12" Version="6"><Actions CodeType="AS">stop();</Actions><Frame/></Flash>)"));
    EXPECT_EQ(ErrorText(movie), "No ActionScript compiler is available.");
    // An unknown code type reads nothing and is no error.
    TFlashMovie other(0, 0, 10, 10, 12, true);
    // With a code type the reader does not handle, reading returns true and nothing reaches the
    // error stream.
    EXPECT_TRUE(ReadDescription(other, R"(<Flash XMin="0" YMin="0" XMax="10" YMax="10" FPS="12" Version="6"><Actions CodeType="Lua">x</Actions></Flash>)"));
    // A tag element's source goes the same way.
    TFlashMovie tagMovie(0, 0, 10, 10, 12, true);
    EXPECT_FALSE(ReadDescription(tagMovie, R"(<Flash XMin="0" YMin="0" XMax="10" YMax="10" FPS="12" Version="6"><DoAction CodeType="AS">stop();</DoAction></Flash>)"));
    EXPECT_EQ(ErrorText(tagMovie), "No ActionScript compiler is available.");
}

TEST(FlashMovieXML, FramesRemovalsAndTagElements) {
    TFlashMovie movie(0, 0, 10, 10, 12, true);
    // Inserting at index 0 shows where each element lands: removals follow the insertion point,
    // while frames and the DoAction go to the end.
    movie.InsertMode = TFlashMovie::imAtIndex;
    movie.InsertIndex = 0;
    ASSERT_TRUE(ReadDescription(movie, R"(<Flash FPS="12" XMin="0" YMin="0" XMax="10" YMax="10" Version="6">
        <Frame Time="250"/>
        <Frame Time="250" Repeat="3"/>
        <Remove IDStr="never"/>
        <Remove Depth="7"/>
        <DoAction><Play/></DoAction>
      </Flash>)"));
    EXPECT_TRUE(movie.Compressed());   // the default of a "Flash" root
    const Bytes bytes = Saved(movie);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    TSWFStreamReader reader(stream);
    reader.ParseTags(true, true);
    // 250 / 100 * 12 = 30 frames from the first Frame, plus 3 from Repeat, gives 33.
    EXPECT_EQ(reader.FrameCount(), 33);   // Round(250 / 100 * 12) and then 3
    const std::vector<uint16_t> codes = TagCodes(reader);
    // 37 tags: two RemoveObject2, 33 ShowFrames, the DoAction and End.
    ASSERT_EQ(codes.size(), 37u);
    // The removals go to the insertion point, before the frames; the tag element at the end.
    EXPECT_EQ(codes[0], 28);
    EXPECT_EQ(codes[1], 28);
    // A removal named by an id that the description never defines is written with depth 65535.
    EXPECT_EQ(dynamic_cast<TSWFRemoveObject2*>(reader.GetTagInfo(0)->TagObject)->Depth, 65535);
    EXPECT_EQ(dynamic_cast<TSWFRemoveObject2*>(reader.GetTagInfo(1)->TagObject)->Depth, 7);
    EXPECT_EQ(codes[35], 12);
    EXPECT_EQ(codes[36], 0);
}

TEST(FlashMovieXML, ExternalMovieOfUnknownTypeCountsItsFrames) {
    testsupport::TempDir dir;
    ForceDirectories(dir.File("parts"));
    TFlashMovie part(0, 0, 10, 10, 12, true);
    part.SetCompressed(false);
    part.ShowFrame(2);
    part.MakeData();
    part.SaveToFile(dir.File("parts/two.swf"));

    // The same count is expected with no Type, an unknown Type and "root": the two frames of
    // parts/two.swf plus the description's own Frame give 3.
    for (const char* type : {"", " Type=\"bogus\"", " Type=\"root\""}) {
        SCOPED_TRACE(type);
        TFlashMovie movie(0, 0, 10, 10, 12, true);
        ASSERT_TRUE(ReadDescription(movie, std::string("<Flash XMin=\"0\" YMin=\"0\" XMax=\"10\" YMax=\"10\" FPS=\"12\" Version=\"6\"><ExternalSWF File=\"parts/two.swf\"") + type +
                                               "/><Frame/></Flash>",
                                    dir.Path()));
        movie.MakeData();
        EXPECT_EQ(movie.FrameCount(), 3);
    }
}
