// The one load body and the one save body that run every built-in format from its row, the
// per-format members that call them, and the file save that replaces a file only once the new
// one is complete.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "imagecore/ieutilsStreams.h"
#include "imageio/vuridarioFormats.h"

namespace {

// The reader and the writer share this size, so both agree on where the data starts.
constexpr int32_t StreamHeaderSize = 12;
// The read buffer size for rows flagged fuBufferedFile.
constexpr int32_t FileBufferSize = 8192;

// Reads a 12-byte stream header at the stream's position: the magic, a zero byte, three more
// bytes, then the data size (little-endian). True when it is one; dataSize is then clamped to the
// bytes the stream holds after the header. The stream stands after the 12 bytes in any case
// (or at its end when fewer were there).
bool ReadStreamHeader(TStream& stream, const char* magic, int64_t& dataSize) {
    uint8_t header[StreamHeaderSize] = {};
    const int64_t start = stream.Position();
    // On a short read the position has moved and false is returned; RunFormatLoad resets it.
    if (stream.Read(header, StreamHeaderSize) != StreamHeaderSize) return false;
    if (std::memcmp(header, magic, 4) != 0 || header[4] != 0) return false;
    // The size is read as signed: a top byte of 0x80 or more gives a negative value, which the
    // clamp turns into 0. Example: 10 00 00 00 gives 16.
    const int32_t declared = static_cast<int32_t>(header[8] | header[9] << 8 | header[10] << 16 |
                                                  static_cast<uint32_t>(header[11]) << 24);
    const int64_t available = stream.Size() - start - StreamHeaderSize;
    // The max keeps the clamp's upper bound from falling below its lower bound.
    dataSize = std::clamp<int64_t>(declared, 0, std::max<int64_t>(0, available));
    return true;
}

// Writes the 12-byte header at start for the data that ends at the stream's position, and
// returns there.
void CompleteStreamHeader(TStream& stream, int64_t start, const char* magic, bool& failed) {
    const int64_t end = stream.Position();
    // The size covers the bytes from the header's end to the current position. Bytes 4 to 7 stay
    // zero, which matches the zero byte ReadStreamHeader checks.
    const int64_t size = end - start - StreamHeaderSize;
    uint8_t header[StreamHeaderSize] = {};
    std::memcpy(header, magic, 4);
    // Truncated to 32 bits before being split into little-endian bytes 8 to 11.
    const uint32_t size32 = static_cast<uint32_t>(size);
    header[8] = static_cast<uint8_t>(size32);
    header[9] = static_cast<uint8_t>(size32 >> 8);
    header[10] = static_cast<uint8_t>(size32 >> 16);
    header[11] = static_cast<uint8_t>(size32 >> 24);
    stream.SetPosition(start);
    IEStreamWriteChecked(stream, failed, header, StreamHeaderSize);
    // Returning to the end keeps later writes after the data.
    stream.SetPosition(end);
}

// Big-endian read, used for the Photoshop resource size.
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

// aborted is read only after body returns, so whatever body leaves in it decides whether the new
// file replaces the old one.
void WriteFileSafely(const WideString& fileName, bool& aborted, const std::function<void(TStream&)>& body) {
    TFileSave file(A(fileName));
    body(file.Stream());
    // An aborted save leaves the file there as it was: the temporary file goes with file.
    if (!aborted) file.Commit();
}

// ie24RGB and ie1g are never converted. Example: ie32RGB under To24UnlessBilevel becomes ie24RGB.
// ieRGB48 under To24KeepRGB48InFiles is kept for a file save but converted for a stream save.
void ConvertForWriting(TIEBitmap& bitmap, TIEFormatConversion conversion, bool toFile) {
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    if (conversion == TIEFormatConversion::None || format == ie24RGB || format == ie1g) return;
    if (conversion == TIEFormatConversion::To24KeepRGB48InFiles && toFile && format == ieRGB48) return;
    bitmap.SetPixelFormat(ie24RGB);
}

// ---------------------------------------------------------------------------------------------
// The load body

int32_t TVuridArIO::RunFormatLoad(const WideString* fileName, TStream* source, int32_t fileType) {
    // An unknown type aborts and finishes at once; no loader is tried.
    const TIEFormatRow* row = FindBuiltInFormat(fileType);
    if (row == nullptr) {
        AbortFlag = true;
        DoFinishWork();
        return 0;
    }
    // A row's own loaders skip everything below: no async start, no bitmap check and no finishing
    // here. The loader sets AbortFlag itself, and 0 is returned.
    if (fileName != nullptr && row->LoadFile != nullptr) {
        row->LoadFile(*this, *fileName, fileType);
        return 0;
    }
    if (fileName == nullptr && row->LoadStream != nullptr) {
        row->LoadStream(*this, *source, fileType);
        return 0;
    }
    // The worker calls LoadFormatFile or LoadFormatStream again, and -1 tells the caller the
    // result is pending. Rows with their own loaders are handled above, so they always run on the
    // calling thread.
    if (ShouldRunAsync()) {
        if (fileName != nullptr)
            TIEIOThread::StartFileFormat(*this, &TVuridArIO::LoadFormatFile, *fileName, fileType);
        else
            TIEIOThread::StartStreamFormat(*this, &TVuridArIO::LoadFormatStream, *source, fileType);
        return -1;
    }
    // A file load keeps the abort flag set until its file is open.
    AbortFlag = fileName != nullptr;
    // A bitmap that cannot be made consistent aborts before any file is opened.
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        DoFinishWork();
        return 0;
    }
    std::unique_ptr<TIEWideFileStream> file;
    std::optional<TIEBufferedReadStream> buffered;
    TStream* stream = source;
    if (fileName != nullptr) {
        try {
            // If the file cannot be opened, finishing runs before the exception propagates, and
            // AbortFlag is still true.
            file = std::make_unique<TIEWideFileStream>(*fileName, fmOpenRead | fmShareDenyWrite);
        } catch (...) {
            DoFinishWork();
            throw;
        }
        AbortFlag = false;
        stream = file.get();
        // The buffered wrapper sits in the optional declared above, so it lives as long as stream
        // may point to it.
        if (row->Use & fuBufferedFile) {
            buffered.emplace(*file, FileBufferSize, true);
            stream = &*buffered;
        }
    }

