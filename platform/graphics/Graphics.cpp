// Colours, pens, brushes, the canvas, the graphic base class and the picture with its registry.
#include "graphics/Graphics.h"

#include <algorithm>
#include <list>
#include <mutex>

#include "graphics/GDIInternal.h"
#include "graphics/Icon.h"
#include "graphics/JPEG.h"
#include "graphics/Metafile.h"

// The first call, with no buffer, only asks how many entries the palette has; a palette with no
// entries gives nullptr rather than an empty copy, and otherwise every entry is copied into a new
// palette.
HPALETTE CopyPalette(HPALETTE palette) {
    uint32_t count = GetPaletteEntries(palette, 0, 0, nullptr);
    if (count == 0) return nullptr;
    LOGPALETTE logPalette;
    logPalette.palNumEntries = uint16_t(count);
    GetPaletteEntries(palette, 0, count, logPalette.palPalEntry);
    return CreatePalette(&logPalette);
}

// Built once, on the first call, as a function-local static. It keeps stock entries 0 to 7 and 12
// to 19 and skips the four in between, so entry 8 of the result is stock entry 12 and entry 15 is
// stock entry 19.
HPALETTE SystemPalette16() {
    // The first and the last eight static colours.
    static HPALETTE palette = [] {
        PALETTEENTRY stock[20];
        GetPaletteEntries(GetStockPalette(), 0, 20, stock);
        LOGPALETTE logPalette;
        logPalette.palNumEntries = 16;
        for (int i = 0; i < 8; ++i) {
            logPalette.palPalEntry[i] = stock[i];
            logPalette.palPalEntry[8 + i] = stock[12 + i];
        }
        HPALETTE made = CreatePalette(&logPalette);
        gdi::Get(made)->stock = true;   // lives as long as the program, like the stock objects
        return made;
    }();
    return palette;
}

// ---------------------------------------------------------------------------------------------
// Pens and brushes.

