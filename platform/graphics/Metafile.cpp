// The metafile graphic and its recording canvas.
#include "graphics/Metafile.h"

#include <algorithm>

#include "graphics/GDIMetafileInternal.h"

namespace {

// LoadFromStream compares the first four bytes of a stream with this key to tell a placeable
// Windows metafile apart, and SaveToStream writes it at the head of each placeable header.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Streams with more than 256 MB left are refused before anything is read, and so are empty ones.
// Since the limit is below 4 GB, the later cast of the size to 32 bits keeps its value.
constexpr int64_t kMaxMetafileBytes = int64_t(256) << 20;

// 0.01 mm and pixels at 96 dots per inch, rounded to the nearest.
int32_t MMToPixels(int32_t mm) {
    // Rounds half away from zero, and negatives mirror positives. For example, 2540 (one inch)
    // becomes (243840 + 1270) / 2540 = 96 pixels. The 64-bit product cannot overflow.
    int64_t n = int64_t(mm) * 96;
    return int32_t(n >= 0 ? (n + 1270) / 2540 : -((-n + 1270) / 2540));
}
int32_t PixelsToMM(int32_t pixels) {
    // The product can outgrow 32 bits after dividing by 96, so it is clamped. For example, 96
    // pixels become (243840 + 48) / 96 = 2540. A round trip of 100 pixels gives 2646 and then 100
    // again.
    int64_t n = int64_t(pixels) * 2540;
    return int32_t(std::clamp<int64_t>(n >= 0 ? (n + 48) / 96 : -((-n + 48) / 96), INT32_MIN, INT32_MAX));
}

[[noreturn]] void Invalid() { throw EInvalidGraphic("Invalid metafile"); }

}  // namespace

TMetafile::TMetafile() = default;

// The metafile owns handle_. ReleaseHandle is the only way to keep it alive past the object.
TMetafile::~TMetafile() {
    if (handle_) DeleteEnhMetaFile(handle_);
}

int32_t TMetafile::Width() const { return MMToPixels(mmWidth_); }
int32_t TMetafile::Height() const { return MMToPixels(mmHeight_); }

void TMetafile::SetWidth(int32_t width) { SetMMWidth(PixelsToMM(width)); }
void TMetafile::SetHeight(int32_t height) { SetMMHeight(PixelsToMM(height)); }

// Only the stored extent changes; the handle's own frame is left as it is. Changed fires only on a
// real change.
void TMetafile::SetMMWidth(int32_t value) {
    if (value == mmWidth_) return;
    mmWidth_ = value;
    Changed(this);
}

void TMetafile::SetMMHeight(int32_t value) {
    if (value == mmHeight_) return;
    mmHeight_ = value;
    Changed(this);
}

void TMetafile::SetEnhanced(bool value) {
    if (value == enhanced_) return;
    enhanced_ = value;
    Changed(this);
}

// A handle equal to the current one is not deleted, so setting it again is harmless. The frame in
// the header is in 0.01 mm; the clamp keeps the difference of two 32-bit edges from overflowing.
// With no handle, or an unreadable header, both extents stay 0. Replace neither sets enhanced_ nor
// calls Changed; its callers do.
void TMetafile::Replace(HENHMETAFILE handle) {
    if (handle_ && handle_ != handle) DeleteEnhMetaFile(handle_);
    handle_ = handle;
    windowsBits_.clear();
    placeableInch_ = 0;
    mmWidth_ = mmHeight_ = 0;
    ENHMETAHEADER header;
    if (handle_ && GetEnhMetaFileHeader(handle_, sizeof(header), &header)) {
        auto extent = [](int32_t from, int32_t to) {
            return int32_t(std::clamp<int64_t>(int64_t(to) - from, INT32_MIN, INT32_MAX));
        };
        mmWidth_ = extent(header.rclFrame.Left, header.rclFrame.Right);
        mmHeight_ = extent(header.rclFrame.Top, header.rclFrame.Bottom);
    }
}

void TMetafile::SetHandle(HENHMETAFILE handle) {
    // The handle is checked before ownership is taken, so a bad handle raises and leaves the
    // metafile as it was.
    if (handle && !GetObjectType(handle)) throw EInvalidGraphic("Invalid metafile");
    Replace(handle);
    enhanced_ = true;
    Changed(this);
}

HENHMETAFILE TMetafile::ReleaseHandle() {
    HENHMETAFILE handle = handle_;
    // The handle is cleared first, so Replace does not delete the handle being given up.
    handle_ = nullptr;
    Replace(nullptr);
    Changed(this);
    return handle;
}

void TMetafile::Clear() {
    Replace(nullptr);
    enhanced_ = true;
    Changed(this);
}

void TMetafile::Assign(const TPersistent& source) {
    const auto* other = dynamic_cast<const TMetafile*>(&source);
    if (!other) {
        TGraphic::Assign(source);
        return;
    }
    if (other == this) return;
    // The copy is made before anything changes, so a failed copy leaves this metafile intact. The
    // extents and placeable data are then copied over the ones Replace read from the header.
    HENHMETAFILE copy = nullptr;
    if (other->handle_) {
        copy = CopyEnhMetaFile(other->handle_, nullptr);
        if (!copy) throw EOutOfResources("Out of system resources");
    }
    Replace(copy);
    mmWidth_ = other->mmWidth_;
    mmHeight_ = other->mmHeight_;
    enhanced_ = other->enhanced_;
    windowsBits_ = other->windowsBits_;
    placeableBox_ = other->placeableBox_;
    placeableInch_ = other->placeableInch_;
    Changed(this);
}

