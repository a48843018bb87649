// The framework's graphics classes: colours, pens and brushes, the canvas, the graphic base class,
// bitmaps with their pixel formats, palettes and scan lines, and the picture with its registry of
// file formats. They draw through our GDI layer (GDI.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/FrameDraw.h"
#include "graphics/GDI.h"
#include "graphics/Regions.h"
#include "graphics/Text.h"
#include "rtl/Classes.h"

// A graphic that cannot be read or is not of a known kind.
FW_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
// An operation a graphic cannot carry out ("Scan line index out of range", ...).
FW_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception)
// A GDI object could not be made ("Out of system resources").
FW_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory)

// TColor, its constants and ColorToRGB are in graphics/Color.h.

// A new palette with the same entries (nullptr for nullptr); the caller owns it.
HPALETTE CopyPalette(HPALETTE palette);
// The 16 colours of 4-bit bitmaps, a palette the layer owns.
HPALETTE SystemPalette16();

// ---------------------------------------------------------------------------------------------
// Pens and brushes: solid or clear, with their colour and (pens) width. GDI draws the dashed
// pen styles solid and the hatched brush styles as solid fills; the anti-aliased canvas of the
// image library draws them as they are. The pen mode is kept for the caller; lines are copied.

enum class TPenStyle { psSolid, psClear, psDash, psDot, psDashDot, psDashDotDot, psInsideFrame };
enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum class TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                      pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };

class TPen : public TPersistent {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode mode) {
        if (mode == mode_) return;
        mode_ = mode;
        Changed();
    }
    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TPen"; }
    TNotifyEvent OnChange;

private:
    void Changed() { if (OnChange) OnChange(this); }
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = TPenStyle::psSolid;
    TPenMode mode_ = TPenMode::pmCopy;
};

class TBrush : public TPersistent {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);
    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TBrush"; }
    TNotifyEvent OnChange;

private:
    void Changed() { if (OnChange) OnChange(this); }
    TColor color_ = clWhite;
    TBrushStyle style_ = TBrushStyle::bsSolid;
};

// ---------------------------------------------------------------------------------------------
// Fonts: face name, height in pixels (negative: the character height; Size is in points at
// PixelsPerInch), styles, colour, character set and pitch. Handle makes the font of Fonts.h on
// first use; any change makes a new one and calls OnChange.

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;   // a set of TFontStyle bits
enum class TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = uint8_t;

class TFont : public TPersistent {
public:
    TFont() = default;
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    // Points: -Height * 72 / PixelsPerInch, rounded; setting it sets Height.
    int Size() const;
    void SetSize(int size);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value) { if (value > 0) pixelsPerInch_ = value; }
    // The direction text runs in, in tenths of a degree counter-clockwise (escapement and
    // orientation of the record).
    int Orientation() const { return orientation_; }
    void SetOrientation(int tenths);

    // The font to draw with; owned by this object. nullptr only when no font at all is installed.
    HFONT Handle();
    // The record Handle is made from.
    LOGFONTA LogFont() const;

    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TFont"; }
    TNotifyEvent OnChange;

private:
    void Changed();
    void DropHandle();
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TFontStyles style_ = 0;
    TColor color_ = clWindowText;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TFontPitch pitch_ = TFontPitch::fpDefault;
    int pixelsPerInch_ = 96;
    int orientation_ = 0;
    HFONT handle_ = nullptr;
    // Handles replaced while a context still held them; freed once they are deselected.
    std::vector<HFONT> retired_;
};

// ---------------------------------------------------------------------------------------------
// The canvas: drawing on a device context with a pen, a brush, a font and a copy mode (the raster
// operation of Draw, StretchDraw and CopyRect). The brush colour is the context's background
// colour and a clear brush makes the background transparent; the text colour is the font's. The
// font is selected into the context when the context is first asked for (Handle) or text is
// drawn or measured, and again after the font changed.

constexpr uint32_t cmBlackness = BLACKNESS;
constexpr uint32_t cmDstInvert = DSTINVERT;
constexpr uint32_t cmMergeCopy = MERGECOPY;
constexpr uint32_t cmMergePaint = MERGEPAINT;
constexpr uint32_t cmNotSrcCopy = NOTSRCCOPY;
constexpr uint32_t cmNotSrcErase = NOTSRCERASE;
constexpr uint32_t cmPatCopy = PATCOPY;
constexpr uint32_t cmPatInvert = PATINVERT;
constexpr uint32_t cmPatPaint = PATPAINT;
constexpr uint32_t cmSrcAnd = SRCAND;
constexpr uint32_t cmSrcCopy = SRCCOPY;
constexpr uint32_t cmSrcErase = SRCERASE;
constexpr uint32_t cmSrcInvert = SRCINVERT;
constexpr uint32_t cmSrcPaint = SRCPAINT;
constexpr uint32_t cmWhiteness = WHITENESS;

