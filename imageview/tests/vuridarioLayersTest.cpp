// Photoshop documents and layers files through the I/O component of a view with layers: layers
// saved and loaded back, the transparent background under a displaced first layer, appending,
// the single-layer transparency without a view, ImageMagick's reading of the saved document, and
// a picture of the view with its layers and a selection.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "imageio/psdfilt.h"
#include "imageio/vuridarioFormats.h"
#include "imageproc/vuridarprocResample.h"
#include "imageview/ievect.h"
#include "imageview/vuridarview.h"
#include "testsupport/TestSupport.h"

namespace {

void Solid(TIEBitmap& bitmap, int32_t width, int32_t height, TRGB color) {
    bitmap.Allocate(width, height, ie24RGB);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap.SetPixelRGB24(x, y, color);
}

// Three layers: a 40 x 30 gradient, a red square at 5,4 and a half-transparent blue bar at 20,18.
void ThreeLayers(TVuridArView& view) {
    TIEBitmap& base = *view.GetIEBitmap();
    base.Allocate(40, 30, ie24RGB);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) base.SetPixelRGB24(x, y, TRGB{uint8_t(x * 6), uint8_t(y * 8), 90});
    view.AddLayer();
    Solid(view.GetLayer(1)->Bitmap(), 10, 10, TRGB{0, 0, 255});
    view.GetLayer(1)->PosX = 5;
    view.GetLayer(1)->PosY = 4;
    view.GetLayer(1)->Name = "red";
    view.AddLayer();
    TIELayer& bar = *view.GetLayer(2);
    Solid(bar.Bitmap(), 25, 6, TRGB{255, 0, 0});
    bar.Bitmap().GetAlphaChannel()->Fill(128);
    bar.PosX = 20;
    bar.PosY = 18;
    bar.Name = "blue";
}

testsupport::Bytes Pixels(TIEBitmap& bitmap) {
    testsupport::Bytes out;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const TRGB p = bitmap.GetPixelRGB24(x, y);
            out.insert(out.end(), {p.b, p.g, p.r});
        }
    return out;
}

TEST(ViewPSDLayers, SavedLayersComeBackAsLayers) {
    TVuridArView view;
    ThreeLayers(view);
    TMemoryStream stream;
    view.GetIO().SaveToStreamPSD(stream);
    ASSERT_FALSE(view.GetIO().Aborting());

    TVuridArView loaded;
    loaded.GetIO().IOParams().PSDLoadLayers = true;
    loaded.GetIO().IOParams().PSDReplaceLayers = true;
    stream.SetPosition(0);
    loaded.GetIO().LoadFromStreamFormat(stream, 24);
    ASSERT_FALSE(loaded.GetIO().Aborting());
    ASSERT_EQ(loaded.GetLayerCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.GetLayer(i)->PosX, view.GetLayer(i)->PosX);
        EXPECT_EQ(loaded.GetLayer(i)->PosY, view.GetLayer(i)->PosY);
        EXPECT_EQ(loaded.GetLayer(i)->Name, view.GetLayer(i)->Name);
        EXPECT_EQ(Pixels(loaded.GetLayer(i)->Bitmap()), Pixels(view.GetLayer(i)->Bitmap()));
    }
    EXPECT_EQ(loaded.GetLayer(2)->Bitmap().GetAlpha(3, 3), 128);

    // Without layer loading the merged image is what the view shows at 100 %.
    TVuridArView flat;
    stream.SetPosition(0);
    flat.GetIO().LoadFromStreamFormat(stream, 24);
    TIEBitmap expected;
    view.RenderLayersToBitmap(expected);
    EXPECT_EQ(flat.GetLayerCount(), 1);
    EXPECT_EQ(Pixels(*flat.GetIEBitmap()), Pixels(expected));
    EXPECT_EQ(flat.GetIEBitmap()->GetWidth(), 45);

    // Appending keeps the view's own layers below the document's.
    TVuridArView appended;
    Solid(*appended.GetIEBitmap(), 5, 5, TRGB{});
    appended.GetIO().IOParams().PSDLoadLayers = true;
    appended.GetIO().IOParams().PSDReplaceLayers = false;
    stream.SetPosition(0);
    appended.GetIO().LoadFromStreamFormat(stream, 24);
    ASSERT_EQ(appended.GetLayerCount(), 4);
    EXPECT_EQ(appended.GetLayer(0)->Bitmap().GetWidth(), 5);
    EXPECT_EQ(appended.GetLayer(3)->Name, "blue");
}

