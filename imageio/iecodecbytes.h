// Small helpers the file-format codecs share: the abort flag of a progress record, and
// little-endian fields in byte buffers.
#pragma once

#include <cstdint>

#include "imagecore/ieioservices.h"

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

}  // namespace iecodec