class TGraphic;

class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The context drawn on (made on first use by canvases that own one); nullptr when none.
    HDC Handle();
    // Draws on a context of the caller's from now on (nullptr detaches).
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return handle_ != nullptr; }

    TPen& Pen() { return pen_; }
    TBrush& Brush() { return brush_; }
    TFont& Font() { return font_; }
    void SetFont(const TFont& font) { font_.Assign(font); }
    uint32_t CopyMode() const { return copyMode_; }
    void SetCopyMode(uint32_t mode) { copyMode_ = mode; }
    TPoint PenPos();
    void SetPenPos(const TPoint& position) { MoveTo(position.X, position.Y); }

    // The pixel's colour; -1 (CLR_INVALID) outside the bitmap.
    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);

    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polygon(const std::vector<TPoint>& points);
    void Polyline(const std::vector<TPoint>& points);
    void PolyBezier(const std::vector<TPoint>& points);
    void Ellipse(int left, int top, int right, int bottom);
    void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    void RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
    void Arc(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    void Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    void Chord(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    // Inverts a dotted frame inside rect; drawing it twice removes it.
    void DrawFocusRect(const TRect& rect);
    // The clip box in logical coordinates (the whole surface without a clip region).
    TRect ClipRect();
    void Draw(int x, int y, TGraphic& graphic);
    void StretchDraw(const TRect& rect, TGraphic& graphic);
    // Copies (stretching, mirroring for turned-round rectangles) with the copy mode.
    void CopyRect(const TRect& dest, TCanvas& canvas, const TRect& source);

    // ExtTextOut options every text call adds (ETO_RTLREADING for right-to-left reading).
    uint32_t TextFlags() const { return textFlags_; }
    void SetTextFlags(uint32_t flags) { textFlags_ = flags; }
    // Text with the font, its top-left at (x, y); the pen moves to the text's right end. The
    // background is filled in the brush colour unless the brush is clear.
    void TextOut(int x, int y, std::u16string_view text);
    void TextOut(int x, int y, std::string_view text);
    // Text at (x, y) clipped to rect; unless the brush is clear, rect is filled first.
    void TextRect(const TRect& rect, int x, int y, std::u16string_view text);
    void TextRect(const TRect& rect, int x, int y, std::string_view text);
    TSize TextExtent(std::u16string_view text);
    TSize TextExtent(std::string_view text);
    // The context with the canvas's font and text colour selected, for text drawn on it directly.
    HDC TextHandle() { return SelectFont() ? handle_ : nullptr; }
    int TextWidth(std::u16string_view text) { return TextExtent(text).cx; }
    int TextWidth(std::string_view text) { return TextExtent(text).cx; }
    int TextHeight(std::u16string_view text) { return TextExtent(text).cy; }
    int TextHeight(std::string_view text) { return TextExtent(text).cy; }

    virtual void Changing();
    virtual void Changed();
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;
    std::string ClassName() const override { return "TCanvas"; }

protected:
    // Canvases that own their context make it here.
    virtual void CreateHandle() {}

private:
    void SelectPen();
    void SelectBrush();
    // Selects the font and its colour for text; false without a context.
    bool SelectFont();
    void Deselect();

    HDC handle_ = nullptr;
    TPen pen_;
    TBrush brush_;
    TFont font_;
    uint32_t copyMode_ = cmSrcCopy;
    uint32_t textFlags_ = 0;
    HPEN penHandle_ = nullptr;       // the pen selected into handle_
    HBRUSH brushHandle_ = nullptr;   // the brush selected into handle_
    bool ownsPen_ = false;
    bool ownsBrush_ = false;
    HPEN oldPen_ = nullptr;          // what handle_ held before we selected ours
    HBRUSH oldBrush_ = nullptr;
    bool fontSelected_ = false;      // font_ is selected into handle_
    HFONT oldFont_ = nullptr;        // the font handle_ held before (nullptr: its default)
    bool oldFontKept_ = false;
};

// ---------------------------------------------------------------------------------------------
// Graphics.

enum class TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TObject* sender, TProgressStage stage, uint8_t percentDone,
                                          bool redrawNow, const TRect& rect, const std::string& message)>;

using THandle = uintptr_t;
constexpr uint16_t CF_BITMAP = 2;

class TGraphic : public TPersistent {
public:
    // The virtual constructor: a new, empty graphic of the same class.
    virtual std::unique_ptr<TGraphic> NewInstance() const = 0;

