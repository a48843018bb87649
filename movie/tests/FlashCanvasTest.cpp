/*
 * Tests TFlashCanvas, which records GDI drawing, made through its own methods, through its device
 * context or by playing an enhanced metafile built with EmfBuilder, and turns it into SWF shapes,
 * bitmaps, texts and fonts inside a result sprite that PlaceResult places in the movie. Each test
 * saves the movie, keeps the file as an artifact, reads it back with TSWFStreamReader and follows
 * placements from the top-level depth into the result sprite, its first layer sprite and the
 * shapes placed there. Positions are checked in twips, twenty per pixel, and CheckOrder also
 * confirms every character is defined before use.
 */
#include "movie/FlashObjectsCanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsFonts.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/testsupport/EmfBuilder.h"
#include "testsupport/TestSupport.h"
#include "swf/SWFObjectsBitmaps.h"
#include "swf/SWFObjectsFonts.h"
#include "swf/SWFObjectsPlace.h"
#include "swf/SWFObjectsShapes.h"
#include "swf/SWFObjectsSprite.h"
#include "swf/SWFObjectsTexts.h"
#include "swf/SWFStreamReader.h"
#include "xml/XMLDoc.h"

namespace {

// ---------------------------------------------------------------------------------------------
// A movie saved, kept as an artifact and read back with the SWF reader.

struct ReadBack {
    // Kept beside the reader, which was built over this stream, so the parsed tags stay readable
    // as long as the ReadBack exists.
    std::unique_ptr<TMemoryStream> Stream;
    std::unique_ptr<TSWFStreamReader> Reader;
    std::vector<TBasedSWFObject*> Top;   // the file's tag objects in order
};

// MakeData runs before SaveToStream so the movie's tags exist to be written; the saved bytes are
// kept as an artifact, and the stream is rewound to 0 so the reader starts at the file header.
ReadBack SaveAndRead(TFlashMovie& movie, const std::string& artifact) {
    ReadBack result;
    result.Stream = std::make_unique<TMemoryStream>();
    movie.MakeData();
    movie.SaveToStream(*result.Stream);
    testsupport::TempDir dir;
    const std::string path = dir.File(artifact);
    testsupport::WriteFile(path, testsupport::StreamBytes(*result.Stream));
    testsupport::KeepArtifact(path, artifact);
    result.Stream->SetPosition(0);
    result.Reader = std::make_unique<TSWFStreamReader>(*result.Stream);
    result.Reader->ParseTags(true, true);
    // Top holds the top-level tags only; definitions inside sprites are reached through
    // CheckOrder's walk into ControlTags.
    for (const TSWFTagInfo* info : result.Reader->Tags) result.Top.push_back(info->TagObject);
    return result;
}

// Everything the file defines, by id, walking into sprites.
struct Definitions {
    std::map<uint16_t, TSWFDefineShape*> Shapes;
    std::map<uint16_t, TSWFDefineSprite*> Sprites;
    std::set<uint16_t> Bitmaps, Fonts, Texts;
};

// Checks that every character a placement, a bitmap fill or a text uses is defined before it, and
// collects the definitions.
void CheckOrder(const std::vector<TBasedSWFObject*>& tags, Definitions& defs, std::set<uint16_t>& defined) {
    for (TBasedSWFObject* tag : tags) {
        // A shape's image fills are checked before its own id is added, so a shape whose fill
        // names a bitmap has to come after that bitmap's DefineBitsLossless.
        if (auto* shape = dynamic_cast<TSWFDefineShape*>(tag)) {
            for (int i = 0; i < shape->FillStyles.Count(); ++i)
                if (auto* fill = dynamic_cast<TSWFImageFill*>(shape->FillStyles.Items(i))) {
                    EXPECT_TRUE(defined.count(fill->BitmapID)) << "bitmap " << fill->BitmapID << " used before defined";
                }
            defined.insert(shape->ShapeId);
            defs.Shapes[shape->ShapeId] = shape;
        } else if (auto* sprite = dynamic_cast<TSWFDefineSprite*>(tag)) {
            // The sprite's control tags are walked with the same defined set, so characters
            // defined inside it count for everything after it; the sprite's own id is added only
            // after its contents are checked.
            std::vector<TBasedSWFObject*> inner;
            for (int i = 0; i < sprite->ControlTags.Count(); ++i) inner.push_back(sprite->ControlTags.Items(i));
            CheckOrder(inner, defs, defined);
            defined.insert(sprite->SpriteId);
            defs.Sprites[sprite->SpriteId] = sprite;
        } else if (auto* bitmap = dynamic_cast<TSWFDefineBitsLossless*>(tag)) {
            defined.insert(bitmap->CharacterID);
            defs.Bitmaps.insert(bitmap->CharacterID);
        } else if (auto* place = dynamic_cast<TSWFPlaceObject2*>(tag)) {
            // Only placements that name a character are checked; one that only moves or changes an
            // existing depth has no id to look up.
            if (place->PlaceFlagHasCharacter) {
                EXPECT_TRUE(defined.count(place->CharacterID)) << "character " << place->CharacterID << " placed before defined";
            }
        } else if (auto* text = dynamic_cast<TSWFDefineText*>(tag)) {
            defined.insert(text->CharacterID);
            defs.Texts.insert(text->CharacterID);
        } else if (auto* font = dynamic_cast<TSWFDefineFont2*>(tag)) {
            defined.insert(font->FontID);
            defs.Fonts.insert(font->FontID);
        }
    }
}

// Starts from an empty defined set, so the order check covers the whole file from its first tag.
Definitions Collect(const ReadBack& file) {
    Definitions defs;
    std::set<uint16_t> defined;
    CheckOrder(file.Top, defs, defined);
    return defs;
}

// The placements (depth -> placement) of a tag list.
std::map<uint16_t, TSWFPlaceObject2*> Placements(const TObjectList<TBasedSWFObject>& tags) {
    // Keyed by depth: iteration goes in increasing depth, and a later placement at the same depth
    // replaces an earlier one. The blit tests cast these entries to TSWFPlaceObject3, so such
    // placements are collected here too.
    std::map<uint16_t, TSWFPlaceObject2*> out;
    for (int i = 0; i < tags.Count(); ++i)
        if (auto* place = dynamic_cast<TSWFPlaceObject2*>(tags.Items(i))) out[place->Depth] = place;
    return out;
}
std::map<uint16_t, TSWFPlaceObject2*> Placements(const std::vector<TBasedSWFObject*>& tags) {
    // The same for the top-level tags of a read-back file.
    std::map<uint16_t, TSWFPlaceObject2*> out;
    for (TBasedSWFObject* tag : tags)
        if (auto* place = dynamic_cast<TSWFPlaceObject2*>(tag)) out[place->Depth] = place;
    return out;
}

// The shapes of the first layer of the result sprite placed at Depth, by depth in the layer.
std::vector<TSWFDefineShape*> LayerShapes(const ReadBack& file, const Definitions& defs, uint16_t Depth) {
    // Returns empty when the depth or the layer at depth 1 is missing, but at() throws if a placed
    // character is not a sprite. Placements that are not shapes, such as text sprites, are left
    // out, so the list holds shapes in depth order.
    std::vector<TSWFDefineShape*> shapes;
    auto top = Placements(file.Top);
    if (!top.count(Depth)) return shapes;
    TSWFDefineSprite* result = defs.Sprites.at(top[Depth]->CharacterID);
    auto layers = Placements(result->ControlTags);
    if (!layers.count(1)) return shapes;
    TSWFDefineSprite* layer = defs.Sprites.at(layers[1]->CharacterID);
    for (auto& [depth, place] : Placements(layer->ControlTags))
        if (defs.Shapes.count(place->CharacterID)) shapes.push_back(defs.Shapes.at(place->CharacterID));
    return shapes;
}

std::vector<int32_t> BoundsOf(const TSWFDefineShape& shape) {
    // Ordered XMin, YMin, XMax, YMax, so the expectations read as left, top, right, bottom in
    // twips.
    return {shape.ShapeBounds.XMin(), shape.ShapeBounds.YMin(), shape.ShapeBounds.XMax(), shape.ShapeBounds.YMax()};
}

uint32_t SolidFill(const TSWFDefineShape& shape) {
    // 0xDEADBEEF marks no solid fill: either no fill styles or a first fill that is not a colour
    // fill, such as an image fill. Otherwise alpha is dropped and red sits in the lowest byte, so
    // clRed reads 0x0000FF.
    if (shape.FillStyles.Count() == 0) return 0xDEADBEEF;
    auto* fill = dynamic_cast<TSWFColorFill*>(shape.FillStyles.Items(0));
    return fill ? uint32_t(fill->Color.GetRGBA()) & 0xFFFFFF : 0xDEADBEEF;
}

using namespace movietest;

// ---------------------------------------------------------------------------------------------

TEST(FlashCanvas, DrawingThroughTheCanvasBecomesShapesInOneLayer) {
    // The last argument true keeps the movie in pixel units, so canvas coordinates appear
    // multiplied by 20 in the file.
    TFlashMovie movie(0, 0, 200, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    canvas.Pen().SetColor(clBlue);
    canvas.Pen().SetWidth(3);
    canvas.Brush().SetColor(clRed);
    // A 3-pixel pen is 60 twips, so the rectangle 10,20-110,70 becomes 200,400-2200,1400 grown by
    // 30 on each side.
    canvas.Rectangle(10, 20, 110, 70);
    canvas.Pen().SetWidth(1);
    canvas.Brush().SetColor(clLime);
    canvas.Polygon({{120, 10}, {180, 10}, {150, 60}});
    canvas.MoveTo(0, 90);
    canvas.LineTo(50, 90);
    canvas.LineTo(50, 95);
    // Drawn with a GDI call on the handle rather than a canvas method, so raw device-context
    // drawing is recorded too; 60,75-100,95 gives 1200,1500-2000,1900 grown by 10 for the 1-pixel
    // pen.
    Ellipse(canvas.Handle(), 60, 75, 100, 95);
    // A 2 x 1 bitmap copied onto the drawing.
    TBMPReader bitmap;
    bitmap.SetSize(2, 1, 24);
    bitmap.SetPixel(0, 0, 0x0000FF);
    bitmap.SetPixel(0, 1, 0xFFFF00);
    // The 2 x 1 blit at 150,80 covers 3000,1600-3040,1620 in twips, with no pen growth.
    BitBlt(canvas.Handle(), 150, 80, 2, 1, bitmap.DC(), 0, 0, SRCCOPY);

    // PlaceResult builds the result sprite from everything drawn and places it at depth 5;
    // ShowFrame ends the frame so the placement is written.
    TFlashPlaceObject* placed = canvas.PlaceResult(5, true);
    ASSERT_NE(placed, nullptr);
    movie.ShowFrame();
    ReadBack file = SaveAndRead(movie, "canvas-drawing.swf");
    Definitions defs = Collect(file);
    auto top = Placements(file.Top);
    ASSERT_TRUE(top.count(5));
    ASSERT_TRUE(defs.Sprites.count(top[5]->CharacterID));

    const std::vector<TSWFDefineShape*> shapes = LayerShapes(file, defs, 5);
    // Five shapes in drawing order: rectangle, polygon, the line run, the ellipse and the blit.
    ASSERT_EQ(shapes.size(), 5u);
    // Bounds in twips, grown by half the line width.
    EXPECT_EQ(BoundsOf(*shapes[0]), (std::vector<int32_t>{200 - 30, 400 - 30, 2200 + 30, 1400 + 30}));
    EXPECT_EQ(SolidFill(*shapes[0]), 0x0000FFu);   // red, packed with red lowest
    ASSERT_EQ(shapes[0]->LineStyles.Count(), 1);
    // The 3-pixel pen is 60 twips wide, and clBlue reads 0xFF0000 in this packing.
    EXPECT_EQ(shapes[0]->LineStyles.Items(0)->Width, 60);
    EXPECT_EQ(uint32_t(shapes[0]->LineStyles.Items(0)->Color.GetRGBA()) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(BoundsOf(*shapes[1]), (std::vector<int32_t>{2400 - 10, 200 - 10, 3600 + 10, 1200 + 10}));
    EXPECT_EQ(SolidFill(*shapes[1]), 0x00FF00u);
    // The line run is one shape without fill.
    EXPECT_EQ(BoundsOf(*shapes[2]), (std::vector<int32_t>{0 - 10, 1800 - 10, 1000 + 10, 1900 + 10}));
    // A pen-only run has no fill style; its bounds still take 10 twips of pen around 0,90-50,95.
    EXPECT_EQ(shapes[2]->FillStyles.Count(), 0);
    EXPECT_EQ(BoundsOf(*shapes[3]), (std::vector<int32_t>{1200 - 10, 1500 - 10, 2000 + 10, 1900 + 10}));
    // The blit: a rectangle over the destination, filled with a 2 x 1 bitmap.
    EXPECT_EQ(BoundsOf(*shapes[4]), (std::vector<int32_t>{3000, 1600, 3040, 1620}));
    ASSERT_EQ(shapes[4]->FillStyles.Count(), 1);
    auto* fill = dynamic_cast<TSWFImageFill*>(shapes[4]->FillStyles.Items(0));
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(defs.Bitmaps.count(fill->BitmapID));
}

TEST(FlashCanvas, NothingDrawnProducesNothing) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    // With nothing drawn, PlaceResult returns null and adds nothing to the movie, so callers have
    // to check the result.
    EXPECT_EQ(canvas.PlaceResult(1, true), nullptr);
    EXPECT_EQ(movie.GetObjectList().Count(), 0);

    // Header, SETBKCOLOR and EOF only: blank, no layer, no sprite.
    EmfBuilder emf(50, 50, 1);
    emf.Add(EMR_SETBKCOLOR, {0x00FF00});
    auto metafile = emf.Metafile();
    // A background colour alone draws nothing, so the metafile counts as blank and playing it
    // makes no result sprite.
    EXPECT_TRUE(canvas.IsBlank(metafile->Handle()));
    canvas.DrawMetafile(TRect{0, 0, 50, 50}, *metafile, false);
    EXPECT_FALSE(canvas.HasResultSprite());
    EXPECT_EQ(movie.GetObjectList().Count(), 0);
}

TEST(FlashCanvas, MappingModeScalesRecordsToDevicePixels) {
    TFlashMovie movie(0, 0, 200, 200, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    HDC dc = canvas.Handle();
    // Window extent 1000 over viewport 100 scales logical units by a tenth: the 1000 x 500
    // rectangle covers 100 x 50 pixels, 2000 x 1000 twips.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 100, 100, nullptr);
    // The null pen leaves no line style, so the bounds are not grown.
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 0, 0, 1000, 500);
    canvas.PlaceResult(1, true);
    ReadBack file = SaveAndRead(movie, "canvas-mapping.swf");
    Definitions defs = Collect(file);
    const std::vector<TSWFDefineShape*> shapes = LayerShapes(file, defs, 1);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(BoundsOf(*shapes[0]), (std::vector<int32_t>{0, 0, 2000, 1000}));
    EXPECT_EQ(shapes[0]->LineStyles.Count(), 0);
}

TEST(FlashCanvas, ObjectTableFollowsSelectionsAndDeletions) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    // Stock objects are selected with the high bit set and the stock number below it; plain
    // numbers index the metafile's handle table, four entries here.
    const uint32_t stock = 0x80000000u;
    EmfBuilder emf(100, 100, 4);
    emf.Add(EMR_SELECTOBJECT, {stock | NULL_BRUSH});
    emf.Add(EMR_RECTANGLE, {0, 0, 10, 10});   // no fill
    // CREATEPEN parameters: handle index, style, width 2, then the colour; a 2-pixel pen is 40
    // twips, as the second rectangle's line style shows.
    emf.Add(EMR_CREATEPEN, {1, 0, 2, 0, 0x0000FF});
    emf.Add(EMR_CREATEPEN, {9, 0, 2, 0, 0x0000FF});   // beyond the table: ignored
    emf.Add(EMR_SELECTOBJECT, {1});
    emf.Add(EMR_SELECTOBJECT, {9});                   // nothing there: ignored
    emf.Add(EMR_SELECTOBJECT, {stock | WHITE_BRUSH});
    emf.Add(EMR_RECTANGLE, {20, 0, 30, 10});   // white, red pen 2 wide
    emf.Add(EMR_DELETEOBJECT, {1});
    auto metafile = emf.Metafile();
    canvas.DrawMetafile(TRect{0, 0, 100, 100}, *metafile, false);
    // WHITE_BRUSH is stock number 0, so selecting it leaves BrushIndex at 0.
    EXPECT_EQ(canvas.BrushIndex, 0);
    EXPECT_EQ(canvas.PenIndex, -1);   // the selected pen was deleted
    canvas.PlaceResult(1, true);
    ReadBack file = SaveAndRead(movie, "canvas-objects.swf");
    Definitions defs = Collect(file);
    const std::vector<TSWFDefineShape*> shapes = LayerShapes(file, defs, 1);
    // The unfilled rectangle still becomes a shape, with no fill style; the second has the white
    // fill and the red pen.
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->FillStyles.Count(), 0);
    EXPECT_EQ(SolidFill(*shapes[1]), 0xFFFFFFu);
    ASSERT_EQ(shapes[1]->LineStyles.Count(), 1);
    EXPECT_EQ(shapes[1]->LineStyles.Items(0)->Width, 40);
}

