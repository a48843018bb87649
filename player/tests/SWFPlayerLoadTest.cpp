// Loading movies: files that are not readable movies fail with a reason and leave the player
// empty, below ready, and damaged movies (cut short, or with bytes changed anywhere) either load or fail,
// and whatever loads can be played and painted. JPEG images with shared encoding tables decode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/JPEG.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"
#include "rtl/ZLib.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsFilters.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFObjectsVideo.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsShapes.h"

using namespace playertest;

namespace {

using TBytesList = std::vector<uint8_t>;

// Loads the bytes; a movie that loads is played and painted. Returns whether it loaded.
bool LoadPlayAndPaint(const TBytesList& Bytes) {
    TMemoryStream stream;
    if (!Bytes.empty()) stream.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    stream.SetPosition(0);
    TSWFPlayer player;
    if (!player.LoadFromStream(stream)) {
        EXPECT_FALSE(player.Loaded());
        EXPECT_LT(player.ReadyState(), srsLoaded);
        EXPECT_FALSE(player.LoadErrorReason().empty());
        EXPECT_TRUE(player.LoadError().ends_with(player.LoadErrorReason())) << player.LoadError();
        return false;
    }
    EXPECT_EQ(player.LoadError(), "");
    EXPECT_EQ(player.LoadErrorReason(), "");
    player.GotoFrame(player.TotalFrames() - 1);
    player.GotoFrame(0);
    player.Play();
    player.Tick();
    player.Tick();
    TBitmap bitmap;
    player.Render(bitmap, 16, 12);
    EXPECT_EQ(bitmap.Width(), 16);
    return true;
}

// A small movie with a little of everything: solid, gradient and bitmap fills, a line, a sprite
// with its own frames, and actions with a loop and a function. With Effects also a filtered and
// blended placement, a button, an HTML edit text, a drawing script and a video frame.
void SaveMixedMovie(const std::string& FileName, bool Compressed, bool Effects = false) {
    auto movie = NewMovie(32, 24, 12, Effects ? 8 : 7);
    movie->SetCompressed(Compressed);
    TFlashShape* rect = movie->AddRectangle(2, 2, 20, 12);
    rect->SetSolidColor(MakeSWFRGB(200, 10, 10));
    rect->SetLineStyle(1, MakeSWFRGBA(0, 0, 0, 255));
    TFlashShape* ramp = movie->AddEllipse(10, 8, 30, 22);
    ramp->SetRadialGradient2(MakeSWFRGBA(255, 255, 0, 255), MakeSWFRGBA(0, 0, 255, 128), 50, 50);
    auto bitmap = std::make_unique<TSWFDefineBitsLossless2>();
    bitmap->CharacterID = 900;
    bitmap->BitmapFormat = 5;
    bitmap->BitmapWidth = 2;
    bitmap->BitmapHeight = 2;
    const uint8_t argb[] = {255, 255, 0, 0, 128, 0, 128, 0, 255, 0, 0, 255, 0, 0, 0, 0};
    bitmap->Data = ZCompressBytes(argb, sizeof argb);
    movie->InsertObject(std::move(bitmap));
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(rect, 1);
    sprite->ShowFrame();
    sprite->PlaceObjectAtDepth(1)->SetTranslate(3, 3);
    sprite->GetFrameActions().EmitStop();
    sprite->ShowFrame();
    movie->PlaceObject(sprite, 1);
    movie->PlaceObject(ramp, 2);
    if (Effects) {
        TFlashPlaceObject* blurred = movie->PlaceObject(rect, 3);
        blurred->SetBlendMode(3);
        auto& glow = static_cast<TSWFGlowFilter&>(*blurred->PlaceRecord().GetFilterList().AddFilter(filterGlow));
        glow.BlurX = glow.BlurY = 4;
        glow.Strength = 2;
        TFlashButton* button = movie->AddButton();
        button->GetButton().AddButtonRecord(rect->GetCharacterID()).ButtonState = bsUp | bsHitTest;
        movie->PlaceObject(button, 4);
        // A font of one square glyph for "a", and an HTML field that uses it.
        auto font = std::make_unique<TSWFDefineFont2>();
        font->FontID = 910;
        font->FontName = "Square";
        font->CodeTable = {u'a'};
        auto glyph = std::make_unique<TSWFGlyphShape>(true);
        auto move = std::make_unique<TSWFStyleChangeRecord>();
        move->StateMoveTo = true;
        move->DeltaY = -700;
        move->SetFillStyle1(1);
        glyph->Add(std::move(move));
        for (auto [dx, dy] : {std::pair{500, 0}, {0, 700}, {-500, 0}, {0, -700}}) {
            auto edge = std::make_unique<TSWFStraightEdgeRecord>();
            edge->DeltaX = dx;
            edge->DeltaY = dy;
            glyph->Add(std::move(edge));
        }
        glyph->Add(std::make_unique<TSWFEndShapeRecord>());
        font->GlyphShapeTable.Add(std::move(glyph));
        movie->InsertObject(std::move(font));
        auto edit = std::make_unique<TSWFDefineEditText>();
        edit->CharacterID = 911;
        edit->Bounds.SetRect(Rect(0, 0, 600, 400));
        edit->HasFont = true;
        edit->FontID = 910;
        edit->FontHeight = 200;
        edit->HTML = edit->WordWrap = edit->Multiline = edit->Border = edit->HasText = true;
        edit->InitialText = "<p align=\"center\"><b>a</b> <font color=\"#ff0000\" size=\"+2\">&#97;a</font></p>a a";
        movie->InsertObject(std::move(edit));
        auto placeEdit = std::make_unique<TSWFPlaceObject2>();
        placeEdit->SetCharacterID(911);
        placeEdit->Depth = 5;
        movie->InsertObject(std::move(placeEdit));
        auto stream = std::make_unique<TSWFDefineVideoStream>();
        stream->CharacterID = 901;
        stream->CodecId = 2;
        stream->Width = 8;
        stream->Height = 8;
        movie->InsertObject(std::move(stream));
        auto frame = std::make_unique<TSWFVideoFrame>();
        frame->StreamId = 901;
        frame->Data = {0x00, 0x00, 0x84, 0x00, 0x01, 0x02};
        movie->InsertObject(std::move(frame));
        auto video = std::make_unique<TSWFPlaceObject2>();
        video->SetCharacterID(901);
        video->Depth = 6;
        movie->InsertObject(std::move(video));
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(
            "_root.createEmptyMovieClip(\"d\", 7); d.beginFill(0xFF00); d.moveTo(1, 1); d.lineTo(9, 1); d.curveTo(9, 9, 1, 9);"
            "d.endFill(); d._rotation = 30; d._width = 12;"));
    }
    TFlashActionScript& s = movie->GetFrameActions();
    TSWFActionDefineFunction* f = s.EmitDefineFunction("twice", {"a"});
    s.EmitPush({"a"});
    s.EmitGetVariable();
    s.EmitPush({2});
    s.EmitMultiply();
    s.EmitReturn();
    s.EmitOffsetMarker(f->GetMarker(), false);
    s.EmitPush({"v", 21, 1, "twice"});
    s.EmitCallFunction();
    s.EmitSetVariable();
    movie->ShowFrame();
    movie->RemoveObject(2, nullptr);
    movie->ShowFrame();
    movie->MakeData();
    movie->SaveToFile(FileName);
}

}  // namespace