    virtual bool Empty() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual HPALETTE Palette() { return nullptr; }
    virtual void SetPalette(HPALETTE palette) { (void)palette; }
    virtual bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value);
    bool Modified() const { return modified_; }
    void SetModified(bool value);
    bool PaletteModified() const { return paletteModified_; }
    void SetPaletteModified(bool value) { paletteModified_ = value; }

    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    // Opens the file read-only (deny-write) and reads it with LoadFromStream.
    virtual void LoadFromFile(const std::string& fileName);
    // Writes the file with SaveToStream; a file left incomplete by an error is deleted.
    virtual void SaveToFile(const std::string& fileName);
    // Clipboard forms; the base class knows none and raises EInvalidGraphic.
    virtual void LoadFromClipboardFormat(uint16_t format, THandle data, HPALETTE palette);
    virtual void SaveToClipboardFormat(uint16_t& format, THandle& data, HPALETTE& palette);
    // Same class and the same stored bytes.
    virtual bool Equals(TGraphic& other);
    // Draws the graphic stretched into rect (TCanvas::Draw and StretchDraw call it).
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    // Form and picture data: by default the graphic's own stream form.
    virtual void ReadData(TStream& stream) { LoadFromStream(stream); }
    virtual void WriteData(TStream& stream) { SaveToStream(stream); }

    std::string ClassName() const override { return "TGraphic"; }
    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    // Marks the graphic modified and calls OnChange.
    virtual void Changed(TObject* sender);
    void Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                  const TRect& rect, const std::string& message);

private:
    bool transparent_ = false;
    bool modified_ = false;
    bool paletteModified_ = false;
};

// A graphic class as the picture registry knows it: its class name and its constructor.
struct TGraphicClass {
    std::string ClassName;
    std::function<std::unique_ptr<TGraphic>()> Create;
};

template <typename T>
TGraphicClass GraphicClassOf(const std::string& className) {
    return TGraphicClass{className, [] { return std::unique_ptr<TGraphic>(std::make_unique<T>()); }};
}

// ---------------------------------------------------------------------------------------------
// Bitmaps.

// Pixel formats; pfDevice is held as 24 bits per pixel, and pfCustom names bit-field layouts that
// are none of the others.
enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum class TBitmapHandleType { bmDIB, bmDDB };
enum class TTransparentMode { tmAuto, tmFixed };

class TBitmapCanvas;
struct TBitmapLayout;

// A bitmap held as one of our GDI bitmaps. Rows are stored bottom-up with a 4-byte stride, so
// ScanLine(y + 1) is ScanLine(y) minus the stride, and row addresses stay valid until the size,
// the pixel format or the handle changes. A new palette-format bitmap gets the default colour
// table of its depth (black and white; the 16 VGA colours; the halftone palette); pixels of a new
// bitmap, and the new area of a grown one, are white.
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TBitmap>(); }
    std::string ClassName() const override { return "TBitmap"; }
    // From a TBitmap: a copy of its pixels, format, palette and transparency settings. From any
    // other graphic: the graphic's own AssignTo, or else the graphic drawn on a 24-bit bitmap of
    // its size.
    void Assign(const TPersistent& source) override;

    bool Empty() const override { return width_ == 0 || height_ == 0; }
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    void SetWidth(int32_t width) override { SetSize(width, height_); }
    void SetHeight(int32_t height) override { SetSize(width_, height); }
    // Keeps the pixels that fit, top-left aligned.
    void SetSize(int32_t width, int32_t height);

    // pfDevice is reported as pf24bit. Changing the format converts the pixels; palette formats
    // keep the bitmap's palette when it fits the depth, else take the default table of the depth,
    // and every pixel takes the nearest colour.
    TPixelFormat PixelFormat() const;
    void SetPixelFormat(TPixelFormat format);

    // The bytes of row `row` (0 = top); raises EInvalidGraphicOperation "Scan line index out of
    // range" for a row outside the bitmap. A device bitmap becomes a DIB.
    uint8_t* ScanLine(int32_t row);
    TCanvas& Canvas();

    // The bitmap's GDI handle (nullptr when empty); the bitmap owns it.
    HBITMAP Handle() const { return handle_; }
    // Takes ownership of a bitmap handle (nullptr empties the bitmap).
    void SetHandle(HBITMAP handle);
    // Gives the handle up to the caller; the bitmap becomes empty.
    HBITMAP ReleaseHandle();
    // A monochrome mask: 1 where the pixel has the transparent colour. Owned by the bitmap.
    HBITMAP MaskHandle();
    HBITMAP ReleaseMaskHandle();

    // The palette of a palette-format bitmap, kept in step with its colour table; for other formats
    // the palette that was set, if any. The bitmap owns it.
    HPALETTE Palette() override;
    // Takes ownership; a palette-format bitmap's colour table takes the entries, the pixels keep
    // their indices.
    void SetPalette(HPALETTE palette) override;
    HPALETTE ReleasePalette();

    // One bit per pixel with a black and white table; setting it makes a monochrome device bitmap.
    bool Monochrome() const;
    void SetMonochrome(bool value);
    TBitmapHandleType HandleType() const;
    void SetHandleType(TBitmapHandleType type);

    // tmAuto: the bottom-left pixel's colour; tmFixed: the colour set.
    TColor TransparentColor();
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode mode);

    // BMP files: 1, 4, 8, 16, 24 and 32 bits, uncompressed, RLE8, RLE4 and bit fields, Windows
    // and OS/2 headers, rows bottom-up or top-down. Every size, offset and count is checked;
    // a bad file raises EInvalidGraphic and leaves the bitmap as it was.
    void LoadFromStream(TStream& stream) override;
    // Writes a BMP file with a 40-byte header (bit fields for 16-bit 5-6-5 and custom layouts).
    void SaveToStream(TStream& stream) override;
    // CF_BITMAP: the data is a bitmap handle (copied; the caller keeps its own).
    void LoadFromClipboardFormat(uint16_t format, THandle data, HPALETTE palette) override;
    void SaveToClipboardFormat(uint16_t& format, THandle& data, HPALETTE& palette) override;
    // Stretches into rect with the canvas's copy mode; transparent bitmaps leave their
    // transparent pixels out.
    void Draw(TCanvas& canvas, const TRect& rect) override;