TEST(FlashCanvas, SelectingStockBrushesSetsNegatedNumbers) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    struct Case {
        uint32_t Stock;
        int32_t Brush, Pen;
    };
    // A stock selection stores the negated stock number: NULL_BRUSH 5 gives -5, BLACK_PEN 7 gives
    // -7, WHITE_BRUSH 0 gives 0. The other index is -1 in each case, so no selection carries over
    // from the case before.
    for (const Case& c : {Case{NULL_BRUSH, -5, -1}, Case{WHITE_BRUSH, 0, -1}, Case{BLACK_PEN, -1, -7}}) {
        EmfBuilder emf(10, 10, 1);
        emf.Add(EMR_SELECTOBJECT, {0x80000000u | c.Stock});
        emf.Add(EMR_RECTANGLE, {0, 0, 5, 5});
        auto metafile = emf.Metafile();
        canvas.DrawMetafile(TRect{0, 0, 10, 10}, *metafile, false);
        EXPECT_EQ(canvas.BrushIndex, c.Brush) << c.Stock;
        EXPECT_EQ(canvas.PenIndex, c.Pen) << c.Stock;
        // Each case's drawing is placed before the next playback starts.
        canvas.PlaceResult(1, true);
    }
}

TEST(FlashCanvas, ClipRectanglesMakeMaskedLayers) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    EmfBuilder emf(100, 100, 1);
    // Two nested clips: the first makes a clip layer before the second narrows it, and the
    // rectangle drawn after both falls only in the second.
    emf.Add(EMR_INTERSECTCLIPRECT, {0, 0, 50, 50});
    emf.Add(EMR_INTERSECTCLIPRECT, {10, 10, 40, 40});
    emf.Add(EMR_RECTANGLE, {0, 0, 60, 60});
    auto metafile = emf.Metafile();
    canvas.DrawMetafile(TRect{0, 0, 100, 100}, *metafile, false);
    canvas.PlaceResult(1, true);
    ReadBack file = SaveAndRead(movie, "canvas-clip.swf");
    Definitions defs = Collect(file);
    // Result sprite -> first layer -> two clip layers; only the second one holds the rectangle.
    auto top = Placements(file.Top);
    TSWFDefineSprite* result = defs.Sprites.at(top.at(1)->CharacterID);
    // Result sprite, then its depth-1 layer, then the clip sprites placed in that layer, one per
    // clip region in depth order.
    TSWFDefineSprite* first = defs.Sprites.at(Placements(result->ControlTags).at(1)->CharacterID);
    auto clips = Placements(first->ControlTags);
    ASSERT_EQ(clips.size(), 2u);
    std::vector<int> shapesInContent;
    std::vector<std::vector<int32_t>> maskBounds;
    for (auto& [depth, place] : clips) {
        TSWFDefineSprite* clip = defs.Sprites.at(place->CharacterID);
        auto inner = Placements(clip->ControlTags);
        ASSERT_TRUE(inner.count(1) && inner.count(2));
        // Inside each clip sprite the mask at depth 1 clips up to depth 2, where the content
        // sprite sits, so it covers exactly that one depth.
        EXPECT_TRUE(inner[1]->PlaceFlagHasClipDepth);
        EXPECT_EQ(inner[1]->ClipDepth, 2);
        TSWFDefineSprite* mask = defs.Sprites.at(inner[1]->CharacterID);
        maskBounds.push_back(BoundsOf(*defs.Shapes.at(Placements(mask->ControlTags).at(1)->CharacterID)));
        TSWFDefineSprite* content = defs.Sprites.at(inner[2]->CharacterID);
        shapesInContent.push_back(int(Placements(content->ControlTags).size()));
    }
    EXPECT_EQ(shapesInContent, (std::vector<int>{0, 1}));
    // The second mask is the clip as narrowed by both records, 10,10-40,40 pixels.
    EXPECT_EQ(maskBounds[1], (std::vector<int32_t>{200, 200, 800, 800}));
}

