// The optimiser: the same animation in fewer bytes. Colour tables are sorted by use, pixels that
// repeat what is already shown become transparent, transparent borders are cropped, frames that
// show nothing new are dropped, and extensions and settings without effect are removed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gif/GIFImageModel.h"

bool ContainsIndex(const uint8_t* pixels, uint8_t index, int64_t count) {
    return pixels && count > 0 && std::memchr(pixels, index, static_cast<size_t>(count)) != nullptr;
}

namespace {

TRect Intersection(const TRect& a, const TRect& b) {
    const TRect r = Rect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                         std::min(a.Bottom, b.Bottom));
    return r.IsEmpty() ? TRect{} : r;
}

int32_t DisposalOf(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.GraphicControlExtension();
    return control ? control->DisposalMethod() : int32_t{dmNone};
}

// A frame is transparent through its graphic control extension.
bool HasTransparency(const TGIFSubImage& frame) {
    return frame.Transparent() && frame.GraphicControlExtension();
}

std::vector<TGIFColor> TableCopy(TGIFColorMap& map) {
    return std::vector<TGIFColor>(map.Entries(), map.Entries() + map.Count());
}

// A stream that keeps nothing and counts what is written to it: the size a block takes in a file.
class TByteCounter : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t count) override {
        bytes_ += count;
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return bytes_; }
    int64_t Size() override { return bytes_; }

private:
    int64_t bytes_ = 0;
};

// The bytes a frame takes in the file with its extensions.
int64_t StoredSize(TGIFSubImage& frame) {
    TByteCounter counter;
    frame.SaveToStream(counter);
    return counter.Size();
}

// Whether a frame on the global table names an index at or past Count as transparent (the
// only way merging puts such an index in its pixels).
bool NamesIndexFrom(TGIFSubImage& frame, int32_t count) {
    return HasTransparency(frame) && frame.ColorMap().Count() == 0 &&
           frame.GraphicControlExtension()->TransparentIndex() >= count;
}