TEST(SWFPlayerLoad, AMovieWithAnEmptyFramePlaysAndShowsItsBackground) {
    // Version 6, frame rectangle of no bits, 12 fps, 1 frame; SetBackgroundColor red; DoAction
    // { Push "x" "1"; SetVariable }; ShowFrame; End.
    const TBytesList bytes = {'F', 'W', 'S', 6, 35, 0, 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00,
                              0x43, 0x02, 0xFF, 0x00, 0x00,
                              0x0B, 0x03, 0x96, 0x06, 0x00, 0x00, 'x', 0, 0x00, '1', 0, 0x1D, 0x00,
                              0x40, 0x00, 0x00, 0x00};
    ASSERT_EQ(bytes.size(), 35u);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    TSWFPlayer player;
    ASSERT_TRUE(player.LoadFromStream(stream)) << player.LoadError();
    EXPECT_EQ(player.StageWidth(), 0);
    EXPECT_EQ(player.GetVariable("x"), "1");
    player.Tick();
    TBitmap bitmap;
    player.Render(bitmap, 8, 6);
    EXPECT_EQ(PixelAt(bitmap, 4, 3), (TPixel{255, 0, 0}));
}

// Scripts read a timeline's number of frames from its header, also where its ShowFrame tags say
// otherwise; tags after the movie's last ShowFrame still play, once, as a frame past those.
TEST(SWFPlayerLoad, ScriptsReadTheFrameCountsTheHeadersState) {
    TBytesList body;
    const auto tag = [&](uint16_t Code, const TBytesList& Bytes) {
        const uint16_t head = uint16_t(Code << 6 | 0x3F);
        body.insert(body.end(), {uint8_t(head), uint8_t(head >> 8), uint8_t(Bytes.size()), uint8_t(Bytes.size() >> 8), 0, 0});
        body.insert(body.end(), Bytes.begin(), Bytes.end());
    };
    // Push "Name" "Clip"; GetVariable; Push "Property"; GetMember; SetVariable.
    const auto readInto = [](TBytesList& Out, const std::string& Name, const std::string& Clip, const std::string& Property) {
        const auto push = [&](const std::string& Text) {
            Out.insert(Out.end(), {0x96, uint8_t(Text.size() + 2), 0x00, 0x00});
            Out.insert(Out.end(), Text.begin(), Text.end());
            Out.push_back(0);
        };
        push(Name);
        push(Clip);
        Out.push_back(0x1C);
        push(Property);
        Out.insert(Out.end(), {0x4E, 0x1D});
    };
    tag(39, {1, 0, 0, 0, 0, 0});   // sprite 1: no frames, no tags
    tag(39, {2, 0, 2, 0, 0, 0});   // sprite 2: two frames stated, no ShowFrame
    tag(26, {0x22, 1, 0, 1, 0, 'a', 0});
    tag(26, {0x22, 2, 0, 2, 0, 'c', 0});
    TBytesList actions;
    for (const char* clip : {"a", "c"})
        for (const char* property : {"_totalframes", "_framesloaded", "_currentframe"})
            readInto(actions, std::string(clip) + property, clip, property);
    actions.push_back(0);
    tag(12, actions);
    tag(1, {});
    TBytesList trailing;
    readInto(trailing, "after", "_root", "_totalframes");
    trailing.push_back(0);
    tag(12, trailing);
    tag(0, {});
    const size_t length = 8 + 5 + body.size();
    TBytesList bytes = {'F', 'W', 'S', 6, uint8_t(length), uint8_t(length >> 8), 0, 0, 0x00, 0x00, 0x0C, 0x01, 0x00};
    bytes.insert(bytes.end(), body.begin(), body.end());
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    TSWFPlayer player;
    ASSERT_TRUE(player.LoadFromStream(stream)) << player.LoadError();
    const std::pair<const char*, const char*> expected[] = {
        {"a_totalframes", "0"}, {"a_framesloaded", "0"}, {"a_currentframe", "0"},
        {"c_totalframes", "2"}, {"c_framesloaded", "2"}, {"c_currentframe", "1"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(player.GetVariable(name), value) << name;
    player.Play();
    player.Tick();
    EXPECT_EQ(player.GetVariable("after"), "1");
}

TEST(SWFPlayerLoad, UnreadableFilesFailAndLeaveThePlayerEmpty) {
    struct Case {
        const char* Name;
        TBytesList Bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not-a-movie", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"header-cut", {'F', 'W', 'S', 7, 100}},
        {"compressed-garbage", {'C', 'W', 'S', 7, 100, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(LoadPlayAndPaint(c.Bytes));
    }

    // A player that held a movie is empty after a failed load, and paints white.
    testsupport::TempDir dir;
    auto movie = NewMovie(10, 10);
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "before-failed-load");
    ASSERT_TRUE(player->Loaded());
    EXPECT_EQ(player->ReadyState(), srsLoaded);
    const std::string missing = dir.File("missing.swf");
    EXPECT_FALSE(player->LoadFromFile(missing));
    EXPECT_NE(player->LoadError().find("missing.swf"), std::string::npos) << player->LoadError();
    EXPECT_FALSE(player->Loaded());
    EXPECT_EQ(player->ReadyState(), srsUninitialized);
    EXPECT_EQ(player->TotalFrames(), 0);
    TBitmap bitmap;
    player->Render(bitmap, 4, 3);
    EXPECT_EQ(PixelAt(bitmap, 3, 2), (TPixel{255, 255, 255}));
}

// Every cut length and every changed byte is a movie of its own to load, play and paint: the
// lengths and positions are dealt out to a few parts, so that the test processes share them.
constexpr size_t kDamageParts = 4;

class SWFPlayerLoadDamaged : public testing::TestWithParam<size_t> {};

TEST_P(SWFPlayerLoadDamaged, MoviesCutShortLoadOrFail) {
    testsupport::TempDir dir;
    for (int kind = 0; kind < 3; ++kind) {
        const bool compressed = kind == 1, effects = kind == 2;
        SCOPED_TRACE(kind);
        const std::string name = effects ? "mixed-effects.swf" : compressed ? "mixed-cws.swf" : "mixed-fws.swf";
        const std::string file = dir.File(name);
        SaveMixedMovie(file, compressed, effects);
        if (GetParam() == 0) testsupport::KeepArtifact(file, "player-" + name);
        const TBytesList bytes = testsupport::ReadFile(file);
        ASSERT_TRUE(LoadPlayAndPaint(bytes));
        int loaded = 0;
        for (size_t length = GetParam(); length < bytes.size(); length += kDamageParts)
            loaded += LoadPlayAndPaint(TBytesList(bytes.begin(), bytes.begin() + long(length)));
        // A cut after the header still gives a movie of the frames that are there.
        if (!compressed) {
            EXPECT_GT(loaded, 0);
        }
    }
}

TEST_P(SWFPlayerLoadDamaged, MoviesWithChangedBytesLoadOrFail) {
    testsupport::TempDir dir;
    for (bool effects : {false, true}) {
        const std::string file = dir.File(effects ? "mixed-effects.swf" : "mixed.swf");
        SaveMixedMovie(file, false, effects);
        const TBytesList bytes = testsupport::ReadFile(file);
        for (size_t i = 8 + GetParam(); i < bytes.size(); i += kDamageParts)
            for (uint8_t value : {uint8_t(bytes[i] ^ 0xFF), uint8_t(0x3F), uint8_t(bytes[i] ^ 0x01)}) {
                TBytesList damaged = bytes;
                damaged[i] = value;
                LoadPlayAndPaint(damaged);
                if (effects) break;   // the larger movie: one change per byte
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, SWFPlayerLoadDamaged, testing::Range(size_t(0), kDamageParts));

TEST(SWFPlayerLoad, JPEGWithSharedTablesDecodes) {
    // A JPEG split the way DefineBits keeps it: the quantisation and Huffman tables in the
    // movie's JPEGTables tag, the rest in the image tag.
    const TBytesList whole = RampJPEG();
    TMemoryStream data;
    data.WriteBuffer(whole.data(), int64_t(whole.size()));
    data.SetPosition(0);
    TJPEGImage check;
    check.LoadFromStream(data);
    TBitmap expected;
    expected.Assign(check.Bitmap());

    // Tables and image without a start or end of image of their own.
    const auto [tables, image] = SplitJPEG(whole, false);
    ASSERT_FALSE(tables.empty());

    testsupport::TempDir dir;
    auto movie = NewMovie(16, 8);
    auto tablesTag = std::make_unique<TSWFJPEGTables>();
    tablesTag->Data = tables;
    movie->InsertObject(std::move(tablesTag));
    auto bits = std::make_unique<TSWFDefineBits>();
    bits->CharacterID = 900;
    bits->Data = image;
    movie->InsertObject(std::move(bits));
    auto shape = std::make_unique<TSWFDefineShape>();
    shape->ShapeId = 901;
    shape->ShapeBounds.SetRect(Rect(0, 0, 320, 160));
    auto fill = std::make_unique<TSWFImageFill>();
    fill->FillType = fillClipBitmap;
    fill->BitmapID = 900;
    fill->Matrix.SetScale(20, 20);
    shape->FillStyles.Add(std::move(fill));
    auto move = std::make_unique<TSWFStyleChangeRecord>();
    move->StateMoveTo = true;
    move->SetFillStyle0(1);
    shape->Edges.Add(std::move(move));
    // Counter-clockwise, so that the fill lies left of the edges (fill style 0).
    for (auto [dx, dy] : {std::pair{0, 160}, {320, 0}, {0, -160}, {-320, 0}}) {
        auto edge = std::make_unique<TSWFStraightEdgeRecord>();
        edge->DeltaX = dx;
        edge->DeltaY = dy;
        shape->Edges.Add(std::move(edge));
    }
    shape->Edges.Add(std::make_unique<TSWFEndShapeRecord>());
    movie->InsertObject(std::move(shape));
    auto place = std::make_unique<TSWFPlaceObject2>();
    place->SetCharacterID(901);
    place->Depth = 1;
    movie->InsertObject(std::move(place));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "jpeg-tables");
    auto frame = RenderFrame(*player, 16, 8, dir, "jpeg-tables");
    EXPECT_TRUE(SamePixels(*frame, expected));
}
