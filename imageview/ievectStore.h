// The object store of the vector-object view: the object record, the template record new objects
// are made from, the records in order of creation (an object's handle is its index there), the
// drawing order, the selection, the table of bitmaps that objects share, and the plug-in object
// type with its class registry. The view owns one store and answers the few things the store asks
// of it (updates, the end of an interaction, notifications) through the host callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "graphics/Fonts.h"
#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"
#include "imageview/ietextc.h"
#include "imageview/ievectUnits.h"

class TIEVectObjectStore;
struct TIEVObjectRec;

// Object handles: an index into the record array, or one of these.
using hobj = int32_t;
constexpr hobj IEV_CURRENT_OBJECT = -1;    // the template record
constexpr hobj IEV_PREVIOUS_OBJECT = -2;   // the record appended last
constexpr hobj IEV_ALL_OBJECTS = -3;
constexpr hobj IEV_NULL_OBJECT = -4;

enum TIEVKind : uint8_t {
    ievkNONE, ievkLINE, ievkBOX, ievkELLIPSE, ievkARC, ievkBITMAP, ievkTEXT, ievkRULER, ievkPOLYLINE,
    ievkANGLE, ievkMEMO, ievkLINELABEL, ievkPLUGIN
};

// Shape at a line end: none, a triangle whose base lies on the end point, an arrow head whose tip is
// the end point.
enum TIEVLineEnd : uint8_t { ieesNONE, ieesTRIANGLE, ieesARROW };
// Label box of a line with label.
enum TIEVLabelShape : uint8_t { iesNONE, iesRECTANGLE, iesROUNDRECT, iesELLIPSE };
// Graduated scale, or a dimension line with its length at the start, middle or end.
enum TIEVRulerType : uint8_t { iertGRADUATED, iertSTART, iertMIDDLE, iertEND };

// Object flags.
enum TIEVObjFlag : uint8_t { ievfSelectable = 1, ievfMoveable = 2, ievfSizeable = 4, ievfVisible = 8 };
using TIEVObjFlags = uint8_t;

struct TIEDPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const TIEDPoint&) const = default;
};

// Soft shadow of an object.
class TIEVSoftShadow : public TObject {
public:
    bool Enabled = false;
    double Radius = 3.0;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    int32_t Intensity = 100;
    TRGB ShadowColor;
    void CopyFrom(const TIEVSoftShadow& source);
    std::string ClassName() const override { return "TIEVSoftShadow"; }
};

// An object drawn by a registered plug-in class. The view sets Owner after creating an instance;
// Record and Handle follow the object the instance belongs to.
class TIEVPluginObject : public TObject {
public:
    TObject* Owner = nullptr;
    TIEVObjectRec* Record = nullptr;
    hobj Handle = -1;
    int32_t Reserved = 0;

    // Before loading an instance made from its class name.
    virtual void Initialize() {}
    // A copy of the object was appended as handle.
    virtual void Attach(hobj handle) { Handle = handle; }
    virtual void SaveToStream(TStream& stream) { (void)stream; }
    virtual void LoadFromStream(TStream& stream) { (void)stream; }
    virtual std::unique_ptr<TIEVPluginObject> Clone() const = 0;
    // Mouse positions are view (client) coordinates.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) { (void)button, (void)shift, (void)x, (void)y; }
    virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) { (void)button, (void)shift, (void)x, (void)y; }
    virtual void MouseMove(TShiftState shift, int32_t x, int32_t y) { (void)shift, (void)x, (void)y; }
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void KeyDown(uint16_t& key, TShiftState shift) { (void)key, (void)shift; }
    virtual void Draw(TIEBitmap& target, const TRect& box, double zoomX, double zoomY, bool drawingAlpha) {
        (void)target, (void)box, (void)zoomX, (void)zoomY, (void)drawingAlpha;
    }
    std::string ClassName() const override { return "TIEVPluginObject"; }
};

// The plug-in class registry: a name for saving, a factory for loading.
using TIEVPluginFactory = std::function<std::unique_ptr<TIEVPluginObject>()>;
void IEVRegisterPluginClass(const std::string& name, std::type_index type, TIEVPluginFactory factory);
template <typename T>
void IEVRegisterPluginClass(const std::string& name) {
    IEVRegisterPluginClass(name, typeid(T), [] { return std::unique_ptr<TIEVPluginObject>(std::make_unique<T>()); });
}
void IEVUnregisterPluginClass(const std::string& name);
// The name an instance's class is registered under; empty when it is not registered.
std::string IEVPluginClassName(const TIEVPluginObject& plugin);
// A new instance of the class registered under name; nullptr when none is.
std::unique_ptr<TIEVPluginObject> IEVCreatePlugin(const std::string& name);

