#include "swf/SWFStreamReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "rtl/ZLib.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsRaw.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsTexts.h"
#include "testsupport/TestSupport.h"
#include "xml/XMLDoc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One tag record: the short header below 63 bytes of body unless Long, then the body.
Bytes Record(uint16_t Code, const Bytes& Body, bool Long = false) {
    Bytes out;
    const bool longHeader = Long || Body.size() >= 63;
    const uint16_t word = uint16_t(Code << 6 | (longHeader ? 0x3F : Body.size()));
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
    if (longHeader)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(Body.size() >> (8 * i)));
    out.insert(out.end(), Body.begin(), Body.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> Parts) {
    Bytes out;
    for (const Bytes& part : Parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

using testsupport::StreamBytes;

// A file written by the container itself: 550 x 400 pixels, 12 fps, version 8.
Bytes MakeFile(const Bytes& Body, bool Compressed) {
    TSWFStreamReader container;
    container.SetSystemCoord(true);
    container.SetMovieRect(Rect(0, 0, 550, 400));
    container.SetFrameRate(12);
    container.SetVersion(8);
    container.SetCompressed(Compressed);
    if (!Body.empty()) container.GetBodyStream().WriteBuffer(Body.data(), Body.size());
    TMemoryStream out;
    container.SaveToStream(out);
    return StreamBytes(out);
}

std::unique_ptr<TSWFStreamReader> Read(const Bytes& File) {
    TMemoryStream in;
    if (!File.empty()) in.WriteBuffer(File.data(), File.size());
    in.SetPosition(0);
    return std::make_unique<TSWFStreamReader>(in);
}

Bytes Body(TSWFStreamReader& R) { return StreamBytes(R.GetBodyStream()); }

// DefineShape: id, empty bounds, no fill or line styles, style bits 0, the end record.
Bytes ShapeBody(uint8_t Id) { return {Id, 0, 0x00, 0x00, 0x00, 0x00, 0x00}; }
// PlaceObject: character id, depth 1, an empty matrix.
Bytes PlaceBody(uint8_t Id) { return {Id, 0, 1, 0, 0x00}; }

const Bytes kBackgroundAndFrame = Join({Record(9, {0x11, 0x22, 0x33}), Record(1, {})});

// ---------------------------------------------------------------------------------------------
// Well-formed files

TEST(SWFStreamReader, ReadsHeaderAndIndexOfFWSAndCWS) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "CWS" : "FWS");
        auto reader = Read(MakeFile(kBackgroundAndFrame, compressed));
        reader->SetSystemCoord(true);
        EXPECT_TRUE(reader->ValidSignature);
        EXPECT_EQ(reader->Compressed(), compressed);
        EXPECT_EQ(reader->Version(), 8);
        EXPECT_EQ(reader->GetWidth(), 550);
        EXPECT_EQ(reader->GetHeight(), 400);
        EXPECT_FLOAT_EQ(reader->GetFrameRate(), 12.0f);
        EXPECT_EQ(Body(*reader), kBackgroundAndFrame);

        reader->ParseTags(true, true);
        ASSERT_EQ(reader->Tags.Count(), 2);
        const TSWFTagInfo& first = *reader->GetTagInfo(0);
        const TSWFTagInfo& second = *reader->GetTagInfo(1);
        EXPECT_EQ(first.TagCode, 9);
        EXPECT_EQ(second.TagCode, 1);
        EXPECT_EQ(first.Position, 0);
        EXPECT_EQ(second.Position, 5);
        EXPECT_EQ(first.BodySize, 3u);
        EXPECT_EQ(second.BodySize, 0u);
        EXPECT_EQ(first.Frame, 1);
        EXPECT_EQ(second.Frame, 1);
        auto* background = dynamic_cast<TSWFSetBackgroundColor*>(first.TagObject);
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->Color.R, 0x11);
        EXPECT_EQ(background->Color.B, 0x33);
        EXPECT_THROW(reader->GetTagInfo(2), EListError);
    }
}

