// Layers: defaults, copies, the per-layer record round trip and the layers-stream head.

#include "imagecore/ielayer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imageproc/vuridarprocResample.h"

namespace {

// Allocates a 24-bit RGB bitmap with red = 20 per column, green = 30 per row and blue fixed at 7,
// so pixel (3,2) gets green 60, which the load test reads back. The alpha is made opaque except
// (1,1), which is 40, so a copy or load that drops or rebuilds the alpha channel shows up.
void Paint(TIEBitmap& bitmap, int32_t width, int32_t height) {
    bitmap.Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap.SetPixelRGB24(x, y, TRGB{uint8_t(x * 20), uint8_t(y * 30), 7});
    bitmap.GetAlphaChannel()->Fill(255);
    bitmap.SetAlpha(1, 1, 40);
}

// Every stored property set away from its default.
void SetEverything(TIELayer& layer) {
    layer.Width = 31;
    layer.Height = 17;
    layer.Visible = false;
    layer.ShowFrame = false;
    layer.Selectable = false;
    layer.Opacity = 128;
    layer.PosX = -5;
    layer.PosY = 9;
    layer.ClientRect = TRect{1, 2, 3, 4};
    layer.ClipToBackground = true;
    layer.Locked = true;
    layer.IsMagnifier = true;
    layer.MagnifierRatio = 3.5;
    layer.MagnifierShape = 1;
    layer.MagnifierSource = 0;
    layer.RenderOperation = 6;
    layer.Filter = rfLanczos3;
    layer.OwnFilter = true;
    layer.Name = "sky layer";
    layer.IsMaskLayer = true;
    layer.DimOutside = true;
    // The angle goes through SetAngle rather than a field. CopyFrom keeps the target's angle and
    // pivots, so these last values are checked only after a stream load, never through
    // ExpectSameProperties.
    layer.SetAngle(33.25);
    layer.PivotX = 0.25;
    layer.PivotY = 0.75;
}

// Compares the plain fields SetEverything changes. ClientRect, angle and pivots are left out
// because CopyFrom keeps the target's angle and pivot, so the tests check those one by one where
// they do carry over.
void ExpectSameProperties(TIELayer& a, TIELayer& b) {
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.Visible, b.Visible);
    EXPECT_EQ(a.ShowFrame, b.ShowFrame);
    EXPECT_EQ(a.Selectable, b.Selectable);
    EXPECT_EQ(a.Opacity, b.Opacity);
    EXPECT_EQ(a.PosX, b.PosX);
    EXPECT_EQ(a.PosY, b.PosY);
    EXPECT_EQ(a.ClipToBackground, b.ClipToBackground);
    EXPECT_EQ(a.Locked, b.Locked);
    EXPECT_EQ(a.IsMagnifier, b.IsMagnifier);
    EXPECT_EQ(a.MagnifierRatio, b.MagnifierRatio);
    EXPECT_EQ(a.MagnifierShape, b.MagnifierShape);
    EXPECT_EQ(a.MagnifierSource, b.MagnifierSource);
    EXPECT_EQ(a.RenderOperation, b.RenderOperation);
    EXPECT_EQ(a.Filter, b.Filter);
    EXPECT_EQ(a.OwnFilter, b.OwnFilter);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.IsMaskLayer, b.IsMaskLayer);
    EXPECT_EQ(a.DimOutside, b.DimOutside);
}

TEST(TIELayerTest, DefaultsAndAngle) {
    TIELayer layer;
    EXPECT_TRUE(layer.Visible);
    EXPECT_TRUE(layer.Selectable);
    EXPECT_EQ(layer.Opacity, 255);
    EXPECT_EQ(layer.MagnifierRatio, 2.0);
    EXPECT_EQ(layer.MagnifierSource, 1);
    EXPECT_EQ(layer.PivotX, 0.5);
    EXPECT_TRUE(layer.FreeBitmapOnDestroy());
    // Two freshly built layers never share a GUID, so each construction makes a new one.
    EXPECT_NE(layer.GUID(), TIELayer().GUID());
    // Whole turns are removed: 720 and -360 are both stored as 0, while angles already inside a
    // turn (45.5, 359) stay exactly as given.
    for (const auto& [angle, stored] : {std::pair{720.0, 0.0}, {-360.0, 0.0}, {45.5, 45.5}, {359.0, 359.0}}) {
        layer.SetAngle(angle);
        EXPECT_EQ(layer.Angle(), stored) << angle;
    }
    // The displayed size falls back to the bitmap's.
    layer.Bitmap().Allocate(7, 5, ie8g);
    // Width is still unset, so the bitmap's 7 is reported. Once Height is set to 11, that value
    // wins over the bitmap's 5.
    EXPECT_EQ(layer.GetWidth(), 7);
    layer.Height = 11;
    EXPECT_EQ(layer.GetHeight(), 11);
}