    // Exits before this point call DoFinishWork directly; after it, finishing is left to the
    // guard.
    TIEFinishWorkGuard finish(*this);
    ioParams_->ResetInfo();
    TProgressRec progress = MakeProgress();
    // Alpha left from an earlier image is removed first, so only a mask filled by this read
    // becomes the alpha channel.
    ieBitmap_->RemoveAlphaChannel(false, clWhite);
    std::unique_ptr<TIEMask> alphaMask;
    // The two flags are header-only (false) and from-file, which is true only for file loads.
    TIEFormatReadCall call{*this, *stream, *ieBitmap_, *ioParams_, progress, alphaMask, false, fileName != nullptr};
    call.FileName = fileName;
    // A stream header is skipped whatever StreamHeaders says, and the stream then ends up right
    // after the data it announces.
    const bool probeHeader = fileName == nullptr && row->StreamHeader != nullptr && row->Read != nullptr;
    const int64_t start = stream->Position();
    int64_t dataSize = 0;
    // Only stream loads of rows that name a StreamHeader and have a reader probe for a header.
    const bool header = probeHeader && ReadStreamHeader(*stream, row->StreamHeader, dataSize);
    // When no header is found, the stream goes back to start so the reader sees the data from its
    // first byte.
    if (probeHeader && !header) stream->SetPosition(start);
    if (row->Read != nullptr)
        row->Read(call);
    else
        AbortFlag = true;   // no codec in this build: the data counts as unreadable
    // Example: start 0 and a declared 500 leave the stream at 512 after the read, however much the
    // reader consumed.
    if (header) stream->SetPosition(start + StreamHeaderSize + dataSize);
    // EnsureDpi runs before the mask copy, and AdjustImageDPI runs only for loads that did not
    // abort.
    if (row->Use & fuEnsureDpi) EnsureDpi();
    if (alphaMask) ieBitmap_->GetAlphaChannel()->CopyFromTIEMask(alphaMask.get());
    if (AutoAdjustDPI && !AbortFlag) AdjustImageDPI();
    // A stream load clears FileName.
    ioParams_->FileName = fileName != nullptr ? *fileName : WideString();
    ioParams_->FileType = fileType;
    // File loads check fuViewDpiFile and stream loads check fuViewDpiStream; the GIF row sets
    // neither flag.
    if ((row->Use & (fileName != nullptr ? fuViewDpiFile : fuViewDpiStream)) && attachedView_ != nullptr) {
        attachedView_->SetDpiX(ioParams_->DpiX);
        attachedView_->SetDpiY(ioParams_->DpiY);
    }
    UpdateAttached();
    // The count as left in call, which ReadGIF sets from its composer.
    return call.ImageCount;
}

