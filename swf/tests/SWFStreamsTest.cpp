#include "swf/SWFStreams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "swf/SWFObjectsControl.h"
#include "testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The container with the descendant's operations stubbed out; counts HeaderChanged calls.
class TTestContainer : public TBasedSWFStream {
public:
    using TBasedSWFStream::TBasedSWFStream;
    void HeaderChanged() override { ++HeaderChanges; }
    int32_t FrameEndIndex(uint16_t) override { return 0; }
    void MakeData() override {}
    void MoveResource(int32_t, int32_t, int32_t) override {}
    bool ReadFromXML(const IXMLNode&, bool) override { return false; }
    int HeaderChanges = 0;
};

Bytes Saved(TBasedSWFStream& container) {
    TMemoryStream out;
    container.SaveToStream(out);
    return Bytes(out.Memory(), out.Memory() + out.Size());
}

Bytes ReadFile(const std::string& name) {
    TMemoryStream stream;
    stream.LoadFromFile(name);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

Bytes Inflate(const uint8_t* data, size_t size, size_t expected) {
    Bytes out(expected + 16);
    uLongf outSize = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &outSize, data, uLong(size)), Z_OK);
    out.resize(outSize);
    return out;
}

// A body of two tags: background colour and end.
void FillBody(TBasedSWFStream& container) {
    TBitsEngine BE(container.GetBodyStream());
    TSWFSetBackgroundColor background;
    background.Color.SetRGB(MakeSWFRGB(0x33, 0x66, 0x99));
    background.WriteToStream(BE);
    TSWFEnd end;
    end.WriteToStream(BE);
}

TEST(SWFContainer, BoundsRateAndUnits) {
    TTestContainer container(0, 0, 550, 400, 12, true);
    EXPECT_EQ(container.FrameRect(), Rect(0, 0, 11000, 8000));
    EXPECT_EQ(container.FrameRateFixed8(), 0x0C00);
    EXPECT_EQ(container.GetFrameRate(), 12.0f);
    EXPECT_EQ(container.Version(), 5);
    EXPECT_EQ(container.GetWidth(), 550);
    EXPECT_EQ(container.GetHeight(), 400);
    EXPECT_EQ(container.GetHeaderSize(), 21u);

    // The unit choice changes what is given and returned, not the stored twips.
    container.SetSystemCoord(false);
    EXPECT_EQ(container.GetWidth(), 11000);
    container.SetSystemCoord(true);
    container.SetMovieRect(Rect(-1, 0, 2, 3));
    EXPECT_EQ(container.FrameRect(), Rect(-20, 0, 40, 60));

    TTestContainer twips;
    EXPECT_EQ(twips.UnitMultiplier(), 1);
    EXPECT_EQ(twips.Version(), 5);
    EXPECT_EQ(twips.GetHeaderSize(), 13u);   // the empty RECT is one byte
    EXPECT_EQ(twips.HeaderChanges, 0);
    twips.SetMovieRect(Rect(-30, 0, 30, 45));
    twips.SetSystemCoord(true);
    EXPECT_EQ(twips.GetMovieRect(), Rect(-1, 0, 1, 2));   // division toward zero
    EXPECT_EQ(twips.GetWidth(), 3);
}

TEST(SWFContainer, CompressionKeepsTheVersionAtLeast6) {
    TTestContainer container;
    container.SetCompressed(true);
    EXPECT_EQ(container.Version(), 6);
    container.SetVersion(4);
    EXPECT_EQ(container.Version(), 6);
    container.SetCompressed(false);
    EXPECT_EQ(container.Version(), 6);
    container.SetVersion(4);
    EXPECT_EQ(container.Version(), 4);
    container.SetFrameRate(29.97f);
    EXPECT_EQ(container.FrameRateFixed8(), 0x1DF8);
    EXPECT_EQ(container.HeaderChanges, 5);
}