TEST(TIELayerTest, CreateFromSourceAllocatesOrShares) {
    TIEBitmap source(6, 4, ie8g);
    // With the last argument false, the layer allocates a bitmap of its own with the source's size
    // and format, so its pointer differs from the source's.
    TIELayer own(nullptr, &source, false);
    EXPECT_NE(own.GetBitmap(), &source);
    EXPECT_EQ(own.Bitmap().GetWidth(), 6);
    EXPECT_EQ(own.Bitmap().GetPixelFormat(), ie8g);
    {
        // With true, the layer shows the caller's bitmap and will not free it, which the width
        // check after this scope depends on.
        TIELayer shared(nullptr, &source, true);
        EXPECT_EQ(shared.GetBitmap(), &source);
        EXPECT_FALSE(shared.FreeBitmapOnDestroy());
    }
    EXPECT_EQ(source.GetWidth(), 6);   // a shared bitmap outlives the layer

    // An external bitmap is shown without being owned; letting it go gives an empty own one.
    TIEBitmap* before = own.GetBitmap();
    // Attaching the bitmap the layer already holds changes neither the pointer nor the ownership.
    own.AttachExternalBitmap(own.GetBitmap());
    EXPECT_TRUE(own.FreeBitmapOnDestroy());
    EXPECT_EQ(own.GetBitmap(), before);
    own.AttachExternalBitmap(&source);
    EXPECT_EQ(own.GetBitmap(), &source);
    EXPECT_FALSE(own.OwnsBitmap());
    // Null drops the external bitmap and leaves the layer owning a new, empty one, while the
    // caller's bitmap keeps its 6 columns.
    own.AttachExternalBitmap(nullptr);
    EXPECT_TRUE(own.OwnsBitmap());
    EXPECT_TRUE(own.Bitmap().IsEmpty());
    EXPECT_EQ(source.GetWidth(), 6);
}

TEST(TIELayerTest, CopyFromKeepsAngleGuidAndCopiesOwnedUserData) {
    TIELayer source;
    Paint(source.Bitmap(), 5, 3);
    SetEverything(source);
    // AllocateUserData hands back a 4-byte buffer owned by the layer; its size is what CopyFrom
    // duplicates.
    std::memcpy(source.AllocateUserData(4), "abcd", 4);
    TIELayer target;
    // The target's angle and GUID are set before the copy to show that CopyFrom leaves both alone.
    // PivotX likewise stays at its 0.5 default although the source has 0.25.
    target.SetAngle(10);
    const auto guid = target.GUID();
    target.CopyFrom(source);
    ExpectSameProperties(source, target);
    EXPECT_EQ(target.Angle(), 10);
    EXPECT_EQ(target.GUID(), guid);
    EXPECT_EQ(target.PivotX, 0.5);
    EXPECT_EQ(target.Bitmap().GetPixelRGB24(4, 2).r, source.Bitmap().GetPixelRGB24(4, 2).r);
    EXPECT_EQ(target.Bitmap().GetAlpha(1, 1), 40);
    // Each layer owns its own copy of the data: both can be freed.
    ASSERT_EQ(target.UserDataSize(), 4);
    // Different addresses show the bytes were duplicated, so freeing either layer leaves the
    // other's data intact.
    EXPECT_NE(target.UserData(), source.UserData());
    EXPECT_EQ(std::memcmp(target.UserData(), "abcd", 4), 0);
    // A borrowed pointer is handed on as it is.
    static int caller = 0;
    // A pointer set this way carries no size. CopyFrom passes the pointer itself with size 0, so
    // `caller` is static to outlive both layers.
    source.SetUserData(&caller);
    target.CopyFrom(source);
    EXPECT_EQ(target.UserData(), &caller);
    EXPECT_EQ(target.UserDataSize(), 0);
}

TEST(TIELayerTest, ResetPropertiesKeepsNameFilterAndGuid) {
    TIELayer layer;
    SetEverything(layer);
    const auto guid = layer.GUID();
    // Display and placement properties return to their defaults, but the checks below show that
    // Name, Filter, OwnFilter and the GUID survive.
    layer.ResetProperties();
    EXPECT_EQ(layer.Name, "sky layer");
    EXPECT_EQ(layer.Filter, rfLanczos3);
    EXPECT_TRUE(layer.OwnFilter);
    EXPECT_EQ(layer.GUID(), guid);
    EXPECT_EQ(layer.Angle(), 0);
    EXPECT_TRUE(layer.Visible);
    EXPECT_FALSE(layer.IsMaskLayer);
    EXPECT_EQ(layer.PosX, 0);
}

