// The per-format load and save members of the I/O component: each binds one codec to the
// component's image, parameter set, progress, abort flag, attached view and asynchronous mode.
// Formats whose codec is not part of this build keep their place in the dispatch and fail
// through the abort flag, as a codec reports data it cannot read; their saves create no file.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "imagecore/ieutilsStreams.h"
#include "imageio/bmpfilt.h"
#include "imageio/giffilter.h"
#include "imageio/ieicofilt.h"
#include "imageio/jpegfilt.h"
#include "imageio/pnmfilt.h"
#include "imageio/pngfilt.h"
#include "imageio/pngfiltw.h"
#include "imageio/vuridarioFormats.h"
#include "imageio/vuridarioRaw.h"
#include "imageio/wbmpfilt.h"

namespace {

constexpr int32_t StreamHeaderSize = 12;
constexpr int32_t FileBufferSize = 8192;

// Reads a 12-byte stream header at the stream's position: the magic, a zero byte, three more
// bytes, then the data size (little-endian). True when it is one; dataSize is then clamped to the
// bytes the stream holds after the header. The stream stands after the 12 bytes in any case
// (or at its end when fewer were there).
bool ReadStreamHeader(TStream& stream, const char* magic, int64_t& dataSize) {
    uint8_t header[StreamHeaderSize] = {};
    const int64_t start = stream.Position();
    if (stream.Read(header, StreamHeaderSize) != StreamHeaderSize) return false;
    if (std::memcmp(header, magic, 4) != 0 || header[4] != 0) return false;
    const int32_t declared = static_cast<int32_t>(header[8] | header[9] << 8 | header[10] << 16 |
                                                  static_cast<uint32_t>(header[11]) << 24);
    const int64_t available = stream.Size() - start - StreamHeaderSize;
    dataSize = std::clamp<int64_t>(declared, 0, std::max<int64_t>(0, available));
    return true;
}

// Writes the 12-byte header at start for the data that ends at the stream's position, and
// returns there.
void CompleteStreamHeader(TStream& stream, int64_t start, const char* magic, bool& failed) {
    const int64_t end = stream.Position();
    const int64_t size = end - start - StreamHeaderSize;
    uint8_t header[StreamHeaderSize] = {};
    std::memcpy(header, magic, 4);
    const uint32_t size32 = static_cast<uint32_t>(size);
    header[8] = static_cast<uint8_t>(size32);
    header[9] = static_cast<uint8_t>(size32 >> 8);
    header[10] = static_cast<uint8_t>(size32 >> 16);
    header[11] = static_cast<uint8_t>(size32 >> 24);
    stream.SetPosition(start);
    IEStreamWriteChecked(stream, failed, header, StreamHeaderSize);
    stream.SetPosition(end);
}

// ie24RGB unless the image is ie24RGB or ie1g; the conversion stays on the image.
void ConvertTo24UnlessBilevel(TIEBitmap& bitmap) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    if (format != ie24RGB && format != ie1g) bitmap.SetPixelFormat(ie24RGB);
}

TColor ColorOfRGB(const TRGB& rgb) { return rgb.r | rgb.g << 8 | rgb.b << 16; }

// A reader for a format whose codec is not part of this build: it reports the data as unreadable.
void ReadWithoutCodec(TStream&, TProgressRec& progress, std::unique_ptr<TIEMask>&) {
    if (progress.Aborting != nullptr) *progress.Aborting = true;
}

// The reader of a format reached only through the generic load path; formats without a codec in
// this build report their data as unreadable.
void ReadWithCodec(int32_t fileType, TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
                   TProgressRec& progress, std::unique_ptr<TIEMask>& alphaMask) {
    switch (fileType) {
        case ioICO: ReadICOStream(stream, bitmap, params, false, progress, alphaMask, false); return;
        case ioCUR: ReadCURStream(stream, bitmap, params, false, progress, alphaMask, false); return;
        case ioPXM: ReadPNMStream(stream, bitmap, params, progress, false); return;
        case ioWBMP: ReadWBMPStream(stream, bitmap, params, progress, false); return;
        case ioRawPixels: ReadRawPixelsStream(stream, bitmap, params, progress); return;
        default: {
            std::unique_ptr<TIEMask> none;
            ReadWithoutCodec(stream, progress, none);
        }
    }
}

