// Saving and loading the raw form of a TIEBitmap.
#include "imagecore/ieutilsRawStream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "imagecore/ieutils.h"

namespace {

// The bytes go either into a caller's block of known size or into a stream.
class TRawWriter {
public:
    // Uses the caller's block when buffer is non-null and the stream otherwise, and the buffer
    // wins when both are given. offset_ starts at 0 and counts only writes into the block.
    TRawWriter(uint8_t* buffer, int64_t bufferSize, TStream* stream)
        : buffer_(buffer), bufferSize_(bufferSize), stream_(stream) {}

    // A count of zero or less writes nothing. In block mode the room left is checked before
    // copying, so an overrunning write throws EWriteError and leaves the block untouched past
    // offset_. Comparing against bufferSize_ - offset_ keeps offset_ + count from ever being
    // formed.
    void Bytes(const void* data, int64_t count) {
        if (count <= 0) return;
        if (buffer_) {
            if (count > bufferSize_ - offset_) throw EWriteError(SWriteError);
            std::memcpy(buffer_ + offset_, data, size_t(count));
            offset_ += count;
        } else {
            stream_->WriteBuffer(data, count);
        }
    }
    // Writes in pieces of at most 64 bytes from one static zero block. For example, 150 zeros go
    // out as 64, 64 and 22.
    void Zeros(int64_t count) {
        static const uint8_t zeros[64] = {};
        while (count > 0) {
            const int64_t block = std::min<int64_t>(count, sizeof zeros);
            Bytes(zeros, block);
            count -= block;
        }
    }
    void Byte(uint8_t value) { Bytes(&value, 1); }
    void Int32(int32_t value) {
        // The shifts run on the unsigned value, so the bytes come out least significant first on
        // any host. For example, 0x01020304 is written as 04 03 02 01.
        const auto v = static_cast<uint32_t>(value);
        const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(bytes, 4);
    }
    void Double(double value) {
        uint64_t bits = 0;
        // The double's bit pattern is taken whole with memcpy and then written little-endian, like
        // Int32.
        std::memcpy(&bits, &value, 8);
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(bits >> (8 * i));
        Bytes(bytes, 8);
    }

private:
    uint8_t* buffer_;
    int64_t bufferSize_;
    TStream* stream_;
    int64_t offset_ = 0;
};

// Reads from a stream; every read says whether all bytes came.
class TRawReader {
public:
    explicit TRawReader(TStream& stream) : stream_(stream) {}

    // Succeeds only when Read returns exactly count bytes. A count of zero or less succeeds
    // without touching the stream.
    bool Bytes(void* data, int64_t count) { return count <= 0 || stream_.Read(data, count) == count; }
    bool Byte(uint8_t& value) { return Bytes(&value, 1); }
    bool Int32(int32_t& value) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        // Reassembles the four bytes least significant first, which is the order TRawWriter::Int32
        // produces.
        value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        return true;
    }
    bool Double(double& value) {
        uint8_t b[8];
        if (!Bytes(b, 8)) return false;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(b[i]) << (8 * i);
        std::memcpy(&value, &bits, 8);
        return true;
    }
    // Bytes left in the source, or -1 when the stream cannot tell.
    int64_t Remaining() {
        // Any std::exception from Size or Position becomes -1, and callers then skip their length
        // checks instead of failing.
        try {
            return stream_.Size() - stream_.Position();
        } catch (const std::exception&) {
            return -1;
        }
    }

private:
    TStream& stream_;
};

// Moves the bytes of one stored row of storedLen bytes into a bitmap row of rowLen bytes: the
// shorter length is copied, a longer bitmap row is zero-filled.
void PlaceRow(const std::vector<uint8_t>& stored, uint8_t* row, int32_t rowLen) {
    // A missing bitmap row drops the stored bytes.
    if (!row) return;
    // Stored 12 bytes into a 16-byte row: 12 are copied and 4 are zeroed. Stored 16 into 12: only
    // 12 are copied.
    const size_t common = std::min(stored.size(), size_t(rowLen));
    std::memcpy(row, stored.data(), common);
    if (common < size_t(rowLen)) std::memset(row + common, 0, size_t(rowLen) - common);
}

}  // namespace