// Parsers off, then MakeData, copies every record; parsers on writes every record back equal.
TEST(SWFStreamReader, RebuiltBodyIsByteIdentical) {
    const Bytes body = Join({Record(9, {1, 2, 3}), Record(1000, Bytes(62, 0xAB), true),
                             Record(12, {0x07, 0x00}), Record(1, {}), Record(0, {})});
    for (bool parse : {false, true}) {
        SCOPED_TRACE(parse ? "parsed" : "raw");
        auto reader = Read(MakeFile(body, true));
        reader->ParseTags(parse, parse);
        ASSERT_EQ(reader->Tags.Count(), 5);
        EXPECT_TRUE(reader->GetTagInfo(1)->LongHeader);
        EXPECT_EQ(reader->GetTagInfo(1)->GetFullSize(), 68u);
        reader->MakeData();
        // Tag objects choose the header form by the body length, so the 62-byte record comes
        // back with the short header; raw copies keep it as it was.
        const Bytes expected =
            parse ? Join({Record(9, {1, 2, 3}), Record(1000, Bytes(62, 0xAB)), Record(12, {0x07, 0x00}),
                          Record(1, {}), Record(0, {})})
                  : body;
        EXPECT_EQ(Body(*reader), expected);
        // Saved and read again, the file holds the same body.
        TMemoryStream saved;
        reader->SaveToStream(saved);
        EXPECT_EQ(Body(*Read(StreamBytes(saved))), expected);
    }
}

TEST(SWFStreamReader, RefusedTagHasNoObjectAndIsCopiedRaw) {
    const Bytes body = Join({Record(12, {0x07, 0x00}), Record(1, {})});
    auto reader = Read(MakeFile(body, false));
    reader->OnReadTag = [](TSWFTagInfo& Info, bool& Accept) { Accept = Info.TagCode != 12; };
    reader->ParseTags(true, true);
    ASSERT_EQ(reader->Tags.Count(), 2);
    EXPECT_EQ(reader->GetTagInfo(0)->TagObject, nullptr);
    EXPECT_NE(reader->GetTagInfo(1)->TagObject, nullptr);
    reader->MakeData();
    EXPECT_EQ(Body(*reader), body);
}

// A tag whose reader fails keeps its code, the error and its bytes; the scan goes on.
TEST(SWFStreamReader, FailedTagBecomesRawTagWithItsBytes) {
    const Bytes shape = {0x01, 0x00, 0xFF};   // a shape id, then a rectangle cut off
    const Bytes body = Join({Record(2, shape), Record(9, {4, 5, 6}), Record(1, {})});
    auto reader = Read(MakeFile(body, false));
    reader->ParseTags(true, true);
    ASSERT_EQ(reader->Tags.Count(), 3);
    const TSWFTagInfo& failed = *reader->GetTagInfo(0);
    EXPECT_EQ(failed.TagCode, 240);
    auto* raw = dynamic_cast<TSWFByteCodeTag*>(failed.TagObject);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->RealTagID, 2);
    EXPECT_FALSE(raw->ErrorText.empty());
    EXPECT_EQ(raw->BodySize, 3u);
    EXPECT_EQ(raw->Data, shape);
    EXPECT_EQ(reader->GetTagInfo(1)->TagCode, 9);
    EXPECT_NE(dynamic_cast<TSWFSetBackgroundColor*>(reader->GetTagInfo(1)->TagObject), nullptr);
    reader->MakeData();
    EXPECT_EQ(Body(*reader), body);
}

// From version 9 an edit text's flags announce a font class name, so the reader passes the
// version on; without it the class name would be taken for the font height.
TEST(SWFStreamReader, EditTextGetsTheFileVersion) {
    // CharacterID 1, empty bounds, flags HasFont and HasFontClass (0x80 of the second byte),
    // font id 2, font class "A", height 240, variable name "v".
    const Bytes edit = {0x01, 0x00, 0x00, 0x01, 0x80, 0x02, 0x00, 'A', 0x00, 0xF0, 0x00, 'v', 0x00};
    TSWFStreamReader maker;
    maker.SetVersion(9);
    maker.GetBodyStream().WriteBuffer(Record(37, edit).data(), Record(37, edit).size());
    TMemoryStream file;
    maker.SaveToStream(file);
    file.SetPosition(0);
    TSWFStreamReader reader(file);
    reader.ParseTags(true, true);
    ASSERT_EQ(reader.Tags.Count(), 1);
    auto* text = dynamic_cast<TSWFDefineEditText*>(reader.GetTagInfo(0)->TagObject);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->FontClass, "A");
    EXPECT_EQ(text->FontHeight, 240);
    EXPECT_EQ(text->VariableName, "v");
    reader.MakeData();
    EXPECT_EQ(Body(reader), Record(37, edit));
}