TEST(TIELayerTest, RecordRoundTripWithAndWithoutBitmap) {
    TIELayer source;
    Paint(source.Bitmap(), 4, 3);
    SetEverything(source);
    TMemoryStream stream;
    // The two leading bytes show that the record's offsets and its length field are relative to
    // where the record starts, not to the start of the stream.
    stream.WriteBuffer("xy", 2);   // records start anywhere in a stream
    source.SaveToStream(stream, true);
    const int64_t firstEnd = stream.Position();
    source.SaveToStream(stream, false);
    EXPECT_EQ(stream.Position(), stream.Size());
    // Field 1 counts the record from itself to its end.
    int32_t length = 0;
    // The 32-bit length just after the prefix equals firstEnd - 2: the whole first record,
    // counting these four bytes themselves.
    std::memcpy(&length, stream.Memory() + 2, 4);
    EXPECT_EQ(length, firstEnd - 2);

    stream.SetPosition(2);
    TIELayer loaded;
    loaded.LoadFromStream(stream);
    // Loading consumes exactly the first record, leaving the stream at the start of the second,
    // bitmap-less one.
    EXPECT_EQ(stream.Position(), firstEnd);
    ExpectSameProperties(source, loaded);
    EXPECT_EQ(loaded.GUID(), source.GUID());
    EXPECT_EQ(loaded.Angle(), 33.25);
    EXPECT_EQ(loaded.PivotX, 0.25);
    EXPECT_EQ(loaded.PivotY, 0.75);
    EXPECT_EQ(loaded.ClientRect.Right, 3);
    ASSERT_EQ(loaded.Bitmap().GetWidth(), 4);
    // Pixel (3,2) was painted with green 2 × 30 = 60.
    EXPECT_EQ(loaded.Bitmap().GetPixelRGB24(3, 2).g, 60);
    EXPECT_EQ(loaded.Bitmap().GetAlpha(1, 1), 40);

    // Without a bitmap the target's pixels stay as they are.
    TIELayer other;
    other.Bitmap().Allocate(9, 9, ie8g);
    // The second record carries no pixels, so the 9×9 bitmap stays while properties such as Name
    // still arrive.
    other.LoadFromStream(stream);
    EXPECT_EQ(other.Bitmap().GetWidth(), 9);
    EXPECT_EQ(other.Name, "sky layer");
}

TEST(TIELayerTest, DamagedRecordsRaise) {
    TIELayer source;
    Paint(source.Bitmap(), 4, 3);
    source.Name = "n";
    TMemoryStream stream;
    source.SaveToStream(stream, true);
    const int64_t size = stream.Size();
    // The cuts fall inside the length field (3 bytes), inside the fixed fields before the name (60
    // < 92) and five bytes before the end. Each must raise EReadError rather than read past the
    // data.
    for (int64_t cut : {int64_t(3), int64_t(60), size - 5}) {
        TMemoryStream shortStream;
        shortStream.WriteBuffer(stream.Memory(), cut);
        shortStream.SetPosition(0);
        TIELayer target;
        EXPECT_THROW(target.LoadFromStream(shortStream), EReadError) << cut;
    }
    // A name length far beyond the record.
    TMemoryStream bad;
    bad.WriteBuffer(stream.Memory(), size);
    const int32_t huge = 0x7FFFFFF0;
    // The sum is 92, the bytes of the fields that come before the name length. Overwriting it with
    // 0x7FFFFFF0 makes the name claim far more bytes than the record holds.
    bad.SetPosition(4 + 16 + 8 + 3 + 12 + 16 + 2 + 24 + 1 + 4 + 2);
    bad.WriteBuffer(&huge, 4);
    bad.SetPosition(0);
    TIELayer target;
    EXPECT_THROW(target.LoadFromStream(bad), EReadError);
}

TEST(TIELayerTest, LayersStreamTest) {
    struct Case {
        const char* what;
        std::string bytes;
        bool expected;
    };
    // Builds 25 bytes: the 13 signature bytes, a 32-bit version and 8 zero bytes.
    auto head = [](const char* signature, int32_t version) {
        std::string bytes(signature, 13);
        bytes.append(reinterpret_cast<const char*>(&version), 4);
        bytes.append(8, '\0');
        return bytes;
    };
    // Only version 6 with the exact signature passes. Versions 0 and -2 fail, one changed letter
    // fails, and a head cut to 20 bytes (signature, version and 3 more) fails.
    const Case cases[] = {
        {"version 6", head("VURIDARLAYERS", 6), true},
        {"version 0", head("VURIDARLAYERS", 0), false},
        {"negative version", head("VURIDARLAYERS", -2), false},
        {"other signature", head("VURIDARLAYERZ", 6), false},
        {"cut short", head("VURIDARLAYERS", 6).substr(0, 20), false},
    };
    for (const Case& c : cases) {
        TMemoryStream stream;
        // The prefix puts the head at offset 2, so the check must read from the current position.
        stream.WriteBuffer("ab", 2);
        stream.WriteBuffer(c.bytes.data(), int64_t(c.bytes.size()));
        stream.SetPosition(2);
        EXPECT_EQ(IEIsLayersStream(stream), c.expected) << c.what;
        // Whether or not the stream is accepted, the position is restored to where the check
        // began.
        EXPECT_EQ(stream.Position(), 2) << c.what;
    }
}

}  // namespace
