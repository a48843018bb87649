// EXIF and XMP blocks of JPEG files, the EXIF field table the TIFF codec reads and writes, and the
// EXIF orientation.
#include "imageio/ieexif.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imagecore/ieutilsJPEGMarkers.h"
#include "imageio/tiffilt.h"
#include "imageio/tiffiltInternal.h"

using namespace tiffinternal;

namespace {

using enum TEXIFDirectory;
using V = TIOEXIFValues;

// Turns an array member of TIOEXIFValues into a function that gives a span over its doubles, so
// every Reals entry shares one function pointer type whatever the array length.
template <auto Member>
std::span<double> RealsOf(TIOEXIFValues& values) {
    return std::span<double>(values.*Member);
}

// Each entry ties a tag in a directory to one member of TIOEXIFValues by its kind: Text, Integer,
// a single Real or a list of Reals. The TIFF codec reads and writes EXIF through this table, which
// EXIFFields hands out. Entries that name no Directory take the field's default.
constexpr TEXIFField Fields[] = {
    {.Tag = 270, .Directory = Page, .Text = &V::EXIFImageDescription},
    {.Tag = 271, .Directory = Page, .Text = &V::EXIFMake},
    {.Tag = 272, .Directory = Page, .Text = &V::EXIFModel},
    {.Tag = 274, .Directory = Page, .Integer = &V::EXIFOrientation},
    {.Tag = 282, .Directory = Page, .Real = &V::EXIFXResolution},
    {.Tag = 283, .Directory = Page, .Real = &V::EXIFYResolution},
    {.Tag = 296, .Directory = Page, .Integer = &V::EXIFResolutionUnit},
    {.Tag = 305, .Directory = Page, .Text = &V::EXIFSoftware},
    {.Tag = 306, .Directory = Page, .Text = &V::EXIFDateTime},
    {.Tag = 315, .Directory = Page, .Text = &V::EXIFArtist},
    {.Tag = 318, .Directory = Page, .Reals = RealsOf<&V::EXIFWhitePoint>},
    {.Tag = 319, .Directory = Page, .Reals = RealsOf<&V::EXIFPrimaryChromaticities>},
    {.Tag = 529, .Directory = Page, .Reals = RealsOf<&V::EXIFYCbCrCoefficients>},
    {.Tag = 531, .Directory = Page, .Integer = &V::EXIFYCbCrPositioning},
    {.Tag = 532, .Directory = Page, .Reals = RealsOf<&V::EXIFReferenceBlackWhite>},
    {.Tag = 33432, .Directory = Page, .Text = &V::EXIFCopyright},
    {.Tag = 33434, .Real = &V::EXIFExposureTime},
    {.Tag = 33437, .Real = &V::EXIFFNumber},
    {.Tag = 34850, .Integer = &V::EXIFExposureProgram},
    {.Tag = 36864, .Text = &V::EXIFExifVersion, .Inline = true, .Undefined = true},
    {.Tag = 36867, .Text = &V::EXIFDateTimeOriginal},
    {.Tag = 36868, .Text = &V::EXIFDateTimeDigitized},
    {.Tag = 37122, .Real = &V::EXIFCompressedBitsPerPixel},
    {.Tag = 37377, .Real = &V::EXIFShutterSpeedValue},
    {.Tag = 37378, .Real = &V::EXIFApertureValue},
    {.Tag = 37379, .Real = &V::EXIFBrightnessValue},
    {.Tag = 37380, .Real = &V::EXIFExposureBiasValue},
    {.Tag = 37381, .Real = &V::EXIFMaxApertureValue},
    {.Tag = 37382, .Real = &V::EXIFSubjectDistance},
    {.Tag = 37383, .Integer = &V::EXIFMeteringMode},
    {.Tag = 37384, .Integer = &V::EXIFLightSource},
    {.Tag = 37385, .Integer = &V::EXIFFlash},
    {.Tag = 37386, .Real = &V::EXIFFocalLength},
    {.Tag = 37520, .Text = &V::EXIFSubsecTime},
    {.Tag = 37521, .Text = &V::EXIFSubsecTimeOriginal},
    {.Tag = 37522, .Text = &V::EXIFSubsecTimeDigitized},
    {.Tag = 40960, .Text = &V::EXIFFlashPixVersion, .Inline = true, .Undefined = true},
    {.Tag = 40961, .Integer = &V::EXIFColorSpace},
    {.Tag = 40962, .Integer = &V::EXIFExifImageWidth, .Long = true},
    {.Tag = 40963, .Integer = &V::EXIFExifImageHeight, .Long = true},
    {.Tag = 40964, .Text = &V::EXIFRelatedSoundFile},
    {.Tag = 41486, .Real = &V::EXIFFocalPlaneXResolution},
    {.Tag = 41487, .Real = &V::EXIFFocalPlaneYResolution},
    {.Tag = 41488, .Integer = &V::EXIFFocalPlaneResolutionUnit},
    {.Tag = 41493, .Real = &V::EXIFExposureIndex},
    {.Tag = 41495, .Integer = &V::EXIFSensingMethod},
    {.Tag = 41986, .Integer = &V::EXIFExposureMode, .Unset = -1},
    {.Tag = 41987, .Integer = &V::EXIFWhiteBalance, .Unset = -1},
    {.Tag = 41989, .Integer = &V::EXIFFocalLengthIn35mmFilm, .Unset = -1},
    {.Tag = 41990, .Integer = &V::EXIFSceneCaptureType, .Unset = -1},
    {.Tag = 41991, .Integer = &V::EXIFGainControl, .Unset = -1},
    {.Tag = 41992, .Integer = &V::EXIFContrast, .Unset = -1},
    {.Tag = 41993, .Integer = &V::EXIFSaturation, .Unset = -1},
    {.Tag = 41994, .Integer = &V::EXIFSharpness, .Unset = -1},
    {.Tag = 41996, .Integer = &V::EXIFSubjectDistanceRange, .Unset = -1},
    {.Tag = 42016, .Text = &V::EXIFImageUniqueID},
    {.Tag = 1, .Directory = GPS, .Text = &V::EXIFGPSLatitudeRef, .Inline = true},
    {.Tag = 2, .Directory = GPS, .Reals = RealsOf<&V::EXIFGPSLatitude>},
    {.Tag = 3, .Directory = GPS, .Text = &V::EXIFGPSLongitudeRef, .Inline = true},
    {.Tag = 4, .Directory = GPS, .Reals = RealsOf<&V::EXIFGPSLongitude>},
    {.Tag = 6, .Directory = GPS, .Real = &V::EXIFGPSAltitude},
    {.Tag = 7, .Directory = GPS, .Reals = RealsOf<&V::EXIFGPSTimeStamp>},
    {.Tag = 8, .Directory = GPS, .Text = &V::EXIFGPSSatellites},
    {.Tag = 9, .Directory = GPS, .Text = &V::EXIFGPSStatus, .Inline = true},
    {.Tag = 10, .Directory = GPS, .Text = &V::EXIFGPSMeasureMode, .Inline = true},
    {.Tag = 11, .Directory = GPS, .Real = &V::EXIFGPSDOP},
    {.Tag = 12, .Directory = GPS, .Text = &V::EXIFGPSSpeedRef, .Inline = true},
    {.Tag = 13, .Directory = GPS, .Real = &V::EXIFGPSSpeed},
    {.Tag = 14, .Directory = GPS, .Text = &V::EXIFGPSTrackRef, .Inline = true},
    {.Tag = 15, .Directory = GPS, .Real = &V::EXIFGPSTrack},
    {.Tag = 16, .Directory = GPS, .Text = &V::EXIFGPSImgDirectionRef, .Inline = true},
    {.Tag = 17, .Directory = GPS, .Real = &V::EXIFGPSImgDirection},
    {.Tag = 18, .Directory = GPS, .Text = &V::EXIFGPSMapDatum},
    {.Tag = 19, .Directory = GPS, .Text = &V::EXIFGPSDestLatitudeRef, .Inline = true},
    {.Tag = 20, .Directory = GPS, .Reals = RealsOf<&V::EXIFGPSDestLatitude>},
    {.Tag = 21, .Directory = GPS, .Text = &V::EXIFGPSDestLongitudeRef, .Inline = true},
    {.Tag = 22, .Directory = GPS, .Reals = RealsOf<&V::EXIFGPSDestLongitude>},
    {.Tag = 23, .Directory = GPS, .Text = &V::EXIFGPSDestBearingRef, .Inline = true},
    {.Tag = 24, .Directory = GPS, .Real = &V::EXIFGPSDestBearing},
    {.Tag = 25, .Directory = GPS, .Text = &V::EXIFGPSDestDistanceRef, .Inline = true},
    {.Tag = 26, .Directory = GPS, .Real = &V::EXIFGPSDestDistance},
    {.Tag = 29, .Directory = GPS, .Text = &V::EXIFGPSDateStamp},
};

// sizeof XMPIdentifier is therefore 29, and every use of it with sizeof includes the terminating
// zero.
constexpr char XMPIdentifier[] = "http://ns.adobe.com/xap/1.0/";   // 28 characters and the zero

// The EXIF fields a TIFF read filled in Fields, with their maker note, become Params' own.
void TakeEXIFFields(TIOParamsVals& Fields, TIOParamsVals& Params) {
    // Assigning through the base class copies only the TIOEXIFValues part; the rest of Params
    // stays as it was.
    static_cast<TIOEXIFValues&>(Params) = static_cast<const TIOEXIFValues&>(Fields);
    Params.HasEXIFData = true;
    // The note is cleared first, so a note from an earlier image does not survive a read that has
    // none. A present note is copied as bytes and its tags are parsed anew.
    Params.EXIFMakerNote->Clear();
    if (TMemoryStream& note = Fields.EXIFMakerNote->Data(); note.Size() > 0) {
        Params.EXIFMakerNote->Data().WriteBuffer(note.Memory(), note.Size());
        Params.EXIFMakerNote->ReadTags();
    }
}

// A TIFF-structured EXIF block, read page by page without alpha; every read starts at the block's
// start with its abort flag cleared, and leaves the block's page count in Pages.
class TEXIFBlock {
public:
    // start_ is the stream's position at construction, and each read rewinds to it. Aborting
    // points at aborted_, so an abort raised inside ReadTIFFStream lands in this object.
    explicit TEXIFBlock(TStream& stream) : stream_(stream), start_(stream.Position()) {
        progress_.Aborting = &aborted_;
    }

