// Decoder of lossless JPEG frames (ITU-T T.81 process 14, frame marker SOF3), the compression of
// the DICOM lossless transfer syntaxes. Self-contained: the frame is decoded from memory with
// its own Huffman tables, without libjpeg.
#pragma once

#include <cstdint>

#include "rtl/Classes.h"

// Reads size bytes (at most what the stream holds) from the stream's position and decodes the
// lossless frame in them into width x height x components samples in row order, the components
// of a pixel side by side: into samples16 for a precision above 8 bits, into samples8 for 8 bits
// and less. sampleCapacity is the number of samples the chosen buffer holds.
//
// Returns false when the data are shorter than 32 bytes, a table or header is malformed, the
// frame needs a buffer that is missing or larger than sampleCapacity, the entropy-coded data hold
// a code no table knows, or they end before the last sample (the samples decoded until then are
// kept). A frame that is not lossless (a baseline frame, say) returns true without writing.
bool DecodeLosslessJPEG(TStream& stream, uint16_t* samples16, uint8_t* samples8, int64_t size,
                        int64_t sampleCapacity);
