// Text encoders of the image library, for binary image data written into page descriptions and
// text files (ASCII85, PostScript run-length, Base64), line writers, and conversions between
// floating-point numbers and text that always use a point as the decimal separator.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/Classes.h"

// Encodes count bytes (1 to 4; missing bytes count as 0) read big-endian from src as ASCII85:
// "z" for four zero bytes, otherwise the first count + 1 of the five base-85 digits plus 33.
// Advances src by count and dst by the characters written, and returns that number (0 and
// nothing written for a count outside 1..4).
int32_t IEASCII85EncodeGroup(const uint8_t*& src, int32_t count, char*& dst);

// Encodes count bytes of src in groups of four, with CR LF after the group that takes a line past
// 74 characters, and ends with "~>" CR LF. Adds the group characters to total; advances src and
// dst; returns every byte written. dst must hold count / 4 * 5 + 5 + 2 * (count / 60 + 1) + 4
// bytes. Nothing is written for a count below 1.
int32_t IEASCII85Encode(const uint8_t*& src, int32_t count, char*& dst, int32_t& total);

// PostScript run-length encoding of length bytes: a run of 2 to 128 equal bytes as 257 - run and
// the byte, other bytes as literals of up to 128 (count - 1, then the bytes), and the end-of-data
// byte 128. Returns the bytes written; dst must hold length + length / 2 + 2 bytes.
int32_t IERunLengthEncodePS(const uint8_t* src, int32_t length, uint8_t* dst);

// Writes text and CR LF.
void IEStreamWriteLineCRLF(TStream& stream, const std::string& text);

// The four Base64 characters of count (1 to 3) bytes; the third and fourth become "=" when count
// is below 2 and below 3. Missing bytes count as 0.
void IEBase64Encode3(const uint8_t* src, char* dst, int32_t count);

// Writes the bytes of stream from its position to its end as Base64 lines of textFile: groups
// of up to three bytes become four characters, a line ends after lineLength / 4 groups, and a
// last line that holds groups is ended too. Lines end with LF.
void IEWriteBase64ToText(TStream& stream, TStream& textFile, int32_t lineLength);

// The framework's general float text of value with the decimal separator always ".".
std::string IEFloatToStrDot(double value);

// The number in text, read with "." as separator; a text with "," (or, failing that, ".") as
// separator is tried next; default when neither reads as a number.
double IEStrToFloatDot(const std::string& text, double defaultValue);