// Whether any pixel differs from the transparent index.
bool HasVisiblePixel(TGIFSubImage& frame) {
    const uint8_t transparentIndex = frame.GraphicControlExtension()->TransparentIndex();
    const uint8_t* pixels = frame.Pixels();
    for (int64_t i = 0; i < frame.DataSize(); ++i)
        if (pixels[i] != transparentIndex) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frame steps

void TGIFSubImage::TrimTransparentBorder() {
    if (IsEmpty() || !transparent_ || !graphicControl_) return;
    const uint8_t transparentIndex = graphicControl_->TransparentIndex();
    const int32_t width = Width();
    const int32_t height = Height();
    auto pixel = [&](int32_t x, int32_t y) { return pixels_[size_t(y) * size_t(width) + size_t(x)]; };
    auto columnShows = [&](int32_t x) {
        for (int32_t y = 0; y < height; ++y)
            if (pixel(x, y) != transparentIndex) return true;
        return false;
    };

    int32_t left = 0;
    while (left < width && !columnShows(left)) ++left;
    if (left == width) {
        ResetFrame();
        return;
    }
    int32_t right = width - 1;
    while (!columnShows(right)) --right;
    auto rowShows = [&](int32_t y) {
        for (int32_t x = left; x <= right; ++x)
            if (pixel(x, y) != transparentIndex) return true;
        return false;
    };
    int32_t top = 0;
    while (!rowShows(top)) ++top;
    int32_t bottom = height - 1;
    while (!rowShows(bottom)) --bottom;

    const int32_t newWidth = right - left + 1;
    const int32_t newHeight = bottom - top + 1;
    TPixelBuffer trimmed(size_t(newWidth) * size_t(newHeight));
    for (int32_t y = 0; y < newHeight; ++y)
        std::copy_n(pixels_.begin() + static_cast<ptrdiff_t>(size_t(top + y) * size_t(width) + size_t(left)),
                    newWidth, trimmed.begin() + static_cast<ptrdiff_t>(size_t(y) * size_t(newWidth)));
    // The pixels are set directly: PlaceFrame would give the new size fresh, zeroed pixels.
    pixels_.swap(trimmed);
    descriptor_.Left = static_cast<uint16_t>(descriptor_.Left + left);
    descriptor_.Top = static_cast<uint16_t>(descriptor_.Top + top);
    descriptor_.Width = static_cast<uint16_t>(newWidth);
    descriptor_.Height = static_cast<uint16_t>(newHeight);
    DropCachedBitmap();
    DropMask();
}

// The new transparent index of an opaque frame is one its pixels do not use, so that none of its
// own pixels disappears with it.
void TGIFSubImage::MaskUnchangedPixels(TGIFSubImage* previous) {
    if (IsEmpty() || !previous || previous->IsEmpty()) return;
    const int32_t previousDisposal = DisposalOf(*previous);
    if (previousDisposal == dmBackground || previousDisposal == dmPrevious) return;
    const TRect overlap = Intersection(FrameRect(), previous->FrameRect());
    if (overlap.IsEmpty()) return;

    const bool wasTransparent = HasTransparency(*this);
    const bool usesGlobal = colorMap_->Count() == 0;
    if (!wasTransparent) {
        if (!usesGlobal && colorMap_->Count() >= 256) return;
        if (usesGlobal && (!image_ || image_->GlobalColorMap().Count() < 1 ||
                           image_->GlobalColorMap().Count() > 255))
            return;
    }
    int32_t target = wasTransparent ? graphicControl_->TransparentIndex() : -1;
    // Pixels set to an index past the table could not be written.
    if (target >= EffectiveColorMap().Count()) return;

    const std::vector<TGIFColor> ownTable = TableCopy(EffectiveColorMap());
    const std::vector<TGIFColor> previousTable = TableCopy(previous->EffectiveColorMap());
    const bool sameTable = &EffectiveColorMap() == &previous->EffectiveColorMap();
    const bool previousTransparent = HasTransparency(*previous);
    const uint8_t previousIndex =
        previousTransparent ? previous->GraphicControlExtension()->TransparentIndex() : 0;
    auto sameColor = [&](uint8_t own, uint8_t below) {
        if (sameTable && own == below) return true;
        return own < ownTable.size() && below < previousTable.size() &&
               ownTable[own] == previousTable[below];
    };

    // A free index: another transparent frame's index on the global table, or a new black entry.
    auto obtainIndex = [&]() -> int32_t {
        const int64_t pixelCount = DataSize();
        TGIFColorMap& table = usesGlobal ? static_cast<TGIFColorMap&>(image_->GlobalColorMap())
                                         : static_cast<TGIFColorMap&>(*colorMap_);
        if (usesGlobal)
            for (int32_t i = 0; i < image_->Images().Count(); ++i) {
                TGIFSubImage* other = image_->Images()[i];
                if (other == this || !HasTransparency(*other) || other->ColorMap().Count() != 0) continue;
                const uint8_t index = other->GraphicControlExtension()->TransparentIndex();
                if (index < table.Count() && !ContainsIndex(pixels_.data(), index, pixelCount))
                    return index;
            }
        if (ContainsIndex(pixels_.data(), static_cast<uint8_t>(table.Count()), pixelCount)) return -1;
        return table.AppendColor(clBlack);
    };

    bool obtained = false;
    const int32_t width = Width();
    const int32_t previousWidth = previous->Width();
    uint8_t* belowPixels = previous->Pixels();
    for (int32_t y = overlap.Top; y < overlap.Bottom; ++y) {
        uint8_t* own = pixels_.data() + size_t(y - Top()) * size_t(width) - size_t(Left());
        const uint8_t* below = belowPixels + size_t(y - previous->Top()) * size_t(previousWidth) -
                               size_t(previous->Left());
        for (int32_t x = overlap.Left; x < overlap.Right; ++x) {
            if (target >= 0 && own[x] == target) continue;
            if (previousTransparent && below[x] == previousIndex) continue;
            if (!sameColor(own[x], below[x])) continue;
            if (target < 0) {
                target = obtainIndex();
                if (target < 0) return;
                obtained = true;
            }
            own[x] = static_cast<uint8_t>(target);
        }
    }

    if (obtained) {
        if (!graphicControl_) Extensions().AddItem(std::make_unique<TGIFGraphicControlExtension>(*this));
        graphicControl_->SetTransparentFlag(true);
        graphicControl_->SetTransparentIndex(static_cast<uint8_t>(target));
    }
    DropCachedBitmap();
    DropMask();
}

TGIFSubImage::TSavedState TGIFSubImage::SaveState() const {
    TSavedState state;
    state.Pixels = pixels_;
    state.Descriptor = descriptor_;
    state.LocalColors = colorMap_->Count();
    state.HadControl = graphicControl_ != nullptr;
    state.TransparentFlag = graphicControl_ && graphicControl_->TransparentFlag();
    state.TransparentIndex = graphicControl_ ? graphicControl_->TransparentIndex() : 0;
    return state;
}

// A control extension that merging added is taken away again when it does nothing else (a
// later step may have given it a delay).
void TGIFSubImage::RestoreState(const TSavedState& state) {
    pixels_ = state.Pixels;
    descriptor_ = state.Descriptor;
    if (graphicControl_) {
        graphicControl_->SetTransparentFlag(state.TransparentFlag);
        if (state.HadControl) {
            graphicControl_->SetTransparentIndex(state.TransparentIndex);
        } else if (graphicControl_->DelayTime() == 0 && !graphicControl_->UserInputFlag() &&
                   graphicControl_->DisposalMethod() == dmNone) {
            extensions_->FreeAt(extensions_->IndexOf(graphicControl_));
        }
    }
    while (colorMap_->Count() > state.LocalColors) colorMap_->RemoveColor(colorMap_->Count() - 1);
    DropCachedBitmap();
    DropMask();
}

// ---------------------------------------------------------------------------------------------
// The image

void TGIFImage::OptimizeFrames(uint8_t options, TReductionMethod reductionMethod, int32_t quantizeBits,
                               TDitherKind ditherKind) {
    (void)quantizeBits;
    (void)ditherKind;
    if (Empty()) return;
    // The request is checked before anything changes, so a refused call leaves the image as it was.
    if (!(options & ooCleanup) && (options & ooReduceColors) && reductionMethod == crmCustomPalette)
        RaiseGIFError(sBadReductionMethod);

    StopAllPainters();
    painters_.LockList();
    const int32_t stepsTotal = 6 * frames_->Count();
    int32_t stepsDone = 0;
    auto stepDone = [&] {
        ++stepsDone;
        Progress(this, TProgressStage::psRunning,
                 static_cast<uint8_t>(std::min(100, stepsDone * 100 / stepsTotal)), false, TRect{},
                 sProgressOptimizing);
    };
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, sProgressOptimizing);
    auto frameAt = [&](int32_t index) { return frames_->GetSubImage(index); };

    try {
        // 1. Colour tables by use. The background index follows its colour.
        if (options & ooColorMap) {
            TGIFGlobalColorMap& global = GlobalColorMap();
            if (global.Count() > 0) {
                const uint8_t backgroundIndex = header_->Descriptor().BackgroundColorIndex;
                const bool hasBackground = backgroundIndex < global.Count();
                const TColor background = hasBackground ? global.ColorAt(backgroundIndex) : clBlack;
                if (global.SortColors() && hasBackground) {
                    int32_t index = global.FindColor(background);
                    if (index < 0 && global.Count() < 256) index = global.AppendColor(background);
                    if (index >= 0) header_->Descriptor().BackgroundColorIndex = static_cast<uint8_t>(index);
                }
            }
            for (int32_t i = 0; i < frames_->Count(); ++i) {
                if (frameAt(i)->ColorMap().Count() > 0) frameAt(i)->ColorMap().SortColors();
                stepDone();
            }
        }

        // 2. A transparent colour that no pixel uses.
        if (options & ooCleanup)
            for (int32_t i = 0; i < frames_->Count(); ++i) {
                TGIFSubImage& frame = *frameAt(i);
                if (HasTransparency(frame) &&
                    !ContainsIndex(frame.Pixels(), frame.GraphicControlExtension()->TransparentIndex(),
                                   frame.DataSize()))
                    frame.GraphicControlExtension()->SetTransparentFlag(false);
                stepDone();
            }

        // 3. Disposal of a frame that the next one covers completely with opaque pixels: what
        // it leaves behind is hidden. The next frame must not restore the state before it (3)
        // nor use a method players differ on (4 to 7).
        if (options & ooCleanup)
            for (int32_t k = 0; k + 1 < frames_->Count(); ++k) {
                TGIFSubImage& frame = *frameAt(k);
                TGIFSubImage& next = *frameAt(k + 1);
                TGIFGraphicControlExtension* control = frame.GraphicControlExtension();
                stepDone();
                if (!control || (control->DisposalMethod() != dmBackground &&
                                 control->DisposalMethod() != dmPrevious))
                    continue;
                if (next.Transparent() || DisposalOf(next) > dmBackground) continue;
                const TRect overlap = Intersection(frame.FrameRect(), next.FrameRect());
                if (!overlap.IsEmpty() && overlap == frame.FrameRect()) control->SetDisposalMethod(dmNone);
            }

        // Merging and cropping are meant to make each frame smaller, but transparent pixels
        // scattered through a frame that compressed well break its runs: every frame that came
        // out larger than it was goes back as it was (see below).
        const bool reshapes = (options & (ooMerge | ooCrop)) != 0;
        struct TKept {
            TGIFSubImage* Frame;
            int64_t Size;
            TGIFSubImage::TSavedState State;
        };
        std::vector<TKept> kept;
        const int32_t globalColors = GlobalColorMap().Count();
        int64_t sizeBefore = 0;
        if (reshapes)
            for (int32_t i = 0; i < frames_->Count(); ++i) {
                TGIFSubImage& frame = *frameAt(i);
                kept.push_back(TKept{&frame, StoredSize(frame), frame.SaveState()});
                sizeBefore += kept.back().Size;
            }

        // 4. Merge each frame with the frame shown beneath it.
        if (options & ooMerge)
            for (int32_t b = frames_->Count() - 1; b >= 1; --b) {
                int32_t previous = b - 1;
                while (previous > 0 && DisposalOf(*frameAt(previous)) == dmPrevious) --previous;
                frameAt(b)->MaskUnchangedPixels(frameAt(previous));
                stepDone();
            }

        // 5. Crop transparent borders. A frame that shows nothing is dropped when the frame before
        // stays visible in its time (which then grows by its delay); frames that erase their area
        // afterwards keep their size, since the erase covers their whole rectangle.
        if (options & ooCrop)
            for (int32_t b = frames_->Count() - 1; b >= 0; --b) {
                TGIFSubImage& frame = *frameAt(b);
                stepDone();
                if (frame.IsEmpty() || !HasTransparency(frame) || DisposalOf(frame) == dmBackground) continue;
                if (HasVisiblePixel(frame)) {
                    frame.TrimTransparentBorder();
                    continue;
                }
                if (b == 0 || DisposalOf(*frameAt(b - 1)) > dmNoDispose) continue;
                const uint16_t delay = frame.GraphicControlExtension()->DelayTime();
                TGIFSubImage& before = *frameAt(b - 1);
                if (delay > 0) {
                    if (!before.GraphicControlExtension())
                        before.Extensions().AddItem(std::make_unique<TGIFGraphicControlExtension>(before));
                    TGIFGraphicControlExtension& control = *before.GraphicControlExtension();
                    control.SetDelayTime(static_cast<uint16_t>(std::min(0xFFFF, control.DelayTime() + delay)));
                }
                frames_->FreeAt(b);
            }

        // Each frame is shown over the same picture whichever form the frames before it take, so
        // each keeps the smaller of its two forms. A black entry merging added to the global
        // table goes again when no frame names it transparent. Should the frames still come to
        // more than before (a grown table gives the frames on it a wider code), all go back.
        if (reshapes) {
            std::vector<TKept*> present;
            for (int32_t i = 0; i < frames_->Count(); ++i)
                for (TKept& entry : kept)
                    if (entry.Frame == frameAt(i)) present.push_back(&entry);
            for (TKept* entry : present)
                if (StoredSize(*entry->Frame) > entry->Size) entry->Frame->RestoreState(entry->State);
            TGIFGlobalColorMap& global = GlobalColorMap();
            const auto dropAddedColors = [&] {
                while (global.Count() > globalColors) global.RemoveColor(global.Count() - 1);
            };
            if (global.Count() > globalColors &&
                std::none_of(present.begin(), present.end(),
                             [&](TKept* entry) { return NamesIndexFrom(*entry->Frame, globalColors); }))
                dropAddedColors();
            {
                int64_t sizeAfter = 0;
                if (global.Count() > globalColors)
                    sizeAfter += 3 * ((int64_t{1} << global.IndexBits()) - (int64_t{1} << BitsForColorCount(globalColors)));
                for (TKept* entry : present) sizeAfter += StoredSize(*entry->Frame);
                if (sizeAfter > sizeBefore) {
                    for (TKept* entry : present) entry->Frame->RestoreState(entry->State);
                    dropAddedColors();
                }
            }
        }

        // 6. Extensions without effect, and frames left with nothing.
        if (options & ooCleanup)
            for (int32_t b = frames_->Count() - 1; b >= 0; --b) {
                TGIFSubImage& frame = *frameAt(b);
                const bool multiFrame = frames_->Count() > 1;
                TGIFExtensionList& extensions = frame.Extensions();
                for (int32_t i = extensions.Count() - 1; i >= 0; --i) {
                    TGIFExtension* extension = extensions[i];
                    const bool loop = dynamic_cast<TGIFAppExtNSLoop*>(extension) != nullptr;
                    const bool drop = dynamic_cast<TGIFCommentExtension*>(extension) ||
                                      dynamic_cast<TGIFTextExtension*>(extension) ||
                                      (dynamic_cast<TGIFApplicationExtension*>(extension) && !loop) ||
                                      (loop && !(b == 0 && multiFrame));
                    if (drop) extensions.FreeAt(i);
                }
                if (TGIFGraphicControlExtension* control = frame.GraphicControlExtension()) {
                    if ((control->DelayTime() == 0 || !multiFrame) && !control->TransparentFlag() &&
                        !control->UserInputFlag() && (control->DisposalMethod() < dmBackground || !multiFrame))
                        extensions.FreeAt(extensions.IndexOf(control));
                }
                if (frame.IsEmpty() && extensions.Count() == 0) frames_->FreeAt(b);
                stepDone();
            }
    } catch (...) {
        painters_.UnlockList();
        Progress(this, TProgressStage::psEnding, 0, false, TRect{}, sProgressOptimizing);
        throw;
    }
    painters_.UnlockList();
    Progress(this, TProgressStage::psEnding, 100, false, TRect{}, sProgressOptimizing);
}
