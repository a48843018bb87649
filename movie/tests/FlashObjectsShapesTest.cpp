/*
 * Tests for TFlashShape and the movie's shape operations: the bytes a shape writes, the tag and
 * version its alpha or options choose, how fill and line styles are indexed and shared, bounds in
 * API units versus twips, bitmap and gradient fills, dashed outlines, Assign, the XML form and the
 * movie's figure builders. Most tests write a shape with movietest::Written and parse the record
 * back through ReadShapeTag, so they compare parsed fields rather than raw bytes. In PixelMovie
 * each API unit is 20 twips, so 10 pixels show up as 200; TwipsMovie takes values as they stand.
 */
#include "movie/FlashObjectsShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsImages.h"
#include "movie/tests/MovieTestObjects.h"

namespace {

using movietest::Bytes;
using movietest::PixelMovie;
using movietest::TwipsMovie;
using movietest::Written;
using movietest::Describe;
using movietest::TTestCharacter;

const TSWFRGBARec kRed = MakeSWFRGBA(0xFF, 0, 0, 0xFF);
const TSWFRGBARec kBlack = MakeSWFRGBA(0, 0, 0, 0xFF);

// Reads a shape tag record back with the SWF library's reader.
std::unique_ptr<TSWFDefineShape> ReadShapeTag(const Bytes& record) {
    // The helper expects exactly one tag record in the bytes; more or fewer fails the test and
    // gives nullptr.
    const std::vector<movietest::TRecord> records = movietest::Records(record);
    if (records.size() != 1) {
        ADD_FAILURE() << records.size() << " records";
        return nullptr;
    }
    std::unique_ptr<TSWFDefineShape> tag;
    // The tag code selects the SWF library's shape class: 22 is DefineShape2, 32 is DefineShape3
    // and 83 is DefineShape4; any other code fails the test.
    switch (records[0].code) {
        case 22: tag = std::make_unique<TSWFDefineShape2>(); break;
        case 32: tag = std::make_unique<TSWFDefineShape3>(); break;
        case 83: tag = std::make_unique<TSWFDefineShape4>(); break;
        default: ADD_FAILURE() << "tag code " << records[0].code; return nullptr;
    }
    // The body is parsed into the chosen class, so FillStyles, LineStyles, Edges and bounds come
    // from the written bytes, not from the shape object.
    movietest::ReadRecordBody(*tag, records[0].body);
    return tag;
}

// ---------------------------------------------------------------------------------------------
// Written form

TEST(FlashShape, RectangleWithSolidFillIsExactlyADefineShape2) {
    PixelMovie movie;
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    shape->SetSolidColor(MakeSWFRGB(0xFF, 0, 0));
    EXPECT_EQ(shape->MinVersion(), 2);
    // The header word 0x059A holds code 22 in its upper ten bits and length 26 in its low six;
    // after it come the id 1, the bounds RECT, one red solid fill and the rectangle's edges.
    const Bytes expected = {0x9A, 0x05, 0x01, 0x00, 0x48, 0x01, 0x90, 0x00, 0x64, 0x00, 0x01, 0x00, 0xFF, 0x00,
                            0x00, 0x00, 0x10, 0x13, 0xB8, 0xC8, 0xDD, 0x64, 0x6E, 0x4E, 0x37, 0x67, 0x00, 0x00};
    EXPECT_EQ(Written(*shape), expected);
    // Writing again gives the same record.
    EXPECT_EQ(Written(*shape), expected);
}

TEST(FlashShape, AlphaChoosesDefineShape3) {
    struct Case {
        uint8_t alpha;
        uint16_t code;
        uint8_t version;
    };
    // Full alpha (255) stays on DefineShape2 and version 2; any lower alpha, here 254, switches to
    // DefineShape3 and version 3, and the parsed colour keeps that alpha.
    for (const Case& c : {Case{255, 22, 2}, Case{254, 32, 3}}) {
        SCOPED_TRACE(int(c.alpha));
        PixelMovie movie;
        TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
        shape->SetSolidFill(MakeSWFRGBA(1, 2, 3, c.alpha));
        EXPECT_EQ(shape->MinVersion(), c.version);
        const Bytes record = Written(*shape);
        // The tag code is the header's little-endian word shifted right by the six length bits.
        EXPECT_EQ((record[0] | record[1] << 8) >> 6, c.code);
        const auto tag = ReadShapeTag(record);
        EXPECT_EQ(static_cast<TSWFColorFill*>(tag->FillStyles[0])->Color.GetRGBA(), MakeSWFRGBA(1, 2, 3, c.alpha));
    }
}

TEST(FlashShape, TheSameFillStyleIsHeldOnce) {
    TFlashShape shape;
    // Each SetSolidFill adds a style and selects it, so after red and black FillStyle1 is 2.
    TSWFFillStyle* red = shape.SetSolidFill(kRed);
    shape.SetSolidFill(kBlack);
    EXPECT_EQ(shape.FillStyle1(), 2);
    // Adding a style the shape already holds returns that same pointer, leaves the count at 2 and
    // selects it again, which rewrites f1 on the first style change.
    EXPECT_EQ(shape.AddFillStyle(red), red);
    EXPECT_EQ(shape.FillStyles().Count(), 2);
    EXPECT_EQ(shape.FillStyle1(), 1);
    EXPECT_EQ(Describe(*shape.GetRecords()[0]), "change f1=1");
    TSWFColorFill stranger;
    // A style object that the shape's list does not hold throws EListError instead of being added.
    EXPECT_THROW(shape.AddFillStyle(static_cast<TSWFFillStyle*>(&stranger)), EListError);
}

TEST(FlashShape, IndexSettersAddressTheFirstOrLastStyleChange) {
    TFlashShape shape;
    shape.GetEdges().LineDelta(10, 0);
    shape.GetEdges().MoveTo(50, 50);
    // By default the index setters address the first style-change record, the one at index 0.
    shape.SetLineStyleIndex(1);
    EXPECT_EQ(Describe(*shape.GetRecords()[0]), "change f1=0 l=1");
    // With StylesOnLastRecord the setters address the last style change; records are change, line,
    // move, so index 2 is the move to 50,50.
    shape.StylesOnLastRecord = true;
    shape.SetFillStyle0(2);
    EXPECT_EQ(Describe(*shape.GetRecords()[2]), "change move 50,50 f0=2");
    EXPECT_EQ(shape.FillStyle0(), 2);

    // Without a style change to address the index is 0.
    TFlashShape empty;
    // With no style-change record a setter has nothing to write into, and the getter reports 0.
    empty.GetRecords().Clear();
    empty.SetFillStyle1(3);
    EXPECT_EQ(empty.FillStyle1(), 0);
}

TEST(FlashShape, LineWidthGrowsTheWrittenBoundsOnly) {
    PixelMovie movie;
    TFlashShape* shape = movie.AddRectangle(10, 10, 20, 20);
    // A line width of 2 pixels is written as 40 twips.
    shape->SetLineStyle(2, kBlack);   // 40 twips
    const auto tag = ReadShapeTag(Written(*shape));
    // Only the written bounds grow, by half the line width on each side: 200..400 becomes
    // 180..420, while Bounds() keeps the path's 200..400.
    EXPECT_EQ(tag->ShapeBounds.GetRect(), Rect(180, 180, 420, 420));
    EXPECT_EQ(shape->Bounds().GetRect(), Rect(200, 200, 400, 400));
    EXPECT_EQ(tag->LineStyles[0]->Width, 40);
}

TEST(FlashShape, BoundsInApiUnitsAndTwips) {
    PixelMovie movie;
    TFlashShape* shape = movie.AddShape();
    // SetBounds puts its corners in order, so (30, 40, 10, 20) means x 10..30 and y 20..40, which
    // is 200..600 and 400..800 in twips.
    shape->SetBounds(30, 40, 10, 20);
    EXPECT_EQ(shape->Bounds().GetRect(), Rect(200, 400, 600, 800));
    EXPECT_EQ(shape->GetXMin(), 10);
    EXPECT_EQ(shape->GetWidth(false), 20);
    // GetWidth(false) answers in API units (20), GetWidth(true) in twips (400).
    EXPECT_EQ(shape->GetWidth(true), 400);
    EXPECT_EQ(shape->GetHeight(false), 20);
    shape->GetEdges().MoveTo(0, 0);
    shape->GetEdges().CurveTo(5, -4, 10, 0);
    // CalcBounds takes the curve's control point into account: the control y of -4 pixels gives
    // -80 twips, not the curve's own lowest point of -2 pixels.
    shape->CalcBounds();
    EXPECT_EQ(shape->Bounds().GetRect(), Rect(0, -80, 200, 0));
}

// ---------------------------------------------------------------------------------------------
// Bitmap fills

TEST(FlashShape, ImageShapeMatrixFollowsTheVersion) {
    struct Case {
        uint8_t version;
        int32_t translate;
        int32_t scale;   // 16.16
    };
    // 20 + 15/4096 in 16.16 is 20 * 65536 + 240.
    for (const Case& c : {Case{6, -5, 1310960}, Case{8, 0, 1310720}}) {
        SCOPED_TRACE(int(c.version));
        PixelMovie movie;
        movie.SetVersion(c.version);
        TFlashIDObject* image = movie.AddObject(std::make_unique<TTestCharacter>(), true);
        TFlashShape* shape = movie.AddImageShape(*image, 100, 50);
        EXPECT_EQ(shape->Bounds().GetRect(), Rect(0, 0, 2000, 1000));
        const auto* fill = static_cast<TSWFImageFill*>(shape->FillStyles()[0]);
        EXPECT_EQ(fill->FillType, fillClipBitmap);
        EXPECT_EQ(fill->BitmapID, image->GetCharacterID());
        EXPECT_EQ(fill->Matrix.TranslateX, c.translate);
        EXPECT_EQ(fill->Matrix.TranslateY, c.translate);
        EXPECT_TRUE(fill->Matrix.HasScale);
        EXPECT_EQ(fill->Matrix.ScaleX, c.scale);
        EXPECT_EQ(fill->Matrix.ScaleY, c.scale);
        // The image fill becomes the shape's first fill style and is selected as fill 1.
        EXPECT_EQ(shape->FillStyle1(), 1);
    }
}

TEST(FlashShape, AnImageOfTheMovieGivesItsOwnSize) {
    PixelMovie movie;
    movie.SetVersion(6);
    TFlashImage* image = movie.AddImage();
    TMemoryStream data;
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    data.WriteBuffer(jpeg, sizeof(jpeg));
    // The image's own width and height (100, 50) are recorded here and taken by the AddImageShape
    // overload that receives no size.
    image->LoadDataFromStream(data, true, 100, 50);
    TFlashShape* shape = movie.AddImageShape(*image);
    EXPECT_EQ(shape->Bounds().GetRect(), Rect(0, 0, 2000, 1000));
    const auto* fill = static_cast<TSWFImageFill*>(shape->FillStyles()[0]);
    EXPECT_EQ(fill->BitmapID, image->GetCharacterID());
    EXPECT_EQ(fill->Matrix.TranslateX, -5);
    EXPECT_EQ(fill->Matrix.ScaleX, 1310960);

    // Tiled at scale 2 through the image overload: the image's size comes along.
    TFlashShape* tiled = movie.AddRectangle(0, 0, 200, 100);
    // The image overload of SetImageFill passes the image's size along, and ifTile gives a tiled
    // bitmap fill.
    const TSWFImageFill* tile = tiled->SetImageFill(*image, TFlashShape::ifTile, 2, 2);
    EXPECT_EQ(tile->FillType, fillTileBitmap);
    EXPECT_EQ(tile->BitmapID, image->GetCharacterID());
}

TEST(FlashShape, TheImageIsMovedInFrontOfItsShape) {
    PixelMovie movie;
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    TFlashIDObject* image = movie.AddObject(std::make_unique<TTestCharacter>(), true);
    shape->SetImageFill(*image, 10, 10, TFlashShape::ifFit, 1, 1);
    // SetImageFill moves the image ahead of its shape in the object list, even though the shape
    // was added first.
    EXPECT_EQ(movie.GetObjectList().IndexOf(image), 0);
    EXPECT_EQ(movie.GetObjectList().IndexOf(shape), 1);

    // The movie writes the bitmap before the shape that uses it.
    movie.MakeData();
    const Bytes body = movietest::BodyOf(movie);
    // The first four body bytes are the image's character record, and the shape's DefineShape2
    // header follows at offset 4.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 4), movietest::CharacterRecord(image->GetCharacterID()));
    EXPECT_EQ((body[4] | body[5] << 8) >> 6, 22);
}

TEST(FlashShape, BitmapFillModes) {
    TwipsMovie movie;
    TFlashIDObject* image = movie.AddObject(std::make_unique<TTestCharacter>(), true);
    TFlashShape* shape = movie.AddShape();
    // The bounds are 400000 twips wide and 10 high, far wider than the 1 by 1 image.
    shape->SetBounds(100, 200, 400100, 210);

    const auto* fitted = shape->SetImageFill(*image, 1, 1, TFlashShape::ifFit, 1, 1);
    // Fitting needs a scale of 400000, so it is capped at 16383 in 16.16; the translation is the
    // bounds' minimum less 5 twips (100 gives 95, 200 gives 195).
    EXPECT_EQ(fitted->Matrix.ScaleX, 16383 * 65536);   // capped
    EXPECT_EQ(fitted->Matrix.TranslateX, 95);
    EXPECT_EQ(fitted->Matrix.TranslateY, 195);

    const auto* tiled = shape->SetImageFill(*image, 1, 1, TFlashShape::ifTile, 0.5f, 2);
    EXPECT_EQ(tiled->FillType, fillTileBitmap);
    // Tile factors 0.5 and 2 become scales of 10 and 40, twenty times each factor.
    EXPECT_EQ(tiled->Matrix.ScaleX, 10 * 65536);
    EXPECT_EQ(tiled->Matrix.ScaleY, 40 * 65536);

    // An image size of 0 by 0 also ends at the capped scale.
    const auto* empty = shape->SetImageFill(*image, 0, 0, TFlashShape::ifFit, 1, 1);
    EXPECT_EQ(empty->Matrix.ScaleX, 16383 * 65536);

    // A mode that is neither ifFit nor ifTile gives a clipped bitmap fill with no scale.
    const auto* other = shape->SetImageFill(*image, 1, 1, 7, 1, 1);
    EXPECT_EQ(other->FillType, fillClipBitmap);
    EXPECT_FALSE(other->Matrix.HasScale);
    // Each SetImageFill call adds its own fill and selects it, so four calls leave fill 1 at 4.
    EXPECT_EQ(shape->FillStyle1(), 4);
}

// ---------------------------------------------------------------------------------------------
// Gradients

TEST(FlashShape, LinearGradientCoversTheBounds) {
    TFlashShape shape;
    shape.SetBounds(100, 200, 2100, 1200);
    // Colour ratios are spread evenly over 0..255 and addressed from 1: three colours give 0, 128
    // and 255. The colour with alpha 128 sets HasAlpha.
    TSWFGradientFill* g = shape.SetLinearGradient({kRed, MakeSWFRGBA(0, 255, 0, 128), kBlack}, 0);
    EXPECT_EQ(g->FillType, fillLinearGradient);
    EXPECT_EQ(g->Count, 3);
    EXPECT_EQ(g->GetGradientRatio(1), 0);
    EXPECT_EQ(g->GetGradientRatio(2), 128);
    EXPECT_EQ(g->GetGradientRatio(3), 255);
    EXPECT_TRUE(shape.HasAlpha);
    // The gradient square is 32768 twips, so the 2000 by 1000 bounds give scales of 2000/32768 and
    // 1000/32768, centred at (1100, 700).
    EXPECT_EQ(g->Matrix.ScaleX, FloatToFixed(2000 / 32768.0f));
    EXPECT_EQ(g->Matrix.ScaleY, FloatToFixed(1000 / 32768.0f));
    EXPECT_EQ(g->Matrix.SkewX, 0);
    EXPECT_EQ(g->Matrix.TranslateX, 1100);
    EXPECT_EQ(g->Matrix.TranslateY, 700);

    // At 90 degrees the scale turns into skew: ScaleX goes to 0, SkewX takes the width and SkewY
    // the negated height.
    TSWFGradientFill* turned = shape.SetLinearGradient2(kRed, kBlack, 90);
    EXPECT_NEAR(turned->Matrix.GetScaleX(), 0, 1e-4);
    EXPECT_NEAR(turned->Matrix.GetSkewX(), 2000 / 32768.0, 1e-4);
    EXPECT_NEAR(turned->Matrix.GetSkewY(), -1000 / 32768.0, 1e-4);
}

TEST(FlashShape, GradientColourCountsStayWithinTheRecords) {
    TFlashShape shape;
    shape.SetBounds(0, 0, 100, 100);
    std::vector<TSWFRGBARec> many;
    for (int i = 0; i < 20; ++i) many.push_back(MakeSWFRGBA(uint8_t(i), 0, 0, 255));
    // A linear gradient keeps at most 15 colours, and the last kept ratio is still 255.
    TSWFGradientFill* linear = shape.SetLinearGradient(many, 0);
    EXPECT_EQ(linear->Count, 15);
    EXPECT_EQ(linear->GetGradientRatio(15), 255);
    // A radial gradient keeps at most 8 colours, the first ones (colour 8 is many[7]); its centre
    // becomes the translation, here taken unchanged, with no skew.
    TSWFGradientFill* radial = shape.SetRadialGradient(std::vector<TSWFRGBARec>(many.begin(), many.begin() + 10), 25, 75);
    EXPECT_EQ(radial->FillType, fillRadialGradient);
    EXPECT_EQ(radial->Count, 8);
    EXPECT_EQ(radial->GetGradientColor(8).GetRGBA(), many[7]);
    EXPECT_EQ(radial->Matrix.TranslateX, 25);
    EXPECT_EQ(radial->Matrix.TranslateY, 75);
    EXPECT_FALSE(radial->Matrix.HasSkew);
    // A single colour has ratio 0.
    TSWFGradientFill* single = shape.SetLinearGradient({kRed}, 0);
    EXPECT_EQ(single->Count, 1);
    EXPECT_EQ(single->GetGradientRatio(1), 0);
    // Every one of them is written as a valid gradient.
    const auto tag = ReadShapeTag(Written(shape));
    // The shape writes its first fill, the capped 15-colour gradient, and it parses back with 15
    // entries.
    EXPECT_EQ(static_cast<TSWFGradientFill*>(tag->FillStyles[0])->Count, 15);
}

// ---------------------------------------------------------------------------------------------
// Dashed outlines

// A shape in a twips movie with a 1-twip-wide black line along the given path.
struct DashedShape {
    TwipsMovie movie;
    // The shape lives in a TwipsMovie; the dash pattern's entries are set after SetCount has sized
    // the pattern.
    TFlashShape* shape = movie.AddShape();
    explicit DashedShape(std::vector<uint8_t> pattern) {
        shape->SetLineStyle(20, kBlack);
        TFlashLineStyle& dashes = shape->GetDashPattern();
        dashes.SetCount(uint8_t(pattern.size()));
        for (size_t i = 0; i < pattern.size(); ++i) dashes.SetItem(int(i), pattern[i]);
    }
    std::unique_ptr<TSWFDefineShape> Written() { return ReadShapeTag(movietest::Written(*shape)); }
};

TEST(FlashShapeDashes, StraightEdgesAndTheCarriedDash) {
    // The pattern units are twenty times twips, so {10, 5} means 200 on and 100 off.
    DashedShape dashed({10, 5});   // 200 twips on, 100 off
    dashed.shape->GetEdges().LineTo(1000, 0);
    dashed.shape->GetEdges().LineTo(1000, 300);
    dashed.shape->GetEdges().EndShape();
    const auto tag = dashed.Written();
    // Along the 1000-twip edge the dashes start at 0, 300, 600 and 900; the last one has only 100
    // left, so it carries around the corner for another 100, then after a 100 gap the next dash
    // starts at (1000, 200).
    EXPECT_EQ(Describe(tag->Edges),
              "change l=1\nline 200,0\nchange move 300,0 l=1\nline 200,0\nchange move 600,0 l=1\nline 200,0\n"
              "change move 900,0 l=1\nline 100,0\nline 0,100\nchange move 1000,200 l=1\nline 0,100\nend\n");
}

TEST(FlashShapeDashes, GapColourDrawsTheGapsWithAStyleOfTheTagOnly) {
    DashedShape dashed({10, 5});
    dashed.shape->GetGapColor().SetRGBA(MakeSWFRGBA(0, 0, 255, 255));
    dashed.shape->GetEdges().LineTo(600, 0);
    // Gaps are drawn with a second line style of the gap colour, made only in the written tag:
    // writing twice gives the same bytes and the shape still holds one style.
    const Bytes first = Written(*dashed.shape);
    EXPECT_EQ(Written(*dashed.shape), first);
    EXPECT_EQ(dashed.shape->LineStyles().Count(), 1);
    const auto tag = ReadShapeTag(first);
    ASSERT_EQ(tag->LineStyles.Count(), 2);
    EXPECT_EQ(tag->LineStyles[1]->Width, 20);
    EXPECT_EQ(tag->LineStyles[1]->Color.GetRGBA(), MakeSWFRGBA(0, 0, 255, 255));
    // Over 600 twips this gives dash 200, gap 100, dash 200, gap 100, then a switch back to style
    // 1 before the end record.
    EXPECT_EQ(Describe(tag->Edges),
              "change l=1\nline 200,0\nchange l=2\nline 100,0\nchange l=1\nline 200,0\nchange l=2\nline 100,0\n"
              "change l=1\nend\n");
}

TEST(FlashShapeDashes, ZeroLengthsNeverStallTheOutline) {
    DashedShape zeros({0, 0});
    zeros.shape->GetEdges().LineTo(1000, 0);
    // With both lengths zero the pattern has no effect, and the edge is written whole.
    EXPECT_EQ(Describe(zeros.Written()->Edges), "change l=1\nline 1000,0\nend\n");

    DashedShape noGaps({10, 0});
    noGaps.shape->GetEdges().LineTo(500, 0);
    // With no gaps the dashes stay joined, so no style change moves the pen along the straight
    // part or the curve.
    noGaps.shape->GetEdges().CurveTo(1500, 0, 1500, 1000);
    const auto tag = noGaps.Written();
    int moves = 0;
    for (const TSWFShapeRecord* r : tag->Edges)
        if (r->RecordKind == srStyleChange && static_cast<const TSWFStyleChangeRecord*>(r)->StateMoveTo) ++moves;
    EXPECT_EQ(moves, 0);
}

TEST(FlashShapeDashes, CurvesAreCutIntoDashesAlongThePath) {
    DashedShape dashed({10, 10});   // 200 on, 200 off
    dashed.shape->GetEdges().CurveDelta(2000, 0, 0, 2000);
    const auto tag = dashed.Written();
    // B(t) = 2t(1-t) (2000, 0) + t^2 (2000, 2000): every piece ends on it, and dashes are 200 long.
    auto distanceToCurve = [](double x, double y) {
        double best = 1e300;
        for (int i = 0; i <= 4000; ++i) {
            const double t = i / 4000.0;
            best = std::min(best, std::hypot(2000 * (2 * t - t * t) - x, 2000 * t * t - y));
        }
        return best;
    };
    double x = 0, y = 0;
    int dashes = 0;
    // The loop follows the pen: a move sets it, and an edge adds its delta, the control plus the
    // anchor for a curve. Every point reached must lie on the curve.
    for (int i = 0; i < tag->Edges.Count(); ++i) {
        const TSWFShapeRecord* r = tag->Edges[i];
        double dx = 0, dy = 0;
        if (r->RecordKind == srStyleChange) {
            const auto* c = static_cast<const TSWFStyleChangeRecord*>(r);
            if (c->StateMoveTo) x = c->DeltaX, y = c->DeltaY;
            EXPECT_LT(distanceToCurve(x, y), 3.0);
            continue;
        }
        if (r->RecordKind == srStraightEdge) {
            dx = static_cast<const TSWFStraightEdgeRecord*>(r)->DeltaX;
            dy = static_cast<const TSWFStraightEdgeRecord*>(r)->DeltaY;
        } else if (r->RecordKind == srCurvedEdge) {
            const auto* c = static_cast<const TSWFCurvedEdgeRecord*>(r);
            dx = c->ControlDeltaX + c->AnchorDeltaX;
            dy = c->ControlDeltaY + c->AnchorDeltaY;
        } else {
            continue;
        }
        x += dx;
        y += dy;
        EXPECT_LT(distanceToCurve(x, y), 3.0) << i;
        // Every piece except the one ending on the anchor (2000, 2000) must span about 200 twips
        // in a straight line.
        if (x != 2000 || y != 2000) {
            EXPECT_NEAR(std::hypot(dx, dy), 200, 10) << i;
            ++dashes;
        }
    }
    EXPECT_EQ(x, 2000);
    EXPECT_EQ(y, 2000);
    EXPECT_GE(dashes, 5);
}

TEST(FlashShapeDashes, AClosedFilledPathKeepsItsFillWhole) {
    DashedShape dashed({10, 5});
    dashed.shape->SetSolidFill(kRed);
    dashed.shape->GetEdges().MakeRectangle(300, 300);
    const auto tag = dashed.Written();
    // First the fill without an outline, then the dashed outline without a fill.
    const std::string text = Describe(tag->Edges);
    // A closed, filled path is written twice: first the fill with line style 0 along the whole
    // rectangle, then the dashed outline with both fills cleared.
    EXPECT_TRUE(text.starts_with("change f1=1 l=0\nline 300,0\nline 0,300\nline -300,0\nline 0,-300\n"
                                 "change f0=0 f1=0 l=1\nline 200,0\nchange move 300,0 l=1\n"))
        << text;
}

// ---------------------------------------------------------------------------------------------
// Options, copies and the XML form

TEST(FlashShape, DefineShape4Option) {
    PixelMovie movie;
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    shape->SetLineStyle(1, kRed);
    auto style2 = std::make_unique<TSWFLineStyle2>();
    style2->Width = 60;
    // A style with NoHScaleFlag counts as a non-scaling stroke; with the plain width-1 style the
    // tag sets both stroke flags.
    style2->NoHScaleFlag = true;
    shape->AddLineStyle(std::move(style2));
    shape->UseDefineShape4 = true;
    EXPECT_EQ(shape->MinVersion(), 8);
    const auto tag = ReadShapeTag(Written(*shape));
    auto* shape4 = dynamic_cast<TSWFDefineShape4*>(tag.get());
    ASSERT_NE(shape4, nullptr);
    // EdgeBounds is the path alone (0..200); ShapeBounds grows by 30, half of the 60-twip widest
    // line.
    EXPECT_EQ(shape4->EdgeBounds.GetRect(), Rect(0, 0, 200, 200));
    EXPECT_EQ(shape4->ShapeBounds.GetRect(), Rect(-30, -30, 230, 230));
    EXPECT_TRUE(shape4->UsesNonScalingStrokes);
    EXPECT_TRUE(shape4->UsesScalingStrokes);
    // The plain style is written as 20 twips and red in the DefineShape4 tag, but the shape's own
    // list keeps its plain style, as the last check shows.
    EXPECT_EQ(shape4->LineStyles[0]->Width, 20);
    EXPECT_EQ(shape4->LineStyles[0]->Color.GetRGBA(), kRed);
    // The shape's own plain style stays as it was.
    EXPECT_EQ(dynamic_cast<TSWFLineStyle2*>(shape->LineStyles()[0]), nullptr);
}

TEST(FlashShape, AssignCopiesIndicesAndAlphaOnly) {
    PixelMovie movie;
    TFlashShape* source = movie.AddRectangle(0, 0, 10, 10);
    source->SetSolidFill(MakeSWFRGBA(1, 2, 3, 4));
    source->SetLineStyle(1, kRed);
    source->OwnUnits = true;
    TFlashShape copy;
    // Assign takes the owner, id, HasAlpha, OwnUnits and the selected indices, but not the fill
    // styles, and leaves one style-change record that carries the indices.
    copy.Assign(*source);
    EXPECT_EQ(copy.Owner(), &movie);
    EXPECT_EQ(copy.GetCharacterID(), source->GetCharacterID());
    EXPECT_TRUE(copy.HasAlpha);
    EXPECT_TRUE(copy.OwnUnits);
    EXPECT_EQ(copy.FillStyle1(), 1);
    EXPECT_EQ(copy.LineStyleIndex(), 1);
    EXPECT_EQ(copy.FillStyles().Count(), 0);
    EXPECT_EQ(Describe(copy.GetRecords()), "change f0=0 f1=1 l=1\n");
}

TEST(FlashShape, ReadsItsXMLForm) {
    PixelMovie movie;
    TFlashShape* shape = movie.AddShape();
    TXMLDocument doc;
    doc.LoadFromXML(
        "<Shape ID='9' Color='#80102030'>"
        "<Edges><Rectangle XMin='1' YMin='2' XMax='11' YMax='7'/><End/></Edges>"
        "<LineStyle Width='2' Color='#FF0000' BgColor='#0000FF' Ext='4, 2,3'/>"
        "<LinearGradient Angle='0'><C Color='#FF0000'/><C Ratio='9' Color='#00FF00'/><C Color='#0000FF'/>"
        "</LinearGradient>"
        "<RadialGradient XCenter='10'/>"
        "<FillStyles><Solid Color='#40FFFFFF'/></FillStyles>"
        "</Shape>");
    TXMLReadWriteSettings settings;
    // The Rectangle edges (1..11 by 2..7) set the bounds to 20..220 and 40..140 twips. The
    // LineStyle's Ext gives a three-entry dash pattern and its BgColor the gap colour.
    shape->ReadFromXML(doc.DocumentElement(), settings);
    EXPECT_EQ(shape->GetCharacterID(), 9);
    EXPECT_EQ(shape->Bounds().GetRect(), Rect(20, 40, 220, 140));   // from the path
    EXPECT_EQ(shape->LineStyles()[0]->Width, 40);
    EXPECT_TRUE(shape->Dashed());
    EXPECT_EQ(shape->GetDashPattern().Count(), 3);
    EXPECT_EQ(shape->GetDashPattern().Items(1), 2);
    EXPECT_EQ(shape->GetGapColor().GetRGBA(), MakeSWFRGBA(0, 0, 255, 255));
    // Four fills result: the linear and radial gradients, the FillStyles solid, and the solid from
    // the shape's Color attribute.
    ASSERT_EQ(shape->FillStyles().Count(), 4);
    auto* linear = static_cast<TSWFGradientFill*>(shape->FillStyles()[0]);
    EXPECT_EQ(linear->Count, 3);
    // A given Ratio is kept (9), and the last colour without one gets 255.
    EXPECT_EQ(linear->GetGradientRatio(2), 9);
    EXPECT_EQ(linear->GetGradientRatio(3), 255);
    auto* radial = static_cast<TSWFGradientFill*>(shape->FillStyles()[1]);
    // A radial gradient written without colours still has two.
    EXPECT_EQ(radial->Count, 2);
    EXPECT_EQ(radial->Matrix.TranslateX, 40);
    EXPECT_EQ(radial->Matrix.TranslateY, 90);
    // The shape's Color attribute is applied last, and its alpha chooses DefineShape3.
    EXPECT_EQ(shape->FillStyle1(), 4);
    EXPECT_TRUE(shape->HasAlpha);
    EXPECT_EQ(ReadShapeTag(Written(*shape))->TagID, 32);
}

// ---------------------------------------------------------------------------------------------
// The movie's shape operations

TEST(FlashMovieShapes, FiguresTakeIdsAndJoinTheShapeList) {
    PixelMovie movie;
    TFlashShape* rect = movie.AddRectangle(Rect(1, 2, 11, 12));
    TFlashShape* round = movie.AddRoundRect(0, 0, 20, 10, 3);
    TFlashShape* ellipse = movie.AddEllipse(0, 0, 20, 10);
    TFlashShape* line = movie.AddLine(5, 5, 1, 9);
    TFlashShape* bezier = movie.AddCubicBezier(TPoint{0, 0}, TPoint{10, -5}, TPoint{20, 15}, TPoint{30, 0});
    const std::vector<TFlashShape*> shapes = {rect, round, ellipse, line, bezier};
    ASSERT_EQ(movie.GetShapeList().Count(), 5);
    for (size_t i = 0; i < shapes.size(); ++i) {
        // Each figure takes the next id from 1 in the order added and joins the shape list at the
        // same position, and its edges point back to the movie.
        EXPECT_EQ(shapes[i]->GetCharacterID(), i + 1);
        EXPECT_EQ(movie.GetShapeList().Items(uint16_t(i)), shapes[i]);
        EXPECT_EQ(shapes[i]->GetEdges().Movie, &movie);
    }
    EXPECT_EQ(Describe(rect->GetRecords()),
              "change move 20,40 f1=0\nline 200,0\nline 0,200\nline -200,0\nline 0,-200\nend\n");
    // The line from (5, 5) to (1, 9) spans 20..100 by 100..180 twips, and its single edge is (-80,
    // 80).
    EXPECT_EQ(line->Bounds().GetRect(), Rect(20, 100, 100, 180));
    EXPECT_EQ(Describe(*line->GetRecords().Last()), "line -80,80");
    // The cubic's bounds include its control points: -5 and 15 pixels give -100 and 300 twips.
    EXPECT_EQ(bezier->Bounds().GetRect(), Rect(0, -100, 600, 300));
    EXPECT_EQ(Describe(*round->GetRecords().Last()), "end");

    // A line without an end record still makes a complete shape.
    line->SetLineStyle(1, kBlack);
    // The line's records have no end record, yet the written tag ends with one.
    EXPECT_EQ(Describe(ReadShapeTag(Written(*line))->Edges), "change move 100,100 l=1\nline -80,80\nend\n");
}

TEST(FlashMovieShapes, MakeDataWritesTheShapes) {
    PixelMovie movie;
    movie.SetVersion(6);
    TFlashShape* shape = movie.AddEllipse(0, 0, 100, 50);
    shape->SetSolidFill(MakeSWFRGBA(0, 128, 0, 100));
    shape->UseDefineShape4 = true;
    movie.MakeData();
    // DefineShape4 raises the movie from version 6 to 8 when MakeData runs.
    EXPECT_EQ(movie.Version(), 8);
    const Bytes body = movietest::BodyOf(movie);
    // Dropping the two-byte End tag leaves the shape's record alone in the body, and its parsed
    // edges equal the shape's own records.
    const Bytes record(body.begin(), body.end() - 2);   // without the End tag
    const auto tag = ReadShapeTag(record);
    EXPECT_EQ(tag->TagID, 83);
    EXPECT_EQ(tag->ShapeId, shape->GetCharacterID());
    EXPECT_EQ(Describe(tag->Edges), Describe(shape->GetRecords()));
}

}  // namespace