// An icon save: the leading sizes of ICOSizes whose width is positive, with their bit counts.
void WriteIconOfParams(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    size_t count = 0;
    while (count < params.ICOSizes.size() && params.ICOSizes[count].Width > 0) ++count;
    const std::array<TIOICOSize, 16> sizes = params.ICOSizes;
    const std::array<int32_t, 16> bitCounts = params.ICOBitCount;
    WriteICOStream(stream, bitmap, params, progress, std::span(sizes).first(count), std::span(bitCounts).first(count));
}

// The writer of such a format after the pixel-format preparation it needs; false when there is none.
bool WriteWithCodec(int32_t fileType, bool toFile, TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params,
                    TProgressRec& progress) {
    if (fileType != ioPXM && fileType != ioWBMP && fileType != ioICO) return false;
    // Files keep 48-bit pixels; streams and WBMP take 24-bit ones.
    if (!(toFile && fileType == ioPXM && bitmap.GetPixelFormat() == ieRGB48)) ConvertTo24UnlessBilevel(bitmap);
    if (fileType == ioPXM)
        WritePNMStream(stream, bitmap, params, progress);
    else if (fileType == ioICO)
        WriteIconOfParams(stream, bitmap, params, progress);
    else
        WriteWBMPStream(stream, bitmap, params, progress);
    return true;
}

uint32_t BE32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void PutBE32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}
void PutBE16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared sequences

void TVuridArIO::RunLoadSequence(
    TStream& stream, int32_t fileType, const WideString& fileName, bool viewDpi, bool ensureDpi,
    const std::function<void(TStream&, TProgressRec&, std::unique_ptr<TIEMask>&)>& reader) {
    TIEFinishWorkGuard finish(*this);
    ioParams_->ResetInfo();
    TProgressRec progress = MakeProgress();
    ieBitmap_->RemoveAlphaChannel(false, clWhite);
    std::unique_ptr<TIEMask> alphaMask;
    reader(stream, progress, alphaMask);
    if (ensureDpi) EnsureDpi();
    if (alphaMask) ieBitmap_->GetAlphaChannel()->CopyFromTIEMask(alphaMask.get());
    ioParams_->FileName = fileName;
    ioParams_->FileType = fileType;
    if (viewDpi && attachedView_ != nullptr) {
        attachedView_->SetDpiX(ioParams_->DpiX);
        attachedView_->SetDpiY(ioParams_->DpiY);
    }
    UpdateAttached();
}

namespace {
// Opens a file for a load and runs body on it. AbortFlag stays set when the file cannot be
// opened; the open error reaches the caller after the finish event.
template <typename Body>
void WithFileForLoad(TVuridArIO& io, const WideString& fileName, Body body) {
    io.AbortFlag = true;
    if (!io.MakeConsistentBitmap(0)) {
        io.DoFinishWork();
        return;
    }
    std::unique_ptr<TIEWideFileStream> file;
    try {
        file = std::make_unique<TIEWideFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
    } catch (...) {
        io.DoFinishWork();
        throw;
    }
    io.AbortFlag = false;
    body(*file);
}

// Creates a file for a save and runs body on it. A save that aborts or raises leaves no file
// behind that could pass for a complete image.
template <typename Body>
void WithFileForSave(TVuridArIO& io, const WideString& fileName, Body body) {
    std::unique_ptr<TIEWideFileStream> file =
        std::make_unique<TIEWideFileStream>(fileName, fmCreate);   // raises when it cannot be created
    io.AbortFlag = false;
    try {
        body(*file);
    } catch (...) {
        file.reset();
        DeleteFile(A(fileName));
        throw;
    }
    file.reset();
    if (io.AbortFlag) DeleteFile(A(fileName));
}
}  // namespace

void TVuridArIO::SaveFileThroughStream(const WideString& fileName, int32_t fileType,
                                       void (TVuridArIO::*saveToStream)(TStream&)) {
    AbortFlag = true;
    if (!MakeConsistentBitmap(0)) {
        DoFinishWork();
        return;
    }
    WithFileForSave(*this, fileName, [&](TStream& file) { (this->*saveToStream)(file); });
    ioParams_->FileName = fileName;
    ioParams_->FileType = fileType;
}

