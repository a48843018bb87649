#include "movie/FlashObjectsPlace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsEdges.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/tests/MovieTestObjects.h"
#include "rtl/SysUtils.h"
#include "swf/SWFXMLTools.h"
#include "testsupport/TestSupport.h"
#include "xml/XMLDoc.h"

namespace {

using namespace movietest;

// Bit fields packed most significant bit first and padded with zeros, as the format packs them;
// each entry is (value, width).
Bytes Bits(const std::vector<std::pair<int64_t, int>>& fields) {
    Bytes out;
    int used = 0;
    for (const auto& [value, width] : fields) {
        for (int bit = width - 1; bit >= 0; --bit) {
            if (used % 8 == 0) out.push_back(0);
            if ((uint64_t(value) >> bit) & 1) out.back() |= uint8_t(0x80 >> (used % 8));
            ++used;
        }
    }
    return out;
}

const Bytes kShowFrame = {0x40, 0x00};
const Bytes kEnd = {0x00, 0x00};

// A placeable character that writes one record: tag code 2 with its id as the body.
class TTestVisual : public TFlashVisualObject {
public:
    using TFlashVisualObject::TFlashVisualObject;
    void WriteToStream(TBitsEngine& BE) override {
        BE.WriteWord(uint16_t(2 << 6 | 2));
        BE.WriteWord(GetCharacterID());
    }
};

TTestVisual* AddVisual(TFlashMovie& movie) {
    return static_cast<TTestVisual*>(movie.AddObject(std::make_unique<TTestVisual>(), true));
}

// A sprite of the movie that writes the same one record as TTestVisual, so that the placement
// tests see only their own bytes.
class TTestSprite : public TFlashSprite {
public:
    using TFlashSprite::TFlashSprite;
    void WriteToStream(TBitsEngine& BE) override {
        BE.WriteWord(uint16_t(2 << 6 | 2));
        BE.WriteWord(GetCharacterID());
    }
};

TFlashVisualObject* AddSpriteStandIn(TFlashMovie& movie) {
    auto* sprite = static_cast<TTestSprite*>(movie.AddObject(std::make_unique<TTestSprite>(), true));
    movie.GetSpriteList().Add(sprite);
    return sprite;
}

// PlaceObject2 or PlaceObject3, decided at write time; the version the placement needs follows.
TEST(FlashPlaceObject, RecordChoiceAndVersion) {
    struct Case {
        std::string name;
        std::function<void(TFlashPlaceObject&)> build;
        Bytes body;
        uint16_t code;
        uint8_t version;
    };
    // MATRIX with scale 2 and 0.5 (19-bit fields) and no rotation or translation.
    const Bytes scaleMatrix = Bits({{1, 1}, {19, 5}, {0x20000, 19}, {0x8000, 19}, {0, 1}, {0, 5}});
    const std::vector<Case> cases = {
        {"scale only", [](TFlashPlaceObject& p) { p.SetScale(2, 0.5f); },
         Bytes{0x06, 0x01, 0x00, 0x01, 0x00} + scaleMatrix, 26, 3},
        {"blend mode 1 is the normal mode", [](TFlashPlaceObject& p) { p.SetBlendMode(1); },
         {0x02, 0x01, 0x00, 0x01, 0x00}, 26, 3},
        {"blend mode 2", [](TFlashPlaceObject& p) { p.SetBlendMode(2); },
         {0x02, 0x02, 0x01, 0x00, 0x01, 0x00, 0x02}, 70, 8},
        {"blend mode set back to 1 after 2", [](TFlashPlaceObject& p) {
             p.SetBlendMode(2);
             p.SetBlendMode(1);
         },
         {0x02, 0x01, 0x00, 0x01, 0x00}, 26, 3},
        {"bitmap caching", [](TFlashPlaceObject& p) { p.PlaceRecord().PlaceFlagHasCacheAsBitmap = true; },
         {0x02, 0x04, 0x01, 0x00, 0x01, 0x00, 0x01}, 70, 8},
        {"a class name needs PlaceObject3", [](TFlashPlaceObject& p) { p.PlaceRecord().SetClassName("C"); },
         {0x02, 0x08, 0x01, 0x00, 'C', 0x00, 0x01, 0x00}, 70, 9},
        {"name, ratio and clip depth", [](TFlashPlaceObject& p) {
             p.SetName("a");
             p.SetRatio(7);
             p.SetClipDepth(9);
         },
         {0x72, 0x01, 0x00, 0x01, 0x00, 0x07, 0x00, 'a', 0x00, 0x09, 0x00}, 26, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestMovie movie;
        TFlashPlaceObject* place = movie.PlaceObject(AddVisual(movie), 1);
        c.build(*place);
        EXPECT_EQ(place->MinVersion(), c.version);
        EXPECT_EQ(Written(*place), Header(c.code, c.body.size()) + c.body);
    }

    // Filters: PlaceObject3 with the filter-list bit and the filters after the clip depth.
    TTestMovie movie;
    TFlashPlaceObject* filtered = movie.PlaceObject(AddVisual(movie), 1);
    filtered->PlaceRecord().GetFilterList().AddFilter(1);
    EXPECT_EQ(filtered->MinVersion(), 8);
    const Bytes record = Written(*filtered);
    ASSERT_GE(record.size(), 9u);
    EXPECT_EQ((record[0] | record[1] << 8) >> 6, 70);
    EXPECT_EQ(Bytes(record.begin() + 2, record.begin() + 9), (Bytes{0x02, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01}));
}

// A placement modifying a depth: translating it by (0, 0) still writes a matrix because it moves.
TEST(FlashPlaceObject, MoveAtDepth) {
    TTestMovie movie;
    TFlashPlaceObject* place = movie.PlaceObject(5);
    EXPECT_EQ(place->PlacedObject(), nullptr);
    EXPECT_EQ(place->GetCharacterID(), 0);
    place->SetMove(true);
    place->SetTranslate(0, 0);
    EXPECT_EQ(Written(*place), (Bytes{0x84, 0x06, 0x05, 0x05, 0x00, 0x00}));
}

TEST(FlashPlaceObject, TranslateScaleRotate) {
    TTestMovie pixels;   // 20 twips per unit
    TFlashMovie twips(0, 0, 100, 100, 12, false);
    TTestVisual* visual = AddVisual(pixels);

    TFlashPlaceObject* place = pixels.PlaceObject(visual, 1);
    place->SetTranslate(0, 0);
    EXPECT_FALSE(place->PlaceRecord().PlaceFlagHasMatrix) << "no identity matrix";
    place->SetTranslate(3, 4);
    EXPECT_EQ(place->PlaceRecord().GetMatrix().TranslateX, 60);
    EXPECT_EQ(place->PlaceRecord().GetMatrix().TranslateY, 80);
    place->SetTranslate(0, 0);   // a matrix exists now, so (0, 0) is applied
    EXPECT_EQ(place->PlaceRecord().GetMatrix().TranslateX, 0);
    EXPECT_EQ(place->PlaceRecord().GetMatrix().TranslateY, 0);

    TFlashPlaceObject* scaled = pixels.PlaceObject(visual, 2);
    scaled->SetScale(1, 1);
    scaled->SetTranslate(0, 0);
    EXPECT_TRUE(scaled->PlaceRecord().PlaceFlagHasMatrix);

    TFlashPlaceObject* inTwips = twips.PlaceObject(nullptr, 1);
    inTwips->SetTranslate(3, 4);
    EXPECT_EQ(inTwips->PlaceRecord().GetMatrix().TranslateX, 3);
    EXPECT_EQ(inTwips->PlaceRecord().GetMatrix().TranslateY, 4);

    // One axis in the placed object's units: an object in twips of its own takes the value as
    // it stands; without a placed object the movie's units count.
    visual->OwnUnits = true;
    TFlashPlaceObject* axes = pixels.PlaceObject(visual, 3);
    axes->SetTranslateX(7);
    axes->SetTranslateY(-8);
    EXPECT_EQ(axes->PlaceRecord().GetMatrix().TranslateX, 7);
    EXPECT_EQ(axes->PlaceRecord().GetMatrix().TranslateY, -8);
    TFlashPlaceObject* bare = pixels.PlaceObject(4);
    bare->SetTranslateX(7);
    bare->SetTranslateY(-8);
    EXPECT_EQ(bare->PlaceRecord().GetMatrix().TranslateX, 140);
    EXPECT_EQ(bare->PlaceRecord().GetMatrix().TranslateY, -160);

    // Far beyond what a MATRIX holds: kept at the largest translation the field can write.
    bare->SetTranslate(200000000, -200000000);
    EXPECT_EQ(bare->PlaceRecord().GetMatrix().TranslateX, (1 << 30) - 1);
    EXPECT_EQ(bare->PlaceRecord().GetMatrix().TranslateY, -((1 << 30) - 1));

    // A rotation turns the scale already set: (x, y) -> (y, -2x) after scale (2, 1) and 90 degrees.
    TFlashPlaceObject* turned = pixels.PlaceObject(visual, 5);
    turned->SetScale(2, 1);
    turned->SetRotate(90);
    const TSWFMatrix& m = turned->PlaceRecord().GetMatrix();
    EXPECT_TRUE(m.HasScale && m.HasSkew);
    EXPECT_NEAR(m.GetScaleX(), 0, 1e-4);
    EXPECT_NEAR(m.GetScaleY(), 0, 1e-4);
    EXPECT_NEAR(m.GetSkewX(), 1, 1e-4);
    EXPECT_NEAR(m.GetSkewY(), -2, 1e-4);
}

// The click-through sprite: its Release handler makes the placement a PlaceObject2 with clip
// actions, which needs version 5; the event flags are 16 bits wide below version 6, 32 from 6.
TEST(FlashPlaceObject, ReleaseHandlerThroughTheMovie) {
    TTestMovie movie;
    movie.SetVersion(3);
    TFlashVisualObject* sprite = AddSpriteStandIn(movie);
    TFlashPlaceObject* place = movie.PlaceObject(sprite, 1);
    TFlashActionScript* release = place->GetReleaseActions();
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(place->GetReleaseActions(), release);
    release->EmitGetUrl("u", "t");
    ASSERT_EQ(place->PlaceRecord().ClipActions()->Count(), 1);
    TSWFClipActionRecord* record = place->PlaceRecord().ClipActions()->GetRecord(0);
    EXPECT_EQ(record->Events, ClipEventBit(ceRelease));
    EXPECT_EQ(&release->Actions(), record);
    EXPECT_EQ(place->MinVersion(), 5);
    movie.ShowFrame();

    const Bytes getUrl = {0x83, 0x04, 0x00, 'u', 0x00, 't', 0x00};
    const Bytes v5 = Bytes{0x82, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08,   // flags, depth, id, AllEvents
                           0x00, 0x08, 0x08, 0x00, 0x00, 0x00} +                    // Release, size
                     getUrl + Bytes{0x00, 0x00, 0x00};                              // end byte, end flags
    movie.MakeData();
    EXPECT_EQ(movie.Version(), 5);
    EXPECT_EQ(BodyOf(movie), CharacterRecord(1) + Header(26, v5.size()) + v5 + kShowFrame + kEnd);

    movie.SetVersion(6);
    const Bytes v6 = Bytes{0x82, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
                           0x00, 0x08, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00} +
                     getUrl + Bytes{0x00, 0x00, 0x00, 0x00, 0x00};
    movie.MakeData();
    EXPECT_EQ(BodyOf(movie), CharacterRecord(1) + Header(26, v6.size()) + v6 + kShowFrame + kEnd);

    testsupport::TempDir dir;
    movie.SaveToFile(dir.File("release.swf"));
    testsupport::KeepArtifact(dir.File("release.swf"), "builder-release.swf");
}

// A later object that raises the file's version also widens the flags of an earlier placement, so
// that they match the version in the header.
TEST(FlashPlaceObject, ClipEventFlagsFollowTheFilesVersion) {
    TTestMovie movie;
    TFlashPlaceObject* place = movie.PlaceObject(AddSpriteStandIn(movie), 1);
    place->GetReleaseActions()->EmitStop();
    movie.AddObject(std::make_unique<TTestCharacter>(nullptr, 7), true);
    movie.MakeData();
    EXPECT_EQ(movie.Version(), 7);
    EXPECT_EQ(place->PlaceRecord().SWFVersion, 7);
    const Bytes body = BodyOf(movie);
    // After the character's record, the header and the flags: depth, id, reserved, AllEvents.
    const Bytes allEvents32 = {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
    ASSERT_GT(body.size(), 6 + allEvents32.size());
    EXPECT_EQ(Bytes(body.begin() + 7, body.begin() + 7 + long(allEvents32.size())), allEvents32);
}

// Key presses (and Construct, DragOut) exist from version 6 only: 16-bit flags would drop the
// event and leave its key code byte in front of the actions.
TEST(FlashPlaceObject, KeyPressHandlerNeedsVersion6) {
    TTestMovie movie;
    TFlashPlaceObject* place = movie.PlaceObject(AddSpriteStandIn(movie), 1);
    place->AddClipActionRecord(ClipEventBit(ceLoad))->GetActions().Add(std::make_unique<TSWFActionStop>());
    EXPECT_EQ(place->MinVersion(), 5);
    place->AddClipActionRecord(0)->SetKeyCode(13);
    EXPECT_EQ(place->MinVersion(), 6);
    movie.MakeData();
    EXPECT_EQ(movie.Version(), 6);
    EXPECT_EQ(place->PlaceRecord().SWFVersion, 6);
}

TEST(FlashPlaceObject, FindingClipActionRecords) {
    TTestMovie movie;
    TFlashPlaceObject* place = movie.PlaceObject(AddSpriteStandIn(movie), 1);
    EXPECT_EQ(place->FindClipActionRecord(cePress, false), nullptr);
    EXPECT_EQ(place->PlaceRecord().ClipActions(), nullptr);
    TSWFClipActionRecord* both = place->AddClipActionRecord(ClipEventBit(ceRelease) | ClipEventBit(cePress));
    EXPECT_TRUE(place->PlaceRecord().PlaceFlagHasClipActions);
    EXPECT_EQ(place->FindClipActionRecord(cePress, false), both);
    EXPECT_EQ(place->FindClipActionRecord(ceLoad, false), nullptr);
    TSWFClipActionRecord* load = place->FindClipActionRecord(ceLoad, true);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->Events, ClipEventBit(ceLoad));
    EXPECT_EQ(place->PlaceRecord().ClipActions()->AllEvents,
              ClipEventBit(ceRelease) | ClipEventBit(cePress) | ClipEventBit(ceLoad));
    EXPECT_EQ(place->GetReleaseActions()->Actions().Count(), 0);
    EXPECT_EQ(&place->GetReleaseActions()->Actions(), both);

    // Anything but a sprite has no clip events.
    TFlashPlaceObject* shape = movie.PlaceObject(AddVisual(movie), 2);
    EXPECT_EQ(shape->FindClipActionRecord(ceRelease, true), nullptr);
    EXPECT_EQ(shape->GetReleaseActions(), nullptr);
    EXPECT_EQ(shape->PlaceRecord().ClipActions(), nullptr);
}

// A copy takes the record, the placed object and the clip-event actions; writing it gives the
// same bytes.
TEST(FlashPlaceObject, Assign) {
    TTestMovie movie;
    TFlashVisualObject* sprite = AddSpriteStandIn(movie);
    TFlashPlaceObject* place = movie.PlaceObject(sprite, 4);
    place->SetScale(2, 2);
    place->SetBlendMode(3);
    place->GetReleaseActions()->EmitStop();

    TFlashPlaceObject copy(nullptr, 0, sprite);
    copy.Assign(*place);
    EXPECT_EQ(copy.Owner(), &movie);
    EXPECT_EQ(copy.PlacedObject(), sprite);
    EXPECT_EQ(copy.GetDepth(), 4);
    EXPECT_EQ(Written(copy), Written(*place));
    ASSERT_EQ(copy.PlaceRecord().ClipActions()->Count(), 1);
    EXPECT_NE(copy.PlaceRecord().ClipActions()->GetRecord(0), place->PlaceRecord().ClipActions()->GetRecord(0));
}

// The movie's placements take no id, go to the insertion point and raise MaxDepth; with the real
// placement a movie without ShowFrame still gets its one frame.
TEST(FlashPlaceObject, MoviePlacements) {
    TTestMovie movie;
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    movie.PlaceObject(shape, 7);
    movie.PlaceObject(3);
    EXPECT_EQ(movie.MaxDepth(), 7);
    EXPECT_EQ(movie.CurrentID(), 2);
    movie.InsertMode = TFlashMovie::imAtIndex;
    movie.InsertIndex = 1;
    TFlashPlaceObject* inserted = movie.PlaceObject(shape, 2);
    EXPECT_EQ(movie.GetObjectList()[1], inserted);
    EXPECT_EQ(movie.MaxDepth(), 7);

    TTestMovie single;
    single.PlaceObject(AddVisual(single), 1);
    single.MakeData();
    EXPECT_EQ(BodyOf(single), (CharacterRecord(1) + Bytes{0x85, 0x06, 0x02, 0x01, 0x00, 0x01, 0x00} + kShowFrame + kEnd));
    EXPECT_EQ(single.FrameCount(), 1);

    // A labelled frame with real frame actions: label, DoAction, ShowFrame.
    TTestMovie labelled;
    labelled.FrameLabel = "a";
    labelled.GetFrameActions().EmitStop();
    labelled.ShowFrame();
    labelled.MakeData();
    EXPECT_EQ(BodyOf(labelled), (Bytes{0xC2, 0x0A, 'a', 0x00} + kDoActionStop + kShowFrame + kEnd));
}

// The element's coordinates are pixels in a pixel-unit movie; a registered "IDStr" gives the
// character id and records the depth in the name's entry.
TEST(FlashPlaceObject, ReadFromXML) {
    TTestMovie movie;
    movie.BeginNamedIDs();
    movie.GetNamedIDs()->AddObject("pic", IntToObject(4));
    TXMLDocument doc;
    doc.LoadFromXML(R"(<Place Depth="3" IDStr="PIC" Name="n"><Matrix X="2" Y="5"/></Place>)");
    TXMLReadWriteSettings settings;

    TFlashPlaceObject* place = movie.PlaceObject(0);
    place->ReadFromXML(doc.DocumentElement(), settings);
    EXPECT_EQ(XMLUnitScale, 1);
    EXPECT_EQ(place->GetDepth(), 3);
    EXPECT_EQ(place->GetCharacterID(), 4);
    EXPECT_EQ(place->GetName(), "n");
    EXPECT_EQ(place->PlaceRecord().GetMatrix().TranslateX, 40);
    EXPECT_EQ(place->PlaceRecord().GetMatrix().TranslateY, 100);
    EXPECT_EQ(ObjectToInt(movie.GetNamedIDs()->Objects(0)), (3 << 16) | 4);
    EXPECT_EQ(movie.FindNamedID("pic"), 4);

    // Placing a second time (placement mode 2) leaves attributes and names alone.
    settings.PlacementMode = 2;
    TFlashPlaceObject* again = movie.PlaceObject(9);
    again->ReadFromXML(doc.DocumentElement(), settings);
    EXPECT_EQ(again->GetDepth(), 9);
    EXPECT_EQ(again->GetCharacterID(), 0);
    EXPECT_EQ(ObjectToInt(movie.GetNamedIDs()->Objects(0)), (3 << 16) | 4);

    // A failed read puts the unit scale back.
    TXMLDocument bad;
    bad.LoadFromXML(R"(<Place IDStr="pic"/>)");
    settings.PlacementMode = 0;
    EXPECT_ANY_THROW(movie.PlaceObject(1)->ReadFromXML(bad.DocumentElement(), settings));
    EXPECT_EQ(XMLUnitScale, 1);
}

// ---------------------------------------------------------------------------------------------
// Compiling clip events

// A compiler stand-in: one Load handler holding a Stop; "bad" fails after that handler.
class TClipCompileContext : public TBaseCompileContext {
public:
    using TBaseCompileContext::TBaseCompileContext;
    void AddClassPath(const std::string&) override {}
    void AddIncludePath(const std::string&) override {}
    void CompileActions(TStream&, TFlashActionScript&) override {}
    void CompileButtonActions(TStream&, TFlashButton&) override {}
    void CompileClipActions(TStream& Source, TFlashPlaceObject& Place) override {
        std::string text(size_t(Source.Size() - Source.Position()), '\0');
        Source.ReadBuffer(text.data(), int64_t(text.size()));
        TFlashActionScript handler(&Movie(), &Place.AddClipActionRecord(ClipEventBit(ceLoad))->GetActions());
        handler.EmitStop();
        if (text == "bad") throw EActionCompileError("Parse Error in line: 2 pos: 1");
    }
};

TEST(FlashPlaceObject, CompileClipActions) {
    TTestMovie movie;
    TFlashPlaceObject* place = movie.PlaceObject(AddSpriteStandIn(movie), 1);

    // No compiler in the program.
    ASSERT_EQ(CompileContextClass, nullptr);
    EXPECT_FALSE(place->CompileClipActionsFromText("onClipEvent(load){stop();}"));
    EXPECT_EQ(TextOf(movie.GetErrorStream()), SNoActionCompiler);
    EXPECT_EQ(place->PlaceRecord().ClipActions(), nullptr);

    const TCompileContextClass saved = CompileContextClass;
    CompileContextClass = [](TFlashMovie& Movie) -> std::unique_ptr<TBaseCompileContext> {
        return std::make_unique<TClipCompileContext>(Movie);
    };
    TTestMovie compiling;
    TFlashPlaceObject* target = compiling.PlaceObject(AddSpriteStandIn(compiling), 1);
    TStringStream source("onClipEvent(load){stop();}");
    source.SetPosition(source.Size());
    EXPECT_TRUE(target->CompileClipActions(source));
    EXPECT_TRUE(target->PlaceRecord().PlaceFlagHasClipActions);
    EXPECT_FALSE(target->CompileClipActionsFromText("bad"));
    EXPECT_EQ(TextOf(compiling.GetErrorStream()), "Parse Error in line: 2 pos: 1");
    // What the compiler appended before failing stays.
    EXPECT_EQ(target->PlaceRecord().ClipActions()->Count(), 2);
    testsupport::TempDir dir;
    EXPECT_THROW(target->CompileClipActionsFromFile(dir.File("none.as")), EFOpenError);
    CompileContextClass = saved;
}

}  // namespace
