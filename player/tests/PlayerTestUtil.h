// Helpers of the player tests: saving a builder movie and loading it into a player, reading
// pixels of a rendered frame, and keeping rendered frames as artifacts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

#include "graphics/Graphics.h"
#include "graphics/JPEG.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsMorph.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/SWFPlayer.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFTools.h"
#include "testsupport/TestSupport.h"

namespace playertest {

// The folder of the public reference movies: $FLICKWRIGHT_AVM1_TESTS, else shared/avm1-tests beside
// the repository top (or beside a folder further up, for a work tree kept in a folder of its own).
inline std::filesystem::path PublicTestsFolder() {
    namespace fs = std::filesystem;
    if (const char* folder = std::getenv("FLICKWRIGHT_AVM1_TESTS"); folder && *folder) return folder;
    // tests/data -> tests -> player -> the repository top
    const fs::path top = fs::weakly_canonical(fs::path(FW_TEST_DATA) / ".." / ".." / "..");
    for (fs::path at = top; at.has_relative_path(); at = at.parent_path())
        if (fs::is_directory(at.parent_path() / "shared" / "avm1-tests")) return at.parent_path() / "shared" / "avm1-tests";
    return top.parent_path() / "shared" / "avm1-tests";
}

// A whole file as text ("" when it cannot be read).
// A glyph that fills the box from (0, -Height) to (Width, 0) in font units, drawn with fill 1.
inline std::unique_ptr<TSWFGlyphShape> BoxGlyph(int32_t Width, int32_t Height) {
    auto glyph = std::make_unique<TSWFGlyphShape>();
    auto move = std::make_unique<TSWFStyleChangeRecord>();
    move->StateMoveTo = true;
    move->DeltaY = -Height;
    move->SetFillStyle1(1);
    glyph->Add(std::move(move));
    for (auto [dx, dy] : {std::pair{Width, 0}, {0, Height}, {-Width, 0}, {0, -Height}}) {
        auto edge = std::make_unique<TSWFStraightEdgeRecord>();
        edge->DeltaX = dx;
        edge->DeltaY = dy;
        glyph->Add(std::move(edge));
    }
    return glyph;
}

inline std::string ReadTextFile(const std::filesystem::path& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TPixel {
    int R = 0, G = 0, B = 0;
    bool operator==(const TPixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& Out, const TPixel& P) {
    return Out << "(" << P.R << ", " << P.G << ", " << P.B << ")";
}

// A pixel of a 24-bit bitmap (rows hold blue, green, red).
inline TPixel PixelAt(TBitmap& Bitmap, int X, int Y) {
    const uint8_t* row = Bitmap.ScanLine(Y);
    return TPixel{row[X * 3 + 2], row[X * 3 + 1], row[X * 3]};
}

// A 16 × 8 JPEG of a colour ramp, as the JPEG codec writes it.
inline TBytes RampJPEG() {
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf24bit);
    source.SetSize(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = source.ScanLine(y) + x * 3;
            p[0] = uint8_t(16 * x);
            p[1] = uint8_t(30 * y);
            p[2] = 128;
        }
    TJPEGImage jpeg;
    jpeg.Assign(source);
    TMemoryStream data;
    jpeg.SaveToStream(data);
    return TBytes(data.Memory(), data.Memory() + data.Size());
}

// A sprite of one frame showing a Width x Height rectangle of Color at its origin.
inline TFlashSprite* AddRectangleSprite(TFlashMovie& Movie, int32_t Width, int32_t Height, const TSWFRGBRec& Color) {
    TFlashShape* rectangle = Movie.AddRectangle(0, 0, Width, Height);
    rectangle->SetSolidColor(Color);
    TFlashSprite* sprite = Movie.AddSprite();
    sprite->PlaceObject(rectangle, 1);
    sprite->ShowFrame();
    return sprite;
}

// A rectangle in pixels: its corner and its size.
struct TPixelRect {
    int32_t X, Y, Width, Height;
};

// A morph shape from the Start rectangle filled with StartColor to the End one filled with EndColor.
inline TFlashMorphShape* AddRectangleMorph(TFlashMovie& Movie, TPixelRect Start, TPixelRect End, TSWFRGBARec StartColor,
                                           TSWFRGBARec EndColor) {
    TFlashMorphShape* morph = Movie.AddMorphShape();
    morph->GetStartEdges().MoveTo(Start.X, Start.Y);
    morph->GetStartEdges().MakeRectangle(Start.Width, Start.Height);
    morph->GetStartEdges().EndShape();
    morph->GetEndEdges().MoveTo(End.X, End.Y);
    morph->GetEndEdges().MakeRectangle(End.Width, End.Height);
    morph->GetEndEdges().EndShape();
    morph->SetStartBounds(Start.X, Start.Y, Start.X + Start.Width, Start.Y + Start.Height);
    morph->SetEndBounds(End.X, End.Y, End.X + End.Width, End.Y + End.Height);
    morph->SetSolidFill(StartColor, EndColor);
    return morph;
}

// A JPEG split as DefineBits keeps it: its quantisation and Huffman tables (DQT, DHT) for the
// movie's JPEGTables tag, every other segment for the image tag. Framed, each part starts with a
// start of image and ends with an end of image; unframed, neither part has them.
struct TSplitJPEG {
    TBytes Tables, Image;
};
inline TSplitJPEG SplitJPEG(const TBytes& Jpeg, bool Framed) {
    TSplitJPEG split;
    if (Framed) split.Tables = split.Image = {0xFF, 0xD8};
    for (size_t pos = 2; pos + 4 <= Jpeg.size();) {   // the segments after the start of image
        const uint8_t marker = Jpeg[pos + 1];
        const size_t length = size_t(Jpeg[pos + 2]) << 8 | Jpeg[pos + 3];
        if (marker == 0xDA) {   // the scan, to the end of image
            split.Image.insert(split.Image.end(), Jpeg.begin() + long(pos), Jpeg.end() - (Framed ? 0 : 2));
            break;
        }
        TBytes& to = marker == 0xDB || marker == 0xC4 ? split.Tables : split.Image;
        to.insert(to.end(), Jpeg.begin() + long(pos), Jpeg.begin() + long(pos + 2 + length));
        pos += 2 + length;
    }
    if (Framed) split.Tables.insert(split.Tables.end(), {0xFF, 0xD9});
    return split;
}

// A movie the tests build: pixel coordinates, white background.
inline std::unique_ptr<TFlashMovie> NewMovie(int Width, int Height, float FrameRate = 12, uint8_t Version = 8) {
    auto movie = std::make_unique<TFlashMovie>(0, 0, Width * 20, Height * 20, FrameRate, false);
    movie->SetVersion(Version);
    movie->SetSystemCoord(true);
    movie->GetBackgroundColor().SetRGB(MakeSWFRGB(255, 255, 255));
    return movie;
}

// Saves the movie into Dir under Name (kept as an artifact, and as a seed of the fuzz target in
// $PLAYER_CORPUS_OUT when that is set) and gives the file's path.
inline std::string SaveMovie(TFlashMovie& Movie, const testsupport::TempDir& Dir, const std::string& Name) {
    const std::string file = Dir.File(Name + ".swf");
    Movie.MakeData();
    Movie.SaveToFile(file);
    testsupport::KeepArtifact(file, "player-" + Name + ".swf");
    if (const char* corpus = std::getenv("PLAYER_CORPUS_OUT"); corpus != nullptr && *corpus != 0) {
        std::filesystem::create_directories(corpus);
        std::filesystem::copy_file(file, std::filesystem::path(corpus) / ("test-" + Name + ".swf"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return file;
}

// Saves the movie as SaveMovie does and loads it into a new player.
inline std::unique_ptr<TSWFPlayer> SaveAndLoad(TFlashMovie& Movie, const testsupport::TempDir& Dir,
                                               const std::string& Name) {
    const std::string file = SaveMovie(Movie, Dir, Name);
    auto player = std::make_unique<TSWFPlayer>();
    EXPECT_TRUE(player->LoadFromFile(file)) << player->LoadError();
    return player;
}

// Saves the movie as SaveMovie does and loads it into a new player whose traces, a line each
// ending in "\n", go to Traced, from the first frame's on.
inline std::unique_ptr<TSWFPlayer> SaveAndLoadTracing(TFlashMovie& Movie, const testsupport::TempDir& Dir,
                                                      const std::string& Name, std::string& Traced) {
    const std::string file = SaveMovie(Movie, Dir, Name);
    auto player = std::make_unique<TSWFPlayer>();
    player->SetTraceHandler([&Traced](const std::string& Line) { Traced += Line + "\n"; });
    EXPECT_TRUE(player->LoadFromFile(file)) << player->LoadError();
    return player;
}

// What the movie traces as it loads (its first frame).
inline std::string MovieTraces(TFlashMovie& Movie, const std::string& Name) {
    testsupport::TempDir dir;
    std::string traced;
    SaveAndLoadTracing(Movie, dir, Name, traced);
    return traced;
}

// A Width x Height movie of Version whose first frame runs Script, loaded as SaveAndLoadTracing does.
inline std::unique_ptr<TSWFPlayer> ScriptPlayer(const testsupport::TempDir& Dir, const std::string& Name,
                                                uint8_t Version, const std::string& Script, std::string& Traced,
                                                int Width = 40, int Height = 40) {
    auto movie = NewMovie(Width, Height, 12, Version);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script)) << Name;
    movie->ShowFrame();
    return SaveAndLoadTracing(*movie, Dir, Name, Traced);
}

// A row of a trace table: what a movie of Version whose first frame runs Script traces.
struct TScriptTraceCase {
    const char* Name;
    uint8_t Version;
    const char* Script;
    const char* Expected;   // the traced lines, each ending in "\n"
};

// Plays each case in a Width x Height movie saved as Prefix + its name, its script after Prelude,
// and checks what it traces.
inline void CheckScriptTraces(const TScriptTraceCase* Cases, size_t Count, const std::string& Prefix, int Width,
                              int Height, const std::string& Prelude = "") {
    for (size_t i = 0; i < Count; ++i) {
        testsupport::TempDir dir;
        std::string traced;
        auto player =
            ScriptPlayer(dir, Prefix + Cases[i].Name, Cases[i].Version, Prelude + Cases[i].Script, traced, Width, Height);
        EXPECT_EQ(traced, Cases[i].Expected) << Cases[i].Name;
    }
}

// What a 40 x 40 movie of Version whose first frame runs Script traces, Ticks frame intervals on.
inline std::string ScriptTraces(const std::string& Name, uint8_t Version, const std::string& Script, int Ticks = 0) {
    testsupport::TempDir dir;
    std::string traced;
    auto player = ScriptPlayer(dir, Name, Version, Script, traced);
    for (int tick = 0; tick < Ticks; ++tick) player->Tick();
    return traced;
}

// A row of a trace table of SWF 8 scripts.
struct TSWF8TraceCase {
    const char* Name;
    const char* Script;
    const char* Expected;   // the traced lines, each ending in "\n"
};

// Plays each case as ScriptTraces does, saved as Prefix + its name, its script after Prelude, and
// checks what it traces.
inline void CheckSWF8Traces(const TSWF8TraceCase* Cases, size_t Count, const std::string& Prefix,
                            const std::string& Prelude) {
    for (size_t i = 0; i < Count; ++i)
        EXPECT_EQ(ScriptTraces(Prefix + Cases[i].Name, 8, Prelude + Cases[i].Script), Cases[i].Expected) << Cases[i].Name;
}

// Action records written byte for byte. Push takes texts only, as SWF 4 compilers write numbers.
inline std::string RawPush(std::initializer_list<const char*> Texts) {
    std::string body;
    for (const char* text : Texts) body += std::string(1, '\0') + text + std::string(1, '\0');
    return std::string("\x96", 1) + char(body.size() & 0xFF) + char(body.size() >> 8) + body;
}
inline std::string RawAction(uint8_t Code) { return std::string(1, char(Code)); }
// A Jump (0x99) or If (0x9D) by Offset bytes from its end.
inline std::string RawBranch(uint8_t Code, int16_t Offset) {
    return std::string(1, char(Code)) + std::string("\x02\x00", 2) + char(uint16_t(Offset) & 0xFF) +
           char(uint16_t(Offset) >> 8);
}

// A tag record written byte for byte, in the long form (as some tools write every tag) or the short one.
inline std::string RawTag(uint16_t Code, const std::string& Body, bool LongForm = true) {
    std::string tag;
    const uint16_t word = uint16_t(Code << 6 | (LongForm ? 0x3F : Body.size()));
    tag += char(word & 0xFF);
    tag += char(word >> 8);
    if (LongForm)
        for (int shift = 0; shift < 32; shift += 8) tag += char((Body.size() >> shift) & 0xFF);
    return tag + Body;
}

// What a 40 x 40 movie of Version, whose header states Frames frames and whose tags (End added) are
// Tags, traces as it loads and Ticks frame intervals on. Movies the builder would not write (records
// after an end action, tags after the last ShowFrame) are made this way.
inline std::string RawMovieTraces(const std::string& Name, uint8_t Version, const std::string& Tags,
                                  uint16_t Frames = 1, int Ticks = 0) {
    // Frame rectangle: 11 bits a field, 0 to 800 twips both ways; 12 frames a second.
    const std::string header = std::string("\x58\x00\x0c\x80\x00\x06\x40\x00\x0c", 9) + char(Frames & 0xFF) +
                               char(Frames >> 8);
    std::string file = "FWS" + std::string(1, char(Version));
    const uint32_t size = uint32_t(8 + header.size() + Tags.size() + 2);
    for (int shift = 0; shift < 32; shift += 8) file += char((size >> shift) & 0xFF);
    file += header + Tags + std::string(2, '\0');
    testsupport::TempDir dir;
    const std::string path = dir.File(Name + ".swf");
    std::ofstream(path, std::ios::binary) << file;
    testsupport::KeepArtifact(path, "player-" + Name + ".swf");
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
    EXPECT_TRUE(player.LoadFromFile(path)) << player.LoadError();
    for (int tick = 0; tick < Ticks; ++tick) player.Tick();
    return traced;
}

// Renders the displayed frame at the given size and keeps it as a BMP artifact.
inline std::unique_ptr<TBitmap> RenderFrame(TSWFPlayer& Player, int Width, int Height,
                                            const testsupport::TempDir& Dir, const std::string& Name) {
    auto bitmap = std::make_unique<TBitmap>();
    Player.Render(*bitmap, Width, Height);
    const std::string file = Dir.File(Name + ".bmp");
    bitmap->SaveToFile(file);
    testsupport::KeepArtifact(file, "player-" + Name + ".bmp");
    return bitmap;
}

// True when the two bitmaps have the same size and pixels.
inline bool SamePixels(TBitmap& A, TBitmap& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0) return false;
    return true;
}

// A row of a class's table: a script that traces one line, what it traces from SWF 7 on, and
// what it traces in SWF 6 where that differs (there undefined is 0 as a number and "" as a text).
struct TVersionRow {
    const char* Script;
    const char* Expected;
    const char* ExpectedSWF6 = nullptr;
};

// Plays Rows at each SWF version from 5 to 10. A movie of SWF 5 has no flash package; one of SWF
// 6 or 7 has it once the version bits are taken off _global.flash, and its classes then have
// the same members as at SWF 8 to 10. Preamble names the classes (by names no row's variable
// takes: SWF 6 names are the same in any case).
inline void CheckVersionRows(const char* Name, const char* Preamble, const TVersionRow* Rows, size_t Count) {
    for (uint8_t version = 5; version <= 10; ++version) {
        std::string script = std::string("trace(typeof flash); ASSetPropFlags(_global, \"flash\", 0, 5248);") + Preamble;
        for (size_t i = 0; i < Count; ++i) script += Rows[i].Script;
        const std::string traced = ScriptTraces(std::string("versions-") + Name, version, script);
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = traced.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(traced.substr(start, end - start));
        ASSERT_FALSE(lines.empty()) << Name << " SWF " << int(version);
        EXPECT_EQ(lines[0], version >= 8 ? "object" : "undefined") << Name << " SWF " << int(version);
        // SWF 5 has no _global whose flags a script could change: nothing of the package is there.
        if (version == 5) {
            EXPECT_EQ(lines.size(), 1 + Count) << Name;
            for (size_t i = 1; i < lines.size(); ++i)
                EXPECT_TRUE(lines[i].find('(') == std::string::npos && lines[i].find("object") == std::string::npos)
                    << Name << " SWF 5: " << lines[i];
            continue;
        }
        ASSERT_EQ(lines.size(), 1 + Count) << Name << " SWF " << int(version) << "\n" << traced;
        for (size_t i = 0; i < Count; ++i) {
            const char* expected = version == 6 && Rows[i].ExpectedSWF6 ? Rows[i].ExpectedSWF6 : Rows[i].Expected;
            EXPECT_EQ(lines[1 + i], expected) << Name << " SWF " << int(version) << ": " << Rows[i].Script;
        }
    }
}


}  // namespace playertest