void TIEBitmap::SaveRawToStream(void* buffer, int64_t bufferSize, TMemoryStream* stream) {
    // Without a block and without a stream, nothing is written and no error is raised.
    if (!buffer && !stream) return;
    TRawWriter out(static_cast<uint8_t*>(buffer), bufferSize, stream);
    // Every field below must stay in the exact order in which LoadRawFromStream reads it back.
    out.Bytes(IERawSignature, sizeof IERawSignature);
    out.Int32(IERawVersion);
    const int32_t paletteLength = GetPaletteLength();
    out.Int32(paletteLength);
    for (int32_t i = 0; i < paletteLength; ++i) {
        const TRGB color = GetPaletteColor(i);
        // Each palette entry takes three bytes, blue first, with no padding.
        const uint8_t entry[3] = {color.b, color.g, color.r};
        out.Bytes(entry, 3);
    }
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    out.Int32(width);
    out.Int32(height);
    out.Byte(GetPixelFormat());
    out.Byte(full_ ? 1 : 0);
    out.Int32(paletteColors_);
    out.Double(displayMin_);
    out.Double(displayMax_);
    out.Int32(redOffset_);
    out.Int32(greenOffset_);
    out.Int32(blueOffset_);
    out.Int32(reserved_);
    out.Byte(colorAdjust_ ? 1 : 0);
    out.Int32(contrast_);
    // The alignment the rows really have (a framework bitmap keeps 32), so that a reader can
    // compute the stored row length from it.
    out.Int32(RowAlignment());

    // Rows are written at this bitmap's own row length. A missing scanline becomes zeros, so the
    // row data always totals height × rowLen bytes.
    const int32_t rowLen = GetRowLen();
    for (int32_t y = 0; y < height; ++y) {
        if (const uint8_t* row = GetScanline(y))
            out.Bytes(row, rowLen);
        else
            out.Zeros(rowLen);
    }
    // The flag byte is written even when there is no alpha, because the loader always reads it.
    out.Byte(HasAlphaChannel() ? 1 : 0);
    if (HasAlphaChannel()) {
        TIEBitmap& alpha = *alphaBitmap_;
        // Alpha rows use the fixed alignment IERawAlphaAlignment, whatever alignment the alpha
        // bitmap itself has.
        const int64_t alphaRowLen = IERowLen(width, 8, IERawAlphaAlignment);
        const int32_t ownRowLen = alpha.GetRowLen();
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = alpha.GetScanline(y);
            // A null row gives common 0: Bytes then writes nothing and the whole row is zeros.
            // Otherwise the shorter length is copied and the rest is zero-padded.
            const int64_t common = row ? std::min<int64_t>(alphaRowLen, ownRowLen) : 0;
            out.Bytes(row, common);
            out.Zeros(alphaRowLen - common);
        }
        out.Byte(alpha.Full() ? 1 : 0);
    }
}