// DefineFont 7 of Glyphs empty glyphs: the offset table, then an end record per glyph.
Bytes EmptyGlyphFont(int Glyphs) {
    Bytes body = {0x07, 0x00};
    for (int i = 0; i < Glyphs; ++i) body.insert(body.end(), {uint8_t(2 * Glyphs + 2 * i), 0x00});
    for (int i = 0; i < Glyphs; ++i) body.insert(body.end(), {0x10, 0x00});
    return body;
}

// DefineFontInfo of font 7, one-byte codes 1 to Codes.
Bytes FontInfo7(int Codes) {
    Bytes body = {0x07, 0x00, 0x01, 'F', 0x00};
    for (int i = 1; i <= Codes; ++i) body.push_back(uint8_t(i));
    return body;
}

// The code count of the file's last DefineFontInfo after a full parse.
size_t FontInfoCodes(const Bytes& File) {
    auto reader = Read(File);
    reader->ParseTags(true, true);
    auto* info = dynamic_cast<TSWFDefineFontInfo*>(reader->GetTagInfo(reader->Tags.Count() - 1)->TagObject);
    return info ? info->CodeTable.size() : 0;
}

TEST(SWFStreamReader, FontInfoCountsCodesByTheFontOfItsOwnFile) {
    // In the first file the info follows its twelve-glyph font and stops after twelve codes; the
    // second file has no font, so its info reads all fourteen, whatever was read before it.
    const Bytes withFont = MakeFile(Join({Record(10, EmptyGlyphFont(12)), Record(13, FontInfo7(14))}), false);
    const Bytes infoOnly = MakeFile(Record(13, FontInfo7(14)), false);
    EXPECT_EQ(FontInfoCodes(withFont), 12u);
    EXPECT_EQ(FontInfoCodes(infoOnly), 14u);
    EXPECT_EQ(FontInfoCodes(withFont), 12u);

    // Two readers at once on two threads, each with its own result every time.
    size_t wrong[2] = {0, 0};
    auto readMany = [](const Bytes& File, size_t Expected, size_t& Wrong) {
        for (int i = 0; i < 200; ++i)
            if (FontInfoCodes(File) != Expected) ++Wrong;
    };
    std::thread first(readMany, std::cref(withFont), size_t(12), std::ref(wrong[0]));
    std::thread second(readMany, std::cref(infoOnly), size_t(14), std::ref(wrong[1]));
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0u);
    EXPECT_EQ(wrong[1], 0u);
}

// ---------------------------------------------------------------------------------------------
// Malformed files

Bytes Cws(uint32_t FileLength, const Bytes& Compressed) {
    Bytes out = {'C', 'W', 'S', 8, uint8_t(FileLength), uint8_t(FileLength >> 8),
                 uint8_t(FileLength >> 16), uint8_t(FileLength >> 24)};
    out.insert(out.end(), Compressed.begin(), Compressed.end());
    return out;
}

Bytes Deflate(const Bytes& Data) {
    TBytes packed = ZCompressBytes(Data.data(), Data.size());
    return Bytes(packed.begin(), packed.end());
}

TEST(SWFStreamReader, UnreadableFilesRaiseAClearError) {
    const Bytes good = MakeFile(kBackgroundAndFrame, false);
    const Bytes goodCws = MakeFile(kBackgroundAndFrame, true);
    // Header (rect of 1-bit fields, rate, count) plus the body, as a CWS file inflates.
    Bytes inflated = Bytes(good.begin() + 8, good.end());
    struct Case {
        const char* Name;
        Bytes File;
        const char* Message;   // part of the message
    };
    const std::vector<Case> cases = {
        {"empty", {}, "not an SWF file"},
        {"three bytes", {'F', 'W', 'S'}, "not an SWF file"},
        {"LZMA signature", {'Z', 'W', 'S', 13, 0, 0, 0, 0, 0, 0, 0, 0}, "\"ZWS\") are not supported"},
        {"lower case", {'f', 'w', 's', 6, 0, 0, 0, 0, 0, 0, 0, 0}, "not an SWF file"},
        {"truncated header", Bytes(good.begin(), good.begin() + 6), "8-byte header"},
        {"no rectangle", Bytes(good.begin(), good.begin() + 8), "frame rectangle"},
        {"rectangle cut off", {'F', 'W', 'S', 6, 30, 0, 0, 0, 0xF8, 0, 0}, "frame rectangle"},
        {"CWS length below header", Cws(4, Deflate(inflated)), "smaller than an SWF header"},
        {"CWS length above limit", Cws(0xFFFFFFFF, Deflate(inflated)), "above the reader's limit"},
        {"CWS length lies up", Cws(uint32_t(inflated.size() + 1000), Deflate(inflated)), "inflates to"},
        {"CWS truncated", Bytes(goodCws.begin(), goodCws.end() - 6), ""},
        {"CWS garbage", Cws(100, Bytes(40, 0x5A)), ""},
        {"CWS without data", Cws(100, {}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Read(c.File);
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find(c.Message), std::string::npos) << E.Message();
        }
    }
}

