// CCITT fax coding of bilevel rows as TIFF uses it: modified Huffman (Compression 2), Group 3
// one- and two-dimensional (Compression 3) and Group 4 (Compression 4), after ITU-T T.4 and T.6.
//
// Rows are handled one at a time; the caller keeps the bit position, the reference line and the
// pending partial byte between the rows of a strip.
//
// Bit conventions. Decoded rows: a set bit is white, a clear bit black (a decoder fills the row
// with 0xFF and clears the black runs). Rows given to the encoders: a clear bit is white, a set bit
// black. Pixels are numbered from the most significant bit of the first byte; bits past Width in
// the last byte are left alone by the decoders and ignored by the encoders. FillOrder 1 reads and
// writes the coded bits most significant bit first within each byte; the decoders take any other
// value as least significant bit first, the encoders only the value 2.
//
// The decoders read only the DataSize bytes given: running out of data ends the row as an EOL
// would, and a bit position at or past DataSize x 8 means the data are used up.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/Classes.h"

// One one-dimensional (modified Huffman) row starting at bit bitPos of data; returns the bit
// position after it. An EOL before the first run is skipped; an EOL after it ends the row and is
// left in the data for the next row. A row that ends early (EOL or end of data) is white from
// there on, and so is a black run that would cross the row's end. row receives ceil(width / 8)
// bytes.
int64_t CCITTDecodeRow1D(uint8_t* row, const uint8_t* data, int64_t dataSize, int32_t fillOrder,
                         int64_t bitPos, int32_t width);

// A modified Huffman row starting at bit 0 of data; returns the bytes it used (a partly used byte
// counts as one, never more than dataSize).
int64_t CCITTDecodeRowMH(uint8_t* row, const uint8_t* data, int64_t dataSize, int32_t fillOrder,
                         int32_t width);

// One two-dimensional row (Group 3 two-dimensional and Group 4) starting at bit bitPos, decoded
// against referenceLine (ceil(width / 8) bytes, all 0xFF before a strip's first row), which then
// receives the decoded row; returns the new bit position. With eolMode, twelve or more zero bits
// and a 1 are one EOL (fill bits before the EOL). An EOL as the row's first code is followed by a
// tag bit: 1 decodes the row one-dimensionally, 0 two-dimensionally. An EOL inside the row ends it
// and is left in the data. A vertical code may give a run of no pixels (a1 = a0); a black run that
// would cross the row's end is not drawn.
int64_t CCITTDecodeRow2D(uint8_t* row, const uint8_t* data, int64_t dataSize, bool eolMode,
                         int32_t fillOrder, int64_t bitPos, uint8_t* referenceLine, int32_t width);

// Where the next EOL starts at or after bitPos (the first of its eleven or more zero bits), or the
// end of the data (dataSize x 8) when none follows. Group 3 rows framed by EOLs resume there, so
// that whatever a writer put between a row's end and the next EOL is passed over.
int64_t CCITTNextEOL(const uint8_t* data, int64_t dataSize, int32_t fillOrder, int64_t bitPos);

// The row writers append to stream through IEStreamWriteChecked, which sets failed on a short
// write. pendingBits (0 to 7) and pendingByte carry the last partial byte from row to row; both
// start at 0 for a strip.

// One modified Huffman row, padded with zero bits to a whole byte.
void CCITTEncodeRowMH(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& failed);

// One Group 3 one-dimensional row: an EOL, then the row's codes. Row nullptr ends the strip: the
// pending partial byte is written, padded with zero bits.
void CCITTEncodeRowG3(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& failed,
                      int32_t& pendingBits, uint8_t& pendingByte);

// One Group 3 two-dimensional row. The strip's first row (referenceLine empty) is an EOL, tag bit 1
// and a one-dimensional row; every further row an EOL, tag bit 0 and a two-dimensional row against
// the reference line. The row then becomes the reference line (ceil(width / 32) x 4 bytes). Row
// nullptr ends the strip: one EOL, the pending bits padded with zeros, and the reference line is
// emptied.
void CCITTEncodeRowG32D(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& failed,
                        std::vector<uint8_t>& referenceLine, int32_t& pendingBits, uint8_t& pendingByte);

// One Group 4 row: a two-dimensional row against the reference line, which starts all white. Row
// nullptr ends the strip: two EOLs, padded to a byte, and the reference line is emptied.
void CCITTEncodeRowG4(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& failed,
                      std::vector<uint8_t>& referenceLine, int32_t& pendingBits, uint8_t& pendingByte);