TEST(FlashCanvas, BlitRasterOperationsChooseFillAndBlendMode) {
    struct Case {
        const char* Name;
        uint32_t Rop;
        std::vector<uint32_t> Pixels;
        int Shapes;
        uint8_t BlendMode;   // 0: placed as PlaceObject2
        uint32_t Solid;      // expected solid colour (0xDEADBEEF: an image fill)
    };
    const Case cases[] = {
        {"one pixel copy", SRCCOPY, {0x00FF00}, 1, 0, 0x00FF00},   // green, red lowest
        {"source xor", SRCINVERT, {0x112233, 0x445566}, 1, 7, 0xDEADBEEF},
        {"pattern copy", PATCOPY, {}, 1, 0, 0xFFFFFF},             // the default white brush
        {"leave alone", DSTCOPY, {0x00FF00}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        TFlashCanvas& canvas = movie.GetCanvas();
        // Options 0 turns off capturing blits from the playback surface, so the raster operation
        // alone decides how a blit is drawn; the last test shows the default is 0x01.
        canvas.Options = 0;
        EmfBuilder emf(100, 100, 1);
        emf.Add(EMR_SETPIXELV, {99, 99, 0});   // something drawn, so that the file is not blank
        // The 4 x 2 blit at 10,10 covers 200,200-280,240 in twips; PATCOPY gets no pixels since it
        // paints with the brush.
        emf.AddRaw(BitBltRecord(10, 10, 4, 2, c.Rop, c.Pixels, c.Pixels.empty() ? 0 : int32_t(c.Pixels.size())));
        auto metafile = emf.Metafile();
        canvas.DrawMetafile(TRect{0, 0, 100, 100}, *metafile, false);
        canvas.PlaceResult(1, true);
        ReadBack file = SaveAndRead(movie, std::string("canvas-rop-") + std::to_string(c.Rop) + ".swf");
        Definitions defs = Collect(file);
        auto top = Placements(file.Top);
        TSWFDefineSprite* result = defs.Sprites.at(top.at(1)->CharacterID);
        TSWFDefineSprite* layer = defs.Sprites.at(Placements(result->ControlTags).at(1)->CharacterID);
        auto placed = Placements(layer->ControlTags);
        // The SETPIXELV pixel takes depth 1 of the layer, so a drawn blit is the placement at
        // depth 2, and DSTCOPY leaves only the pixel.
        ASSERT_EQ(int(placed.size()), 1 + c.Shapes);
        if (c.Shapes == 0) continue;
        TSWFPlaceObject2* place = placed.at(2);
        TSWFDefineShape* shape = defs.Shapes.at(place->CharacterID);
        EXPECT_EQ(BoundsOf(*shape), (std::vector<int32_t>{200, 200, 280, 240}));
        auto* three = dynamic_cast<TSWFPlaceObject3*>(place);
        // SRCINVERT is placed with PlaceObject3 and blend mode 7 over an image fill, while copies
        // are plain PlaceObject2; a one-pixel copy becomes a solid fill instead of a bitmap.
        EXPECT_EQ(three ? three->BlendMode : 0, c.BlendMode);
        EXPECT_EQ(SolidFill(*shape), c.Solid);
    }
}

TEST(FlashCanvas, MonochromeBrushPatternBytes) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    // CREATEMONOBRUSH: ihBrush, iUsage, offBmi, cbBmi, offBits, cbBits, then an 8 x 8 1-bit
    // BITMAPINFO with two colours and 8 rows of 4 bytes; row 0 is 0xAA.
    std::vector<uint32_t> params = {1, 0, 32, 48, 80, 32};
    // BITMAPINFOHEADER fields: size 40, 8 x 8, 1 plane and 1 bit per pixel packed into one word,
    // no compression, 32 bytes of image, two colours used, then black and white. Offsets count
    // from the record start: 8 bytes of record header and six parameters give 32, and 48 bytes of
    // info bring the bits to 80.
    const std::vector<uint32_t> info = {40, 8, 8, 1 | (1 << 16), 0, 32, 0, 0, 2, 0, 0x000000, 0xFFFFFF};
    params.insert(params.end(), info.begin(), info.end());
    params.push_back(0xAA);
    // The other rows are all ones, so the first eight checked bytes can only come from row 0.
    for (int row = 1; row < 8; ++row) params.push_back(0xFF);
    EmfBuilder emf(100, 100, 2);
    emf.Add(EMR_CREATEMONOBRUSH, params);
    emf.Add(EMR_SELECTOBJECT, {1});
    emf.Add(EMR_RECTANGLE, {0, 0, 16, 16});
    auto metafile = emf.Metafile();
    canvas.DrawMetafile(TRect{0, 0, 100, 100}, *metafile, false);
    // Handle index 1 of the canvas's object table holds the pattern brush, whose Stream is a BMP
    // file made from the brush bitmap.
    auto* brush = dynamic_cast<TGDIHandlePatternBrush*>(canvas.ObjectAt(1));
    ASSERT_NE(brush, nullptr);
    TMemoryStream& stream = *brush->Stream;
    const uint8_t* bytes = static_cast<const uint8_t*>(stream.Memory());
    uint32_t pixelOffset;
    // Bytes 10 to 13 of a BMP file header hold the offset of the pixel data.
    std::memcpy(&pixelOffset, bytes + 10, 4);
    EXPECT_EQ(pixelOffset, 48u + 22);
    // Byte 28 is the bit count, 14 bytes of file header plus 14 into the info header; at 8 bits
    // per pixel each pattern pixel takes one byte, so the 8 x 8 pattern needs 64 bytes after the
    // offset.
    EXPECT_EQ(bytes[28], 8);
    ASSERT_GE(stream.Size(), int64_t(pixelOffset + 64));
    // Row 0, 0xAA, comes out as alternating indices 0 and 1, one byte each.
    EXPECT_EQ(std::vector<uint8_t>(bytes + pixelOffset, bytes + pixelOffset + 8),
              (std::vector<uint8_t>{0, 1, 0, 1, 0, 1, 0, 1}));
    canvas.PlaceResult(1, true);
    ReadBack file = SaveAndRead(movie, "canvas-monobrush.swf");
    Definitions defs = Collect(file);
    const std::vector<TSWFDefineShape*> shapes = LayerShapes(file, defs, 1);
    ASSERT_EQ(shapes.size(), 1u);
    ASSERT_GE(shapes[0]->FillStyles.Count(), 1);
    // The rectangle drawn with the pattern brush gets a bitmap fill.
    EXPECT_NE(dynamic_cast<TSWFImageFill*>(shapes[0]->FillStyles.Items(0)), nullptr);
}