// The header alone reads what a whole read gives of it, inflating only its first bytes: a body
// that is cut short or inflates to less than the header declares does not matter to it, while a
// file that is no movie, or a header cut off, is refused as by a whole read.
TEST(SWFStreamReader, HeaderAloneIsReadWithoutTheBody) {
    const auto header = [](const Bytes& File) {
        TMemoryStream in;
        if (!File.empty()) in.WriteBuffer(File.data(), File.size());
        in.SetPosition(0);
        auto reader = std::make_unique<TSWFStreamReader>();
        reader->SetSystemCoord(true);
        reader->LoadHeaderFromStream(in);
        return reader;
    };
    const Bytes good = MakeFile(kBackgroundAndFrame, false);
    const Bytes inflated = Bytes(good.begin() + 8, good.end());
    const Bytes deflated = Deflate(inflated);
    Bytes longBody;
    for (int i = 0; i < 400; ++i) longBody = Join({longBody, Record(9, {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i)})});
    const Bytes longCws = MakeFile(longBody, true);
    const Bytes longCwsCut(longCws.begin(), longCws.begin() + longCws.size() / 2);
    for (const Bytes& file : {good, MakeFile(kBackgroundAndFrame, true), longCwsCut,
                              Cws(uint32_t(inflated.size() + 1000), deflated)}) {
        const auto alone = header(file);
        EXPECT_EQ(alone->Compressed(), file[0] == 'C');
        EXPECT_EQ(alone->Version(), file[3]);
        EXPECT_EQ(alone->FileLength(), uint32_t(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24));
        EXPECT_EQ(alone->GetWidth(), 550);
        EXPECT_EQ(alone->GetHeight(), 400);
        EXPECT_EQ(alone->FrameRateFixed8(), 12 * 256);
    }
    EXPECT_THROW(Read(longCwsCut), Exception);
    const struct {
        const char* Name;
        Bytes File;
        const char* Message;
    } refused[] = {
        {"empty", {}, "not an SWF file"},
        {"LZMA signature", {'Z', 'W', 'S', 13, 0, 0, 0, 0, 0, 0, 0, 0}, "\"ZWS\") are not supported"},
        {"no rectangle", Bytes(good.begin(), good.begin() + 8), "frame rectangle"},
        {"CWS ending in the rectangle", Cws(100, Deflate(Bytes(inflated.begin(), inflated.begin() + 3))), "frame rectangle"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        try {
            header(c.File);
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_NE(E.Message().find(c.Message), std::string::npos) << E.Message();
        }
    }
}

// A load that fails leaves an earlier read as it was.
TEST(SWFStreamReader, FailedLoadKeepsTheEarlierRead) {
    auto reader = Read(MakeFile(kBackgroundAndFrame, false));
    reader->SetSystemCoord(true);
    const Bytes zws = {'Z', 'W', 'S', 13, 0, 0, 0, 0, 0, 0, 0, 0};
    TMemoryStream in;
    in.WriteBuffer(zws.data(), zws.size());
    EXPECT_THROW(reader->LoadFromStream(in), EReadError);
    EXPECT_FALSE(reader->ValidSignature);
    EXPECT_EQ(reader->GetWidth(), 550);
    EXPECT_EQ(Body(*reader), kBackgroundAndFrame);
    // So does a file that fails after its header was read.
    const Bytes broken = Cws(1000, Bytes(40, 0x5A));
    TMemoryStream brokenIn;
    brokenIn.WriteBuffer(broken.data(), broken.size());
    EXPECT_THROW(reader->LoadFromStream(brokenIn), Exception);
    EXPECT_FALSE(reader->Compressed());
    EXPECT_EQ(reader->FileLength(), MakeFile(kBackgroundAndFrame, false).size());
    EXPECT_EQ(reader->GetWidth(), 550);
    EXPECT_EQ(Body(*reader), kBackgroundAndFrame);
}