// The plain fields of an object record: everything a record copy takes over as it is.
struct TIEVObjectFields {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    TIEVKind Kind = ievkNONE;
    int32_t Transparency = 255;
    // Application data; owned (allocated with std::malloc) when UserDataLength > 0.
    void* UserData = nullptr;
    int32_t UserDataLength = 0;
    bool KeepAspectRatio = false;
    TIEVLineEnd BeginShape = ieesNONE;
    TIEVLineEnd EndShape = ieesNONE;
    int32_t ShapeWidth = 10;
    int32_t ShapeLength = 20;
    TColor LabelBrushColor = TColor(0xFFFFFF);
    TBrushStyle LabelBrushStyle = TBrushStyle::bsSolid;
    uint8_t LabelPosition = 1;
    TIEVLabelShape LabelShape = iesRECTANGLE;
    TRect LabelRect;
    TColor PenColor = clBlack;
    TPenStyle PenStyle = TPenStyle::psSolid;
    int32_t PenWidth = 1;
    TColor BrushColor = TColor(0xFFFFFF);
    TBrushStyle BrushStyle = TBrushStyle::bsClear;
    bool Highlighter = false;
    double ArcStart = 0;
    double ArcEnd = 6.283185307179586;
    int32_t BitmapIndex = -1;
    bool BitmapBorder = false;
    uint8_t TextAlign = 0;
    bool TextAutoSize = false;
    bool MemoUniformFormat = true;
    int32_t CurveCharAngle = -10;
    bool TextEditable = true;
    int32_t MemoLineSpacing = 0;
    TColor MemoBorderColor = TColor(0xFFFFFF);
    TPenStyle MemoBorderStyle = TPenStyle::psSolid;
    int32_t MemoLineHeight = 0;
    bool MemoHasBitmap = false;
    double MemoMargins[4] = {0, 0, 0, 0};
    TBrushStyle MemoBrushStyle = TBrushStyle::bsSolid;
    int32_t ObjTag = 0;
    TIEVObjFlags Flags = ievfSelectable | ievfMoveable | ievfSizeable | ievfVisible;
    TIEUnits RulerUnit = ieuPIXELS;
    TIEVRulerType RulerType = iertMIDDLE;
    // Polyline: the box the points were recorded in.
    TRect PointFrame;
    bool Closed = false;
    // Angle: first arm end, vertex, second arm end (X = -1000000: not placed yet).
    TPoint AnglePoints[3] = {{0, 0}, {50, 0}, {50, 50}};
    TRect DownBox;
    TRect DrawnBox;
    int32_t DrawnPenWidth = 0;
};

// One object: the plain fields and the data it owns.
struct TIEVObjectRec : TIEVObjectFields {
    TIEVObjectRec();
    ~TIEVObjectRec();
    TIEVObjectRec(TIEVObjectRec&&) noexcept;
    TIEVObjectRec& operator=(TIEVObjectRec&&) noexcept;

    std::optional<std::string> Text;
    std::unique_ptr<LOGFONTA> Font;
    // Text along a curve: points relative to the box, 0 to 1 on each axis.
    std::vector<TIEDPoint> CurvePoints;
    // Memo: one format index per character (and one more), and the formats.
    std::optional<std::vector<int32_t>> MemoCharFormats;
    std::unique_ptr<TIETextFormatList> MemoFormats;
    std::optional<std::string> Name;
    std::vector<TPoint> Points;
    std::vector<TPoint> ScreenPoints;
    std::unique_ptr<TIEVSoftShadow> Shadow;
    std::unique_ptr<TIEVPluginObject> Plugin;
};

// An entry of the shared-bitmap table; a nil bitmap marks a free slot.
struct TIEVSharedBitmap {
    std::unique_ptr<TIEBitmap> Bitmap;
    int32_t UseCount = 0;
};