    int32_t Pages() const { return pages_; }

    // The page of PageParams' TIFF image index (only its fields with HeaderOnly); false when the
    // read was aborted.
    bool Read(TIEBitmap& bitmap, bool headerOnly, TIOParamsVals& pageParams) {
        // Besides the bitmap and pageParams, ReadTIFFStream writes the block's page count into
        // pages_.
        aborted_ = false;
        stream_.SetPosition(start_);
        ReadTIFFStream(bitmap, stream_, pages_, true, true, true, none_, headerOnly, progress_, pageParams);
        return !aborted_;
    }

    // The fields of the first page into Fields, and its EXIF fields from there into Params.
    void ReadFields(TIOParamsVals& fields, TIOParamsVals& params) {
        // scratch takes only the header-only read; no pixels are kept.
        TIEBitmap scratch;
        Read(scratch, true, fields);
        TakeEXIFFields(fields, params);
    }

private:
    TStream& stream_;
    const int64_t start_;
    bool aborted_ = false;
    TProgressRec progress_;
    std::unique_ptr<TIEMask> none_;
    int32_t pages_ = 0;
};

}  // namespace

std::span<const TEXIFField> tiffinternal::EXIFFields() { return Fields; }

int32_t IELoadEXIFFromBuffer(const uint8_t* data, int32_t length, TIOParamsVals& params) {
    // Once IEIsEXIFBlock accepts the block, its first 6 bytes are skipped and the TIFF structure
    // is read from there.
    if (data == nullptr || length < 6 || !IEIsEXIFBlock(data, length)) return 0;
    TReadOnlyMemoryStream stream(data + 6, length - 6);
    TEXIFBlock block(stream);
    TIOParamsVals fields(nullptr);
    block.ReadFields(fields, params);

    // The second page, when there is one, is the thumbnail.
    params.EXIFThumbnail.reset();
    if (block.Pages() > 1) {
        auto thumbnail = std::make_unique<TIEBitmap>();
        // The same fields object is reused with page index 1. The thumbnail is read with its
        // pixels and turned upright with the main image's orientation.
        fields.TIFFImageIndex = 1;
        if (block.Read(*thumbnail, false, fields) && !thumbnail->IsEmpty()) {
            IEApplyEXIFOrientation(*thumbnail, params.EXIFOrientation);
            params.EXIFThumbnail = std::move(thumbnail);
        }
    }
    // Returns 1 once the block is recognised, whether or not its reads completed;
    // IEReadJPEGMetadata then stops looking for further EXIF markers.
    return 1;
}

