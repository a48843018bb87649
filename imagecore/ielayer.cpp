// Layers: construction, copies, the per-layer stream record and the layers-stream entries.

#include "imagecore/ielayer.h"

#include <cmath>
#include <cstring>
#include <random>

#include "imageproc/vuridarprocResample.h"
#include "rtl/SysUtils.h"

namespace {

// Little-endian fields of the layer records.
template <typename T>
void Put(TStream& stream, T value) {
    // Writes the value's in-memory bytes, sizeof(T) of them, so PutBool's uint8_t takes one byte
    // and each record field has a fixed width.
    stream.WriteBuffer(&value, sizeof(T));
}
void PutBool(TStream& stream, bool value) { Put<uint8_t>(stream, value ? 1 : 0); }
template <typename T>
T Get(TStream& stream) {
    // Value-initialised so that the result starts from zero before ReadBuffer fills its sizeof(T)
    // bytes.
    T value{};
    stream.ReadBuffer(&value, sizeof(T));
    return value;
}
bool GetBool(TStream& stream) { return Get<uint8_t>(stream) != 0; }

int64_t BytesLeft(TStream& stream) { return stream.Size() - stream.Position(); }

// A length from the stream that must fit in what is left of it.
int32_t GetLength(TStream& stream) {
    const int32_t length = Get<int32_t>(stream);
    // Rejects a negative length, or one larger than the bytes left, before anything is allocated:
    // a length of 1000 with 20 bytes left raises EReadError.
    if (length < 0 || length > BytesLeft(stream)) throw EReadError("Stream read error");
    return length;
}

void PutName(TStream& stream, const std::string& name) {
    Put<int32_t>(stream, int32_t(name.size()));
    // An empty name is written as its zero length alone, which GetName reads back as an empty
    // string.
    if (!name.empty()) stream.WriteBuffer(name.data(), int64_t(name.size()));
}
std::string GetName(TStream& stream) {
    // GetLength has already bounded the size by the bytes left, so a damaged length cannot request
    // a string larger than the rest of the stream.
    std::string name(size_t(GetLength(stream)), '\0');
    if (!name.empty()) stream.ReadBuffer(name.data(), int64_t(name.size()));
    return name;
}

void PutRect(TStream& stream, const TRect& rect) {
    // The order Left, Top, Right, Bottom must match GetRect.
    for (int32_t value : {rect.Left, rect.Top, rect.Right, rect.Bottom}) Put<int32_t>(stream, value);
}
TRect GetRect(TStream& stream) {
    TRect rect;
    // Separate statements fix the read order; four Get calls passed as arguments to one
    // constructor call would be evaluated in an unspecified order.
    rect.Left = Get<int32_t>(stream);
    rect.Top = Get<int32_t>(stream);
    rect.Right = Get<int32_t>(stream);
    rect.Bottom = Get<int32_t>(stream);
    return rect;
}

void PutZeros(TStream& stream, int32_t count) {
    const uint8_t zeros[8] = {};
    // Writes count bytes from an 8-byte zero buffer, so count must not exceed 8; the callers pass
    // 7 and 6.
    stream.WriteBuffer(zeros, count);
}

}  // namespace

std::array<uint8_t, 16> IENewGUID() {
    // Each thread seeds its own generator once from std::random_device, so threads never share
    // generator state.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::array<uint8_t, 16> guid{};
    // Two passes of 8 random bytes fill the 16 bytes before the version and variant bits are
    // forced.
    for (size_t i = 0; i < guid.size(); i += 8) {
        const uint64_t bits = generator();
        std::memcpy(&guid[i], &bits, 8);
    }
    guid[6] = uint8_t((guid[6] & 0x0F) | 0x40);   // version 4
    guid[8] = uint8_t((guid[8] & 0x3F) | 0x80);   // variant 1
    return guid;
}

// ---------------------------------------------------------------------------------------------
// TIELayer

