// Small helpers the file-format codecs share: the abort flag of a progress record, little-endian
// fields in byte buffers, and resolutions given in pixels per metre.
#pragma once

#include <cstdint>

#include "imagecore/ieioservices.h"
#include "rtl/SysUtils.h"

namespace iecodec {

// Sets the caller's abort flag, when it gave one: how a codec reports a failed load or save.
inline void Abort(TProgressRec& progress) {
    if (progress.Aborting) *progress.Aborting = true;
}
inline bool Aborted(const TProgressRec& progress) { return progress.Aborting != nullptr && *progress.Aborting; }

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t U32(const uint8_t* p) { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }
inline void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// A resolution in pixels per metre (BMP and icon headers, PNG's pHYs chunk) as dots per inch, and
// back, each rounded to the nearest whole number; what stands for "not given" is the caller's.
inline int32_t DpiOfPixelsPerMetre(double pixelsPerMetre) { return int32_t(Round(pixelsPerMetre / 100.0 * 2.54)); }
inline uint32_t PixelsPerMetreOfDpi(int32_t dpi) { return uint32_t(Round(dpi / 2.54 * 100.0)); }

}  // namespace iecodec