TEST(FlashCanvas, TextRecordsBecomeTextsInAnEmbeddedFont) {
    struct Case {
        const char* Name;
        std::u16string Text;
        uint32_t Options;
        int Texts;
    };
    // Two blanks make no text at all, and option 0x10 marks the string as glyph indices, which the
    // canvas maps back to characters for the font's code table.
    const Case cases[] = {
        {"plain", u"Hi", 0, 1},
        {"blanks", u"  ", 0, 0},
        {"glyph-index", std::u16string(1, char16_t(36)), 0x10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        TFlashCanvas& canvas = movie.GetCanvas();
        EmfBuilder emf(100, 100, 1);
        // TRANSPARENT mode draws no background box behind the characters.
        emf.Add(EMR_SETBKMODE, {TRANSPARENT});
        emf.AddRaw(TextRecord(10, 10, c.Text, c.Options));
        auto metafile = emf.Metafile();
        canvas.DrawMetafile(TRect{0, 0, 100, 100}, *metafile, false);
        canvas.PlaceResult(1, true);
        ReadBack file = SaveAndRead(movie, std::string("canvas-text-") + c.Name + ".swf");
        Definitions defs = Collect(file);
        EXPECT_EQ(int(defs.Texts.size()), c.Texts);
        if (c.Options & 0x10) {
            // Glyph index 36 stands for "A".
            std::vector<uint16_t> codes;
            // Takes the code table of whichever font tag comes last, DefineFont2 or
            // DefineFontInfo; 65 is the code of A.
            for (TBasedSWFObject* tag : file.Top) {
                if (auto* f = dynamic_cast<TSWFDefineFont2*>(tag)) codes = f->CodeTable;
                if (auto* f = dynamic_cast<TSWFDefineFontInfo*>(tag)) codes = f->CodeTable;
            }
            EXPECT_EQ(codes, (std::vector<uint16_t>{65}));
        }
    }
}

// Text drawn in a face the movie already has, made by name as an XML description makes it, uses
// that font whatever its size; another style makes a font of its own, which later text reuses.
TEST(FlashCanvas, TextReusesAMovieFontOfTheSameFaceAndStyle) {
    TFlashMovie movie(0, 0, 200, 100, 12, true);
    // A font made by name at size 30; the canvas text at size 12 in the same face and style uses
    // it anyway.
    TFlashFont* named = movie.AddFont();
    named->Name = "DejaVu Sans";
    named->SetSize(30);
    TFlashCanvas& canvas = movie.GetCanvas();
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    canvas.Font().SetName("DejaVu Sans");
    canvas.Font().SetSize(12);
    TCanvas& drawing = canvas;   // the canvas's own TextOut is the record handler
    drawing.TextOut(10, 10, "Hi");
    // Bold changes the style, so this text gets a second font of its own.
    canvas.Font().SetStyle(fsBold);
    drawing.TextOut(10, 40, "Bo");
    canvas.PlaceResult(1, true);
    // GetCanvas after PlaceResult gives the canvas for new drawing; its bold text in the same face
    // reuses the bold font above instead of making a third.
    TFlashCanvas& again = movie.GetCanvas();
    again.Brush().SetStyle(TBrushStyle::bsClear);
    again.Font().SetName("DejaVu Sans");
    again.Font().SetStyle(fsBold);
    static_cast<TCanvas&>(again).TextOut(10, 70, "Ld");
    again.PlaceResult(2, true);

    // Two fonts in all: the named one holding only H and i, and the bold one holding the glyphs of
    // both bold strings.
    ASSERT_EQ(movie.GetFontList().Count(), 2);
    EXPECT_EQ(movie.GetFontList().Items(0), named);
    EXPECT_NE(named->FindChar('H'), nullptr);
    EXPECT_NE(named->FindChar('i'), nullptr);
    EXPECT_EQ(named->FindChar('B'), nullptr);
    TFlashFont* bold = movie.GetFontList().Items(1);
    EXPECT_TRUE(bold->Bold);
    EXPECT_NE(bold->FindChar('B'), nullptr);
    EXPECT_NE(bold->FindChar('L'), nullptr);
}

TEST(FlashCanvas, DamagedRecordsAreSkippedAndDamagedFilesRefused) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    EmfBuilder emf(100, 100, 2);
    // POLYLINE16 parameters: bounds, then a point count of 0x7FFFFFFF with hardly any point data
    // after it.
    emf.Add(EMR_POLYLINE16, {0, 0, 10, 10, 0x7FFFFFFF, 0});          // count far beyond the record
    emf.Add(EMR_POLYPOLYGON16, {0, 0, 10, 10, 0x40000000, 3, 1});    // polygon count beyond the record
    // Bounds, graphics mode, two scales and the reference point, then a character count of 1000000
    // with the string at offset 76, far outside the record.
    emf.Add(EMR_EXTTEXTOUTW, {0, 0, 10, 10, 1, 0, 0, 0, 0, 1000000, 76, 0, 0, 0, 0, 0, 0});
    // A 4 x 4 blit given only four pixels.
    emf.AddRaw(BitBltRecord(0, 0, 4, 4, SRCCOPY, {1, 2, 3, 4}, 2));
    // Every bad record is skipped, so the rectangle after them still draws and PlaceResult returns
    // a placement.
    emf.Add(EMR_CREATEPEN, {0xFFFFFFFF, 0, 1, 0, 0});              // index beyond the table
    emf.Add(EMR_RECTANGLE, {0, 0, 10, 10});
    auto metafile = emf.Metafile();
    canvas.DrawMetafile(TRect{0, 0, 100, 100}, *metafile, false);
    EXPECT_NE(canvas.PlaceResult(1, true), nullptr);

    // Bytes that are no metafile are refused by the loader with its own error.
    std::vector<uint8_t> bytes = emf.Bytes();
    bytes[4 + 108] = 0xFF;   // the first record's size now runs past the end
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    stream.SetPosition(0);
    TMetafile damaged;
    // The loader rejects the damaged size before the canvas sees any record.
    EXPECT_THROW(damaged.LoadFromStream(stream), EInvalidGraphic);
}

