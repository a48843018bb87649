// Reading a large SWF: a compressed movie of some megabytes of shapes, lossless bitmaps and
// action blocks is read, parsed with every tag parser, rebuilt and saved again. Reports the
// throughput in MB/s of uncompressed body and, beside it, the times zlib alone needs to inflate
// the same body and to deflate it again at the writer's level, which bound what any reader and
// writer of a "CWS" file can do.
//
// Usage: swf_reader_bench [repetitions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rtl/ZLib.h"
#include "swf/SWFStreamReader.h"

namespace {

using Clock = std::chrono::steady_clock;

void Record(TBitsEngine& BE, uint16_t Code, TMemoryStream& Body) {
    const int64_t size = Body.Size();
    BE.WriteWord(uint16_t(Code << 6 | 0x3F));
    BE.WriteDWord(uint32_t(size));
    BE.Stream->WriteBuffer(Body.Memory(), size);
}

// DefineShape with one solid fill and Edges straight edges of varying direction.
void AddShape(TBitsEngine& BE, uint16_t Id, int Edges) {
    TMemoryStream body;
    TBitsEngine S(body);
    S.WriteWord(Id);
    S.WriteTRect(Rect(0, 0, 4000, 4000));
    S.WriteByte(1);         // one fill style
    S.WriteByte(0x00);      // solid
    S.WriteRGB(MakeSWFRGB(200, 40, 10));
    S.WriteByte(0);         // no line styles
    S.WriteByte(0x10);      // fill bits 1, line bits 0
    // Style change: fill style 1, move to (100, 100).
    S.WriteBits(0, 1);
    S.WriteBits(0x05, 5);   // StateFillStyle1 and StateMoveTo
    S.WriteBits(8, 5);
    S.WriteSignedBits(100, 8);
    S.WriteSignedBits(100, 8);
    S.WriteBits(1, 1);
    for (int i = 0; i < Edges; ++i) {
        S.WriteBits(3, 2);   // edge, straight
        S.WriteBits(12 - 2, 4);
        S.WriteBits(1, 1);   // general line
        S.WriteSignedBits(((i * 37) % 400) - 200, 12);
        S.WriteSignedBits(((i * 53) % 400) - 200, 12);
    }
    S.WriteBits(0, 6);       // end record
    S.FlushBits(true);
    Record(BE, 2, body);
}

// DefineBitsLossless2 of a Width x Height ARGB gradient.
void AddBitmap(TBitsEngine& BE, uint16_t Id, int Width, int Height) {
    std::vector<uint8_t> argb;
    argb.reserve(size_t(Width) * Height * 4);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            argb.push_back(255);
            argb.push_back(uint8_t(x * 255 / Width));
            argb.push_back(uint8_t(y * 255 / Height));
            argb.push_back(uint8_t((x ^ y) & 0xFF));
        }
    const TBytes packed = ZCompressBytes(argb.data(), argb.size());
    TMemoryStream body;
    TBitsEngine S(body);
    S.WriteWord(Id);
    S.WriteByte(5);
    S.WriteWord(uint16_t(Width));
    S.WriteWord(uint16_t(Height));
    S.WriteChars(packed.data(), int32_t(packed.size()));
    Record(BE, 36, body);
}

// DoAction with Count pairs of push "ab" and pop.
void AddActions(TBitsEngine& BE, int Count) {
    TMemoryStream body;
    TBitsEngine S(body);
    for (int i = 0; i < Count; ++i) {
        const uint8_t push[] = {0x96, 4, 0, 0, 'a', 'b', 0, 0x17};
        S.WriteChars(push, sizeof push);
    }
    S.WriteByte(0);
    Record(BE, 12, body);
}

double Seconds(Clock::time_point Start) {
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;

    TSWFStreamReader maker;
    maker.SetSystemCoord(true);
    maker.SetMovieRect(Rect(0, 0, 800, 600));
    maker.SetFrameRate(25);
    maker.SetCompressed(true);
    TBitsEngine BE(maker.GetBodyStream());
    uint16_t id = 1;
    for (int frame = 0; frame < 200; ++frame) {
        AddShape(BE, id++, 1500);
        if (frame % 10 == 0) AddBitmap(BE, id++, 256, 256);
        AddActions(BE, 500);
        BE.WriteWord(1 << 6);   // ShowFrame
    }
    BE.WriteWord(0);
    const double bodyMB = double(maker.GetBodyStream().Size()) / (1024.0 * 1024.0);
    TMemoryStream file;
    maker.SaveToStream(file);
    const TBytes packedBody = ZCompressBytes(maker.GetBodyStream().Memory(),
                                             size_t(maker.GetBodyStream().Size()));

    double best = 1e9, bestInflate = 1e9, bestDeflate = 1e9;
    int tags = 0, failed = 0;
    for (int r = 0; r < repetitions; ++r) {
        // zlib alone first, so that what the round leaves in the heap does not weigh on it.
        auto start = Clock::now();
        const TBytes inflated = ZDecompressBytes(packedBody.data(), packedBody.size(),
                                                 size_t(maker.GetBodyStream().Size()),
                                                 size_t(maker.GetBodyStream().Size()));
        bestInflate = std::min(bestInflate, Seconds(start));

        // Deflating the body at the writer's level (zlib's default), as saving does.
        start = Clock::now();
        const TBytes deflated = ZCompressBytes(inflated.data(), inflated.size());
        bestDeflate = std::min(bestDeflate, Seconds(start));

        start = Clock::now();
        file.SetPosition(0);
        TSWFStreamReader reader(file);
        reader.ParseTags(true, true);
        reader.MakeData();
        TMemoryStream out;
        reader.SaveToStream(out);
        best = std::min(best, Seconds(start));
        tags = reader.Tags.Count();
        failed = 0;
        for (TSWFTagInfo* info : reader.Tags) failed += info->TagCode == 240 ? 1 : 0;
    }
    std::printf("swf-reader: body %.2f MB (%.2f MB compressed), %d tags, %d failed to parse\n", bodyMB,
                double(file.Size()) / (1024.0 * 1024.0), tags, failed);
    std::printf("read+parse+rebuild+save: %.3f s, %.1f MB/s; zlib inflate alone: %.3f s, %.1f MB/s\n",
                best, bodyMB / best, bestInflate, bodyMB / bestInflate);
    std::printf("zlib deflate alone (default level): %.3f s, %.1f MB/s; the round costs %.2f x zlib's "
                "inflate + deflate\n",
                bestDeflate, bodyMB / bestDeflate, best / (bestInflate + bestDeflate));
    return 0;
}