void TVuridArIO::LoadFormatFile(const WideString& fileName, int32_t fileType) {
    RunFormatLoad(&fileName, nullptr, fileType);
}

void TVuridArIO::LoadFormatStream(TStream& stream, int32_t fileType) { RunFormatLoad(nullptr, &stream, fileType); }

void TVuridArIO::LoadFromFileRawPixels(const WideString& fileName) {
    // An empty name returns at once, without touching AbortFlag and without finishing.
    if (fileName.empty()) return;
    LoadFormatFile(fileName, ioRawPixels);
}

void TVuridArIO::LoadFromStreamRawPixels(TStream& stream) { LoadFormatStream(stream, ioRawPixels); }

bool TVuridArIO::ReadHeaderOnly(TStream& stream, int32_t fileType, TProgressRec& progress) {
    // Returns false only when there is no row or no reader. True means a reader ran, even if it
    // set the abort flag.
    const TIEFormatRow* row = FindBuiltInFormat(fileType);
    if (row == nullptr || row->Read == nullptr) return false;
    // The reader fills the parameter set only; a scratch bitmap keeps the image out of reach.
    TIEBitmap scratch;
    std::unique_ptr<TIEMask> alphaMask;
    // The flags are header-only (true) and from-file (false), and FileName stays unset.
    TIEFormatReadCall call{*this, stream, scratch, *ioParams_, progress, alphaMask, true, false};
    row->Read(call);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The save body

void TVuridArIO::RunFormatSave(const WideString* fileName, TStream* target, int32_t fileType) {
    // The async check comes before the row look-up, so an unknown type is reported on the worker.
    if (ShouldRunAsync()) {
        if (fileName != nullptr)
            TIEIOThread::StartFileFormat(*this, &TVuridArIO::SaveFormatFile, *fileName, fileType);
        else
            TIEIOThread::StartStreamFormat(*this, &TVuridArIO::SaveFormatStream, *target, fileType);
        return;
    }
    const TIEFormatRow* row = FindBuiltInFormat(fileType);
    TIEFinishWorkGuard finish(*this);
    // The guard above covers finishing for this exit and every later one.
    if (row == nullptr || row->Write == nullptr) {
        AbortFlag = true;   // no writer in this build: nothing is written
        return;
    }
    // A file save keeps the abort flag set until its file is created.
    AbortFlag = fileName != nullptr;
    if (!MakeConsistentBitmap(0)) {
        AbortFlag = true;
        return;
    }
    // Conversion changes the component's own bitmap, so after a save the image may remain in
    // ie24RGB.
    ConvertForWriting(*ieBitmap_, row->Conversion, fileName != nullptr);
    // Shared by stream saves and file saves. The placeholder and the completed header bracket the
    // writer's output.
    auto write = [&](TStream& stream, bool withHeader) {
        const int64_t start = stream.Position();
        if (withHeader) {
            const uint8_t placeholder[StreamHeaderSize] = {};
            IEStreamWriteChecked(stream, AbortFlag, placeholder, StreamHeaderSize);
        }
        TProgressRec progress = MakeProgress();
        TIEFormatWriteCall call{*this, stream, *ieBitmap_, *ioParams_, progress, fileName != nullptr};
        row->Write(call);
        if (withHeader) CompleteStreamHeader(stream, start, row->StreamHeader, AbortFlag);
    };
    if (fileName == nullptr) {
        // A stream save gets a header only when StreamHeaders is on and the row names one.
        write(*target, StreamHeaders && row->StreamHeader != nullptr);
        return;
    }
    // The file exists before body runs, so the lambda clears AbortFlag only after creation
    // succeeded.
    WriteFileSafely(*fileName, AbortFlag, [&](TStream& file) {
        AbortFlag = false;
        // File saves never carry a stream header.
        write(file, false);
    });
    // Only file saves record the name and type; stream saves leave them as they were.
    ioParams_->FileName = *fileName;
    ioParams_->FileType = fileType;
}

void TVuridArIO::SaveFormatFile(const WideString& fileName, int32_t fileType) {
    RunFormatSave(&fileName, nullptr, fileType);
}

void TVuridArIO::SaveFormatStream(TStream& stream, int32_t fileType) { RunFormatSave(nullptr, &stream, fileType); }

// ---------------------------------------------------------------------------------------------
// Per-format members

void TVuridArIO::LoadFromFileJpeg(const WideString& fileName) { LoadFormatFile(fileName, ioJPEG); }
void TVuridArIO::LoadFromStreamJpeg(TStream& stream) { LoadFormatStream(stream, ioJPEG); }
void TVuridArIO::SaveToFileJpeg(const WideString& fileName) { SaveFormatFile(fileName, ioJPEG); }
void TVuridArIO::SaveToStreamJpeg(TStream& stream) { SaveFormatStream(stream, ioJPEG); }
void TVuridArIO::LoadFromFilePNG(const WideString& fileName) { LoadFormatFile(fileName, ioPNG); }
void TVuridArIO::LoadFromStreamPNG(TStream& stream) { LoadFormatStream(stream, ioPNG); }
void TVuridArIO::SaveToFilePNG(const WideString& fileName) { SaveFormatFile(fileName, ioPNG); }
void TVuridArIO::SaveToStreamPNG(TStream& stream) { SaveFormatStream(stream, ioPNG); }
// The GIF and TIFF loaders return the load's count, including -1 for an async start; the other
// per-format loads discard it.
int32_t TVuridArIO::LoadFromFileGIF(const WideString& fileName) { return RunFormatLoad(&fileName, nullptr, ioGIF); }
int32_t TVuridArIO::LoadFromStreamGIF(TStream& stream) { return RunFormatLoad(nullptr, &stream, ioGIF); }
void TVuridArIO::SaveToFileGIF(const WideString& fileName) { SaveFormatFile(fileName, ioGIF); }
void TVuridArIO::SaveToStreamGIF(TStream& stream) { SaveFormatStream(stream, ioGIF); }
void TVuridArIO::LoadFromFileBMP(const WideString& fileName) { LoadFormatFile(fileName, ioBMP); }
void TVuridArIO::LoadFromStreamBMP(TStream& stream) { LoadFormatStream(stream, ioBMP); }
void TVuridArIO::SaveToFileBMP(const WideString& fileName) { SaveFormatFile(fileName, ioBMP); }
void TVuridArIO::SaveToStreamBMP(TStream& stream) { SaveFormatStream(stream, ioBMP); }
int32_t TVuridArIO::LoadFromFileTIFF(const WideString& fileName) { return RunFormatLoad(&fileName, nullptr, ioTIFF); }
int32_t TVuridArIO::LoadFromStreamTIFF(TStream& stream) { return RunFormatLoad(nullptr, &stream, ioTIFF); }
void TVuridArIO::SaveToFileTIFF(const WideString& fileName) { SaveFormatFile(fileName, ioTIFF); }
void TVuridArIO::SaveToStreamTIFF(TStream& stream) { SaveFormatStream(stream, ioTIFF); }
void TVuridArIO::LoadFromFilePCX(const WideString& fileName) { LoadFormatFile(fileName, ioPCX); }
void TVuridArIO::LoadFromStreamPCX(TStream& stream) { LoadFormatStream(stream, ioPCX); }
void TVuridArIO::SaveToFilePCX(const WideString& fileName) { SaveFormatFile(fileName, ioPCX); }
void TVuridArIO::SaveToStreamPCX(TStream& stream) { SaveFormatStream(stream, ioPCX); }
void TVuridArIO::LoadFromFilePSD(const WideString& fileName) { LoadFormatFile(fileName, ioPSD); }
void TVuridArIO::LoadFromStreamPSD(TStream& stream) { LoadFormatStream(stream, ioPSD); }
void TVuridArIO::SaveToFilePSD(const WideString& fileName) { SaveFormatFile(fileName, ioPSD); }
void TVuridArIO::SaveToStreamPSD(TStream& stream) { SaveFormatStream(stream, ioPSD); }
void TVuridArIO::LoadFromFileICO(const WideString& fileName) { LoadFormatFile(fileName, ioICO); }
void TVuridArIO::LoadFromStreamICO(TStream& stream) { LoadFormatStream(stream, ioICO); }
void TVuridArIO::SaveToFileICO(const WideString& fileName) { SaveFormatFile(fileName, ioICO); }
void TVuridArIO::SaveToStreamICO(TStream& stream) { SaveFormatStream(stream, ioICO); }
void TVuridArIO::LoadFromFileCUR(const WideString& fileName) { LoadFormatFile(fileName, ioCUR); }
void TVuridArIO::LoadFromStreamCUR(TStream& stream) { LoadFormatStream(stream, ioCUR); }
void TVuridArIO::LoadFromFileTGA(const WideString& fileName) { LoadFormatFile(fileName, ioTGA); }
void TVuridArIO::LoadFromStreamTGA(TStream& stream) { LoadFormatStream(stream, ioTGA); }
void TVuridArIO::SaveToFileTGA(const WideString& fileName) { SaveFormatFile(fileName, ioTGA); }
void TVuridArIO::SaveToStreamTGA(TStream& stream) { SaveFormatStream(stream, ioTGA); }
void TVuridArIO::LoadFromFilePNM(const WideString& fileName) { LoadFormatFile(fileName, ioPXM); }
void TVuridArIO::LoadFromStreamPNM(TStream& stream) { LoadFormatStream(stream, ioPXM); }
void TVuridArIO::SaveToFilePNM(const WideString& fileName) { SaveFormatFile(fileName, ioPXM); }
void TVuridArIO::SaveToStreamPNM(TStream& stream) { SaveFormatStream(stream, ioPXM); }
void TVuridArIO::LoadFromFileWBMP(const WideString& fileName) { LoadFormatFile(fileName, ioWBMP); }
void TVuridArIO::LoadFromStreamWBMP(TStream& stream) { LoadFormatStream(stream, ioWBMP); }
void TVuridArIO::SaveToFileWBMP(const WideString& fileName) { SaveFormatFile(fileName, ioWBMP); }
void TVuridArIO::SaveToStreamWBMP(TStream& stream) { SaveFormatStream(stream, ioWBMP); }
void TVuridArIO::LoadFromFileDCX(const WideString& fileName) { LoadFormatFile(fileName, ioDCX); }
void TVuridArIO::LoadFromStreamDCX(TStream& stream) { LoadFormatStream(stream, ioDCX); }
void TVuridArIO::SaveToFileDCX(const WideString& fileName) { SaveFormatFile(fileName, ioDCX); }
void TVuridArIO::SaveToStreamDCX(TStream& stream) { SaveFormatStream(stream, ioDCX); }
void TVuridArIO::LoadFromFileDICOM(const WideString& fileName) { LoadFormatFile(fileName, ioDICOM); }
void TVuridArIO::LoadFromStreamDICOM(TStream& stream) { LoadFormatStream(stream, ioDICOM); }

// Patches the Photoshop resolution resource of the first 0xED marker in place. With no marker, no
// data or no signature, the marker is left as it is.
void TVuridArIO::UpdatePhotoshopResolution() {
    TIEMarkerList& markers = *ioParams_->JPEGMarkers;
    const int32_t index = markers.IndexOf(0xED);
    if (index < 0) return;
    uint8_t* data = markers.GetMarkerData(index);
    const int32_t length = markers.GetMarkerLength(index);
    if (data == nullptr) return;
    static constexpr uint8_t signature[6] = {'8', 'B', 'I', 'M', 0x03, 0xED};
    // The scan tries every offset where six bytes still fit and stops at the first match.
    for (int32_t i = 0; i + 6 <= length; ++i) {
        if (std::memcmp(data + i, signature, 6) != 0) continue;
        // The resource name is a Pascal string padded to an even length; every field is checked
        // against the marker's end before it is read or written.
        int32_t at = i + 6;
        if (at >= length) return;
        // The name field is padded to an even length: name length 0 skips 2 bytes, 3 skips 4, and
        // 4 skips 6.
        at += (1 + data[at] + 1) & ~1;
        if (at + 4 > length) return;
        const uint32_t size = BE32(data + at);
        at += 4;
        // A declared size below 16, or fewer than 16 bytes left, returns without writing.
        if (size < 16 || at + 16 > length) return;
        uint8_t* resolution = data + at;
        // The integer DPI goes into the high 16 bits: DpiX 300 is stored as 0x012C0000.
        PutBE32(resolution, static_cast<uint32_t>(ioParams_->DpiX) << 16);
        PutBE16(resolution + 4, 1);
        PutBE16(resolution + 6, 1);
        PutBE32(resolution + 8, static_cast<uint32_t>(ioParams_->DpiY) << 16);
        PutBE16(resolution + 12, 1);
        PutBE16(resolution + 14, 1);
        // Only the first matching resource is patched.
        return;
    }
}

int32_t TVuridArIO::FileFormatOfExtension(const std::string& ext) {
    // The extension is lowercased before the look-up; with no record the result is ioUnknown.
    const TFileFormatRecord* entry = FindFileFormatByExt(LowerCase(ext));
    return entry ? entry->FileType : ioUnknown;
}
