// The JPEG reader and writer: libjpeg's error manager, the stream source and destination, and the
// moves of pixel rows between libjpeg and the bitmap.

#include "imageio/jpegfilt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imageio/ieexif.h"
#include "imageio/jpegfiltInternal.h"
#include "graphics/JPEG.h"

using jpegfilt::Guarded;
using jpegfilt::TErrorMgr;
using jpegfilt::TSourceMgr;

// ---------------------------------------------------------------------------------------------
// Error manager

namespace {

void JPEGErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TErrorMgr*>(cinfo->err);
    // Too few scanlines at the end of a partial read: libjpeg may carry on.
    if (err->pub.msg_code == JERR_TOO_LITTLE_DATA) return;
    if (err->abortFlag) *err->abortFlag = true;
    std::longjmp(err->jump, 1);
}

void JPEGEmitMessage(j_common_ptr cinfo, int level) {
    if (level != -1) return;
    auto* err = reinterpret_cast<TErrorMgr*>(cinfo->err);
    ++err->pub.num_warnings;
    err->lastWarning = err->pub.msg_code;
    if (err->pub.msg_code == JWRN_HIT_MARKER || err->pub.msg_code == JWRN_MUST_RESYNC) err->scanDataRanOut = true;
}

// True when a progressive image still lacks coefficient bits that its scans never sent; read
// before the decompression ends, while libjpeg keeps the progression state.
bool ProgressionIncomplete(j_decompress_ptr cinfo) {
    if (!cinfo->progressive_mode || cinfo->coef_bits == nullptr) return false;
    for (int c = 0; c < cinfo->num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[c][k] != 0) return true;
    return false;
}

// Called by libjpeg as it reads the scans: a file of more scans than can send anything new fails.
void JPEGLimitScans(j_common_ptr common) {
    const auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number <= JPEGMaxScans(cinfo->num_components)) return;
    common->err->msg_code = JERR_BAD_PROGRESSION;
    (*common->err->error_exit)(common);
}

void JPEGOutputMessage(j_common_ptr) {}

void JPEGFormatMessage(j_common_ptr, char* buffer) {
    if (buffer) buffer[0] = '\0';
}

void JPEGResetErrorMgr(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TErrorMgr*>(cinfo->err);
    err->pub.num_warnings = 0;
    err->pub.msg_code = 0;
    err->lastWarning = 0;
    err->scanDataRanOut = false;
}

}  // namespace

void jpegfilt::InitErrorMgr(TErrorMgr& err, bool* abortFlag) {
    std::memset(&err, 0, sizeof err);
    // libjpeg's own record for its message table, then the codec's routines.
    jpeg_std_error(&err.pub);
    err.pub.error_exit = JPEGErrorExit;
    err.pub.emit_message = JPEGEmitMessage;
    err.pub.output_message = JPEGOutputMessage;
    err.pub.format_message = JPEGFormatMessage;
    err.pub.reset_error_mgr = JPEGResetErrorMgr;
    err.abortFlag = abortFlag;
}

// ---------------------------------------------------------------------------------------------
// Stream source

namespace {

void JPEGInitSource(j_decompress_ptr cinfo) { reinterpret_cast<TSourceMgr*>(cinfo->src)->startOfFile = true; }

boolean JPEGFillInputBuffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<TSourceMgr*>(cinfo->src);
    int64_t count = 0;
    if (source->stream && !source->streamFailed) {
        try {
            count = source->stream->Read(source->buffer, jpegfilt::kBufferSize);
        } catch (const std::exception&) {
            source->streamFailed = true;
            count = 0;
        }
    }
    if (count <= 0) {
        if (source->startOfFile && source->abortFlag) *source->abortFlag = true;
        if (source->streamFailed && source->abortFlag) *source->abortFlag = true;
        // An end-of-image marker lets libjpeg finish the picture with what it has.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
        source->insertedEnd = true;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = size_t(count);
    source->startOfFile = false;
    return TRUE;
}

void JPEGSkipInputData(j_decompress_ptr cinfo, long count) {
    if (count < 1) return;
    auto* source = reinterpret_cast<TSourceMgr*>(cinfo->src);
    while (count > long(source->pub.bytes_in_buffer)) {
        count -= long(source->pub.bytes_in_buffer);
        JPEGFillInputBuffer(cinfo);
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= size_t(count);
}

void JPEGTermSource(j_decompress_ptr) {}

}  // namespace

void jpegfilt::SetStreamSource(j_decompress_ptr cinfo, TSourceMgr& source, TStream* stream, bool* abortFlag) {
    source.pub.init_source = JPEGInitSource;
    source.pub.fill_input_buffer = JPEGFillInputBuffer;
    source.pub.skip_input_data = JPEGSkipInputData;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = JPEGTermSource;
    source.pub.next_input_byte = nullptr;
    source.pub.bytes_in_buffer = 0;
    source.stream = stream;
    source.abortFlag = abortFlag;
    source.startOfFile = true;
    source.insertedEnd = false;
    source.streamFailed = false;
    cinfo->src = &source.pub;
}

// ---------------------------------------------------------------------------------------------
// Stream destination

namespace {

struct TDestMgr {
    jpeg_destination_mgr pub;
    TStream* stream;
    bool* abortFlag;
    JOCTET buffer[jpegfilt::kBufferSize];
};

// Writes count bytes of the buffer; a short or failing write sets the abort flag.
void WriteOut(TDestMgr& dest, size_t count) {
    int64_t written = 0;
    try {
        written = dest.stream->Write(dest.buffer, int64_t(count));
    } catch (const std::exception&) {
        written = -1;
    }
    if (written != int64_t(count) && dest.abortFlag) *dest.abortFlag = true;
}

void JPEGInitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TDestMgr*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = jpegfilt::kBufferSize;
}

boolean JPEGEmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TDestMgr*>(cinfo->dest);
    WriteOut(*dest, jpegfilt::kBufferSize);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = jpegfilt::kBufferSize;
    return TRUE;
}

void JPEGTermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<TDestMgr*>(cinfo->dest);
    const size_t used = jpegfilt::kBufferSize - dest->pub.free_in_buffer;
    if (used > 0) WriteOut(*dest, used);
}

void SetStreamDest(j_compress_ptr cinfo, TDestMgr& dest, TStream* stream, bool* abortFlag) {
    dest.pub.init_destination = JPEGInitDestination;
    dest.pub.empty_output_buffer = JPEGEmptyOutputBuffer;
    dest.pub.term_destination = JPEGTermDestination;
    dest.stream = stream;
    dest.abortFlag = abortFlag;
    cinfo->dest = &dest.pub;
}

// ---------------------------------------------------------------------------------------------
// libjpeg records with their cleanup

struct TDecompressor {
    jpeg_decompress_struct cinfo;
    TErrorMgr err;
    jpeg_progress_mgr scans{};
    bool created = false;
    explicit TDecompressor(bool* abortFlag) {
        std::memset(&cinfo, 0, sizeof cinfo);
        jpegfilt::InitErrorMgr(err, abortFlag);
        cinfo.err = &err.pub;
        scans.progress_monitor = JPEGLimitScans;
    }
    ~TDecompressor() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    TDecompressor(const TDecompressor&) = delete;
    TDecompressor& operator=(const TDecompressor&) = delete;
};

struct TCompressor {
    jpeg_compress_struct cinfo;
    TErrorMgr err;
    bool created = false;
    explicit TCompressor(bool* abortFlag) {
        std::memset(&cinfo, 0, sizeof cinfo);
        jpegfilt::InitErrorMgr(err, abortFlag);
        cinfo.err = &err.pub;
    }
    ~TCompressor() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
    TCompressor(const TCompressor&) = delete;
    TCompressor& operator=(const TCompressor&) = delete;
};

// libjpeg may keep at most this much working memory (a progressive image keeps all its
// coefficients); larger images fail instead of exhausting the machine.
constexpr long kMaxWorkingMemory = 1L << 30;

// What the decoder delivers per pixel.
enum class TOutput { Gray, RGB, YCbCr, CMYK, Pairs, Other };

// The bitmap's rows as a decode's target: taken uncleared, written only, and the rows a partial
// or stopped read leaves out cleared when it ends.
class TBitmapRows : public TJPEGRowTarget {
public:
    explicit TBitmapRows(TIEBitmap& bitmap) : bitmap_(bitmap) {}
    bool Allocate(int32_t width, int32_t height, TIEPixelFormat format) override {
        if (!bitmap_.AllocateForOverwrite(width, height, format)) return false;
        saved_ = bitmap_.Access();
        bitmap_.SetAccess(iedWrite);
        return true;
    }
    uint8_t* Row(int32_t y) override { return bitmap_.GetScanline(y); }
    void End(int32_t rowsWritten) override {
        bitmap_.ClearRowsNotWritten(rowsWritten);
        bitmap_.ReleaseViews();
        bitmap_.SetAccess(saved_);
    }

private:
    TIEBitmap& bitmap_;
    TIEDataAccess saved_ = iedRead | iedWrite;
};