bool TIEBitmap::LoadRawFromStream(const void* buffer, int64_t bufferSize, TStream* stream) {
    std::unique_ptr<TReadOnlyMemoryStream> bufferStream;
    if (buffer) {
        // A buffer takes precedence over stream, and a negative size is refused before any read.
        if (bufferSize < 0) return false;
        bufferStream = std::make_unique<TReadOnlyMemoryStream>(buffer, bufferSize);
        stream = bufferStream.get();
    }
    if (!stream) return false;
    TRawReader in(*stream);

    char signature[sizeof IERawSignature];
    int32_t version = 0;
    if (!in.Bytes(signature, sizeof signature) ||
        std::memcmp(signature, IERawSignature, sizeof signature) != 0)
        return false;
    // Any non-negative version is accepted, and no field depends on it.
    if (!in.Int32(version) || version < 0) return false;

    // Header fields. Nothing in the bitmap changes until they are all read and found sound.
    int32_t paletteLength = 0;
    // Capping the length at 256 bounds the palette vector at 768 bytes.
    if (!in.Int32(paletteLength) || paletteLength < 0 || paletteLength > 256) return false;
    std::vector<uint8_t> palette(size_t(paletteLength) * 3);
    int32_t width = 0, height = 0, paletteColors = 0, redOffset = 0, greenOffset = 0, blueOffset = 0,
            reserved = 0, contrast = 0, alignment = 0;
    uint8_t format = 0, full = 0, colorAdjust = 0;
    double displayMin = 0, displayMax = 0;
    // Fields are read in the order SaveRawToStream writes them. Any short read returns false with
    // the bitmap untouched.
    if (!in.Bytes(palette.data(), int64_t(palette.size())) || !in.Int32(width) || !in.Int32(height) ||
        !in.Byte(format) || !in.Byte(full) || !in.Int32(paletteColors) || !in.Double(displayMin) ||
        !in.Double(displayMax) || !in.Int32(redOffset) || !in.Int32(greenOffset) || !in.Int32(blueOffset) ||
        !in.Int32(reserved) || !in.Byte(colorAdjust) || !in.Int32(contrast) || !in.Int32(alignment))
        return false;
    // This keeps format above ieNull and at most ie32RGB before it indexes IEPixelFormatBits.
    if (width < 1 || height < 1 || format == ieNull || format > ie32RGB) return false;
    // The row length comes from the alignment stored in the source, not from this bitmap's.
    const int64_t storedRowLen = IERowLen(width, IEPixelFormatBits[format], alignment);
    if (storedRowLen < 1 || storedRowLen > INT32_MAX) return false;
    // The rows and the has-alpha byte must be there before anything is allocated for them.
    const int64_t remaining = in.Remaining();
    // storedRowLen ≤ INT32_MAX and height ≤ INT32_MAX keep the product within int64. For example,
    // rows of 100 bytes × 50 need 5001 bytes. When Remaining gives -1, the check is skipped.
    if (remaining >= 0 && storedRowLen * height + 1 > remaining) return false;

    // From here the bitmap is changed. The old alpha channel goes first, so it cannot outlive the
    // new image.
    RemoveAlphaChannel(false, clBlack);
    SetBitAlignment(alignment);
    if (!Allocate(width, height, static_cast<TIEPixelFormat>(format))) return false;
    // Only as many entries as both palettes hold are set. The three bytes go back in the order
    // they were written.
    const int32_t entries = std::min(paletteLength, paletteLength_);
    for (int32_t i = 0; i < entries; ++i)
        SetPaletteColor(i, TRGB{palette[size_t(i) * 3], palette[size_t(i) * 3 + 1], palette[size_t(i) * 3 + 2]});
    full_ = full != 0;
    paletteColors_ = paletteColors;
    displayMin_ = displayMin;
    displayMax_ = displayMax;
    redOffset_ = redOffset;
    greenOffset_ = greenOffset;
    blueOffset_ = blueOffset;
    reserved_ = reserved;
    colorAdjust_ = colorAdjust != 0;
    contrast_ = contrast;

    // A truncated source leaves no half-loaded image behind.
    auto fail = [this] {
        FreeImage(true);
        return false;
    };
    // Rows are read with the length they were stored with, whatever alignment this bitmap has.
    std::vector<uint8_t> stored(static_cast<size_t>(storedRowLen));
    const int32_t rowLen = GetRowLen();
    for (int32_t y = 0; y < height; ++y) {
        if (!in.Bytes(stored.data(), storedRowLen)) return fail();
        PlaceRow(stored, GetScanline(y), rowLen);
    }
    uint8_t hasAlpha = 0;
    if (!in.Byte(hasAlpha)) return fail();
    // Only a flag of exactly 1 reads alpha. Any other value ends the load successfully without
    // alpha.
    if (hasAlpha == 1) {
        const int64_t alphaRowLen = IERowLen(width, 8, IERawAlphaAlignment);
        const int64_t left = in.Remaining();
        // Same bound as for the colour rows: alpha rows plus the alpha Full byte.
        if (left >= 0 && alphaRowLen * height + 1 > left) return fail();
        TIEBitmap* alpha = GetAlphaChannel();
        if (!alpha || alpha->IsEmpty()) return fail();
        // The same buffer is resized to the alpha row length.
        stored.resize(size_t(alphaRowLen));
        const int32_t ownRowLen = alpha->GetRowLen();
        for (int32_t y = 0; y < height; ++y) {
            if (!in.Bytes(stored.data(), alphaRowLen)) return fail();
            PlaceRow(stored, alpha->GetScanline(y), ownRowLen);
        }
        uint8_t alphaFull = 0;
        if (!in.Byte(alphaFull)) return fail();
        alpha->SetFull(alphaFull != 0);
    }
    // Bytes after the last field are neither read nor checked.
    return true;
}
