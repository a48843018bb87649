// The movie builder's drawing canvas: TFlashCanvas is a TCanvas whose context records an enhanced
// metafile. On conversion the metafile (or one given by the caller) is analysed, then played record
// by record into an off-screen 24-bit surface, and after each record has been played the canvas
// turns it into shapes, texts and images placed one above the other in layer sprites of one result
// sprite.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/Fonts.h"
#include "graphics/GDI.h"
#include "graphics/Graphics.h"
#include "graphics/Metafile.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsSprites.h"
#include "movie/ImageReader.h"

class TFlashImage;
class TFlashPlaceObject;
class TFlashShape;

// A layer of the canvas's output: a sprite that knows its kind and where it is placed.
class TFSpriteCanvas : public TFlashSprite {
public:
    // Kinds: 0 content under a clip, 1 drawing layer, 2 clip layer, 3 a layer that sets ClipMode3.
    uint8_t Kind = 1;
    TFSpriteCanvas* Parent = nullptr;        // not owned
    TFlashPlaceObject* Placement = nullptr;  // what places it in its parent; not owned

    using TFlashSprite::TFlashSprite;
    std::unique_ptr<TFlashSprite> Create(TFlashMovie* Movie) const override;
    std::string ClassName() const override { return "TFSpriteCanvas"; }
};

// One record of the metafile being converted, as the analysis sees it.
class TObjMFRecord : public TObject {
public:
    // P: the record's bytes (Size of them). The fields the analysis needs are copied, so the
    // entry outlives the enumeration that made it.
    TObjMFRecord(const uint8_t* P, uint32_t Size);

    uint32_t RecordType = 0;
    uint32_t Size = 0;
    uint32_t FirstParam = 0;                  // the value after the record header (object indexes)
    TRect RecordBounds;                       // the bounds of records that start with one
    TObjMFRecord* PrevDrawing = nullptr;      // the nearest earlier drawing record
    bool IsDrawing = false;
    bool Draw = true;
    bool FromSurface = false;
    uint8_t MaskRole = 0;   // 1 last of XOR-AND-XOR, 2 and 3 first and second of a masked region
    uint32_t Rop = 0;

    uint32_t Type() const { return RecordType; }
    const TRect& Bounds() const { return RecordBounds; }
};

// Whether a record type draws (types 0 to 119 only).
bool IsDrawingRecord(uint32_t Type);

// A pen, brush or font as a metafile created it.
class TGDIHandleInfo : public TObject {
public:
    explicit TGDIHandleInfo(uint8_t AKind) : Kind(AKind) {}
    uint8_t Kind;   // 0 pen, 1 brush, 2 font, 3 monochrome pattern brush, 4 DIB pattern brush
};

class TGDIHandlePen : public TGDIHandleInfo {
public:
    TGDIHandlePen() : TGDIHandleInfo(0) {}
    uint32_t Style = 0;
    int32_t WidthX = 0;
    int32_t WidthY = 0;
    COLORREF Color = 0;
};

class TGDIHandleBrush : public TGDIHandleInfo {
public:
    TGDIHandleBrush() : TGDIHandleInfo(1) {}
    uint32_t Style = 0;
    COLORREF Color = 0;
    uint32_t Hatch = 0;
};

class TGDIHandleFont : public TGDIHandleInfo {
public:
    TGDIHandleFont() : TGDIHandleInfo(2) {}
    std::vector<uint8_t> LogFont;   // the record's EXTLOGFONTW as stored (up to 320 bytes)
};

// Pattern brushes keep their pattern as a BMP file and make their image on first use.
class TGDIHandlePatternBrush : public TGDIHandleInfo {
public:
    using TGDIHandleInfo::TGDIHandleInfo;
    std::unique_ptr<TMemoryStream> Stream;
    TFlashImage* Image = nullptr;   // a movie image, owned by the movie
};

class TGDIHandleMonoBrush : public TGDIHandlePatternBrush {
public:
    TGDIHandleMonoBrush() : TGDIHandlePatternBrush(3) {}
};

class TGDIHandleDibBrush : public TGDIHandlePatternBrush {
public:
    TGDIHandleDibBrush() : TGDIHandlePatternBrush(4) {}
};