// Ends a target's row loop however the loop ends.
class TRowLoopEnd {
public:
    TRowLoopEnd(TJPEGRowTarget& target, const int32_t& rowsWritten) : target_(target), rowsWritten_(rowsWritten) {}
    ~TRowLoopEnd() { target_.End(rowsWritten_); }
    TRowLoopEnd(const TRowLoopEnd&) = delete;
    TRowLoopEnd& operator=(const TRowLoopEnd&) = delete;

private:
    TJPEGRowTarget& target_;
    const int32_t& rowsWritten_;
};

// Colour management applies to this read: the image has a profile that the colour system opened.
bool UsesColorManagement(TIOParamsVals& params) {
    return IEColorManagement && params.InputICCProfile() && params.InputICCProfile()->IsValid();
}

// Converts count pixels of RGB triples (inputFormat 0) or stored-inverted CMYK (inputFormat 2)
// into blue-green-red through the image's profile; false when no transform could be made.
bool TransformThroughProfile(TIOParamsVals& params, int32_t inputFormat, uint8_t* source, uint8_t* dest,
                             int32_t count) {
    TIEICC* input = params.InputICCProfile();
    if (!input || !input->IsValid() || input->Applied()) return false;
    TIEICC& output = params.GetOutputICCProfile();
    if (!output.IsValid()) return false;
    return input->TransformPixels(output, inputFormat, 1, 0, 0, source, dest, count);
}

void ReportProgress(TProgressRec& progress, int32_t& lastPercent) {
    if (!progress.OnProgress) return;
    const auto percent = int32_t(progress.Counter * progress.Factor);
    if (percent == lastPercent) return;
    lastPercent = percent;
    progress.OnProgress(progress.Sender, percent);
}