TIELayer::TIELayer(TObject* owner, TIEBitmap* source, bool shareBitmap) : Owner(owner), guid_(IENewGUID()) {
    // shareBitmap with a null source falls through to an owned, empty bitmap, so bitmap_ is never
    // null.
    if (shareBitmap && source) {
        bitmap_ = source;
    } else {
        ownedBitmap_ = std::make_unique<TIEBitmap>();
        bitmap_ = ownedBitmap_.get();
        if (source && !source->IsEmpty()) {
            // Only the size, pixel format and location are taken from source; its pixels are not
            // copied.
            const TIELocation location = source->Location();
            if (location != ieTBitmap) bitmap_->SetLocation(location);
            bitmap_->Allocate(source->GetWidth(), source->GetHeight(), source->GetPixelFormat());
            if (location == ieTBitmap) bitmap_->SetLocation(ieTBitmap);
        }
    }
    // The GUID is already set by the initialiser list and ResetProperties does not touch it.
    ResetProperties();
}

// A null argument is replaced by a new empty bitmap, which keeps bitmap_ non-null.
TIELayer::TIELayer(std::unique_ptr<TIEBitmap> bitmap)
    : ownedBitmap_(bitmap ? std::move(bitmap) : std::make_unique<TIEBitmap>()),
      bitmap_(ownedBitmap_.get()),
      guid_(IENewGUID()) {
    ResetProperties();
}

TIELayer::~TIELayer() = default;

void TIELayer::ResetProperties() {
    Width = 0;
    Height = 0;
    angle_ = 0;
    Visible = true;
    ShowFrame = true;
    Opacity = 255;
    PosX = 0;
    PosY = 0;
    ClientRect = TRect{};
    ClipToBackground = false;
    Locked = false;
    Selectable = true;
    IsMagnifier = false;
    MagnifierRatio = 2.0;
    MagnifierShape = 0;
    MagnifierSource = 1;
    RenderOperation = 0;
    // Frees an owned user-data block and sets its size back to 0.
    SetUserData(nullptr);
    IsMaskLayer = false;
    DrawnRect = {};
    SourceRect = {};
    Corners = {};
    DimOutside = false;
    PivotX = 0.5;
    PivotY = 0.5;
}

void TIELayer::CopyFrom(TIELayer& source) {
    // Without this check, AllocateUserData would free source.userData_ (the same block) before
    // memcpy reads it.
    if (&source == this) return;
    Width = source.Width;
    Height = source.Height;
    bitmap_->Assign(source.bitmap_);
    Visible = source.Visible;
    ShowFrame = source.ShowFrame;
    Selectable = source.Selectable;
    Opacity = source.Opacity;
    PosX = source.PosX;
    PosY = source.PosY;
    ClientRect = source.ClientRect;
    ClipToBackground = source.ClipToBackground;
    Locked = source.Locked;
    IsMagnifier = source.IsMagnifier;
    MagnifierRatio = source.MagnifierRatio;
    MagnifierShape = source.MagnifierShape;
    MagnifierSource = source.MagnifierSource;
    RenderOperation = source.RenderOperation;
    // Data the source owns is copied, so that each layer frees only its own block.
    if (source.userDataSize_ > 0)
        std::memcpy(AllocateUserData(source.userDataSize_), source.userData_, size_t(source.userDataSize_));
    else
        SetUserData(source.userData_);
    Filter = source.Filter;
    OwnFilter = source.OwnFilter;
    Name = source.Name;
    IsMaskLayer = source.IsMaskLayer;
    DimOutside = source.DimOutside;
}

// A Width of 0 follows the bitmap: with Width 0 and a 640-pixel-wide bitmap the result is 640.
int32_t TIELayer::GetWidth() { return Width != 0 ? Width : bitmap_->GetWidth(); }
int32_t TIELayer::GetHeight() { return Height != 0 ? Height : bitmap_->GetHeight(); }

