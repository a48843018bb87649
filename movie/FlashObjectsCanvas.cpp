// The drawing canvas: recording, analysis, playback with its record table, the table of GDI
// objects the metafile makes, coordinate conversion and the layer sprites with their clipping.
#include "movie/FlashObjectsCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "movie/FlashObjectsImages.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsTexts.h"

namespace {

uint32_t U32(const uint8_t* p) {
    // Reads a little-endian 32-bit value byte by byte, so record fields need no alignment.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }

// Records whose parameters start with a bounds rectangle.
bool HasBoundsField(uint32_t type) {
    switch (type) {
        case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 71: case 72: case 73: case 74: case 75:
        case 76: case 77: case 78: case 79: case 80: case 81: case 85: case 86: case 87: case 88: case 89:
        case 90: case 91: case 92: case 96: case 97: case 114: case 116: case 118:
        case 83: case 84:
            return true;
        default: return false;
    }
}

// The raster operation of a bitmap record, 0 for other records.
uint32_t RecordRop(const uint8_t* p, uint32_t size) {
    const uint32_t type = U32(p);
    // The raster-operation field sits at byte 40 of BITBLT and STRETCHBLT and at byte 68 of
    // STRETCHDIBITS; a record too short to hold it gives 0.
    if ((type == EMR_BITBLT || type == EMR_STRETCHBLT) && size >= 44) return U32(p + 40);
    if (type == EMR_STRETCHDIBITS && size >= 72) return U32(p + 68);
    return 0;
}

// Equal within one pixel; a rectangle of zero height must match exactly.
bool NearlyEqual(const TRect& a, const TRect& b) {
    // With a flat rectangle on either side, a one-pixel tolerance would match unrelated strips, so
    // only exact equality counts. Example: {0,0,10,10} and {1,1,11,9} are nearly equal.
    if (a.Top == a.Bottom || b.Top == b.Bottom) return a == b;
    return std::abs(a.Left - b.Left) <= 1 && std::abs(a.Top - b.Top) <= 1 && std::abs(a.Right - b.Right) <= 1 &&
           std::abs(a.Bottom - b.Bottom) <= 1;
}

constexpr uint32_t kPatInvert = 0x5A0049, kPatAndDest = 0xA000C9;

}  // namespace

bool IsDrawingRecord(uint32_t Type) {
    if (Type > 119) return false;
    return (Type >= 2 && Type <= 8) || Type == 15 || (Type >= 41 && Type <= 47) || (Type >= 53 && Type <= 56) ||
           (Type >= 62 && Type <= 66) || (Type >= 71 && Type <= 74) || (Type >= 76 && Type <= 79) || Type == 81 ||
           (Type >= 83 && Type <= 92) || Type == 96 || Type == 97 || Type == 105 || Type == 108 ||
           (Type >= 114 && Type <= 118);
}

TObjMFRecord::TObjMFRecord(const uint8_t* P, uint32_t ASize) : RecordType(U32(P)), Size(ASize) {
    // FirstParam is the word right after type and size; records shorter than 12 bytes leave it
    // unset.
    if (Size >= 12) FirstParam = U32(P + 8);
    if (HasBoundsField(RecordType) && Size >= 24)
        RecordBounds = TRect{I32(P + 8), I32(P + 12), I32(P + 16), I32(P + 20)};
    IsDrawing = IsDrawingRecord(RecordType);
    Rop = RecordRop(P, Size);
    // A DSTCOPY record leaves the destination unchanged, so it is marked not to draw from the
    // start.
    if (Rop == DSTCOPY) Draw = false;
}

std::unique_ptr<TFlashSprite> TFSpriteCanvas::Create(TFlashMovie* AMovie) const {
    return std::make_unique<TFSpriteCanvas>(AMovie);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TFlashCanvas::TFlashCanvas(TFlashMovie* AMovie) : Movie(AMovie), Surface_(std::make_unique<TBMPReader>()) {
    // Reset opens the first recording, so the canvas can be drawn on as soon as it exists.
    Reset();
}

TFlashCanvas::~TFlashCanvas() {
    if (Recording_) {
        // The device handle is dropped before the recording context is closed, so nothing draws
        // into a closed context.
        SetHandle(nullptr);
        DeleteEnhMetaFile(CloseEnhMetaFile(Recording_));
    }
    if (RecordedMetafile_) DeleteEnhMetaFile(RecordedMetafile_);
}

void TFlashCanvas::Reset() {
    // A finished but unconverted metafile is thrown away; Reset never converts.
    if (RecordedMetafile_) DeleteEnhMetaFile(RecordedMetafile_);
    RecordedMetafile_ = nullptr;
    if (Recording_) {
        SetHandle(nullptr);
        DeleteEnhMetaFile(CloseEnhMetaFile(Recording_));
        Recording_ = nullptr;
    }
    Dpi = 96;
    TRect frame;
    if (Movie) {
        const TRect& r = Movie->FrameRect();
        // CreateEnhMetaFile takes its frame in hundredths of a millimetre; here the movie's frame
        // size is scaled by 127/96, so a width of 9600 gives 12700.
        frame = TRect{0, 0, int32_t(std::lround((int64_t(r.Right) - r.Left) / 96.0 * 127)),
                      int32_t(std::lround((int64_t(r.Bottom) - r.Top) / 96.0 * 127))};
    } else {
        HDC screen = GetDC(nullptr);
        // Without a movie the screen size is used: 1920 pixels at 96 dpi give 1920 / 96 * 2540 =
        // 50800.
        frame = TRect{0, 0, int32_t(std::lround(GetDeviceCaps(screen, HORZRES) / double(Dpi) * 2540)),
                      int32_t(std::lround(GetDeviceCaps(screen, VERTRES) / double(Dpi) * 2540))};
        ReleaseDC(nullptr, screen);
    }
    Recording_ = CreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    SetHandle(Recording_);

    WorldTransform = XFORM{};
    TransformSet = false;
    ClipLayer = nullptr;
    MaskSprite = nullptr;
    ContentLayer = nullptr;
    ClipMode3 = false;
    CurrentLayer = nullptr;
    FirstLayer = nullptr;
    LineShape = nullptr;
    CurrentShape = nullptr;
    FontCache = nullptr;
    TextAlign = 0;
    // -1 marks no selected brush, pen or font; stock objects later use negative indices below -1.
    BrushIndex = PenIndex = FontIndex = PreviousBrush = -1;
    CurrentPosition = TPoint{};
    BkTransparent = false;
    InMaskedRegion_ = false;
    InPath = false;
    PathShape = nullptr;
    PathPoints_.clear();
    PathTypes_.clear();
    ClearObjects();
}

void TFlashCanvas::CloseRecording() {
    if (!Recording_) return;
    SetHandle(nullptr);
    if (RecordedMetafile_) DeleteEnhMetaFile(RecordedMetafile_);
    // The finished metafile replaces any earlier one; Recording_ being null afterwards makes a
    // second call do nothing.
    RecordedMetafile_ = CloseEnhMetaFile(Recording_);
    Recording_ = nullptr;
}

void TFlashCanvas::Convert() {
    CloseRecording();
    if (!RecordedMetafile_) return;
    // A metafile whose size query gives 0 or that has no drawing record is skipped, so no empty
    // layer sprite is made.
    if (GetEnhMetaFileBits(RecordedMetafile_, 0, nullptr) > 0 && !IsBlank(RecordedMetafile_)) {
        // CurrentLayer is cleared so Play starts a new top layer rather than adding to a previous
        // conversion's.
        CurrentLayer = nullptr;
        ScaleX = ScaleY = 1.0;
        Analyse(RecordedMetafile_, TRect{});
        Play(RecordedMetafile_, 0, false, 0);
    }
    // Converted once: a second Convert before Reset has nothing new to give.
    DeleteEnhMetaFile(RecordedMetafile_);
    RecordedMetafile_ = nullptr;
}

namespace {
int AnyDrawingProc(HDC, HANDLETABLE*, const ENHMETARECORD* Rec, int, void* Data) {
    if (IsDrawingRecord(Rec->iType)) {
        *static_cast<bool*>(Data) = true;
        // Returning 0 stops the enumeration at the first drawing record.
        return 0;
    }
    return 1;
}
}  // namespace

bool TFlashCanvas::IsBlank(HENHMETAFILE Metafile) {
    bool drawing = false;
    EnumEnhMetaFile(nullptr, Metafile, AnyDrawingProc, &drawing, nullptr);
    return !drawing;
}

bool TFlashCanvas::IsBlank() {
    // Only drawing records still marked Draw count, so a metafile whose drawing was all hidden by
    // the analysis is blank.
    for (int i = 0; i < Records_.Count(); ++i)
        if (Records_.Items(i)->IsDrawing && Records_.Items(i)->Draw) return false;
    return true;
}

void TFlashCanvas::FrameBoundsFrom(HENHMETAFILE Metafile) {
    ENHMETAHEADER h;
    GetEnhMetaFileHeader(Metafile, sizeof(h), &h);
    auto conv = [](int32_t v, int32_t pixels, int32_t mm) {
        // With no physical size in the header the frame is taken at 96 dpi: 2540 hundredths of a
        // millimetre give 96 pixels.
        if (mm <= 0) return int32_t(std::lround(v * 96.0 / 2540));
        // Hundredths of a millimetre become device pixels through the header's pixel and
        // millimetre sizes: 2540 with 1920 pixels over 508 mm gives 96.
        return int32_t(std::lround(double(v) * pixels / (mm * 100.0)));
    };
    FrameBounds_ = TRect{conv(h.rclFrame.Left, h.szlDevice.cx, h.szlMillimeters.cx),
                         conv(h.rclFrame.Top, h.szlDevice.cy, h.szlMillimeters.cy),
                         conv(h.rclFrame.Right, h.szlDevice.cx, h.szlMillimeters.cx),
                         conv(h.rclFrame.Bottom, h.szlDevice.cy, h.szlMillimeters.cy)};
}

void TFlashCanvas::Fit(HENHMETAFILE Metafile, const TRect& Rect) {
    FrameBoundsFrom(Metafile);
    const int32_t width = FrameBounds_.Right - FrameBounds_.Left, height = FrameBounds_.Bottom - FrameBounds_.Top;
    // The scale is multiplied, not replaced, so a correction set earlier for a converted metafile
    // is kept. Example: target 200, frame 100, ScaleX 1.5 gives 3.0. A zero extent leaves the
    // scale unchanged.
    if (width != 0) ScaleX = (Rect.Right - Rect.Left) * ScaleX / width;
    if (height != 0) ScaleY = (Rect.Bottom - Rect.Top) * ScaleY / height;
}

void TFlashCanvas::DrawMetafile(const TRect& Rect, TMetafile& Metafile, bool FitToRect) {
    // Whatever was drawn on the canvas so far is converted before Reset replaces the recording.
    Convert();
    Reset();
    if (Metafile.Empty()) return;
    std::unique_ptr<TMetafile> temporary;
    TMetafile* source = &Metafile;
    ScaleX = ScaleY = 1.0;
    if (!Metafile.Enhanced()) {
        // Re-read as enhanced; the scale puts its converted size back to the size it was given.
        const int32_t width = Metafile.Width(), height = Metafile.Height();
        Metafile.SetEnhanced(true);
        TMemoryStream stream;
        Metafile.SaveToStream(stream);
        // The caller's metafile gets its own form back; only the temporary copy stays enhanced.
        Metafile.SetEnhanced(false);
        stream.SetPosition(0);
        temporary = std::make_unique<TMetafile>();
        temporary->LoadFromStream(stream);
        source = temporary.get();
        if (source->Width() != 0) ScaleX = double(width) / source->Width();
        if (source->Height() != 0) ScaleY = double(height) / source->Height();
    }
    HENHMETAFILE handle = source->Handle();
    const TRect target{0, 0, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top};
    Analyse(handle, target);
    if (!IsBlank()) {
        // Fitting happens before playback when option 0x01 is off or finds no raster work; with
        // raster work and 0x02 also set it happens after playback, below; with raster work and
        // 0x02 clear there is no fit, since Play sizes the surface to the target instead.
        if (FitToRect && (!(Options & 0x01) || (AnalyseRaster(), !HasRasterWork))) Fit(handle, target);
        Play(handle, target.Right, FitToRect, target.Bottom);
        if (FitToRect && (Options & 0x03) == 0x03 && HasRasterWork) Fit(handle, target);
        if (FirstLayer && FirstLayer->Placement) {
            FirstLayer->Placement->SetTranslate(Rect.Left, Rect.Top);
            // The scale is skipped when Play drew onto a surface already sized to the target.
            if ((ScaleX != 1.0 || ScaleY != 1.0) && !SurfaceSized_)
                FirstLayer->Placement->SetScale(float(ScaleX), float(ScaleY));
        }
    }
    temporary.reset();
    if (Movie) Movie->MoveResource(Movie->CurrentFrame(), Movie->CurrentFrame(), Movie->CurrentFrame());
}

// A movie that was cleared freed the result sprite with its other objects.
void TFlashCanvas::ForgetClearedResult() {
    if (!ResultSprite) return;
    // Compared as addresses only: the sprite may be gone.
    TObjectList<TBasedSWFObject>& list = Movie->GetObjectList();
    // Only addresses are compared, never dereferenced, because the stored pointer may already be
    // freed; a match means the sprite is still in the movie.
    for (int i = 0; i < list.Count(); ++i)
        if (static_cast<const void*>(list.Items(i)) == ResultAddress_) return;
    ResultSprite = nullptr;
}

TFlashPlaceObject* TFlashCanvas::PlaceResult(uint16_t Depth, bool Release, TFlashSprite* Sprite) {
    ForgetClearedResult();
    Convert();
    TFlashPlaceObject* placed = nullptr;
    if (ResultSprite) {
        // The result sprite's frame is closed before it is placed.
        ResultSprite->ShowFrame(1);
        placed = Sprite ? Sprite->PlaceObject(ResultSprite, Depth) : Movie->PlaceObject(ResultSprite, Depth);
    }
    // A new recording starts so the canvas can be reused after placement.
    Reset();
    // With Release the next drawing builds a new result sprite; otherwise later layers keep going
    // into this one.
    if (Release) ResultSprite = nullptr;
    return placed;
}

TFlashSprite* TFlashCanvas::GetResultSprite() {
    ForgetClearedResult();
    if (!ResultSprite) {
        ResultSprite = Movie->AddSprite(nullptr);
        // The address is kept apart so ForgetClearedResult can check it without touching the
        // sprite.
        ResultAddress_ = static_cast<TBasedSWFObject*>(ResultSprite);
    }
    return ResultSprite;
}

// ---------------------------------------------------------------------------------------------
// Layers and clipping

TFSpriteCanvas* TFlashCanvas::GetLayer() {
    // The top layer is made lazily by the first drawing after a reset or after EndLayer climbs
    // past the top.
    if (!CurrentLayer) CurrentLayer = NewLayer(1);
    return CurrentLayer;
}

TFSpriteCanvas* TFlashCanvas::NewLayer(uint8_t Kind) {
    auto made = std::make_unique<TFSpriteCanvas>(Movie);
    made->Kind = Kind;
    auto* layer = static_cast<TFSpriteCanvas*>(Movie->AddObject(std::move(made), true));
    // A top layer goes straight into the result sprite one depth above its highest; every other
    // kind nests in the current layer.
    if (Kind == 1) {
        TFlashSprite* result = GetResultSprite();
        layer->Placement = result->PlaceObject(layer, uint16_t(result->MaxDepth() + 1));
        return layer;
    }
    TFSpriteCanvas* parent = GetLayer();
    layer->Parent = parent;
    layer->Placement = parent->PlaceObject(layer, uint16_t(parent->MaxDepth() + 1));
    if (Kind == 2) {
        // The mask sprite sits at depth 1 with clip depth 2, and the content layer made next lands
        // at depth 2, so the mask clips exactly the content; drawing then goes on in the content
        // layer.
        MaskSprite = Movie->AddSprite(nullptr);
        layer->PlaceObject(MaskSprite, 1)->SetClipDepth(2);
        CurrentLayer = layer;
        ContentLayer = NewLayer(0);
        CurrentLayer = ContentLayer;
    } else if (Kind == 3) {
        ClipMode3 = true;
    }
    return layer;
}

void TFlashCanvas::EndLayer() {
    if (!CurrentLayer) return;
    // A kind 3 layer stays current: only its flag is cleared.
    if (CurrentLayer->Kind == 3) {
        ClipMode3 = false;
        return;
    }
    if (CurrentLayer->Kind == 0 && CurrentLayer->Parent && CurrentLayer->Parent->Kind == 2) {
        // Leaving a clip's content layer skips the clip layer as well and returns to the layer the
        // clip was opened in.
        CurrentLayer = CurrentLayer->Parent->Parent;
        ClipLayer = nullptr;
        MaskSprite = nullptr;
        ContentLayer = nullptr;
        return;
    }
    CurrentLayer = CurrentLayer->Parent;
}

void TFlashCanvas::EndClip() {
    if (ClipActive()) EndLayer();
    ClipLayer = nullptr;
    MaskSprite = nullptr;
    ContentLayer = nullptr;
}

void TFlashCanvas::AddMaskRect(const TRect& R) {
    if (!MaskSprite) return;
    TFlashShape* shape = Movie->AddRectangle(R);
    // Each rectangle becomes a filled shape at the mask sprite's next depth.
    shape->SetSolidFill(TSWFRGBARec(0xFF000000u));
    MaskSprite->PlaceObject(shape, uint16_t(MaskSprite->MaxDepth() + 1));
}

TFlashPlaceObject* TFlashCanvas::PlaceInLayer(TFlashVisualObject* Object) {
    TFSpriteCanvas* layer = GetLayer();
    return layer->PlaceObject(Object, uint16_t(layer->MaxDepth() + 1));
}

// ---------------------------------------------------------------------------------------------
// Coordinates

TPoint TFlashCanvas::ToDevicePoint(TPoint Point) {
    // Maps through the playback surface's current mapping and transform, so the result depends on
    // which records have already played.
    LPtoDP(SurfaceDC_, &Point, 1);
    return Point;
}

TPoint TFlashCanvas::ToDevicePoint16(uint32_t Packed) {
    // The low 16 bits are x and the high 16 bits y, each signed: 0xFFFF0005 gives (5, -1) before
    // mapping.
    return ToDevicePoint(TPoint{int16_t(Packed & 0xFFFF), int16_t(Packed >> 16)});
}

TRect TFlashCanvas::ToDeviceRect(TRect Rect) {
    TPoint corners[2] = {{Rect.Left, Rect.Top}, {Rect.Right, Rect.Bottom}};
    LPtoDP(SurfaceDC_, corners, 2);
    return TRect{corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
}

int32_t TFlashCanvas::ToDeviceLength(int32_t Length, bool Vertical) {
    // The length is mapped as a segment from the origin, so an origin offset cancels out; an axis
    // flipped by the mapping gives a negative length.
    const TRect r = ToDeviceRect(Vertical ? TRect{0, 0, 0, Length} : TRect{0, 0, Length, 0});
    return Vertical ? r.Bottom - r.Top : r.Right - r.Left;
}

// ---------------------------------------------------------------------------------------------
// Analysis

int CanvasAnalyseProc(HDC, HANDLETABLE*, const ENHMETARECORD* Rec, int, void* Data) {
    auto* canvas = static_cast<TFlashCanvas*>(Data);
    // Records enter the table in enumeration order, the order ProcessRecord later relies on when
    // it counts records.
    canvas->Records_.Add(std::make_unique<TObjMFRecord>(reinterpret_cast<const uint8_t*>(Rec), Rec->nSize));
    // GDICOMMENT: its data from the fourth 32-bit word on.
    if (Rec->iType == EMR_GDICOMMENT && Rec->nSize >= 16 && !canvas->HasEmfPlus) {
        const auto* p = reinterpret_cast<const uint8_t*>(Rec);
        // Once an EMF+ marker is found, later comments are not examined.
        if (Rec->nSize >= 20 && std::memcmp(p + 12, "EMF+", 4) == 0) canvas->HasEmfPlus = true;
    }
    return 1;
}

void TFlashCanvas::Analyse(HENHMETAFILE Metafile, const TRect& Rect) {
    (void)Rect;
    Records_.Clear();
    HasEmfPlus = false;
    HasRasterWork = false;
    EnumEnhMetaFile(nullptr, Metafile, CanvasAnalyseProc, this, nullptr);
    TObjMFRecord* previous = nullptr;
    // Drawing records are chained backwards through PrevDrawing, skipping non-drawing records, so
    // the searches below look back over drawing only.
    for (int i = 0; i < Records_.Count(); ++i) {
        TObjMFRecord* r = Records_.Items(i);
        if (!r->IsDrawing) continue;
        r->PrevDrawing = previous;
        previous = r;
    }
    // Masked-region detection needs option 0x04 and an EMF+ metafile.
    if (!(Options & 0x04) || !HasEmfPlus) return;
    for (int i = 0; i < Records_.Count(); ++i) {
        TObjMFRecord* b = Records_.Items(i);
        if (b->Type() != EMR_BITBLT || b->Rop != kPatInvert) continue;
        // A masked region: the nearest earlier BITBLT is its pattern-XOR twin.
        TObjMFRecord* earlier = b->PrevDrawing;
        while (earlier && earlier->Type() != EMR_BITBLT) earlier = earlier->PrevDrawing;
        if (earlier && earlier->Rop == kPatInvert && NearlyEqual(earlier->Bounds(), b->Bounds())) {
            earlier->MaskRole = 2;
            b->MaskRole = 3;
            // Drawing between the twins is hidden; the twins stay drawable with roles 2 and 3,
            // which AnalyseRaster uses to skip the span.
            for (TObjMFRecord* r = b->PrevDrawing; r && r != earlier; r = r->PrevDrawing) r->Draw = false;
            continue;
        }
        TObjMFRecord* andRecord = b->PrevDrawing;
        TObjMFRecord* xorRecord = andRecord ? andRecord->PrevDrawing : nullptr;
        // The other form is three consecutive drawing BITBLTs, pattern-XOR, pattern-AND and then
        // this one; the first two are hidden and this one takes role 1.
        if (andRecord && xorRecord && andRecord->Type() == EMR_BITBLT && andRecord->Rop == kPatAndDest &&
            xorRecord->Type() == EMR_BITBLT && xorRecord->Rop == kPatInvert) {
            b->MaskRole = 1;
            andRecord->Draw = false;
            xorRecord->Draw = false;
        }
    }
}

void TFlashCanvas::AnalyseRaster() {
    // 13 is the starting value; any other value set by SETROP2 makes later drawing records depend
    // on the surface.
    int rop2 = 13;
    bool masked = false;
    TObjMFRecord* previousRaster = nullptr;
    TRect remembered;
    HasRasterWork = false;
    for (int i = 0; i < Records_.Count(); ++i) {
        TObjMFRecord* r = Records_.Items(i);
        // Records from a role 2 record up to its role 3 twin are skipped; the twin itself is
        // processed.
        if (r->MaskRole == 2) masked = true;
        if (r->MaskRole == 3) masked = false;
        if (masked) continue;
        const uint32_t type = r->Type();
        if (type == EMR_SETROP2) {
            rop2 = int(r->FirstParam);
        } else if (type == EMR_BITBLT || type == EMR_STRETCHBLT || type == EMR_STRETCHDIBITS) {
            if (r->MaskRole == 0 && r->Draw) {
                const uint32_t rop = r->Rop;
                const TRect d = r->Bounds();
                if (rop == DSTCOPY) {
                    r->Draw = false;
                } else if (previousRaster && NearlyEqual(remembered, d)) {
                    previousRaster->Draw = false;   // the later one covers it
                } else {
                    remembered = d;
                }
                previousRaster = r;
                // FromSurface marks records whose result depends on pixels already drawn; these
                // four operations ignore the destination.
                r->FromSurface = r->Draw && rop != BLACKNESS && rop != SRCCOPY && rop != PATCOPY && rop != WHITENESS;
            }
        } else if (type == 114) {   // ALPHABLEND with source bits
            r->FromSurface = r->Size >= 100;
        } else {
            // Any other drawing record ends the run, so the next raster record is not compared
            // with an earlier one.
            if (r->IsDrawing && previousRaster) previousRaster = nullptr;
            if (r->IsDrawing && rop2 != 13) r->FromSurface = true;
        }
        if (r->FromSurface) HasRasterWork = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Playback

int CanvasEnumProc(HDC dc, HANDLETABLE* Table, const ENHMETARECORD* Rec, int ObjectCount, void* Data) {
    // The record is played onto the surface before it becomes movie objects, so the surface and
    // mapping reflect it when ProcessRecord runs, including for records ProcessRecord then skips.
    PlayEnhMetaFileRecord(dc, Table, Rec, ObjectCount);
    static_cast<TFlashCanvas*>(Data)->ProcessRecord(Rec, Rec->nSize);
    return 1;
}

void TFlashCanvas::Play(HENHMETAFILE Metafile, int32_t TargetWidth, bool FitToRect, int32_t TargetHeight) {
    RecordNumber_ = 0;
    // Play repeats the raster analysis so that it also runs when reached from Convert.
    if (Options & 0x01) AnalyseRaster();
    FirstLayer = CurrentLayer = NewLayer(1);
    FrameBoundsFrom(Metafile);
    TRect drawing{0, 0, FrameBounds_.Right - FrameBounds_.Left, FrameBounds_.Bottom - FrameBounds_.Top};
    SurfaceSized_ = false;
    if ((Options & 0x01) && HasRasterWork) {
        // When fitting without option 0x02 the surface takes the target size, so raster work is
        // drawn at final resolution and DrawMetafile skips the scale.
        if (FitToRect && !(Options & 0x02) && TargetWidth > 0 && TargetHeight > 0) {
            SurfaceSized_ = true;
            drawing = TRect{0, 0, TargetWidth, TargetHeight};
        }
        // Large frames are capped so that a damaged header cannot ask for gigabytes.
        const int32_t width = std::clamp(drawing.Right, 1, 8192), height = std::clamp(drawing.Bottom, 1, 8192);
        Surface_->SetSize(width, height, 24);
        Surface_->FillColor(0xFFFFFF);
    } else {
        // Without raster work a small surface is still needed for its device context, which
        // supplies the coordinate mapping.
        Surface_->SetSize(10, 10, 24);
        Surface_->FillColor(0xFFFFFF);
    }
    SurfaceDC_ = Surface_->DC();
    BkColor = 0xFFFFFF;
    // Passing the frame-sized rectangle makes playback scale the metafile onto it.
    EnumEnhMetaFile(SurfaceDC_, Metafile, CanvasEnumProc, this, &drawing);
    // A run of lines still open after the last record is placed here.
    FinishLineShape();
    // Layers and sprites were made before the shapes, images and fonts they hold: bring every
    // definition in front of its first user.
    if (ResultSprite) {
        TObjectList<TBasedSWFObject>& list = Movie->GetObjectList();
        std::function<void(TBasedSWFObject*)> fix = [&](TBasedSWFObject* user) {
            std::vector<TBasedSWFObject*> used;
            if (auto* sprite = dynamic_cast<TFlashSprite*>(user)) {
                TObjectList<TBasedSWFObject>& tags = sprite->GetObjectList();
                for (int i = 0; i < tags.Count(); ++i)
                    if (auto* place = dynamic_cast<TFlashPlaceObject*>(tags.Items(i)))
                        if (place->PlacedObject()) used.push_back(place->PlacedObject());
            }
            for (auto& [from, to] : Dependencies_)
                if (from == user) used.push_back(to);
            for (TBasedSWFObject* item : used) {
                const int itemIndex = list.IndexOf(item), userIndex = list.IndexOf(user);
                // A used object found after its user moves to the user's index, pushing the user
                // down one: user at 2 and item at 5 give item 2, user 3. The item's own
                // dependencies are then fixed the same way.
                if (itemIndex > userIndex && userIndex >= 0) list.Move(itemIndex, userIndex);
                fix(item);
            }
        };
        fix(ResultSprite);
    }
    // Dependencies belong to one playback and are dropped afterwards.
    Dependencies_.clear();
}

void TFlashCanvas::FinishLineShape() {
    if (!LineShape) return;
    LineShape->CalcBounds();
    PlaceInLayer(LineShape);
    CurrentShape = LineShape;
    LineShape = nullptr;
}

void TFlashCanvas::Finish(TFlashShape* Shape, bool UsePen, bool UseBrush) {
    Shape->CalcBounds();
    ApplyStyles(UsePen, UseBrush, *Shape);
    PlaceInLayer(Shape);
    CurrentShape = Shape;
}

void TFlashCanvas::ProcessRecord(const ENHMETARECORD* Rec, uint32_t Size) {
    ++RecordNumber_;
    // RecordNumber_ counts from 1 in the analysis table's order, so entry RecordNumber_ - 1 is
    // this record's analysis; a hidden record is played on the surface but makes no object.
    if (Records_.Count() > RecordNumber_ && !Records_.Items(RecordNumber_ - 1)->Draw) return;
    const uint32_t type = Rec->iType;
    const auto* p = reinterpret_cast<const uint8_t*>(Rec);
    // Consecutive MOVETOEX and LINETO records build one line shape; any other record closes it.
    if (LineShape && type != EMR_MOVETOEX && type != EMR_LINETO) FinishLineShape();
    // While a transform is in force, the surface's world transform is read before each drawing
    // record.
    if (TransformSet && IsDrawingRecord(type)) GetWorldTransform(SurfaceDC_, &WorldTransform);
    auto param = [&](uint32_t offset) -> uint32_t { return offset + 4 <= Size ? U32(p + offset) : 0; };
    switch (type) {
        case EMR_HEADER:
            if (Size >= 58) {
                // nHandles at byte 56 sizes the object table; SetObject never fills slot 0, so
                // usable indices run from 1 to nHandles - 1.
                const uint16_t handles = uint16_t(p[56] | (p[57] << 8));   // nHandles
                if (handles > 0) {
                    Objects_.clear();
                    Objects_.resize(handles);
                }
            }
            TransformSet = false;
            WorldTransform.eM11 = WorldTransform.eM22 = 1.0f;
            break;
        case EMR_SETWINDOWEXTEX: TransformSet = true; break;
        case EMR_SETBKMODE: BkTransparent = param(8) == 1; break;
        case EMR_SETPOLYFILLMODE:
            if (!InPath) PolyFillMode = uint8_t(param(8));
            break;
        case EMR_SETTEXTALIGN: TextAlign = param(8); break;
        case EMR_SETTEXTCOLOR: TextColor = param(8); break;
        case EMR_SETBKCOLOR: BkColor = param(8); break;
        case EMR_INTERSECTCLIPRECT:
            if (Size >= 24) {
                // Each INTERSECTCLIPRECT ends the previous clip and opens a new clip layer whose
                // mask is this rectangle in device coordinates.
                EndClip();
                ClipLayer = NewLayer(2);
                AddMaskRect(ToDeviceRect(TRect{I32(p + 8), I32(p + 12), I32(p + 16), I32(p + 20)}));
            }
            break;
        case EMR_RESTOREDC: EndClip(); break;
        case EMR_SETWORLDTRANSFORM:
            if (Size >= 32) {
                float v[6];
                // The six floats are copied bytewise, so no alignment is assumed.
                std::memcpy(v, p + 8, sizeof(v));
                WorldTransform = XFORM{v[0], v[1], v[2], v[3], v[4], v[5]};
            }
            TransformSet = true;
            break;
        case EMR_MODIFYWORLDTRANSFORM: TransformSet = true; break;
        case EMR_SELECTOBJECT: SelectObjectRecord(param(8)); break;
        case EMR_DELETEOBJECT: DeleteObjectRecord(param(8)); break;
        case EMR_CREATEPEN:
            if (Size >= 28) {
                auto pen = std::make_unique<TGDIHandlePen>();
                pen->Style = U32(p + 12);
                // Style 6 is read as 0; other styles are kept.
                if (pen->Style == 6) pen->Style = 0;
                pen->WidthX = ToDeviceLength(I32(p + 16), false);
                pen->WidthY = ToDeviceLength(I32(p + 20), true);
                pen->Color = U32(p + 24);
                SetObject(U32(p + 8), std::move(pen));
            }
            break;
        case EMR_EXTCREATEPEN:
            // ihPen, offBmi, cbBmi, offBits, cbBits, then EXTLOGPEN: style, width, brush style, colour.
            if (Size >= 44) {
                auto pen = std::make_unique<TGDIHandlePen>();
                // Only the low three bits of the style are used, 6 and 7 become 0, and only the
                // horizontal width is taken.
                pen->Style = U32(p + 28) & 7;
                if (pen->Style > 5) pen->Style = 0;
                pen->WidthX = ToDeviceLength(I32(p + 32), false);
                pen->Color = U32(p + 40);
                SetObject(U32(p + 8), std::move(pen));
            }
            break;
        case EMR_CREATEBRUSHINDIRECT:
            if (Size >= 24) {
                auto brush = std::make_unique<TGDIHandleBrush>();
                brush->Style = U32(p + 12);
                brush->Color = U32(p + 16);
                brush->Hatch = U32(p + 20);
                SetObject(U32(p + 8), std::move(brush));
            }
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            if (Size >= 12 + 92) {
                auto font = std::make_unique<TGDIHandleFont>();
                // At least 92 bytes of the font description are required and at most 320 are kept.
                font->LogFont.assign(p + 12, p + std::min<uint32_t>(Size, 12 + 320));
                SetObject(U32(p + 8), std::move(font));
            }
            break;
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: CreatePatternBrush(p, type, Size); break;
        case 67:   // SELECTCLIPPATH
            // Mode 5 replaces any active clip; with other modes a clip already active receives the
            // path in its mask.
            if (param(8) == 5) EndClip();
            if (!ClipActive()) ClipLayer = NewLayer(2);
            if (PathShape && MaskSprite) {
                TFlashShape* shape = GetPathShape();
                shape->SetSolidFill(TSWFRGBARec(0xFF000000u));
                MaskSprite->PlaceObject(shape, uint16_t(MaskSprite->MaxDepth() + 1));
            }
            break;
        case 75: {   // EXTSELECTCLIPRGN: cbRgnData, iMode, then RGNDATA
            EndClip();
            const uint32_t regionSize = param(8);
            // The region must fit inside the record after its 16-byte prefix; on a bad size no
            // clip remains, since the previous one was already ended.
            if (regionSize == 0 || Size < 16 + 32 || regionSize > Size - 16) break;
            const uint8_t* rgn = p + 16;
            const uint32_t count = U32(rgn + 8);
            // After a 32-byte header come 16-byte rectangles; a count larger than fits is
            // rejected, so a region size of 64 allows at most 2.
            if (count == 0 || count > (regionSize - 32) / 16) {
                break;
            }
            ClipLayer = NewLayer(2);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* r = rgn + 32 + i * 16;
                AddMaskRect(ToDeviceRect(TRect{I32(r), I32(r + 4), I32(r + 8), I32(r + 12)}));
            }
            break;
        }
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
        case EMR_STRETCHDIBITS:
        case 114:
            ProcessBitmapRecord(p, type, Size);
            break;
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW:
        case 108:
            ProcessTextRecord(p, type, Size);
            break;
        default: ProcessShapeRecord(p, type, Size); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Objects

TGDIHandleInfo* TFlashCanvas::ObjectAt(int32_t Index) const {
    // Index 0 and indices past the table give nullptr.
    if (Index < 1 || size_t(Index) >= Objects_.size()) return nullptr;
    return Objects_[size_t(Index)].get();
}

void TFlashCanvas::ClearObjects() { Objects_.clear(); }

void TFlashCanvas::SetObject(uint32_t Index, std::unique_ptr<TGDIHandleInfo> Object) {
    // An index beyond the header's handle count names no slot: the record is ignored.
    if (Index == 0 || Index >= Objects_.size()) return;
    Objects_[Index] = std::move(Object);
}

void TFlashCanvas::SelectObjectRecord(uint32_t Index) {
    // The high bit marks a stock object: its low byte picks brush, pen or font by range, and the
    // index is stored negated so it cannot clash with table slots.
    if (Index & 0x80000000u) {
        const int32_t n = int32_t(Index & 0xFF);
        if (n <= 5 || n == 18) BrushIndex = -n;
        else if ((n >= 6 && n <= 8) || n == 19) PenIndex = -n;
        else if ((n >= 10 && n <= 14) || n == 16 || n == 17) {
            FontIndex = -n;
            FontCache = nullptr;
        }
        return;
    }
    TGDIHandleInfo* object = ObjectAt(int32_t(Index));
    if (!object) return;
    switch (object->Kind) {
        case 0: PenIndex = int32_t(Index); break;
        case 1:
        case 3: BrushIndex = int32_t(Index); break;
        case 2:
            FontIndex = int32_t(Index);
            FontCache = nullptr;
            break;
        case 4:
            // Kind 4 keeps the brush it replaces in PreviousBrush.
            PreviousBrush = BrushIndex;
            BrushIndex = int32_t(Index);
            break;
    }
}

void TFlashCanvas::DeleteObjectRecord(uint32_t Index) {
    TGDIHandleInfo* object = ObjectAt(int32_t(Index));
    if (!object) return;
    const int32_t index = int32_t(Index);
    // Deleting the selected pen, plain brush or font clears that selection; kinds 3 and 4 leave
    // BrushIndex as it is.
    if (object->Kind == 0 && PenIndex == index) PenIndex = -1;
    if (object->Kind == 1 && BrushIndex == index) BrushIndex = -1;
    if (object->Kind == 2 && FontIndex == index) {
        FontIndex = -1;
        FontCache = nullptr;
    }
    Objects_[Index].reset();
}

void TFlashCanvas::CreatePatternBrush(const uint8_t* P, uint32_t Type, uint32_t Size) {
    // ihBrush, iUsage, offBmi, cbBmi, offBits, cbBits.
    if (Size < 32) return;
    const uint32_t offBmi = U32(P + 16), cbBmi = U32(P + 20), offBits = U32(P + 24), cbBits = U32(P + 28);
    // BITMAPINFO must be at least 40 bytes and both blocks must lie within the record; the checks
    // subtract instead of adding, so large offsets cannot wrap.
    if (cbBmi < 40 || offBmi > Size || cbBmi > Size - offBmi || offBits > Size || cbBits > Size - offBits) return;
    std::unique_ptr<TGDIHandlePatternBrush> brush;
    auto stream = std::make_unique<TMemoryStream>();
    if (Type == EMR_CREATEMONOBRUSH) {
        // An 8 x 8, 8-bit BMP: bytes 0-9 zero, the pixel offset, the record's BITMAPINFO made
        // 8-bit, two more colours (white, black), then one byte per pattern pixel, 1 for a 0 bit.
        const int32_t width = I32(P + offBmi + 4);
        // Source rows are padded to 32 bits, so a width of 8 gives 4 bytes per row, and eight rows
        // must fit in cbBits.
        const uint32_t rowBytes = uint32_t((std::clamp(width, 8, 4096) + 31) / 32 * 4);
        if (uint64_t(rowBytes) * 8 > cbBits) return;
        std::vector<uint8_t> bytes(14 + size_t(cbBmi), 0);
        // Pixels start after the 14-byte file header, the copied info and the two 4-byte added
        // colours: 14 + cbBmi + 8.
        const uint32_t pixelOffset = cbBmi + 22;
        std::memcpy(bytes.data() + 10, &pixelOffset, 4);
        std::memcpy(bytes.data() + 14, P + offBmi, cbBmi);
        const int32_t eight = 8;
        std::memcpy(bytes.data() + 18, &eight, 4);   // width
        std::memcpy(bytes.data() + 22, &eight, 4);   // height
        bytes[28] = 8;                               // bit count
        std::memset(bytes.data() + 30, 0, 8);        // uncompressed, no image size
        // The colour count is the record's palette entries plus the two added ones: cbBmi 48 gives
        // 2 + 2 = 4.
        const uint32_t colours = (cbBmi - 40) / 4 + 2;
        std::memcpy(bytes.data() + 46, &colours, 4);
        const uint8_t extra[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        bytes.insert(bytes.end(), extra, extra + 8);
        for (uint32_t row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit)
                bytes.push_back(((P[offBits + row * rowBytes] >> (7 - bit)) & 1) ? 0 : 1);
        stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
        brush = std::make_unique<TGDIHandleMonoBrush>();
    } else {
        // The pattern as a BMP file, through a reader.
        BITMAPINFO info{};
        std::memcpy(&info, P + offBmi, std::min<size_t>(cbBmi, sizeof(info)));
        try {
            TBMPReader reader;
            std::vector<uint8_t> bits(P + offBits, P + offBits + cbBits);
            info.bmiHeader.biSize = 40;
            reader.LoadFromInfo(info);
            // Pixel data shorter than the reader's stride times its rows rejects the brush.
            if (uint64_t(reader.Stride()) * uint64_t(reader.RowCount()) > cbBits) return;
            std::memcpy(reader.Bits(), bits.data(), size_t(reader.Stride()) * size_t(reader.RowCount()));
            reader.SaveToStream(*stream);
        } catch (const Exception&) {
            // A header the reader refuses leaves the slot unset.
            return;
        }
        brush = std::make_unique<TGDIHandleDibBrush>();
    }
    // The stream is rewound so later readers start at the BMP header.
    stream->SetPosition(0);
    brush->Stream = std::move(stream);
    SetObject(U32(P + 8), std::move(brush));
}

// Defined here, where TFlashCanvas is complete, so the deleter can be named where the class is
// only declared.
void TFlashCanvasDeleter::operator()(TFlashCanvas* Canvas) const { delete Canvas; }

TFlashCanvas& TFlashMovie::GetCanvas() {
    if (!Canvas_) Canvas_.reset(new TFlashCanvas(this));
    return *Canvas_;
}
