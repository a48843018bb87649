#include "movie/FlashObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movie/tests/MovieTestObjects.h"
#include "swf/SWFObjectsFrame.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace movietest;

const Bytes kShowFrame = {0x40, 0x00};
const Bytes kEnd = {0x00, 0x00};

// What stands in the object list, one letter per item: S ShowFrame, L label, C character (with its
// id), A frame actions, T any other tag.
std::string Layout(TFlashMovie& movie) {
    std::string out;
    for (TBasedSWFObject* object : movie.GetObjectList()) {
        if (auto* character = dynamic_cast<TFlashIDObject*>(object))
            out += "C" + std::to_string(character->GetCharacterID());
        else if (dynamic_cast<TSWFShowFrame*>(object))
            out += "S";
        else if (dynamic_cast<TSWFFrameLabel*>(object))
            out += "L";
        else if (dynamic_cast<TTestFrameActions*>(object))
            out += "A";
        else
            out += "T";
        out += ' ';
    }
    if (!out.empty()) out.pop_back();
    return out;
}

TFlashIDObject* AddCharacter(TFlashMovie& movie) {
    return movie.AddObject(std::make_unique<TTestCharacter>(), true);
}

TEST(FlashMovie, NewMovie) {
    TFlashMovie movie(0, 0, 550, 400, 24, true);
    EXPECT_EQ(movie.CurrentID(), 1);
    EXPECT_EQ(movie.Version(), 5);
    EXPECT_TRUE(movie.ImageFillCorrection());
    EXPECT_EQ(movie.FrameRect(), Rect(0, 0, 11000, 8000));
    EXPECT_EQ(movie.GetObjectList().Count(), 0);
    EXPECT_TRUE(movie.GetObjectList().OwnsObjects());
}

// Ids go from 1 in the order characters are created, wherever they are inserted; tags the movie
// makes itself take none.
TEST(FlashMovie, IdsUnderEachInsertMode) {
    struct Case {
        uint8_t mode;
        int32_t insertIndex;
        std::string layout;
        int32_t insertIndexAfter;
    };
    // Before the adds the list is "C1 T S C2 S" (T an export tag), then two characters and a removal.
    const Case cases[] = {
        {TFlashMovie::imAppend, 0, "C1 T S C2 S C3 C4 T", 7},
        {TFlashMovie::imAtIndex, 0, "C3 C4 T C1 T S C2 S", 3},
        {TFlashMovie::imAtIndex, 3, "C1 T S C3 C4 T C2 S", 6},
        {TFlashMovie::imAtIndex, 4, "C1 T S C2 S C3 C4 T", 7},   // the last item: appended
        {TFlashMovie::imAtIndex, -1, "C1 T S C2 S C3 C4 T", 7},
        {TFlashMovie::imBeforeFrameEnd, 3, "C1 T C3 C4 T S C2 S", 6},
        {TFlashMovie::imBeforeFrameEnd, 2, "C1 T C3 C4 T S C2 S", 5},
        // No ShowFrame at or before the index: each object goes to the front of the list.
        {TFlashMovie::imBeforeFrameEnd, 1, "T C4 C3 C1 T S C2 S", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " index " << c.insertIndex);
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        AddCharacter(movie);
        movie.AddExportAssets("one", 1);
        movie.ShowFrame();
        AddCharacter(movie);
        movie.ShowFrame();
        movie.InsertMode = c.mode;
        movie.InsertIndex = c.insertIndex;
        AddCharacter(movie);
        AddCharacter(movie);
        movie.RemoveObject(1, nullptr);
        EXPECT_EQ(Layout(movie), c.layout);
        EXPECT_EQ(movie.InsertIndex, c.insertIndexAfter);
        EXPECT_EQ(movie.CurrentID(), 5);
    }
}

TEST(FlashMovie, AddObjectWithoutIdAndBadInsertIndex) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    auto* character = movie.AddObject(std::make_unique<TTestCharacter>(), false);
    EXPECT_EQ(character->GetCharacterID(), 0);
    EXPECT_EQ(character->Owner(), &movie);
    EXPECT_EQ(movie.CurrentID(), 1);

    // An index before the list is the list's error; the object is not added and takes no id.
    AddCharacter(movie);
    movie.InsertMode = TFlashMovie::imAtIndex;
    movie.InsertIndex = -5;
    EXPECT_THROW(AddCharacter(movie), EListError);
    EXPECT_EQ(movie.GetObjectList().Count(), 2);
    EXPECT_EQ(movie.CurrentID(), 2);
}