void TIELayer::SetAngle(double angle) {
    const double turns = angle / 360.0;
    // 720 gives turns 2, a whole number, so 0 is stored; -360 also stores 0; 450 gives 1.25 and is
    // stored as 450, not reduced to 90.
    angle_ = turns == std::trunc(turns) ? 0 : angle;
}

void TIELayer::ShareBitmap(TIEBitmap& bitmap) {
    if (&bitmap == bitmap_) return;   // already shown; an owned bitmap stays owned
    // The owned bitmap is freed before bitmap_ moves to the caller's bitmap, which the layer then
    // never frees.
    ownedBitmap_.reset();
    bitmap_ = &bitmap;
}

void TIELayer::TakeBitmap(std::unique_ptr<TIEBitmap> bitmap) {
    if (!bitmap) return;
    // bitmap_ must be taken before the move, because after std::move the argument's get() returns
    // null.
    bitmap_ = bitmap.get();
    ownedBitmap_ = std::move(bitmap);
}

void TIELayer::AttachExternalBitmap(TIEBitmap* bitmap) {
    if (bitmap)
        ShareBitmap(*bitmap);
    else
        TakeBitmap(std::make_unique<TIEBitmap>());
}

// ownedBitmap_ becomes null but bitmap_ still points at the same bitmap, so the caller must keep
// it alive while the layer uses it.
std::unique_ptr<TIEBitmap> TIELayer::ReleaseBitmap() { return std::move(ownedBitmap_); }

void TIELayer::SetUserData(void* data) {
    // Any owned block is freed first, so a borrowed pointer is never confused with an owned one.
    ownedUserData_.reset();
    userDataSize_ = 0;
    userData_ = data;
}

uint8_t* TIELayer::AllocateUserData(int32_t size) {
    SetUserData(nullptr);
    // For size <= 0 the layer is left with null data and size 0.
    if (size <= 0) return nullptr;
    // make_unique for an array value-initialises its elements, so the block starts zero-filled.
    ownedUserData_ = std::make_unique<uint8_t[]>(size_t(size));
    userData_ = ownedUserData_.get();
    userDataSize_ = size;
    return ownedUserData_.get();
}

// The record, little-endian: record length (int32, counted from itself to the record's end);
// GUID (16); Width, Height (int32); Visible, ShowFrame, Selectable (byte); Opacity, PosX, PosY
// (int32); ClientRect (4 int32); ClipToBackground, Locked (byte); IsMagnifier (byte), 7 zero
// bytes, MagnifierRatio (double), MagnifierShape, MagnifierSource (byte), 6 zero bytes;
// RenderOperation (byte); user data pointer (int32, a marker only); Filter, OwnFilter (byte); Name
// (int32 length and bytes); IsMaskLayer, DimOutside (byte); Angle, PivotX, PivotY (double);
// bitmap flag (byte) and, when set, the bitmap's raw form.
void TIELayer::SaveToStream(TStream& stream, bool withBitmap) {
    // The start is kept so the length field can be written back once the record's end is known.
    const int64_t start = stream.Position();
    // Placeholder length, overwritten at the end.
    Put<int32_t>(stream, 0);
    stream.WriteBuffer(guid_.data(), 16);
    Put<int32_t>(stream, Width);
    Put<int32_t>(stream, Height);
    PutBool(stream, Visible);
    PutBool(stream, ShowFrame);
    PutBool(stream, Selectable);
    Put<int32_t>(stream, Opacity);
    Put<int32_t>(stream, PosX);
    Put<int32_t>(stream, PosY);
    PutRect(stream, ClientRect);
    PutBool(stream, ClipToBackground);
    PutBool(stream, Locked);
    PutBool(stream, IsMagnifier);
    // Padding bytes; LoadFromStream skips them with Seek rather than reading them.
    PutZeros(stream, 7);
    Put<double>(stream, MagnifierRatio);
    Put<uint8_t>(stream, MagnifierShape);
    Put<uint8_t>(stream, MagnifierSource);
    PutZeros(stream, 6);
    Put<uint8_t>(stream, RenderOperation);
    // Only the low 32 bits of the pointer are written; LoadFromStream reads and discards them.
    Put<int32_t>(stream, int32_t(reinterpret_cast<uintptr_t>(userData_)));
    Put<uint8_t>(stream, uint8_t(Filter));
    PutBool(stream, OwnFilter);
    PutName(stream, Name);
    PutBool(stream, IsMaskLayer);
    PutBool(stream, DimOutside);
    Put<double>(stream, angle_);
    Put<double>(stream, PivotX);
    Put<double>(stream, PivotY);
    PutBool(stream, withBitmap);
    if (withBitmap) {
        // The raw form is built in a memory stream and then copied in one WriteBuffer call.
        TMemoryStream raw;
        bitmap_->SaveRawToStream(nullptr, 0, &raw);
        stream.WriteBuffer(raw.Memory(), raw.Size());
    }
    const int64_t end = stream.Position();
    stream.SetPosition(start);
    // The length counts from the length field itself: an empty name without a bitmap gives
    // 4+16+8+3+12+16+2+1+7+8+1+1+6+1+4+1+1+4+1+1+24+1 = 123 bytes.
    Put<int32_t>(stream, int32_t(end - start));
    // Returning to the end leaves the stream ready for the next record.
    stream.SetPosition(end);
}