void TPen::SetColor(TColor color) {
    // Setting the value it already has returns early and raises no change, so a canvas that owns
    // this pen makes no new GDI pen for it.
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TPen::SetWidth(int width) {
    // Widths below 1 are stored as 1, and the clamp comes before the comparison, so SetWidth(0) or
    // SetWidth(-3) on a pen of width 1 raises no change.
    width = std::max(1, width);
    if (width == width_) return;
    width_ = width;
    Changed();
}

void TPen::SetStyle(TPenStyle style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

// Copies all four fields, including mode_, and raises a single change for the whole copy. A source
// that is not a pen goes to the base class.
void TPen::Assign(const TPersistent& source) {
    if (auto* pen = dynamic_cast<const TPen*>(&source)) {
        color_ = pen->color_;
        width_ = pen->width_;
        style_ = pen->style_;
        mode_ = pen->mode_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TBrush::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

// Copies colour and style together with one change notification; a source that is not a brush goes
// to the base class.
void TBrush::Assign(const TPersistent& source) {
    if (auto* brush = dynamic_cast<const TBrush*>(&source)) {
        color_ = brush->color_;
        style_ = brush->style_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// The canvas.

TCanvas::TCanvas() {
    // Pen and brush changes are selected again into the current context at once. Both selectors
    // return when there is no context, and SetHandle selects them when one arrives.
    pen_.OnChange = [this](TObject*) { SelectPen(); };
    brush_.OnChange = [this](TObject*) { SelectBrush(); };
    // The font is selected again when text next needs it.
    font_.OnChange = [this](TObject*) {
        // Only marks the font stale; Handle() selects it again through SelectFont on its next
        // call.
        if (fontSelected_ && handle_) SelectObject(handle_, HFONT(nullptr));
        fontSelected_ = false;
    };
}

// Deselect puts the context's own objects back and deletes those the canvas made.
TCanvas::~TCanvas() { Deselect(); }

// Every drawing method below reaches the context through this, so the context is made on demand
// and the font is in place before any drawing.
HDC TCanvas::Handle() {
    if (!handle_) CreateHandle();
    // Whoever draws on the context directly gets the canvas's font and text colour in it.
    if (handle_ && !fontSelected_) SelectFont();
    return handle_;
}

// The old context gets its own objects back before the switch. Pen and brush go into the new
// context at once; the font waits for Handle().
void TCanvas::SetHandle(HDC dc) {
    if (dc == handle_) return;
    Deselect();
    handle_ = dc;
    if (dc) {
        SelectPen();
        SelectBrush();
    }
}

// psClear uses the stock null pen, which the canvas never owns or deletes. Any other style is
// created as a PS_SOLID pen of the pen's width and colour.
void TCanvas::SelectPen() {
    if (!handle_) return;
    bool owns = pen_.Style() != TPenStyle::psClear;
    HPEN pen = owns ? CreatePen(PS_SOLID, pen_.Width(), ColorToRGB(pen_.Color())) : GetStockPen(NULL_PEN);
    if (!pen) throw EOutOfResources("Out of system resources");
    HPEN previous = SelectObject(handle_, pen);
    // If selection fails, the new pen is deleted when it was made here, and the pen already
    // selected keeps its place and its ownership flag.
    if (!previous) {
        if (owns) DeleteObject(pen);
        return;
    }
    // Only the first pen displaced, the context's own, is kept for Deselect; later displaced pens
    // are the canvas's own.
    if (!oldPen_) oldPen_ = previous;
    // The previous owned pen is deleted only after the new one has replaced it in the context.
    if (ownsPen_) DeleteObject(penHandle_);
    penHandle_ = pen;
    ownsPen_ = owns;
}

// Works as SelectPen does, with bsClear mapped to the stock null brush.
void TCanvas::SelectBrush() {
    if (!handle_) return;
    bool owns = brush_.Style() != TBrushStyle::bsClear;
    HBRUSH brush = owns ? CreateSolidBrush(ColorToRGB(brush_.Color())) : GetStockBrush(NULL_BRUSH);
    if (!brush) throw EOutOfResources("Out of system resources");
    HBRUSH previous = SelectObject(handle_, brush);
    if (!previous) {
        if (owns) DeleteObject(brush);
        return;
    }
    if (!oldBrush_) oldBrush_ = previous;
    if (ownsBrush_) DeleteObject(brushHandle_);
    brushHandle_ = brush;
    ownsBrush_ = owns;
    // Background colour and mode follow the brush on each successful selection: a clear brush
    // leaves backgrounds unpainted, a solid one paints them in its colour.
    SetBkColor(handle_, ColorToRGB(brush_.Color()));
    SetBkMode(handle_, owns ? OPAQUE : TRANSPARENT);
}

// Original objects are put back before the canvas's own are deleted, so none is still selected
// when deleted. Ownership is cleared even without a context.
void TCanvas::Deselect() {
    if (handle_) {
        if (oldPen_) SelectObject(handle_, oldPen_);
        if (oldBrush_) SelectObject(handle_, oldBrush_);
        if (oldFontKept_) SelectObject(handle_, oldFont_);
    }
    fontSelected_ = false;
    oldFont_ = nullptr;
    oldFontKept_ = false;
    if (ownsPen_) DeleteObject(penHandle_);
    if (ownsBrush_) DeleteObject(brushHandle_);
    penHandle_ = nullptr;
    brushHandle_ = nullptr;
    ownsPen_ = ownsBrush_ = false;
    oldPen_ = nullptr;
    oldBrush_ = nullptr;
    handle_ = nullptr;
}

// Without a context this returns a default-constructed point.
TPoint TCanvas::PenPos() {
    TPoint position;
    if (HDC dc = Handle()) GetCurrentPositionEx(dc, &position);
    return position;
}

// Without a context this returns CLR_INVALID instead of a colour.
TColor TCanvas::Pixels(int x, int y) {
    HDC dc = Handle();
    return dc ? TColor(GetPixel(dc, x, y)) : TColor(CLR_INVALID);
}

// Each drawing method brackets its GDI call with Changing and Changed and skips both without a
// context, so listeners hear only of drawing that happened.
void TCanvas::SetPixels(int x, int y, TColor color) {
    HDC dc = Handle();
    if (!dc) return;
    Changing();
    SetPixel(dc, x, y, ColorToRGB(color));
    Changed();
}

// Fills with the brush handle currently selected, which is the stock null brush while the style is
// bsClear.
void TCanvas::FillRect(const TRect& rect) {
    HDC dc = Handle();
    if (!dc) return;
    Changing();
    ::FillRect(dc, rect, brushHandle_);
    Changed();
}

void TCanvas::FrameRect(const TRect& rect) {
    HDC dc = Handle();
    if (!dc) return;
    Changing();
    ::FrameRect(dc, rect, brushHandle_);
    Changed();
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    HDC dc = Handle();
    if (!dc) return;
    Changing();
    ::Rectangle(dc, left, top, right, bottom);
    Changed();
}

void TCanvas::MoveTo(int x, int y) {
    if (HDC dc = Handle()) MoveToEx(dc, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    HDC dc = Handle();
    if (!dc) return;
    Changing();
    ::LineTo(dc, x, y);
    Changed();
}

// An empty point list draws nothing and notifies nobody.
void TCanvas::Polygon(const std::vector<TPoint>& points) {
    HDC dc = Handle();
    if (!dc || points.empty()) return;
    Changing();
    ::Polygon(dc, points.data(), int(points.size()));
    Changed();
}

// Draws at the graphic's own size: the destination rectangle is the graphic's width and height
// placed at (x, y).
void TCanvas::Draw(int x, int y, TGraphic& graphic) {
    if (graphic.Empty()) return;
    StretchDraw(Bounds(x, y, graphic.Width(), graphic.Height()), graphic);
}

// An empty graphic or a missing context gives no drawing and no notification; the graphic draws
// itself through this canvas.
void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic) {
    if (graphic.Empty() || !Handle()) return;
    Changing();
    graphic.Draw(*this, rect);
    Changed();
}

// StretchBlt scales when the two rectangles differ in size and uses the canvas's copy mode as its
// raster operation. Only this canvas notifies its listeners, not the source.
void TCanvas::CopyRect(const TRect& dest, TCanvas& canvas, const TRect& source) {
    HDC dc = Handle();
    HDC sourceDC = canvas.Handle();
    if (!dc || !sourceDC) return;
    Changing();
    StretchBlt(dc, dest.Left, dest.Top, dest.Width(), dest.Height(), sourceDC, source.Left, source.Top,
               source.Width(), source.Height(), copyMode_);
    Changed();
}

void TCanvas::Changing() {
    if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
    if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// The graphic base class.

void TGraphic::SetTransparent(bool value) {
    // Goes through Changed, so the graphic is also marked modified.
    if (value == transparent_) return;
    transparent_ = value;
    Changed(this);
}

// Setting true notifies listeners through Changed; setting false only clears the flag, silently.
void TGraphic::SetModified(bool value) {
    if (value) Changed(this);
    else modified_ = false;
}

void TGraphic::Changed(TObject*) {
    modified_ = true;
    if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                        const TRect& rect, const std::string& message) {
    if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, rect, message);
}

// Others may read the file but not write it while it loads.
void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    SaveFileThroughTemporary(fileName, [this](TStream& file) { SaveToStream(file); });
}

// The base class supports no clipboard format and throws for each one.
void TGraphic::LoadFromClipboardFormat(uint16_t, THandle, HPALETTE) {
    throw EInvalidGraphic("Unsupported clipboard format");
}

void TGraphic::SaveToClipboardFormat(uint16_t&, THandle&, HPALETTE&) {
    throw EInvalidGraphic("Unsupported clipboard format");
}

// Compares by class name and then by the saved bytes. Two empty graphics of one class are equal
// without saving; one empty and one not are unequal.
bool TGraphic::Equals(TGraphic& other) {
    if (&other == this) return true;
    if (other.ClassName() != ClassName()) return false;
    if (Empty() || other.Empty()) return Empty() && other.Empty();
    TMemoryStream mine, theirs;
    SaveToStream(mine);
    other.SaveToStream(theirs);
    // Sizes are compared first because std::equal with three iterators reads as many bytes from
    // the second stream as the first holds.
    return mine.Size() == theirs.Size() && std::equal(mine.Memory(), mine.Memory() + mine.Size(), theirs.Memory());
}

// ---------------------------------------------------------------------------------------------
// The picture and its registry.

namespace {

struct FileFormat {
    std::string extension;   // lower case, without the dot
    std::string description;
    TGraphicClass graphicClass;
};

// One mutex guards both lists; every public registry method below takes it.
struct Registry {
    std::mutex mutex;
    // Lists, so that a class handed out by pointer stays put while others come and go.
    std::list<FileFormat> formats;
    std::list<std::pair<uint16_t, TGraphicClass>> clipboardFormats;

    // Starting contents: jpg and jpeg both map to the JPEG class, ico and cur to TIcon, emf and
    // wmf to TMetafile, and only CF_BITMAP is a clipboard format.
    Registry() {
        formats.push_back({"bmp", "Bitmaps", GraphicClassOf<TBitmap>("TBitmap")});
        formats.push_back({"jpg", "JPEG Image File", GraphicClassOf<TJPEGImage>("TJPEGImage")});
        formats.push_back({"jpeg", "JPEG Image File", GraphicClassOf<TJPEGImage>("TJPEGImage")});
        formats.push_back({"ico", "Icon", GraphicClassOf<TIcon>("TIcon")});
        formats.push_back({"cur", "Cursor", GraphicClassOf<TIcon>("TIcon")});
        formats.push_back({"emf", "Enhanced Metafiles", GraphicClassOf<TMetafile>("TMetafile")});
        formats.push_back({"wmf", "Metafiles", GraphicClassOf<TMetafile>("TMetafile")});
        clipboardFormats.emplace_back(CF_BITMAP, GraphicClassOf<TBitmap>("TBitmap"));
    }
};

// Built on first use, so registration works from any static initialiser that runs before.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// ".JPG" becomes "jpg"; only one leading dot is removed, and an empty string stays empty.
std::string NormalExtension(const std::string& extension) {
    std::string ext = extension;
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    return LowerCase(ext);
}

}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// A second registration of an extension replaces the first, and the new entry goes to the end of
// the list.
void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const TGraphicClass& graphicClass) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::string ext = NormalExtension(extension);
    std::erase_if(r.formats, [&](const FileFormat& f) { return f.extension == ext; });
    r.formats.push_back({ext, description, graphicClass});
}

// At most one entry per clipboard format is kept, so LoadFromClipboardFormat finds no more than
// one match.
void TPicture::RegisterClipboardFormat(uint16_t format, const TGraphicClass& graphicClass) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::erase_if(r.clipboardFormats, [&](const auto& entry) { return entry.first == format; });
    r.clipboardFormats.emplace_back(format, graphicClass);
}

// Removes the class for every extension and clipboard format: "TIcon" takes out both ico and cur.
void TPicture::UnregisterGraphicClass(const std::string& className) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::erase_if(r.formats, [&](const FileFormat& f) { return f.graphicClass.ClassName == className; });
    std::erase_if(r.clipboardFormats, [&](const auto& entry) { return entry.second.ClassName == className; });
}

bool TPicture::SupportsClipboardFormat(uint16_t format) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return std::any_of(r.clipboardFormats.begin(), r.clipboardFormats.end(),
                       [&](const auto& entry) { return entry.first == format; });
}

