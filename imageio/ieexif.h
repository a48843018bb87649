// EXIF and XMP metadata in JPEG APP1 blocks, and turning an image upright by its EXIF orientation.
// An EXIF block is "Exif", 0, 0 and a small TIFF structure (the TIFF codec reads and writes it);
// an XMP block is the XMP namespace identifier with its zero byte and the packet text.
#pragma once

#include <cstdint>
#include <vector>

#include "imagecore/ieutils.h"
#include "imageio/vuridario.h"

// Reads an EXIF block into params (the EXIF fields, HasEXIFData, and the thumbnail page into
// EXIFThumbnail, turned upright). 0 when data is not an EXIF block, 1 otherwise.
int32_t IELoadEXIFFromBuffer(const uint8_t* data, int32_t length, TIOParamsVals& params);
// An EXIF block carrying params' EXIF fields and, when there is one, the thumbnail as a JPEG.
std::vector<uint8_t> IESaveEXIFToBuffer(TIOParamsVals& params);

// Where the first TIFF header ("II" or "MM", magic 42 or one of the camera-RAW magics 0x4F52 and
// 0x5352, a first directory inside the stream) starts within the next 128 KB, relative to the
// stream's position; -1 when there is none. The position is restored.
int64_t IEFindTIFFHeader(TStream& stream);
// A TIFF-structured camera RAW stream at its TIFF header: the EXIF fields of its first page (with
// the EXIF, GPS and maker-note directories) into params, HasEXIFData set, and its preview page
// (page 0, else page 1, when decoded and not all black) into EXIFThumbnail. Always true; the
// position is restored.
bool IELoadRawEXIFAndThumbnail(TStream& stream, TIOParamsVals& params);

// The packet of an XMP block (after the identifier's zero byte), or nullptr.
const uint8_t* IEXMPPacketStart(const uint8_t* data, int32_t length);
// Stores the packet of an XMP block as params.XMPInfo; false when the block is not XMP.
bool IELoadXMPFromAPP1(const uint8_t* data, int32_t length, TIOParamsVals& params);
// The identifier with its zero byte, then params.XMPInfo.
std::vector<uint8_t> IESaveXMPToAPP1(const TIOParamsVals& params);

// Turns the bitmap (any pixel format, its alpha channel along) from the stored orientation 2 to 8
// to the upright one; other values leave it as it is.
void IEApplyEXIFOrientation(TIEBitmap& bitmap, int32_t orientation);

// After a JPEG read: the first APP1 that is EXIF into params (resolution from it when the JFIF
// header gave none, i.e. 1 x 1; orientation applied with JPEGEnableAdjustOrientation), the first
// XMP APP1 into XMPInfo.
void IEReadJPEGMetadata(TIEBitmap& bitmap, TIOParamsVals& params, int32_t jfifDpiX, int32_t jfifDpiY);
// Before a JPEG save: the EXIF block (when HasEXIFData) and the XMP block (when XMPInfo is not
// empty) replace the first such APP1 marker, or are added.
void IEWriteJPEGMetadata(TIOParamsVals& params);