void TIELayer::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    const int32_t recordLength = Get<int32_t>(stream);
    // The fields without name and bitmap take 123 bytes.
    if (recordLength < 123 || recordLength > stream.Size() - start) throw EReadError("Stream read error");
    std::array<uint8_t, 16> guid{};
    stream.ReadBuffer(guid.data(), 16);
    guid_ = guid;
    Width = Get<int32_t>(stream);
    Height = Get<int32_t>(stream);
    Visible = GetBool(stream);
    ShowFrame = GetBool(stream);
    Selectable = GetBool(stream);
    Opacity = Get<int32_t>(stream);
    PosX = Get<int32_t>(stream);
    PosY = Get<int32_t>(stream);
    ClientRect = GetRect(stream);
    ClipToBackground = GetBool(stream);
    Locked = GetBool(stream);
    IsMagnifier = GetBool(stream);
    // Skips the 7 padding bytes written by PutZeros.
    stream.Seek(7, TSeekOrigin::soCurrent);
    MagnifierRatio = Get<double>(stream);
    MagnifierShape = Get<uint8_t>(stream);
    MagnifierSource = Get<uint8_t>(stream);
    stream.Seek(6, TSeekOrigin::soCurrent);
    RenderOperation = Get<uint8_t>(stream);
    // The stored pointer value means nothing in this process: the layer keeps its user data.
    (void)Get<int32_t>(stream);
    Filter = TResampleFilter(Get<uint8_t>(stream));
    OwnFilter = GetBool(stream);
    Name = GetName(stream);
    IsMaskLayer = GetBool(stream);
    DimOutside = GetBool(stream);
    angle_ = Get<double>(stream);
    PivotX = Get<double>(stream);
    PivotY = Get<double>(stream);
    const bool hasBitmap = GetBool(stream);
    // A bitmap that fails to load raises the same EReadError as a short record.
    if (hasBitmap && !bitmap_->LoadRawFromStream(nullptr, 0, &stream)) throw EReadError("Stream read error");
    // Jumping to start + recordLength puts the next record right after this one, skipping any
    // bytes the fields above did not read.
    stream.SetPosition(start + recordLength);
}

// ---------------------------------------------------------------------------------------------
// Layers stream