TEST(SWFStreamReader, LengthsThatLieAreBoundedByTheBytesThere) {
    // FWS: the body is what the file holds, whatever FileLength says, both ways.
    for (uint32_t claimed : {0u, 20u, 0xFFFFFFFFu}) {
        Bytes file = MakeFile(kBackgroundAndFrame, false);
        for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(claimed >> (8 * i));
        EXPECT_EQ(Body(*Read(file)), kBackgroundAndFrame) << claimed;
    }
    // CWS: a zlib bomb whose header claims little is read only as far as the claim.
    const Bytes emptyFile = MakeFile({}, false);
    const Bytes header(emptyFile.begin() + 8, emptyFile.end());
    Bytes bomb = header;
    bomb.resize(header.size() + 8 * 1024 * 1024, 0);
    auto reader = Read(Cws(uint32_t(8 + header.size() + 10), Deflate(bomb)));
    EXPECT_EQ(reader->GetBodyStream().Size(), 10);
    // A long header claiming far more than the body holds: the tag reads what is there, and
    // the record is copied back as it stands.
    const Bytes body = Join({Record(9, {1, 2, 3}), Bytes{0xFF, 0x02, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2}});
    for (bool parse : {true, false}) {
        auto lying = Read(MakeFile(body, false));
        lying->ParseTags(parse, parse);
        ASSERT_EQ(lying->Tags.Count(), 2);
        EXPECT_EQ(lying->GetTagInfo(1)->BodySize, 0xFFFFFFF0u);
        lying->MakeData();
        if (!parse) {
            EXPECT_EQ(Body(*lying), body);
        }
    }
    // A body that ends inside a record header ends the scan.
    auto cut = Read(MakeFile(Join({Record(1, {}), Bytes{0x3F}}), false));
    cut->ParseTags(true, true);
    EXPECT_EQ(cut->Tags.Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// Deterministic mutations: truncations at every length and byte flips of a small file with a
// record of every tag code the factory knows. Only the library's exceptions may come out.

Bytes MutationSeed() {
    Bytes body;
    for (uint16_t code = 0; code <= 94; ++code) {
        Bytes tagBody;
        for (uint16_t i = 0; i < 6 + code % 11; ++i) tagBody.push_back(uint8_t(code * 37 + i * 11));
        const Bytes record = Record(code, tagBody);
        body.insert(body.end(), record.begin(), record.end());
    }
    return body;
}

void ReadAnything(const Bytes& File) {
    try {
        auto reader = Read(File);
        reader->ParseTags(true, true);
        reader->MakeData();
        TMemoryStream out;
        reader->SaveToStream(out);
    } catch (const Exception&) {
    }
}

TEST(SWFStreamReader, MutatedFilesNeverEscapeTheLibrarysErrors) {
    const Bytes seed = MakeFile(MutationSeed(), false);
    for (size_t length = 0; length <= seed.size(); ++length)
        ASSERT_NO_THROW(ReadAnything(Bytes(seed.begin(), seed.begin() + length))) << length;
    for (size_t i = 0; i < seed.size(); ++i)
        for (uint8_t mask : {0xFF, 0x80, 0x01}) {
            Bytes mutated = seed;
            mutated[i] ^= mask;
            ASSERT_NO_THROW(ReadAnything(mutated)) << i << " " << int(mask);
        }
    const Bytes compressed = MakeFile(MutationSeed(), true);
    for (size_t length = 0; length <= compressed.size(); length += 7)
        ASSERT_NO_THROW(ReadAnything(Bytes(compressed.begin(), compressed.begin() + length)));
}

// ---------------------------------------------------------------------------------------------
// Corpus: every *.swf below $SWF_CORPUS (by default the public test movies beside the repository)
// read with all parsers on, written back and read again. A file fails, named, when an exception
// outside the library's own comes out, or when its rewrite is not stable: the body written from
// the parsed tags must be the file's own, or else read again the same way it must give itself.

// The body after a read with all parsers on and MakeData.
Bytes Rewritten(const Bytes& File) {
    auto reader = Read(File);
    reader->ParseTags(true, true);
    reader->MakeData();
    return Body(*reader);
}

// $SWF_CORPUS, else shared/avm1-tests beside the repository top or a folder above it; "" when
// there is none.
std::string CorpusFolder() {
    namespace fs = std::filesystem;
    if (const char* folder = std::getenv("SWF_CORPUS"); folder && *folder) return folder;
    // tests/data -> tests -> swf -> the repository top
    for (fs::path at = fs::weakly_canonical(fs::path(FW_TEST_DATA) / ".." / ".." / ".."); at.has_relative_path();
         at = at.parent_path())
        if (fs::is_directory(at.parent_path() / "shared" / "avm1-tests")) return (at.parent_path() / "shared" / "avm1-tests").string();
    return "";
}

TEST(SWFStreamReaderCorpus, ReadsWritesAndRereadsEveryFile) {
    const std::string folder = CorpusFolder();
    if (folder.empty()) GTEST_SKIP() << "no SWF_CORPUS and no shared test movies";
    int files = 0, rejected = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file() || item.path().extension() != ".swf") continue;
        ++files;
        const Bytes file = testsupport::ReadFile(item.path().string());
        try {
            const Bytes original = Body(*Read(file));
            auto reader = Read(file);
            reader->ParseTags(true, true);
            reader->MakeData();
            TMemoryStream saved;
            reader->SaveToStream(saved);
            const Bytes first = Body(*reader);
            if (first == original) continue;
            const Bytes again = Rewritten(StreamBytes(saved));
            if (again != first) {
                const auto at = std::mismatch(again.begin(), again.end(), first.begin(), first.end());
                ADD_FAILURE() << item.path() << ": written back and read again, its body differs from byte "
                              << (at.first - again.begin()) << " (" << again.size() << " bytes, " << first.size()
                              << " before)";
            }
        } catch (const Exception&) {
            ++rejected;
        } catch (const std::exception& E) {
            ADD_FAILURE() << item.path() << ": " << E.what();
        }
    }
    EXPECT_GT(files, 0) << folder << " holds no .swf file";
    std::printf("swf-corpus: %d files, %d rejected with the library's error\n", files, rejected);
}