void TMetafile::LoadFromStream(TStream& stream) {
    int64_t remaining = stream.Size() - stream.Position();
    if (remaining <= 0 || remaining > kMaxMetafileBytes) Invalid();
    std::vector<uint8_t> data(static_cast<size_t>(remaining));
    stream.ReadBuffer(data.data(), remaining);
    const uint8_t* p = data.data();
    uint32_t size = uint32_t(data.size());

    HENHMETAFILE handle = nullptr;
    std::vector<uint8_t> windowsBits;
    TRect box;
    uint16_t inch = 0;
    int32_t mmWidth = 0, mmHeight = 0;
    // An enhanced metafile is known by its first record type and by a signature at offset 40,
    // which is why at least 44 bytes are needed.
    if (size >= 44 && gdi::ReadU32(p) == EMR_HEADER && gdi::ReadU32(p + 40) == 0x464D4520) {
        handle = SetEnhMetaFileBits(size, p);
    } else if (size >= 22 && gdi::ReadU32(p) == kPlaceableKey) {
        // The placeable header: key, handle, bounding box (16-bit left, top, right, bottom), units
        // per inch, reserved, checksum; the Windows metafile follows.
        box = TRect{gdi::ReadI16(p + 6), gdi::ReadI16(p + 8), gdi::ReadI16(p + 10), gdi::ReadI16(p + 12)};
        inch = gdi::ReadU16(p + 14);
        // A zero value here would divide by zero below or give an empty picture.
        if (inch == 0 || box.Width() == 0 || box.Height() == 0) Invalid();
        // For example, a box of 1440 x 720 at 1440 units per inch gives 2540 x 1270 hundredths of
        // a millimetre. abs() accepts boxes drawn in reverse.
        mmWidth = int32_t(std::abs(int64_t(box.Width())) * 2540 / inch);
        mmHeight = int32_t(std::abs(int64_t(box.Height())) * 2540 / inch);
        handle = gdi::ConvertWindowsMetafile(p + 22, size - 22, &box, std::max(mmWidth, 1), std::max(mmHeight, 1));
        // The original Windows records are kept so that SaveToStream can write them back
        // unchanged.
        windowsBits.assign(p + 22, p + size);
    } else {
        handle = gdi::ConvertWindowsMetafile(p, size, nullptr, 0, 0);
        windowsBits.assign(p, p + size);
    }
    if (!handle) Invalid();
    Replace(handle);
    enhanced_ = windowsBits.empty();
    windowsBits_ = std::move(windowsBits);
    placeableBox_ = box;
    placeableInch_ = inch;
    // Only a placeable header overrides the extents Replace took from the converted handle.
    if (inch) {
        mmWidth_ = mmWidth;
        mmHeight_ = mmHeight;
    }
    Changed(this);
}

void TMetafile::SaveToStream(TStream& stream) {
    if (!handle_) return;
    // The enhanced form is converted once. The result is cached in windowsBits_ with 96 units per
    // inch.
    if (!enhanced_ && windowsBits_.empty()) {
        // Recorded or loaded as enhanced: its records are written in the Windows form.
        TRect box;
        windowsBits_ = gdi::EnhancedToWindows(handle_, box);
        if (windowsBits_.empty()) throw EInvalidGraphicOperation("Invalid metafile");
        placeableBox_ = box;
        placeableInch_ = 96;
    }
    if (enhanced_) {
        // The first call returns the size and the second fills the buffer.
        std::vector<uint8_t> bytes(GetEnhMetaFileBits(handle_, 0, nullptr));
        GetEnhMetaFileBits(handle_, uint32_t(bytes.size()), bytes.data());
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        return;
    }
    // The placeable header, then the Windows metafile as it was loaded.
    uint16_t inch = placeableInch_ ? placeableInch_ : 96;
    TRect box = placeableInch_ ? placeableBox_ : TRect{0, 0, Width(), Height()};
    std::vector<uint8_t> header;
    gdi::PutU32(header, kPlaceableKey);
    gdi::PutU16(header, 0);
    // Coordinates are truncated to the header's 16-bit fields.
    for (int32_t v : {box.Left, box.Top, box.Right, box.Bottom}) gdi::PutU16(header, uint16_t(int16_t(v)));
    gdi::PutU16(header, inch);
    gdi::PutU32(header, 0);
    uint16_t checksum = 0;
    // The checksum is the XOR of the ten 16-bit words written so far.
    for (size_t i = 0; i < header.size(); i += 2) checksum ^= gdi::ReadU16(header.data() + i);
    gdi::PutU16(header, checksum);
    stream.WriteBuffer(header.data(), int64_t(header.size()));
    stream.WriteBuffer(windowsBits_.data(), int64_t(windowsBits_.size()));
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
    if (!handle_) return;
    // rect gives the bounds the picture is stretched into. A canvas without a device context draws
    // nothing.
    if (HDC dc = canvas.Handle()) PlayEnhMetaFile(dc, handle_, &rect);
}

// ---------------------------------------------------------------------------------------------

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, HDC referenceDevice) : metafile_(metafile) {
    TRect frame{0, 0, metafile.MMWidth(), metafile.MMHeight()};
    // Without a positive size, a null frame lets GDI take the frame from what is drawn.
    bool sized = frame.Right > 0 && frame.Bottom > 0;
    recording_ = CreateEnhMetaFile(referenceDevice, nullptr, sized ? &frame : nullptr, nullptr);
    if (!recording_) throw EOutOfResources("Out of system resources");
    SetHandle(recording_);
}

TMetafileCanvas::~TMetafileCanvas() {
    // Our pen and brush are deselected and deleted while the recording is still open.
    SetHandle(nullptr);
    // SetHandle hands ownership of the finished recording to the metafile and marks it enhanced.
    // If closing fails, the metafile keeps its previous picture.
    HENHMETAFILE handle = CloseEnhMetaFile(recording_);
    if (handle) metafile_.SetHandle(handle);
}