// A document of one layer over a merged image of width x height, written by the codec itself.
testsupport::Bytes OneLayerDocument(TIELayer& layer, int32_t width, int32_t height) {
    TIEBitmap merged;
    Solid(merged, width, height, TRGB{});
    TMemoryStream stream;
    bool failed = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    TIOParamsVals params(nullptr);
    WritePSDStream(stream, params, progress, {&layer}, merged);
    EXPECT_FALSE(failed);
    return testsupport::StreamBytes(stream);
}

// A document whose first layer lies at 10,20.
testsupport::Bytes DisplacedDocument() {
    TIELayer layer;
    Solid(layer.Bitmap(), 6, 4, TRGB{1, 2, 3});
    layer.PosX = 10;
    layer.PosY = 20;
    return OneLayerDocument(layer, 30, 40);
}

TEST(ViewPSDLayers, DisplacedFirstLayerGetsATransparentBackground) {
    const testsupport::Bytes document = DisplacedDocument();
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        TVuridArView view;
        Solid(*view.GetIEBitmap(), 3, 3, TRGB{});
        view.GetIO().IOParams().PSDLoadLayers = true;
        view.GetIO().IOParams().PSDReplaceLayers = replace;
        view.GetIO().LoadFromBuffer(document.data(), int32_t(document.size()), 24);
        ASSERT_FALSE(view.GetIO().Aborting());
        const int32_t background = replace ? 0 : 1;
        ASSERT_EQ(view.GetLayerCount(), background + 2);
        TIELayer& under = *view.GetLayer(background);
        EXPECT_TRUE(under.Locked);
        EXPECT_EQ(under.Bitmap().GetWidth(), 30);
        EXPECT_EQ(under.Bitmap().GetHeight(), 40);
        EXPECT_EQ(under.Bitmap().GetPixelFormat(), ie24RGB);
        EXPECT_EQ(under.Bitmap().GetAlpha(15, 25), 0);
        EXPECT_EQ(view.GetLayer(background + 1)->PosX, 10);
        EXPECT_EQ(view.GetLayer(background + 1)->PosY, 20);
    }
}

TEST(ViewPSDLayers, OneLayerGivesTheImageItsPlacedAlphaWithoutLayerLoading) {
    TIELayer layer;
    Solid(layer.Bitmap(), 4, 3, TRGB{9, 9, 9});
    layer.Bitmap().GetAlphaChannel()->Fill(200);
    layer.PosX = 5;
    layer.PosY = 5;
    const testsupport::Bytes document = OneLayerDocument(layer, 12, 10);

    TVuridArIO io;   // no view attached
    io.LoadFromBuffer(document.data(), int32_t(document.size()), 24);
    ASSERT_FALSE(io.Aborting());
    TIEBitmap& image = *io.IEBitmap();
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.GetAlpha(4, 4), 0);
    EXPECT_EQ(image.GetAlpha(5, 5), 200);
    EXPECT_EQ(image.GetAlpha(8, 7), 200);
    EXPECT_EQ(image.GetAlpha(9, 8), 0);
}