void TVuridArIO::LoadFormatStream(TStream& stream, int32_t fileType) {
    switch (fileType) {
        case ioJPEG: LoadFromStreamJpeg(stream); return;
        case ioPNG: LoadFromStreamPNG(stream); return;
        case ioGIF: LoadFromStreamGIF(stream); return;
        case ioBMP: LoadFromStreamBMP(stream); return;
        case ioIEV:
        case ioLYR:
        case ioALL:
            // The view-data loaders belong to views that this build does not have.
            ioParams_->FileType = fileType;
            AbortFlag = true;
            return;
        default: break;
    }
    AbortFlag = false;
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        DoFinishWork();
        return;
    }
    RunLoadSequence(stream, fileType, WideString(), false, fileType != ioWBMP,
                    [&](TStream& source, TProgressRec& progress, std::unique_ptr<TIEMask>& alphaMask) {
                        ReadWithCodec(fileType, source, *ieBitmap_, *ioParams_, progress, alphaMask);
                    });
}

void TVuridArIO::LoadFormatFile(const WideString& fileName, int32_t fileType) {
    switch (fileType) {
        case ioJPEG: LoadFromFileJpeg(fileName); return;
        case ioPNG: LoadFromFilePNG(fileName); return;
        case ioGIF: LoadFromFileGIF(fileName); return;
        case ioBMP: LoadFromFileBMP(fileName); return;
        case ioWMF:
        case ioEMF: LoadFromFileMetafile(fileName, -1, -1, true); return;
        case ioIEV:
        case ioLYR:
        case ioALL:
            ioParams_->FileType = fileType;
            AbortFlag = true;
            return;
        default: break;
    }
    WithFileForLoad(*this, fileName, [&](TStream& file) {
        TIEBufferedReadStream buffered(file, FileBufferSize, true);
        // Icons and cursors hand their resolution to the view on file loads only.
        const bool viewDpi = fileType == ioICO || fileType == ioCUR;
        RunLoadSequence(buffered, fileType, fileName, viewDpi, fileType != ioWBMP,
                        [&](TStream& source, TProgressRec& progress, std::unique_ptr<TIEMask>& alphaMask) {
                            ReadWithCodec(fileType, source, *ieBitmap_, *ioParams_, progress, alphaMask);
                        });
    });
}

void TVuridArIO::SaveFormatStream(TStream& stream, int32_t fileType) {
    switch (fileType) {
        case ioJPEG: SaveToStreamJpeg(stream); return;
        case ioPNG: SaveToStreamPNG(stream); return;
        case ioGIF: SaveToStreamGIF(stream); return;
        case ioBMP: SaveToStreamBMP(stream); return;
        case ioPXM:
        case ioICO:
        case ioWBMP: {
            AbortFlag = false;
            TIEFinishWorkGuard finish(*this);
            if (!MakeConsistentBitmap(0)) {
                AbortFlag = true;
                return;
            }
            TProgressRec progress = MakeProgress();
            WriteWithCodec(fileType, false, stream, *ieBitmap_, *ioParams_, progress);
            return;
        }
        default: break;
    }
    // No writer in this build: nothing is written.
    AbortFlag = true;
    DoFinishWork();
}

void TVuridArIO::SaveFormatFile(const WideString& fileName, int32_t fileType) {
    switch (fileType) {
        case ioJPEG: SaveToFileJpeg(fileName); return;
        case ioPNG: SaveToFilePNG(fileName); return;
        case ioGIF: SaveToFileGIF(fileName); return;
        case ioBMP: SaveToFileBMP(fileName); return;
        case ioPXM:
        case ioICO:
        case ioWBMP: {
            AbortFlag = true;
            TIEFinishWorkGuard finish(*this);
            if (!MakeConsistentBitmap(0)) return;
            WithFileForSave(*this, fileName, [&](TStream& file) {
                TProgressRec progress = MakeProgress();
                WriteWithCodec(fileType, true, file, *ieBitmap_, *ioParams_, progress);
            });
            ioParams_->FileName = fileName;
            ioParams_->FileType = fileType;
            return;
        }
        default: break;
    }
    AbortFlag = true;
    DoFinishWork();
}