// Whether the fast inverse DCT suits the datastream's quantizers. It is a few levels off at
// ordinary qualities, but the finer the quantizers the more its error shows: at quality 100 hard
// edges come out tens of levels off (white as 245). With the fine tables of the qualities above
// about 85 (a mean step below 17) the accurate one is used.
bool FastIDCTFits(j_decompress_ptr cinfo) {
    for (int c = 0; c < cinfo->num_components; ++c) {
        const int table = cinfo->comp_info[c].quant_tbl_no;
        if (table < 0 || table >= NUM_QUANT_TBLS || cinfo->quant_tbl_ptrs[table] == nullptr) continue;
        int32_t sum = 0;
        for (const UINT16 step : cinfo->quant_tbl_ptrs[table]->quantval) sum += step;
        if (sum < 17 * DCTSIZE2) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

int32_t ReadJPEGRows(TStream& stream, TStream* tablesStream, TJPEGRowTarget& rows, bool nativePixelFormat,
                     int32_t maxRows, bool readICC, bool dropAppliedICC, bool invertCMYK, bool rawYCbCr,
                     bool headerOnly, TProgressRec& progress, TIOParamsVals& params) {
    bool ownAbort = false;
    bool* abortFlag = progress.Aborting ? progress.Aborting : &ownAbort;

    params.JPEGWarningCount = 0;
    params.JPEGLastMessageCode = 0;
    const int64_t found = SearchJPEGStart(stream);
    if (found < 0) {
        *abortFlag = true;
        return 0;
    }
    stream.SetPosition(found);
    if (readICC) ReadJPEGICCProfile(stream, params);
    const bool colorManaged = UsesColorManagement(params);

    TDecompressor decompressor(abortFlag);
    j_decompress_ptr cinfo = &decompressor.cinfo;
    auto source = std::make_unique<TSourceMgr>();
    int32_t rowsRead = 0;
    bool aborted = false;
    TOutput output = TOutput::Other;

    // Header: tables first when they come apart, then the image's own header with its markers.
    aborted = !Guarded(decompressor.err, [&] {
        jpeg_create_decompress(cinfo);
        decompressor.created = true;
        cinfo->progress = &decompressor.scans;   // creating the record cleared it
        cinfo->mem->max_memory_to_use = kMaxWorkingMemory;
        if (tablesStream && tablesStream != &stream) {
            jpegfilt::SetStreamSource(cinfo, *source, tablesStream, abortFlag);
            jpeg_read_header(cinfo, FALSE);
        }
        jpegfilt::SetStreamSource(cinfo, *source, &stream, abortFlag);
        jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
        for (int marker = 0; marker < 16; ++marker) jpeg_save_markers(cinfo, JPEG_APP0 + marker, 0xFFFF);
        jpeg_read_header(cinfo, TRUE);
    }) || *abortFlag;

    if (!aborted) {
        params.BitsPerSample = 8;
        switch (cinfo->jpeg_color_space) {
        case JCS_GRAYSCALE:
            params.JPEGColorSpace = 1;
            params.SamplesPerPixel = 1;
            output = TOutput::Gray;
            cinfo->out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_RGB:
        case JCS_YCbCr:
            params.JPEGColorSpace = cinfo->jpeg_color_space == JCS_RGB ? 0 : 2;
            params.SamplesPerPixel = 3;
            output = TOutput::RGB;
            // Straight into the bitmap's blue-green-red rows unless a profile converts them.
            cinfo->out_color_space = colorManaged ? JCS_RGB : JCS_EXT_BGR;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            params.JPEGColorSpace = cinfo->jpeg_color_space == JCS_CMYK ? 3 : 4;
            params.SamplesPerPixel = 4;
            output = TOutput::CMYK;
            cinfo->out_color_space = JCS_CMYK;
            break;
        default:
            // Two components are handed out as they lie, to a target that takes them; other
            // spaces have no pixel layout here.
            if (cinfo->num_components == 2) {
                params.SamplesPerPixel = 2;
                output = TOutput::Pairs;
                cinfo->out_color_space = cinfo->jpeg_color_space;
            } else {
                output = TOutput::Other;
            }
            break;
        }
        if (rawYCbCr && output != TOutput::Other && output != TOutput::Pairs) {
            output = TOutput::YCbCr;
            cinfo->out_color_space = JCS_YCbCr;
        }
        switch (params.JPEGDCTMethod) {
        case 0: cinfo->dct_method = JDCT_ISLOW; break;
        case 1: cinfo->dct_method = FastIDCTFits(cinfo) ? JDCT_IFAST : JDCT_ISLOW; break;
        case 2: cinfo->dct_method = JDCT_FLOAT; break;
        default: break;
        }
        // JFIF density: unit 0 gives the bare aspect numbers, unit 2 is per centimetre.
        if (cinfo->density_unit == 0 || cinfo->density_unit == 1) {
            params.SetDpiX(cinfo->X_density);
            params.SetDpiY(cinfo->Y_density);
        } else if (cinfo->density_unit == 2) {
            params.SetDpiX(int32_t(cinfo->X_density * 2.54));
            params.SetDpiY(int32_t(cinfo->Y_density * 2.54));
        }
        params.ColorMap.clear();
        params.JPEGProgressive = cinfo->progressive_mode != 0;
        params.JPEGOriginalWidth = int32_t(cinfo->image_width);
        params.JPEGOriginalHeight = int32_t(cinfo->image_height);

        int32_t denominator = 1;
        switch (params.JPEGScale) {
        case 0:
            if (params.Width > 0 && params.Height > 0) {
                for (int32_t n = 3; n >= 0; --n) {
                    if (int64_t(cinfo->image_width >> n) >= params.Width &&
                        int64_t(cinfo->image_height >> n) >= params.Height) {
                        denominator = 1 << n;
                        break;
                    }
                }
            }
            break;
        case 1: denominator = 1; break;
        case 2: denominator = 2; break;
        case 3: denominator = 4; break;
        case 4: denominator = 8; break;
        default: denominator = int32_t(cinfo->scale_denom); break;
        }
        cinfo->scale_num = 1;
        cinfo->scale_denom = unsigned(denominator);
        params.JPEGScaleUsed = denominator;

        if (headerOnly) {
            params.Width = int32_t(cinfo->image_width);
            params.Height = int32_t(cinfo->image_height);
        } else if (output == TOutput::Other) {
            *abortFlag = true;
            aborted = true;
        }
    }

    if (!aborted && !headerOnly) {
        aborted = !Guarded(decompressor.err, [&] { jpeg_calc_output_dimensions(cinfo); }) || *abortFlag;
        // Refuse what the bitmap could not hold before libjpeg allocates anything for it, and
        // more than the datastream could describe, so that a few bytes with a large frame header
        // cannot make a gigabyte image.
        const int64_t pixels = int64_t(cinfo->output_width) * int64_t(cinfo->output_height);
        const int64_t dataBytes = std::max<int64_t>(0, stream.Size() - found);
        if (!aborted && (pixels * 4 > IEMaxPixelDataSize || !JPEGDataCanDescribe(uint64_t(pixels), uint64_t(dataBytes)))) {
            *abortFlag = true;
            aborted = true;
        }
    }
    if (!aborted && !headerOnly)
        aborted = !Guarded(decompressor.err, [&] { jpeg_start_decompress(cinfo); }) || *abortFlag;

    if (!aborted && !headerOnly) {
        const int32_t width = int32_t(cinfo->output_width);
        const int32_t height = int32_t(cinfo->output_height);
        params.Width = width;
        params.Height = height;
        std::vector<uint8_t> buffer(size_t(width) * 4);
        TIEPixelFormat format = ie24RGB;
        if (nativePixelFormat && output == TOutput::Gray) format = ie8g;
        if (nativePixelFormat && output == TOutput::CMYK) format = ieCMYK;
        const bool allocated =
            output == TOutput::Pairs ? rows.AllocatePairs(width, height) : rows.Allocate(width, height, format);
        if (!allocated) {
            *abortFlag = true;
            aborted = true;
        } else {
            if (maxRows < 0) maxRows = height;
            progress.Factor = 100.0 / height;
            progress.Counter = 0;
            int32_t lastPercent = -1;
            TRowLoopEnd loopEnd(rows, rowsRead);
            while (int32_t(cinfo->output_scanline) < height && rowsRead < maxRows && !*abortFlag) {
                uint8_t* row = rows.Row(rowsRead);
                if (!row) {
                    *abortFlag = true;
                    break;
                }
                // Rows that need a conversion are decoded into the buffer first.
                const bool direct = (output == TOutput::Gray && format == ie8g) ||
                                    (output == TOutput::RGB && !colorManaged) || output == TOutput::YCbCr ||
                                    (output == TOutput::CMYK && format == ieCMYK) || output == TOutput::Pairs;
                JSAMPROW target = direct ? row : buffer.data();
                if (!Guarded(decompressor.err, [&] { jpeg_read_scanlines(cinfo, &target, 1); })) {
                    aborted = true;
                    break;
                }
                if (output == TOutput::Gray && !direct) {
                    for (int32_t x = 0; x < width; ++x) std::memset(row + int64_t(x) * 3, buffer[size_t(x)], 3);
                } else if (output == TOutput::RGB && !direct) {
                    if (!TransformThroughProfile(params, 0, buffer.data(), row, width))
                        for (int32_t x = 0; x < width; ++x) {
                            row[x * 3] = buffer[size_t(x) * 3 + 2];
                            row[x * 3 + 1] = buffer[size_t(x) * 3 + 1];
                            row[x * 3 + 2] = buffer[size_t(x) * 3];
                        }
                } else if (output == TOutput::CMYK && !direct) {
                    if (*abortFlag) break;
                    if (invertCMYK)
                        for (uint8_t& sample : buffer) sample = uint8_t(255 - sample);
                    // JPEG files keep CMYK inverted (255 = no ink), which is how the library stores it.
                    if (!colorManaged || !TransformThroughProfile(params, 2, buffer.data(), row, width))
                        for (int32_t x = 0; x < width; ++x) {
                            int32_t cmyk;
                            std::memcpy(&cmyk, buffer.data() + size_t(x) * 4, 4);
                            CMYKToRGB(cmyk, *reinterpret_cast<TRGB*>(row + int64_t(x) * 3));
                        }
                }
                ++rowsRead;
                ++progress.Counter;
                ReportProgress(progress, lastPercent);
            }
        }
        if (rowsRead < maxRows) *abortFlag = true;
    }
    if (*abortFlag) aborted = true;

    // Cleanup, also after failures: the markers libjpeg kept, except the first APP0 (JFIF header).
    params.JPEGMarkers->Clear();
    if (decompressor.created) {
        bool firstApp0 = true;
        for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
            if (marker->marker == JPEG_APP0 && firstApp0) {
                firstApp0 = false;
                continue;
            }
            params.JPEGMarkers->AddMarker(marker->marker, marker->data, int32_t(marker->data_length));
        }
    }
    if (dropAppliedICC && colorManaged && params.InputICCProfile()->HasTransform()) {
        params.InputICCProfile()->FreeTransform();
        for (int32_t i = params.JPEGMarkers->GetCount() - 1; i >= 0; --i)
            if (params.JPEGMarkers->GetMarkerType(i) == JPEG_APP0 + 2) params.JPEGMarkers->DeleteMarker(i);
    }
    // A datastream that ran out before its end-of-image marker loads with a warning when its scans
    // were whole (only the marker is missing, as other programs accept); when a scan ran short of
    // data or a progressive image lacks scans, libjpeg's filled picture is damaged: the rows are
    // kept and the read is reported as failed.
    bool progressionIncomplete = false;
    if (!aborted && !headerOnly) {
        progressionIncomplete = ProgressionIncomplete(cinfo);
        decompressor.err.abortFlag = nullptr;
        Guarded(decompressor.err, [&] { jpeg_finish_decompress(cinfo); });
    }
    const bool endedEarly = source->insertedEnd && !headerOnly;
    int32_t warnings = decompressor.err.pub.num_warnings;
    int32_t lastWarning =
        warnings > 0 ? jpegfilt::ReleaseCode(reinterpret_cast<j_common_ptr>(cinfo), decompressor.err.lastWarning) : 0;
    if (endedEarly) {
        if (decompressor.err.scanDataRanOut || progressionIncomplete) *abortFlag = true;
        ++warnings;
        lastWarning = jpegfilt::ReleaseCode(reinterpret_cast<j_common_ptr>(cinfo), JWRN_JPEG_EOF);
    }
    if (warnings > 0) {
        params.JPEGWarningCount = warnings;
        params.JPEGLastMessageCode = lastWarning;
    }

    return rowsRead;
}


int32_t ReadJPEGStream(TStream& stream, TStream* tablesStream, TIEBitmap& bitmap, bool nativePixelFormat,
                       int32_t maxRows, bool readICC, bool dropAppliedICC, bool invertCMYK, bool readMetadata,
                       bool rawYCbCr, bool headerOnly, TProgressRec& progress, TIOParamsVals& params) {
    // The EXIF thumbnail instead of the image, when one is asked for and the file has one.
    if (params.JPEGGetExifThumbnail) {
        if (params.EXIFThumbnail) params.EXIFThumbnail->FreeImage(true);
        params.JPEGGetExifThumbnail = false;
        const int32_t wantedWidth = params.Width, wantedHeight = params.Height;
        const int64_t start = stream.Position();
        ReadJPEGStream(stream, tablesStream, bitmap, params.NativePixelFormat, -1, false, dropAppliedICC, invertCMYK,
                       true, rawYCbCr, true, progress, params);
        stream.SetPosition(start);
        params.JPEGGetExifThumbnail = true;
        if (params.EXIFThumbnail && !params.EXIFThumbnail->IsEmpty()) {
            bitmap.Assign(params.EXIFThumbnail.get());
            return 0;
        }
        params.Width = wantedWidth;
        params.Height = wantedHeight;
    }

    TBitmapRows rows(bitmap);
    const int32_t rowsRead = ReadJPEGRows(stream, tablesStream, rows, nativePixelFormat, maxRows, readICC,
                                          dropAppliedICC, invertCMYK, rawYCbCr, headerOnly, progress, params);
    if (readMetadata) {
        for (int32_t i = 0; i < params.JPEGMarkers->GetCount(); ++i) {
            if (params.JPEGMarkers->GetMarkerType(i) != JPEG_APP0 + 13) continue;
            if (params.IPTCInfo->LoadFromBuffer(params.JPEGMarkers->GetMarkerData(i),
                                                params.JPEGMarkers->GetMarkerLength(i)))
                break;
        }
        // EXIF (resolution, orientation, thumbnail) and XMP from the APP1 markers.
        IEReadJPEGMetadata(bitmap, params, params.DpiX, params.DpiY);
    }
    return rowsRead;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// libjpeg's compressor writing to a stream with the options and markers of a parameter set, fed
// 24-bit blue-green-red rows in order. Failures are those WriteJPEGStream describes.
class TJPEGEncoder {
public:
    explicit TJPEGEncoder(TProgressRec& progress)
        : progress_(progress), abortFlag_(progress.Aborting ? progress.Aborting : &ownAbort_),
          compressor_(abortFlag_) {}

    // Writes the headers and markers of a width x height picture; false when the abort flag is set.
    bool Start(TStream& stream, int32_t width, int32_t height, TIOParamsVals& params);
    // Encodes the next count rows; false when the abort flag is set.
    bool WriteRows(const uint8_t* const* rows, int32_t count);
    // Ends the datastream after the last row.
    void Finish();
    void Abort() { *abortFlag_ = true; }
    bool Aborted() const { return *abortFlag_; }

private:
    [[noreturn]] void Raise() {
        throw EIEJpegException(jpegfilt::ErrorText(reinterpret_cast<j_common_ptr>(&compressor_.cinfo)));
    }

    TProgressRec& progress_;
    bool ownAbort_ = false;
    bool* abortFlag_;
    TCompressor compressor_;
    std::unique_ptr<TDestMgr> dest_ = std::make_unique<TDestMgr>();
    bool cmykInput_ = false;
    int32_t width_ = 0;
    int32_t lastPercent_ = -1;
    std::vector<uint8_t> buffer_;   // one row of CMYK samples
};

bool TJPEGEncoder::Start(TStream& stream, int32_t width, int32_t height, TIOParamsVals& params) {
    j_compress_ptr cinfo = &compressor_.cinfo;
    if (!Guarded(compressor_.err, [&] {
            jpeg_create_compress(cinfo);
            compressor_.created = true;
        }))
        Raise();
    SetStreamDest(cinfo, *dest_, &stream, abortFlag_);
    if (*abortFlag_) return false;

    width_ = width;
    cmykInput_ = params.JPEGColorSpace == 3 || params.JPEGColorSpace == 4;
    const bool ok = Guarded(compressor_.err, [&] {
        cinfo->image_width = JDIMENSION(width);
        cinfo->image_height = JDIMENSION(height);
        cinfo->input_components = cmykInput_ ? 4 : 3;
        // The bitmap's rows are blue-green-red, which libjpeg takes as they are.
        cinfo->in_color_space = cmykInput_ ? JCS_CMYK : JCS_EXT_BGR;
        jpeg_set_defaults(cinfo);
        switch (params.JPEGColorSpace) {
        case 1: jpeg_set_colorspace(cinfo, JCS_GRAYSCALE); break;
        case 2: jpeg_set_colorspace(cinfo, JCS_YCbCr); break;
        case 3: jpeg_set_colorspace(cinfo, JCS_CMYK); break;
        case 4: jpeg_set_colorspace(cinfo, JCS_YCCK); break;
        default: jpeg_set_colorspace(cinfo, JCS_RGB); break;
        }
        cinfo->density_unit = 1;
        cinfo->X_density = UINT16(params.DpiX == 0 ? IEDefaultDpiX : params.DpiX);
        cinfo->Y_density = UINT16(params.DpiY == 0 ? IEDefaultDpiY : params.DpiY);
        switch (params.JPEGDCTMethod) {
        case 0: cinfo->dct_method = JDCT_ISLOW; break;
        case 1: cinfo->dct_method = JDCT_IFAST; break;
        case 2: cinfo->dct_method = JDCT_FLOAT; break;
        default: break;
        }
        cinfo->optimize_coding = params.JPEGOptimalHuffman ? TRUE : FALSE;
        cinfo->smoothing_factor = std::clamp(params.JPEGSmooth, 0, 100);
        jpeg_set_quality(cinfo, params.JPEGQuality, TRUE);
        // With the quantizers of the top qualities (near 1) the fast DCT's coefficients can leave
        // the range the Huffman coder holds, and hard edges then give a corrupt stream; the
        // accurate DCT is used there (where the fast one would gain nothing either).
        if (cinfo->dct_method == JDCT_IFAST && params.JPEGQuality > 95) cinfo->dct_method = JDCT_ISLOW;
        // A CMYK file carries both the JFIF header (for its resolution) and libjpeg's APP14.
        if (params.JPEGColorSpace == 3) cinfo->write_JFIF_header = TRUE;
        if (params.JPEGProgressive) jpeg_simple_progression(cinfo);
        jpeg_start_compress(cinfo, TRUE);
    });
    if (!ok) Raise();

    // The caller's markers, in writing order; APP14 is libjpeg's own.
    TIEMarkerList& markers = *params.JPEGMarkers;
    markers.SortMarkers();
    for (int32_t i = 0; i < markers.GetCount(); ++i) {
        const uint8_t type = markers.GetMarkerType(i);
        if (type == JPEG_APP0 + 14) continue;
        const uint8_t* data = markers.GetMarkerData(i);
        const unsigned length = markers.GetMarkerLength(i);
        if (!Guarded(compressor_.err, [&] { jpeg_write_marker(cinfo, type, data, length); })) Raise();
    }
    if (cmykInput_) buffer_.resize(size_t(width) * 4);
    progress_.Factor = 100.0 / height;
    progress_.Counter = 0;
    return !*abortFlag_;
}

bool TJPEGEncoder::WriteRows(const uint8_t* const* rows, int32_t count) {
    j_compress_ptr cinfo = &compressor_.cinfo;
    for (int32_t done = 0; done < count && !*abortFlag_;) {
        // CMYK files take their samples row by row from the buffer; other rows go as they are
        // (libjpeg only reads the rows it is given).
        const int32_t step = cmykInput_ ? 1 : count - done;
        if (cmykInput_) {
            for (int32_t x = 0; x < width_; ++x) {
                const uint8_t* pixel = rows[done] + int64_t(x) * 3;
                const int32_t cmyk = RGBToCMYK(pixel[2] * 65536 + pixel[1] * 256 + pixel[0]);
                std::memcpy(buffer_.data() + size_t(x) * 4, &cmyk, 4);
            }
        }
        JSAMPROW cmykRow = buffer_.data();
        JSAMPARRAY samples = cmykInput_ ? &cmykRow : const_cast<JSAMPARRAY>(rows + done);
        if (!Guarded(compressor_.err, [&] { jpeg_write_scanlines(cinfo, samples, JDIMENSION(step)); })) Raise();
        done += step;
        progress_.Counter += step;
        ReportProgress(progress_, lastPercent_);
    }
    return !*abortFlag_;
}

void TJPEGEncoder::Finish() {
    if (*abortFlag_) return;
    if (!Guarded(compressor_.err, [&] { jpeg_finish_compress(&compressor_.cinfo); })) Raise();
}

}  // namespace

void WriteJPEGStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    bool ownAbort = false;
    bool* abortFlag = progress.Aborting ? progress.Aborting : &ownAbort;

    // Rows come from a 24-bit image: the bitmap itself or a converted copy.
    std::unique_ptr<TIEBitmap> converted;
    TIEBitmap* image = &bitmap;
    if (bitmap.GetPixelFormat() != ie24RGB) {
        converted = std::make_unique<TIEBitmap>();
        converted->Assign(&bitmap);
        converted->ConvertPixelFormat(ie24RGB);
        image = converted.get();
    }
    const int32_t width = image->GetWidth();
    const int32_t height = image->GetHeight();
    if (width == 0 || height == 0 || image->GetPixelFormat() != ie24RGB) {
        *abortFlag = true;
        return;
    }

    TJPEGEncoder encoder(progress);
    if (!encoder.Start(stream, width, height, params)) return;
    // The rows are only read, and the bitmap's access comes back however the loop ends.
    const TIEDataAccess savedAccess = image->Access();
    image->SetAccess(iedRead);
    const auto restoreAccess = [&] {
        image->ReleaseViews();
        image->SetAccess(savedAccess);
    };
    try {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = image->GetScanline(y);
            if (!row) {
                encoder.Abort();
                break;
            }
            if (!encoder.WriteRows(&row, 1)) break;
        }
    } catch (...) {
        restoreAccess();
        throw;
    }
    restoreAccess();
    encoder.Finish();
}

