// The JPEG codec of the image library: glue over libjpeg (release 6 interface) that decodes a
// JPEG datastream from a stream into a TIEBitmap and encodes a TIEBitmap as a baseline or
// progressive JPEG, carrying the APPn and COM markers, the ICC profile and the IPTC records
// through the parameter set, or re-encodes a datastream a strip of rows at a time. Plus the scans
// that find a JPEG in a stream, measure its length and collect its ICC profile, and thin libjpeg
// wrappers for the camera RAW decoder.
//
// libjpeg reports fatal errors through its error manager, which jumps back (longjmp) to the call
// that started the library step; no C++ exception ever passes through libjpeg's frames. The reader
// reports every failure through the abort flag of its progress record; the writer sets the flag
// and then raises EIEJpegException.
//
// Files: jpegfilt.cpp (error manager, stream source and destination, reader, writer, re-encoding),
// jpegfiltScan.cpp (start search, length, ICC collection, message texts), jpegfiltRaw.cpp (the
// wrappers).
#pragma once

#include <cstdint>
#include <string>

#include "imagecore/ieutils.h"
#include "imagecore/ieioservices.h"
#include "imageio/vuridario.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

class EIEJpegException : public Exception {
public:
    using Exception::Exception;
};

// Where a decode puts its rows: storage for the picture, then rows 0, 1, 2, ... in order.
class TJPEGRowTarget {
public:
    virtual ~TJPEGRowTarget() = default;
    // Takes storage for the picture; false refuses it.
    virtual bool Allocate(int32_t width, int32_t height, TIEPixelFormat format) = 0;
    // Takes storage for a datastream of two components (gray with alpha, as TIFF stores it), whose
    // rows come as the samples lie, component after component for each pixel. No pixel format
    // holds them, so the default refuses, and such a datastream fails the decode.
    virtual bool AllocatePairs(int32_t, int32_t) { return false; }
    // Where row y is to be decoded; nullptr stops the read.
    virtual uint8_t* Row(int32_t y) = 0;
    // The row loop ended, however it ended, with rowsWritten rows decoded.
    virtual void End(int32_t rowsWritten) = 0;
};

// Decodes the JPEG datastream that starts at the stream's position or within the 100 bytes after
// it into bitmap and returns the number of rows decoded.
//   tablesStream: a tables-only datastream read first (JPEG inside TIFF); nullptr or stream: none.
//   nativePixelFormat: gray stays ie8g and CMYK stays ieCMYK (else ie24RGB).
//   maxRows: rows wanted, -1 for all. readICC: collect the embedded ICC profile first.
//   dropAppliedICC: remove the APP2 markers once the profile was applied to the pixels.
//   invertCMYK: CMYK samples inverted before their conversion (TIFF). readMetadata: IPTC records.
//   rawYCbCr: YCbCr samples without colour conversion (TIFF). headerOnly: header and markers only.
// A missing signature, a libjpeg error, a datastream that ends before its scans are whole, an
// image above the bitmap size ceiling or fewer rows than wanted set *progress.Aborting; the rows
// decoded so far and the markers found are kept. Whole scans without their end-of-image marker
// load, with the missing marker counted as a warning.
int32_t ReadJPEGStream(TStream& stream, TStream* tablesStream, TIEBitmap& bitmap, bool nativePixelFormat,
                       int32_t maxRows, bool readICC, bool dropAppliedICC, bool invertCMYK, bool readMetadata,
                       bool rawYCbCr, bool headerOnly, TProgressRec& progress, TIOParamsVals& params);

// ReadJPEGStream's decode without its thumbnail and metadata steps, row by row into rows (which
// may hold as few rows at a time as it likes); returns the number of rows decoded.
int32_t ReadJPEGRows(TStream& stream, TStream* tablesStream, TJPEGRowTarget& rows, bool nativePixelFormat,
                     int32_t maxRows, bool readICC, bool dropAppliedICC, bool invertCMYK, bool rawYCbCr,
                     bool headerOnly, TProgressRec& progress, TIOParamsVals& params);

