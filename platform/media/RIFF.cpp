#include "media/RIFF.h"

#include <algorithm>

namespace {

constexpr TFourCC ckRIFF = MakeFourCC("RIFF");
constexpr TFourCC ckLIST = MakeFourCC("LIST");
constexpr int64_t HeaderSize = 8;   // id, size

uint32_t LittleEndian32(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// Where the chunk after Chunk starts: its data, padded to an even size. The declared size counts
// even when the file holds less, so a truncated chunk is always the last one.
int64_t NextChunkPosition(const TRIFFChunk& Chunk) {
    int64_t dataStart = Chunk.DataOffset;
    if (Chunk.ID == ckRIFF || Chunk.ID == ckLIST) dataStart -= 4;
    const int64_t size = Chunk.DeclaredSize;
    return dataStart + size + (size & 1);
}

}  // namespace

bool TRIFFReader::ReadHeader(int64_t Position, int64_t End, TRIFFChunk& Chunk) {
    if (Position < 0 || Position + HeaderSize > End) return false;
    uint8_t header[12];
    Stream_.SetPosition(Position);
    if (Stream_.Read(header, HeaderSize) != HeaderSize) return false;
    TRIFFChunk chunk;
    chunk.ID = LittleEndian32(header);
    chunk.DeclaredSize = LittleEndian32(header + 4);
    chunk.DataOffset = Position + HeaderSize;
    int64_t declared = chunk.DeclaredSize;
    if (chunk.ID == ckRIFF || chunk.ID == ckLIST) {
        // The form type is the first four data bytes.
        if (declared < 4 || chunk.DataOffset + 4 > End) return false;
        if (Stream_.Read(header + 8, 4) != 4) return false;
        chunk.FormType = LittleEndian32(header + 8);
        chunk.DataOffset += 4;
        declared -= 4;
    }
    chunk.Size = uint32_t(std::clamp<int64_t>(End - chunk.DataOffset, 0, declared));
    Chunk = chunk;
    return true;
}

bool TRIFFReader::FindForm(TFourCC FormType, TRIFFChunk& Form) {
    const int64_t end = Stream_.Size();
    TRIFFChunk chunk;
    // Every step moves on by at least a chunk header, so the walk ends.
    for (int64_t position = 0; ReadHeader(position, end, chunk); position = NextChunkPosition(chunk)) {
        if (chunk.ID == ckRIFF && chunk.FormType == FormType) {
            Form = chunk;
            return true;
        }
    }
    return false;
}

bool TRIFFReader::FindChunk(const TRIFFChunk& Parent, TFourCC ID, TRIFFChunk& Chunk) {
    const int64_t end = std::min(Parent.DataOffset + int64_t(Parent.Size), Stream_.Size());
    TRIFFChunk chunk;
    for (int64_t position = Parent.DataOffset; ReadHeader(position, end, chunk);
         position = NextChunkPosition(chunk)) {
        if (chunk.ID == ID) {
            Chunk = chunk;
            return true;
        }
    }
    return false;
}

int64_t TRIFFReader::ReadData(const TRIFFChunk& Chunk, int64_t Offset, void* Buffer, int64_t Count) {
    if (Offset < 0 || Count <= 0 || Offset >= int64_t(Chunk.Size)) return 0;
    Count = std::min<int64_t>(Count, int64_t(Chunk.Size) - Offset);
    Stream_.SetPosition(Chunk.DataOffset + Offset);
    return Stream_.Read(Buffer, Count);
}
