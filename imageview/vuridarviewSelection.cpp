// The single-image view's selection state and its stream.

#include "imageview/vuridarview.h"

#include <algorithm>

namespace {

// Copies the int32 exactly as it lies in memory, so the little-endian layout described below holds
// on a little-endian host.
void WriteInt(TStream& stream, int32_t value) { stream.WriteBuffer(&value, 4); }
// The value starts at zero, but a short stream never returns it: ReadBuffer raises a stream
// exception, which the loader's catch handles.
int32_t ReadInt(TStream& stream) {
    int32_t value = 0;
    stream.ReadBuffer(&value, 4);
    return value;
}

}  // namespace

// Layout, little-endian: width, height (int32); point count (int32) and the points (X, Y int32);
// box X1, Y1, X2, Y2 (int32); selected flag (byte); current layer (int32); bits per pixel (int32);
// full flag (byte); then the mask block as stored (rows bottom-up, row length bytes each).
void TVuridArView::SaveSelectionToStream(TStream& stream) {
    // selectionMask_ is dereferenced with no check, so the view must already own a mask.
    TIEMask& mask = *selectionMask_;
    WriteInt(stream, mask.Width());
    WriteInt(stream, mask.Height());
    // The loader reads exactly this many X, Y pairs, so this count and the points in
    // selectionPoints_ must agree.
    WriteInt(stream, GetSelectionPointCount());
    for (const TPoint& point : selectionPoints_) {
        WriteInt(stream, point.X);
        WriteInt(stream, point.Y);
    }
    for (int32_t value : {mask.X1(), mask.Y1(), mask.X2(), mask.Y2()}) WriteInt(stream, value);
    const uint8_t selected = selected_ ? 1 : 0;
    stream.WriteBuffer(&selected, 1);
    WriteInt(stream, layersCurrent_);
    WriteInt(stream, mask.BitsPerPixel());
    const uint8_t full = mask.Full() ? 1 : 0;
    stream.WriteBuffer(&full, 1);
    // The mask block is written only when bits are allocated. The loader sees a bits-per-pixel of
    // 0 and reads no block.
    if (mask.Bits()) stream.WriteBuffer(mask.Bits(), int64_t(mask.RowLen()) * mask.Height());
}

// Only mode 1 changes the result: it pulls the loaded mask inside a smaller image. Any stream
// error leaves an empty selection and returns false, with no Update.
bool TVuridArView::LoadSelectionFromStream(TStream& stream, int32_t mode) {
    TIEMask& mask = *selectionMask_;
    try {
        const int32_t width = ReadInt(stream);
        const int32_t height = ReadInt(stream);
        const int32_t pointCount = ReadInt(stream);
        // Each point takes 8 bytes, so 3 points need 24 bytes left. A negative count, or one
        // larger than the remaining bytes, is rejected before the vector is allocated.
        if (pointCount < 0 || int64_t(pointCount) * 8 > stream.Size() - stream.Position())
            throw EReadError("Stream read error");
        std::vector<TPoint> points(static_cast<size_t>(pointCount));
        for (TPoint& point : points) {
            point.X = ReadInt(stream);
            point.Y = ReadInt(stream);
        }
        int32_t box[4];
        for (int32_t& value : box) value = ReadInt(stream);
        uint8_t selected = 0, full = 0;
        stream.ReadBuffer(&selected, 1);
        const int32_t layer = ReadInt(stream);
        const int32_t bitsPerPixel = ReadInt(stream);
        stream.ReadBuffer(&full, 1);

        // The mask is emptied before parsing its block. When bits-per-pixel is 0, it stays
        // unallocated with an empty box.
        mask.FreeBits();
        mask.SetEmptyBox();
        mask.SetFull(false);
        if (bitsPerPixel != 0) {
            if (bitsPerPixel != 1 && bitsPerPixel != 8) throw EReadError("Stream read error");
            const int64_t rowLen = IERowLen(width, bitsPerPixel, 32);
            if (width < 1 || height < 1 || rowLen * height > stream.Size() - stream.Position())
                throw EReadError("Stream read error");
            mask.AllocateBits(width, height, bitsPerPixel);
            if (!mask.Bits()) throw EReadError("Stream read error");
            stream.ReadBuffer(mask.Bits(), rowLen * height);
            // A box must lie inside the mask; anything else is found again from the pixels.
            if (box[0] >= 0 && box[1] >= 0 && box[0] <= box[2] && box[1] <= box[3] && box[2] < width &&
                box[3] < height)
                mask.SetBoundingBox(box[0], box[1], box[2], box[3]);
            else
                mask.RecalcBoundingBox();
            mask.SetFull(full != 0);
        }
        // The view's own state changes only after the whole record has been read.
        selectionPoints_ = std::move(points);
        selected_ = selected != 0;
        SetLayersCurrent(layer);

        TIEBitmap* image = GetIEBitmap();
        if (mode == 1 && image && mask.Bits() && !mask.IsEmpty() &&
            (image->GetWidth() < mask.Width() || image->GetHeight() < mask.Height()) && image->GetWidth() > 0 &&
            image->GetHeight() > 0) {
            // Shifts the box up or left so it ends inside the image before cropping. With image
            // width 100 and mask X2 = 119, dx = min(0, 100 - 1 - 119) = -20.
            int32_t dx = std::min(0, image->GetWidth() - 1 - mask.X2());
            int32_t dy = std::min(0, image->GetHeight() - 1 - mask.Y2());
            mask.Translate(dx, dy, false);
            mask.Resize(std::min(mask.Width(), image->GetWidth()), std::min(mask.Height(), image->GetHeight()));
        }
    } catch (const EStreamError&) {
        mask.FreeBits();
        mask.SetEmptyBox();
        mask.SetFull(false);
        selectionPoints_.clear();
        selected_ = false;
        return false;
    }
    Update();
    return true;
}
