// The object model: items and lists, the header, frames and the image.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "gif/GIFImageModel.h"
#include "gif/GIFImageWriter.h"

// ---------------------------------------------------------------------------------------------
// Files

namespace {

// A file read through a window of 64 KB. The reader asks for a few bytes at a time (a length
// byte, then a sub-block of at most 255), which the window serves without a system call each;
// the memory stays at the window however large the file is, and the bytes copied out of it are
// still in the cache.
class TGIFFileWindow : public TStream {
public:
    // The size is taken once, when the window is made; every read and seek afterwards is measured
    // against it, even if the file changes length later.
    explicit TGIFFileWindow(TStream& file) : file_(file), size_(file.Size()) {}

    // Copies window slices until count bytes are delivered, the recorded size is reached or a
    // refill yields nothing. The result is the number of bytes copied, which can be short.
    // Example: window 0..65536, position 65530, count 10: six bytes come from this window, a
    // refill at 65536 supplies the other four.
    int64_t Read(void* buffer, int64_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        int64_t done = 0;
        while (done < count && position_ < size_) {
            // A refill is needed only when the position lies outside the bytes held; a backward
            // seek into the window is served without touching the file.
            if ((position_ < windowStart_ || position_ >= windowStart_ + windowLength_) && !Fill()) break;
            // The slice ends at the end of the request or at the end of the bytes actually held.
            // The held length can be shorter than asked when the file read came up short.
            const int64_t part = std::min(count - done, windowStart_ + windowLength_ - position_);
            std::memcpy(out + done, window_.get() + (position_ - windowStart_), static_cast<size_t>(part));
            done += part;
            position_ += part;
        }
        return done;
    }

    // The window is read-only; any write raises.
    int64_t Write(const void* buffer, int64_t count) override {
        (void)buffer;
        (void)count;
        throw EWriteError("Stream write error");
    }

    // Seeking past the end is allowed. Read then returns 0 because the position is not below the
    // size.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                             : origin == TSeekOrigin::soCurrent ? position_
                                                                : size_;
        // Refuses a target that would overflow int64 or fall below zero. A negative offset from a
        // non-negative base cannot overflow, so only the positive case needs the limit test.
        if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
            throw EStreamError("Invalid stream position");
        position_ = base + offset;
        return position_;
    }

    int64_t Size() override { return size_; }

private:
    // 64 KB, i.e. 65536 bytes.
    static constexpr int64_t kWindowSize = int64_t{64} << 10;

    // The window from the position on; false when the file holds nothing there (it may have
    // become shorter since it was opened).
    bool Fill() {
        // Allocated once, on the first refill, at no more than the file size, so a small file
        // costs only its own size. The bytes are left uninitialised because only those actually
        // read are ever copied out.
        if (!window_) window_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(std::min(kWindowSize, size_)));
        // The underlying file is sought only when the last read did not end exactly here;
        // sequential reading therefore never seeks.
        if (filePosition_ != position_) filePosition_ = file_.Seek(position_, TSeekOrigin::soBeginning);
        windowStart_ = position_;
        // The caller guarantees position_ < size_, so the request is positive and never runs past
        // the recorded size.
        windowLength_ = file_.Read(window_.get(), std::min(kWindowSize, size_ - position_));
        filePosition_ += windowLength_;
        // Zero bytes mean the file ended before its recorded size, and Read stops short.
        return windowLength_ > 0;
    }

    TStream& file_;
    int64_t size_;
    int64_t position_ = 0;
    int64_t filePosition_ = 0;
    int64_t windowStart_ = 0;
    int64_t windowLength_ = 0;
    std::unique_ptr<uint8_t[]> window_;
};

}  // namespace

// The file is opened shared for reading only, with writers refused. Both the file and its window
// live only for this call, so read must not keep the stream.
void LoadGIFFile(const std::string& fileName, const std::function<void(TStream&)>& read) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    TGIFFileWindow window(file);
    read(window);
}

// ---------------------------------------------------------------------------------------------
// Items and lists

void TGIFItem::ReportWarning(int32_t severity, const std::string& message) {
    // An item without an owner image drops the warning.
    if (image_) image_->ReportWarning(this, severity, message);
}