protected:
    void Changed(TObject* sender) override;

private:
    friend class TBitmapCanvas;
    // Installs a new handle (owned), deselecting and deleting the old one.
    void ReplaceHandle(HBITMAP handle);
    // Makes a bitmap of the given layout and size holding the current pixels (new area white).
    HBITMAP MakeHandle(int32_t width, int32_t height, const TBitmapLayout& layout, bool keepPalette);
    void DropMask();
    void SyncPalette();

    HBITMAP handle_ = nullptr;
    HBITMAP mask_ = nullptr;
    HPALETTE palette_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    TPixelFormat format_ = TPixelFormat::pfDevice;   // wanted format while empty
    bool monochrome_ = false;                        // wanted while empty
    TColor transparentColor_ = clDefault;
    TTransparentMode transparentMode_ = TTransparentMode::tmAuto;
    std::unique_ptr<TBitmapCanvas> canvas_;
};

// ---------------------------------------------------------------------------------------------
// The picture: holds one graphic of any registered class and loads files by their extension.
// TBitmap is registered for "bmp", TJPEGImage for "jpg" and "jpeg", TIcon for "ico" and "cur" and
// TMetafile for "emf" and "wmf" from the start.

class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    // Holds a copy of graphic (a new instance of its class that Assigns it); nullptr empties.
    void SetGraphic(const TGraphic* graphic);
    // The graphic as a bitmap; a picture that holds anything else is first emptied and given one.
    TBitmap& Bitmap();
    int32_t Width() const { return graphic_ ? graphic_->Width() : 0; }
    int32_t Height() const { return graphic_ ? graphic_->Height() : 0; }

    // Picks the class by the file's extension; an unknown one raises EInvalidGraphic
    // "Unknown picture file extension (.ext)".
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);
    void LoadFromClipboardFormat(uint16_t format, THandle data, HPALETTE palette);
    void SaveToClipboardFormat(uint16_t& format, THandle& data, HPALETTE& palette);

    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TPicture"; }
    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

    // The registry. Extensions are matched without their dot and without regard to case; a later
    // registration of an extension replaces the earlier one.
    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   const TGraphicClass& graphicClass);
    static void RegisterClipboardFormat(uint16_t format, const TGraphicClass& graphicClass);
    static void UnregisterGraphicClass(const std::string& className);
    static bool SupportsClipboardFormat(uint16_t format);
    // The registered class with this class name (form data names its graphic's class). The
    // pointer stays valid until that class is unregistered.
    static const TGraphicClass* FindGraphicClass(const std::string& className);
    // The registered class for a file extension ("gif", ".GIF"); nullptr when none.
    static const TGraphicClass* GraphicClassForExtension(const std::string& extension);

protected:
    void AssignTo(TPersistent& dest) const override;

private:
    void Take(std::unique_ptr<TGraphic> graphic);
    void Changed();
    std::unique_ptr<TGraphic> graphic_;
};