// After id 65535 the next character has no id to take: an error, not a repeated id.
TEST(FlashMovie, CharacterIdsRunOut) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    for (int i = 1; i <= 0xFFFF; ++i) AddCharacter(movie);
    EXPECT_EQ(static_cast<TFlashIDObject*>(movie.GetObjectList().Last())->GetCharacterID(), 0xFFFF);
    EXPECT_THROW(AddCharacter(movie), Exception);
    EXPECT_EQ(movie.GetObjectList().Count(), 0xFFFF);
    movie.AddObject(std::make_unique<TTestCharacter>(), false);   // without an id it still goes in
    EXPECT_EQ(movie.GetObjectList().Count(), 0x10000);
}

TEST(FlashMovie, ShowFrameCounts) {
    struct Case {
        uint16_t count;
        uint16_t shown;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
        SCOPED_TRACE(c.count);
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        movie.ShowFrame();
        movie.ShowFrame(c.count);
        EXPECT_EQ(movie.FrameCount(), 1 + c.shown);
        EXPECT_EQ(movie.CurrentFrame(), c.shown);
        EXPECT_EQ(movie.GetObjectList().Count(), 1 + c.shown);
        EXPECT_EQ(movie.FrameEndIndex(uint16_t(1 + c.shown)), c.shown);
    }
}

// Label and actions go in front of the ShowFrames at the end of the list, whatever the insert mode.
TEST(FlashMovie, LabelAndActionsEndTheFrame) {
    TTestMovie movie;
    AddCharacter(movie);
    movie.ShowFrame();
    movie.InsertMode = TFlashMovie::imAtIndex;
    movie.InsertIndex = 0;
    movie.FrameLabel = "intro";
    movie.SetPendingActions(std::make_unique<TTestFrameActions>(&movie));
    movie.ShowFrame(2);
    EXPECT_EQ(Layout(movie), "C1 S L A S S");
    EXPECT_TRUE(movie.FrameLabel.empty());
    EXPECT_FALSE(movie.HasPendingActions());

    // FlushFrameActions honours the insertion point and ends no frame.
    movie.SetPendingActions(std::make_unique<TTestFrameActions>(&movie));
    movie.FlushFrameActions();
    EXPECT_EQ(Layout(movie), "A C1 S L A S S");
    EXPECT_EQ(movie.FrameCount(), 3);
    movie.FlushFrameActions();
    EXPECT_EQ(movie.GetObjectList().Count(), 7);
}

