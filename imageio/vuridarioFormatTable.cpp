// The built-in format rows: each binds a format id to its registry entry, to the dispatchers that
// reach it, to its codec (through a small adapter that calls the codec with the format's options)
// and to its content-detection steps.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include "imagecore/ieutilsStreams.h"
#include "imageio/bmpfilt.h"
#include "imageio/giffilter.h"
#include "imageio/ieexif.h"
#include "imageio/giffilterCompose.h"
#include "imageio/iedicom.h"
#include "imageio/ieicofilt.h"
#include "imageio/jp2filt.h"
#include "imageio/jpegfilt.h"
#include "imageio/pcxfilter.h"
#include "imageio/pdffilt.h"
#include "imageio/pngfilt.h"
#include "imageio/pngfiltw.h"
#include "imageio/pnmfilt.h"
#include "imageio/psdfilt.h"
#include "imageio/vuridarioLayers.h"
#include "imageio/psfilt.h"
#include "imageio/rawfilt.h"
#include "imageio/tgafilt.h"
#include "imageio/tiffilt.h"
#include "imageio/vuridarioFormats.h"
#include "imageio/vuridarioRaw.h"
#include "imageio/wbmpfilt.h"
#include "imageproc/vuridarproc.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Codec adapters

TColor ColorOfRGB(const TRGB& rgb) { return rgb.r | rgb.g << 8 | rgb.b << 16; }

// Offsets are taken from where the TIFF starts, so that a TIFF behind a stream header reads too.
void ReadTIFF(TIEFormatReadCall& call) {
    if (call.HeaderOnly) {
        std::unique_ptr<TIEMask> none;
        ReadTIFFStream(call.Bitmap, call.Stream, call.ImageCount, false, true, true, none, true, call.Progress,
                       call.Params);
        return;
    }
    ReadTIFFStream(call.Bitmap, call.Stream, call.ImageCount, false, false, true, call.AlphaMask, false, call.Progress,
                   call.Params);
}

void WriteTIFF(TIEFormatWriteCall& call) { WriteTIFFStream(call.Stream, call.Bitmap, call.Params, call.Progress); }

void ReadJPEG(TIEFormatReadCall& call) {
    // One call serves both modes: the flag after -1 is true only for full reads, and the later
    // HeaderOnly argument is true only for header reads.
    ReadJPEGStream(call.Stream, nullptr, call.Bitmap, call.Params.NativePixelFormat, -1, !call.HeaderOnly, false,
                   false, true, false, call.HeaderOnly, call.Progress, call.Params);
}