bool TVuridArIO::ReadHeaderOnly(TStream& stream, int32_t fileType, TProgressRec& progress) {
    // The readers fill the parameter set only; a scratch bitmap keeps the image out of reach.
    TIEBitmap scratch;
    switch (fileType) {
        case ioJPEG:
            ReadJPEGStream(stream, nullptr, scratch, ioParams_->NativePixelFormat, -1, false, false, false, true,
                           false, true, progress, *ioParams_);
            return true;
        case ioPNG:
            ReadPNGStream(stream, scratch, *ioParams_, progress, true);
            return true;
        case ioBMP: {
            std::unique_ptr<TIEMask> alphaMask;
            ReadBMPStream(stream, scratch, 0, *ioParams_, progress, true, false, alphaMask, true);
            return true;
        }
        case ioPXM:
            ReadPNMStream(stream, scratch, *ioParams_, progress, true);
            return true;
        case ioWBMP:
            ReadWBMPStream(stream, scratch, *ioParams_, progress, true);
            return true;
        case ioGIF: {
            std::unique_ptr<TIEMask> none;
            int32_t imageCount = 0;
            ReadGIFStream(stream, scratch, imageCount, true, none, true, progress, *ioParams_);
            return true;
        }
        case ioICO:
        case ioCUR: {
            std::unique_ptr<TIEMask> alphaMask;
            if (fileType == ioICO)
                ReadICOStream(stream, scratch, *ioParams_, true, progress, alphaMask, true);
            else
                ReadCURStream(stream, scratch, *ioParams_, true, progress, alphaMask, true);
            return true;
        }
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// JPEG

namespace {
void ReadFullJPEG(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    ReadJPEGStream(stream, nullptr, bitmap, params.NativePixelFormat, -1, true, false, false, true, false, false,
                   progress, params);
}
}  // namespace

void TVuridArIO::LoadFromFileJpeg(const WideString& fileName) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartFile(*this, &TVuridArIO::LoadFromFileJpeg, fileName);
        return;
    }
    WithFileForLoad(*this, fileName, [&](TStream& file) {
        TIEBufferedReadStream buffered(file, FileBufferSize, true);
        RunLoadSequence(buffered, ioJPEG, fileName, true, true,
                        [this](TStream& stream, TProgressRec& progress, std::unique_ptr<TIEMask>&) {
                            ReadFullJPEG(stream, *ieBitmap_, *ioParams_, progress);
                        });
    });
}

void TVuridArIO::LoadFromStreamJpeg(TStream& stream) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStream(*this, &TVuridArIO::LoadFromStreamJpeg, stream);
        return;
    }
    AbortFlag = false;
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        DoFinishWork();
        return;
    }
    RunLoadSequence(stream, ioJPEG, WideString(), true, true,
                    [this](TStream& source, TProgressRec& progress, std::unique_ptr<TIEMask>&) {
                        // A "JFIF" stream header is skipped whatever StreamHeaders says, and the
                        // stream then ends up right after the data it announces.
                        const int64_t start = source.Position();
                        int64_t dataSize = 0;
                        const bool header = ReadStreamHeader(source, "JFIF", dataSize);
                        if (!header) source.SetPosition(start);
                        ReadFullJPEG(source, *ieBitmap_, *ioParams_, progress);
                        if (header) source.SetPosition(start + StreamHeaderSize + dataSize);
                    });
}

void TVuridArIO::UpdatePhotoshopResolution() {
    TIEMarkerList& markers = *ioParams_->JPEGMarkers;
    const int32_t index = markers.IndexOf(0xED);
    if (index < 0) return;
    uint8_t* data = markers.GetMarkerData(index);
    const int32_t length = markers.GetMarkerLength(index);
    if (data == nullptr) return;
    static constexpr uint8_t signature[6] = {'8', 'B', 'I', 'M', 0x03, 0xED};
    for (int32_t i = 0; i + 6 <= length; ++i) {
        if (std::memcmp(data + i, signature, 6) != 0) continue;
        // The resource name is a Pascal string padded to an even length; every field is checked
        // against the marker's end before it is read or written.
        int32_t at = i + 6;
        if (at >= length) return;
        at += (1 + data[at] + 1) & ~1;
        if (at + 4 > length) return;
        const uint32_t size = BE32(data + at);
        at += 4;
        if (size < 16 || at + 16 > length) return;
        uint8_t* resolution = data + at;
        PutBE32(resolution, static_cast<uint32_t>(ioParams_->DpiX) << 16);
        PutBE16(resolution + 4, 1);
        PutBE16(resolution + 6, 1);
        PutBE32(resolution + 8, static_cast<uint32_t>(ioParams_->DpiY) << 16);
        PutBE16(resolution + 12, 1);
        PutBE16(resolution + 14, 1);
        return;
    }
}

