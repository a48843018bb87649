// The scans of the JPEG codec that work on the raw bytes (finding a datastream, measuring it,
// collecting its ICC profile) and the message texts of libjpeg's codes.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imagecore/ieutilsStreams.h"
#include "imageio/jpegfilt.h"
#include "imageio/jpegfiltInternal.h"

namespace {

// The messages of libjpeg release 6b by code, every formatted value shown as "?". Codes 73 and
// 74 are the library's banner lines.
const char* const kMessages[] = {
    "Bogus message code ?", "Sorry, there are legal restrictions on arithmetic coding",
    "ALIGN_TYPE is wrong, please fix", "MAX_ALLOC_CHUNK is wrong, please fix", "Bogus buffer control mode",
    "Invalid component ID ? in SOS", "DCT coefficient out of range", "IDCT output block size ? not supported",
    "Bogus Huffman table definition", "Bogus input colorspace", "Bogus JPEG colorspace", "Bogus marker length",
    "Wrong JPEG library version: library is ?, caller expects ?",
    "Sampling factors too large for interleaved scan", "Invalid memory pool code ?",
    "Unsupported JPEG data precision ?", "Invalid progressive parameters Ss=? Se=? Ah=? Al=?",
    "Invalid progressive parameters at scan script entry ?", "Bogus sampling factors",
    "Invalid scan script at entry ?", "Improper call to JPEG library in state ?",
    "JPEG parameter struct mismatch: library thinks size is ?, caller expects ?", "Bogus virtual array access",
    "Buffer passed to JPEG library is too small", "Suspension not allowed here",
    "CCIR601 sampling not implemented yet", "Too many color components: ?, max ?",
    "Unsupported color conversion request", "Bogus DAC index ?", "Bogus DAC value 0x?", "Bogus DHT index ?",
    "Bogus DQT index ?", "Empty JPEG image (DNL not supported)", "Read from EMS failed", "Write to EMS failed",
    "Didn't expect more than one scan", "Input file read error",
    "Output file write error --- out of disk space?", "Fractional sampling not implemented yet",
    "Huffman code size table overflow", "Missing Huffman code table entry",
    "Maximum supported image dimension is ? pixels", "Empty input file", "Premature end of input file",
    "Cannot transcode due to multiple use of quantization table ?", "Scan script does not transmit all data",
    "Invalid color quantization mode change", "Not implemented yet",
    "Requested feature was omitted at compile time", "Backing store not supported",
    "Huffman table was not defined", "JPEG datastream contains no image", "Quantization table was not defined",
    "Not a JPEG file: starts with ?", "Insufficient memory (case ?)",
    "Cannot quantize more than ? color components", "Cannot quantize to fewer than ? colors",
    "Cannot quantize to more than ? colors", "Invalid JPEG file structure: two SOF markers",
    "Invalid JPEG file structure: missing SOS marker", "Unsupported JPEG process: SOF type ?",
    "Invalid JPEG file structure: two SOI markers", "Invalid JPEG file structure: SOS before SOF",
    "Failed to create temporary file ?", "Read failed on temporary file", "Seek failed on temporary file",
    "Write failed on temporary file --- out of disk space?", "Application transferred too few scanlines",
    "Unsupported marker type ?", "Virtual array controller messed up", "Image too wide for this implementation",
    "Read from XMS failed", "Write to XMS failed", "", "",
    "Caution: quantization tables are too coarse for baseline JPEG",
    "Adobe APP14 marker: version ?, flags ?, transform ?", "Unknown APP0 marker (not JFIF), length ?",
    "Unknown APP14 marker (not Adobe), length ?", "Define Arithmetic Table ?", "Define Huffman Table ?",
    "Define Quantization Table ?  precision ?", "Define Restart Interval ?", "Freed EMS handle ?",
    "Obtained EMS handle ?", "End Of Image", "?", "JFIF APP0 marker: version ?, density ?",
    "Warning: thumbnail image size does not match data length ?", "JFIF extension marker: type ?, length ?",
    "with ? x ? thumbnail image", "Miscellaneous marker ?, length ?", "Unexpected marker ?", "?",
    "Quantizing to ? = ?*?*? colors", "Quantizing to ? colors", "Selected ? colors for quantization",
    "At marker ?, recovery action ?", "RST?", "Smoothing not supported with nonstandard sampling ratios",
    "Start Of Frame ?: width=?, height=?, components=?", "Component ?: ?hx?v q=?", "Start of Image",
    "Start Of Scan: ? components", "Component ?: dc=? ac=?", "Ss=?, Se=?, Ah=?, Al=?", "Closed temporary file ?",
    "Opened temporary file ?", "JFIF extension marker: JPEG-compressed thumbnail image, length ?",
    "JFIF extension marker: palette thumbnail image, length ?",
    "JFIF extension marker: RGB thumbnail image, length ?", "Unrecognized component IDs ? ? ?, assuming YCbCr",
    "Freed XMS handle ?", "Obtained XMS handle ?", "Unknown Adobe color transform code ?",
    "Inconsistent progression sequence for component ? coefficient ?",
    "Corrupt JPEG data: ? extraneous bytes before marker ?", "Corrupt JPEG data: premature end of data segment",
    "Corrupt JPEG data: bad Huffman code", "Warning: unknown JFIF revision number ?",
    "Premature end of JPEG file", "Corrupt JPEG data: found marker ? instead of RST?",
    "Invalid SOS parameters for sequential JPEG", "Application transferred too many scanlines",
};
// The static_assert pins the table at 124 entries so that each index is the release 6b code; an
// entry added or removed would shift every later code.
constexpr int32_t kMessageCount = int32_t(sizeof(kMessages) / sizeof(kMessages[0]));
static_assert(kMessageCount == 124);

// A message template with every printf conversion replaced by "?".
std::string MaskFormats(const char* text) {
    // Each '%' starts a conversion: "%%" stays a literal percent, otherwise flags, width,
    // precision and 'l' are skipped and the conversion letter becomes one "?".
    std::string masked;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') {
            masked += *p;
            continue;
        }
        if (p[1] == '%') {
            masked += '%';
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0123456789.l", *p)) ++p;
        // A template ending inside a conversion drops it. Example: "0x%02x" skips '0' and '2',
        // lands on 'x' and yields "0x?".
        if (!*p) break;
        masked += '?';
    }
    return masked;
}

