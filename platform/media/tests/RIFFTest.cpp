#include "media/RIFF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void PutText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A chunk as a file holds it: id, size, data, and a pad byte after odd-sized data.
Bytes Chunk(const std::string& id, const Bytes& data) {
    Bytes out;
    PutText(out, id);
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0xA5);   // a pad byte that is not data
    return out;
}

Bytes Form(const std::string& type, const std::vector<Bytes>& chunks) {
    Bytes data;
    PutText(data, type);
    for (const Bytes& chunk : chunks) data.insert(data.end(), chunk.begin(), chunk.end());
    return Chunk("RIFF", data);
}

Bytes Fill(size_t count, uint8_t value) { return Bytes(count, value); }

struct Found {
    bool form = false;
    bool fmt = false;
    bool data = false;
    TRIFFChunk fmtChunk;
    TRIFFChunk dataChunk;
};

Found Scan(const Bytes& file) {
    TReadOnlyMemoryStream stream(file.data(), int64_t(file.size()));
    TRIFFReader reader(stream);
    Found found;
    TRIFFChunk wave;
    found.form = reader.FindForm(MakeFourCC("WAVE"), wave);
    if (!found.form) return found;
    found.fmt = reader.FindChunk(wave, MakeFourCC("fmt "), found.fmtChunk);
    found.data = reader.FindChunk(wave, MakeFourCC("data"), found.dataChunk);
    return found;
}

TEST(RIFFReader, FindsTheWaveFormAndItsChunks) {
    // A canonical file: header 12 bytes, "fmt " at 12 with 16 data bytes, "data" at 36.
    const Bytes file = Form("WAVE", {Chunk("fmt ", Fill(16, 1)), Chunk("data", Fill(10, 2))});
    const Found found = Scan(file);
    ASSERT_TRUE(found.form && found.fmt && found.data);
    EXPECT_EQ(found.fmtChunk.DataOffset, 20);
    EXPECT_EQ(found.fmtChunk.Size, 16u);
    EXPECT_EQ(found.dataChunk.DataOffset, 44);
    EXPECT_EQ(found.dataChunk.Size, 10u);
}

TEST(RIFFReader, OddSizedChunksArePadded) {
    // A 3-byte "LIST" and a 5-byte "junk" chunk before "fmt ", and "data" before "fmt ": each odd
    // chunk is followed by one pad byte, which belongs to no chunk.
    Bytes list;
    PutText(list, "INFO");
    list.push_back('x');   // 5 bytes with the form type
    const Bytes file = Form("WAVE", {Chunk("LIST", list), Chunk("junk", Fill(5, 7)),
                                     Chunk("data", Fill(3, 2)), Chunk("fmt ", Fill(18, 1))});
    const Found found = Scan(file);
    ASSERT_TRUE(found.fmt && found.data);
    // 12 header, LIST 8+5+1, junk 8+5+1, data header 8.
    EXPECT_EQ(found.dataChunk.DataOffset, 12 + 14 + 14 + 8);
    EXPECT_EQ(found.dataChunk.Size, 3u);
    EXPECT_EQ(found.fmtChunk.DataOffset, 48 + 3 + 1 + 8);
    EXPECT_EQ(found.fmtChunk.Size, 18u);

    TReadOnlyMemoryStream stream(file.data(), int64_t(file.size()));
    TRIFFReader reader(stream);
    uint8_t buffer[8] = {};
    // Reading stops at the chunk's end and never returns its pad byte.
    EXPECT_EQ(reader.ReadData(found.dataChunk, 1, buffer, 8), 2);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(reader.ReadData(found.dataChunk, 3, buffer, 8), 0);
    EXPECT_EQ(reader.ReadData(found.dataChunk, -1, buffer, 8), 0);
}

TEST(RIFFReader, FilesWithoutTheFormOrChunks) {
    struct Case {
        const char* name;
        Bytes file;
        bool form, fmt, data;
    };
    Bytes aviList;
    PutText(aviList, "hdrl");
    const std::vector<Case> cases = {
        {"empty file", {}, false, false, false},
        {"shorter than a header", {'R', 'I', 'F', 'F', 4, 0}, false, false, false},
        {"another form type", Form("AVI ", {Chunk("LIST", aviList)}), false, false, false},
        {"big-endian RIFX", [] { Bytes b = Form("WAVE", {}); b[3] = 'X'; return b; }(), false,
         false, false},
        {"form without chunks", Form("WAVE", {}), true, false, false},
        {"no data chunk", Form("WAVE", {Chunk("fmt ", Fill(16, 1))}), true, true, false},
        // A "data" chunk inside a LIST is not a chunk of the form itself.
        {"data only inside a list",
         [] {
             Bytes list;
             PutText(list, "wavl");
             const Bytes data = Chunk("data", Fill(4, 2));
             list.insert(list.end(), data.begin(), data.end());
             return Form("WAVE", {Chunk("fmt ", Fill(16, 1)), Chunk("LIST", list)});
         }(),
         true, true, false},
        // A second form after the first is found when the first is of another type.
        {"second top-level form",
         [] {
             Bytes b = Form("AVI ", {Chunk("junk", Fill(3, 0))});
             const Bytes wave = Form("WAVE", {Chunk("fmt ", Fill(16, 1)), Chunk("data", Fill(2, 2))});
             b.insert(b.end(), wave.begin(), wave.end());
             return b;
         }(),
         true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Found found = Scan(c.file);
        EXPECT_EQ(found.form, c.form);
        EXPECT_EQ(found.fmt, c.fmt);
        EXPECT_EQ(found.data, c.data);
    }
}

TEST(RIFFReader, SizesFromTheFileAreClamped) {
    // "data" claims 4 GiB but the file ends after 6 bytes of it: the chunk holds the 6 bytes.
    Bytes file = Form("WAVE", {Chunk("fmt ", Fill(16, 1)), Chunk("data", Fill(6, 2))});
    for (int i = 0; i < 4; ++i) file[40 + i] = 0xFF;
    Found found = Scan(file);
    ASSERT_TRUE(found.data);
    EXPECT_EQ(found.dataChunk.Size, 6u);
    EXPECT_EQ(found.dataChunk.DeclaredSize, 0xFFFFFFFFu);

    // A RIFF size smaller than the file: chunks beyond the form's end are not found, and a chunk
    // reaching past it is cut at the form's end.
    file = Form("WAVE", {Chunk("fmt ", Fill(16, 1)), Chunk("data", Fill(8, 2))});
    file[4] = 4 + 24 + 8 + 4;   // the form ends 4 bytes into the data
    file[5] = file[6] = file[7] = 0;
    found = Scan(file);
    ASSERT_TRUE(found.data);
    EXPECT_EQ(found.dataChunk.Size, 4u);
    file[4] = 4 + 24 + 4;       // now the data chunk's header does not fit
    found = Scan(file);
    EXPECT_TRUE(found.fmt);
    EXPECT_FALSE(found.data);

    // A chunk claiming more than the form holds is the last one: the walk never loops or reads
    // chunks out of the bytes after it.
    file = Form("WAVE", {Chunk("fmt ", Fill(16, 1)), Chunk("junk", Fill(4, 0)), Chunk("data", Fill(2, 2))});
    file[40] = 0xF0;
    file[41] = 0xFF;
    file[42] = 0xFF;
    file[43] = 0x7F;
    found = Scan(file);
    EXPECT_TRUE(found.fmt);
    EXPECT_FALSE(found.data);
}

}  // namespace
