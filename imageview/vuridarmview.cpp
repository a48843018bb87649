// The multi-image view: the image list, selection, the bitmap check-out protocol, saving single
// images, the change notifications for attached components, creation and destruction.
#include "imageview/vuridarmview.h"

#include <algorithm>
#include <cerrno>

#include "imagecore/ieutilsGeometry.h"
#include "imageio/iemio.h"
#include "imageproc/vuridarprocCanvas.h"
#include "imageproc/vuridarprocStretch.h"
#include "imageproc/vuridarprocTransitions.h"
#include "imageview/vuridarmviewInternal.h"
#include "rtl/SysUtils.h"

// A control owner lends its font to the caption; any other owner leaves the font as it was
// constructed. Only a multi-image owner sets the caption's background, which otherwise stays
// clBtnFace.
TIEMText::TIEMText(TIEView* owner, int32_t position)
    : font_(std::make_unique<TFont>()), owner_(owner), position_(position) {
    if (auto* control = dynamic_cast<TControl*>(owner)) font_->Assign(control->Font());
    if (auto* view = dynamic_cast<TVuridArMView*>(owner)) Background = view->Background();
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

TVuridArMView::TVuridArMView(TComponent* owner) : TIEView(owner) {
    // Keeps the current position and gives the view its default size of 180 by 90.
    SetBounds(Left(), Top(), 180, 90);
    internalIO_ = std::make_unique<TVuridArIO>(nullptr);
    imageStore_ = std::make_unique<TIEVirtualImageList>("ILIST");
    // The store's cache size follows imageCacheSize_ (10 unless changed); SetImageCacheSize later
    // updates both together.
    imageStore_->SetCacheSize(imageCacheSize_);
    thumbnailCache_ = std::make_unique<TIEVirtualImageList>("ICACHE");
    transitionEffects_ = std::make_unique<TIETransitionEffects>(this);
    TransitionEffect = iettNone;
    wallPaper_ = std::make_unique<TPicture>();
    SoftShadow.OffsetX = 3;
    SoftShadow.OffsetY = 3;
    SoftShadow.ShadowColor = TRGB{0, 0, 0};
    // The timer has no owner, so only playTimer_ frees it. It starts disabled and each tick runs
    // one PlayStep.
    playTimer_ = std::make_unique<TTimer>(nullptr);
    playTimer_->SetEnabled(false);
    playTimer_->OnTimer = [this](TObject*) { PlayStep(); };
    // Made last, after every store and component of the view has been set up.
    loaderThread_ = std::make_unique<TIEStarter>(*this);
}

TVuridArMView::~TVuridArMView() {
    // Set first so that the FireDeselect calls reached from DeselectNoRepaint raise no
    // OnImageDeselect while the view is being torn down.
    destroying_ = true;
    // No PlayStep may run once the teardown has started.
    playTimer_->SetEnabled(false);
    // Gives any checked-out bitmap of the selection back to the store while the store still
    // exists.
    DeselectNoRepaint();
    // The loader thread goes first, so that nothing else starts or frees loads; then the running
    // loads are cancelled and given a second to report before they are freed.
    std::unique_ptr<TIEStarter> starter;
    {
        // Taken out under its lock: a load reporting now wakes either the thread or nothing.
        std::lock_guard<std::mutex> guard(loaderThreadLock_);
        starter = std::move(loaderThread_);
    }
    // Terminate asks the thread to stop and Wake rouses it if it is waiting. The reset then frees
    // it before the running loads are stopped.
    starter->Terminate();
    starter->Wake();
    starter.reset();
    StopLoading();
    {
        // The list is taken out under lock_ and freed after Leave, so lock_ is not held while the
        // loaders are destroyed.
        std::vector<std::unique_ptr<TLoader>> loaders;
        lock_.Enter();
        loaders.swap(runningLoaders_);
        lock_.Leave();
        loaders.clear();   // each waits for its load thread
    }
    // The components go before the images, and the images go before the stores that hold their
    // pixels.
    containerLoaders_.clear();
    mio_.reset();
    proc_.reset();
    while (!images_.empty()) RemoveImage(GetImageCount() - 1);
    transitionEffects_.reset();
    selectedIndex_ = -1;
    multiSelectedImages_.clear();
    selectedBitmap_ = nullptr;
    // The caches are freed only after every entry has given its store entries back.
    thumbnailCache_.reset();
    imageStore_.reset();
    internalIO_.reset();
}

// ---------------------------------------------------------------------------------------------
// Image list

TIEImageInfo* TVuridArMView::Entry(int32_t index) {
    // Every per-image accessor relies on this bounds check: an index outside the list yields
    // nullptr, and the callers then fall back to a default.
    if (index < 0 || index >= GetImageCount()) return nullptr;
    return images_[size_t(index)].get();
}

const TIEImageInfo* TVuridArMView::Entry(int32_t index) const {
    if (index < 0 || index >= GetImageCount()) return nullptr;
    return images_[size_t(index)].get();
}

std::unique_ptr<TIEImageInfo> TVuridArMView::NewEntry() {
    auto entry = std::make_unique<TIEImageInfo>();
    entry->Background = Background();
    // Three captions, at positions 0 (top), 1 (info) and 2 (bottom); GetImageText accepts exactly
    // this range.
    for (int32_t position = 0; position < 3; ++position)
        entry->Texts[size_t(position)] = std::make_unique<TIEMText>(this, position);
    return entry;
}

void TVuridArMView::InsertEntry(int32_t index) {
    // Playback stops before the list changes, so the frame index cannot point past a shifted
    // image.
    SetPlaying(false);
    std::unique_ptr<TIEImageInfo> entry = NewEntry();
    // images_, the load indexes and the selection indexes change together under lock_.
    lock_.Enter();
    if (index >= 0 && index < GetImageCount()) {
        images_.insert(images_.begin() + index, std::move(entry));
        // Called with the first moved index and +1, matching the entries that moved one place up,
        // so the loads keep addressing the same images.
        ShiftLoads(index, +1);
        // The selection keeps pointing at the image it pointed at: otherwise a checked-out bitmap
        // would later be written back into the image that moved into its place.
        if (selectedIndex_ >= index) ++selectedIndex_;
        // Example: inserting at 2 with multi-selection {1, 3} gives {1, 4}. Index 1 stays, and
        // index 3 follows its image to 4.
        for (int32_t& selected : multiSelectedImages_)
            if (selected >= index) ++selected;
    } else {
        // A negative index, or one at or past the end, appends; nothing shifts then.
        images_.push_back(std::move(entry));
    }
    lock_.Leave();
}

void TVuridArMView::InsertImage(int32_t index) {
    // A negative index inserts at the front. The change is then reported with the caller's index
    // as given.
    InsertEntry(std::max(index, 0));
    lastChangeKind_ = iemcInserted;
    lastChangeIndex_ = index;
    // Handlers read the kind and index through GetLastChangeKind and GetLastChangeIndex during
    // this call; afterwards the kind is back to iemcNone.
    CallBitmapChangeHandlers();
    UpdateEx(false);
}

void TVuridArMView::InsertAndSelectImage(int32_t index) {
    // Example: with 5 images, index 9 or -1 becomes 5, an append. The new image is then selected
    // at the index it really has.
    const int32_t position = index >= 0 && index < GetImageCount() ? index : GetImageCount();
    InsertEntry(position);
    SelectImageNoRepaint(position);
    lastChangeKind_ = iemcInserted;
    // Taken after the selection, so it is the selected index rather than the caller's index.
    lastChangeIndex_ = selectedIndex_;
    CallBitmapChangeHandlers();
    UpdateEx(false);
}

int32_t TVuridArMView::AppendImage() {
    // The count before the append is the new image's index.
    const int32_t index = GetImageCount();
    InsertAndSelectImage(index);
    return index;
}

int32_t TVuridArMView::AppendBlankImage(int32_t width, int32_t height, TIEPixelFormat pixelFormat) {
    TIEBitmap blank;
    // A failed allocation returns before anything is appended.
    if (!blank.Allocate(width, height, pixelFormat)) return -1;
    // The one-channel formats (1-bit gray, 8-bit gray, 8-bit palette) take the single value 255.
    // Every other format takes 0xFFFFFF as a packed colour.
    blank.Fill(pixelFormat == ie1g || pixelFormat == ie8g || pixelFormat == ie8p ? 255.0 : double(0xFFFFFF));
    const int32_t index = AppendImage();
    SetImage(index, &blank);
    return index;
}

void TVuridArMView::SetImage(int32_t index, TIEBitmap* bitmap) {
    if (bitmap == nullptr) return;
    StoreImage(index, bitmap);
    InvalidateThumbnail(index);
    UpdateEx(false);
}

std::unique_ptr<TIEBitmap> TVuridArMView::ReduceForStore(TIEBitmap& bitmap, bool fromLoader) {
    const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
    // Normal storage keeps full images, so nothing is reduced.
    if (storeType_ == ietNormal) return nullptr;
    // Example: with enlargement off and a 100x100 box, an 80x60 image returns nullptr and is
    // stored at its own size.
    if (!enlargeSmallImages_ && width <= thumbWidth_ && height <= thumbHeight_) return nullptr;
    int32_t targetWidth = thumbWidth_, targetHeight = thumbHeight_;
    // For a source with a zero side the fitting is skipped and the target stays the full box.
    if (width != 0 && height != 0) IEFitSize(width, height, thumbWidth_, thumbHeight_, targetWidth, targetHeight);
    // A source already at its fitted size is stored without a copy.
    if (targetWidth == width && targetHeight == height) return nullptr;
    if (targetWidth < 1 || targetHeight < 1) return nullptr;   // a box of no size: kept as it is

    auto target = std::make_unique<TIEBitmap>(targetWidth, targetHeight, ie24RGB);
    TIEBitmap* source = &bitmap;
    std::unique_ptr<TIEBitmap> converted;
    // This writes 0x808080 into the caller's own bitmap before the reduction.
    if (!fromLoader && bitmap.GetPixelFormat() == ie24RGB && bitmap.HasAlphaChannel())
        FillTransparentPixels(bitmap, 0x808080);
    // A loaded bitmap in any format other than 24-bit RGB or 1-bit gray is converted on a copy.
    // This routes it through filtered resampling and leaves the loader's bitmap unchanged.
    if (fromLoader && bitmap.GetPixelFormat() != ie24RGB && bitmap.GetPixelFormat() != ie1g && StoreFilter != rfNone) {
        converted = std::make_unique<TIEBitmap>();
        converted->Assign(&bitmap);
        converted->SetPixelFormat(ie24RGB);
        source = converted.get();
    }
    const TIEPixelFormat format = source->GetPixelFormat();
    if (format == ie1g) {
        // A 1-bit source is averaged over its whole rectangle, (0,0) to (width-1, height-1), into
        // the 24-bit target.
        StretchRectAveraged(*source, 0, 0, width - 1, height - 1, *target);
    } else if (format == ie24RGB && StoreFilter != rfNone) {
        ResampleFiltered(*source, *target, StoreFilter, nullptr, {});
    } else {
        // The target is reallocated in the source's own format. The palette is copied for 8-bit
        // paletted images so the copied indexes keep their colours.
        target->Allocate(targetWidth, targetHeight, format);
        if (format == ie8p)
            for (int32_t i = 0; i < source->GetPaletteLength(); ++i) target->SetPaletteColor(i, source->GetPaletteColor(i));
        StretchNearest(*source, *target, nullptr, {});
    }
    // The alpha is taken from the original bitmap, not from the converted copy. It falls back to
    // rfFastLinear when StoreFilter is rfNone.
    if (bitmap.HasAlphaChannel()) {
        TIEBitmap* alpha = bitmap.GetAlphaChannel();
        ResampleGray8Filtered(*alpha, *target->GetAlphaChannel(), StoreFilter == rfNone ? rfFastLinear : StoreFilter);
        target->GetAlphaChannel()->SetFull(alpha->Full());
    }
    return target;
}

void TVuridArMView::StoreInEntry(int32_t index, TIEBitmap& bitmap) {
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return;
    // The size before any reduction is recorded. Example: a 400x300 picture stored under ietThumb
    // reports 400x300 as its source size, while GetImageWidth gives the reduced width.
    const int32_t sourceWidth = bitmap.GetWidth(), sourceHeight = bitmap.GetHeight();
    if (entry->Image != nullptr) {
        // The old pixels and their drawn thumbnail are dropped before the new bitmap is added.
        imageStore_->Delete(entry->Image);
        entry->Image = nullptr;
        InvalidateThumbnail(index);
    }
    std::unique_ptr<TIEBitmap> reduced = ReduceForStore(bitmap, false);
    entry->Image = imageStore_->AddBitmap(reduced ? *reduced : bitmap);
    // AddBitmap may yield nullptr; the entry then stays without pixels and without a source size.
    if (entry->Image != nullptr) {
        imageStore_->SetImageSourceWidth(entry->Image, sourceWidth);
        imageStore_->SetImageSourceHeight(entry->Image, sourceHeight);
    }
}

void TVuridArMView::StoreImage(int32_t index, TIEBitmap* bitmap) {
    if (bitmap == nullptr) return;
    // Only the store change is locked; the change handlers below run outside lock_.
    lock_.Enter();
    StoreInEntry(index, *bitmap);
    lock_.Leave();
    if (index == selectedIndex_) {
        selectedBitmap_ = nullptr;   // the store freed it with the old image
        CallBitmapChangeHandlers();
    }
}

void TVuridArMView::StoreImageFromTBitmap(int32_t index, TBitmap* bitmap) {
    if (bitmap == nullptr) return;
    TIEBitmap wrapped;
    // The wrapper lives only for this call, which is enough because StoreImage keeps its own copy.
    wrapped.EncapsulateTBitmap(bitmap, true);
    StoreImage(index, &wrapped);
}

bool TVuridArMView::RemoveImage(int32_t index) {
    // Playback stops even when the index turns out to be outside the list.
    SetPlaying(false);
    if (index < 0 || index >= GetImageCount()) return false;
    CancelImageLoad(index);
    const int32_t selected = selectedIndex_;
    // The selection is remembered and then released, so a checked-out bitmap goes back before its
    // store entry is deleted.
    DeselectNoRepaint();
    lock_.Enter();
    TIEImageInfo* entry = Entry(index);
    if (entry->Image != nullptr) {
        imageStore_->Delete(entry->Image);
        entry->Image = nullptr;
    }
    InvalidateThumbnail(index);
    images_.erase(images_.begin() + index);
    // Loads of the images after the removed one move one place down with them.
    ShiftLoads(index + 1, -1);
    lock_.Leave();
    const int32_t count = GetImageCount();
    // Examples: with 5 images, removing the selected 4 selects the new last, 3; removing 1 while 3
    // is selected selects 2; removing the selected 2 selects index 2, the next image. A previous
    // selection of -1 stays -1, because SelectImageNoRepaint ignores negative indexes.
    if (index == selected && index >= count)
        SelectImageNoRepaint(count - 1);
    else if (index < selected)
        SelectImageNoRepaint(selected - 1);
    else
        SelectImageNoRepaint(selected);
    lastChangeKind_ = iemcDeleted;
    lastChangeIndex_ = index;
    CallBitmapChangeHandlers();
    return true;
}

void TVuridArMView::DeleteImage(int32_t index) {
    // The view repaints only when an image was actually removed.
    if (RemoveImage(index)) UpdateEx(false);
}

void TVuridArMView::Clear() {
    // The paint lock keeps the removals from repainting one by one; EndPaintLock repaints once the
    // count is back at 0.
    BeginPaintLock();
    while (!images_.empty()) RemoveImage(GetImageCount() - 1);
    EndPaintLock();
}

void TVuridArMView::SetImageBackground(int32_t index, TColor color) {
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return;
    entry->Background = color;
    // The drawn thumbnail is dropped so the next paint draws it with the new colour.
    InvalidateThumbnail(index);
    UpdateEx(false);
}

TColor TVuridArMView::GetImageBackground(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    // Outside the list the view's own background is returned.
    return entry ? entry->Background : Background();
}

void TVuridArMView::SetImageDelay(int32_t index, int32_t milliseconds) {
    // The delay is used only by playback, so nothing is repainted.
    if (TIEImageInfo* entry = Entry(index)) entry->Delay = milliseconds;
}

int32_t TVuridArMView::GetImageDelay(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    return entry ? entry->Delay : 0;
}

void TVuridArMView::SetImageSourceWidth(int32_t index, int32_t value) {
    TIEImageInfo* entry = Entry(index);
    // The value is kept with the stored image, so the next StoreInEntry overwrites it with the new
    // bitmap's size.
    if (entry != nullptr && entry->Image != nullptr) imageStore_->SetImageSourceWidth(entry->Image, value);
}

void TVuridArMView::SetImageSourceHeight(int32_t index, int32_t value) {
    TIEImageInfo* entry = Entry(index);
    if (entry != nullptr && entry->Image != nullptr) imageStore_->SetImageSourceHeight(entry->Image, value);
}

int32_t TVuridArMView::GetImageSourceWidth(int32_t index) {
    TIEImageInfo* entry = Entry(index);
    return entry != nullptr && entry->Image != nullptr ? imageStore_->GetImageSourceWidth(entry->Image) : 0;
}

int32_t TVuridArMView::GetImageSourceHeight(int32_t index) {
    TIEImageInfo* entry = Entry(index);
    return entry != nullptr && entry->Image != nullptr ? imageStore_->GetImageSourceHeight(entry->Image) : 0;
}

int32_t TVuridArMView::GetImageWidth(int32_t index) {
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr || entry->Image == nullptr) return 0;
    // The store is read under lock_.
    TIELockGuard guard(lock_);
    return imageStore_->GetImageWidth(entry->Image);
}

