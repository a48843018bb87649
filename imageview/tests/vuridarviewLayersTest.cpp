// Layers of the single-image view: list operations, coordinates through a layer, flattening to
// one bitmap and loading layers streams (hand-built here byte by byte).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagecore/iezlib.h"
#include "imageproc/vuridarprocResample.h"
#include "imageview/tests/ViewTestSupport.h"
#include "imageview/vuridarview.h"

namespace {

// Allocates a 24-bit bitmap and sets every pixel, so no old content is left.
void Solid(TIEBitmap& bitmap, int32_t width, int32_t height, TRGB color) {
    bitmap.Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap.SetPixelRGB24(x, y, color);
}

// Compares only the three colour channels.
bool Same(TRGB a, TRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(ViewLayers, ListOperations) {
    TVuridArView view;
    Solid(*view.GetIEBitmap(), 6, 4, TRGB{1, 2, 3});
    // Kept to check by pointer that layer 0 survives the removals below.
    TIELayer* first = view.GetLayer(0);
    // A new layer is like the current image, cleared, and becomes current.
    EXPECT_EQ(view.AddLayer(), 1);
    EXPECT_EQ(view.LayersCurrent(), 1);
    // GetIEBitmap follows the current layer, so it now points into layer 1.
    EXPECT_EQ(view.GetIEBitmap(), &view.GetLayer(1)->Bitmap());
    EXPECT_EQ(view.GetIEBitmap()->GetWidth(), 6);
    EXPECT_EQ(view.AddLayer(), 2);
    // Layer 2 is marked as a mask so that removing layer 1 below it takes layer 2 along.
    view.GetLayer(2)->IsMaskLayer = true;

    // Removing a layer takes the mask layer above it along; the current index follows.
    view.RemoveLayer(1);
    // Both layers 1 and 2 are gone, leaving only the original layer.
    EXPECT_EQ(view.GetLayerCount(), 1);
    EXPECT_EQ(view.LayersCurrent(), 0);
    EXPECT_EQ(view.GetLayer(0), first);
    // The last layer is never removed; bad indexes are ignored.
    view.RemoveLayer(0);
    view.RemoveLayer(5);
    EXPECT_EQ(view.GetLayerCount(), 1);

    // Removing layer 0 makes the next layer layer 0.
    view.AddLayer();
    TIELayer* second = view.GetLayer(1);
    // Layer 0 is made current first, so the removal also has to move GetIEBitmap onto the layer
    // that takes its place.
    view.SelectLayer(0);
    view.RemoveLayer(0);
    EXPECT_EQ(view.GetLayer(0), second);
    EXPECT_EQ(view.GetIEBitmap(), &second->Bitmap());

    // Selecting skips unselectable layers downward; layer 0 is taken anyway.
    view.AddLayer();
    view.AddLayer();
    // With layer 2 unselectable, asking for it should land on layer 1, the next layer down.
    view.GetLayer(2)->Selectable = false;
    view.SelectLayer(0);
    view.SelectLayer(2);
    EXPECT_EQ(view.LayersCurrent(), 1);

    view.GetLayer(0)->PosX = 7;
    // Clearing leaves one layer with default properties, so the PosX of 7 set above must not
    // survive.
    view.ClearLayers();
    EXPECT_EQ(view.GetLayerCount(), 1);
    EXPECT_EQ(view.GetLayer(0)->PosX, 0);
    EXPECT_EQ(view.GetIEBitmap(), &view.GetLayer(0)->Bitmap());
}

// The 6 x 3 base and the 4 x 5 layer must both become 6 x 5, the larger width and the larger
// height.
TEST(ViewLayers, LayersSyncGrowsEveryLayerToTheLargest) {
    TVuridArView view;
    Solid(*view.GetIEBitmap(), 6, 3, TRGB{1, 1, 1});
    view.AddLayer();
    Solid(view.GetLayer(1)->Bitmap(), 4, 5, TRGB{2, 2, 2});
    // Without LayersSync, storing leaves the layer sizes alone.
    view.StoreCurrentBitmap();
    EXPECT_EQ(view.GetLayer(0)->Bitmap().GetHeight(), 3);   // only with LayersSync
    view.LayersSync = true;
    view.StoreCurrentBitmap();
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TIEBitmap& bitmap = view.GetLayer(i)->Bitmap();
        EXPECT_EQ(bitmap.GetWidth(), 6);
        EXPECT_EQ(bitmap.GetHeight(), 5);
    }
    // The old pixels stay at the top-left; the new area is transparent.
    EXPECT_EQ(view.GetLayer(0)->Bitmap().GetPixelRGB24(5, 2), (TRGB{1, 1, 1}));
    // Rows 0 to 2 of layer 0 keep their pixels and full alpha, the added row 3 is transparent, and
    // column 4 added to layer 1 is transparent too.
    EXPECT_EQ(view.GetLayer(0)->Bitmap().GetAlpha(5, 2), 255);
    EXPECT_EQ(view.GetLayer(0)->Bitmap().GetAlpha(5, 3), 0);
    EXPECT_EQ(view.GetLayer(1)->Bitmap().GetAlpha(3, 4), 255);
    EXPECT_EQ(view.GetLayer(1)->Bitmap().GetAlpha(4, 4), 0);
}

TEST(ViewLayers, SelectingALayerKeepsTheSelectionOnTheImage) {
    TVuridArView view;
    Solid(*view.GetIEBitmap(), 20, 20, TRGB{});
    // Bitmap-based selection, so the mask is kept in the current layer's pixels and has to be
    // shifted when the current layer changes.
    view.SelectionBase = iesbBitmap;
    view.AddLayer();
    view.GetLayer(1)->PosX = 5;
    view.GetLayer(1)->PosY = 2;
    view.SelectLayer(0);
    view.SelectRect(8, 8, 10, 10, 0);
    view.SelectLayer(1);
    // In layer 1's pixels the same place lies 5 left and 2 up.
    EXPECT_TRUE(view.SelectionMask().IsPointInside(3, 6));
    EXPECT_FALSE(view.SelectionMask().IsPointInside(8, 8));
}

TEST(ViewLayers, CoordinatesThroughALayer) {
    TVuridArView view;
    Solid(*view.GetIEBitmap(), 40, 40, TRGB{});
    view.AddLayer();
    TIELayer& layer = *view.GetLayer(1);
    Solid(layer.Bitmap(), 10, 10, TRGB{});
    layer.PosX = 4;
    layer.PosY = 6;
    // Width 20 over a 10-pixel bitmap scales x by 2, while Height stays 0, so y is not scaled.
    layer.Width = 20;   // drawn twice as wide
    EXPECT_EQ(view.LayerClientToBitmapX(1, 4 + view.BitmapToClientX(0)), 0);
    // Image x 14 is 10 past the layer's left edge at 4, and 10 / 2 = 5.
    EXPECT_EQ(view.LayerClientToBitmapX(1, view.BitmapToClientX(14)), 5);
    // Image y 8 is 2 below the layer's top at 6, with no vertical scale.
    EXPECT_EQ(view.LayerClientToBitmapY(1, view.BitmapToClientY(8)), 2);
    EXPECT_EQ(view.LayerBitmapToClientX(1, 5), view.BitmapToClientX(10) + 4);
    EXPECT_EQ(view.LayerBitmapToClientY(1, 2), view.BitmapToClientY(2) + 6);
    // With no displayed width and an empty bitmap, the conversion must still return 0.
    layer.Width = 0;
    layer.Bitmap().FreeImage(true);
    EXPECT_EQ(view.LayerClientToBitmapX(1, 30), 0);
}

// On a form at 200 %, scrolled: client pixels map through the zoom, the scroll and the layer's
// own position and displayed size, and layer hit tests and selections follow.
TEST(ViewLayers, CoordinatesOnAZoomedScrolledView) {
    viewtest::ViewOnForm f(100, 80);
    TVuridArView& view = *f.view;
    // No centring, so client 0 is the scrolled edge of the image and the arithmetic below needs no
    // offset.
    view.SetCenter(false);
    f.Image(120, 100);
    view.SetZoom(200);
    view.SetScrollXY(20, 10);
    view.AddLayer();
    TIELayer& layer = *view.GetLayer(1);
    Solid(layer.Bitmap(), 10, 10, TRGB{0, 0, 255});
    layer.PosX = 15;
    layer.PosY = 8;
    layer.Width = 20;   // shown twice as wide as its bitmap
    // Image pixel (15, 8) is at client (15 * 2 - 20, 8 * 2 - 10) = (10, 6).
    EXPECT_EQ(view.LayerBitmapToClientX(1, 0), 10);
    EXPECT_EQ(view.LayerBitmapToClientY(1, 0), 6);
    // Layer pixel 5 is image x 15 + 5 * 2 = 25, drawn at client 25 * 2 - 20 = 30.
    EXPECT_EQ(view.LayerBitmapToClientX(1, 5), 30);
    EXPECT_EQ(view.LayerClientToBitmapX(1, 30), 5);
    // Client y 7 is image (7 + 10) / 2 = 8.5, which truncates to 8 and so to row 0 of the layer.
    EXPECT_EQ(view.LayerClientToBitmapY(1, 7), 0);
    layer.ClientRect = view.ComputeLayerClientRect(1);
    // Right edge: image x 15 + 20 = 35, client 35 * 2 - 20 = 50; bottom: image y 8 + 10 = 18,
    // client 18 * 2 - 10 = 26.
    EXPECT_EQ(layer.ClientRect, (TRect{10, 6, 50, 26}));
    EXPECT_EQ(view.LayerAt(49, 25, true), 1);
    // Client x 50 is the exclusive right edge, so layer 1 is not hit there.
    EXPECT_EQ(view.LayerAt(50, 25, true), -1);

    // A client-pixel selection on layer 1 lands in its bitmap pixels.
    view.SelectRect(10, 6, 30, 16, 0);
    // Client x 10 to 30 is image x 15 to 25, which is layer pixels 0 to 4 inclusive; client y 6 to
    // 16 is image y 8 to 13, which is layer rows 0 to 4.
    EXPECT_EQ(view.SelectionMask().X1(), 0);
    EXPECT_EQ(view.SelectionMask().X2(), 4);
    EXPECT_EQ(view.SelectionMask().Y2(), 4);
}

// Base 20 x 10 red; layer 1 at 5,3: 4 x 4 green; layer 2 at 15,8: 10 x 5 blue with alpha 128 at
// its left half and 0 at its right half; layer 3 invisible; layer 4 clipped to the background
// (drawn over layer 2).
TEST(ViewLayers, FlatteningMatchesALayerByLayerComposition) {
    TVuridArView view;
    view.SetBackground(TColor(0x102030));
    Solid(*view.GetIEBitmap(), 20, 10, TRGB{0, 0, 255});
    view.AddLayer();
    Solid(view.GetLayer(1)->Bitmap(), 4, 4, TRGB{0, 255, 0});
    view.GetLayer(1)->PosX = 5;
    view.GetLayer(1)->PosY = 3;
    view.AddLayer();
    TIELayer& blue = *view.GetLayer(2);
    Solid(blue.Bitmap(), 10, 5, TRGB{255, 0, 0});
    blue.PosX = 15;
    blue.PosY = 8;
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 10; ++x) blue.Bitmap().SetAlpha(x, y, x < 5 ? 128 : 0);
    view.AddLayer();
    Solid(view.GetLayer(3)->Bitmap(), 3, 3, TRGB{9, 9, 9});
    view.GetLayer(3)->Visible = false;
    view.AddLayer();
    Solid(view.GetLayer(4)->Bitmap(), 40, 2, TRGB{200, 200, 200});
    view.GetLayer(4)->ClipToBackground = true;
    view.GetLayer(4)->PosY = 9;

