// The vector-object store: records, drawing order, selection, shared bitmaps and plug-in classes.
#include "imageview/ievectStore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "imagecore/ieutilsSystem.h"

namespace {

// One registry entry: the name written when saving, the dynamic type used to find that name again
// from an instance, and the factory used when loading.
struct PluginClass {
    std::string Name;
    std::type_index Type;
    TIEVPluginFactory Factory;
};

// A function-local static is built on its first call, so classes can register from static
// initializers in other translation units whatever their initialization order. Because registering
// removes the name first, each name has at most one entry.
std::vector<PluginClass>& PluginClasses() {
    static std::vector<PluginClass> classes;
    return classes;
}

// Bytes of a row that hold pixels (without the alignment at its end).
size_t UsedRowBytes(TIEBitmap& bitmap) { return size_t((int64_t(bitmap.GetWidth()) * bitmap.GetBitCount() + 7) / 8); }

// Compares only the pixel bytes of each row, so the alignment padding at the end of a row never
// makes two equal images differ. For example, width 10 at 24 bits gives (240 + 7) / 8 = 30 bytes,
// and width 10 at 1 bit gives 2. The caller has already matched the sizes.
bool SameRows(TIEBitmap& a, TIEBitmap& b) {
    size_t bytes = UsedRowBytes(a);
    for (int32_t row = 0; row < a.GetHeight(); ++row) {
        const uint8_t* rowA = a.GetScanline(row);
        const uint8_t* rowB = b.GetScanline(row);
        // A row that cannot be reached in either bitmap counts as a difference.
        if (!rowA || !rowB || std::memcmp(rowA, rowB, bytes) != 0) return false;
    }
    return true;
}

// Same size, format, alpha presence, pixel rows and alpha rows.
bool SameBitmap(TIEBitmap& a, TIEBitmap& b) {
    // Cheap header checks run first. They also guarantee that SameRows reads rows of equal width
    // and count from both bitmaps.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat() ||
        a.HasAlphaChannel() != b.HasAlphaChannel())
        return false;
    // Palette bitmaps with equal indexes can still show different colours, so the palettes are
    // compared entry by entry, over the length of a's palette.
    if (a.GetPixelFormat() == ie8p)
        for (int32_t i = 0; i < a.GetPaletteLength(); ++i)
            if (!(a.GetPaletteColor(i) == b.GetPaletteColor(i))) return false;
    if (!SameRows(a, b)) return false;
    // Alpha presence is already known to match, so alpha rows are compared only when both bitmaps
    // have them.
    return !a.HasAlphaChannel() || SameRows(*a.GetAlphaChannel(), *b.GetAlphaChannel());
}

// The result is a new bitmap owned by the caller, filled from source through Assign.
std::unique_ptr<TIEBitmap> CopyOf(TIEBitmap& source) {
    auto copy = std::make_unique<TIEBitmap>();
    copy->Assign(&source);
    return copy;
}

// Orders the corners so that X1 <= X2 and Y1 <= Y2. For example, X1 = 50 and X2 = 10 become 10 and
// 50.
void Normalize(TIEVObjectRec& record) {
    if (record.X1 > record.X2) std::swap(record.X1, record.X2);
    if (record.Y1 > record.Y2) std::swap(record.Y1, record.Y2);
}

// These kinds carry single-line text, a font and curve points that AppendCopy copies together.
bool HasTextKind(TIEVKind kind) { return kind == ievkTEXT || kind == ievkLINELABEL || kind == ievkPLUGIN; }

}  // namespace

// ---------------------------------------------------------------------------------------------

void TIEVSoftShadow::CopyFrom(const TIEVSoftShadow& source) {
    Enabled = source.Enabled;
    Radius = source.Radius;
    OffsetX = source.OffsetX;
    OffsetY = source.OffsetY;
    Intensity = source.Intensity;
    ShadowColor = source.ShadowColor;
}