int32_t TVuridArMView::GetImageHeight(int32_t index) {
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr || entry->Image == nullptr) return 0;
    TIELockGuard guard(lock_);
    return imageStore_->GetImageHeight(entry->Image);
}

int32_t TVuridArMView::ImageRow(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    return entry ? entry->Row : 0;
}

int32_t TVuridArMView::ImageCol(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    return entry ? entry->Col : 0;
}

int32_t TVuridArMView::ImageX(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    return entry ? entry->X : 0;
}

int32_t TVuridArMView::ImageY(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    return entry ? entry->Y : 0;
}

void TVuridArMView::SetImageFileName(int32_t index, const WideString& fileName) {
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return;
    TIELockGuard guard(lock_);
    entry->FileName = fileName;
}

WideString TVuridArMView::GetImageFileName(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    return entry ? entry->FileName : WideString();
}

void TVuridArMView::SetImageID(int32_t index, int32_t id) {
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return;
    TIELockGuard guard(lock_);
    entry->ID = id;
}

int32_t TVuridArMView::GetImageID(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    // -1 matches the ID of an entry that was never given one.
    return entry ? entry->ID : -1;
}

TIEMText* TVuridArMView::GetImageText(int32_t index, int32_t position) {
    TIEImageInfo* entry = Entry(index);
    // Positions run from 0 to 2, the three captions made in NewEntry.
    if (entry == nullptr || position < 0 || position > 2) return nullptr;
    return entry->Texts[size_t(position)].get();
}

