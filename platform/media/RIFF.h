// A reader of RIFF files, the chunk format of WAVE files: it finds the RIFF form of a given type,
// the chunks directly inside a form, and reads a chunk's data. It stands in for the platform's
// multimedia file functions. Chunk sizes come from the file and are never trusted: a chunk ends at
// its parent's end and at the end of the stream, whatever its header claims.
#pragma once

#include <cstdint>

#include "rtl/Classes.h"

// A four-character code as it stands in the file: the first character in the low byte.
using TFourCC = uint32_t;

constexpr TFourCC MakeFourCC(const char (&Code)[5]) {
    return uint32_t(uint8_t(Code[0])) | uint32_t(uint8_t(Code[1])) << 8 |
           uint32_t(uint8_t(Code[2])) << 16 | uint32_t(uint8_t(Code[3])) << 24;
}

struct TRIFFChunk {
    TFourCC ID = 0;
    TFourCC FormType = 0;      // of "RIFF" and "LIST" chunks; 0 for any other
    int64_t DataOffset = 0;    // first data byte; for RIFF and LIST the byte after the form type
    uint32_t Size = 0;         // data bytes that are really there (the form type not counted)
    uint32_t DeclaredSize = 0; // the size field of the header, as written
};

class TRIFFReader {
public:
    // Reads Stream, which it does not own; positions are absolute offsets in it.
    explicit TRIFFReader(TStream& Stream) : Stream_(Stream) {}

    // The first top-level "RIFF" chunk whose form type is FormType; false when there is none.
    bool FindForm(TFourCC FormType, TRIFFChunk& Form);
    // The first chunk with that id directly inside Parent (a RIFF or LIST chunk), searched from
    // the parent's start whatever the order of its chunks; odd-sized chunks are followed by a pad
    // byte. False when there is none.
    bool FindChunk(const TRIFFChunk& Parent, TFourCC ID, TRIFFChunk& Chunk);
    // Up to Count bytes of Chunk's data from Offset within the data; returns the bytes read,
    // fewer at the chunk's end.
    int64_t ReadData(const TRIFFChunk& Chunk, int64_t Offset, void* Buffer, int64_t Count);

private:
    // Reads the chunk header at Position, inside a parent that ends at End. False when no whole
    // header fits there.
    bool ReadHeader(int64_t Position, int64_t End, TRIFFChunk& Chunk);

    TStream& Stream_;
};