// The markers a JPEG is written with: the Photoshop resolution, EXIF and XMP, then the IPTC records.
void RefreshJPEGMarkers(TVuridArIO& io) {
    // The resolution is patched into an existing Photoshop marker before the metadata is written;
    // with no such marker this step changes nothing.
    io.UpdatePhotoshopResolution();
    TIOParamsVals& params = io.IOParams();
    IEWriteJPEGMetadata(params);
    TIEMarkerList& markers = *params.JPEGMarkers;
    TIEIPTCInfoList& iptc = *params.IPTCInfo;
    // IPTC is rebuilt only when the user changed it, or when it has records but the marker list is
    // empty. Example: unchanged IPTC with 3 records and 2 markers returns here, and any loaded
    // 0xED marker is kept as it is.
    if (!(iptc.UserChanged() || (iptc.GetCount() > 0 && markers.GetCount() == 0))) return;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t length = 0;
    // SaveToBuffer can leave no buffer or a zero length; in that case the 0xED marker is removed
    // instead of keeping old IPTC data.
    iptc.SaveToBuffer(buffer, length, true);
    // Only the first 0xED marker is looked up. It is replaced at its index so the marker order is
    // kept; otherwise a new one is added.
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

void WriteJPEG(TIEFormatWriteCall& call) {
    // The markers are refreshed before the writer runs, so the marker list is current when the
    // stream is written.
    RefreshJPEGMarkers(call.IO);
    WriteJPEGStream(call.Stream, call.Bitmap, call.Params, call.Progress);
}

// File loads hand the component's background to the reader; both loads take the file's back.
void ReadPNG(TIEFormatReadCall& call) {
    if (call.HeaderOnly) {
        // A header-only read returns before the background exchange, so the component's background
        // is left alone.
        ReadPNGStream(call.Stream, call.Bitmap, call.Params, call.Progress, true);
        return;
    }
    // Only file loads seed PNGBackground from the component. A stream load starts from whatever
    // PNGBackground the parameter set already holds.
    if (call.FromFile) call.Params.PNGBackground = IEColorToRGB(call.IO.Background());
    ReadPNGStream(call.Stream, call.Bitmap, call.Params, call.Progress, false);
    // ColorOfRGB puts r in the low byte: r=0x10, g=0x20, b=0x30 gives 0x302010.
    call.IO.SetBackground(ColorOfRGB(call.Params.PNGBackground));
}

// The image's alpha channel goes to the writer as a mask.
void WritePNG(TIEFormatWriteCall& call) {
    // The mask is built only when the bitmap has alpha; otherwise the writer gets nullptr. The
    // unique_ptr owns it, so the pointer passed on is valid only during this call.
    std::unique_ptr<TIEMask> alphaMask;
    if (call.Bitmap.HasAlphaChannel()) {
        alphaMask = std::make_unique<TIEMask>();
        call.Bitmap.GetAlphaChannel()->CopyToTIEMask(*alphaMask);
    }
    WritePNGStream(call.Stream, call.Bitmap, call.Params, call.Progress, alphaMask.get());
}

void ReadGIF(TIEFormatReadCall& call) {
    if (call.HeaderOnly) {
        std::unique_ptr<TIEMask> none;
        // As with TIFF, a header-only read gets a local mask that is discarded on return.
        ReadGIFStream(call.Stream, call.Bitmap, call.ImageCount, true, none, true, call.Progress, call.Params);
        return;
    }
    // Loads show the screen after the wanted frame; the image's background becomes the
    // transparent colour when there is one, else the screen's background. A file's frames loaded
    // one after another are each drawn onto the screen kept from the one before; the file is
    // known by its name, size and time of last change.
    TGIFComposeState* state = nullptr;
    // A stream load has no name, and a failed time look-up sets error. Either way state stays null
    // and the frame is composed without a kept screen.
    if (call.FileName != nullptr) {
        std::error_code error;
        const std::filesystem::path path(A(*call.FileName));
        const auto changed = std::filesystem::last_write_time(path, error);
        if (!error) {
            state = &call.IO.GIFComposeState();
            // NUL separators keep the three parts apart, so a change in name, stream size or
            // modification time gives a different key. Example: "a.gif" holding 5120 bytes gives
            // "a.gif\05120\0" followed by the tick count.
            const std::string file = A(*call.FileName) + '\0' + std::to_string(call.Stream.Size()) + '\0' +
                                     std::to_string(changed.time_since_epoch().count());
            // A new key resets the kept screen before composing, so frames of one file are never
            // drawn over a screen left by another.
            if (state->File != file) {
                state->Reset();
                state->File = file;
            }
        }
    }
    // ImageCount is replaced by the composer's result. RunFormatLoad returns it, which is what
    // LoadFromFileGIF and LoadFromStreamGIF give back.
    call.ImageCount = LoadGIFFrameComposed(call.Stream, call.Bitmap, call.Params, call.Progress, state);
    call.IO.SetBackground(ColorOfRGB(call.Params.GIFFlagTranspColor ? call.Params.GIFTranspColor
                                                                     : call.Params.GIFBackground));
}

void WriteGIF(TIEFormatWriteCall& call) { WriteGIFStream(call.Stream, call.Bitmap, call.Params, call.Progress); }

void ReadBMP(TIEFormatReadCall& call) {
    if (call.HeaderOnly) {
        std::unique_ptr<TIEMask> alphaMask;
        ReadBMPStream(call.Stream, call.Bitmap, 0, call.Params, call.Progress, true, false, alphaMask, true);
        return;
    }
    // The last argument is true only when BMPHandleTransparency is off.
    ReadBMPStream(call.Stream, call.Bitmap, 0, call.Params, call.Progress, false, false, call.AlphaMask,
                  !call.Params.BMPHandleTransparency);
}

void WriteBMP(TIEFormatWriteCall& call) {
    WriteBMPStream(call.Stream, call.Bitmap, call.Params, call.Params.BMPHandleTransparency, call.Progress);
}

void ReadICO(TIEFormatReadCall& call) {
    // headerMask only fills the reference parameter in header-only mode; full reads fill
    // call.AlphaMask.
    std::unique_ptr<TIEMask> headerMask;
    ReadICOStream(call.Stream, call.Bitmap, call.Params, call.HeaderOnly, call.Progress,
                  call.HeaderOnly ? headerMask : call.AlphaMask, call.HeaderOnly);
}

void ReadCUR(TIEFormatReadCall& call) {
    // Same mask scheme as ReadICO.
    std::unique_ptr<TIEMask> headerMask;
    ReadCURStream(call.Stream, call.Bitmap, call.Params, call.HeaderOnly, call.Progress,
                  call.HeaderOnly ? headerMask : call.AlphaMask, call.HeaderOnly);
}

// An icon holds the leading sizes of ICOSizes whose width is positive, with their bit counts.
void WriteICO(TIEFormatWriteCall& call) {
    // Counting stops at the first entry whose width is not positive, so later entries are ignored
    // even if they are set. Example: widths 48, 32, 0, 16 give count 2.
    size_t count = 0;
    while (count < call.Params.ICOSizes.size() && call.Params.ICOSizes[count].Width > 0) ++count;
    // The std::array copies are local. The spans cover only their first count entries, pairing
    // sizes[i] with bitCounts[i].
    const std::array<TIOICOSize, 16> sizes = call.Params.ICOSizes;
    const std::array<int32_t, 16> bitCounts = call.Params.ICOBitCount;
    WriteICOStream(call.Stream, call.Bitmap, call.Params, call.Progress, std::span(sizes).first(count),
                   std::span(bitCounts).first(count));
}

void ReadTGA(TIEFormatReadCall& call) {
    // Same mask scheme as ReadICO.
    std::unique_ptr<TIEMask> headerMask;
    ReadTGAStream(call.Stream, call.Bitmap, call.Params, call.Progress, call.HeaderOnly,
                  call.HeaderOnly ? headerMask : call.AlphaMask, call.HeaderOnly);
}

// The image's alpha channel goes to the writer as a mask.
void WriteTGA(TIEFormatWriteCall& call) {
    std::unique_ptr<TIEMask> alphaMask;
    if (call.Bitmap.HasAlphaChannel()) {
        alphaMask = std::make_unique<TIEMask>();
        call.Bitmap.GetAlphaChannel()->CopyToTIEMask(*alphaMask);
    }
    WriteTGAStream(call.Stream, call.Bitmap, call.Params, call.Progress, alphaMask.get());
}

// Little-endian read: the bytes 10 27 00 00 give 0x2710, which is 10000.
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A stream load with StreamHeaders needs a "PCX" header: "PCX2" gives the data size and leaves
// the stream after the data; another "PCX" header is followed by the rest of the stream.
void ReadPCX(TIEFormatReadCall& call) {
    TStream& stream = call.Stream;
    const int64_t start = stream.Position();
    int64_t size = stream.Size() - start;
    bool sized = false;
    // Framing applies only to full stream loads with StreamHeaders on. File loads and header-only
    // loads read from the current position, with size covering the rest of the stream.
    if (!call.FromFile && !call.HeaderOnly && call.IO.StreamHeaders) {
        uint8_t header[12] = {};
        // A short read or a missing magic aborts without calling the reader. The stream is then 12
        // bytes further on, or at its end.
        if (stream.Read(header, 12) != 12 || std::memcmp(header, "PCX", 3) != 0) {
            *call.Progress.Aborting = true;
            return;
        }
        // Byte 3 selects the kind of header; only '2' carries a size.
        sized = header[3] == '2';
        if (sized) {
            // The declared size is limited to what follows the header: a declared 1000 with 600
            // bytes after the header gives 600. The read has already left the position at
            // start+12.
            size = std::clamp<int64_t>(LE32(header + 8), 0, stream.Size() - start - 12);
        } else {
            // Any other "PCX" header takes only 4 bytes, so the 8 extra bytes that were read are
            // given back.
            stream.SetPosition(start + 4);
            size = stream.Size() - start - 4;
        }
    }
    ReadPCXStream(stream, call.Bitmap, call.Params, call.HeaderOnly, call.Progress, size);
    // Only a sized header moves the stream to the end of the declared data, whatever the reader
    // consumed. Otherwise the stream stays where the reader stopped.
    if (sized) stream.SetPosition(start + 12 + size);
}

// A stream save with StreamHeaders is framed by a "PCX2" header, completed only when the writer
// did not fail.
void WritePCX(TIEFormatWriteCall& call) {
    TStream& stream = call.Stream;
    // failed refers to the progress abort flag. A failed header write, or an abort set by the
    // writer, both skip the completion below.
    bool& failed = *call.Progress.Aborting;
    // File saves are never framed. The PCX row names no StreamHeader, so RunFormatSave adds no
    // frame of its own and this is the only one.
    const bool framed = !call.ToFile && call.IO.StreamHeaders;
    const int64_t start = stream.Position();
    uint8_t header[12] = {};
    // Twelve zero bytes reserve room for the header, which is filled in once the data size is
    // known.
    if (framed) IEStreamWriteChecked(stream, failed, header, 12);
    WritePCXStream(stream, call.Bitmap, call.Params, call.Progress);
    if (!framed || failed) return;
    const int64_t end = stream.Position();
    std::memcpy(header, "PCX2", 4);
    // The size counts only the bytes after the header: start 100 and end 1112 give 1000, stored
    // little-endian in bytes 8 to 11. Bytes 4 to 7 stay zero.
    const auto size = uint32_t(end - start - 12);
    for (int i = 0; i < 4; ++i) header[8 + i] = uint8_t(size >> (8 * i));
    stream.SetPosition(start);
    IEStreamWriteChecked(stream, failed, header, 12);
    // Going back to the end makes further writes follow the PCX data.
    stream.SetPosition(end);
}

void ReadDCX(TIEFormatReadCall& call) {
    ReadDCXStream(call.Stream, call.Bitmap, call.Params, call.HeaderOnly, call.Progress, call.ImageCount);
}

// A stream save starts a new container: what the stream held is discarded.
void WriteDCX(TIEFormatWriteCall& call) {
    // SetSize(0) drops the whole stream, including any bytes before its current position.
    call.Stream.SetSize(0);
    WriteDCXStream(call.Stream, call.Bitmap, call.Params, call.Progress);
}

void ReadDICOM(TIEFormatReadCall& call) {
    ReadDICOMStream(call.Stream, call.Params, call.Bitmap, call.HeaderOnly, call.Progress);
}

void ReadPNM(TIEFormatReadCall& call) {
    ReadPNMStream(call.Stream, call.Bitmap, call.Params, call.Progress, call.HeaderOnly);
}
void WritePNM(TIEFormatWriteCall& call) { WritePNMStream(call.Stream, call.Bitmap, call.Params, call.Progress); }

void ReadWBMP(TIEFormatReadCall& call) {
    ReadWBMPStream(call.Stream, call.Bitmap, call.Params, call.Progress, call.HeaderOnly);
}
void WriteWBMP(TIEFormatWriteCall& call) { WriteWBMPStream(call.Stream, call.Bitmap, call.Params, call.Progress); }

// ---------------------------------------------------------------------------------------------
// Photoshop, JPEG 2000, camera RAW, PostScript and PDF


void ReadJ2000(TIEFormatReadCall& call) {
    ReadJ2000Stream(call.Stream, call.Bitmap, call.Params, call.Progress, call.HeaderOnly);
}
template <int32_t Format>
void WriteJ2000(TIEFormatWriteCall& call) {
    // The template argument is passed through unchanged: the JP2 row uses 0 and the J2K row uses
    // 1, while both rows share ReadJ2000.
    WriteJ2000Stream(call.Stream, call.Bitmap, call.Params, call.Progress, Format);
}

void WritePS(TIEFormatWriteCall& call) { WritePSStream(call.Stream, call.Bitmap, call.Params, call.Progress); }

void WritePDF(TIEFormatWriteCall& call) { WritePDFStream(call.Stream, call.Bitmap, call.Params, call.Progress); }

void ReadRAW(TIEFormatReadCall& call) {
    ReadRAWStream(call.Stream, call.Bitmap, call.Params, call.Progress, call.HeaderOnly);
}

// Raw pixels have no header to read: a header-only read reports nothing found.
void ReadRawPixels(TIEFormatReadCall& call) {
    // The abort flag is the only result here. ReadHeaderOnly still returns true, because a reader
    // ran.
    if (call.HeaderOnly) {
        *call.Progress.Aborting = true;
        return;
    }
    ReadRawPixelsStream(call.Stream, call.Bitmap, call.Params, call.Progress);
}

void LoadMetafile(TVuridArIO& io, const WideString& fileName, int32_t) {
    // fileType is ignored; the WMF and EMF rows share this loader.
    io.LoadFromFileMetafile(fileName, -1, -1, true);
}

// Vector objects (IEV) and layers with objects (ALL) load into an attached view that holds vector
// objects; without one, or when the data does not hold together, the load fails. A file of objects
// also gives the image a white, transparent canvas that reaches the objects' right and bottom
// edge.
void LoadViewDataStream(TVuridArIO& io, TStream& stream, int32_t fileType) {
    // FileType is set before loading, so it holds the requested type even when the load fails.
    io.IOParams().FileType = fileType;
    // Only an attached object that implements TIEVectorObjectServices is used; otherwise loaded
    // stays false.
    auto* objects = dynamic_cast<TIEVectorObjectServices*>(io.AttachedVuridAr());
    bool loaded = false;
    if (objects) {
        try {
            // ioALL loads layers and objects; any other type loads objects only.
            loaded = fileType == ioALL ? objects->LoadAllFromStream(stream) : objects->LoadObjectsFromStream(stream);
        } catch (const std::exception&) {
            // Only exceptions derived from std::exception become a failed load; others propagate.
            loaded = false;
        }
    }
    // AbortFlag is the only result: it is true whenever nothing was loaded.
    io.AbortFlag = !loaded;
}

void LoadViewDataFile(TVuridArIO& io, const WideString& fileName, int32_t fileType) {
    {
        // The inner scope closes the file before the canvas is built.
        TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
        LoadViewDataStream(io, stream, fileType);
    }
    // FileName is recorded even when the load failed.
    io.IOParams().FileName = fileName;
    // Only ioIEV builds a canvas. Getting past this line means loaded was true, which needs a
    // non-null objects, so the cast below cannot give null.
    if (io.AbortFlag || fileType != ioIEV) return;
    auto* objects = dynamic_cast<TIEVectorObjectServices*>(io.AttachedVuridAr());
    TRect extent;
    objects->GetObjectsExtent(extent);
    TVuridArProc proc;
    proc.SetAttachedVuridAr(io.AttachedVuridAr());
    // The canvas runs from 0,0 to the extent's right and bottom edges: an extent of
    // (10,20)-(300,200) gives a 300x200 image.
    proc.ImageResize(extent.Right, extent.Bottom, 0, 0, 255);
    proc.Fill(0xFFFFFF);
    if (TIEBitmap* image = io.AttachedVuridAr()->GetIEBitmap()) image->GetAlphaChannel()->Fill(0);
    // Update runs after the resize and both fills.
    io.AttachedVuridAr()->Update();
}

// ---------------------------------------------------------------------------------------------
// Detection steps

// Up to count bytes at the stream's position; the position is restored.
bool HeadIs(TStream& stream, const char* text, size_t length) {
    // head holds 8 bytes, so length must be at most 8; the callers pass 2 to 5.
    uint8_t head[8] = {};
    const int64_t start = stream.Position();
    const int64_t got = stream.Read(head, static_cast<int64_t>(length));
    stream.SetPosition(start);
    // A short read never matches, even if the bytes it got agree. Literals with an embedded "\0"
    // also compare that zero byte: "PCX\0" needs byte 3 to be zero.
    return got == static_cast<int64_t>(length) && std::memcmp(head, text, length) == 0;
}

// A size above 12 is needed, more than the 12-byte header itself.
bool DetectJFIFHeader(TStream& stream, int64_t size) { return size > 12 && HeadIs(stream, "JFIF\0", 5); }
bool DetectJPEGStart(TStream& stream, int64_t) {
    const int64_t start = stream.Position();
    // SearchJPEGStart may move the stream, so the position is restored whatever it finds.
    const bool found = SearchJPEGStart(stream) >= 0;
    stream.SetPosition(start);
    return found;
}
bool DetectGIF(TStream& stream, int64_t size) { return size > 13 && HeadIs(stream, "GIF", 3); }
bool DetectPCX2Header(TStream& stream, int64_t size) { return size > 12 && HeadIs(stream, "PCX2\0", 5); }
// Byte 3 must be zero, so a "PCX2" header is left to DetectPCX2Header.
bool DetectPCXHeader(TStream& stream, int64_t size) { return size > 4 && HeadIs(stream, "PCX\0", 4); }
bool DetectPCX(TStream& stream, int64_t size) {
    // Streams of 128 bytes or fewer are never taken as PCX.
    if (size <= 128) return false;
    uint8_t head[2] = {};
    const int64_t start = stream.Position();
    const int64_t got = stream.Read(head, 2);
    stream.SetPosition(start);
    // The first byte must be 0x0A and the second at most 5: 0A 05 matches, 0A 06 does not.
    return got == 2 && head[0] == 0x0A && head[1] <= 5;
}
bool DetectBMP(TStream& stream, int64_t size) { return size > 14 && HeadIs(stream, "BM", 2); }
bool DetectTIFFHeader(TStream& stream, int64_t size) { return size > 12 && HeadIs(stream, "TIFF\0", 5); }
// A TIFF structure that is not a camera file.
bool DetectTIFF(TStream& stream, int64_t) { return iesignature::IsTIFF(stream) && !iesignature::IsDNG(stream); }
bool DetectPNG(TStream& stream, int64_t size) {
    // Streams of 8 bytes or fewer never match.
    if (size <= 8) return false;
    const int64_t start = stream.Position();
    bool found = false;
    try {
        // Any exception from the check counts as no match, and the position is restored in both
        // cases.
        found = IsPNGStream(stream);
    } catch (...) {
    }
    stream.SetPosition(start);
    return found;
}

template <bool (*Test)(TStream&)>
bool Signature(TStream& stream, int64_t) {
    return Test(stream);
}

// ---------------------------------------------------------------------------------------------
// The rows

using enum TIEFormatConversion;

// Use flags shared by rows that load files and streams, take parameters and save to streams.
constexpr uint32_t LoadsAndSaves = fuLoadFile | fuLoadStream | fuParams | fuSaveStream;

// Registration order decides extension look-ups and the order of the registry's own tests.
constexpr TIEFormatRow Rows[] = {
    {.FileType = ioTIFF, .FullName = "TIFF Bitmap", .Extensions = "TIF;TIFF;FAX;G3N;G3F;XIF",
     .DialogPage = ioDialogPageTIFF, .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuViewDpiFile | fuViewDpiStream | fuEnsureDpi | fuBufferedFile,
     .SaveExtensions = "tif;tiff;fax;g3f;g3n", .Read = ReadTIFF, .Write = WriteTIFF, .StreamHeader = "TIFF", .Detect = {{{7, DetectTIFFHeader}, {8, DetectTIFF}}}},
    {.FileType = ioGIF, .FullName = "CompuServe Bitmap", .Extensions = "GIF", .DialogPage = ioDialogPageGIF,
     .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuEnsureDpi, .SaveExtensions = "gif",   // no view resolution after a load
     .Read = ReadGIF, .Write = WriteGIF, .Detect = {{{2, DetectGIF}}}},
    {.FileType = ioJPEG, .FullName = "JPEG Bitmap", .Extensions = "JPG;JPEG;JPE;JIF", .DialogPage = ioDialogPageJPEG,
     .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuViewDpiFile | fuViewDpiStream | fuEnsureDpi | fuBufferedFile,
     .SaveExtensions = "jpg;jpeg;jpe;jif", .Read = ReadJPEG, .Write = WriteJPEG, .Conversion = To24UnlessBilevel,
     .StreamHeader = "JFIF", .Detect = {{{1, DetectJFIFHeader}, {15, DetectJPEGStart}}}},
    {.FileType = ioPCX, .FullName = "PaintBrush", .Extensions = "PCX", .DialogPage = ioDialogPagePCX,
     .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuViewDpiFile | fuViewDpiStream | fuEnsureDpi | fuBufferedFile, .SaveExtensions = "pcx",
     .Read = ReadPCX, .Write = WritePCX, .Conversion = To24UnlessBilevel,
     .Detect = {{{3, DetectPCX2Header}, {4, DetectPCXHeader}, {6, DetectPCX}}}},
    {.FileType = ioBMP, .FullName = "Windows Bitmap", .Extensions = "BMP;DIB;RLE", .DialogPage = ioDialogPageBMP,
     .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuViewDpiFile | fuViewDpiStream | fuEnsureDpi, .SaveExtensions = "bmp;dib;rle",
     .Read = ReadBMP, .Write = WriteBMP, .Detect = {{{5, DetectBMP}}}},
    {.FileType = ioICO, .FullName = "Windows Icon", .Extensions = "ICO", .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuViewDpiFile | fuEnsureDpi | fuBufferedFile, .SaveExtensions = "ico", .Read = ReadICO,
     .Write = WriteICO, .Conversion = To24UnlessBilevel, .Detect = {{{11, Signature<iesignature::IsICO>}}}},
    {.FileType = ioCUR, .FullName = "Windows Cursor", .Extensions = "CUR", .ListedRead = true,
     .Use = fuLoadFile | fuLoadStream | fuParams | fuViewDpiFile | fuEnsureDpi | fuBufferedFile, .Read = ReadCUR,
     .Detect = {{{12, Signature<iesignature::IsCUR>}}}},
    {.FileType = ioPNG, .FullName = "Portable Network Graphics", .Extensions = "PNG", .DialogPage = ioDialogPagePNG,
     .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuViewDpiFile | fuViewDpiStream | fuEnsureDpi, .SaveExtensions = "png",
     .Read = ReadPNG, .Write = WritePNG, .Detect = {{{9, DetectPNG}}}},
    {.FileType = ioDICOM, .FullName = "DICOM Bitmap", .Extensions = "DCM;DIC;DICOM", .ListedRead = true,
     .Use = fuLoadFile | fuLoadStream | fuParams | fuBufferedFile, .Read = ReadDICOM,
     .Detect = {{{10, Signature<iesignature::IsDICOM>}}}},
    {.FileType = ioWMF, .FullName = "Windows Metafile", .Extensions = "WMF", .ListedRead = true, .Use = fuLoadFile,
     .LoadFile = LoadMetafile, .Detect = {{{20, Signature<iesignature::IsWMF>}}}},
    {.FileType = ioEMF, .FullName = "Enhanced Windows Metafile", .Extensions = "EMF", .ListedRead = true,
     .Use = fuLoadFile, .LoadFile = LoadMetafile, .Detect = {{{21, Signature<iesignature::IsEMF>}}}},
    {.FileType = ioTGA, .FullName = "Targa Bitmap", .Extensions = "TGA;TARGA;VDA;ICB;VST;PIX",
     .DialogPage = ioDialogPageTGA, .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuViewDpiFile | fuEnsureDpi | fuBufferedFile, .SaveExtensions = "tga;targa;vda;icb;vst;win",
     .Read = ReadTGA, .Write = WriteTGA, .Conversion = To24UnlessBilevel,
     .Detect = {{{13, Signature<iesignature::IsTGA>}}}},
    {.FileType = ioPXM, .FullName = "Portable Pixmap, GrayMap, BitMap", .Extensions = "PXM;PPM;PGM;PBM",
     .ListedRead = true, .ListedWrite = true, .Use = LoadsAndSaves | fuEnsureDpi | fuBufferedFile,
     .SaveExtensions = "pxm;pbm;pgm;ppm", .Read = ReadPNM, .Write = WritePNM, .Conversion = To24KeepRGB48InFiles,
     .Detect = {{{14, Signature<iesignature::IsPNM>}}}},
    // Not found by content; its loads skip the default resolution.
    {.FileType = ioWBMP, .FullName = "Wireless Bitmap", .Extensions = "WBMP", .ListedRead = true,
     .ListedWrite = true, .Use = fuLoadFile | fuLoadStreamById | fuParams | fuSaveStream | fuBufferedFile,
     .SaveExtensions = "wbmp", .Read = ReadWBMP, .Write = WriteWBMP, .Conversion = To24UnlessBilevel},
    {.FileType = ioJP2, .FullName = "JPEG2000", .Extensions = "JP2", .DialogPage = ioDialogPageJ2000,
     .ListedRead = true, .ListedWrite = true, .Use = LoadsAndSaves | fuViewDpiFile | fuViewDpiStream | fuEnsureDpi,
     .SaveExtensions = "jp2", .Read = ReadJ2000, .Write = WriteJ2000<0>, .Conversion = To24UnlessBilevel, .Detect = {{{16, Signature<iesignature::IsJP2>}}}},
    {.FileType = ioJ2K, .FullName = "JPEG2000 Code Stream", .Extensions = "J2K;JPC;J2C",
     .DialogPage = ioDialogPageJ2000, .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuViewDpiFile | fuViewDpiStream | fuEnsureDpi, .SaveExtensions = "j2k;jpc;j2c",
     .Read = ReadJ2000, .Write = WriteJ2000<1>, .Conversion = To24UnlessBilevel, .Detect = {{{17, Signature<iesignature::IsJ2K>}}}},
    {.FileType = ioPS, .FullName = "PostScript Level 2", .Extensions = "PS;EPS", .ListedWrite = true,
     .Use = fuSaveStream, .SaveExtensions = "ps;eps", .Write = WritePS, .Conversion = To24UnlessBilevel},
    {.FileType = ioPDF, .FullName = "Adobe PDF", .Extensions = "PDF", .ListedWrite = true, .Use = fuSaveStream,
     .SaveExtensions = "pdf", .Write = WritePDF, .Conversion = To24UnlessBilevel},
    {.FileType = ioDCX, .FullName = "Multipage PCX", .Extensions = "DCX", .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuViewDpiFile | fuViewDpiStream | fuEnsureDpi | fuBufferedFile, .SaveExtensions = "dcx",
     .Read = ReadDCX, .Write = WriteDCX, .Detect = {{{19, Signature<iesignature::IsDCX>}}}},
    // Tried last, after the added formats' own tests.
    {.FileType = ioRAW, .FullName = "Camera RAW", .Extensions = "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2",
     .ListedRead = true,
     .Use = fuLoadFile | fuLoadStream | fuParamsStream | fuViewDpiFile | fuViewDpiStream | fuEnsureDpi | fuBufferedFile,
     .Read = ReadRAW, .Detect = {{{27, Signature<iesignature::IsRAW>}}}},
    {.FileType = ioPSD, .FullName = "Photoshop PSD", .Extensions = "PSD", .ListedRead = true, .ListedWrite = true,
     .Use = LoadsAndSaves | fuEnsureDpi | fuViewDpiFile | fuViewDpiStream | fuBufferedFile, .SaveExtensions = "psd",
     .Read = ReadPSDWithLayers, .Write = WritePSDWithLayers, .Detect = {{{22, Signature<iesignature::IsPSD>}}}},
    {.FileType = ioIEV, .FullName = "Vectorial objects", .Extensions = "IEV", .ListedRead = true, .ListedWrite = true,
     .Use = fuLoadFile | fuLoadStream, .LoadFile = LoadViewDataFile, .LoadStream = LoadViewDataStream,
     .Detect = {{{23, Signature<iesignature::IsVect>}}}},
    {.FileType = ioLYR, .FullName = "Layers", .Extensions = "LYR", .ListedRead = true, .ListedWrite = true,
     .Use = fuLoadFile | fuLoadStream, .LoadFile = LoadLayersFileIntoView, .LoadStream = LoadLayersStreamIntoView,
     .Detect = {{{24, Signature<iesignature::IsLayers>}}}},
    {.FileType = ioALL, .FullName = "Layers and objects", .Extensions = "ALL", .ListedRead = true, .ListedWrite = true,
     .Use = fuLoadFile | fuLoadStream, .LoadFile = LoadViewDataFile, .LoadStream = LoadViewDataStream,
     .Detect = {{{25, Signature<iesignature::IsAll>}}}},
    // Detected, not registered: its files load through a loader of their own.
    {.FileType = ioAVI, .Detect = {{{18, Signature<IsAVIStream>}}}},
    // Loaded only by id (LoadFromFileRawPixels, LoadFromStreamRawPixels): no content or extension
    // names it. The pixels are read into the image as it is, so no resolution is given to it.
    {.FileType = ioRawPixels, .Use = fuLoadFileById | fuLoadStreamById | fuBufferedFile, .Read = ReadRawPixels},
};

// Splits the list on ';' and compares whole entries, case-sensitively. With "tif;tiff", "tiff"
// fails against "tif" and then matches the last entry; "TIF" never matches.
bool ListsExtension(const char* extensions, std::string_view ext) {
    std::string_view rest = extensions;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        if (rest.substr(0, end) == ext) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

// Returns a span over the static array, valid for the life of the program and in row order.
std::span<const TIEFormatRow> BuiltInFormats() { return Rows; }

// A linear search that returns the first row with that id, or nullptr. Rows without a reader or
// writer, such as ioAVI, are returned too, so callers check Read and Write.
const TIEFormatRow* FindBuiltInFormat(int32_t fileType) {
    for (const TIEFormatRow& row : Rows)
        if (row.FileType == fileType) return &row;
    return nullptr;
}

// ext must start with the dot: ".jpg" looks up "jpg", while "jpg" gives nullptr. Rows without
// SaveExtensions are skipped, and the first listing row wins in table order.
const TIEFormatRow* FindBuiltInSaveFormat(std::string_view ext) {
    if (ext.empty() || ext[0] != '.') return nullptr;
    ext.remove_prefix(1);
    for (const TIEFormatRow& row : Rows)
        if (row.SaveExtensions != nullptr && ListsExtension(row.SaveExtensions, ext)) return &row;
    return nullptr;
}