namespace {
// The markers a JPEG is written with: the Photoshop resolution, then the IPTC records.
void RefreshJPEGMarkers(TVuridArIO& io) {
    io.UpdatePhotoshopResolution();
    TIOParamsVals& params = io.IOParams();
    TIEMarkerList& markers = *params.JPEGMarkers;
    TIEIPTCInfoList& iptc = *params.IPTCInfo;
    if (!(iptc.UserChanged() || (iptc.GetCount() > 0 && markers.GetCount() == 0))) return;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t length = 0;
    iptc.SaveToBuffer(buffer, length, true);
    const int32_t index = markers.IndexOf(0xED);
    if (buffer && length > 0) {
        if (index >= 0)
            markers.SetMarker(index, 0xED, buffer.get(), length);
        else
            markers.AddMarker(0xED, buffer.get(), length);
    } else if (index >= 0) {
        markers.DeleteMarker(index);
    }
}
}  // namespace

void TVuridArIO::SaveToFileJpeg(const WideString& fileName) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartFile(*this, &TVuridArIO::SaveToFileJpeg, fileName);
        return;
    }
    AbortFlag = true;
    TIEFinishWorkGuard finish(*this);
    if (!MakeConsistentBitmap(0)) return;
    ConvertTo24UnlessBilevel(*ieBitmap_);
    WithFileForSave(*this, fileName, [&](TStream& file) {
        TProgressRec progress = MakeProgress();
        RefreshJPEGMarkers(*this);
        WriteJPEGStream(file, *ieBitmap_, *ioParams_, progress);
    });
    ioParams_->FileName = fileName;
    ioParams_->FileType = ioJPEG;
}

void TVuridArIO::SaveToStreamJpeg(TStream& stream) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStream(*this, &TVuridArIO::SaveToStreamJpeg, stream);
        return;
    }
    AbortFlag = false;
    TIEFinishWorkGuard finish(*this);
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        return;
    }
    ConvertTo24UnlessBilevel(*ieBitmap_);
    const bool withHeader = StreamHeaders;
    const int64_t start = stream.Position();
    if (withHeader) {
        const uint8_t placeholder[StreamHeaderSize] = {};
        IEStreamWriteChecked(stream, AbortFlag, placeholder, StreamHeaderSize);
    }
    TProgressRec progress = MakeProgress();
    RefreshJPEGMarkers(*this);
    WriteJPEGStream(stream, *ieBitmap_, *ioParams_, progress);
    if (withHeader) CompleteStreamHeader(stream, start, "JFIF", AbortFlag);
}

// ---------------------------------------------------------------------------------------------
// PNG

void TVuridArIO::LoadFromFilePNG(const WideString& fileName) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartFile(*this, &TVuridArIO::LoadFromFilePNG, fileName);
        return;
    }
    WithFileForLoad(*this, fileName, [&](TStream& file) {
        RunLoadSequence(file, ioPNG, fileName, true, true,
                        [this](TStream& stream, TProgressRec& progress, std::unique_ptr<TIEMask>&) {
                            ioParams_->PNGBackground = IEColorToRGB(Background());
                            ReadPNGStream(stream, *ieBitmap_, *ioParams_, progress, false);
                            SetBackground(ColorOfRGB(ioParams_->PNGBackground));
                        });
    });
}

void TVuridArIO::LoadFromStreamPNG(TStream& stream) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStream(*this, &TVuridArIO::LoadFromStreamPNG, stream);
        return;
    }
    AbortFlag = false;
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        DoFinishWork();
        return;
    }
    RunLoadSequence(stream, ioPNG, WideString(), true, true,
                    [this](TStream& source, TProgressRec& progress, std::unique_ptr<TIEMask>&) {
                        ReadPNGStream(source, *ieBitmap_, *ioParams_, progress, false);
                        SetBackground(ColorOfRGB(ioParams_->PNGBackground));
                    });
}

namespace {
// The PNG writer with the image's alpha channel handed over as a mask.
void WritePNGWithAlpha(TStream& stream, TIEBitmap& bitmap, TIOParamsVals& params, TProgressRec& progress) {
    std::unique_ptr<TIEMask> alphaMask;
    if (bitmap.HasAlphaChannel()) {
        alphaMask = std::make_unique<TIEMask>();
        bitmap.GetAlphaChannel()->CopyToTIEMask(*alphaMask);
    }
    WritePNGStream(stream, bitmap, params, progress, alphaMask.get());
}
}  // namespace

void TVuridArIO::SaveToFilePNG(const WideString& fileName) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartFile(*this, &TVuridArIO::SaveToFilePNG, fileName);
        return;
    }
    SaveFileThroughStream(fileName, ioPNG, &TVuridArIO::SaveToStreamPNG);
}