    TIEBitmap merged;
    view.RenderLayersToBitmap(merged);
    // Layer 2 reaches x 15 + 10 = 25 and y 8 + 5 = 13; the 40-pixel-wide layer 4 is clipped to the
    // background, so it must not widen the result, and the invisible layer 3 must not count.
    ASSERT_EQ(merged.GetWidth(), 25);
    ASSERT_EQ(merged.GetHeight(), 13);
    const TRGB background{0x10, 0x20, 0x30};
    for (int32_t y = 0; y < 13; ++y)
        for (int32_t x = 0; x < 25; ++x) {
            // Outside the 20 x 10 base only the view's background colour shows.
            TRGB expected = x < 20 && y < 10 ? TRGB{0, 0, 255} : background;
            if (x >= 5 && x < 9 && y >= 3 && y < 7) expected = TRGB{0, 255, 0};
            // Row 9 within the base is layer 4's grey, even where layer 2 lies under it, because
            // layer 4 is drawn later.
            if (y == 9 && x < 20) {
                EXPECT_TRUE(Same(merged.GetPixelRGB24(x, y), TRGB{200, 200, 200})) << x << "," << y;
                continue;
            }
            // Only columns 15 to 19 carry alpha 128; columns 20 to 24 have alpha 0, so they fall
            // through to the exact check against what lies below.
            if (x >= 15 && x < 20 && y >= 8 && y < 13) {
                // Half of blue over what lies below.
                const TRGB p = merged.GetPixelRGB24(x, y);
                // An alpha of 128 out of 255 is about one half, hence the tolerance of 2.
                EXPECT_NEAR(p.b, (255 + expected.b) / 2, 2) << x << "," << y;
                EXPECT_NEAR(p.r, expected.r / 2, 2) << x << "," << y;
                continue;
            }
            EXPECT_TRUE(Same(merged.GetPixelRGB24(x, y), expected)) << x << "," << y;
        }
}