// The exact body MakeData writes for the cases that decide the frame count and the End tag.
TEST(FlashMovie, MakeDataBodies) {
    const Bytes labelIntro = {0xC6, 0x0A, 'i', 'n', 't', 'r', 'o', 0x00};
    const Bytes placeObject2 = {0x85, 0x06, 0x02, 0x01, 0x00, 0x01, 0x00};
    struct Case {
        std::string name;
        std::function<void(TTestMovie&)> build;
        Bytes body;
        uint16_t frames;
    };
    const std::vector<Case> cases = {
        {"empty movie", [](TTestMovie&) {}, kEnd, 0},
        {"one placement without ShowFrame",
         [](TTestMovie& m) {
             AddCharacter(m);
             m.InsertObject(std::make_unique<TTestPlaceObject2>(1, 1));
         },
         CharacterRecord(1) + placeObject2 + kShowFrame + kEnd, 1},
        {"one placement and a frame",
         [](TTestMovie& m) {
             m.InsertObject(std::make_unique<TTestPlaceObject2>(1, 1));
             m.ShowFrame();
         },
         placeObject2 + kShowFrame + kEnd, 1},
        {"labelled frame with actions",
         [](TTestMovie& m) {
             m.FrameLabel = "intro";
             m.SetPendingActions(std::make_unique<TTestFrameActions>(&m));
             m.ShowFrame();
         },
         labelIntro + kDoActionStop + kShowFrame + kEnd, 1},
        {"removals",
         [](TTestMovie& m) {
             auto* character = AddCharacter(m);
             character->SetCharacterID(3);
             m.RemoveObject(1, character);
             m.RemoveObject(3, nullptr);
             m.ShowFrame(2);
         },
         CharacterRecord(3) + Bytes{0x44, 0x01, 0x03, 0x00, 0x01, 0x00} +
             Bytes{0x02, 0x07, 0x03, 0x00} + kShowFrame + kShowFrame + kEnd,
         2},
        {"export",
         [](TTestMovie& m) { m.AddExportAssets("moviesound", 2); },
         Bytes{0x0F, 0x0E, 0x01, 0x00, 0x02, 0x00} +
             Bytes{'m', 'o', 'v', 'i', 'e', 's', 'o', 'u', 'n', 'd', 0x00} + kEnd,
         0},
        {"list ending with End",
         [](TTestMovie& m) {
             m.ShowFrame();
             m.GetObjectList().Add(std::make_unique<TSWFEnd>());
         },
         kShowFrame + kEnd, 1},
        // Header tags in their order: file attributes, metadata, background, protection.
        {"file-level tags",
         [](TTestMovie& m) {
             m.Protect = true;
             m.GetBackgroundColor().SetRGB(MakeSWFRGB(0x10, 0x20, 0x30));
             m.UseFileAttributes = true;
             m.GetFileAttributes().HasMetadata = true;
             m.MetadataText = "<x/>";
         },
         Bytes{0x44, 0x11, 0x10, 0x00, 0x00, 0x00} + Bytes{0x45, 0x13, '<', 'x', '/', '>', 0x00} +
             Bytes{0x43, 0x02, 0x10, 0x20, 0x30} + Bytes{0x00, 0x06} + kEnd,
         0},
        {"file attributes without metadata",
         [](TTestMovie& m) {
             m.UseFileAttributes = true;
             m.MetadataText = "unused";
         },
         Bytes{0x44, 0x11, 0x00, 0x00, 0x00, 0x00} + kEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestMovie movie;
        movie.ShowFrame(5);   // frames shown earlier are counted again from the list
        movie.Clear();
        c.build(movie);
        movie.MakeData();
        EXPECT_EQ(BodyOf(movie), c.body);
        EXPECT_EQ(movie.FrameCount(), c.frames);
        // A second MakeData rebuilds the same body.
        movie.MakeData();
        EXPECT_EQ(BodyOf(movie), c.body);
    }
}

TEST(FlashMovie, MakeDataRaisesTheVersionOnly) {
    struct Case {
        std::string name;
        uint8_t startVersion;
        std::function<void(TFlashMovie&)> build;
        uint8_t version;
    };
    const std::vector<Case> cases = {
        {"object needs 8", 6,
         [](TFlashMovie& m) { m.AddObject(std::make_unique<TTestCharacter>(nullptr, 8), true); }, 8},
        {"never lowered", 8,
         [](TFlashMovie& m) { m.AddObject(std::make_unique<TTestCharacter>(nullptr, 3), true); }, 8},
        {"RemoveObject2 needs 3", 1, [](TFlashMovie& m) { m.RemoveObject(1, nullptr); }, 3},
        {"protection with a password", 1,
         [](TFlashMovie& m) {
             m.Protect = true;
             m.Password = "secret";
         },
         5},
        // File attributes and metadata do not take part.
        {"file attributes", 6,
         [](TFlashMovie& m) {
             m.UseFileAttributes = true;
             m.GetFileAttributes().HasMetadata = true;
         },
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        movie.SetVersion(c.startVersion);
        c.build(movie);
        movie.MakeData();
        EXPECT_EQ(movie.Version(), c.version);
        EXPECT_EQ(movie.ImageFillCorrection(), c.version < 8);
    }
}

TEST(FlashMovie, ImageFillCorrectionEndsAtVersion8) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    movie.SetVersion(7);
    EXPECT_TRUE(movie.ImageFillCorrection());
    movie.SetVersion(8);
    EXPECT_FALSE(movie.ImageFillCorrection());
    movie.SetVersion(6);
    EXPECT_FALSE(movie.ImageFillCorrection());
    movie.SetImageFillCorrection(true);
    EXPECT_TRUE(movie.ImageFillCorrection());
}

TEST(FlashMovie, MakeDataReportsProgress) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    AddCharacter(movie);
    AddCharacter(movie);
    movie.ShowFrame();
    std::vector<int32_t> percents;
    movie.OnProgress = [&](TObject* sender, int32_t percent, TSWFProgressKind kind) {
        EXPECT_EQ(sender, &movie);
        EXPECT_EQ(kind, TSWFProgressKind::MakeData);
        percents.push_back(percent);
    };
    movie.MakeData();
    EXPECT_EQ(percents, (std::vector<int32_t>{33, 67, 100}));
}