class TFlashCanvas : public TCanvas {
public:
    explicit TFlashCanvas(TFlashMovie* AMovie);
    ~TFlashCanvas() override;
    std::string ClassName() const override { return "TFlashCanvas"; }

    // Setup.
    TFlashMovie* Movie;      // not owned
    // 0x01 take bitmap work from the playback surface; 0x02 surface of the metafile's frame even
    // with a target size; 0x04 treat "EMF+" metafiles' masks.
    uint8_t Options = 0x01;
    bool EmbedFonts = true;
    uint16_t Dpi = 96;

    // Starts a new recording and forgets the conversion state.
    void Reset();
    void CloseRecording();
    // Converts what was drawn through the canvas into the result.
    void Convert();
    // With a metafile: none of its records draws. Without: no analysed record draws.
    bool IsBlank(HENHMETAFILE Metafile);
    bool IsBlank();
    // Converts Metafile into the result at Rect (API units, so pixels in a pixel-unit movie).
    void DrawMetafile(const TRect& Rect, TMetafile& Metafile, bool FitToRect);
    // Converts, gives the result one frame and places it at Depth in Sprite (or the movie); then
    // Reset. With Release the next drawing starts a new result sprite. nullptr when nothing.
    TFlashPlaceObject* PlaceResult(uint16_t Depth, bool Release, TFlashSprite* Sprite = nullptr);
    TFlashSprite* GetResultSprite();
    bool HasResultSprite() { ForgetClearedResult(); return ResultSprite != nullptr; }
    TFSpriteCanvas* GetLayer();
    TFSpriteCanvas* NewLayer(uint8_t Kind);
    void EndLayer();

    // Coordinate conversion through the surface's context (after the current record was played).
    TPoint ToDevicePoint(TPoint Point);
    TPoint ToDevicePoint16(uint32_t Packed);
    TRect ToDeviceRect(TRect Rect);
    int32_t ToDeviceLength(int32_t Length, bool Vertical);

    // State, readable for callers and tests.
    int32_t BrushIndex = -1, PenIndex = -1, FontIndex = -1, PreviousBrush = -1;
    double ScaleX = 1.0, ScaleY = 1.0;
    bool HasEmfPlus = false;
    bool HasRasterWork = false;
    TGDIHandleInfo* ObjectAt(int32_t Index) const;
    const TObjectList<TObjMFRecord>& Records() const { return Records_; }
    HENHMETAFILE RecordedMetafile() const { return RecordedMetafile_; }

    // The figures of a path shape, each a white-filled shape of its own, in a new sprite: the
    // mask through which a masked region's brush shows.
    TFlashSprite* SplitPathShape(TFlashShape& Shape);

    void Analyse(HENHMETAFILE Metafile, const TRect& Rect);
    void AnalyseRaster();
    void Play(HENHMETAFILE Metafile, int32_t TargetWidth, bool FitToRect, int32_t TargetHeight);

protected:
    void CreateHandle() override {}

private:
    friend int CanvasEnumProc(HDC, HANDLETABLE*, const ENHMETARECORD*, int, void*);
    friend int CanvasAnalyseProc(HDC, HANDLETABLE*, const ENHMETARECORD*, int, void*);

    void ProcessRecord(const ENHMETARECORD* Rec, uint32_t Size);
    void ProcessShapeRecord(const uint8_t* P, uint32_t Type, uint32_t Size);
    void ProcessBitmapRecord(const uint8_t* P, uint32_t Type, uint32_t Size);
    void ProcessTextRecord(const uint8_t* P, uint32_t Type, uint32_t Size);
    void FrameBoundsFrom(HENHMETAFILE Metafile);
    void Fit(HENHMETAFILE Metafile, const TRect& Rect);
    void ClearObjects();
    void ForgetClearedResult();
    void CreatePatternBrush(const uint8_t* P, uint32_t Type, uint32_t Size);
    void SetObject(uint32_t Index, std::unique_ptr<TGDIHandleInfo> Object);
    void SelectObjectRecord(uint32_t Index);
    void DeleteObjectRecord(uint32_t Index);
    // Layers and clipping.
    void EndClip();
    bool ClipActive() const { return ClipLayer != nullptr; }
    void AddMaskRect(const TRect& R);
    TFlashPlaceObject* PlaceInLayer(TFlashVisualObject* Object);
    void FinishLineShape();
    void Finish(TFlashShape* Shape, bool UsePen, bool UseBrush);

