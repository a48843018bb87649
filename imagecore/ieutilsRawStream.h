// The raw form of a TIEBitmap (TIEBitmap::SaveRawToStream and LoadRawFromStream): an uncompressed
// file layout of the image with its palette, drawing settings and alpha channel, all integers
// little-endian, no padding:
//   "TIEBITMAPRAW", version (int32, 0), palette length P (int32), P entries of blue, green, red;
//   Width, Height (int32), pixel format (byte), Full (byte), PaletteColors (int32), DisplayMin,
//   DisplayMax (double), RedOffset, GreenOffset, BlueOffset, reserved (int32), ColorAdjust (byte),
//   Contrast, BitAlignment (int32);
//   Height rows of IERowLen(Width, bits, BitAlignment) bytes, top row first;
//   has-alpha (byte); with alpha: Height rows of IERowLen(Width, 8, 32) bytes and the alpha
//   channel's Full (byte).
#pragma once

#include <cstdint>

inline constexpr char IERawSignature[12] = {'T', 'I', 'E', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};
inline constexpr int32_t IERawVersion = 0;
// Bytes of the fixed fields without the palette: signature, version, P and the 55 bytes from
// Width to BitAlignment.
inline constexpr int64_t IERawFixedHeaderSize = 12 + 4 + 4 + 55;
// Row alignment of the alpha rows, in bits.
inline constexpr int32_t IERawAlphaAlignment = 32;