bool TVuridArMView::HasStoredImage(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    return entry != nullptr && entry->Image != nullptr;
}

bool TVuridArMView::HasDrawnThumbnail(int32_t index) const {
    const TIEImageInfo* entry = Entry(index);
    return entry != nullptr && entry->CacheImage != nullptr;
}

void TVuridArMView::InvalidateThumbnail(int32_t index) {
    TIEImageInfo* entry = Entry(index);
    // An image without a drawn thumbnail has nothing to drop.
    if (entry == nullptr || entry->CacheImage == nullptr) return;
    TIELockGuard guard(lock_);
    thumbnailCache_->Delete(entry->CacheImage);
    entry->CacheImage = nullptr;
}

void TVuridArMView::InvalidateAllThumbnails() {
    for (int32_t index = 0; index < GetImageCount(); ++index) InvalidateThumbnail(index);
}

// ---------------------------------------------------------------------------------------------
// Selection

void TVuridArMView::FireSelect(int32_t index) {
    // userAction_ is set only around input handling, so selections made by code raise no event.
    if (userAction_ && OnImageSelect) OnImageSelect(this, index);
}

void TVuridArMView::FireDeselect(int32_t index) {
    // No event is raised once destruction has begun.
    if (userAction_ && !destroying_ && OnImageDeselect) OnImageDeselect(this, index);
}