// ---------------------------------------------------------------------------------------------
// Re-encoding

namespace {

// Rows of a decode gathered in a strip that goes to the encoder whenever it is full. The encoder
// starts when the decode knows the picture's size.
class TEncoderStrip : public TJPEGRowTarget {
public:
    TEncoderStrip(TJPEGEncoder& encoder, TStream& target, TIOParamsVals& params)
        : encoder_(encoder), target_(target), params_(params) {}

    bool Allocate(int32_t width, int32_t height, TIEPixelFormat format) override {
        if (format != ie24RGB) return false;
        stride_ = size_t(width) * 3;
        samples_.resize(stride_ * StripRows);
        for (int32_t i = 0; i < StripRows; ++i) rows_[i] = samples_.data() + stride_ * size_t(i);
        return encoder_.Start(target_, width, height, params_);
    }
    uint8_t* Row(int32_t y) override {
        if (y - first_ == StripRows && !Flush(y)) return nullptr;
        return rows_[y - first_];
    }
    void End(int32_t) override {}

    // Encodes the rows decoded before row y; false when the encoder stopped.
    bool Flush(int32_t y) {
        const bool going = encoder_.WriteRows(rows_, y - first_);
        first_ = y;
        return going;
    }

private:
    // libjpeg works in bands of at most 16 rows; a strip of as many keeps both sides' rows in cache.
    static constexpr int32_t StripRows = 16;
    TJPEGEncoder& encoder_;
    TStream& target_;
    TIOParamsVals& params_;
    size_t stride_ = 0;
    std::vector<uint8_t> samples_;
    uint8_t* rows_[StripRows] = {};
    int32_t first_ = 0;   // the picture's row in the strip's first row
};

}  // namespace

void TranscodeJPEGStream(TStream& stream, TIOParamsVals& readParams, TProgressRec& readProgress, TStream& target,
                         TIOParamsVals& writeParams, TProgressRec& writeProgress) {
    bool readAbort = false;
    TProgressRec progress = readProgress;
    if (!progress.Aborting) progress.Aborting = &readAbort;
    TJPEGEncoder encoder(writeProgress);
    TEncoderStrip strip(encoder, target, writeParams);
    const int32_t rowsRead =
        ReadJPEGRows(stream, nullptr, strip, false, -1, true, false, false, false, false, progress, readParams);
    if (encoder.Aborted()) {
        // The read stopped because the encoder did: only the write failed.
        *progress.Aborting = false;
        return;
    }
    if (*progress.Aborting) return;
    if (strip.Flush(rowsRead)) encoder.Finish();
}