// ---------------------------------------------------------------------------------------------
// Frames and resources

TEST(SWFStreamReader, FrameEndIndexAndMoveResource) {
    // Frame 0: ShowFrame; frame 1: PlaceObject, DefineBits (6), ShowFrame;
    // frame 2: DefineSound (14), DefineFont (10), ShowFrame.
    const Bytes body = Join({Record(1, {}), Record(4, {1, 0, 1, 0, 0}), Record(6, {7, 0}),
                             Record(1, {}), Record(14, {8, 0}), Record(10, {9, 0}), Record(1, {})});
    auto reader = Read(MakeFile(body, false));
    reader->ParseTags(false, false);
    EXPECT_EQ(reader->FrameEndIndex(0), 0);
    EXPECT_EQ(reader->FrameEndIndex(2), 3);
    EXPECT_EQ(reader->FrameEndIndex(5), 6);
    reader->MoveResource(0, 1, 2);
    std::vector<uint16_t> codes;
    for (int i = 0; i < reader->Tags.Count(); ++i) codes.push_back(reader->GetTagInfo(i)->TagCode);
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 6, 14, 10, 4, 1, 1}));
}

// ---------------------------------------------------------------------------------------------
// Renumbering

TEST(SWFStreamReader, RenumberCharacterIds) {
    const Bytes body = Join({Record(2, ShapeBody(1)), Record(4, PlaceBody(1)), Record(4, PlaceBody(5)),
                             Record(1, {})});
    {
        auto reader = Read(MakeFile(body, false));
        reader->ParseTags(true, true);
        EXPECT_EQ(reader->RenumberCharacterIds(100), 101);
        reader->MakeData();
        EXPECT_EQ(Body(*reader), Join({Record(2, ShapeBody(100)), Record(4, PlaceBody(100)),
                                       Record(4, PlaceBody(5)), Record(1, {})}));
    }
    {
        // A refused definition keeps its id, and so do the placements of it.
        auto reader = Read(MakeFile(body, false));
        reader->ParseTags(true, true);
        reader->OnRenumberTag = [](TSWFObject& Tag, bool& Accept) { Accept = Tag.TagID != 2; };
        EXPECT_EQ(reader->RenumberCharacterIds(100), 100);
        reader->MakeData();
        EXPECT_EQ(Body(*reader), body);
    }
    TSWFStreamReader empty;
    EXPECT_EQ(empty.RenumberCharacterIds(7), 7);
}

