/*
 * Tests for embedding a saved movie into a host movie with AddExternalMovieFromStream. Each test
 * builds a source movie, saves it to a stream, and adds it to a fresh host in one of four modes,
 * with or without renumbering. The host is then written and parsed back, and the tests check the
 * tags that come out: their order, frame counts, character ids, font names and nested sprite tags.
 * Saved, ReadBack, TagCodes and TagsOf are shared by all tests. ReadBack calls MakeData on every
 * call, so the tests that read the same host twice also check that writing can be repeated.
 */
#include "movie/FlashObjectsExternal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFStreamReader.h"

namespace {

using Codes = std::vector<uint16_t>;

// These are tag codes as TagCodes reports them, and the expected tag lists in the tests are built
// from them.
constexpr uint16_t kShape = 22, kShow = 1, kEnd = 0, kPlace2 = 26, kSprite = 39;

// The movie's file after MakeData.
std::unique_ptr<TMemoryStream> Saved(TFlashMovie& movie) {
    // MakeData runs before every save, so each ReadBack writes the movie again rather than reusing
    // earlier output.
    movie.MakeData();
    auto stream = std::make_unique<TMemoryStream>();
    movie.SaveToStream(*stream);
    return stream;
}

std::unique_ptr<TSWFStreamReader> ReadBack(TFlashMovie& movie) {
    auto stream = Saved(movie);
    auto reader = std::make_unique<TSWFStreamReader>(*stream);
    reader->ParseTags(true, true);
    return reader;
}

Codes TagCodes(const TSWFStreamReader& reader) {
    Codes codes;
    // This gives one code per parsed tag, in file order, with the closing End included, as the
    // expected lists show.
    for (const TSWFTagInfo* info : reader.Tags) codes.push_back(info->TagCode);
    return codes;
}

template <typename T>
std::vector<T*> TagsOf(const TSWFStreamReader& reader) {
    std::vector<T*> found;
    for (const TSWFTagInfo* info : reader.Tags)
        if (auto* tag = dynamic_cast<T*>(info->TagObject)) found.push_back(tag);
    return found;
}

// A movie holding Shapes rectangles, placements of the last and the first one, two frames, and
// the file-level tags that must never reach a host.
std::unique_ptr<TMemoryStream> EmbeddedMovie(int Shapes = 1) {
    TFlashMovie movie(0, 0, 100, 50, 12, true);
    movie.GetBackgroundColor().SetRGB(MakeSWFRGB(1, 2, 3));
    movie.UseFileAttributes = true;
    movie.GetFileAttributes().HasMetadata = true;
    movie.MetadataText = "<rdf/>";
    movie.Protect = true;
    std::vector<TFlashShape*> shapes;
    // Widths of 10 + i keep every rectangle distinct.
    for (int i = 0; i < Shapes; ++i) shapes.push_back(movie.AddRectangle(0, 0, 10 + i, 10));
    // The last shape is placed first and, when there are two or more, the first shape goes at
    // depth 2. The renumbering test can then tell which id each placement names.
    movie.PlaceObject(shapes.back(), 1);
    if (Shapes > 1) movie.PlaceObject(shapes.front(), 2);
    // Two frames are written, which is the embedded frame count the root and sprite cases count
    // on.
    movie.ShowFrame(2);
    return Saved(movie);
}

// Root mode keeps the embedded placements and both frames, giving three with the host's own.
// Resource mode keeps only the definition. No-frame root drops the embedded frames but keeps the
// placement. Sprite mode writes a DefineSprite in their place.
TEST(FlashExternalMovie, EachModeWritesItsShareOfTheEmbeddedMovie) {
    struct Case {
        uint8_t mode;
        Codes host;         // the host's tags when it shows one frame of its own afterwards
        uint16_t frames;
    } cases[] = {
        {TFlashExternalMovie::emRoot, {kShape, kPlace2, kShow, kShow, kShow, kEnd}, 3},
        {TFlashExternalMovie::emResource, {kShape, kShow, kEnd}, 1},
        {TFlashExternalMovie::emNoFrameRoot, {kShape, kPlace2, kShow, kEnd}, 1},
        {TFlashExternalMovie::emSprite, {kShape, kSprite, kShow, kEnd}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto embedded = EmbeddedMovie();
        TFlashMovie host(0, 0, 200, 100, 12, true);
        TFlashExternalMovie* external = host.AddExternalMovieFromStream(*embedded, c.mode, true);
        embedded.reset();   // the reader keeps its own copy
        host.ShowFrame();
        auto reader = ReadBack(host);
        // SetBackgroundColor, FileAttributes, Metadata, Protect and the embedded End stay out.
        EXPECT_EQ(TagCodes(*reader), c.host);
        EXPECT_EQ(reader->FrameCount(), c.frames);
        // Only sprite mode creates a sprite object.
        EXPECT_EQ(external->Sprite() != nullptr, c.mode == TFlashExternalMovie::emSprite);
    }
}

TEST(FlashExternalMovie, SpriteModeWrapsTheTimelineAfterTheDefinitions) {
    auto embedded = EmbeddedMovie();
    TFlashMovie host(0, 0, 200, 100, 12, true);
    TFlashExternalMovie* external = host.AddExternalMovieFromStream(*embedded, TFlashExternalMovie::emSprite, true);
    ASSERT_NE(external->Sprite(), nullptr);
    // The wrapping sprite is the last entry in the host's sprite list, and its DefineSprite is
    // written after the embedded shape it places.
    EXPECT_EQ(host.GetSpriteList().Last(), external->Sprite());
    host.PlaceObject(external->Sprite(), 1);
    host.ShowFrame();
    auto reader = ReadBack(host);
    ASSERT_EQ(TagCodes(*reader), (Codes{kShape, kSprite, kPlace2, kShow, kEnd}));
    auto* sprite = TagsOf<TSWFDefineSprite>(*reader).at(0);
    EXPECT_EQ(sprite->SpriteId, external->GetCharacterID());
    EXPECT_EQ(sprite->FrameCount, 2);
    Codes nested;
    for (TBasedSWFObject* object : sprite->ControlTags) nested.push_back(static_cast<TSWFObject*>(object)->TagID);
    // The nested timeline is the embedded placement, its two frames and an End.
    EXPECT_EQ(nested, (Codes{kPlace2, kShow, kShow, kEnd}));
    // The host places the wrapping sprite.
    EXPECT_EQ(TagsOf<TSWFPlaceObject2>(*reader).back()->CharacterID, external->GetCharacterID());

    // Writing again rebuilds the sprite instead of adding to it.
    auto again = ReadBack(host);
    // The second MakeData must yield the same two frames and four control tags, not an appended
    // copy.
    EXPECT_EQ(TagsOf<TSWFDefineSprite>(*again).at(0)->FrameCount, 2);
    EXPECT_EQ(TagsOf<TSWFDefineSprite>(*again).at(0)->ControlTags.Count(), 4);
}

TEST(FlashExternalMovie, RenumbersTheEmbeddedCharactersAboveTheHostsIds) {
    // Five characters embedded in sprite mode while the host's next id is 10.
    auto embedded = EmbeddedMovie(5);
    TFlashMovie host(0, 0, 200, 100, 12, true);
    for (int i = 0; i < 9; ++i) host.AddRectangle(0, 0, 5, 5);
    // Nine host rectangles use ids 1 to 9, so the next id is 10.
    ASSERT_EQ(host.CurrentID(), 10);
    TFlashExternalMovie* external = host.AddExternalMovieFromStream(*embedded, TFlashExternalMovie::emSprite, true);
    // The external movie and its sprite share id 10, the first free id in the host.
    EXPECT_EQ(external->GetCharacterID(), 10);
    EXPECT_EQ(external->Sprite()->GetCharacterID(), 10);
    EXPECT_EQ(external->CountCharacters(), 5);
    // The host counter is at 17 after embedding, and the next rectangle takes it.
    EXPECT_EQ(host.CurrentID(), 17);
    EXPECT_EQ(host.AddRectangle(0, 0, 5, 5)->GetCharacterID(), 17);

    auto reader = ReadBack(host);
    std::vector<uint16_t> ids;
    for (TSWFDefineShape* shape : TagsOf<TSWFDefineShape>(*reader)) ids.push_back(shape->ShapeId);
    // The host's own shapes are 1 to 9 and the embedded ones are 11 to 15. Id 10 is the sprite and
    // 17 is the rectangle added afterwards.
    EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 17}));
    // The placements inside the sprite follow their characters.
    auto* sprite = TagsOf<TSWFDefineSprite>(*reader).at(0);
    EXPECT_EQ(sprite->SpriteId, 10);
    std::vector<uint16_t> placed;
    for (TBasedSWFObject* object : sprite->ControlTags)
        if (auto* place = dynamic_cast<TSWFPlaceObject2*>(object)) placed.push_back(place->CharacterID);
    // The last shape (5) is placed first and the first shape (1) second. They come out as 15 and
    // 11, so each embedded id moved up by 10 here.
    EXPECT_EQ(placed, (std::vector<uint16_t>{15, 11}));

    // Without renumbering the ids stay, and the host still moves past them in root mode.
    auto plain = EmbeddedMovie(2);
    TFlashMovie other(0, 0, 200, 100, 12, true);
    TFlashExternalMovie* kept = other.AddExternalMovieFromStream(*plain, TFlashExternalMovie::emRoot, false);
    EXPECT_EQ(kept->GetCharacterID(), 1);
    // The two ids kept are 1 and 2, yet the host counter moves on to 4, so later host characters
    // cannot collide with them.
    EXPECT_EQ(other.CurrentID(), 4);
    std::vector<uint16_t> keptIds;
    auto otherReader = ReadBack(other);
    for (TSWFDefineShape* shape : TagsOf<TSWFDefineShape>(*otherReader)) keptIds.push_back(shape->ShapeId);
    EXPECT_EQ(keptIds, (std::vector<uint16_t>{1, 2}));
}