void TVuridArMView::SelectImage(int32_t index) {
    if (playing_ || index < 0 || index >= GetImageCount()) return;
    // Reselecting the single selected image does nothing and does not repaint; in multi-select
    // mode it passes on and toggles instead.
    if (!multiSelecting_ && index == selectedIndex_) return;
    SelectImageNoRepaint(index);
    if (!selectionSuppressed_) UpdateEx(false);
}

void TVuridArMView::SelectImageNoRepaint(int32_t index) {
    // Cleared first, so after any early return the caller can see that this call changed nothing.
    selectionChanged_ = false;
    if (playing_ || index < 0 || index >= GetImageCount()) return;
    // Edits made through GetIEBitmap are written back to the store before the selection moves, and
    // the old thumbnail is redrawn from them.
    if (selectedIndex_ >= 0 && selectedBitmap_ != nullptr) {
        TIELockGuard guard(lock_);
        imageStore_->ReleaseBitmap(selectedBitmap_, true);
        selectedBitmap_ = nullptr;
        InvalidateThumbnail(selectedIndex_);
    }
    if (enableMultiSelect_) {
        if (!multiSelecting_) {
            // A copy is iterated so that a deselect handler that changes the list cannot disturb
            // the loop.
            for (int32_t selected : std::vector<int32_t>(multiSelectedImages_)) FireDeselect(selected);
            multiSelectedImages_.clear();
            selectionChanged_ = true;
        } else if (!selectionSuppressed_) {
            // With range extension a selected index is removed and pushed again at the end.
            // Example: {2, 5} with 2 selected again gives {5, 2}.
            auto found = std::find(multiSelectedImages_.begin(), multiSelectedImages_.end(), index);
            if (found != multiSelectedImages_.end()) {
                FireDeselect(index);
                multiSelectedImages_.erase(found);
                selectionChanged_ = true;
                if (!rangeExtension_) {
                    // A second selection of a selected image deselects it.
                    selectedIndex_ = -1;
                    return;
                }
            }
        }
        multiSelectedImages_.push_back(index);
        selectionChanged_ = true;
    }
    // The multi-selection list is updated, but no image becomes the single selection.
    if (selectionSuppressed_) {
        selectedIndex_ = -1;
        selectionChanged_ = true;
        return;
    }
    selectedIndex_ = index;
    selectionChanged_ = true;
    // The new image is checked out only when GetIEBitmap first asks for it.
    selectedBitmap_ = nullptr;
    CallBitmapChangeHandlers();
    FireSelect(index);
}