// An object that fails while writing leaves no half-built body to save.
TEST(FlashMovie, FailedMakeDataLeavesAnEmptyBody) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    AddCharacter(movie);
    movie.MakeData();
    ASSERT_GT(movie.GetBodyStream().Size(), 0);
    movie.InsertObject(std::make_unique<TFailingObject>());
    EXPECT_THROW(movie.MakeData(), EWriteError);
    EXPECT_EQ(movie.GetBodyStream().Size(), 0);
}

// The header counts frames in 16 bits: a movie of 65535 frames is written with that count, one
// of 65536 is refused (its count would read as 0) and leaves no body.
TEST(FlashMovie, FrameCountFitsTheHeader) {
    for (const uint32_t frames : {0xFFFFu, 0x10000u}) {
        SCOPED_TRACE(frames);
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        AddCharacter(movie);
        movie.ShowFrame(0xFFFF);
        if (frames > 0xFFFF) movie.ShowFrame();
        if (frames > 0xFFFF) {
            EXPECT_THROW(movie.MakeData(), Exception);
            EXPECT_EQ(movie.GetBodyStream().Size(), 0);
            continue;
        }
        movie.MakeData();
        TMemoryStream file;
        movie.SaveToStream(file);
        const uint8_t* bytes = file.Memory();
        ASSERT_EQ(bytes[0], 'F');
        // Signature, version and length (8 bytes), the frame rectangle (a 5-bit field size, then
        // four fields), the rate (2 bytes), then the count.
        const size_t count = 8 + (5 + 4 * size_t(bytes[8] >> 3) + 7) / 8 + 2;
        EXPECT_EQ(bytes[count] | (bytes[count + 1] << 8), 0xFFFF);
    }
}

TEST(FlashMovie, ClearKeepsHeaderAndPendingFrame) {
    TTestMovie movie;
    AddCharacter(movie);
    movie.ShowFrame(2);
    movie.Protect = true;
    movie.GetBackgroundColor();
    movie.FrameLabel = "next";
    movie.InsertIndex = 1;
    movie.Clear();
    EXPECT_EQ(movie.GetObjectList().Count(), 0);
    EXPECT_EQ(movie.CurrentID(), 1);
    EXPECT_FALSE(movie.Protect);
    EXPECT_EQ(movie.FrameCount(), 2);
    EXPECT_EQ(movie.FrameLabel, "next");
    EXPECT_EQ(movie.InsertIndex, 1);
    EXPECT_EQ(AddCharacter(movie)->GetCharacterID(), 1);
    movie.MakeData();   // no background colour any more
    EXPECT_EQ(BodyOf(movie), CharacterRecord(1) + kEnd);
}

TEST(FlashMovie, FrameEndIndex) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    EXPECT_EQ(movie.FrameEndIndex(1), 0);
    AddCharacter(movie);
    movie.ShowFrame();   // 1
    AddCharacter(movie);
    AddCharacter(movie);
    movie.ShowFrame();   // 4
    AddCharacter(movie);
    const std::pair<uint16_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 4}, {3, 5}, {100, 5}};
    for (const auto& [n, index] : cases) EXPECT_EQ(movie.FrameEndIndex(n), index) << n;
}

// Definitions are told by their tag codes; letters name them in the layouts below.
std::string ResourceLayout(TFlashMovie& movie) {
    std::string out;
    for (TBasedSWFObject* object : movie.GetObjectList()) {
        if (dynamic_cast<TSWFShowFrame*>(object)) {
            out += '|';
        } else if (auto* tag = dynamic_cast<TSWFObject*>(object)) {
            switch (tag->TagID) {
                case 8: out += 'j'; break;    // JPEGTables
                case 6: out += 'b'; break;    // DefineBits
                case 36: out += 'l'; break;   // DefineBitsLossless2
                case 48: out += 'f'; break;   // DefineFont2
                case 14: out += 's'; break;   // DefineSound
                default: out += 't'; break;   // anything else
            }
        } else {
            out += 'c';
        }
    }
    return out;
}