void TGIFItem::SaveToFile(const std::string& fileName) {
    // The lambda writes only this item's blocks, not a complete file.
    SaveFileThroughTemporary(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGIFItem::LoadFromFile(const std::string& fileName) {
    LoadGIFFile(fileName, [this](TStream& stream) { LoadFromStream(stream); });
}

TGIFList::~TGIFList() { FreeAll(); }

TGIFItem* TGIFList::ItemAt(int32_t index) const {
    // Indices run from 0 to ItemCount() - 1; anything else raises before the vector is touched.
    if (index < 0 || index >= ItemCount()) RaiseListIndexError(index);
    return items_[static_cast<size_t>(index)].get();
}

int32_t TGIFList::IndexOf(const TGIFItem* item) const {
    // Matches by pointer identity and gives the first position found.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int32_t>(i);
    return -1;
}

int32_t TGIFList::AddItem(std::unique_ptr<TGIFItem> item) {
    items_.push_back(std::move(item));
    return ItemCount() - 1;
}

// The item leaves the list before it is destroyed, so its own unlinking finds nothing to do.
void TGIFList::FreeAt(int32_t index) {
    // Called only for its range check, which raises on a bad index before anything moves.
    ItemAt(index);
    std::unique_ptr<TGIFItem> item = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    // By now the slot is already gone. A frame's destructor, which calls Detach, finds nothing and
    // does not free itself a second time.
    item.reset();
}

void TGIFList::FreeAll() {
    while (!items_.empty()) FreeAt(0);
}

// Ownership passes to the caller; the list keeps no pointer.
std::unique_ptr<TGIFItem> TGIFList::Detach(const TGIFItem* item) {
    int32_t index = IndexOf(item);
    if (index < 0) return nullptr;
    std::unique_ptr<TGIFItem> detached = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    return detached;
}

void TGIFList::ReportWarning(int32_t severity, const std::string& message) {
    if (image_) image_->ReportWarning(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream) {
    for (const auto& item : items_) item->SaveToStream(stream);
}

// Only frames can be added, which is what makes the static_cast in GetSubImage valid.
int32_t TGIFImageList::AddItem(std::unique_ptr<TGIFSubImage> frame) {
    return TGIFList::AddItem(std::move(frame));
}

TGIFSubImage* TGIFImageList::GetSubImage(int32_t index) const {
    return static_cast<TGIFSubImage*>(ItemAt(index));
}

// Only extensions can be added, so ExtensionAt can cast without a check.
int32_t TGIFExtensionList::AddItem(std::unique_ptr<TGIFExtension> extension) {
    return TGIFList::AddItem(std::move(extension));
}

TGIFExtension* TGIFExtensionList::ExtensionAt(int32_t index) const {
    return static_cast<TGIFExtension*>(ItemAt(index));
}

// ---------------------------------------------------------------------------------------------
// Header

TGIFHeader::TGIFHeader(TGIFImage* image)
    : TGIFItem(image), colorMap_(std::make_unique<TGIFGlobalColorMap>(*this)) {}

TGIFHeader::~TGIFHeader() { colorMap_.reset(); }

int32_t TGIFHeader::RequiredVersion() const {
    // The global table's sorted flag and a pixel aspect ratio are both GIF89a fields.
    return colorMap_->Sorted() || descriptor_.AspectRatio != 0 ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------
// Frames

TGIFSubImage::TGIFSubImage(TGIFImage* image)
    : TGIFItem(image),
      colorMap_(std::make_unique<TGIFLocalColorMap>(*this)),
      extensions_(std::make_unique<TGIFExtensionList>(image, *this)) {}

TGIFSubImage::~TGIFSubImage() {
    // release() gives up ownership without deleting, since this object is already being destroyed.
    // When FreeAt destroys the frame, Detach finds nothing and returns nullptr.
    if (image_) (void)image_->Images().Detach(this).release();
    ResetFrame();
    extensions_.reset();
    colorMap_.reset();
    // The frame owns its local palette handle.
    if (localPalette_) DeleteObject(localPalette_);
}

int32_t TGIFSubImage::RequiredVersion() const {
    // Any extension at all needs GIF89a, whatever its kind.
    return colorMap_->Sorted() || extensions_->Count() > 0 ? 2 : 1;
}

int32_t TGIFSubImage::GetDescriptorField(int32_t index) const {
    switch (index) {
        case 1: return descriptor_.Left;
        case 2: return descriptor_.Top;
        case 3: return descriptor_.Width;
        case 4: return descriptor_.Height;
        default: return 0;
    }
}

void TGIFSubImage::SetDescriptorField(int32_t index, int32_t value) {
    // d aliases descriptor_, but PlaceFrame takes its arguments by value, so they are copied
    // before it overwrites the fields.
    const TGIFImageDescriptor& d = descriptor_;
    switch (index) {
        case 1: PlaceFrame(value, d.Top, d.Width, d.Height); break;
        case 2: PlaceFrame(d.Left, value, d.Width, d.Height); break;
        case 3: PlaceFrame(d.Left, d.Top, value, d.Height); break;
        case 4: PlaceFrame(d.Left, d.Top, d.Width, value); break;
        default: break;
    }
}

// The descriptor and the logical screen hold 16-bit sizes, so a frame that cannot be described
// is refused before anything changes.
void TGIFSubImage::PlaceFrame(int32_t left, int32_t top, int32_t width, int32_t height) {
    // All checks run before any field changes, so a refused call leaves the frame intact. Example:
    // left 65000 with width 600 gives 65600, which the second test refuses.
    for (int32_t value : {left, top, width, height})
        if (value < 0 || value > 0xFFFF) RaiseGIFError(sBadDimensions);
    if (left + width > 0xFFFF || top + height > 0xFFFF) RaiseGIFError(sBadDimensions);

    // Moving a frame keeps its pixels. Only a new width or height replaces them.
    const bool sizeChanged = width != descriptor_.Width || height != descriptor_.Height;
    descriptor_.Left = static_cast<uint16_t>(left);
    descriptor_.Top = static_cast<uint16_t>(top);
    descriptor_.Width = static_cast<uint16_t>(width);
    descriptor_.Height = static_cast<uint16_t>(height);
    // The cached bitmap, the mask and the pixel buffer all have the old size, so all three are
    // dropped and the pixels come back zeroed.
    if (sizeChanged) {
        DropCachedBitmap();
        DropMask();
        ReleasePixels();
        AllocatePixels();
    }
    // A frame without an image has no logical screen to grow.
    if (!image_) return;

    bool tooLarge = false;
    // An empty screen (width 0) grows silently. Example: screen width 100, frame left 50 width 80:
    // warning sBadWidth, the width becomes 130, then sScreenSizeExceeded. SetWidth's own check
    // passes because every frame now fits within 130.
    if (image_->Width() < left + width) {
        if (image_->Width() > 0) {
            tooLarge = true;
            ReportWarning(GIFWarningSeverity, sBadWidth);
        }
        image_->SetWidth(left + width);
    }
    if (image_->Height() < top + height) {
        if (image_->Height() > 0) {
            tooLarge = true;
            ReportWarning(GIFWarningSeverity, sBadHeight);
        }
        image_->SetHeight(top + height);
    }
    if (tooLarge) ReportWarning(GIFWarningSeverity, sScreenSizeExceeded);
}

TRect TGIFSubImage::FrameRect() const {
    // Right and bottom are exclusive; the 16-bit fields are promoted to int, so their sums cannot
    // overflow.
    return Rect(descriptor_.Left, descriptor_.Top, descriptor_.Left + descriptor_.Width,
                descriptor_.Top + descriptor_.Height);
}

bool TGIFSubImage::IsEmpty() const {
    // A frame whose pixels were released counts as empty even when its size is set.
    return pixels_.empty() || descriptor_.Width == 0 || descriptor_.Height == 0;
}

void TGIFSubImage::AllocatePixels() {
    ReleasePixels();
    // At most 65535 × 65535, about 4.29e9 bytes; the product is formed in size_t.
    const size_t size = size_t{descriptor_.Width} * size_t{descriptor_.Height};
    if (size == 0) return;
    try {
        pixels_.resize(size);   // zero, untouched until written
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory for GIF frame pixels");
    }
}

// Swapping with a temporary frees the memory itself, not just the contents.
void TGIFSubImage::ReleasePixels() { TPixelBuffer().swap(pixels_); }

void TGIFSubImage::RequirePixels() {
    if (pixels_.empty()) AllocatePixels();
    // The second test catches a 0-size frame, for which allocation leaves the buffer empty.
    if (pixels_.empty()) RaiseGIFError(sEmptyImage);
}

uint8_t* TGIFSubImage::RowPointer(int32_t y) {
    if (y < 0 || y >= descriptor_.Height) RaiseGIFError(sBadPixelCoordinates);
    RequirePixels();
    // Rows are Width bytes with no padding. Example: width 10, y 3 starts at byte 30.
    return pixels_.data() + size_t(y) * descriptor_.Width;
}

uint8_t TGIFSubImage::GetPixelIndex(int32_t x, int32_t y) {
    // y is checked by RowPointer, after x.
    if (x < 0 || x >= descriptor_.Width) RaiseGIFError(sBadPixelCoordinates);
    return RowPointer(y)[x];
}

TGIFColorMap& TGIFSubImage::EffectiveColorMap() {
    if (colorMap_->Count() > 0) return *colorMap_;
    if (image_ && image_->GlobalColorMap().Count() > 0) return image_->GlobalColorMap();
    return *colorMap_;
}

// Extensions are freed first. graphicControl_ pointed into that list, so it is cleared below.
void TGIFSubImage::ResetFrame() {
    extensions_->FreeAll();
    colorMap_->ResetEntries();
    ReleasePixels();
    // Directly, not through PlaceFrame: a frame read from a file may lie where PlaceFrame
    // refuses to put one, and emptying it must not raise.
    descriptor_.Width = 0;
    // Left and Top keep their values.
    descriptor_.Height = 0;
    transparent_ = false;
    graphicControl_ = nullptr;
    DropCachedBitmap();
    DropMask();
}

void TGIFSubImage::DropMask() {
    if (mask_) DeleteObject(mask_);
    mask_ = nullptr;
    // Marks the mask for rebuilding on its next use.
    maskNeeded_ = true;
}

void TGIFSubImage::ReplacePalette(HPALETTE palette) {
    // Passing the handle already held must not delete the palette still in use.
    if (palette == localPalette_) return;
    if (localPalette_) DeleteObject(localPalette_);
    localPalette_ = palette;
}

// ---------------------------------------------------------------------------------------------
// The image

TGIFImage::TGIFImage()
    : frames_(std::make_unique<TGIFImageList>(this)),
      header_(std::make_unique<TGIFHeader>(this)),
      paintFlags_(DefaultPaintFlags),
      reductionMethod_(DefaultReductionMethod),
      quantizeBits_(DefaultQuantizeBits),
      ditherKind_(DefaultDitherKind),
      encoderKind_(DefaultEncoderKind),
      painterPriority_(DefaultPainterPriority),
      speedPercent_(DefaultSpeedPercent) {
    // Starts from an empty screen and global table, with the packed fields computed for them.
    ResetImage();
}

TGIFImage::~TGIFImage() {
    // Painters are stopped and unlinked before any frame they paint is freed.
    StopAllPainters();
    UnlinkPainters();
    ResetImage();
    frames_.reset();
    header_.reset();
    if (globalPalette_) DeleteObject(globalPalette_);
}

void TGIFImage::ResetImage() {
    // Painters are stopped first, so none is painting a frame while the frames are freed.
    StopAllPainters();
    frames_->FreeAll();
    header_->ColorMap().ResetEntries();
    header_->Descriptor().ScreenWidth = 0;
    header_->Descriptor().ScreenHeight = 0;
    // Recomputed after emptying the table, so the packed fields describe the now empty table.
    header_->PackFlags();
    if (globalPalette_) DeleteObject(globalPalette_);
    globalPalette_ = nullptr;
}

// The frame's import may already have grown the logical screen when it fails; the screen size is
// put back so that a failed import leaves the image as it was.
int32_t TGIFImage::AddFrame(const TPersistent& source) {
    const auto* graphic = dynamic_cast<const TGraphic*>(&source);
    if (!graphic) RaiseGIFError(sUnsupportedClass);
    auto frame = std::make_unique<TGIFSubImage>(this);
    // A copy of the whole descriptor, taken before the import can grow the screen through
    // PlaceFrame.
    const TGIFScreenDescriptor screen = header_->Descriptor();
    try {
        frame->Assign(*graphic);
    } catch (...) {
        // The frame is freed first; it is not in the list yet, so its Detach finds nothing. Only
        // the size is restored.
        frame.reset();
        header_->Descriptor().ScreenWidth = screen.ScreenWidth;
        header_->Descriptor().ScreenHeight = screen.ScreenHeight;
        throw;
    }
    // The frame joins the list only after its import succeeded.
    return AddFrame(std::move(frame));
}

int32_t TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame) {
    const int32_t index = frames_->AddItem(std::move(frame));
    // The still bitmap shows the first frame and is rebuilt on demand.
    DropStillBitmap();
    Changed(this);
    return index;
}

uint8_t TGIFImage::FileVersion() const {
    if (frames_->Count() == 0) return 0;
    int32_t version = 1;
    // Stops as soon as a frame needs version 2.
    for (int32_t i = 0; i < frames_->Count() && version < 2; ++i)
        version = std::max(version, frames_->GetSubImage(i)->RequiredVersion());
    return static_cast<uint8_t>(version);
}

int32_t TGIFImage::IndexBits() const {
    int32_t bits = header_->ColorMap().IndexBits();
    for (int32_t i = 0; i < frames_->Count(); ++i)
        bits = std::max(bits, frames_->GetSubImage(i)->IndexBits());
    return bits;
}

int32_t TGIFImage::ColorDepth() const {
    // An empty global table gives -1 here.
    int32_t depth = header_->ColorMap().IndexBits() - 1;
    for (int32_t i = 0; i < frames_->Count(); ++i)
        depth = std::max(depth, frames_->GetSubImage(i)->ColorDepth());
    return depth;
}

TColor TGIFImage::BackgroundColor() {
    // An index outside the table warns and answers entry 0.
    return header_->ColorMap().ColorAt(header_->Descriptor().BackgroundColorIndex);
}

void TGIFImage::SetWidth(int32_t width) {
    if (width < 0 || width > 0xFFFF) RaiseGIFError(sBadDimensions);
    for (int32_t i = 0; i < frames_->Count(); ++i) {
        const TGIFSubImage* frame = frames_->GetSubImage(i);
        // The new size must still hold the right edge of every frame.
        if (width < frame->Left() + frame->Width()) RaiseGIFError(sBadWidth);
    }
    // An unchanged width sends no change signal.
    if (width == header_->Descriptor().ScreenWidth) return;
    header_->Descriptor().ScreenWidth = static_cast<uint16_t>(width);
    DropStillBitmap();
    Changed(this);
}

void TGIFImage::SetHeight(int32_t height) {
    if (height < 0 || height > 0xFFFF) RaiseGIFError(sBadDimensions);
    for (int32_t i = 0; i < frames_->Count(); ++i) {
        const TGIFSubImage* frame = frames_->GetSubImage(i);
        if (height < frame->Top() + frame->Height()) RaiseGIFError(sBadHeight);
    }
    if (height == header_->Descriptor().ScreenHeight) return;
    header_->Descriptor().ScreenHeight = static_cast<uint16_t>(height);
    DropStillBitmap();
    Changed(this);
}

// The image owns the palette it is given.
void TGIFImage::SetPalette(HPALETTE palette) {
    // The same handle is kept as is rather than deleted.
    if (palette == globalPalette_) return;
    if (globalPalette_) DeleteObject(globalPalette_);
    globalPalette_ = palette;
    // The still bitmap is dropped and a change signalled only when it exists and uses another
    // palette.
    if (stillBitmap_ && stillBitmap_->Palette() != palette) {
        DropStillBitmap();
        SetPaletteModified(true);
        Changed(this);
    }
}

void TGIFImage::ReportWarning(TObject* sender, int32_t severity, const std::string& message) {
    // Without a handler, warnings are dropped.
    if (OnCodecWarning) OnCodecWarning(sender, severity, message);
}

void TGIFImage::SaveToFile(const std::string& fileName) {
    SaveFileThroughTemporary(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGIFImage::LoadFromFile(const std::string& fileName) {
    LoadGIFFile(fileName, [this](TStream& stream) { LoadFromStream(stream); });
}