void TVuridArMView::DeselectNoRepaint() {
    if (selectedIndex_ >= 0) {
        TIEImageInfo* entry = Entry(selectedIndex_);
        // Only a checked-out image is released, with write-back; any other image has nothing to
        // return.
        if (entry != nullptr && entry->Image != nullptr && entry->Image->Out) {
            TIELockGuard guard(lock_);
            imageStore_->ReleaseByEntry(entry->Image, true);
            InvalidateThumbnail(selectedIndex_);
        }
    }
    if (enableMultiSelect_) {
        for (int32_t selected : std::vector<int32_t>(multiSelectedImages_)) FireDeselect(selected);
        multiSelectedImages_.clear();
    } else if (selectedIndex_ >= 0) {
        FireDeselect(selectedIndex_);
    }
    selectedIndex_ = -1;
    selectedBitmap_ = nullptr;
}

void TVuridArMView::DeselectAll() {
    DeselectNoRepaint();
    UpdateEx(false);
}

bool TVuridArMView::IsSelected(int32_t index) const {
    // An image counts as selected when it is the single selection or is in the multi-selection
    // list.
    return index == selectedIndex_ ||
           std::find(multiSelectedImages_.begin(), multiSelectedImages_.end(), index) != multiSelectedImages_.end();
}

// ---------------------------------------------------------------------------------------------
// Bitmap check-out