// Encodes bitmap (converted to 24 bits when it is not) at the stream's position with the options of
// params (colour space, quality, DCT method, optimised coding, smoothing, progression, resolution)
// and the markers of params.JPEGMarkers (sorted; APP14 markers are libjpeg's own and skipped). An
// empty bitmap or a short write sets the abort flag; a libjpeg error sets it and raises
// EIEJpegException.
void WriteJPEGStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress);

// Encodes the JPEG datastream at the stream's position anew into target, as ReadJPEGStream into a
// 24-bit bitmap (the embedded profile applied, no EXIF orientation) and then WriteJPEGStream with
// writeParams would, but a strip of rows at a time, so that the picture is never held whole.
// readParams takes what the read finds, as ReadJPEGStream's. A read that fails sets
// *readProgress.Aborting and target holds no complete JPEG; a write fails as WriteJPEGStream's
// does, and a write that stops ends the read without reporting it as failed.
void TranscodeJPEGStream(TStream& stream, TIOParamsVals& readParams, TProgressRec& readProgress, TStream& target,
                         TIOParamsVals& writeParams, TProgressRec& writeProgress);

// Position of the first FF D8 FF at the current position or within the 99 bytes after it, -1 when
// there is none. The position is left unchanged.
int64_t SearchJPEGStart(TStream& stream);

// Length of the JPEG datastream from the current position to the end of its end-of-image marker
// (or of the stream). The position is left unchanged.
int32_t GetJPEGDataLength(TStream& stream);

// Joins the "ICC_PROFILE" APP2 chunks before the first frame header into the parameter set's input
// profile. The position is left unchanged.
void ReadJPEGICCProfile(TStream& stream, TIOParamsVals& params);

// The text of a libjpeg message code as release 6b words it, every formatted value shown as "?";
// "Corrupted" for codes it does not know. Codes are those of release 6b.
std::string IEJpegMessageText(int32_t code);

// ---------------------------------------------------------------------------------------------
// libjpeg wrappers for the camera RAW decoder. They use the codec's error manager without an
// abort flag: a libjpeg error raises EIEJpegException from the wrapper that started the step.

struct jpeg_decompress_struct;
using TIEJpegDecompress = jpeg_decompress_struct;
// The routine libjpeg calls when the source needs bytes (libjpeg's boolean is an int).
using TIEJpegFillInputBuffer = int (*)(TIEJpegDecompress* decompressor);

TIEJpegDecompress* JPEGAllocDecompress();
void JPEGFreeDecompress(TIEJpegDecompress* decompressor);
void JPEGCreateErrorMgr(TIEJpegDecompress* decompressor);
void JPEGFreeErrorMgr(TIEJpegDecompress* decompressor);
void JPEGCreateDecompress(TIEJpegDecompress* decompressor);
void JPEGDestroyDecompress(TIEJpegDecompress* decompressor);
void JPEGSetStreamSource(TIEJpegDecompress* decompressor, TStream& stream);
void JPEGSetSourceBuffer(TIEJpegDecompress* decompressor, const uint8_t* data, int32_t count);
void JPEGSetFillInputBuffer(TIEJpegDecompress* decompressor, TIEJpegFillInputBuffer routine);
int32_t JPEGReadHeader(TIEJpegDecompress* decompressor, bool requireImage);
bool JPEGStartDecompress(TIEJpegDecompress* decompressor);
int32_t JPEGReadScanlines(TIEJpegDecompress* decompressor, uint8_t** rows, int32_t count);
bool JPEGFinishDecompress(TIEJpegDecompress* decompressor);
int32_t JPEGOutputWidth(TIEJpegDecompress* decompressor);
int32_t JPEGOutputHeight(TIEJpegDecompress* decompressor);
int32_t JPEGOutputComponents(TIEJpegDecompress* decompressor);
int32_t JPEGOutputScanline(TIEJpegDecompress* decompressor);
// Rows of samplesPerRow bytes from libjpeg's memory manager (pool 0 per image, 1 permanent).
uint8_t** JPEGAllocSampleArray(TIEJpegDecompress* decompressor, int32_t pool, int32_t samplesPerRow,
                               int32_t rows);