TEST(FlashExternalMovie, CountsDefinitionsAndImportedAssets) {
    TFlashMovie source(0, 0, 100, 50, 12, true);
    for (int i = 0; i < 3; ++i) source.AddRectangle(0, 0, 10, 10);
    source.AddSprite();
    auto import = std::make_unique<TSWFImportAssets>();
    import->URL = "lib.swf";
    import->AddAsset("a", 40);
    import->AddAsset("b", 41);
    source.GetObjectList().Add(std::move(import));
    source.GetObjectList().Add(std::make_unique<TSWFExportAssets>());   // not a definition
    auto stream = Saved(source);

    TFlashMovie host(0, 0, 200, 100, 12, true);
    TFlashExternalMovie* external = host.AddExternalMovieFromStream(*stream, TFlashExternalMovie::emResource, false);
    // Six comes from three shapes, one sprite and the two imported assets. The ExportAssets tag
    // adds nothing.
    EXPECT_EQ(external->CountCharacters(), 6);
    EXPECT_EQ(host.CurrentID(), 1 + 6 + 1);
}

// A movie with a DefineFont2 "Arial" with one glyph, a DefineFont2 "Empty" without glyphs, a
// DefineFont with a DefineFontInfo "Courier", and an HTML edit text naming Arial twice.
std::unique_ptr<TMemoryStream> FontMovie() {
    TFlashMovie movie(0, 0, 100, 50, 12, true);
    movie.SetVersion(6);
    auto font2 = std::make_unique<TSWFDefineFont2>();
    font2->FontID = 1;
    font2->FontName = "Arial";
    font2->GlyphShapeTable.Add(std::make_unique<TSWFGlyphShape>());
    font2->CodeTable = {65};
    movie.GetObjectList().Add(std::move(font2));
    auto empty = std::make_unique<TSWFDefineFont2>();
    empty->FontID = 2;
    empty->FontName = "Empty";
    movie.GetObjectList().Add(std::move(empty));
    auto font = std::make_unique<TSWFDefineFont>();
    font->FontID = 3;
    font->GlyphShapeTable.Add(std::make_unique<TSWFGlyphShape>());
    movie.GetObjectList().Add(std::move(font));
    auto info = std::make_unique<TSWFDefineFontInfo>();
    info->FontID = 3;
    info->FontName = "Courier";
    info->CodeTable = {66};
    movie.GetObjectList().Add(std::move(info));
    auto edit = std::make_unique<TSWFDefineEditText>();
    edit->CharacterID = 4;
    edit->HTML = true;
    edit->HasText = true;
    edit->InitialText = "<p><font FACE=\"Arial\">a</font><font face='Arial' size='9'>b</font></p>";
    movie.GetObjectList().Add(std::move(edit));
    return Saved(movie);
}