TIEBitmap* TVuridArMView::GetBitmap(int32_t index) {
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr) return nullptr;
    // An image without pixels is loaded synchronously before it is checked out.
    if (entry->Image == nullptr) LoadImageNow(index);
    TIELockGuard guard(lock_);
    // The entry is looked up again after the load and under lock_, so the store is read through
    // the list as it stands now.
    entry = Entry(index);
    if (entry == nullptr || entry->Image == nullptr) return nullptr;
    return imageStore_->GetBitmap(entry->Image);
}

void TVuridArMView::ReleaseBitmap(int32_t index) {
    TIEImageInfo* entry = Entry(index);
    if (entry == nullptr || entry->Image == nullptr) return;
    {
        TIELockGuard guard(lock_);
        imageStore_->ReleaseByEntry(entry->Image, true);
    }
    // selectedBitmap_ is cleared only when the last reference comes back. Example: the selection
    // is checked out once by GetIEBitmap and once by GetBitmap; the first release leaves Out set
    // and the cached pointer in place.
    if (index == selectedIndex_ && !entry->Image->Out) selectedBitmap_ = nullptr;
    InvalidateThumbnail(index);
}

TIEBitmap* TVuridArMView::GetIEBitmap() {
    if (selectedIndex_ < 0) return nullptr;
    // The selection is checked out at most once; SelectImageNoRepaint or DeselectNoRepaint later
    // gives that reference back.
    if (selectedBitmap_ == nullptr) selectedBitmap_ = GetBitmap(selectedIndex_);
    return selectedBitmap_;
}