// ---------------------------------------------------------------------------------------------
// Layers streams

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}
template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
    PutBytes(out, &value, sizeof(T));
}

// One stream entry's fields in the order LayersStream writes them; Color and the bitmap size
// describe the image written after all the entries.
struct TStreamLayer {
    bool Visible = true, ShowFrame = true;
    int32_t Opacity = 255, PosX = 0, PosY = 0;
    bool ClipToBackground = false, Locked = false, IsMagnifier = false;
    double MagnifierRatio = 2;
    uint8_t MagnifierShape = 0, MagnifierSource = 1, RenderOperation = 0;
    int32_t Width = 0, Height = 0;
    uint8_t Filter = 0;
    bool OwnFilter = false;
    std::string Name;
    std::string UserData;
    bool IsMaskLayer = false, Selectable = true, DimOutside = false;
    TRGB Color{};
    int32_t BitmapWidth = 3, BitmapHeight = 2;
};

// A layers stream of the given version: the head, the entries, then each image as a
// zlib-compressed raw bitmap (codec -1) or as a file of that format id.
std::vector<uint8_t> LayersStream(int32_t version, const std::vector<TStreamLayer>& layers, int32_t codec = -1) {
    // The 13-byte signature, then version, codec and count as int32, making a 25-byte head with
    // the version at offset 13 and the count at 21.
    std::vector<uint8_t> out(IELayersSignature, IELayersSignature + 13);
    Put<int32_t>(out, version);
    Put<int32_t>(out, codec);
    Put<int32_t>(out, int32_t(layers.size()));
    std::vector<size_t> positionAt;
    for (const TStreamLayer& l : layers) {
        Put<uint8_t>(out, l.Visible);
        Put<uint8_t>(out, l.ShowFrame);
        Put<int32_t>(out, l.Opacity);
        Put<int32_t>(out, l.PosX);
        Put<int32_t>(out, l.PosY);
        Put<uint8_t>(out, l.ClipToBackground);
        Put<uint8_t>(out, l.Locked);
        Put<uint8_t>(out, l.IsMagnifier);
        Put<double>(out, l.MagnifierRatio);
        Put<uint8_t>(out, l.MagnifierShape);
        // Version gating mirrors the reader: fields added in versions 3, 4 and 6 are written only
        // from those versions on.
        if (version >= 3) Put<uint8_t>(out, l.MagnifierSource);
        Put<uint8_t>(out, l.RenderOperation);
        Put<int32_t>(out, l.Width);
        Put<int32_t>(out, l.Height);
        if (version >= 3) {
            Put<uint8_t>(out, l.Filter);
            Put<uint8_t>(out, l.OwnFilter);
            Put<int32_t>(out, int32_t(l.Name.size()));
            PutBytes(out, l.Name.data(), l.Name.size());
            Put<int32_t>(out, int32_t(l.UserData.size()));
            PutBytes(out, l.UserData.data(), l.UserData.size());
            Put<uint8_t>(out, l.IsMaskLayer);
        }
        if (version >= 4) Put<uint8_t>(out, l.Selectable);
        if (version >= 6) Put<uint8_t>(out, l.DimOutside);
        // Remembers where this entry's int64 image position sits; the position is written once the
        // image is appended.
        positionAt.push_back(out.size());
        Put<int64_t>(out, 0);
    }
    // Images follow all the entries; each placeholder is overwritten with the image's absolute
    // offset in the stream.
    for (size_t i = 0; i < layers.size(); ++i) {
        const int64_t position = int64_t(out.size());
        std::memcpy(&out[positionAt[i]], &position, 8);
        TIEBitmap bitmap;
        Solid(bitmap, layers[i].BitmapWidth, layers[i].BitmapHeight, layers[i].Color);
        // With a codec, the image is a whole file saved by the I/O component in that format, with
        // no length written in front of it.
        if (codec != -1) {
            TVuridArIO io;
            io.SetIEBitmap(&bitmap);
            TMemoryStream file;
            io.SaveToStream(file, codec);
            PutBytes(out, file.Memory(), size_t(file.Size()));
            continue;
        }
        // Without a codec, the raw bitmap dump is zlib-compressed and written behind its int32
        // compressed length.
        TMemoryStream raw;
        bitmap.SaveRawToStream(nullptr, 0, &raw);
        TMemoryStream packed;
        {
            // The compressor lives in its own scope and calls Finish, so all its output is in
            // packed before packed's size is read.
            TZCompressionStream zip(packed, zcDefault);
            zip.WriteBuffer(raw.Memory(), raw.Size());
            zip.Finish();
        }
        Put<int32_t>(out, int32_t(packed.Size()));
        PutBytes(out, packed.Memory(), size_t(packed.Size()));
    }
    return out;
}