TEST(SWFContainer, SmallestUncompressedFileByteForByte) {
    TTestContainer container(0, 0, 550, 400, 12, true);
    const Bytes expected = {0x46, 0x57, 0x53, 0x05, 0x15, 0x00, 0x00, 0x00, 0x78, 0x00, 0x05,
                            0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x0C, 0x00, 0x00};
    EXPECT_EQ(Saved(container), expected);
    EXPECT_EQ(container.FileLength(), 21u);
    EXPECT_EQ(std::string(container.Signature().begin(), container.Signature().end()), "FWS");
}

TEST(SWFContainer, CompressedFileInflatesToTheUncompressedBody) {
    TTestContainer container(0, 0, 550, 400, 24, true);
    FillBody(container);
    const Bytes plain = Saved(container);
    const Bytes tags = {0x43, 0x02, 0x33, 0x66, 0x99, 0x00, 0x00};
    ASSERT_EQ(plain.size(), 21 + tags.size());
    EXPECT_EQ(Bytes(plain.begin() + 21, plain.end()), tags);
    EXPECT_EQ(plain[4], 28);   // file length

    container.SetCompressed(true);
    const Bytes packed = Saved(container);
    const Bytes header = {'C', 'W', 'S', 6, 28, 0, 0, 0};
    ASSERT_GT(packed.size(), 8u);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 8), header);
    EXPECT_EQ(Inflate(packed.data() + 8, packed.size() - 8, plain.size()),
              Bytes(plain.begin() + 8, plain.end()));

    // Saving again after clearing the flag writes the uncompressed form with the raised version.
    container.SetCompressed(false);
    Bytes again = Saved(container);
    EXPECT_EQ(again[3], 6);
    again[3] = plain[3];
    EXPECT_EQ(again, plain);
}