TEST(FlashCanvas, XMLMetafileElementDrawsThroughTheCanvas) {
    testsupport::TempDir dir;
    EmfBuilder emf(100, 50, 2);
    // Brush at index 1, solid style, COLORREF 0x00FF00, green, as SolidFill later reads it.
    emf.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, 0x00FF00, 0});
    emf.Add(EMR_SELECTOBJECT, {1});
    emf.Add(EMR_RECTANGLE, {10, 10, 90, 40});
    const std::vector<uint8_t> bytes = emf.Bytes();
    testsupport::WriteFile(dir.File("drawing.emf"), bytes);
    testsupport::WriteFileText(dir.File("broken.emf"), "not a metafile");
    auto build = [&](const std::string& file) {
        auto movie = std::make_unique<TFlashMovie>(0, 0, 200, 100, 12, true);
        TXMLDocument doc;
        // The Metafile element places the drawing at 20,30 at depth 3; its layer's translation
        // becomes 400,600 twips.
        doc.LoadFromXML("<Flash XMin=\"0\" YMin=\"0\" XMax=\"200\" YMax=\"100\" FPS=\"12\" Version=\"6\"><Metafile File=\"" + dir.File(file) +
                        "\" XMin=\"20\" YMin=\"30\" XMax=\"120\" YMax=\"80\" Depth=\"3\"/><Frame/></Flash>");
        // ReadFromXML loads and plays the metafile; for the broken file the loader's
        // EInvalidGraphic passes out of ReadFromXML instead of becoming a false return.
        const bool read = movie->ReadFromXML(doc.Node(), true);
        return std::make_pair(std::move(movie), read);
    };
    auto [movie, read] = build("drawing.emf");
    EXPECT_TRUE(read);
    ReadBack file = SaveAndRead(*movie, "canvas-xml.swf");
    Definitions defs = Collect(file);
    auto top = Placements(file.Top);
    ASSERT_TRUE(top.count(3));
    TSWFDefineSprite* result = defs.Sprites.at(top[3]->CharacterID);
    TSWFPlaceObject2* layer = Placements(result->ControlTags).at(1);
    ASSERT_NE(layer->Matrix(), nullptr);
    EXPECT_EQ(layer->Matrix()->TranslateX, 400);
    EXPECT_EQ(layer->Matrix()->TranslateY, 600);
    const std::vector<TSWFDefineShape*> shapes = LayerShapes(file, defs, 3);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(SolidFill(*shapes[0]), 0x00FF00u);

    EXPECT_THROW(build("broken.emf"), EInvalidGraphic);
}

}  // namespace