bool Load(TVuridArView& view, const std::vector<uint8_t>& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // WriteBuffer leaves the position at the end, so the stream is rewound before loading.
    stream.SetPosition(0);
    return view.LoadLayersFromStream(stream);
}

TEST(ViewLayers, LayersStreamGivesEveryProperty) {
    TStreamLayer base;
    base.Color = TRGB{10, 20, 30};
    base.BitmapWidth = 8;
    base.BitmapHeight = 5;
    TStreamLayer top;
    top.Visible = false;
    top.ShowFrame = false;
    top.Opacity = 77;
    top.PosX = -3;
    top.PosY = 4;
    top.ClipToBackground = true;
    top.Locked = true;
    top.IsMagnifier = true;
    top.MagnifierRatio = 3.25;
    top.MagnifierShape = 1;
    top.MagnifierSource = 0;
    top.RenderOperation = 5;
    top.Width = 12;
    top.Height = 9;
    top.Filter = rfBicubic;
    top.OwnFilter = true;
    top.Name = "top layer";
    top.UserData = "xyz";
    top.IsMaskLayer = true;
    top.Selectable = false;
    top.DimOutside = true;
    top.Color = TRGB{200, 100, 50};

    TVuridArView view;
    Solid(*view.GetIEBitmap(), 2, 2, TRGB{});
    view.AddLayer();
    // The view starts with three layers; the two-layer count checked below shows that loading
    // replaces the layers instead of adding to them.
    view.AddLayer();
    ASSERT_TRUE(Load(view, LayersStream(6, {base, top})));
    ASSERT_EQ(view.GetLayerCount(), 2);
    TIELayer& first = *view.GetLayer(0);
    EXPECT_EQ(first.Bitmap().GetWidth(), 8);
    EXPECT_TRUE(Same(first.Bitmap().GetPixelRGB24(7, 4), base.Color));
    TIELayer& second = *view.GetLayer(1);
    EXPECT_FALSE(second.Visible);
    EXPECT_FALSE(second.ShowFrame);
    EXPECT_EQ(second.Opacity, 77);
    EXPECT_EQ(second.PosX, -3);
    EXPECT_EQ(second.PosY, 4);
    EXPECT_TRUE(second.ClipToBackground);
    EXPECT_TRUE(second.Locked);
    EXPECT_TRUE(second.IsMagnifier);
    EXPECT_EQ(second.MagnifierRatio, 3.25);
    EXPECT_EQ(second.MagnifierShape, 1);
    EXPECT_EQ(second.MagnifierSource, 0);
    EXPECT_EQ(second.RenderOperation, 5);
    EXPECT_EQ(second.Width, 12);
    EXPECT_EQ(second.Height, 9);
    EXPECT_EQ(second.Filter, rfBicubic);
    EXPECT_TRUE(second.OwnFilter);
    EXPECT_EQ(second.Name, "top layer");
    ASSERT_EQ(second.UserDataSize(), 3);
    EXPECT_EQ(std::memcmp(second.UserData(), "xyz", 3), 0);
    EXPECT_TRUE(second.IsMaskLayer);
    EXPECT_FALSE(second.Selectable);
    EXPECT_TRUE(second.DimOutside);
    EXPECT_TRUE(Same(second.Bitmap().GetPixelRGB24(2, 1), top.Color));
    // Loading leaves ClientRect uncomputed, so its right edge is still 0.
    EXPECT_EQ(second.ClientRect.Right, 0);

    // Images may be files of a format the I/O component reads (here PNG).
    TVuridArView png;
    ASSERT_TRUE(Load(png, LayersStream(6, {base, top}, 8)));
    ASSERT_EQ(png.GetLayerCount(), 2);
    EXPECT_EQ(png.GetLayer(0)->Bitmap().GetWidth(), 8);
    EXPECT_TRUE(Same(png.GetLayer(1)->Bitmap().GetPixelRGB24(2, 1), top.Color));
    EXPECT_EQ(png.GetLayer(1)->Name, "top layer");

    // Version 2 has none of the later fields: the new layer keeps its defaults.
    TVuridArView older;
    Solid(*older.GetIEBitmap(), 2, 2, TRGB{});
    ASSERT_TRUE(Load(older, LayersStream(2, {base, top})));
    TIELayer& plain = *older.GetLayer(1);
    // Opacity is in the version 2 layout, so it is still read.
    EXPECT_EQ(plain.Opacity, 77);
    EXPECT_EQ(plain.MagnifierSource, 1);
    EXPECT_TRUE(plain.Name.empty());
    EXPECT_FALSE(plain.IsMaskLayer);
    EXPECT_TRUE(plain.Selectable);
    EXPECT_FALSE(plain.DimOutside);
}