// What the store needs of its view. Every callback is optional.
struct TIEVectStoreHost {
    std::function<void()> FullUpdate;
    std::function<void()> ResetInteraction;
    // An undo snapshot before every object goes (when automatic object undo is on).
    std::function<void()> BeginObjUndo;
    std::function<void()> DoVectorialChanged;
    // The view's OnSelectObject.
    std::function<void()> SelectObject;
    // The image's size, the start of the selection extent.
    std::function<TSize()> ImageSize;
    // The view, given to plug-in instances as their owner.
    TObject* View = nullptr;
};

class TIEVectObjectStore {
public:
    TIEVectObjectStore();
    ~TIEVectObjectStore();
    TIEVectObjectStore(const TIEVectObjectStore&) = delete;
    TIEVectObjectStore& operator=(const TIEVectObjectStore&) = delete;

    TIEVectStoreHost Host;
    // Identical bitmaps are stored once.
    bool ShareBitmaps = true;

    // The template as a new view has it: the error icon at 64 x 64 as its picture and the
    // view's canvas font with the face "Arial".
    void InitTemplate(const TFont& canvasFont);

    // --- records ---
    // -1 the template, -2 the last record, -3 and -4 nullptr, else the record of that handle.
    TIEVObjectRec* GetObjRecord(hobj handle);
    hobj AppendObjectCopy(const TIEVObjectRec& source);
    void DeleteAllObjects();
    int32_t RecordCount() const { return int32_t(records_.size()); }
    int32_t RecordCapacity() const { return int32_t(records_.capacity()); }
    // The drawing order: handles, the first drawn at the bottom.
    const std::vector<hobj>& ObjectList() const { return objectList_; }
    int32_t ObjectListCapacity() const { return int32_t(objectList_.capacity()); }

    // --- selection ---
    void SelectObjectNoEvent(hobj handle);
    void SelectObject(hobj handle);
    bool ObjectIsSelected(hobj handle) const;
    void DeselectObject(hobj handle);
    void ClearSelection();
    void ClearSelectionAndRepaint();
    const std::vector<hobj>& Selection() const { return selection_; }
    void GetSelectionExtent(TRect& rect);
    void GetObjectsExtent(TRect& rect) const;

    // --- fonts and user data ---
    void SetObjFont(hobj handle, TFont& font);
    TFontStyles GetObjFontStyles(hobj handle);
    void SetObjUserData(hobj handle, void* data);
    void SetObjUserDataLength(hobj handle, int32_t length);

    // --- shared bitmaps ---
    void SetObjBitmap(hobj handle, TIEBitmap* bitmap);
    void SetObjBitmapIndex(hobj handle, int32_t index);
    void SetObjBitmapFromIcon(hobj handle, int32_t iconId, int32_t height, int32_t width);
    TIEBitmap* GetSharedBitmap(int32_t index);
    // The last entry holding a bitmap equal to bitmap; -1 when none does.
    int32_t FindSharedBitmap(TIEBitmap& bitmap);
    void ReleaseSharedBitmap(int32_t index);
    void PackSharedBitmaps();
    // Replaces the table by these bitmaps, each entry unused (a loader's table, before the objects
    // that share its entries are appended); nil entries are free slots.
    void SetSharedBitmapTable(std::vector<std::unique_ptr<TIEBitmap>> bitmaps);
    const std::vector<TIEVSharedBitmap>& SharedBitmaps() const { return bitmaps_; }

    // --- cloning into another store ---
    hobj CloneObjectInto(hobj handle, TIEVectObjectStore& dest);
    void CloneAllObjectsInto(TIEVectObjectStore& dest);

    // Frees what a record owns (its bitmap released in this store's table).
    void FreeObjectData(TIEVObjectRec& record);

private:
    hobj ResolveHandle(hobj handle) const { return handle == IEV_PREVIOUS_OBJECT ? RecordCount() - 1 : handle; }
    void FullUpdate() { if (Host.FullUpdate) Host.FullUpdate(); }
    void FullUpdateUnlessTemplate(hobj handle) { if (handle != IEV_CURRENT_OBJECT) FullUpdate(); }
    void FireSelectObject() { if (Host.SelectObject) Host.SelectObject(); }
    // The first free slot, or a new entry.
    int32_t FreeSlot();
    // Appends without giving the copy the source's bitmap.
    hobj AppendCopy(const TIEVObjectRec& source, bool shareBitmap);

    std::vector<TIEVObjectRec> records_;
    std::vector<hobj> objectList_;
    std::vector<hobj> selection_;
    std::vector<TIEVSharedBitmap> bitmaps_;
    TIEVObjectRec template_;
};