namespace {

TEST(FlashCanvas, PathsBecomeShapesWithAFillPerFigure) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    EmfBuilder emf(100, 100, 2);
    // WINDING fill mode; the squares do not overlap, and each figure still gets a fill style of
    // its own.
    emf.Add(EMR_SETPOLYFILLMODE, {WINDING});
    emf.Add(EMR_CREATEBRUSHINDIRECT, {1, 0, 0x0000FF, 0});
    emf.Add(EMR_SELECTOBJECT, {1});
    emf.Add(59, {});   // BEGINPATH
    // Two separate squares, each clockwise on the screen.
    for (int32_t x : {0, 40}) {
        emf.Add(EMR_MOVETOEX, {U(x), 0});
        emf.Add(EMR_LINETO, {U(x + 20), 0});
        emf.Add(EMR_LINETO, {U(x + 20), 20});
        emf.Add(EMR_LINETO, {U(x), 20});
        emf.Add(61, {});   // CLOSEFIGURE
    }
    emf.Add(60, {});   // ENDPATH
    emf.Add(62, {0, 0, 60, 20});   // FILLPATH
    emf.Add(62, {0, 0, 60, 20});   // and again: a copy with styles of its own
    auto metafile = emf.Metafile();
    canvas.DrawMetafile(TRect{0, 0, 100, 100}, *metafile, false);
    canvas.PlaceResult(1, true);
    ReadBack file = SaveAndRead(movie, "canvas-path.swf");
    Definitions defs = Collect(file);
    const std::vector<TSWFDefineShape*> shapes = LayerShapes(file, defs, 1);
    ASSERT_EQ(shapes.size(), 2u);
    for (TSWFDefineShape* shape : shapes) {
        // Both figures together span 0..60 by 0..20 pixels; the fill carries no stroke, so the
        // bounds are not grown.
        EXPECT_EQ(BoundsOf(*shape), (std::vector<int32_t>{0, 0, 1200, 400}));
        ASSERT_EQ(shape->FillStyles.Count(), 2);
        EXPECT_EQ(SolidFill(*shape), 0x0000FFu);
        std::vector<int> fills;
        for (int i = 0; i < shape->Edges.Count(); ++i)
            if (auto* change = dynamic_cast<TSWFStyleChangeRecord*>(shape->Edges.Items(i)))
                fills.push_back(change->StateFillStyle1 ? int(change->FillStyle1) : -1);
        // Each figure opens with a style change setting fill style 1 for the first square and 2
        // for the second: one fill style per figure.
        EXPECT_EQ(fills, (std::vector<int>{1, 2}));
    }
}

// The pen positions of a shape's records in twips: where each move goes and each edge ends.
std::vector<std::vector<int32_t>> PenPositions(const TSWFDefineShape& shape) {
    // Moves carry absolute coordinates and edges relative ones, so a move resets the pen and an
    // edge advances it; a curve ends at its control delta plus its anchor delta. Style changes
    // without a move add no position.
    std::vector<std::vector<int32_t>> positions;
    int32_t x = 0, y = 0;
    for (int i = 0; i < shape.Edges.Count(); ++i) {
        TSWFShapeRecord* record = shape.Edges.Items(i);
        if (auto* change = dynamic_cast<TSWFStyleChangeRecord*>(record)) {
            if (!change->StateMoveTo) continue;
            x = change->DeltaX;
            y = change->DeltaY;
        } else if (auto* line = dynamic_cast<TSWFStraightEdgeRecord*>(record)) {
            x += line->DeltaX;
            y += line->DeltaY;
        } else if (auto* curve = dynamic_cast<TSWFCurvedEdgeRecord*>(record)) {
            x += curve->ControlDeltaX + curve->AnchorDeltaX;
            y += curve->ControlDeltaY + curve->AnchorDeltaY;
        } else {
            continue;
        }
        positions.push_back({x, y});
    }
    return positions;
}