TEST(FlashExternalMovie, RenamesEmbeddedFontsOnceWithARandomPrefix) {
    auto source = FontMovie();
    TFlashMovie host(0, 0, 200, 100, 12, true);
    host.AddExternalMovieFromStream(*source, TFlashExternalMovie::emResource, true);

    // The test seeds, draws the prefix, then reseeds. The write's own draw therefore repeats that
    // prefix, and the expectation holds only if the write takes one Random(65535) first.
    for (uint32_t seed : {7u, 12345u}) {
        SCOPED_TRACE(seed);
        RandSeed(seed);
        const std::string prefix = IntToStr(Random(65535));
        RandSeed(seed);
        // Every write starts from the names of the embedded file.
        auto reader = ReadBack(host);
        auto fonts2 = TagsOf<TSWFDefineFont2>(*reader);
        ASSERT_EQ(fonts2.size(), 2u);
        EXPECT_EQ(fonts2[0]->FontName, prefix + "Arial");
        EXPECT_EQ(fonts2[1]->FontName, "Empty");   // no glyphs: nothing to clash with
        EXPECT_EQ(TagsOf<TSWFDefineFontInfo>(*reader).at(0)->FontName, prefix + "Courier");
        // Both faces in the edit text are prefixed, whether in double or single quotes and
        // whatever the case of FACE.
        EXPECT_EQ(TagsOf<TSWFDefineEditText>(*reader).at(0)->InitialText,
                  "<p><font FACE=\"" + prefix + "Arial\">a</font><font face='" + prefix +
                      "Arial' size='9'>b</font></p>");
    }
}