TEST(ViewPSDLayers, DamagedDocumentsAndLayersFilesOnlyAbort) {
    TVuridArView source;
    ThreeLayers(source);
    TMemoryStream stream;
    source.GetIO().SaveToStreamPSD(stream);
    const testsupport::Bytes document = testsupport::StreamBytes(stream);
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        testsupport::Bytes damaged = document;
        for (int k = 0; k < 4; ++k) damaged[random() % damaged.size()] = uint8_t(random());
        damaged.resize(random() % (damaged.size() + 1));
        TVuridArView view;
        view.GetIO().IOParams().PSDLoadLayers = true;
        view.GetIO().LoadFromBuffer(damaged.data(), int32_t(damaged.size()), 24);
        EXPECT_GE(view.GetLayerCount(), 1);
    }
    // A layers file that is not one, or is cut short, sets the abort flag through the component.
    TVuridArView view;
    const testsupport::Bytes notLayers = {'V', 'U', 'R', 'I', 'D', 'A', 'R', 'L', 'A', 'Y', 'E', 'R', 'S',
                                          0,   0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
    view.GetIO().LoadFromBuffer(notLayers.data(), int32_t(notLayers.size()), 26);
    EXPECT_TRUE(view.GetIO().Aborting());
    testsupport::Bytes cut = notLayers;
    cut[13] = 6;   // version 6, one layer, and nothing after the head
    view.GetIO().LoadFromBuffer(cut.data(), int32_t(cut.size()), 26);
    EXPECT_TRUE(view.GetIO().Aborting());
    EXPECT_EQ(view.GetLayerCount(), 1);
}

TEST(ViewPSDLayers, ImageMagickReadsTheSavedLayers) {
    if (!testsupport::HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    TVuridArView view;
    ThreeLayers(view);
    testsupport::TempDir dir;
    const std::string file = dir.File("view.psd");
    view.GetIO().SaveToFile(W(file));
    ASSERT_FALSE(view.GetIO().Aborting());
    testsupport::KeepArtifact(file, "view-layers.psd");
    EXPECT_EQ(testsupport::Shell("identify -format '%wx%h%X%Y\\n' '" + file + "'"),
              "45x30+0+0\n40x30+0+0\n10x10+5+4\n25x6+20+18\n");
}

TEST(ViewPSDLayers, PictureOfLayersAndSelection) {
    TVuridArView view;
    ThreeLayers(view);
    view.SelectLayer(0);
    view.SelectionBase = iesbBitmap;
    view.SelectRect(2, 2, 30, 25, 0);
    TIEBitmap merged;
    view.RenderLayersToBitmap(merged);
    // The selection's outline over the flattened layers.
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(merged.GetWidth() * 4, merged.GetHeight() * 4);
    merged.RenderToTBitmap(picture, 0, 0, picture.Width(), picture.Height(), 0, 0, merged.GetWidth(),
                           merged.GetHeight(), 255, rfNone, 0);
    view.SelectionMask().DrawOutline(picture.Canvas(), TRect{0, 0, 160, 120}, TRect{0, 0, 40, 30}, 0, clBlack,
                                     clWhite);
    TIEBitmap shot;
    shot.CopyFromTBitmap(picture);
    TVuridArIO io;
    io.SetIEBitmap(&shot);
    testsupport::TempDir dir;
    const std::string file = dir.File("layers-and-selection.png");
    io.SaveToFile(W(file));
    ASSERT_FALSE(io.Aborting());
    testsupport::KeepArtifact(file, "view-layers-and-selection.png");
    // The outline is drawn where the selection's border lies.
    EXPECT_NE(picture.Canvas().Pixels(8, 60), picture.Canvas().Pixels(20, 60));
}

// Vector objects (id 25) and layers with objects (id 27) go to the attached vector view's own
// loaders. A file of objects also sizes the image to the objects, white and transparent; any
// other view, or data that does not hold together, fails the load.
TEST(ViewData, ObjectsAndLayersWithObjectsLoadIntoTheVectorView) {
    testsupport::TempDir dir;
    TMemoryStream objects;
    {
        TVuridArVect source;
        TIEVObjectRec ellipse;
        ellipse.Kind = ievkELLIPSE;
        ellipse.X1 = 5, ellipse.Y1 = 6, ellipse.X2 = 50, ellipse.Y2 = 40;
        source.AppendObjectCopy(ellipse);
        source.SaveObjectsToStream(objects);
    }
    const std::string iev = dir.File("objects.iev");
    objects.SaveToFile(iev);

    TVuridArVect vect;
    TVuridArIO& io = vect.GetIO();
    io.LoadFromFileFormat(W(iev), ioIEV);
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().FileType, ioIEV);
    ASSERT_EQ(vect.Store().ObjectList().size(), 1u);
    // The canvas reaches the objects' right and bottom edge.
    TRect extent;
    vect.GetObjectsExtent(extent);
    EXPECT_GE(extent.Right, 50);
    EXPECT_GE(extent.Bottom, 40);
    TIEBitmap& image = *vect.GetIEBitmap();
    ASSERT_EQ(image.GetWidth(), extent.Right);
    ASSERT_EQ(image.GetHeight(), extent.Bottom);
    EXPECT_EQ(image.GetPixelAsRGB(49, 39), IEMakeRGB(255, 255, 255));
    ASSERT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(image.GetAlpha(10, 10), 0);

    // Layers and objects: a layers part (no layer entries, the image stays) and the objects
    // after it, found by the offset in front.
    TMemoryStream all;
    const int32_t layersSize = IELayersHeaderSize;
    const int32_t offset = 4 + layersSize;
    all.WriteBuffer(&offset, 4);
    all.WriteBuffer(IELayersSignature, sizeof(IELayersSignature));
    const int32_t head[3] = {6, -1, 0};   // version, raw bitmaps, no layers
    all.WriteBuffer(head, sizeof(head));
    all.WriteBuffer(objects.Memory(), objects.Size());
    TVuridArVect second;
    all.SetPosition(0);
    second.GetIO().LoadFromStreamFormat(all, ioALL);
    EXPECT_FALSE(second.GetIO().AbortFlag);
    EXPECT_EQ(second.GetIO().IOParams().FileType, ioALL);
    EXPECT_EQ(second.Store().ObjectList().size(), 1u);

    // The combined stream cut inside its objects, and a plain view: failures.
    const std::string cut = dir.File("cut.all");
    {
        TFileStream file(cut, fmCreate);
        file.WriteBuffer(all.Memory(), offset + 3);
    }
    TVuridArVect third;
    third.GetIO().LoadFromFileFormat(W(cut), ioALL);
    EXPECT_TRUE(third.GetIO().AbortFlag);
    EXPECT_TRUE(third.Store().ObjectList().empty());
    TVuridArView plain;
    plain.GetIO().LoadFromFileFormat(W(iev), ioIEV);
    EXPECT_TRUE(plain.GetIO().AbortFlag);
    EXPECT_EQ(plain.GetIO().IOParams().FileType, ioIEV);
}

