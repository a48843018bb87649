// TGIFImage as a framework graphic: registration with TPicture, assignment to and from other
// graphics, the still bitmap, the palette, the clipboard and form data.
#include <cstring>

#include "gif/GIFImageModel.h"
#include "graphics/Clipboard.h"

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

namespace {

// Registers the class for ".gif" files and for its own clipboard format, and reads whether the
// display needs a palette (8 bits per pixel or fewer). Undone when the program ends.
class TGIFImageUnit {
public:
    TGIFImageUnit() {
        const TGraphicClass gifClass = GraphicClassOf<TGIFImage>("TGIFImage");
        TPicture::RegisterFileFormat("gif", sGIFImage, gifClass);
        GIFClipboardFormat = RegisterClipboardFormat(sGIFImage);
        TPicture::RegisterClipboardFormat(GIFClipboardFormat, gifClass);
        HDC screen = GetDC(nullptr);
        const int bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
        ReleaseDC(nullptr, screen);
        DisplayIsPaletted = bitsPerPixel < 9;
        AutoDitherActive = DisplayIsPaletted;
    }
    ~TGIFImageUnit() { TPicture::UnregisterGraphicClass("TGIFImage"); }
    TGIFImageUnit(const TGIFImageUnit&) = delete;
    TGIFImageUnit& operator=(const TGIFImageUnit&) = delete;
};

const TGIFImageUnit gifImageUnit;

// Sets a flag for the lifetime of the guard.
class TBusyFlag {
public:
    explicit TBusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusyFlag() { flag_ = false; }
    TBusyFlag(const TBusyFlag&) = delete;
    TBusyFlag& operator=(const TBusyFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Header

void TGIFHeader::Assign(const TPersistent& source) {
    if (&source == this) return;
    if (const auto* header = dynamic_cast<const TGIFHeader*>(&source)) {
        colorMap_->Assign(*header->colorMap_);
        descriptor_ = header->descriptor_;
        return;
    }
    if (const auto* map = dynamic_cast<const TGIFColorMap*>(&source)) {
        ResetScreen();
        colorMap_->Assign(*map);
        return;
    }
    TGIFItem::Assign(source);
}

void TGIFHeader::ResetScreen() {
    colorMap_->ResetEntries();
    descriptor_ = TGIFScreenDescriptor{};
}

// ---------------------------------------------------------------------------------------------
// Assignment

void TGIFImage::Assign(const TPersistent& source) {
    if (&source == this) return;
    if (const auto* image = dynamic_cast<const TGIFImage*>(&source)) {
        AssignImage(*image);
        return;
    }
    ResetImage();
    // A failed import may already have sized the screen; the image is left empty.
    const TGIFScreenDescriptor emptyScreen = header_->Descriptor();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        frame->Assign(source);
    } catch (const EConvertError&) {
        // Not a graphic a frame can import: the framework refuses it with its own message.
        frame.reset();
        header_->Descriptor() = emptyScreen;
        TGraphic::Assign(source);
        return;
    } catch (...) {
        frame.reset();
        header_->Descriptor() = emptyScreen;
        throw;
    }
    AddFrame(std::move(frame));
}

// The source's progress and warning handlers report the copy; afterwards this image has none.
void TGIFImage::AssignImage(const TGIFImage& source) {
    ResetImage();
    OnProgress = source.OnProgress;
    OnCodecWarning = source.OnCodecWarning;
    auto unassignHandlers = [this] {
        OnProgress = nullptr;
        OnCodecWarning = nullptr;
    };
    try {
        Progress(this, TProgressStage::psStarting, 0, false, TRect{}, sProgressCopying);
        header_->Assign(*source.header_);
        painterPriority_ = source.painterPriority_;
        paintBackgroundColor_ = source.paintBackgroundColor_;
        paintFlags_ = source.paintFlags_;
        reductionMethod_ = source.reductionMethod_;
        ditherKind_ = source.ditherKind_;
        shownFrame_ = source.shownFrame_;
        OnCodecWarning = source.OnCodecWarning;
        OnPaintStart = source.OnPaintStart;
        OnFramePaint = source.OnFramePaint;
        OnFramePainted = source.OnFramePainted;
        OnLoopRestart = source.OnLoopRestart;
        OnPaintEnd = source.OnPaintEnd;

        const int32_t count = source.frames_->Count();
        for (int32_t i = 0; i < count; ++i) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(*source.frames_->GetSubImage(i));
            AddFrame(std::move(frame));
            Progress(this, TProgressStage::psRunning, static_cast<uint8_t>((i + 1) * 100 / count), false,
                     TRect{}, sProgressCopying);
        }
        FitScreenToFrames();
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, false, TRect{}, sProgressCopying);
        unassignHandlers();
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, false, TRect{}, sProgressCopying);
    unassignHandlers();
}

void TGIFImage::AssignTo(TPersistent& dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        // The still bitmap is a cache: making it does not change the image.
        TBitmap* still = const_cast<TGIFImage*>(this)->StillBitmap();
        if (still)
            bitmap->Assign(*still);
        else
            bitmap->SetSize(0, 0);
        return;
    }
    TGraphic::AssignTo(dest);
}