// File formats are searched before clipboard formats. The pointer is into a list node and is
// returned after the lock is released.
const TGraphicClass* TPicture::FindGraphicClass(const std::string& className) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const FileFormat& f : r.formats)
        if (f.graphicClass.ClassName == className) return &f.graphicClass;
    for (const auto& entry : r.clipboardFormats)
        if (entry.second.ClassName == className) return &entry.second;
    return nullptr;
}

const TGraphicClass* TPicture::GraphicClassForExtension(const std::string& extension) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::string ext = NormalExtension(extension);
    for (const FileFormat& f : r.formats)
        if (f.extension == ext) return &f.graphicClass;
    return nullptr;
}

// The previous graphic is destroyed by the assignment. The new one reports its changes and
// progress through this picture, and one change is raised even when the new graphic is null.
void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    if (graphic_) {
        graphic_->OnChange = [this](TObject*) { Changed(); };
        graphic_->OnProgress = [this](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                                      const TRect& rect, const std::string& message) {
            if (OnProgress) OnProgress(sender, stage, percent, redraw, rect, message);
        };
    }
    Changed();
}

void TPicture::Changed() {
    if (OnChange) OnChange(this);
}

// A null graphic clears the picture, and the picture's own graphic is left alone; any other is
// copied through NewInstance and Assign, so the picture never shares the caller's object.
void TPicture::SetGraphic(const TGraphic* graphic) {
    if (!graphic) {
        Take(nullptr);
        return;
    }
    if (graphic == graphic_.get()) return;
    std::unique_ptr<TGraphic> copy = graphic->NewInstance();
    copy->Assign(*graphic);
    Take(std::move(copy));
}