    // Styles (pens and brushes onto shapes).
    void ApplyStyles(bool UsePen, bool UseBrush, TFlashShape& Shape);
    TFlashImage* PatternImage(TGDIHandlePatternBrush& Brush);
    uint8_t PatternDensity(TGDIHandlePatternBrush& Brush);
    TFlashImage* CaptureImage(const TRect& R);
    std::unique_ptr<TBMPReader> CaptureRect(const TRect& D);
    std::unique_ptr<TBMPReader> RecordBitmap(const uint8_t* P, uint32_t Size, uint32_t OffBmi, uint32_t CbBmi,
                                             uint32_t OffBits, uint32_t CbBits);
    TFlashPlaceObject* AddRasterShape(TBMPReader* Reader, TRect D, COLORREF Colour, uint32_t Rop);
    TFlashImage* ImageFromReader(TBMPReader& Reader);
    int32_t MaskDensity();

    // Paths: the figures drawn between BEGINPATH and ENDPATH as the context's path would hold
    // them (device points with move, line, Bezier and close-figure types).
    void CollectPath(const uint8_t* P, uint32_t Type, uint32_t Size);
    void PathMove(const TPoint& Point);
    void PathAdd(const TPoint& Point, uint8_t Type);
    void PathToShape();
    void UsePath(uint32_t Kind);
    TFlashShape* GetPathShape();
    double FigureTurning(size_t Index) const;

    // Text.
    void TextOut(const std::u16string& Text, TPoint P, uint32_t GraphicsMode, const std::vector<int32_t>& Dx,
                 uint32_t TextOptions, int32_t Width, TRect Rect, TRect Bounds);

    // Playback.
    std::unique_ptr<TBMPReader> Surface_;
    HDC SurfaceDC_ = nullptr;       // the surface's context (the reader's)
    TObjectList<TObjMFRecord> Records_{true};
    int32_t RecordNumber_ = 0;
    TRect FrameBounds_;
    bool SurfaceSized_ = false;
    bool InMaskedRegion_ = false;
    HENHMETAFILE RecordedMetafile_ = nullptr;
    HDC Recording_ = nullptr;

    // Objects.
    std::vector<std::unique_ptr<TGDIHandleInfo>> Objects_;

    // Layers.
    TFlashSprite* ResultSprite = nullptr;
    const void* ResultAddress_ = nullptr;   // the result sprite as its entry in the movie's list
    TFSpriteCanvas* CurrentLayer = nullptr;
    TFSpriteCanvas* FirstLayer = nullptr;
    TFSpriteCanvas* ClipLayer = nullptr;
    TFlashSprite* MaskSprite = nullptr;
    TFSpriteCanvas* ContentLayer = nullptr;
    bool ClipMode3 = false;

    // Shapes.
    TFlashShape* LineShape = nullptr;
    TFlashShape* CurrentShape = nullptr;
    TFlashShape* PathShape = nullptr;
    bool PathConsumed = false;
    int32_t SubpathCount = 0;
    std::vector<TPoint> PathPoints_;
    std::vector<uint8_t> PathTypes_;

    // Device-context state.
    TPoint CurrentPosition;
    XFORM WorldTransform;
    bool TransformSet = false;
    uint8_t PolyFillMode = 1;
    uint32_t TextAlign = 0;
    bool BkTransparent = false;
    COLORREF BkColor = 0xFFFFFF;
    COLORREF TextColor = 0;
    bool ArcClockwise = false;
    bool InPath = false;

    // Text.
    TFlashFont* FontCache = nullptr;

    // Characters the conversion made that use other characters (shape -> image, text -> font),
    // so that every definition can be put in front of its first user after playback.
    std::vector<std::pair<TBasedSWFObject*, TBasedSWFObject*>> Dependencies_;
};