TBitmap* TVuridArMView::GetTBitmap() {
    TIEBitmap* bitmap = GetIEBitmap();
    return bitmap ? bitmap->GetVclBitmap() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Saving

namespace {

// Lends the view's image to the internal I/O component for one save and takes it back after.
class TSaveSession {
public:
    TSaveSession(TVuridArMView& view, int32_t index) : view_(view), index_(index) {}
    // The bitmap is always detached from the I/O component, but it is released only when Prepare
    // actually checked it out.
    ~TSaveSession() {
        view_.InternalIO().SetIEBitmap(nullptr);
        if (bitmap_ == nullptr) return;
        // Giving the bitmap back may write to the store, which a full disk refuses; the save
        // already is what it is.
        try {
            view_.ReleaseBitmap(index_);
        } catch (const std::exception&) {
        }
    }
    // False (the I/O component's abort flag set) when the image cannot be had.
    bool Prepare() {
        TVuridArIO& io = view_.InternalIO();
        // Cleared so that a flag left over from an earlier operation does not make this save look
        // failed.
        io.AbortFlag = false;
        if (index_ < 0 || index_ >= view_.GetImageCount()) {
            io.AbortFlag = true;
            return false;
        }
        // The bitmap first: an image not loaded yet is loaded through the same component.
        bitmap_ = view_.GetBitmap(index_);
        if (bitmap_ == nullptr) {
            io.AbortFlag = true;
            return false;
        }
        // The image's own parameters come from the multi-image I/O component, which is made here
        // on first use. Without them the component keeps its previous parameters.
        if (TIOParamsVals* params = view_.GetMIO().GetParams(index_)) io.IOParams().Assign(params);
        // Saving synchronously means the file is complete before the session detaches and releases
        // the bitmap.
        io.SetRunAsync(false);
        io.SetIEBitmap(bitmap_);
        return true;
    }

private:
    TVuridArMView& view_;
    int32_t index_;
    TIEBitmap* bitmap_ = nullptr;
};

}  // namespace

bool TVuridArMView::SaveImageToFile(int32_t index, const WideString& fileName) {
    lastSaveErrno_ = 0;
    lastSaveMessage_.clear();
    // The session's destructor runs after the return value has been computed, so the bitmap goes
    // back only after the save.
    TSaveSession session(*this, index);
    // The system's error number is taken where the save gave up: a write or a file creation that
    // failed leaves its reason there. Reading the image from the store can fail the same way (the
    // store makes room by writing).
    errno = 0;
    try {
        // An index outside the list, or an image without pixels, returns here with lastSaveErrno_
        // still 0.
        if (!session.Prepare()) return false;
        internalIO_->SaveToFile(fileName);
    } catch (const std::exception& error) {
        // errno is read first in the handler, before anything else can change it.
        lastSaveErrno_ = errno;
        lastSaveMessage_ = error.what();
        internalIO_->AbortFlag = true;
    }
    if (!internalIO_->Aborting()) return true;
    // A writer that set the abort flag without raising anything leaves its reason in errno at this
    // point.
    if (lastSaveMessage_.empty()) lastSaveErrno_ = errno;
    // The file is written under a temporary name and put in place only when complete, so a
    // failed save leaves whatever was there before (a file, or a folder in the way) as it was.
    return false;
}

bool TVuridArMView::SaveImageToStream(int32_t index, TStream& stream, int32_t fileType) {
    TSaveSession session(*this, index);
    try {
        if (!session.Prepare()) return false;
        internalIO_->SaveToStream(stream, fileType);
    } catch (const std::exception&) {
        internalIO_->AbortFlag = true;
    }
    // No error is recorded here; only the abort flag decides the result.
    return !internalIO_->Aborting();
}

// ---------------------------------------------------------------------------------------------
// Change notification and components

void TVuridArMView::CallBitmapChangeHandlers() {
    TIEView::CallBitmapChangeHandlers();
    // Reset after the handlers, so a later notification that sets no kind reports iemcNone.
    lastChangeKind_ = iemcNone;
}

TVuridArMIO& TVuridArMView::GetMIO() {
    if (!mio_) {
        mio_ = std::make_unique<TVuridArMIO>(nullptr);
        mio_->SetAttachedMView(this);
        // The component is made with the handlers current at that moment; the setters below keep
        // it in step afterwards.
        mio_->OnProgress = onProgress_;
        mio_->OnFinishWork = onFinishWork_;
    }
    return *mio_;
}

void TVuridArMView::SetOnProgress(TIEProgressEvent handler) {
    onProgress_ = std::move(handler);
    if (mio_) mio_->OnProgress = onProgress_;
    SetProcEvents();
}

void TVuridArMView::SetOnFinishWork(TNotifyEvent handler) {
    onFinishWork_ = std::move(handler);
    if (mio_) mio_->OnFinishWork = onFinishWork_;
    SetProcEvents();
}

int32_t TVuridArMView::EndPaintLock() {
    // The count never goes below 0. Reaching 0, or calling this with no lock held, repaints with
    // the drawn thumbnails flushed.
    if (paintLockCount_ > 0) --paintLockCount_;
    if (paintLockCount_ == 0) UpdateEx(true);
    return paintLockCount_;
}

int32_t TVuridArMView::EndPaintLockNoRepaint() {
    if (paintLockCount_ > 0) --paintLockCount_;
    return paintLockCount_;
}

void TVuridArMView::SetBackground(TColor color) {
    TIEView::SetBackground(color);
    UpdateEx(true);
}

void TVuridArMView::SetThumbWidth(int32_t value) {
    thumbWidth_ = value;
    // Only the drawn thumbnails are dropped; images already reduced under ietThumb keep their
    // stored size.
    InvalidateAllThumbnails();
    UpdateEx(true);
}

void TVuridArMView::SetThumbHeight(int32_t value) {
    thumbHeight_ = value;
    InvalidateAllThumbnails();
    UpdateEx(true);
}

void TVuridArMView::SetHorizBorder(int32_t value) {
    horizBorder_ = value;
    UpdateEx(true);
}

void TVuridArMView::SetVertBorder(int32_t value) {
    vertBorder_ = value;
    UpdateEx(true);
}

void TVuridArMView::SetImageCacheSize(int32_t value) {
    imageCacheSize_ = value;
    // The store receives the new size at once.
    imageStore_->SetCacheSize(value);
}

void TVuridArMView::SetEnlargeSmallImages(bool value) {
    enlargeSmallImages_ = value;
    // Only a repaint follows; images already stored are not reduced again.
    UpdateEx(true);
}