// Anything that is not a bitmap, including no graphic, is replaced by an empty TBitmap, with a
// change notification.
TBitmap& TPicture::Bitmap() {
    if (!dynamic_cast<TBitmap*>(graphic_.get())) Take(std::make_unique<TBitmap>());
    return static_cast<TBitmap&>(*graphic_);
}

// The extension alone picks the class. The file is loaded before Take, so a load that throws
// leaves the current graphic in place.
void TPicture::LoadFromFile(const std::string& fileName) {
    std::string ext = NormalExtension(ExtractFileExt(fileName));
    const TGraphicClass* graphicClass = GraphicClassForExtension(ext);
    // For example "photo.PNG" gives "Unknown picture file extension (.png)".
    if (!graphicClass) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", ext));
    std::unique_ptr<TGraphic> graphic = graphicClass->Create();
    graphic->OnProgress = OnProgress;
    graphic->LoadFromFile(fileName);
    Take(std::move(graphic));
}

// With no graphic nothing is written and no error is raised.
void TPicture::SaveToFile(const std::string& fileName) {
    if (graphic_) graphic_->SaveToFile(fileName);
}

// The graphic is created under the lock but loads after it is released, so loading cannot block
// the registry.
void TPicture::LoadFromClipboardFormat(uint16_t format, THandle data, HPALETTE palette) {
    std::unique_ptr<TGraphic> graphic;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& entry : r.clipboardFormats)
            if (entry.first == format) graphic = entry.second.Create();
    }
    if (!graphic) throw EInvalidGraphic("Unsupported clipboard format");
    graphic->LoadFromClipboardFormat(format, data, palette);
    Take(std::move(graphic));
}

void TPicture::SaveToClipboardFormat(uint16_t& format, THandle& data, HPALETTE& palette) {
    if (graphic_) graphic_->SaveToClipboardFormat(format, data, palette);
}

// Assigning a picture to itself does nothing; a graphic source is copied through SetGraphic.
void TPicture::Assign(const TPersistent& source) {
    if (auto* picture = dynamic_cast<const TPicture*>(&source)) {
        if (picture != this) SetGraphic(picture->graphic_.get());
        return;
    }
    if (auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
        SetGraphic(graphic);
        return;
    }
    TPersistent::Assign(source);
}

// Hands the graphic to the destination's Assign, so the destination copies the graphic itself;
// with no graphic the base class handles it.
void TPicture::AssignTo(TPersistent& dest) const {
    if (graphic_) dest.Assign(*graphic_);
    else TPersistent::AssignTo(dest);
}