// The same text with hexadecimal prefixes dropped and runs of "?" joined, so that "0x%02x
// 0x%02x" and "?" compare equal.
std::string Loosen(std::string text) {
    // Example: "0x%02x 0x%02x" masks to "0x? 0x?"; dropping each "0x" gives "? ?", and the second
    // loop joins that to "?".
    for (size_t at; (at = text.find("0x?")) != std::string::npos;) text.erase(at, 2);
    for (size_t at; (at = text.find("? ?")) != std::string::npos;) text.erase(at, 2);
    return text;
}

// Big-endian 16-bit read; a short read clears ok and yields 0, and the callers check ok before
// using the value.
int64_t ReadBigEndian16(TStream& stream, bool& ok) {
    uint8_t bytes[2];
    ok = stream.Read(bytes, 2) == 2;
    return ok ? (int64_t(bytes[0]) << 8) | bytes[1] : 0;
}

}  // namespace

std::string IEJpegMessageText(int32_t code) {
    // The table already holds masked texts, so they are returned as they are; codes 73 and 74 give
    // empty strings.
    if (code < 0 || code >= kMessageCount) return "Corrupted";
    return kMessages[code];
}

namespace jpegfilt {

int32_t ReleaseCode(const j_common_ptr cinfo, int code) {
    const jpeg_error_mgr* err = cinfo->err;
    // Code 0, codes beyond the library's table and a missing table are returned unchanged.
    if (code <= 0 || code > err->last_jpeg_message || !err->jpeg_message_table) return code;
    if (code == JMSG_COPYRIGHT) return 73;
    if (code == JMSG_VERSION) return 74;
    // The linked library's template is masked and loosened like the table's entries, and the first
    // entry from 1 up whose loosened text is equal gives the release 6b code; the two empty
    // entries are skipped.
    const std::string masked = Loosen(MaskFormats(err->jpeg_message_table[code]));
    for (int32_t i = 1; i < kMessageCount; ++i)
        if (i != 73 && i != 74 && Loosen(kMessages[i]) == masked) return i;
    return code;
}

std::string ErrorText(const j_common_ptr cinfo) {
    const int code = cinfo->err->msg_code;
    const int32_t release = ReleaseCode(cinfo, code);
    // A code that maps to another number, or code 0, is worded from the table; a code that maps to
    // itself falls through, whether it matched or not, and is worded from the library's template.
    if (release != code || code == 0) return IEJpegMessageText(release);
    // A message release 6b does not have: the library's own words, values masked.
    if (code > 0 && code <= cinfo->err->last_jpeg_message && cinfo->err->jpeg_message_table)
        return MaskFormats(cinfo->err->jpeg_message_table[code]);
    // A code outside the library's own table has no text at all.
    return "Corrupted";
}

}  // namespace jpegfilt

