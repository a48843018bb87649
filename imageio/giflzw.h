// The LZW coding of GIF image data: one frame's palette indexes (width x height bytes, rows from
// top to bottom without gaps) to the code-size byte, the data sub-blocks and the terminator, and
// back. They are the library's installed GIF LZW routines (DefGIFLZWDecompress and
// DefGIFLZWCompress of the I/O unit, and the copies in every parameter set).
#pragma once

#include <cstdint>
#include <functional>

#include "rtl/Classes.h"

// Decodes the image data at the stream's position (the code-size byte) into buffer (width x
// height bytes), in the interlaced row order when interlaced is set. Indexes that are never
// decoded keep the buffer's previous content. After normal decoding the stream stands after the
// terminating zero-length block; after a code-size byte outside 2..9 or a decoding error it
// stands back at the code-size byte. Data that ends without an end code decodes what it holds.
void IEGIFLZWDecompress(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t* buffer);

// The same decoding handed out a row at a time, holding one row instead of the frame: rowDone
// receives each row's number and its width indexes once the row is complete. A row that the data
// or a decoding error cuts short comes out as far as it was decoded, the rest of it fill; rows
// never reached do not come out.
void IEGIFLZWDecompressRows(TStream& stream, int32_t height, int32_t width, bool interlaced, uint8_t fill,
                            const std::function<void(int32_t, const uint8_t*)>& rowDone);

// Writes the code-size byte (bitsPerPixel, at least 2 and at most 8), the LZW-coded indexes of
// buffer (width x height bytes, taken in the interlaced row order when interlaced is set) in
// sub-blocks of at most 254 bytes, and the zero-length terminator at the stream's position.
// Indexes are taken modulo 2^code size, so the data is always well formed. A write
// that the stream takes short raises EWriteError, so that a cut picture is never taken as saved.
void IEGIFLZWCompress(TStream& stream, int32_t height, int32_t width, bool interlaced, const uint8_t* buffer,
                      int32_t bitsPerPixel);