TEST(ViewLayers, LayersStreamsThatAreNotOrAreDamaged) {
    TStreamLayer layer;
    layer.Name = "n";
    const std::vector<uint8_t> good = LayersStream(6, {layer, layer});
    // Version 0 is refused, another signature too.
    std::vector<uint8_t> versionZero = good;
    // Offset 13 is the version field, just after the signature.
    std::memset(&versionZero[13], 0, 4);
    TVuridArView view;
    EXPECT_FALSE(Load(view, versionZero));
    std::vector<uint8_t> other = good;
    other[0] = 'X';
    EXPECT_FALSE(Load(view, other));

    // Counts, lengths and positions that the stream cannot hold raise its read error.
    struct Case {
        const char* name;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // 25 bytes of head plus the first entry's fields before the name length: two flags, three
    // int32, three flags, the double ratio, three single bytes and two int32, then filter and
    // own-filter, for 63 in all.
    const size_t firstName = 25 + 2 + 12 + 3 + 8 + 1 + 1 + 1 + 8 + 2;
    // With the one-byte name "n", the user-data length is at 68; after its 4 bytes, no data and
    // three flag bytes, offset 75 starts the int64 image position, whose low half is set huge.
    const Case cases[] = {
        {"huge layer count", 21, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"negative layer count", 21, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge name", firstName, {0xF0, 0xFF, 0xFF, 0x7F}},
        {"huge user data", firstName + 4 + 1, {0xF0, 0xFF, 0xFF, 0x7F}},
        {"image past the end", firstName + 4 + 1 + 4 + 1 + 1 + 1, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = good;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + std::ptrdiff_t(c.at));
        TVuridArView target;
        // Each damaged stream must raise an Exception and still leave the view with at least one
        // layer.
        EXPECT_THROW(Load(target, damaged), Exception);
        EXPECT_GE(target.GetLayerCount(), 1);
    }
    // Dropping the last 10 bytes cuts into the second image's compressed data.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    TVuridArView target;
    EXPECT_THROW(Load(target, truncated), Exception);
}

}  // namespace