const uint8_t* IEXMPPacketStart(const uint8_t* data, int32_t length) {
    // Only the first 24 characters of the identifier are compared. length < 30 asks for
    // identifier, zero and at least one packet byte; the bare 29-byte block is handled earlier by
    // IELoadXMPFromAPP1.
    if (data == nullptr || length < 30 || std::memcmp(data, XMPIdentifier, 24) != 0) return nullptr;
    // The packet starts after the first zero byte. With the 28-character identifier, the zero sits
    // at offset 28 and the packet begins at 29.
    const void* zero = std::memchr(data, 0, size_t(length));
    return zero == nullptr ? nullptr : static_cast<const uint8_t*>(zero) + 1;
}

bool IELoadXMPFromAPP1(const uint8_t* data, int32_t length, TIOParamsVals& params) {
    // The bare identifier (no packet) is an empty packet.
    if (data != nullptr && length == int32_t(sizeof XMPIdentifier) && std::memcmp(data, XMPIdentifier, sizeof XMPIdentifier) == 0) {
        params.XMPInfo.clear();
        return true;
    }
    const uint8_t* packet = IEXMPPacketStart(data, length);
    if (packet == nullptr) return false;
    // The packet runs to the block's end; no terminating zero is expected.
    params.XMPInfo.assign(reinterpret_cast<const char*>(packet), size_t(data + length - packet));
    return true;
}