uint32_t FloatBits(float value) {
    // EMF stores ANGLEARC's angles as floats while EmfBuilder takes 32-bit words, so the float's
    // bit pattern is passed unchanged.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// ANGLEARC draws a line from the current position to the arc's start, then the arc from its start
// angle in degrees through its sweep, and leaves the position at the arc's end. STROKEANDFILLPATH
// draws the path with the pen and fills it with the brush, its open figure closed. ABORTPATH drops
// the path being made: the records after it draw again, and a fill after it has no path to use.
TEST(FlashCanvas, AngleArcStrokeAndFillPathAndAbortPath) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    EmfBuilder emf(100, 100, 3);
    emf.Add(EMR_CREATEPEN, {1, 0, 2, 0, 0x0000FF});
    emf.Add(EMR_SELECTOBJECT, {1});
    emf.Add(EMR_CREATEBRUSHINDIRECT, {2, 0, 0x00FF00, 0});
    emf.Add(EMR_SELECTOBJECT, {2});
    // A quarter circle of radius 20 about (50, 50) from 90 to 180 degrees, drawn from (50, 90).
    emf.Add(EMR_MOVETOEX, {50, 90});
    // Start angle 90 runs counterclockwise to point up on screen: centre 50,50 with radius 20
    // starts at 50,30, and the 90-degree sweep ends at 30,50, in twips 1000,600 and 600,1000.
    emf.Add(EMR_ANGLEARC, {50, 50, 20, FloatBits(90), FloatBits(90)});
    // Starts where the arc ended, 30,50, and runs to 30,95, a shape apart from the arc.
    emf.Add(EMR_LINETO, {30, 95});
    // An open figure of two edges, stroked and filled.
    emf.Add(59, {});   // BEGINPATH
    emf.Add(EMR_MOVETOEX, {60, 10});
    emf.Add(EMR_LINETO, {90, 10});
    emf.Add(EMR_LINETO, {90, 40});
    emf.Add(60, {});   // ENDPATH
    // STROKEANDFILLPATH takes the bounds 60,10-90,40.
    emf.Add(63, {60, 10, 90, 40});   // STROKEANDFILLPATH
    // A path given up half-way.
    emf.Add(59, {});
    emf.Add(EMR_MOVETOEX, {0, 0});
    emf.Add(EMR_LINETO, {10, 0});
    emf.Add(68, {});   // ABORTPATH
    emf.Add(62, {0, 0, 10, 10});   // FILLPATH: no path
    emf.Add(EMR_MOVETOEX, {5, 60});
    emf.Add(EMR_LINETO, {25, 60});
    auto metafile = emf.Metafile();
    canvas.DrawMetafile(TRect{0, 0, 100, 100}, *metafile, false);
    canvas.PlaceResult(1, true);
    ReadBack file = SaveAndRead(movie, "canvas-arc-paths.swf");
    Definitions defs = Collect(file);
    const std::vector<TSWFDefineShape*> shapes = LayerShapes(file, defs, 1);
    // Four shapes: the arc with its joining line, the line after it, the stroked and filled
    // figure, and the line after the aborted path; the aborted path and the FILLPATH after it add
    // none.
    ASSERT_EQ(shapes.size(), 4u);

    // The arc: the joining line to its start at (50, 30), then the arc to (30, 50); pen only.
    const auto arc = PenPositions(*shapes[0]);
    ASSERT_GE(arc.size(), 3u);
    // The first pen position is the move to 50,90, 1000,1800 in twips, before the joining line to
    // the arc's start.
    EXPECT_EQ(arc[0], (std::vector<int32_t>{1000, 1800}));
    EXPECT_EQ(arc[1], (std::vector<int32_t>{1000, 600}));
    EXPECT_EQ(arc.back(), (std::vector<int32_t>{600, 1000}));
    // Every arc point stays in the swept quarter: x from 600 to 1000 twips and y no higher than
    // the arc's start at 600.
    for (const auto& point : arc) {
        EXPECT_GE(point[0], 600);
        EXPECT_LE(point[0], 1000);
        EXPECT_GE(point[1], 600);
    }
    EXPECT_EQ(shapes[0]->FillStyles.Count(), 0);
    ASSERT_EQ(shapes[0]->LineStyles.Count(), 1);
    EXPECT_EQ(shapes[0]->LineStyles.Items(0)->Width, 40);
    // The line starts where the arc ended.
    EXPECT_EQ(BoundsOf(*shapes[1]), (std::vector<int32_t>{600 - 20, 1000 - 20, 600 + 20, 1900 + 20}));

    // The figure: pen and brush, and closed back to its start.
    const auto figure = PenPositions(*shapes[2]);
    ASSERT_FALSE(figure.empty());
    EXPECT_EQ(figure.front(), (std::vector<int32_t>{1200, 200}));
    // Closing the open figure adds the edge from 90,40 back to 60,10, so the last pen position
    // equals the first.
    EXPECT_EQ(figure.back(), figure.front());
    EXPECT_EQ(SolidFill(*shapes[2]), 0x00FF00u);
    ASSERT_EQ(shapes[2]->LineStyles.Count(), 1);
    EXPECT_EQ(uint32_t(shapes[2]->LineStyles.Items(0)->Color.GetRGBA()) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(BoundsOf(*shapes[2]), (std::vector<int32_t>{1200 - 20, 200 - 20, 1800 + 20, 800 + 20}));

    // After the aborted path: a line of its own, and no fill.
    EXPECT_EQ(BoundsOf(*shapes[3]), (std::vector<int32_t>{100 - 20, 1200 - 20, 500 + 20, 1200 + 20}));
    EXPECT_EQ(shapes[3]->FillStyles.Count(), 0);
}

// Each figure of a path becomes a white-filled shape of its own in one sprite, made in twips
// while the movie keeps its pixel units.
TEST(FlashCanvas, SplittingAPathGivesOneWhiteShapePerFigure) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    // The path is built in pixels: two figures each closed by CloseShape, the whole ended by
    // EndShape, and its bounds computed before splitting.
    TFlashShape* path = movie.AddShape();
    TFlashEdges& edges = path->GetEdges();
    edges.MoveTo(0, 0);   // a square
    edges.LineTo(20, 0);
    edges.LineTo(20, 20);
    edges.LineTo(0, 20);
    edges.CloseShape();
    edges.MoveTo(40, 0);   // a figure with a curve
    edges.LineTo(60, 0);
    edges.CurveTo(60, 20, 40, 20);
    edges.CloseShape();
    edges.EndShape();
    path->CalcBounds();
    // Returns a sprite holding one shape per figure at depths 1 and 2, built in twips while the
    // movie keeps PixelCoord true.
    TFlashSprite* sprite = movie.GetCanvas().SplitPathShape(*path);
    EXPECT_TRUE(movie.PixelCoord());
    EXPECT_EQ(sprite->MaxDepth(), 2);
    movie.PlaceObject(sprite, 1);
    movie.ShowFrame();
    ReadBack file = SaveAndRead(movie, "canvas-split-path.swf");
    Definitions defs = Collect(file);
    auto top = Placements(file.Top);
    ASSERT_TRUE(top.count(1));
    TSWFDefineSprite* figures = defs.Sprites.at(top[1]->CharacterID);
    std::vector<std::vector<int32_t>> bounds;
    for (auto& [depth, place] : Placements(figures->ControlTags)) {
        const TSWFDefineShape& shape = *defs.Shapes.at(place->CharacterID);
        bounds.push_back(BoundsOf(shape));
        EXPECT_EQ(SolidFill(shape), 0xFFFFFFu);
        // The high byte of GetRGBA is alpha, so the white fill is opaque.
        EXPECT_EQ(uint32_t(dynamic_cast<TSWFColorFill*>(shape.FillStyles.Items(0))->Color.GetRGBA()) >> 24, 0xFFu);
        // The figure alone: no move after its first record.
        int moves = 0;
        // Record 0 is the figure's opening move, so the count starts at 1.
        for (int i = 1; i < shape.Edges.Count(); ++i)
            if (auto* change = dynamic_cast<TSWFStyleChangeRecord*>(shape.Edges.Items(i)); change && change->StateMoveTo) ++moves;
        EXPECT_EQ(moves, 0);
    }
    // The square 0..20 pixels gives 0..400 twips; the curved figure 40..60 gives 800..1200, its
    // curve reaching y 20, 400 twips.
    EXPECT_EQ(bounds, (std::vector<std::vector<int32_t>>{{0, 0, 400, 400}, {800, 0, 1200, 400}}));
}

}  // namespace