bool IEReadLayersStreamHeader(TStream& stream, TIELayersStreamHeader& header) {
    // 25 bytes: the 13-byte signature followed by three int32 fields.
    uint8_t head[IELayersHeaderSize];
    // Read returns the byte count it got, so a stream shorter than the head gives false instead of
    // an exception.
    if (stream.Read(head, IELayersHeaderSize) != IELayersHeaderSize) return false;
    if (std::memcmp(head, IELayersSignature, sizeof(IELayersSignature)) != 0) return false;
    // The int32 fields sit at offsets 13, 17 and 21; memcpy copies them out of the byte buffer
    // whatever its alignment.
    std::memcpy(&header.Version, head + 13, 4);
    std::memcpy(&header.Codec, head + 17, 4);
    std::memcpy(&header.LayerCount, head + 21, 4);
    return true;
}

bool IEIsLayersStream(TStream& stream) {
    const int64_t start = stream.Position();
    TIELayersStreamHeader header;
    bool result = false;
    // Stream errors count as "not a layers stream", so the position can still be restored below.
    try {
        result = IEReadLayersStreamHeader(stream, header) && header.Version > 0;
    } catch (const EStreamError&) {
        result = false;
    }
    // The position is restored whatever the result, so a caller can go on reading from where it
    // was.
    stream.SetPosition(start);
    return result;
}

// One entry, little-endian: Visible, ShowFrame (byte); Opacity, PosX, PosY (int32);
// ClipToBackground, Locked, IsMagnifier (byte); MagnifierRatio (double); MagnifierShape (byte);
// version 3+: MagnifierSource (byte); RenderOperation (byte); Width, Height (int32); version 3+:
// Filter, OwnFilter (byte), Name (int32 length and bytes), user data size (int32) and the data,
// IsMaskLayer (byte); version 4+: Selectable (byte); version 6+: DimOutside (byte); the image
// position as low and high int32.
int64_t IEReadLayersStreamEntry(TStream& stream, int32_t version, TIELayer& layer) {
    layer.Visible = GetBool(stream);
    layer.ShowFrame = GetBool(stream);
    layer.Opacity = Get<int32_t>(stream);
    layer.PosX = Get<int32_t>(stream);
    layer.PosY = Get<int32_t>(stream);
    layer.ClipToBackground = GetBool(stream);
    layer.Locked = GetBool(stream);
    layer.IsMagnifier = GetBool(stream);
    layer.MagnifierRatio = Get<double>(stream);
    layer.MagnifierShape = Get<uint8_t>(stream);
    // MagnifierSource exists only from version 3; older entries leave the layer's value unchanged.
    if (version >= 3) layer.MagnifierSource = Get<uint8_t>(stream);
    layer.RenderOperation = Get<uint8_t>(stream);
    layer.Width = Get<int32_t>(stream);
    layer.Height = Get<int32_t>(stream);
    if (version >= 3) {
        layer.Filter = TResampleFilter(Get<uint8_t>(stream));
        layer.OwnFilter = GetBool(stream);
        layer.Name = GetName(stream);
        // GetLength bounds the user-data size by the bytes left before the block is allocated.
        const int32_t userDataSize = GetLength(stream);
        // A size of 0 reads nothing and keeps the layer's current user data; a positive size
        // replaces it with an owned block.
        if (userDataSize > 0) stream.ReadBuffer(layer.AllocateUserData(userDataSize), userDataSize);
        layer.IsMaskLayer = GetBool(stream);
    }
    if (version >= 4) layer.Selectable = GetBool(stream);
    if (version >= 6) layer.DimOutside = GetBool(stream);
    const uint32_t low = Get<uint32_t>(stream);
    const int32_t high = Get<int32_t>(stream);
    // The two halves are joined unsigned: low 0x10 with high 0 gives 16; a high word with its top
    // bit set yields a negative value, which the next check rejects.
    const int64_t position = int64_t((uint64_t(uint32_t(high)) << 32) | low);
    // The image must start inside the stream; a position equal to Size() is also rejected.
    if (position < 0 || position >= stream.Size()) throw EReadError("Stream read error");
    return position;
}