// A first frame that covers the screen is copied as rendered; any other is drawn at its place
// on a screen-sized bitmap.
TBitmap* TGIFImage::StillBitmap() {
    if (Empty()) return nullptr;
    if (stillBitmap_) return stillBitmap_.get();
    auto bitmap = std::make_unique<TBitmap>();
    TGIFSubImage& first = *frames_->GetSubImage(0);
    TBitmap* rendered = first.Width() == Width() && first.Height() == Height() ? first.FrameBitmap() : nullptr;
    if (rendered) {
        bitmap->Assign(*rendered);
    } else {
        if (HPALETTE palette = Palette()) bitmap->SetPalette(CopyPalette(palette));
        bitmap->SetSize(Width(), Height());
        first.DrawFrame(bitmap->Canvas(), Rect(0, 0, Width(), Height()), false, false);
    }
    bitmap->OnChange = [this](TObject*) { Changed(this); };
    stillBitmap_ = std::move(bitmap);
    return stillBitmap_.get();
}

// ---------------------------------------------------------------------------------------------
// Palette

HPALETTE TGIFImage::Palette() {
    if (gettingPalette_) RaiseGIFError(sNoColorTable);
    TBusyFlag busy(gettingPalette_);
    if (stillBitmap_ && stillBitmap_->Palette()) return stillBitmap_->Palette();
    if (globalPalette_) return globalPalette_;
    if (DitherForDisplay()) {
        globalPalette_ = CheckGDIHandle(MakeColorCubePalette());
        return globalPalette_;
    }
    if (header_->ColorMap().Count() == 0)
        return frames_->Count() > 0 ? frames_->GetSubImage(0)->FramePalette() : nullptr;
    globalPalette_ = header_->ColorMap().MakePalette();
    return globalPalette_;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void TGIFImage::LoadFromClipboardFormat(uint16_t format, THandle data, HPALETTE palette) {
    if (!data) data = GetClipboardData(format);
    if (data && format == GIFClipboardFormat) {
        const size_t size = GlobalSize(data);
        const void* bytes = GlobalLock(data);
        if (!bytes) RaiseGIFError(sInvalidData);
        TMemoryStream stream;
        try {
            stream.SetSize(static_cast<int64_t>(size));
            std::memcpy(stream.Memory(), bytes, size);
        } catch (...) {
            GlobalUnlock(data);
            throw;
        }
        GlobalUnlock(data);
        LoadFromStream(stream);
        return;
    }
    if (!data || format != CF_BITMAP) RaiseGIFError(sUnsupportedClipboardFormat);
    TBitmap bitmap;
    bitmap.LoadFromClipboardFormat(format, data, palette);
    Assign(bitmap);
}

// The bitmap form comes back to the caller; the file goes straight onto the clipboard. When the
// clipboard refuses the file, nothing is left behind: neither the block nor the bitmap form.
void TGIFImage::SaveToClipboardFormat(uint16_t& format, THandle& data, HPALETTE& palette) {
    if (Empty()) return;
    uint16_t bitmapFormat = 0;
    THandle bitmapData = 0;
    HPALETTE bitmapPalette = nullptr;
    StillBitmap()->SaveToClipboardFormat(bitmapFormat, bitmapData, bitmapPalette);
    HGLOBAL block = 0;
    try {
        TMemoryStream stream;
        SaveToStream(stream);
        block = GlobalAlloc(GHND | GMEM_DDESHARE, static_cast<size_t>(stream.Size()));
        if (!block) throw EOutOfMemory("Out of memory for the clipboard");
        void* bytes = GlobalLock(block);
        if (bytes) std::memcpy(bytes, stream.Memory(), static_cast<size_t>(stream.Size()));
        GlobalUnlock(block);
        if (!SetClipboardData(GIFClipboardFormat, block)) RaiseGIFError(sClipboardStoreFailed);
    } catch (...) {
        if (block) GlobalFree(block);
        if (bitmapData) DeleteObject(reinterpret_cast<HBITMAP>(bitmapData));
        if (bitmapPalette) DeleteObject(bitmapPalette);
        throw;
    }
    format = bitmapFormat;
    data = bitmapData;
    palette = bitmapPalette;
}

// ---------------------------------------------------------------------------------------------
// Form data

// The optimiser keeps each frame's smaller form, but tables sorted by use can still compress a
// few bytes worse: the smaller of the two is stored, and the image keeps the frames that were
// stored.
void TGIFImage::WriteData(TStream& stream) {
    if (!OptimizeWhenStreamed || Empty()) {
        TGraphic::WriteData(stream);
        return;
    }
    TMemoryStream plain;
    SaveToStream(plain);
    OptimizeFrames(ooCrop | ooMerge | ooCleanup | ooColorMap | ooReduceColors, crmNone, 8, dkNearest);
    TMemoryStream optimised;
    SaveToStream(optimised);
    if (optimised.Size() > plain.Size()) {
        plain.SetPosition(0);
        LoadFromStream(plain);
        plain.SetPosition(0);
        stream.CopyFrom(plain, 0);
        return;
    }
    optimised.SetPosition(0);
    stream.CopyFrom(optimised, 0);
}
