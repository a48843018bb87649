// A layer of an image view: a bitmap with its placement, opacity, rotation and options. The
// views stack layers (layer 0 at the bottom); the Photoshop codec hands its document layers over
// as free-standing layers. Also the per-layer stream record that undo entries are made of, and the
// head of a "VURIDARLAYERS" layers stream with its per-layer entries.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Graphics.h"
#include "imagecore/ieutils.h"
#include "rtl/Classes.h"

// What happened to a layer, as the view's layer event reports it.
enum TIELayerEvent : uint8_t { ielSelected, ielMoved, ielResized, ielMoving, ielResizing, ielRotating, ielRotated };

class TIELayer : public TObject {
public:
    // A new GUID. With shareBitmap the layer uses source (not owned). Otherwise it owns a new
    // bitmap: allocated at source's size and format in source's location (contents not copied),
    // or empty without a source.
    explicit TIELayer(TObject* owner = nullptr, TIEBitmap* source = nullptr, bool shareBitmap = false);
    // A layer that owns bitmap (a new empty one for nullptr).
    explicit TIELayer(std::unique_ptr<TIEBitmap> bitmap);
    ~TIELayer() override;
    TIELayer(const TIELayer&) = delete;
    TIELayer& operator=(const TIELayer&) = delete;

    // Every property back to its default, except owner, bitmap, name, filter, GUID and the
    // cached mask alpha; the drawn rectangles and corners are zeroed.
    void ResetProperties();
    // Copies the size, the pixels (bitmap Assign), the flags, placement, magnifier settings,
    // render operation, filter, name and user data. Angle, pivot and GUID stay.
    void CopyFrom(TIELayer& source);

    // The displayed size: the explicit Width/Height when set, else the bitmap's.
    int32_t GetWidth();
    int32_t GetHeight();
    double Angle() const { return angle_; }
    // A whole multiple of 360 degrees stores 0.
    void SetAngle(double angle);

    // The layer's pixels; never nullptr while the layer lives.
    TIEBitmap& Bitmap() { return *bitmap_; }
    TIEBitmap* GetBitmap() const { return bitmap_; }
    // True when the layer frees its bitmap.
    bool FreeBitmapOnDestroy() const { return ownedBitmap_ != nullptr; }
    bool OwnsBitmap() const { return FreeBitmapOnDestroy(); }
    // The layer uses bitmap without owning it (the owned one is freed); nothing when it already
    // shows that bitmap.
    void ShareBitmap(TIEBitmap& bitmap);
    // The layer owns bitmap from now on (the owned one is freed).
    void TakeBitmap(std::unique_ptr<TIEBitmap> bitmap);
    // The layer shows the caller's bitmap without owning it; nullptr gives it a new empty bitmap
    // of its own (an external bitmap is only let go, never freed).
    void AttachExternalBitmap(TIEBitmap* bitmap);
    // Gives the owned bitmap to the caller and keeps using it; nullptr when not owned.
    std::unique_ptr<TIEBitmap> ReleaseBitmap();

    // Caller data: a pointer the layer does not own, or a block it owns (UserDataSize > 0).
    void* UserData() const { return userData_; }
    int32_t UserDataSize() const { return userDataSize_; }
    // A borrowed pointer (size 0); an owned block is freed first.
    void SetUserData(void* data);
    // An owned zero-filled block of size bytes (nothing for size <= 0) and returns it.
    uint8_t* AllocateUserData(int32_t size);

    const std::array<uint8_t, 16>& GUID() const { return guid_; }
    void SetGUID(const std::array<uint8_t, 16>& guid) { guid_ = guid; }

    // The record of this layer at the stream's position (see the format in ielayer.cpp); with
    // withBitmap the bitmap's raw form follows. The stream ends up at the record's end.
    void SaveToStream(TStream& stream, bool withBitmap);
    // Reads a record written by SaveToStream into this layer: the bitmap only when the record
    // holds one. Raises EReadError for a record that is cut short or does not hold together.
    void LoadFromStream(TStream& stream);

    TObject* Owner = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    // Alpha computed from the mask layer above; the view frees it at every update.
    std::unique_ptr<TIEBitmap> CachedMaskAlpha;
    bool Visible = true;
    bool ShowFrame = true;
    int32_t Opacity = 255;
    int32_t PosX = 0;
    int32_t PosY = 0;
    TRect ClientRect{};
    bool ClipToBackground = false;
    bool Locked = false;
    bool Selectable = true;
    bool IsMagnifier = false;
    double MagnifierRatio = 2.0;
    uint8_t MagnifierShape = 0;    // 0 rectangle, 1 ellipse
    uint8_t MagnifierSource = 1;   // 0 layer 0's bitmap, 1 the composed view
    uint8_t RenderOperation = 0;
    TResampleFilter Filter{};      // rfNone
    bool OwnFilter = false;
    std::string Name;
    bool IsMaskLayer = false;
    // Last drawn client rectangle and the bitmap rectangle it came from (x, y, width, height).
    std::array<int32_t, 4> DrawnRect{};
    std::array<int32_t, 4> SourceRect{};
    // Client corners of a rotated layer at its last drawing.
    std::array<TPoint, 4> Corners{};
    bool DimOutside = false;
    double PivotX = 0.5;
    double PivotY = 0.5;

    std::string ClassName() const override { return "TIELayer"; }

private:
    std::unique_ptr<TIEBitmap> ownedBitmap_;
    TIEBitmap* bitmap_ = nullptr;
    void* userData_ = nullptr;
    int32_t userDataSize_ = 0;
    std::unique_ptr<uint8_t[]> ownedUserData_;
    double angle_ = 0;
    std::array<uint8_t, 16> guid_{};
};

// A new random (version 4) GUID.
std::array<uint8_t, 16> IENewGUID();

// ---------------------------------------------------------------------------------------------
// The "VURIDARLAYERS" layers stream: signature, version (int32 > 0), image codec (int32: -1 a
// zlib-compressed raw bitmap, else a file-format id), layer count (int32), then one entry per
// layer (its fields and the absolute position of its image), then the images.

inline constexpr char IELayersSignature[13] = {'V', 'U', 'R', 'I', 'D', 'A', 'R', 'L', 'A', 'Y', 'E', 'R', 'S'};
inline constexpr int32_t IELayersHeaderSize = 25;

struct TIELayersStreamHeader {
    int32_t Version = 0;
    int32_t Codec = -1;
    int32_t LayerCount = 0;
};

// Reads the 25-byte head; false (the stream position undefined) when it is cut short or the
// signature differs. The version is not tested.
bool IEReadLayersStreamHeader(TStream& stream, TIELayersStreamHeader& header);
// True when the stream starts with the signature and a positive version; the position is kept.
bool IEIsLayersStream(TStream& stream);
// Reads one layer entry of a stream of that version into layer (the fields the version holds; the
// others keep their values) and returns the absolute position of its image. Raises EReadError for
// an entry cut short, a name or user data larger than the bytes left, or an image position outside
// the stream.
int64_t IEReadLayersStreamEntry(TStream& stream, int32_t version, TIELayer& layer);