std::vector<uint8_t> IESaveXMPToAPP1(const TIOParamsVals& params) {
    // Round trip: an empty XMPInfo gives a 29-byte block of identifier and zero, which
    // IELoadXMPFromAPP1 reads back as an empty packet.
    std::vector<uint8_t> block(sizeof XMPIdentifier + params.XMPInfo.size());
    std::memcpy(block.data(), XMPIdentifier, sizeof XMPIdentifier);
    if (!params.XMPInfo.empty()) std::memcpy(block.data() + sizeof XMPIdentifier, params.XMPInfo.data(), params.XMPInfo.size());
    return block;
}

void IEApplyEXIFOrientation(TIEBitmap& bitmap, int32_t orientation) {
    // Orientation 1, values outside 2 to 8, and empty bitmaps are left unchanged.
    if (orientation < 2 || orientation > 8 || bitmap.IsEmpty()) return;
    // The alpha channel is turned first, in place, by recursion; it is copied aside below before
    // Assign and attached again afterwards.
    if (bitmap.HasAlphaChannel()) IEApplyEXIFOrientation(*bitmap.GetAlphaChannel(), orientation);
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    // Orientations 5 through 8 exchange width and height.
    const bool swaps = orientation >= 5;
    const TIEPixelFormat format = bitmap.GetPixelFormat();
    TIEBitmap upright;
    upright.Allocate(swaps ? height : width, swaps ? width : height, format);
    // Up to 256 palette entries are copied, so indexed formats keep their colours.
    for (int32_t i = 0; i < 256 && i < bitmap.GetPaletteLength(); ++i) upright.SetPaletteColor(i, bitmap.GetPaletteColor(i));
    const int32_t bits = IEPixelFormatBits[format];
    // Formats other than 1-bit are copied in whole bytes per pixel.
    const int32_t bytes = bits / 8;
    for (int32_t y = 0; y < upright.GetHeight(); ++y) {
        uint8_t* out = upright.GetScanline(y);
        for (int32_t x = 0; x < upright.GetWidth(); ++x) {
            // The stored pixel that shows at (x, y) once upright.
            int32_t sx = x, sy = y;
            // Example, orientation 6 on a 4 x 3 bitmap: the upright image is 3 x 4, and upright
            // (0,0) reads stored (0,2), the bottom-left pixel, so the picture turns 90 degrees
            // clockwise.
            switch (orientation) {
                case 2: sx = width - 1 - x; break;
                case 3: sx = width - 1 - x; sy = height - 1 - y; break;
                case 4: sy = height - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = height - 1 - x; break;
                case 7: sx = width - 1 - y; sy = height - 1 - x; break;
                default: sx = width - 1 - y; sy = x; break;
            }
            const uint8_t* in = bitmap.GetScanline(sy);
            if (bits == 1) {
                // 1-bit rows pack 8 pixels per byte, most significant bit first. Both setting and
                // clearing the bit keep the result independent of what Allocate left in the row.
                const bool set = (in[sx >> 3] & (0x80 >> (sx & 7))) != 0;
                if (set) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
                else out[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            } else {
                std::memcpy(out + size_t(x) * bytes, in + size_t(sx) * bytes, size_t(bytes));
            }
        }
    }
    std::unique_ptr<TIEBitmap> alpha;
    if (bitmap.HasAlphaChannel()) {
        alpha = std::make_unique<TIEBitmap>();
        alpha->Assign(bitmap.GetAlphaChannel());
    }
    bitmap.Assign(&upright);
    if (alpha) bitmap.AttachAlphaChannel(std::move(alpha));
}

void IEReadJPEGMetadata(TIEBitmap& bitmap, TIOParamsVals& params, int32_t jfifDpiX, int32_t jfifDpiY) {
    TIEMarkerList& markers = *params.JPEGMarkers;
    bool exifDone = false, xmpDone = false;
    for (int32_t i = 0; i < markers.GetCount(); ++i) {
        // Only APP1 markers are looked at, and only the first EXIF block and the first XMP block
        // are taken.
        if (markers.GetMarkerType(i) != 0xE1) continue;
        const uint8_t* data = markers.GetMarkerData(i);
        const int32_t length = markers.GetMarkerLength(i);
        if (!exifDone && IELoadEXIFFromBuffer(data, length, params) != 0) {
            exifDone = true;
            // The JFIF density wins unless it is the bare 1 x 1 aspect.
            if (jfifDpiX == 1 && jfifDpiY == 1 && params.EXIFXResolution > 0 && params.EXIFYResolution > 0) {
                const double factor = params.EXIFResolutionUnit == 3 ? 2.54 : 1.0;
                const double x = params.EXIFXResolution * factor, y = params.EXIFYResolution * factor;
                params.SetDpiX(int32_t(std::min(x, 1e6)));
                params.SetDpiY(int32_t(std::min(y, 1e6)));
                // The EXIF resolutions are written back after SetDpiX and SetDpiY, so they end as
                // the block stated them whatever those calls set; x / factor gives the read value
                // back.
                params.EXIFXResolution = x / factor;
                params.EXIFYResolution = y / factor;
            } else {
                // Otherwise the JFIF density becomes the dpi, and the EXIF resolutions are saved
                // and restored around it in the same way.
                const double x = params.EXIFXResolution, y = params.EXIFYResolution;
                params.SetDpiX(jfifDpiX);
                params.SetDpiY(jfifDpiY);
                params.EXIFXResolution = x;
                params.EXIFYResolution = y;
            }
            // Pixels are turned only when one of the two adjust flags asks for it.
            if (params.JPEGEnableAdjustOrientation || params.EnableAdjustOrientation)
                IEApplyEXIFOrientation(bitmap, params.EXIFOrientation);
        } else if (!xmpDone && IELoadXMPFromAPP1(data, length, params)) {
            xmpDone = true;
        }
    }
}

namespace {
// Replaces the first APP1 marker that test accepts by block, or adds block.
void ReplaceAPP1(TIEMarkerList& markers, const std::vector<uint8_t>& block, bool (*test)(const uint8_t*, int32_t)) {
    for (int32_t i = 0; i < markers.GetCount(); ++i)
        if (markers.GetMarkerType(i) == 0xE1 && test(markers.GetMarkerData(i), markers.GetMarkerLength(i))) {
            // Replacing in place keeps the marker's position among the others.
            markers.SetMarker(i, 0xE1, block.data(), int32_t(block.size()));
            return;
        }
    markers.AddMarker(0xE1, block.data(), int32_t(block.size()));
}
bool IsEXIF(const uint8_t* data, int32_t length) { return IEIsEXIFBlock(data, length); }
bool IsXMP(const uint8_t* data, int32_t length) {
    return length >= int32_t(sizeof XMPIdentifier) && std::memcmp(data, XMPIdentifier, sizeof XMPIdentifier) == 0;
}
}  // namespace

void IEWriteJPEGMetadata(TIOParamsVals& params) {
    // A marker's payload holds at most 65,533 bytes; a larger block is left out rather than cut.
    constexpr size_t MaxPayload = 65533;
    if (params.HasEXIFData) {
        const std::vector<uint8_t> block = IESaveEXIFToBuffer(params);
        // An empty EXIF block writes nothing and leaves any existing EXIF marker untouched.
        if (!block.empty() && block.size() <= MaxPayload) ReplaceAPP1(*params.JPEGMarkers, block, IsEXIF);
    }
    // An empty XMPInfo writes nothing, so an existing XMP marker stays in the list.
    if (!params.XMPInfo.empty()) {
        const std::vector<uint8_t> block = IESaveXMPToAPP1(params);
        if (block.size() <= MaxPayload) ReplaceAPP1(*params.JPEGMarkers, block, IsXMP);
    }
}

int64_t IEFindTIFFHeader(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t size = stream.Size();
    // At most 131072 bytes are scanned from the current position. The position is then restored,
    // and the offset returned counts from that start.
    std::vector<uint8_t> bytes(size_t(std::clamp<int64_t>(size - start, 0, 131072)));
    const int64_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(start);
    // "II" or "MM", the magic (42, or one of two camera-RAW variants) and a first directory
    // offset inside the stream.
    for (int64_t at = 0; at + 8 <= got; ++at) {
        const uint8_t* p = bytes.data() + at;
        const bool little = p[0] == 'I' && p[1] == 'I';
        if (!little && !(p[0] == 'M' && p[1] == 'M')) continue;
        const uint32_t magic = little ? uint32_t(p[2] | p[3] << 8) : uint32_t(p[2] << 8 | p[3]);
        const uint32_t directory = little ? uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24
                                          : uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | uint32_t(p[7]);
        // Example: "II", then 42, 0, then offset 8 in the first bytes returns 0. The directory
        // offset is checked against the whole stream's size.
        if ((magic == 42 || magic == 0x4F52 || magic == 0x5352) && int64_t(directory) < size) return at;
    }
    return -1;
}

bool IELoadRawEXIFAndThumbnail(TStream& stream, TIOParamsVals& params) {
    const int64_t start = stream.Position();
    // After this call the thumbnail object always exists; it is emptied first.
    if (!params.EXIFThumbnail) params.EXIFThumbnail = std::make_unique<TIEBitmap>();
    params.EXIFThumbnail->FreeImage(true);
    TEXIFBlock block(stream);
    TIOParamsVals fields(nullptr);
    block.ReadFields(fields, params);
    // The preview: page 0, else page 1, whichever decodes to something not all black. Pages the
    // size of a sensor image are not previews and are left to the RAW decoder.
    constexpr int64_t PreviewPixels = int64_t{4096} * 4096;
    TIEBitmap scratch;
    for (int32_t page = 0; page < std::min(block.Pages(), 2); ++page) {
        TIOParamsVals pageParams(nullptr);
        pageParams.TIFFImageIndex = page;
        // A header-only read gives the page's size before any pixels are decoded; an aborted read
        // or an oversized page moves on to the next page.
        if (!block.Read(scratch, true, pageParams) || int64_t(pageParams.Width) * pageParams.Height > PreviewPixels)
            continue;
        TIEBitmap& thumbnail = *params.EXIFThumbnail;
        const bool read = block.Read(thumbnail, false, pageParams);
        bool anyLit = false;
        for (int32_t y = 0; y < thumbnail.GetHeight() && !anyLit && read; ++y)
            for (int32_t x = 0; x < thumbnail.GetWidth() && !anyLit; ++x) anyLit = thumbnail.GetPixelAsRGB(x, y) != TRGB{};
        if (read && anyLit) break;
        // A rejected page is freed, so it leaves no image behind and the next page starts from an
        // empty bitmap.
        thumbnail.FreeImage(true);
    }
    // The stream goes back to where it was, and the result is true even when no preview was found.
    stream.SetPosition(start);
    return true;
}
