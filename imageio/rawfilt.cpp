// Camera raw reading through the decoding module (RawDecoderModule.h), opened on first use.
#include "imageio/rawfilt.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imageio/RawDecoderModule.h"
#include "imageio/ieexif.h"
#include "imageio/jpegfilt.h"
#include "imageio/vuridarioFormats.h"
#include "imageproc/vuridarprocBW.h"
#include "loaders/DynamicLibrary.h"
#include "rtl/SysUtils.h"

namespace {

// Files above this are refused before they are read into memory.
constexpr int64_t MaxRawFileBytes = int64_t{1} << 30;
// The decoder's own ceiling for its raw buffers.
constexpr unsigned MaxDecoderMemoryMB = 1024;

// Sets the caller's flag only when one is attached. Every failure path of ReadRAWStream ends here,
// leaving the bitmap as it was.
void Abort(TProgressRec& progress) {
    if (progress.Aborting) *progress.Aborting = true;
}
// ReadRAWStream reports 0, 70, 85, 90 and 100 on a full decode, and 0 then 100 on a header-only
// read.
void Report(TProgressRec& progress, int32_t percent) {
    if (progress.OnProgress) progress.OnProgress(progress.Sender, percent);
}

// The bytes from the stream's position to its end; empty when there are none or too many.
std::vector<uint8_t> ReadRest(TStream& stream) {
    const int64_t size = stream.Size() - stream.Position();
    std::vector<uint8_t> bytes;
    // Nothing is read when the remainder is empty or above MaxRawFileBytes (1 GiB). Identify
    // treats an empty vector as not camera raw.
    if (size <= 0 || size > MaxRawFileBytes) return bytes;
    bytes.resize(size_t(size));
    // A short read also empties the vector. The position is left where the read stopped, so
    // callers restore it themselves.
    if (stream.Read(bytes.data(), size) != size) bytes.clear();
    return bytes;
}

// Before a TIFF-structured file (magic 42) goes to the decoder, its directories are walked with
// every offset, count and value range checked against the data, because the decoder reads some
// tag values from wherever they point. Directory chains, sub-directories and EXIF pointers are
// followed to a depth of 8 and at most 64 directories; a loop or anything outside the data
// rejects the file. Other raw formats are not judged here.
bool TIFFStructureSound(const std::vector<uint8_t>& bytes) {
    const uint64_t size = bytes.size();
    // Data shorter than 8 bytes, or without an II or MM byte-order mark, passes as sound and is
    // left for the decoder to judge.
    if (size < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) return true;
    const bool motorola = bytes[0] == 'M';
    // Both readers use the byte order the mark names, with MM big-endian. Every offset is
    // bounds-checked before it is read.
    auto u16 = [&](uint64_t at) {
        return motorola ? uint32_t(bytes[at] << 8 | bytes[at + 1]) : uint32_t(bytes[at] | bytes[at + 1] << 8);
    };
    auto u32 = [&](uint64_t at) {
        return motorola ? u16(at) << 16 | u16(at + 2) : u16(at) | u16(at + 2) << 16;
    };
    if (u16(2) != 42) return true;
    static constexpr uint8_t TypeSize[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    // The first directory's offset sits at byte 4. Each stack item holds an offset and its nesting
    // depth. Items are popped from the back, so the chain's next directory is walked before the
    // sub-directories queued from the current one.
    std::vector<std::pair<uint32_t, int>> pending = {{u32(4), 0}};
    std::vector<uint32_t> seen;
    while (!pending.empty()) {
        const auto [offset, depth] = pending.back();
        pending.pop_back();
        // An offset of 0 ends a chain or marks an absent sub-directory.
        if (offset == 0) continue;
        // seen lists every directory already walked, so a repeated offset (a loop) rejects the
        // file, as does a 65th directory. Depth grows only through sub-directory and EXIF
        // pointers; chain successors keep their parent's depth.
        if (depth > 8 || seen.size() >= 64 || std::find(seen.begin(), seen.end(), offset) != seen.end()) return false;
        seen.push_back(offset);
        if (uint64_t(offset) + 2 > size) return false;
        const uint32_t count = u16(offset);
        // Each entry takes 12 bytes after the 2-byte count, and a 4-byte next offset follows. For
        // example, offset 8 with 3 entries gives end 46, so the data must hold at least 50 bytes.
        const uint64_t end = uint64_t(offset) + 2 + uint64_t(count) * 12;
        if (end + 4 > size) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t entry = uint64_t(offset) + 2 + uint64_t(i) * 12;
            const uint32_t tag = u16(entry), type = u16(entry + 2), values = u32(entry + 4), value = u32(entry + 8);
            // Types 14 and up are sized with entry 0. Values of at most 4 bytes lie inside the
            // entry, so only longer ones have their offset checked against the data.
            const uint64_t length = uint64_t(values) * TypeSize[type < 14 ? type : 0];
            if (length > 4 && uint64_t(value) + length > size) return false;
            if (tag == 330 || tag == 34665) {   // sub-directories, EXIF directory
                // More than 16 pointers in one entry reject the file. A single pointer is the
                // entry's value itself; several are read as a list of 4-byte offsets starting at
                // value.
                if (values > 16) return false;
                for (uint32_t k = 0; k < values; ++k) pending.push_back({values == 1 ? value : u32(value + 4ull * k), depth + 1});
            }
        }
        // end holds the next directory's offset, which stays at the current depth.
        pending.push_back({u32(end), depth});
    }
    return true;
}

// The decoding module, opened on first use: beside the program, else in the lib/flickwright folder
// beside the program's folder (the install's layout, which the build tree mirrors). Empty Error
// when loaded.
struct TRawModule {
    // Table is null exactly when Error holds the reason.
    const TRawModuleTable* Table = nullptr;
    std::string Error;
};

const TRawModule& LoadRawModule() {
    // The lambda runs once, on the first call, as the language guarantees for static locals. Later
    // calls reuse its result, including a failure.
    static const TRawModule module = [] {
        TRawModule loaded;
        // Both candidates hang off the program's folder and are tried in order. A filesystem error
        // on a candidate counts as not found.
        const std::filesystem::path program = std::filesystem::path(ParamStr0()).parent_path();
        const char* const name = "libflickwright-raw.so";
        std::filesystem::path found;
        for (const std::filesystem::path& candidate : {program / name, program / ".." / "lib" / "flickwright" / name}) {
            std::error_code error;
            if (std::filesystem::exists(candidate, error)) {
                found = candidate;
                break;
            }
        }
        if (found.empty()) {
            loaded.Error = std::string(name) + " is neither beside the program nor in its ../lib/flickwright folder";
            return loaded;
        }
        TRawModuleEntry entry = nullptr;
        const std::string path = found.string();
        loaded.Error = LoadLibraryFunctions({path.c_str()}, {TLibraryFunction{"FlickwrightRawModule", &entry}});
        if (!loaded.Error.empty()) return loaded;
        const TRawModuleTable* table = entry();
        // The table records its own size first, so a module built for a different TRawModuleTable
        // layout is refused instead of being called through mismatched slots.
        if (table == nullptr || table->TableSize != sizeof(TRawModuleTable)) {
            loaded.Error = path + " was built for another version of the program";
            return loaded;
        }
        loaded.Table = table;
        return loaded;
    }();
    // This runs on every call while the module is missing, not only the first.
    if (!module.Table) ReportMissingLibrary("Camera raw reading", module.Error);
    return module;
}

// An open decoder, closed with its owner.
struct TDecoderCloser {
    const TRawModuleTable* Table;
    // unique_ptr calls this only for a non-null pointer, so the empty decoders Identify returns,
    // whose Table may be null, never reach Close.
    void operator()(void* decoder) const { Table->Close(decoder); }
};
using TDecoder = std::unique_ptr<void, TDecoderCloser>;

// A decoder with the buffer opened; empty when the module is missing or does not identify it.
TDecoder Identify(std::vector<uint8_t>& bytes) {
    const TRawModule& module = LoadRawModule();
    // Every failure gives an empty decoder. A TIFF-structured buffer that fails TIFFStructureSound
    // never reaches Open.
    if (!module.Table || bytes.empty() || !TIFFStructureSound(bytes)) return TDecoder(nullptr, {module.Table});
    return TDecoder(module.Table->Open(bytes.data(), bytes.size(), MaxDecoderMemoryMB), {module.Table});
}

// The embedded thumbnail into EXIFThumbnail (created when missing, emptied first).
void ReadThumbnail(const TDecoder& decoder, uint64_t dataSize, TIOParamsVals& params) {
    // EXIFThumbnail is emptied even when the decoder has none, so an older thumbnail never
    // remains.
    if (!params.EXIFThumbnail) params.EXIFThumbnail = std::make_unique<TIEBitmap>();
    params.EXIFThumbnail->FreeImage(true);
    TRawModuleThumbnail thumb;
    // dataSize lets the module check the thumbnail's place against the buffer before unpacking it.
    if (!decoder.get_deleter().Table->GetThumbnail(decoder.get(), dataSize, &thumb)) return;
    if (thumb.Data == nullptr || thumb.Length == 0) return;
    // An RGB thumbnail is taken only when width x height x 3 bytes fit in Length and the bitmap
    // can be allocated. For example, 160 x 120 needs 57,600 bytes.
    if (thumb.Format == RawThumbnailJPEG) {
        TReadOnlyMemoryStream jpeg(thumb.Data, int64_t(thumb.Length));
        // The JPEG reader reports failure only through the abort flag. A private progress record
        // keeps that from reaching the caller, and a failed read leaves the thumbnail empty.
        bool failed = false;
        TProgressRec quiet;
        quiet.Aborting = &failed;
        TIOParamsVals jpegParams(nullptr);
        ReadJPEGStream(jpeg, nullptr, *params.EXIFThumbnail, false, -1, false, false, false, false, false, false,
                       quiet, jpegParams);
        if (failed) params.EXIFThumbnail->FreeImage(true);
    } else if (thumb.Format == RawThumbnailRGB && thumb.Width > 0 && thumb.Height > 0 &&
               uint64_t(thumb.Width) * uint64_t(thumb.Height) * 3 <= thumb.Length &&
               params.EXIFThumbnail->Allocate(thumb.Width, thumb.Height, ie24RGB)) {
        const uint8_t* src = thumb.Data;
        for (int32_t y = 0; y < thumb.Height; ++y) {
            uint8_t* row = params.EXIFThumbnail->GetScanline(y);
            for (int32_t x = 0; x < thumb.Width; ++x, src += 3) {
                // Source bytes are red, green, blue, while ie24RGB rows hold blue first, so each
                // pixel is written reversed, as StoreImage does.
                row[3 * x] = src[2];
                row[3 * x + 1] = src[1];
                row[3 * x + 2] = src[0];
            }
        }
    }
}

bool HasThumbnail(const TIOParamsVals& params) { return params.EXIFThumbnail && !params.EXIFThumbnail->IsEmpty(); }

// The decoded image into the bitmap: red, green, blue (or one gray sample) of 8 or 16 bits.
bool StoreImage(const TRawModuleImage& image, TIEBitmap& bitmap) {
    // Only 1 or 3 samples of 8 or 16 bits per pixel are accepted. For gray, g and b below point at
    // the same sample, spreading it to all three channels.
    if ((image.Colors != 1 && image.Colors != 3) || (image.Bits != 8 && image.Bits != 16) || image.Width < 1 ||
        image.Height < 1 || image.Data == nullptr)
        return false;
    const bool wide = image.Bits == 16;
    const size_t samples = size_t(image.Width) * size_t(image.Height) * size_t(image.Colors);
    // For example, 4000 x 3000 x 3 samples of 16 bits need 72,000,000 bytes. Less data refuses the
    // image before any allocation.
    if (samples * (wide ? 2 : 1) > image.DataSize) return false;
    if (!bitmap.Allocate(image.Width, image.Height, wide ? ieRGB48 : ie24RGB)) return false;
    const uint8_t* data8 = image.Data;
    std::vector<uint16_t> data16;
    if (wide) {
        data16.resize(samples);
        // Copying into a uint16_t vector reads the samples without casting the byte pointer,
        // whatever its alignment.
        std::memcpy(data16.data(), image.Data, samples * 2);
    }
    for (int32_t y = 0; y < image.Height; ++y) {
        uint8_t* row = bitmap.GetScanline(y);
        for (int32_t x = 0; x < image.Width; ++x) {
            const size_t at = (size_t(y) * size_t(image.Width) + size_t(x)) * size_t(image.Colors);
            const size_t g = image.Colors == 3 ? 1 : 0;
            const size_t b = image.Colors == 3 ? 2 : 0;
            if (wide) {
                const TRGB48 pixel{data16[at], data16[at + g], data16[at + b]};
                std::memcpy(row + 6 * size_t(x), &pixel, 6);
            } else {
                row[3 * x] = data8[at + b];
                row[3 * x + 1] = data8[at + g];
                row[3 * x + 2] = data8[at];
            }
        }
    }
    return true;
}

// Runs during static initialization and installs IsRAWStream as the content detection's camera-raw
// test. The comma makes the stored value true.
const bool InstalledAsDetection = (IEIsRAWStream = IsRAWStream, true);

}  // namespace