// Builds a movie from a layout: letters as in ResourceLayout, '|' a ShowFrame, 'c' a character.
void BuildLayout(TFlashMovie& movie, const std::string& layout) {
    for (char item : layout) {
        switch (item) {
            case '|': movie.ShowFrame(); break;
            case 'c': AddCharacter(movie); break;
            case 'j': movie.InsertObject(std::make_unique<TTestTag>(8)); break;
            case 'b': movie.InsertObject(std::make_unique<TTestTag>(6)); break;
            case 'l': movie.InsertObject(std::make_unique<TTestTag>(36)); break;
            case 'f': movie.InsertObject(std::make_unique<TTestTag>(48)); break;
            case 's': movie.InsertObject(std::make_unique<TTestTag>(14)); break;
            default: movie.InsertObject(std::make_unique<TTestTag>(26)); break;
        }
    }
}

TEST(FlashMovie, MoveResource) {
    struct Case {
        std::string name;
        std::string layout;
        int32_t to, from, until;
        std::string moved;
    };
    const Case cases[] = {
        {"frame 2 to frame 0", "ct|ct|lcstf|ct|", 0, 2, 2, "lsfct|ct|ct|ct|"},
        {"frames 1 to the last", "c|bc|ls|", 0, 1, -1, "blsc|c||"},
        {"until 0 means from", "c|bc|ls|", 0, 1, 0, "bc|c|ls|"},
        {"to after from moves within from", "c|tf|", 3, 1, 1, "c|ft|"},
        // Within one frame a definition at the frame's start stays ahead of those after it.
        {"same frame keeps order", "c|jtb|", 1, 1, 1, "c|jbt|"},
        {"nothing to move", "ct|ct|", 0, 1, 1, "ct|ct|"},
        {"frame beyond the list", "ct|ls|", 0, 7, 9, "ct|ls|"},
        {"negative frames count as 0", "tl|", -3, -2, -5, "lt|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        BuildLayout(movie, c.layout);
        movie.MoveResource(c.to, c.from, c.until);
        EXPECT_EQ(ResourceLayout(movie), c.moved);
    }
    TFlashMovie empty(0, 0, 100, 100, 12, true);
    empty.MoveResource(0, 0, -1);
    EXPECT_EQ(empty.GetObjectList().Count(), 0);
}

// A saved compressed movie, decoded by an independent inflater, holds the header and tags built.
TEST(FlashMovie, SavesACompressedFile) {
    testsupport::TempDir dir;
    const std::string fileName = dir.File("movie.swf");
    TFlashMovie movie(0, 0, 320, 240, 12, true);
    movie.SetVersion(6);
    movie.SetCompressed(true);
    movie.GetBackgroundColor().SetRGB(MakeSWFRGB(0xFF, 0xFF, 0xFF));
    AddCharacter(movie);
    movie.InsertObject(std::make_unique<TTestPlaceObject2>(1, 1));
    movie.FrameLabel = "start";
    movie.ShowFrame();
    movie.RemoveObject(1, nullptr);
    movie.ShowFrame(2);
    movie.AddObject(std::make_unique<TTestCharacter>(nullptr, 8), true);
    movie.MakeData();
    movie.SaveToFile(fileName);
    testsupport::KeepArtifact(fileName, "movie-compressed.swf");

    if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    // Prints the signature, version, frame count and the tag codes of the file.
    const std::string script =
        "import sys, zlib\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "assert d[:3] == b'CWS' and int.from_bytes(d[4:8], 'little') == 8 + len(zlib.decompress(d[8:]))\n"
        "b = zlib.decompress(d[8:])\n"
        "n = b[0] >> 3; p = (5 + 4 * n + 7) // 8\n"
        "out = [d[:3].decode(), str(d[3]), str(int.from_bytes(b[p + 2:p + 4], 'little'))]\n"
        "p += 4\n"
        "while p < len(b):\n"
        "    h = int.from_bytes(b[p:p + 2], 'little'); p += 2; size = h & 63\n"
        "    if size == 63: size = int.from_bytes(b[p:p + 4], 'little'); p += 4\n"
        "    out.append(str(h >> 6)); p += size\n"
        "print(' '.join(out))\n";
    const std::string scriptFile = dir.File("tags.py");
    TStringStream scriptText(script);
    scriptText.SaveToFile(scriptFile);
    std::string output;
    ASSERT_EQ(testsupport::RunCommand("python3 '" + scriptFile + "' '" + fileName + "'", &output), 0)
        << output;
    // Background, character, placement, label, ShowFrame, RemoveObject2, two ShowFrames, the
    // character that needs version 8, End.
    EXPECT_EQ(output, "CWS 8 3 9 2 26 43 1 28 1 1 2 0\n");
}

}  // namespace