// ---------------------------------------------------------------------------------------------
// XML form

// The movie's tags as the XML form holds them, under an "SWF" element.
std::string MovieXML(TSWFStreamReader& Reader, const std::string& SWFAttributes) {
    TXMLDocument doc;
    doc.LoadFromXML("<Movie><SWF " + SWFAttributes + "/></Movie>");
    IXMLNode swf = doc.DocumentElement().ChildNodes().FindNode("SWF");
    for (TSWFTagInfo* info : Reader.Tags) {
        IXMLNode element = swf.AddChild(TagElementName(*info->TagObject));
        info->TagObject->WriteToXML(element, Reader.XMLSettings());
    }
    return doc.SaveToXML();
}

TEST(SWFStreamReader, XMLFormReadsBackToTheSameBody) {
    const Bytes shape = {0x01, 0x00, 0xFF};   // fails to parse, kept as a raw tag
    const Bytes body = Join({Record(9, {0x11, 0x22, 0x33}), Record(2, shape), Record(1, {}),
                             Record(1, {}), Record(0, {})});
    auto source = Read(MakeFile(body, false));
    source->ParseTags(true, true);
    const std::string xml = MovieXML(*source, "SystemCoord=\"pix\" XMin=\"0\" YMin=\"0\" "
                                              "XMax=\"100\" YMax=\"50\" FPS=\"24\" Version=\"9\"");
    TXMLDocument doc;
    doc.LoadFromXML(xml);
    TSWFStreamReader reader;
    ASSERT_TRUE(reader.ReadFromXML(doc.DocumentElement(), true));
    EXPECT_EQ(reader.GetWidth(), 100);
    EXPECT_EQ(reader.FrameRect().Right, 2000);
    EXPECT_FLOAT_EQ(reader.GetFrameRate(), 24.0f);
    EXPECT_EQ(reader.Version(), 9);
    EXPECT_EQ(reader.FrameCount(), 2);
    ASSERT_EQ(reader.Tags.Count(), 5);
    EXPECT_EQ(reader.GetTagInfo(1)->TagCode, 240);
    reader.MakeData();
    EXPECT_EQ(Body(reader), body);
}

TEST(SWFStreamReader, XMLUnitsAndUnreadableElements) {
    struct Case {
        const char* Coord;
        int32_t Right;   // twips for XMax="100"
    };
    for (const Case& c : {Case{"SystemCoord=\"pix\"", 2000}, Case{"", 2000},
                          Case{"SystemCoord=\"TWIPS\"", 100}}) {
        SCOPED_TRACE(c.Coord);
        TXMLDocument doc;
        doc.LoadFromXML(std::string("<Movie><SWF ") + c.Coord +
                        " XMax=\"100\" YMax=\"100\" FPS=\"12\" Version=\"6\"><ShowFrame/>"
                        "<NoSuchTag/><ErrorTag RealTagID=\"5000\"/></SWF></Movie>");
        TSWFStreamReader reader;
        std::vector<std::string> warnings;
        reader.OnWarning = [&](const std::string& Message) { warnings.push_back(Message); };
        EXPECT_FALSE(reader.ReadFromXML(doc.DocumentElement(), true));
        EXPECT_EQ(reader.FrameRect().Right, c.Right);
        // The document's unit does not outlive the read.
        EXPECT_EQ(XMLUnitScale, 1);
        EXPECT_EQ(reader.Tags.Count(), 1);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("Error reading node: 2\r ", 0), 0u) << warnings[0];
    }
    TXMLDocument none;
    none.LoadFromXML("<Movie/>");
    TSWFStreamReader reader;
    EXPECT_FALSE(reader.ReadFromXML(none.DocumentElement(), true));
}

}  // namespace