// ---------------------------------------------------------------------------------------------
// Scans

int64_t SearchJPEGStart(TStream& stream) {
    const int64_t start = stream.Position();
    // 102 bytes let a signature starting at offset 99, the last one allowed, still be read whole.
    uint8_t bytes[102];
    int64_t count = 0;
    try {
        count = stream.Read(bytes, sizeof bytes);
    } catch (const std::exception&) {
        // A stream that throws on reading counts as holding no bytes, so the result is -1.
        count = 0;
    }
    // The position is restored before the scan, so every return leaves it where it was.
    stream.SetPosition(start);
    // offset + 3 <= count keeps the three-byte compare inside what was read; with 50 bytes read,
    // the last offset tried is 47.
    for (int64_t offset = 0; offset + 3 <= count && offset < 100; ++offset)
        if (bytes[offset] == 0xFF && bytes[offset + 1] == 0xD8 && bytes[offset + 2] == 0xFF) return start + offset;
    return -1;
}

int32_t GetJPEGDataLength(TStream& stream) {
    const int64_t start = stream.Position();
    int64_t length = 0;
    {
        TIEBufferedReadStream reader(stream, 8192, true);
        uint8_t byte = 0;
        bool pendingMarker = false;   // a 0xFF was read and its code is next
        // The walk reads single bytes and acts only on the byte after a 0xFF; entropy-coded data,
        // the stuffed 0x00 after 0xFF, restart markers and 0xD8 pass without effect.
        while (reader.Read(&byte, 1) == 1) {
            if (!pendingMarker) {
                pendingMarker = byte == 0xFF;
                continue;
            }
            pendingMarker = false;
            if (byte == 0xFF) {
                pendingMarker = true;   // fill bytes before a marker
            } else if (byte == 0xD9) {
                break;
            } else if ((byte >= 0xC0 && byte <= 0xCF) || byte >= 0xDA) {
                bool ok = false;
                const int64_t segment = ReadBigEndian16(reader, ok);
                if (!ok || segment < 2) break;
                reader.Seek(segment - 2, TSeekOrigin::soCurrent);
                if (reader.Position() >= reader.Size()) break;
            }
        }
        // Seek may move beyond the data, so the position is capped at the size; a stream with no
        // end marker measures to its end.
        length = std::min<int64_t>(reader.Position(), reader.Size());
    }
    stream.SetPosition(start);
    // A datastream longer than INT32_MAX bytes is reported as INT32_MAX.
    return int32_t(std::min<int64_t>(length, INT32_MAX));
}

