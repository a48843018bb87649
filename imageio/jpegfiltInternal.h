// libjpeg glue shared by the files of the JPEG codec: the error manager with its jump back to the
// step that called the library, and the stream source manager. Not for use outside jpegfilt.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "rtl/Classes.h"

namespace jpegfilt {

// libjpeg's error manager with the caller's abort flag and the place to jump back to. Warnings
// are counted, nothing is printed.
struct TErrorMgr {
    jpeg_error_mgr pub;
    bool* abortFlag;
    int lastWarning;   // library code of the last warning, 0 when none
    bool scanDataRanOut;   // a scan needed data beyond the end of its segment
    jmp_buf jump;
};

// The codec's routines in a fresh record; abortFlag may be nullptr.
void InitErrorMgr(TErrorMgr& err, bool* abortFlag);
// Text of the last error as release 6b words it.
std::string ErrorText(const j_common_ptr cinfo);
// The release 6b number of a message code of the linked library (same text), else the code itself.
int32_t ReleaseCode(const j_common_ptr cinfo, int code);

// Runs one libjpeg step; false when libjpeg raised an error during it (the abort flag, when there
// is one, is then set). The step must keep no objects with destructors in its own frame.
template <typename Step>
bool Guarded(TErrorMgr& err, Step&& step) {
    if (setjmp(err.jump) != 0) return false;
    step();
    return true;
}

constexpr int kBufferSize = 65536;

// Reads the compressed data from a TStream through a 64 KB buffer. When the stream has nothing
// more it supplies an end-of-image marker and remembers that it did.
struct TSourceMgr {
    jpeg_source_mgr pub;
    TStream* stream;
    bool* abortFlag;
    bool startOfFile;
    bool insertedEnd;     // the data ended before its end-of-image marker
    bool streamFailed;    // the stream raised an error on reading
    JOCTET buffer[kBufferSize];
};

// Points the decompressor's source at source reading stream, with an empty buffer.
void SetStreamSource(j_decompress_ptr cinfo, TSourceMgr& source, TStream* stream, bool* abortFlag);

}  // namespace jpegfilt