bool IsRAWStream(TStream& stream) {
    // The whole remainder is read, so a large stream is read fully. The position is put back
    // before the result returns, and the temporary decoder is closed on the way out.
    const int64_t start = stream.Position();
    std::vector<uint8_t> bytes = ReadRest(stream);
    stream.SetPosition(start);
    return Identify(bytes) != nullptr;
}

void ReadRAWStream(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress,
                   bool headerOnly) {
    (void)InstalledAsDetection;
    const int64_t start = stream.Position();
    // Reruns this function header-only with the flag cleared, so the rerun cannot recurse again,
    // then restores the flag. A thumbnail found this way replaces the decoded image. Otherwise the
    // stream goes back to start and the full decode follows.
    if (params.RAWGetExifThumbnail && !headerOnly) {
        params.RAWGetExifThumbnail = false;
        TIEBitmap scratch;
        ReadRAWStream(stream, scratch, params, progress, true);
        params.RAWGetExifThumbnail = true;
        if (HasThumbnail(params)) {
            bitmap.Assign(params.EXIFThumbnail.get());
            return;
        }
        stream.SetPosition(start);
    }

    Report(progress, 0);
    std::vector<uint8_t> bytes = ReadRest(stream);
    TDecoder decoder = Identify(bytes);
    if (!decoder) {
        Abort(progress);
        return;
    }
    // The EXIF fields and the preview of TIFF-structured files, found by their TIFF header.
    TReadOnlyMemoryStream whole(bytes.data(), int64_t(bytes.size()));
    // Without a TIFF header, a thumbnail left in params from an earlier read is dropped, so the
    // decoder's own thumbnail is asked for below.
    if (const int64_t header = IEFindTIFFHeader(whole); header >= 0) {
        whole.SetPosition(header);
        IELoadRawEXIFAndThumbnail(whole, params);
    } else if (params.EXIFThumbnail) {
        params.EXIFThumbnail->FreeImage(true);
    }
    const TRawModuleTable& module = *decoder.get_deleter().Table;
    TRawModuleInfo info;
    module.GetInfo(decoder.get(), &info);
    // Each name but the last is followed by one blank. For example, make "A", model "B" and an
    // empty second model give "A B ".
    params.RAWCamera = std::string(info.Make) + " " + info.Model + " " + info.Model2;
    params.EXIFMake = info.Make;
    params.EXIFModel = info.Model;
    params.DpiX = IEDefaultDpiX;
    params.DpiY = IEDefaultDpiY;
    params.ColorMap.clear();
    // With bit 4 of Flip set, width and height swap: 6000 x 4000 with Flip 6 is reported as 4000 x
    // 6000.
    const bool turned = (info.Flip & 4) != 0;
    params.Width = turned ? info.Height : info.Width;
    params.Height = turned ? info.Width : info.Height;
    // An EXIF thumbnail takes precedence; the decoder's embedded one is read only when none was
    // found.
    if (!HasThumbnail(params)) ReadThumbnail(decoder, bytes.size(), params);
    // A header-only read stops with the sizes, names and thumbnail set and the bitmap untouched.
    if (headerOnly) {
        Report(progress, 100);
        return;
    }

    TRawModuleOptions options{};
    options.Gamma = params.RAWGamma;
    // Brightness is fixed at 0.5 when the result will be adjusted against the thumbnail at the
    // end; otherwise RAWBrightness applies.
    options.Brightness = float(params.RAWAutoAdjustColors && HasThumbnail(params) ? 0.5 : params.RAWBrightness);
    options.AutoBrightThreshold = std::strcmp(info.Make, "FUJIFILM") == 0 ? 0.005f : 0.01f;
    options.RedScale = float(params.RAWRedScale);
    options.BlueScale = float(params.RAWBlueScale);
    options.FourColorRGB = params.RAWFourColorRGB ? 1 : 0;
    options.AutoWhiteBalance = params.RAWAutoWhiteBalance ? 1 : 0;
    options.CameraWhiteBalance = params.RAWCameraWhiteBalance ? 1 : 0;
    options.HalfSize = params.RAWHalfSize ? 1 : 0;
    // StoreImage turns 16-bit output into an ieRGB48 bitmap and 8-bit output into ie24RGB.
    options.OutputBits = params.NativePixelFormat ? 16 : 8;
    // Options must be filled before Unpack, which applies them and scales the white-balance
    // multipliers. Process then uses them.
    if (!module.Unpack(decoder.get(), &options)) {
        Abort(progress);
        return;
    }
    Report(progress, 70);
    if (!module.Process(decoder.get())) {
        Abort(progress);
        return;
    }
    Report(progress, 85);
    TRawModuleImage image;
    const bool made = module.MakeImage(decoder.get(), &image);
    TIEBitmap decoded;
    const bool stored = made && StoreImage(image, decoded);
    // Bits is read before FreeImage, which resets image. The pixels were already copied into
    // decoded, because image.Data belongs to the allocation released there.
    const int32_t bits = image.Bits;
    module.FreeImage(&image);
    if (!stored) {
        Abort(progress);
        return;
    }
    params.BitsPerSample = bits;
    params.SamplesPerPixel = 3;
    params.Width = decoded.GetWidth();
    params.Height = decoded.GetHeight();
    // bitmap receives the result only after every step succeeded, so any failure leaves it as
    // passed.
    bitmap.Assign(&decoded);
    Report(progress, 90);
    // Runs only in the case where brightness was fixed above, using the thumbnail as the
    // reference.
    if (params.RAWAutoAdjustColors && HasThumbnail(params)) EqualizeHistogramRGB(*params.EXIFThumbnail, bitmap);
    Report(progress, 100);
}