void ReadJPEGICCProfile(TStream& stream, TIOParamsVals& params) {
    const int64_t start = stream.Position();
    // Chunks by sequence number (from 1); each kept once.
    std::vector<std::vector<uint8_t>> chunks;
    // present tells an empty chunk from one not yet seen, since an empty payload leaves its vector
    // empty too.
    std::vector<bool> present;
    // chunksSeen counts distinct sequence numbers, and total counts the payload bytes used to size
    // the joined profile.
    int32_t chunksSeen = 0;
    int64_t total = 0;
    {
        TIEBufferedReadStream reader(stream, 8192, true);
        uint8_t byte = 0;
        bool pendingMarker = false;
        while (reader.Read(&byte, 1) == 1) {
            if (!pendingMarker) {
                pendingMarker = byte == 0xFF;
                continue;
            }
            pendingMarker = false;
            const uint8_t code = byte;
            if (code == 0xFF) {
                pendingMarker = true;
                continue;
            }
            // Bytes after 0xFF up to 0xBF (the stuffed zero included), restart markers and the
            // start-of-image marker carry no length and are passed over.
            if (code <= 0xBF || (code >= 0xD0 && code <= 0xD8)) continue;
            // Among 0xC0 to 0xCF only the table and arithmetic codes are segments to skip; every
            // other code in that range is a frame header, and 0xD9 ends the image, so the first of
            // these ends the search.
            const bool segment = code == 0xC4 || code == 0xC8 || code == 0xCC || code >= 0xDA;
            if (!segment) break;   // a frame header or the end of the image
            bool ok = false;
            const int64_t length = ReadBigEndian16(reader, ok);
            if (!ok || length < 2) break;
            if (code != 0xE2) {
                reader.Seek(length - 2, TSeekOrigin::soCurrent);
                continue;
            }
            // length is at least 2 here, so the payload size is never negative.
            std::vector<uint8_t> data(static_cast<size_t>(length - 2));
            // A segment cut short by the end of the stream ends the search.
            if (reader.Read(data.data(), int64_t(data.size())) != int64_t(data.size())) break;
            // "ICC_PROFILE\0", the sequence number, the chunk count, then the payload.
            if (data.size() < 14 || std::memcmp(data.data(), "ICC_PROFILE", 12) != 0) continue;
            const int32_t sequence = data[12];
            const int32_t count = data[13];
            // A chunk whose sequence is 0 or above its own count is ignored.
            if (sequence < 1 || sequence > count) continue;
            // The vectors grow to the highest sequence seen; chunks arriving as 2, 1, 3 grow them
            // to 2 and then to 3.
            if (chunks.size() < size_t(sequence)) {
                chunks.resize(size_t(sequence));
                present.resize(size_t(sequence));
            }
            if (present[size_t(sequence - 1)]) continue;   // a repeated chunk counts once
            present[size_t(sequence - 1)] = true;
            chunks[size_t(sequence - 1)].assign(data.begin() + 14, data.end());
            total += int64_t(data.size()) - 14;
            ++chunksSeen;
            // The search stops once the number of distinct chunks equals the count in the chunk
            // just read; chunks that disagree on the count are judged by the latest one.
            if (chunksSeen == count) break;
        }
    }
    // With no payload bytes found, the parameter set's profile is left as it was.
    if (total > 0) {
        std::vector<uint8_t> profile;
        profile.reserve(size_t(total));
        // Chunks are joined in sequence order; a sequence never seen adds no bytes.
        for (const auto& chunk : chunks) profile.insert(profile.end(), chunk.begin(), chunk.end());
        params.GetInputICCProfile().LoadFromBuffer(profile.data(), int32_t(profile.size()));
    }
    // The reader's block has closed before this, and the start position is restored last.
    stream.SetPosition(start);
}