// Raw pixels go into the image as the caller sized and formatted it.
TEST(ViewData, RawPixelsLoadWithoutARegisteredEntry) {
    TVuridArIO io;
    io.IEBitmap()->Allocate(2, 1, ie24RGB);
    io.IOParams().RawPixelsChannelOrder = 1;
    io.IOParams().RawPixelsRowAlign = 8;
    const uint8_t pixels[6] = {10, 20, 30, 40, 50, 60};
    TMemoryStream stream;
    stream.WriteBuffer(pixels, 6);
    stream.SetPosition(0);
    io.LoadFromStreamRawPixels(stream);
    ASSERT_FALSE(io.AbortFlag);
    EXPECT_EQ(io.IOParams().FileType, ioRawPixels);
    ASSERT_EQ(io.IEBitmap()->GetWidth(), 2);
    const TRGB first = io.IEBitmap()->GetPixelAsRGB(0, 0), second = io.IEBitmap()->GetPixelAsRGB(1, 0);
    // Channel order 1: the bytes are blue, green, red as the bitmap keeps them.
    EXPECT_EQ(first.b, 10);
    EXPECT_EQ(first.g, 20);
    EXPECT_EQ(first.r, 30);
    EXPECT_EQ(second.b, 40);
    int32_t finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    io.LoadFromFileRawPixels(W(""));
    EXPECT_EQ(finished, 0);
}

}  // namespace