TEST(FlashExternalMovie, KeepsFontNamesWhenRenamingIsOff) {
    auto source = FontMovie();
    TFlashMovie host(0, 0, 200, 100, 12, true);
    // RenameFonts is switched off on the returned object before the first write, so both font tags
    // keep their embedded names.
    host.AddExternalMovieFromStream(*source, TFlashExternalMovie::emResource, true)->RenameFonts = false;
    auto reader = ReadBack(host);
    EXPECT_EQ(TagsOf<TSWFDefineFont2>(*reader).at(0)->FontName, "Arial");
    EXPECT_EQ(TagsOf<TSWFDefineFontInfo>(*reader).at(0)->FontName, "Courier");
}

// The face attribute matches without regard to case when a quote follows it. The prefix goes after
// the opening quote, and only the same quote character ends the value.
TEST(FlashExternalMovie, PrefixesEveryQuotedFace) {
    struct Case {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<font face=\"A\">x</font>", "<font face=\"#A\">x</font>"},
        {"<font Face='A, B' color=\"#f00\">", "<font Face='#A, B' color=\"#f00\">"},
        {"face=\"A\" FACE=\"B\"", "face=\"#A\" FACE=\"#B\""},
        {"face=\"it's\" face='B'", "face=\"#it's\" face='#B'"},   // the other quote is text
        {"no faces here", "no faces here"},                       // "faces" without a quote after it
        {"face=\"open", "face=\"#open"},                          // unterminated: prefixed, scan ends
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PrefixHTMLFontFaces(c.html, "#"), c.expected) << c.html;
}

TEST(FlashExternalMovie, OnWriteTagDropsTags) {
    auto embedded = EmbeddedMovie();
    TFlashMovie host(0, 0, 200, 100, 12, true);
    TFlashExternalMovie* external = host.AddExternalMovieFromStream(*embedded, TFlashExternalMovie::emRoot, true);
    // OnWriteTag sees each embedded tag, and setting Accept to false leaves it out. Here every
    // embedded ShowFrame is dropped.
    external->OnWriteTag = [](TSWFObject& Tag, bool& Accept) { Accept = Tag.TagID != kShow; };
    host.ShowFrame();
    auto reader = ReadBack(host);
    EXPECT_EQ(TagCodes(*reader), (Codes{kShape, kPlace2, kShow, kEnd}));
    EXPECT_EQ(reader->FrameCount(), 1);   // the host's own closing frame, no embedded ones
}