// JPEG tags are deflated apart from the rest (blocks of their own). Whatever the tags around
// them, and when the last record claims more bytes than the body holds, the compressed file must
// inflate to the uncompressed one, and the text around the JPEG data must still shrink.
TEST(SWFContainer, CompressedJPEGTagsInflateToTheSameBody) {
    std::mt19937 random(7);
    auto tag = [](Bytes& body, uint16_t code, const Bytes& content, bool longForm) {
        const uint16_t head = uint16_t(code << 6 | (longForm ? 0x3F : content.size()));
        body.push_back(uint8_t(head));
        body.push_back(uint8_t(head >> 8));
        if (longForm)
            for (int shift = 0; shift < 32; shift += 8) body.push_back(uint8_t(content.size() >> shift));
        body.insert(body.end(), content.begin(), content.end());
    };
    auto noise = [&](size_t size) {
        Bytes bytes(size);
        for (uint8_t& b : bytes) b = uint8_t(random());
        return bytes;
    };
    Bytes text;
    while (text.size() < 120000) {
        const std::string word = "frame shape sprite " + std::to_string(text.size() % 97) + " ";
        text.insert(text.end(), word.begin(), word.end());
    }
    // JPEG headers (text here, which shrinks) up to a start-of-scan marker, then the scan.
    auto withScan = [&](Bytes scan) {
        Bytes bytes(text.begin(), text.begin() + 20000);
        bytes.push_back(0xFF);
        bytes.push_back(0xDA);
        bytes.insert(bytes.end(), scan.begin(), scan.end());
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<std::pair<uint16_t, Bytes>> tags;
        size_t cut;     // bytes taken off the end of the body
        size_t text;    // bytes of text among them, which must shrink to a quarter
    } cases[] = {
        {"JPEG2, JPEG3 and DefineBits between other tags",
         {{9, {1, 2, 3}}, {21, noise(70000)}, {87, text}, {35, noise(200000)}, {6, noise(30000)}, {1, {}}}, 0, 120000},
        {"a small JPEG stays with the rest", {{87, text}, {21, noise(1000)}, {90, noise(17000)}, {0, {}}}, 0, 120000},
        {"JPEG data first, the last record cut short", {{21, noise(40000)}, {87, text}, {21, noise(50000)}}, 20000, 120000},
        {"headers before a start-of-scan marker", {{21, withScan(noise(30000))}, {35, withScan(noise(100))}}, 0, 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestContainer container(0, 0, 100, 100, 12, true);
        Bytes body;
        for (const auto& [code, content] : c.tags) tag(body, code, content, content.size() >= 63 || code == 21);
        body.resize(body.size() - c.cut);
        container.GetBodyStream().WriteBuffer(body.data(), int64_t(body.size()));
        const Bytes plain = Saved(container);
        container.SetCompressed(true);
        const Bytes packed = Saved(container);
        ASSERT_GT(packed.size(), 8u);
        EXPECT_EQ(Inflate(packed.data() + 8, packed.size() - 8, plain.size()), Bytes(plain.begin() + 8, plain.end()));
        EXPECT_LT(packed.size(), body.size() - c.text * 3 / 4);
    }
}

TEST(SWFContainer, SaveToFileWritesWhatSaveToStreamWrites) {
    testsupport::TempDir dir;
    for (bool compressed : {false, true}) {
        TTestContainer container(0, 0, 320, 240, 15, true);
        FillBody(container);
        container.SetCompressed(compressed);
        const std::string name = dir.File(compressed ? "movie-cws.swf" : "movie-fws.swf");
        container.SaveToFile(name);
        EXPECT_EQ(ReadFile(name), Saved(container));
        testsupport::KeepArtifact(name, compressed ? "container-cws.swf" : "container-fws.swf");
        // The file type database recognises the header and reads the version from it.
        if (testsupport::HaveTool("file")) {
            std::string description;
            ASSERT_EQ(testsupport::RunCommand("file -b '" + name + "'", &description), 0);
            EXPECT_NE(description.find(compressed ? "(compressed), version 6" : "version 5"),
                      std::string::npos)
                << description;
        }
    }
}

TEST(SWFContainer, FailedSaveLeavesNoPartialFileAndKeepsTheOldOne) {
    testsupport::TempDir dir;
    const std::string name = dir.File("movie.swf");
    TTestContainer small(0, 0, 10, 10, 1, true);
    small.SaveToFile(name);
    const Bytes before = ReadFile(name);

    // An incompressible body large enough for the compressor to report progress, and a progress
    // handler that fails half-way.
    TTestContainer big(0, 0, 10, 10, 1, true);
    std::mt19937 random(42);
    Bytes noise(400000);
    for (auto& b : noise) b = uint8_t(random());
    big.GetBodyStream().WriteBuffer(noise.data(), noise.size());
    big.SetCompressed(true);
    std::vector<int32_t> percents;
    big.OnProgress = [&](TObject* sender, int32_t percent, TSWFProgressKind kind) {
        EXPECT_EQ(sender, &big);
        EXPECT_EQ(kind, TSWFProgressKind::Compress);
        percents.push_back(percent);
        if (percents.size() == 2) throw EAbort("stopped");
    };
    EXPECT_THROW(big.SaveToFile(name), EAbort);
    EXPECT_EQ(ReadFile(name), before);
    EXPECT_EQ(testsupport::FolderEntries(dir.Path()), std::vector<std::string>{"movie.swf"});
    ASSERT_EQ(percents.size(), 2u);
    EXPECT_GT(percents[0], 0);
    EXPECT_LT(percents[0], percents[1]);

    // A folder that does not exist: an error and no file.
    TTestContainer other;
    EXPECT_THROW(other.SaveToFile(dir.File("missing/movie.swf")), EStreamError);
    EXPECT_EQ(testsupport::FolderEntries(dir.Path()), std::vector<std::string>{"movie.swf"});
}

TEST(SWFContainer, BodyGivenFromOutsideIsNotFreed) {
    TMemoryStream body;
    const uint8_t end[2] = {0, 0};
    body.WriteBuffer(end, 2);
    {
        TTestContainer container;
        container.SetBodyStream(&body);
        EXPECT_EQ(&container.GetBodyStream(), &body);
        EXPECT_EQ(Saved(container).size(), 15u);
    }
    EXPECT_EQ(body.Size(), 2);   // still alive after the container is gone

    // Giving back the body the container owns keeps it owned (and alive).
    TTestContainer container;
    TMemoryStream& own = container.GetBodyStream();
    container.SetBodyStream(&own);
    own.WriteBuffer(end, 2);
    EXPECT_EQ(container.GetBodyStream().Size(), 2);
}

}  // namespace
