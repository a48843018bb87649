// The LZW coding of TIFF strips (compression 5): codes packed most significant bit first, clear
// code 256, end code 257, first free code 258, code width 9 to 12 bits raised one code early (when
// the next free code reaches 511, 1023 and 2047). They are the library's installed TIFF LZW
// routines (DefTIFFLZWDecompress and DefTIFFLZWCompress of the I/O unit, and the copies in every
// parameter set). All state lives in the record that state points to, so separate states may be
// used on different threads.
#pragma once

#include <cstdint>

#include "rtl/Classes.h"

// Hands out the decoded rows of one compressed strip, one row of rowBytes bytes per call.
//   state nil: a decoder is made for data (dataSize bytes, never read past) and rowBytes, stored
//   in state, and the first row is decoded.
//   state set and data not nil: the next row is decoded (data and dataSize are not looked at).
//   data nil: the decoder is freed, state becomes nil and nil is returned.
// The returned row stays valid until the next call. After the end code (or the end of the data)
// in the middle of a row that row is returned once more with the bytes decoded and its tail
// keeping older bytes; from then on, and after a damaged table, the result is nil. The state
// must still be freed with a call whose data is nil.
uint8_t* IETIFFLZWDecompress(const uint8_t* data, int32_t dataSize, int32_t rowBytes, void*& state);

// For a decoder made by IETIFFLZWDecompress, over a strip held a window at a time: the byte of the
// strip where the next code starts, and the move of the window to dataSize bytes of the strip at
// data, the first of them the strip's byte offset (which must not lie past the byte position).
// A window must hold every byte the next row's codes take: the decoder takes its end for the
// strip's.
int64_t IETIFFLZWBytePosition(const void* state);
void IETIFFLZWMoveWindow(void* state, const uint8_t* data, int64_t offset, int64_t dataSize);

// Turns successive blocks of bytes into one LZW stream written to stream.
//   state nil: an encoder is made for stream, the clear code is output and the size bytes of
//   data are compressed; state receives the encoder.
//   state set and data not nil: size more bytes are compressed into the same stream.
//   data nil: the pending string code and the end code are output, the bits padded to a byte
//   and everything buffered written; the encoder is freed and state becomes nil.
// The output does not depend on how the input is split into blocks.
void IETIFFLZWCompress(const uint8_t* data, int32_t size, TStream& stream, void*& state);