// An uncompressed SWF of version 6 with a 0-bit frame rectangle and the given records.
std::unique_ptr<TMemoryStream> RawSWF(const std::vector<uint8_t>& records) {
    // The record bytes are appended after this fixed header.
    std::vector<uint8_t> file = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x00, 0x00, 12, 1, 0};
    file.insert(file.end(), records.begin(), records.end());
    const uint32_t size = uint32_t(file.size());
    // The total size, header plus records, is stored little-endian in bytes 4 to 7. With the 13
    // header bytes and 7 damaged bytes this gives 20, 0, 0, 0.
    for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(size >> (8 * i));
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(file.data(), int64_t(file.size()));
    return stream;
}

// Each bad input must throw and leave the host untouched: no objects, no sprites, and the id
// counter still at 1.
TEST(FlashExternalMovie, RefusesUnreadableMoviesWithoutAddingAnything) {
    const std::vector<std::vector<uint8_t>> files = {
        {},
        {'G', 'I', 'F', '8', '9', 'a'},
        {'C', 'W', 'S', 6, 0x40, 0, 0, 0, 0x78, 0x9C, 0xFF},   // broken zlib data
        {'F', 'W', 'S', 6, 0xFF, 0xFF, 0xFF, 0x7F},            // declares 2 GiB
    };
    for (const auto& bytes : files) {
        TMemoryStream stream;
        if (!bytes.empty()) stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        TFlashMovie host(0, 0, 200, 100, 12, true);
        EXPECT_THROW(host.AddExternalMovieFromStream(stream, TFlashExternalMovie::emSprite, true), Exception);
        EXPECT_EQ(host.GetObjectList().Count(), 0);
        EXPECT_EQ(host.GetSpriteList().Count(), 0);
        EXPECT_EQ(host.CurrentID(), 1);
    }
    TFlashMovie host(0, 0, 200, 100, 12, true);
    // A path that cannot be opened throws as well.
    EXPECT_THROW(host.AddExternalMovie("no such file.swf", TFlashExternalMovie::emRoot, true), Exception);
}

TEST(FlashExternalMovie, DamagedDefinitionsCannotBeRenumbered) {
    // A DefineShape whose body stops after one byte of its id: its reader fails.
    const std::vector<uint8_t> damaged = {0x81, 0x00, 0x05, 0x40, 0x00, 0x00, 0x00};
    {
        auto file = RawSWF(damaged);
        TFlashMovie host(0, 0, 200, 100, 12, true);
        try {
            // With renumbering on, the definition must be parsed to change its id, so the failed
            // parse ends the add with an error. Nothing is added to the host.
            host.AddExternalMovieFromStream(*file, TFlashExternalMovie::emSprite, true);
            FAIL() << "no exception";
        } catch (const Exception& E) {
            EXPECT_NE(std::string(E.what()).find("cannot be renumbered"), std::string::npos) << E.what();
        }
        EXPECT_EQ(host.GetObjectList().Count(), 0);
        EXPECT_EQ(host.CurrentID(), 1);
    }
    // Kept with its ids, the damaged record goes over byte for byte.
    auto file = RawSWF(damaged);
    TFlashMovie host(0, 0, 200, 100, 12, true);
    // Without renumbering the record is not parsed and is copied as it stands.
    host.AddExternalMovieFromStream(*file, TFlashExternalMovie::emRoot, false);
    host.MakeData();
    TMemoryStream& body = host.GetBodyStream();
    // The body stream holds exactly the damaged record and nothing else.
    EXPECT_EQ(std::vector<uint8_t>(body.Memory(), body.Memory() + body.Size()), damaged);
    EXPECT_EQ(host.FrameCount(), 1);
}

}  // namespace