void IEVRegisterPluginClass(const std::string& name, std::type_index type, TIEVPluginFactory factory) {
    // Removing the name first makes registering again replace the factory and type, and moves the
    // entry to the end.
    IEVUnregisterPluginClass(name);
    PluginClasses().push_back({name, type, std::move(factory)});
}

void IEVUnregisterPluginClass(const std::string& name) {
    auto& classes = PluginClasses();
    classes.erase(std::remove_if(classes.begin(), classes.end(), [&](const PluginClass& c) { return c.Name == name; }),
                  classes.end());
}

// typeid on a polymorphic reference gives the dynamic type, so a derived plug-in finds its own
// name. If two names share one type, the earlier entry wins.
std::string IEVPluginClassName(const TIEVPluginObject& plugin) {
    for (const PluginClass& c : PluginClasses())
        if (c.Type == std::type_index(typeid(plugin))) return c.Name;
    return {};
}

// Only the first entry with a matching name is used. What comes back is whatever its factory
// returns.
std::unique_ptr<TIEVPluginObject> IEVCreatePlugin(const std::string& name) {
    for (const PluginClass& c : PluginClasses())
        if (c.Name == name) return c.Factory();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

TIEVObjectRec::TIEVObjectRec() = default;
// Declaring the move noexcept lets std::vector move records, not copy them, when records_
// reallocates.
TIEVObjectRec::TIEVObjectRec(TIEVObjectRec&&) noexcept = default;
TIEVObjectRec& TIEVObjectRec::operator=(TIEVObjectRec&&) noexcept = default;

// Data is freed only when the length is positive, which is when the record owns it. With a length
// of 0 the pointer belongs to the application and is left alone.
TIEVObjectRec::~TIEVObjectRec() {
    if (UserDataLength > 0) std::free(UserData);
}

// ---------------------------------------------------------------------------------------------

TIEVectObjectStore::TIEVectObjectStore() {
    // The template's box runs from 0 to 63, which is 64 × 64, the size of the picture InitTemplate
    // gives it.
    template_.X2 = 63;
    template_.Y2 = 63;
    template_.Shadow = std::make_unique<TIEVSoftShadow>();
}

void TIEVectObjectStore::InitTemplate(const TFont& canvasFont) {
    // Height comes before width in this call. The handle is the template, so no repaint is
    // requested.
    SetObjBitmapFromIcon(IEV_CURRENT_OBJECT, 32513, 64, 64);
    TFont font;
    font.Assign(canvasFont);
    font.SetName("Arial");
    SetObjFont(IEV_CURRENT_OBJECT, font);
}

// Runs before the members are destroyed, so every record's bitmap release still reaches a live
// bitmaps_ table.
TIEVectObjectStore::~TIEVectObjectStore() {
    for (TIEVObjectRec& record : records_) FreeObjectData(record);
    FreeObjectData(template_);
}

// The template is checked before handles are resolved, so -2 on an empty store resolves to -1 and
// fails the range check (giving nullptr) and never reaches the template. With 3 records, -2 gives
// record 2.
TIEVObjectRec* TIEVectObjectStore::GetObjRecord(hobj handle) {
    if (handle == IEV_CURRENT_OBJECT) return &template_;
    if (handle == IEV_ALL_OBJECTS || handle == IEV_NULL_OBJECT) return nullptr;
    handle = ResolveHandle(handle);
    if (handle < 0 || handle >= RecordCount()) return nullptr;
    return &records_[size_t(handle)];
}

// The copy shares the source's entry in this store's bitmap table.
hobj TIEVectObjectStore::AppendObjectCopy(const TIEVObjectRec& source) { return AppendCopy(source, true); }

hobj TIEVectObjectStore::AppendCopy(const TIEVObjectRec& sourceRecord, bool shareBitmap) {
    // The source may be one of our own records, which the growth below moves.
    const TIEVObjectRec* sourcePointer = &sourceRecord;
    ptrdiff_t sourceIndex = -1;
    if (!records_.empty() && sourcePointer >= records_.data() && sourcePointer < records_.data() + records_.size())
        sourceIndex = sourcePointer - records_.data();
    // Both arrays grow in steps: to count + 522 whenever the count is a multiple of 512.
    if (objectList_.size() % 512 == 0) objectList_.reserve(objectList_.size() + 522);
    if (records_.size() % 512 == 0) {
        records_.reserve(records_.size() + 522);
        // Records moved: their plug-in instances follow them.
        for (TIEVObjectRec& record : records_)
            if (record.Plugin) record.Plugin->Record = &record;
    }
    // Records are only ever appended here, so a new record's handle is its index in records_.
    hobj handle = RecordCount();
    records_.emplace_back();
    const TIEVObjectRec& source = sourceIndex >= 0 ? records_[size_t(sourceIndex)] : sourceRecord;
    objectList_.push_back(handle);
    TIEVObjectRec& copy = records_.back();
    // Assigning through the base copies only the plain fields. Bitmap index and user data are then
    // cleared so that the copy neither takes a use count it never added nor frees the source's
    // owned user data.
    static_cast<TIEVObjectFields&>(copy) = source;
    copy.BitmapIndex = -1;
    copy.UserData = nullptr;
    copy.UserDataLength = 0;

    // Every copy gets its own shadow, keeping the defaults when the source has none.
    copy.Shadow = std::make_unique<TIEVSoftShadow>();
    if (source.Shadow) copy.Shadow->CopyFrom(*source.Shadow);

    // The clone points back at the new record and gets the view as its owner before Attach tells
    // it its handle.
    if (copy.Kind == ievkPLUGIN && source.Plugin) {
        copy.Plugin = source.Plugin->Clone();
        if (copy.Plugin) {
            copy.Plugin->Owner = Host.View;
            copy.Plugin->Record = &copy;
            copy.Plugin->Attach(handle);
        }
    }
    // The index refers to this store's table. SetObjBitmapIndex adds a use, or copies the bitmap
    // when sharing is off. When shareBitmap is false the index stays -1 for the caller to set.
    if (shareBitmap && (copy.Kind == ievkBITMAP || (copy.Kind == ievkMEMO && copy.MemoHasBitmap)))
        SetObjBitmapIndex(handle, source.BitmapIndex);

    if (HasTextKind(copy.Kind)) {
        // Text kinds always leave with a text value, empty when the source had none.
        copy.Text = source.Text.value_or(std::string());
        if (source.Font) copy.Font = std::make_unique<LOGFONTA>(*source.Font);
        copy.CurvePoints = source.CurvePoints;
    } else if (copy.Kind == ievkMEMO) {
        // Memo text stays absent when the source has none.
        copy.Text = source.Text;
        if (source.Font) copy.Font = std::make_unique<LOGFONTA>(*source.Font);
        if (source.MemoCharFormats) {
            // One entry per character and one more.
            size_t length = copy.Text ? copy.Text->size() : 0;
            std::vector<int32_t> formats(length + 1, 0);
            std::copy_n(source.MemoCharFormats->begin(), std::min(length, source.MemoCharFormats->size()), formats.begin());
            copy.MemoCharFormats = std::move(formats);
        }
        if (source.MemoFormats) copy.MemoFormats = std::make_unique<TIETextFormatList>(*source.MemoFormats);
    } else if (copy.Kind == ievkRULER || copy.Kind == ievkANGLE) {
        if (source.Font) copy.Font = std::make_unique<LOGFONTA>(*source.Font);
    }
    copy.Name = source.Name.value_or(std::string());

    // Line-like kinds keep their points in the order given, because the begin and end shapes and
    // the ruler's start and end refer to them.
    if (copy.Kind != ievkLINE && copy.Kind != ievkRULER && copy.Kind != ievkPOLYLINE && copy.Kind != ievkLINELABEL)
        Normalize(copy);
    // Only polylines keep points. ScreenPoints is not among the fields copied, so it starts empty.
    if (copy.Kind == ievkPOLYLINE) {
        copy.Points = source.Points;
    } else {
        copy.Points.clear();
        copy.PointFrame = TRect{};
    }
    return handle;
}

// The bitmap is released in this store's table, so a record must be freed by the store whose table
// its BitmapIndex indexes. The record is left empty, with BitmapIndex set to -1.
void TIEVectObjectStore::FreeObjectData(TIEVObjectRec& record) {
    ReleaseSharedBitmap(record.BitmapIndex);
    record.BitmapIndex = -1;
    record.Name.reset();
    record.Font.reset();
    record.Text.reset();
    record.MemoCharFormats.reset();
    record.MemoFormats.reset();
    record.CurvePoints.clear();
    record.Points.clear();
    record.PointFrame = TRect{};
    record.ScreenPoints.clear();
    record.Shadow.reset();
    record.Plugin.reset();
    if (record.UserDataLength > 0) std::free(record.UserData);
    record.UserData = nullptr;
    record.UserDataLength = 0;
}

// The interaction ends and the undo snapshot is taken before anything is freed.
void TIEVectObjectStore::DeleteAllObjects() {
    if (Host.ResetInteraction) Host.ResetInteraction();
    if (Host.BeginObjUndo) Host.BeginObjUndo();
    for (TIEVObjectRec& record : records_) FreeObjectData(record);
    // Swapping with empty vectors frees the capacity too, which clear would keep. Afterwards
    // RecordCapacity is 0 and the next append reserves again.
    std::vector<TIEVObjectRec>().swap(records_);
    std::vector<hobj>().swap(objectList_);
    selection_.clear();

    // The template keeps its picture while the table is rebuilt from nothing.
    std::unique_ptr<TIEBitmap> kept;
    // The template's picture is taken out of the table, the table is cleared, and the picture is
    // stored again. On the empty table it lands in slot 0 with a use count of 1.
    if (template_.BitmapIndex >= 0 && template_.BitmapIndex < int32_t(bitmaps_.size())) {
        kept = std::move(bitmaps_[size_t(template_.BitmapIndex)].Bitmap);
        template_.BitmapIndex = -1;
    }
    bitmaps_.clear();
    if (kept) SetObjBitmap(IEV_CURRENT_OBJECT, kept.get());

    if (Host.DoVectorialChanged) Host.DoVectorialChanged();
    FullUpdate();
}

// ---------------------------------------------------------------------------------------------
// Selection

void TIEVectObjectStore::SelectObjectNoEvent(hobj handle) {
    // -1 stays negative, so the template is never selected. An already selected handle is not
    // checked for, so selecting it twice lists it twice.
    handle = ResolveHandle(handle);
    // Only listed objects can be selected (not the template).
    TIEVObjectRec* record = handle >= 0 ? GetObjRecord(handle) : nullptr;
    if (record && (record->Flags & ievfSelectable)) selection_.push_back(handle);
}

void TIEVectObjectStore::SelectObject(hobj handle) {
    // The event fires even when nothing was added.
    SelectObjectNoEvent(handle);
    FireSelectObject();
}

bool TIEVectObjectStore::ObjectIsSelected(hobj handle) const {
    // -2 is resolved here because the selection holds resolved handles.
    handle = ResolveHandle(handle);
    return std::find(selection_.begin(), selection_.end(), handle) != selection_.end();
}

void TIEVectObjectStore::DeselectObject(hobj handle) {
    handle = ResolveHandle(handle);
    // Only the first occurrence is removed, and the event fires only when one was found.
    auto found = std::find(selection_.begin(), selection_.end(), handle);
    if (found == selection_.end()) return;
    selection_.erase(found);
    FireSelectObject();
}

void TIEVectObjectStore::ClearSelection() {
    selection_.clear();
    FireSelectObject();
}

void TIEVectObjectStore::ClearSelectionAndRepaint() {
    ClearSelection();
    FullUpdate();
}

void TIEVectObjectStore::GetSelectionExtent(TRect& rect) {
    // The rectangle starts inverted at (width, height, 0, 0) so that the min and max calls can
    // shrink or grow it. An empty selection leaves it inverted. With a 640 × 480 image and one
    // object from (10,20) to (100,200), the result is (10, 20, 100, 200). Objects beyond the image
    // widen it.
    TSize image = Host.ImageSize ? Host.ImageSize() : TSize{0, 0};
    rect = TRect{image.cx, image.cy, 0, 0};
    for (hobj handle : selection_) {
        const TIEVObjectRec& record = records_[size_t(handle)];
        rect.Left = std::min({rect.Left, record.X1, record.X2});
        rect.Top = std::min({rect.Top, record.Y1, record.Y2});
        rect.Right = std::max({rect.Right, record.X1, record.X2});
        rect.Bottom = std::max({rect.Bottom, record.Y1, record.Y2});
    }
}

// Left and Top stay 0. Right and Bottom are one past the largest coordinate, so a largest X of 99
// gives 100. An empty list gives all zeros.
void TIEVectObjectStore::GetObjectsExtent(TRect& rect) const {
    rect = TRect{0, 0, 0, 0};
    if (objectList_.empty()) return;
    int32_t right = INT32_MIN, bottom = INT32_MIN;
    for (hobj handle : objectList_) {
        const TIEVObjectRec& record = records_[size_t(handle)];
        right = std::max({right, record.X1, record.X2});
        bottom = std::max({bottom, record.Y1, record.Y2});
    }
    rect.Right = right + 1;
    rect.Bottom = bottom + 1;
}

// ---------------------------------------------------------------------------------------------
// Fonts and user data

void TIEVectObjectStore::SetObjFont(hobj handle, TFont& font) {
    TIEVObjectRec* found = GetObjRecord(handle);
    if (!found) return;
    TIEVObjectRec& record = *found;
    // The font is created on first use. The font colour goes to PenColor, which therefore serves
    // as the text colour.
    if (!record.Font) record.Font = std::make_unique<LOGFONTA>();
    *record.Font = font.LogFont();
    record.PenColor = font.Color();
    FullUpdateUnlessTemplate(handle);
}

TFontStyles TIEVectObjectStore::GetObjFontStyles(hobj handle) {
    const TIEVObjectRec* record = GetObjRecord(handle);
    // Without a record or a font, no style bits are set.
    if (!record || !record->Font) return 0;
    return TFontStyles(IELogFontStyleBits(record->Font.get()));
}

void TIEVectObjectStore::SetObjUserData(hobj handle, void* data) {
    TIEVObjectRec* record = GetObjRecord(handle);
    if (!record) return;
    // Only the pointer is set. The record owns it only once SetObjUserDataLength gives a positive
    // length, and from then on it is freed with the record.
    record->UserData = data;
    FullUpdateUnlessTemplate(handle);
}

void TIEVectObjectStore::SetObjUserDataLength(hobj handle, int32_t length) {
    TIEVObjectRec* record = GetObjRecord(handle);
    if (!record) return;
    record->UserDataLength = length;
    FullUpdateUnlessTemplate(handle);
}

// ---------------------------------------------------------------------------------------------
// Shared bitmaps

int32_t TIEVectObjectStore::FreeSlot() {
    // The first free slot is reused, otherwise one is appended. For example, the table [A, nil, B]
    // gives 1.
    for (size_t i = 0; i < bitmaps_.size(); ++i)
        if (!bitmaps_[i].Bitmap) return int32_t(i);
    bitmaps_.emplace_back();
    return int32_t(bitmaps_.size()) - 1;
}

TIEBitmap* TIEVectObjectStore::GetSharedBitmap(int32_t index) {
    // Out-of-range indexes and free slots both give nullptr.
    if (index < 0 || index >= int32_t(bitmaps_.size())) return nullptr;
    return bitmaps_[size_t(index)].Bitmap.get();
}

int32_t TIEVectObjectStore::FindSharedBitmap(TIEBitmap& bitmap) {
    // Searches from the end, comparing whole pixel data, so the cost grows with the table and the
    // image size.
    for (int32_t i = int32_t(bitmaps_.size()) - 1; i >= 0; --i)
        if (bitmaps_[size_t(i)].Bitmap && SameBitmap(*bitmaps_[size_t(i)].Bitmap, bitmap)) return i;
    return -1;
}

void TIEVectObjectStore::ReleaseSharedBitmap(int32_t index) {
    if (index < 0 || index >= int32_t(bitmaps_.size())) return;
    TIEVSharedBitmap& entry = bitmaps_[size_t(index)];
    // The last use frees the bitmap and leaves a free slot in place, so the other entries keep
    // their indexes. An unused loader entry (count 0) is freed as well. A count of 3 drops to 2.
    if (entry.UseCount <= 1) {
        entry.Bitmap.reset();
        entry.UseCount = 0;
    } else {
        --entry.UseCount;
    }
}

void TIEVectObjectStore::SetObjBitmap(hobj handle, TIEBitmap* bitmap) {
    TIEVObjectRec* found = GetObjRecord(handle);
    if (!found) return;
    TIEVObjectRec& record = *found;
    // The old entry is released before the search. If the record was its only user and the new
    // bitmap is equal to it, the new bitmap is stored again as a fresh copy.
    if (record.BitmapIndex >= 0) ReleaseSharedBitmap(record.BitmapIndex);
    record.BitmapIndex = -1;
    if (!bitmap) return;
    // For example, with sharing on and the pixels equal to entry 2, entry 2's count rises and the
    // record gets index 2.
    int32_t index = ShareBitmaps ? FindSharedBitmap(*bitmap) : -1;
    if (index >= 0) {
        ++bitmaps_[size_t(index)].UseCount;
    } else {
        index = FreeSlot();
        bitmaps_[size_t(index)].Bitmap = CopyOf(*bitmap);
        bitmaps_[size_t(index)].UseCount = 1;
    }
    record.BitmapIndex = index;
}

void TIEVectObjectStore::SetObjBitmapIndex(hobj handle, int32_t index) {
    TIEVObjectRec* found = GetObjRecord(handle);
    if (!found) return;
    TIEVObjectRec& record = *found;
    if (record.BitmapIndex >= 0) ReleaseSharedBitmap(record.BitmapIndex);
    record.BitmapIndex = -1;
    // An index may come from a file: only an entry that holds a bitmap can be shared or copied.
    if (index < 0 || index >= int32_t(bitmaps_.size()) || !bitmaps_[size_t(index)].Bitmap) return;
    // An entry loaded with a use count of 0 reaches 1 with its first object.
    if (ShareBitmaps) {
        ++bitmaps_[size_t(index)].UseCount;
        record.BitmapIndex = index;
    } else {
        std::unique_ptr<TIEBitmap> copy = CopyOf(*bitmaps_[size_t(index)].Bitmap);
        int32_t slot = FreeSlot();
        bitmaps_[size_t(slot)].Bitmap = std::move(copy);
        bitmaps_[size_t(slot)].UseCount = 1;
        record.BitmapIndex = slot;
    }
}

void TIEVectObjectStore::PackSharedBitmaps() {
    // For example, [A, nil, B] becomes [A, B], with renumber [0, -1, 1]. A record with index 2
    // moves to 1, and one pointing at the freed slot gets -1. Only the template and listed records
    // are updated.
    std::vector<int32_t> renumber(bitmaps_.size(), -1);
    std::vector<TIEVSharedBitmap> packed;
    for (size_t i = 0; i < bitmaps_.size(); ++i) {
        if (!bitmaps_[i].Bitmap) continue;
        renumber[i] = int32_t(packed.size());
        packed.push_back(std::move(bitmaps_[i]));
    }
    bitmaps_ = std::move(packed);
    auto update = [&](TIEVObjectRec& record) {
        if (record.BitmapIndex >= 0 && size_t(record.BitmapIndex) < renumber.size())
            record.BitmapIndex = renumber[size_t(record.BitmapIndex)];
    };
    update(template_);
    for (hobj handle : objectList_) update(records_[size_t(handle)]);
}

void TIEVectObjectStore::SetSharedBitmapTable(std::vector<std::unique_ptr<TIEBitmap>> bitmaps) {
    bitmaps_.clear();
    bitmaps_.resize(bitmaps.size());
    for (size_t i = 0; i < bitmaps.size(); ++i) bitmaps_[i].Bitmap = std::move(bitmaps[i]);
}

void TIEVectObjectStore::SetObjBitmapFromIcon(hobj handle, int32_t iconId, int32_t height, int32_t width) {
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    // The picture is 24-bit. Other icon ids leave it as SetSize made it.
    picture.SetSize(width, height);
    // The system's error icon (hand, 32513): the platform has no stock icons, so we draw ours,
    // a red disc with a white cross.
    if (iconId == 32513 && width > 0 && height > 0) {
        TCanvas& canvas = picture.Canvas();
        canvas.Brush().SetColor(TColor(0x0000CC));
        canvas.Pen().SetColor(TColor(0x000080));
        // For example, at 64 × 64 the disc spans 4 to 60, the pen is 6 wide and the cross runs
        // between 20 and 44.
        canvas.Ellipse(width / 16, height / 16, width - width / 16, height - height / 16);
        canvas.Pen().SetColor(clWhite);
        canvas.Pen().SetWidth(std::max(1, width / 10));
        canvas.MoveTo(width * 5 / 16, height * 5 / 16);
        canvas.LineTo(width * 11 / 16, height * 11 / 16);
        canvas.MoveTo(width * 11 / 16, height * 5 / 16);
        canvas.LineTo(width * 5 / 16, height * 11 / 16);
    }
    TIEBitmap bitmap;
    bitmap.CopyFromTBitmap(picture);
    // The bitmap is converted and then stored in the table, shared with an equal entry when
    // sharing is on.
    SetObjBitmap(handle, &bitmap);
    FullUpdateUnlessTemplate(handle);
}

// ---------------------------------------------------------------------------------------------
// Cloning

hobj TIEVectObjectStore::CloneObjectInto(hobj handle, TIEVectObjectStore& dest) {
    // The bitmap goes into dest's table as its own slot with a use count of 1. No equal entry
    // there is looked for, whatever dest's ShareBitmaps says. The source stays in this store, so
    // appending to dest does not move it.
    TIEVObjectRec* found = GetObjRecord(handle);
    if (!found) return IEV_NULL_OBJECT;
    TIEVObjectRec& source = *found;
    int32_t slot = -1;
    if (source.Kind == ievkBITMAP || (source.Kind == ievkMEMO && source.MemoHasBitmap)) {
        if (TIEBitmap* bitmap = GetSharedBitmap(source.BitmapIndex)) {
            slot = dest.FreeSlot();
            dest.bitmaps_[size_t(slot)].Bitmap = CopyOf(*bitmap);
            dest.bitmaps_[size_t(slot)].UseCount = 1;
        }
    }
    hobj copy = dest.AppendCopy(source, false);
    dest.records_[size_t(copy)].BitmapIndex = slot;
    dest.FullUpdate();
    return copy;
}

void TIEVectObjectStore::CloneAllObjectsInto(TIEVectObjectStore& dest) {
    // Clones are appended in drawing order, so dest's new handles follow it. Each clone requests a
    // repaint of dest, and one more follows.
    for (hobj handle : objectList_) CloneObjectInto(handle, dest);
    dest.FullUpdate();
}