namespace {

TEST(FlashCanvas, TextAlignmentMovesTheTextWithinItsSprite) {
    struct Case {
        uint32_t Align;
        std::vector<int32_t> Dx;
        int32_t TranslateX;   // twips
    };
    // TA_RIGHT is 2 and TA_CENTER 6; the Dx advances sum to the width, so 50+50 = 100
    // right-aligned moves the text by -100 pixels, -2000 twips, and 50+51 = 101 centred moves it
    // by -50, the half rounded down.
    const Case cases[] = {
        {0, {50, 50}, 0},             // TA_LEFT
        {2, {50, 50}, -100 * 20},     // TA_RIGHT, width 100
        {6, {50, 51}, -50 * 20},      // TA_CENTER, width 101
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Align);
        TFlashMovie movie(0, 0, 200, 100, 12, true);
        TFlashCanvas& canvas = movie.GetCanvas();
        EmfBuilder emf(200, 100, 1);
        emf.Add(EMR_SETBKMODE, {TRANSPARENT});
        emf.Add(EMR_SETTEXTALIGN, {c.Align});
        emf.AddRaw(TextRecord(100, 10, u"Ab", 0, c.Dx));
        auto metafile = emf.Metafile();
        canvas.DrawMetafile(TRect{0, 0, 200, 100}, *metafile, false);
        canvas.PlaceResult(1, true);
        ReadBack file = SaveAndRead(movie, "canvas-align-" + std::to_string(c.Align) + ".swf");
        Definitions defs = Collect(file);
        TSWFDefineSprite* result = defs.Sprites.at(Placements(file.Top).at(1)->CharacterID);
        TSWFDefineSprite* layer = defs.Sprites.at(Placements(result->ControlTags).at(1)->CharacterID);
        TSWFPlaceObject2* group = Placements(layer->ControlTags).at(1);
        ASSERT_NE(group->Matrix(), nullptr);
        // The group sprite sits at the reference point x 100, 2000 twips, in every case; the
        // alignment shows only in the text's offset inside it.
        EXPECT_EQ(group->Matrix()->TranslateX, 100 * 20);   // the reference point
        TSWFDefineSprite* texts = defs.Sprites.at(group->CharacterID);
        TSWFPlaceObject2* first = Placements(texts->ControlTags).begin()->second;
        EXPECT_TRUE(defs.Texts.count(first->CharacterID));
        // Left-aligned text may be placed without a matrix, read as offset 0.
        EXPECT_EQ(first->Matrix() ? first->Matrix()->TranslateX : 0, c.TranslateX);
    }
}

}  // namespace

namespace {

TEST(FlashCanvas, FittingScalesTheFirstLayerOntoTheRectangle) {
    struct Case {
        bool Fit;
        float Scale;
    };
    for (const Case& c : {Case{true, 2.0f}, Case{false, 1.0f}}) {
        SCOPED_TRACE(c.Fit);
        TFlashMovie movie(0, 0, 400, 200, 12, true);
        TFlashCanvas& canvas = movie.GetCanvas();
        EmfBuilder emf(100, 50, 1);
        // The metafile frame is 100 x 50 and the target 10,20-210,120 is 200 x 100, so fitting
        // scales both axes by 2; without fitting the layer keeps scale 1.
        emf.Add(EMR_RECTANGLE, {0, 0, 100, 50});
        auto metafile = emf.Metafile();
        canvas.DrawMetafile(TRect{10, 20, 210, 120}, *metafile, c.Fit);
        canvas.PlaceResult(1, true);
        ReadBack file = SaveAndRead(movie, std::string("canvas-fit-") + (c.Fit ? "on" : "off") + ".swf");
        Definitions defs = Collect(file);
        TSWFDefineSprite* result = defs.Sprites.at(Placements(file.Top).at(1)->CharacterID);
        TSWFPlaceObject2* layer = Placements(result->ControlTags).at(1);
        ASSERT_NE(layer->Matrix(), nullptr);
        // The layer moves to the rectangle's corner 10,20 either way, 200,400 in twips.
        EXPECT_EQ(layer->Matrix()->TranslateX, 200);
        EXPECT_EQ(layer->Matrix()->TranslateY, 400);
        EXPECT_FLOAT_EQ(layer->Matrix()->HasScale ? layer->Matrix()->GetScaleX() : 1.0f, c.Scale);
        EXPECT_FLOAT_EQ(layer->Matrix()->HasScale ? layer->Matrix()->GetScaleY() : 1.0f, c.Scale);
    }
}

// With surface analysis on, a blit whose result depends on what lies under it is taken from the
// playback surface: a rectangle filled with the captured pixels, in the normal blend mode.
TEST(FlashCanvas, BlitsThatMixWithTheDrawingAreCapturedFromTheSurface) {
    TFlashMovie movie(0, 0, 100, 100, 12, true);
    TFlashCanvas& canvas = movie.GetCanvas();
    // Surface analysis is on by default, option 0x01.
    ASSERT_EQ(canvas.Options, 0x01);
    EmfBuilder emf(100, 100, 1);
    emf.Add(EMR_RECTANGLE, {0, 0, 50, 50});
    // SRCINVERT mixes with the rectangle under it, so the blit counts as raster work instead of
    // being drawn with a blend mode.
    emf.AddRaw(BitBltRecord(10, 10, 2, 2, SRCINVERT, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, 2));
    auto metafile = emf.Metafile();
    canvas.DrawMetafile(TRect{0, 0, 100, 100}, *metafile, false);
    EXPECT_TRUE(canvas.HasRasterWork);
    canvas.PlaceResult(1, true);
    ReadBack file = SaveAndRead(movie, "canvas-surface.swf");
    Definitions defs = Collect(file);
    TSWFDefineSprite* result = defs.Sprites.at(Placements(file.Top).at(1)->CharacterID);
    TSWFDefineSprite* layer = defs.Sprites.at(Placements(result->ControlTags).at(1)->CharacterID);
    TSWFPlaceObject2* blit = Placements(layer->ControlTags).at(2);
    // A captured blit is a plain PlaceObject2 with no blend mode, unlike the SRCINVERT case with
    // Options 0.
    EXPECT_EQ(dynamic_cast<TSWFPlaceObject3*>(blit), nullptr);
    TSWFDefineShape* shape = defs.Shapes.at(blit->CharacterID);
    // The 2 x 2 blit at 10,10 covers 200,200-240,240 twips, the captured pixels filling exactly
    // the blit's area.
    EXPECT_EQ(BoundsOf(*shape), (std::vector<int32_t>{200, 200, 240, 240}));
    ASSERT_EQ(shape->FillStyles.Count(), 1);
    auto* fill = dynamic_cast<TSWFImageFill*>(shape->FillStyles.Items(0));
    ASSERT_NE(fill, nullptr);
    EXPECT_TRUE(defs.Bitmaps.count(fill->BitmapID));
}

}  // namespace