void TVuridArIO::SaveToStreamPNG(TStream& stream) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStream(*this, &TVuridArIO::SaveToStreamPNG, stream);
        return;
    }
    AbortFlag = false;
    TIEFinishWorkGuard finish(*this);
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        return;
    }
    TProgressRec progress = MakeProgress();
    WritePNGWithAlpha(stream, *ieBitmap_, *ioParams_, progress);
}

// ---------------------------------------------------------------------------------------------
// GIF

int32_t TVuridArIO::LoadFromStreamGIF(TStream& stream) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStreamCount(*this, &TVuridArIO::LoadFromStreamGIF, stream);
        return -1;
    }
    AbortFlag = false;
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        DoFinishWork();
        return 0;
    }
    int32_t imageCount = 0;
    RunLoadSequence(stream, ioGIF, WideString(), true, true,
                    [&](TStream& source, TProgressRec& progress, std::unique_ptr<TIEMask>& alphaMask) {
                        ReadGIFStream(source, *ieBitmap_, imageCount, false, alphaMask, false, progress,
                                      *ioParams_);
                    });
    return imageCount;
}

int32_t TVuridArIO::LoadFromFileGIF(const WideString& fileName) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartFileCount(*this, &TVuridArIO::LoadFromFileGIF, fileName);
        return -1;
    }
    int32_t frames = 0;
    WithFileForLoad(*this, fileName, [&](TStream& file) { frames = LoadFromStreamGIF(file); });
    if (ieBitmap_ != nullptr) ioParams_->FileName = fileName;
    return frames;
}

void TVuridArIO::SaveToStreamGIF(TStream& stream) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStream(*this, &TVuridArIO::SaveToStreamGIF, stream);
        return;
    }
    AbortFlag = false;
    TIEFinishWorkGuard finish(*this);
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        return;
    }
    TProgressRec progress = MakeProgress();
    WriteGIFStream(stream, *ieBitmap_, *ioParams_, progress);
}

void TVuridArIO::SaveToFileGIF(const WideString& fileName) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartFile(*this, &TVuridArIO::SaveToFileGIF, fileName);
        return;
    }
    SaveFileThroughStream(fileName, ioGIF, &TVuridArIO::SaveToStreamGIF);
}

// ---------------------------------------------------------------------------------------------
// BMP

void TVuridArIO::LoadFromStreamBMP(TStream& stream) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStream(*this, &TVuridArIO::LoadFromStreamBMP, stream);
        return;
    }
    AbortFlag = false;
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        DoFinishWork();
        return;
    }
    RunLoadSequence(stream, ioBMP, WideString(), true, true,
                    [this](TStream& source, TProgressRec& progress, std::unique_ptr<TIEMask>& alphaMask) {
                        ReadBMPStream(source, *ieBitmap_, 0, *ioParams_, progress, false, false, alphaMask,
                                      !ioParams_->BMPHandleTransparency);
                    });
}

void TVuridArIO::LoadFromFileBMP(const WideString& fileName) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartFile(*this, &TVuridArIO::LoadFromFileBMP, fileName);
        return;
    }
    WithFileForLoad(*this, fileName, [&](TStream& file) { LoadFromStreamBMP(file); });
    if (ieBitmap_ != nullptr) ioParams_->FileName = fileName;
}

void TVuridArIO::SaveToStreamBMP(TStream& stream) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartStream(*this, &TVuridArIO::SaveToStreamBMP, stream);
        return;
    }
    AbortFlag = false;
    TIEFinishWorkGuard finish(*this);
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        return;
    }
    TProgressRec progress = MakeProgress();
    WriteBMPStream(stream, *ieBitmap_, *ioParams_, ioParams_->BMPHandleTransparency, progress);
}

void TVuridArIO::SaveToFileBMP(const WideString& fileName) {
    if (ShouldRunAsync()) {
        TIEIOThread::StartFile(*this, &TVuridArIO::SaveToFileBMP, fileName);
        return;
    }
    SaveFileThroughStream(fileName, ioBMP, &TVuridArIO::SaveToStreamBMP);
}

// ---------------------------------------------------------------------------------------------

int32_t TVuridArIO::FileFormatOfExtension(const std::string& ext) {
    const TFileFormatRecord* entry = FindFileFormatByExt(LowerCase(ext));
    return entry ? entry->FileType : ioUnknown;
}
