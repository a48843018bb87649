// Thin libjpeg wrappers for the camera RAW decoder: each starts one library step under the codec's
// error manager (without an abort flag) and turns a libjpeg error into EIEJpegException.

#include <cstring>

#include "imageio/jpegfilt.h"
#include "imageio/jpegfiltInternal.h"

namespace {

// Runs a step on a decompressor whose error manager came from JPEGCreateErrorMgr.
template <typename Step>
void RawStep(TIEJpegDecompress* decompressor, Step&& step) {
    // The cast holds because TErrorMgr begins with its jpeg_error_mgr, so decompressor->err is
    // also the address of the whole record; an error manager not made by JPEGCreateErrorMgr would
    // be misread here.
    auto* err = reinterpret_cast<jpegfilt::TErrorMgr*>(decompressor->err);
    // Guarded returns false once libjpeg has jumped back out of the step; the message is read from
    // msg_code and the exception is thrown from this frame, never from inside libjpeg.
    if (!jpegfilt::Guarded(*err, step))
        throw EIEJpegException(jpegfilt::ErrorText(reinterpret_cast<j_common_ptr>(decompressor)));
}

}  // namespace

// The record starts zeroed; JPEGCreateErrorMgr has to set err before JPEGCreateDecompress runs,
// because RawStep reads it.
TIEJpegDecompress* JPEGAllocDecompress() { return new jpeg_decompress_struct{}; }

void JPEGFreeDecompress(TIEJpegDecompress* decompressor) { delete decompressor; }

void JPEGCreateErrorMgr(TIEJpegDecompress* decompressor) {
    auto* err = new jpegfilt::TErrorMgr;
    // With no abort flag, a libjpeg error reaches the caller only as the EIEJpegException that
    // RawStep throws.
    jpegfilt::InitErrorMgr(*err, nullptr);
    decompressor->err = &err->pub;
}

void JPEGFreeErrorMgr(TIEJpegDecompress* decompressor) {
    // Deletes the record JPEGCreateErrorMgr made; err is cleared so that a second call deletes
    // nothing.
    delete reinterpret_cast<jpegfilt::TErrorMgr*>(decompressor->err);
    decompressor->err = nullptr;
}

void JPEGCreateDecompress(TIEJpegDecompress* decompressor) {
    // Needs err already set; a failure inside creation comes back as EIEJpegException.
    RawStep(decompressor, [&] { jpeg_create_decompress(decompressor); });
}

void JPEGDestroyDecompress(TIEJpegDecompress* decompressor) { jpeg_destroy_decompress(decompressor); }

void JPEGSetStreamSource(TIEJpegDecompress* decompressor, TStream& stream) {
    // The manager lives in libjpeg's permanent pool and goes with the decompressor.
    if (!decompressor->src) {
        // Only the first call allocates; later calls keep the same manager and just point it at
        // the new stream.
        RawStep(decompressor, [&] {
            decompressor->src = static_cast<jpeg_source_mgr*>((*decompressor->mem->alloc_small)(
                reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(jpegfilt::TSourceMgr)));
        });
    }
    // SetStreamSource leaves the buffer empty, so bytes buffered from an earlier stream are
    // dropped.
    jpegfilt::SetStreamSource(decompressor, *reinterpret_cast<jpegfilt::TSourceMgr*>(decompressor->src), &stream,
                              nullptr);
}

void JPEGSetSourceBuffer(TIEJpegDecompress* decompressor, const uint8_t* data, int32_t count) {
    // libjpeg reads the caller's bytes in place, so data must stay valid while they are consumed;
    // a negative count gives an empty buffer.
    decompressor->src->next_input_byte = data;
    decompressor->src->bytes_in_buffer = count > 0 ? size_t(count) : 0;
}

void JPEGSetFillInputBuffer(TIEJpegDecompress* decompressor, TIEJpegFillInputBuffer routine) {
    // Only the refill routine is replaced; the other source callbacks stay as set before.
    decompressor->src->fill_input_buffer = routine;
}

int32_t JPEGReadHeader(TIEJpegDecompress* decompressor, bool requireImage) {
    int result = 0;
    // The result is jpeg_read_header's own code; with requireImage false, a tables-only datastream
    // is accepted instead of being an error.
    RawStep(decompressor, [&] { result = jpeg_read_header(decompressor, requireImage ? TRUE : FALSE); });
    return result;
}

bool JPEGStartDecompress(TIEJpegDecompress* decompressor) {
    boolean result = FALSE;
    RawStep(decompressor, [&] { result = jpeg_start_decompress(decompressor); });
    // False means libjpeg suspended for want of input; an error throws instead of returning.
    return result != FALSE;
}

int32_t JPEGReadScanlines(TIEJpegDecompress* decompressor, uint8_t** rows, int32_t count) {
    JDIMENSION result = 0;
    // A non-positive count asks for no rows; the result may be fewer rows than asked.
    RawStep(decompressor, [&] { result = jpeg_read_scanlines(decompressor, rows, JDIMENSION(count > 0 ? count : 0)); });
    return int32_t(result);
}

bool JPEGFinishDecompress(TIEJpegDecompress* decompressor) {
    boolean result = FALSE;
    RawStep(decompressor, [&] { result = jpeg_finish_decompress(decompressor); });
    return result != FALSE;
}

// Plain field reads, meaningful once JPEGStartDecompress has set the output dimensions.
int32_t JPEGOutputWidth(TIEJpegDecompress* decompressor) { return int32_t(decompressor->output_width); }
int32_t JPEGOutputHeight(TIEJpegDecompress* decompressor) { return int32_t(decompressor->output_height); }
int32_t JPEGOutputComponents(TIEJpegDecompress* decompressor) { return decompressor->output_components; }
int32_t JPEGOutputScanline(TIEJpegDecompress* decompressor) { return int32_t(decompressor->output_scanline); }

uint8_t** JPEGAllocSampleArray(TIEJpegDecompress* decompressor, int32_t pool, int32_t samplesPerRow, int32_t rows) {
    JSAMPARRAY result = nullptr;
    // Negative sizes become zero; the rows belong to the chosen pool and are released with it, not
    // by the caller.
    RawStep(decompressor, [&] {
        result = (*decompressor->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(decompressor), pool,
                                                   JDIMENSION(samplesPerRow > 0 ? samplesPerRow : 0),
                                                   JDIMENSION(rows > 0 ? rows : 0));
    });
    return result;
}
