/*
 * Tests for the morph-shape object: each test draws start and end edge paths, sets bounds and fill
 * or line styles through a movie, then checks the morph's tag directly or writes it and reads it
 * back with the SWF library's reader. ReadMorphTag and CountKind parse and tally the written
 * records, and SquareMorph builds the shared square fixture. A pixel movie scales input by 20
 * twips per pixel and a twips movie by 1, and bounds gain a 10-twip margin on each side. Every
 * test builds its own movie, so no state passes between tests.
 */
#include "movie/FlashObjectsMorph.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsImages.h"
#include "movie/tests/MovieTestObjects.h"
#include "rtl/SysUtils.h"
#include "swf/SWFXMLTools.h"

namespace {

using movietest::Bytes;
using movietest::PixelMovie;
using movietest::TwipsMovie;
using movietest::Written;
using movietest::TTestCharacter;

// Fully opaque colours; start and end colours differ in most tests so a read-back field shows
// which state it came from.
const TSWFRGBARec kRed = MakeSWFRGBA(0xFF, 0, 0, 0xFF);
const TSWFRGBARec kBlue = MakeSWFRGBA(0, 0, 0xFF, 0xFF);
const TSWFRGBARec kBlack = MakeSWFRGBA(0, 0, 0, 0xFF);
const TSWFRGBARec kWhite = MakeSWFRGBA(0xFF, 0xFF, 0xFF, 0xFF);

// Reads a morph tag record back with the SWF library's reader.
std::unique_ptr<TSWFDefineMorphShape> ReadMorphTag(const Bytes& record) {
    // Records splits the written bytes into tag records. A morph must write exactly one; any other
    // count adds a non-fatal failure and returns null.
    const std::vector<movietest::TRecord> records = movietest::Records(record);
    if (records.size() != 1) {
        ADD_FAILURE() << records.size() << " records";
        return nullptr;
    }
    std::unique_ptr<TSWFDefineMorphShape> tag;
    // The reader class is picked from the tag code: 84 is the DefineMorphShape2 code (the
    // DefineMorphShape2Option test checks it), and every other code is read as a plain
    // DefineMorphShape.
    if (records[0].code == 84)
        tag = std::make_unique<TSWFDefineMorphShape2>();
    else
        tag = std::make_unique<TSWFDefineMorphShape>();
    movietest::ReadRecordBody(*tag, records[0].body);
    return tag;
}

// Each matching record adds the bool comparison, 0 or 1. For the square path with its end record,
// srStraightEdge gives 4.
int CountKind(const TObjectList<TSWFShapeRecord>& records, uint8_t kind) {
    int n = 0;
    for (const TSWFShapeRecord* r : records) n += r->RecordKind == kind;
    return n;
}

// A 10-pixel square growing into a 20-pixel square, red turning blue.
TFlashMorphShape* SquareMorph(TFlashMovie& movie) {
    // Both paths use the same record sequence (move, rectangle, end), so start and end edges pair
    // one for one. The fill is set last because it is attached to a style change record that the
    // paths must already contain.
    TFlashMorphShape* morph = movie.AddMorphShape();
    morph->GetStartEdges().MoveTo(0, 0);
    morph->GetStartEdges().MakeRectangle(10, 10);
    morph->GetStartEdges().EndShape();
    morph->GetEndEdges().MoveTo(0, 0);
    morph->GetEndEdges().MakeRectangle(20, 20);
    morph->GetEndEdges().EndShape();
    morph->SetStartBounds(0, 0, 10, 10);
    morph->SetEndBounds(0, 0, 20, 20);
    morph->SetSolidFill(kRed, kBlue);
    return morph;
}

// ---------------------------------------------------------------------------------------------
// Written form

TEST(FlashMorphShape, SquareMorphIsExactlyADefineMorphShape) {
    PixelMovie movie;
    TFlashMorphShape* morph = SquareMorph(movie);
    // A plain DefineMorphShape needs version 3; setting UseDefineMorphShape2 raises this to 8.
    EXPECT_EQ(morph->MinVersion(), 3);
    // Header (46, 52 bytes); id 1; start bounds (-10, 210, -10, 210) in 9-bit fields; end bounds
    // (-10, 410, -10, 410) in 10-bit fields; offset 23 to the end edges; one solid fill, red to blue
    // (RGBA); no line styles; 1 fill bit, 0 line bits; a style change setting fill style 0 to 1
    // (fill style 1 to 0, no move); four 9-bit edges of 200 twips; the end record. End edges:
    // an empty bits byte, four 10-bit edges of 400 twips, the end record.
    const Bytes expected = {0xB4, 0x0B, 0x01, 0x00, 0x4F, 0xD9, 0xA5, 0xF6, 0x69, 0x00, 0x57, 0xEC, 0xCD, 0x7E,
                            0xCC, 0xD0, 0x17, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00,
                            0xFF, 0xFF, 0x00, 0x10, 0x1A, 0xDC, 0x64, 0x6E, 0xB2, 0x37, 0x27, 0x1B, 0xB3, 0x80,
                            0x00, 0x00, 0xE0, 0x64, 0x38, 0x59, 0x0E, 0x09, 0xC3, 0x86, 0x70, 0x00};
    // The record is compared byte for byte, so any change to field bit widths, offsets or record
    // order fails here.
    EXPECT_EQ(Written(*morph), expected);
    // Writing again gives the same record.
    EXPECT_EQ(Written(*morph), expected);
}

TEST(FlashMorphShape, StartAndEndPathsOfDifferentShapesReadBackAsPairs) {
    // A square that becomes a wider, curved figure: the caller draws both with the same sequence
    // of records, and the written tag keeps the pairs edge for edge.
    PixelMovie movie;
    TFlashMorphShape* morph = movie.AddMorphShape();
    TFlashEdges& start = morph->GetStartEdges();
    start.MoveTo(0, 0);
    start.LineTo(10, 0);
    start.LineTo(10, 10);
    start.LineTo(0, 10);
    start.LineTo(0, 0);
    TFlashEdges& end = morph->GetEndEdges();
    end.MoveTo(5, 5);
    // One end edge is a curve while all start edges are straight, yet both paths still hold four
    // edges.
    end.LineTo(40, 5);
    end.CurveTo(50, 20, 40, 30);
    end.LineTo(5, 30);
    end.LineTo(5, 5);
    morph->SetStartBounds(0, 0, 10, 10);
    morph->SetEndBounds(5, 5, 50, 30);
    morph->SetSolidFill(kRed, kBlue);
    morph->SetLineStyle(1, 3, kBlack, kWhite);

    const auto tag = ReadMorphTag(Written(*morph));
    EXPECT_EQ(tag->CharacterID, morph->GetCharacterID());
    // Pixel bounds scale by 20 and then grow by 10 twips: start 0..10 becomes -10..210; end x
    // 5..50 becomes 90..1010 and y 5..30 becomes 90..610.
    EXPECT_EQ(tag->StartBounds.GetRect(), Rect(-10, -10, 210, 210));
    EXPECT_EQ(tag->EndBounds.GetRect(), Rect(90, 90, 1010, 610));
    const int startEdges = CountKind(tag->StartEdges, srStraightEdge) + CountKind(tag->StartEdges, srCurvedEdge);
    const int endEdges = CountKind(tag->EndEdges, srStraightEdge) + CountKind(tag->EndEdges, srCurvedEdge);
    EXPECT_EQ(startEdges, 4);
    EXPECT_EQ(endEdges, 4);
    EXPECT_EQ(CountKind(tag->EndEdges, srCurvedEdge), 1);
    ASSERT_EQ(tag->MorphLineStyles.Count(), 1);
    // Widths of 1 and 3 pixels are stored as 20 and 60 twips.
    EXPECT_EQ(tag->MorphLineStyles[0]->StartWidth, 20);
    EXPECT_EQ(tag->MorphLineStyles[0]->EndWidth, 60);
    EXPECT_EQ(tag->MorphLineStyles[0]->EndColor.GetRGBA(), kWhite);
    // The first start record selects the styles; the end path only moves.
    ASSERT_EQ(tag->StartEdges[0]->RecordKind, srStyleChange);
    const auto* change = static_cast<const TSWFStyleChangeRecord*>(tag->StartEdges[0]);
    EXPECT_EQ(change->FillStyle0, 1);
    EXPECT_EQ(change->LineStyle, 1);
    ASSERT_EQ(tag->EndEdges[0]->RecordKind, srStyleChange);
    const auto* move = static_cast<const TSWFStyleChangeRecord*>(tag->EndEdges[0]);
    EXPECT_TRUE(move->StateMoveTo);
    // The end path's move to (5, 5) pixels becomes a delta of 100 twips on each axis.
    EXPECT_EQ(move->DeltaX, 100);
    EXPECT_EQ(move->DeltaY, 100);
}

TEST(FlashMorphShape, DefineMorphShape2Option) {
    PixelMovie movie;
    TFlashMorphShape* morph = SquareMorph(movie);
    morph->SetLineStyle(1, 2, kBlack, kWhite);
    morph->UseDefineMorphShape2 = 1;
    // A DefineMorphShape2 tag is only read by players of version 8 on.
    EXPECT_EQ(morph->MinVersion(), 8);
    const Bytes record = Written(*morph);
    // The tag header is a little-endian 16-bit word whose low 6 bits hold the length, so shifting
    // right by 6 leaves the tag code.
    EXPECT_EQ((record[0] | record[1] << 8) >> 6, 84);
    const auto tag = ReadMorphTag(record);
    auto* tag2 = dynamic_cast<TSWFDefineMorphShape2*>(tag.get());
    ASSERT_TRUE(tag2);
    // The edge bounds match the grown start and end bounds.
    EXPECT_EQ(tag2->StartEdgeBounds.GetRect(), Rect(-10, -10, 210, 210));
    EXPECT_EQ(tag2->EndEdgeBounds.GetRect(), Rect(-10, -10, 410, 410));
    ASSERT_EQ(tag2->MorphLineStyles.Count(), 1);
    EXPECT_TRUE(dynamic_cast<TSWFMorphLineStyle2*>(tag2->MorphLineStyles[0]));
    // An end width of 2 pixels is 40 twips.
    EXPECT_EQ(tag2->MorphLineStyles[0]->EndWidth, 40);
    // The morph's own tag keeps its plain line style.
    EXPECT_FALSE(dynamic_cast<TSWFMorphLineStyle2*>(morph->GetMorphTag().MorphLineStyles[0]));
}

// ---------------------------------------------------------------------------------------------
// Bounds and style indices

TEST(FlashMorphShape, BoundsAreScaledAndGrownByTenTwips) {
    PixelMovie pixels;
    TwipsMovie twips;
    TFlashMorphShape* p = pixels.AddMorphShape();
    TFlashMorphShape* t = twips.AddMorphShape();
    p->SetStartBounds(0, 0, 10, 10);
    // (-5, 2)-(20, 4) pixels is (-100, 40)-(400, 80) twips; the 10-twip margin makes it (-110,
    // 30)-(410, 90).
    p->SetEndBounds(-5, 2, 20, 4);
    t->SetStartBounds(0, 0, 10, 10);
    EXPECT_EQ(p->GetMorphTag().StartBounds.GetRect(), Rect(-10, -10, 210, 210));
    EXPECT_EQ(p->GetMorphTag().EndBounds.GetRect(), Rect(-110, 30, 410, 90));
    // The twips movie does not scale, so 0..10 only gains the margin.
    EXPECT_EQ(t->GetMorphTag().StartBounds.GetRect(), Rect(-10, -10, 20, 20));
    // Sizes are taken from the grown bounds: 210 - (-10) = 220, 410 - (-110) = 520, 90 - 30 = 60.
    EXPECT_EQ(p->GetStartWidth(), 220);
    EXPECT_EQ(p->GetStartHeight(), 220);
    EXPECT_EQ(p->GetEndWidth(), 520);
    EXPECT_EQ(p->GetEndHeight(), 60);
}

TEST(FlashMorphShape, StyleIndicesAddressTheFirstThenTheLastStyleChange) {
    PixelMovie movie;
    TFlashMorphShape* morph = movie.AddMorphShape();
    TFlashEdges& start = morph->GetStartEdges();
    start.MoveTo(0, 0);
    start.MakeRectangle(10, 10);
    start.MoveTo(20, 20);
    start.MakeRectangle(5, 5);
    const TObjectList<TSWFShapeRecord>& records = morph->GetMorphTag().StartEdges;
    // Record 0 is the style change from the first MoveTo; records 1 to 4 are the first rectangle's
    // edges; record 5 is the style change from the second MoveTo.
    auto* first = static_cast<TSWFStyleChangeRecord*>(records[0]);
    auto* second = static_cast<TSWFStyleChangeRecord*>(records[5]);
    ASSERT_EQ(second->RecordKind, srStyleChange);

    // The first fill style sets fill style 0 (not 1) of the first record.
    morph->SetSolidFill(kRed, kBlue);
    EXPECT_TRUE(first->StateFillStyle0);
    EXPECT_EQ(first->FillStyle0, 1);
    EXPECT_EQ(first->FillStyle1, 0);
    EXPECT_EQ(morph->FillStyleIndex(), 1);
    // A second one goes to the last style change.
    morph->SetSolidFill(kBlue, kRed);
    // The first record keeps index 1; the second fill, numbered 2, goes only to the last style
    // change.
    EXPECT_EQ(first->FillStyle0, 1);
    EXPECT_TRUE(second->StateFillStyle0);
    EXPECT_EQ(second->FillStyle0, 2);
    morph->SetLineStyle(1, 1, kBlack, kBlack);
    EXPECT_TRUE(second->StateLineStyle);
    EXPECT_EQ(second->LineStyle, 1);
    EXPECT_EQ(morph->LineStyleIndex(), 1);

    // Without a style change in the start path the index stays 0.
    TFlashMorphShape* empty = movie.AddMorphShape();
    // Clearing the start edges leaves no style change record for the fill to be attached to.
    empty->GetMorphTag().StartEdges.Clear();
    empty->SetSolidFill(kRed, kRed);
    EXPECT_EQ(empty->FillStyleIndex(), 0);
}

// ---------------------------------------------------------------------------------------------
// Fills

TEST(FlashMorphShape, GradientMatricesComeFromEachStatesBounds) {
    PixelMovie movie;
    TFlashMorphShape* morph = movie.AddMorphShape();
    morph->SetStartBounds(0, 0, 10, 10);   // 220 twips square from -10
    morph->SetEndBounds(0, 0, 20, 20);     // 420 twips square from -10

    TSWFMorphGradientFill* linear = morph->SetLinearGradient2(kRed, kBlue, kBlue, kRed, 0, 90);
    EXPECT_EQ(linear->FillStyleType, fillLinearGradient);
    EXPECT_EQ(linear->Count, 2);
    // 220 / 32768 and 420 / 32768 in 16.16 are 440 and 840.
    EXPECT_EQ(linear->StartMatrix.ScaleX, 440);
    EXPECT_EQ(linear->StartMatrix.ScaleY, 440);
    EXPECT_EQ(linear->StartMatrix.SkewX, 0);
    // The centre of the 220-twip square that starts at -10 is -10 + 110 = 100; for the 420-twip
    // end square it is -10 + 210 = 200.
    EXPECT_EQ(linear->StartMatrix.TranslateX, 100);
    EXPECT_EQ(linear->StartMatrix.TranslateY, 100);
    // Turned by 90 degrees: the scale is gone into the skew.
    EXPECT_EQ(linear->EndMatrix.ScaleX, 0);
    EXPECT_EQ(linear->EndMatrix.SkewX, 840);
    EXPECT_EQ(linear->EndMatrix.SkewY, -840);
    EXPECT_EQ(linear->EndMatrix.TranslateX, 200);
    EXPECT_EQ(linear->EndMatrix.TranslateY, 200);
    // Gradient records are numbered from 1. With two colours, the first sits at ratio 0 and the
    // last at 255.
    EXPECT_EQ(linear->GetGradientRecord(1), (TSWFMorphGradientRec{kRed, kBlue, 0, 0}));
    EXPECT_EQ(linear->GetGradientRecord(2), (TSWFMorphGradientRec{kBlue, kRed, 255, 255}));

    // The arguments are start colours, end colours, then the start centre (50, 50) and end centre
    // (25, 75) as percentages of each state's bounds.
    const TSWFMorphGradientFill* radial = morph->SetRadialGradient2(kRed, kBlue, kBlue, kRed, 50, 50, 25, 75);
    EXPECT_EQ(radial->FillStyleType, fillRadialGradient);
    EXPECT_EQ(radial->StartMatrix.ScaleX, 440);
    // Round(220 / 100 * 50) - 10 = 100.
    EXPECT_EQ(radial->StartMatrix.TranslateX, 100);
    EXPECT_EQ(radial->StartMatrix.TranslateY, 100);
    EXPECT_EQ(radial->EndMatrix.ScaleY, 840);
    EXPECT_EQ(radial->EndMatrix.TranslateX, 95);    // Round(420 / 100 * 25) - 10
    EXPECT_EQ(radial->EndMatrix.TranslateY, 305);   // Round(420 / 100 * 75) - 10
    // Two fills were added, so the second one's index, 2, is the current one.
    EXPECT_EQ(morph->FillStyleIndex(), 2);
}

TEST(FlashMorphShape, GradientColourCountsStayWithinTheRecords) {
    std::vector<TSWFRGBARec> ten;
    // Ten colours whose red channel runs 0..9, so a read-back colour shows which input it came
    // from.
    for (int i = 0; i < 10; ++i) ten.push_back(MakeSWFRGBA(uint8_t(i), 0, 0, 255));
    PixelMovie movie;
    TFlashMorphShape* morph = movie.AddMorphShape();
    morph->SetStartBounds(0, 0, 10, 10);
    morph->SetEndBounds(0, 0, 10, 10);
    // Both kinds keep eight records, spread over the whole ratio range.
    for (TSWFMorphGradientFill* fill :
         {morph->SetLinearGradient(ten, ten, 0, 0), morph->SetRadialGradient(ten, ten, 50, 50, 50, 50)}) {
        // Only the first eight colours are kept. Their ratios run from 0 at record 1 to 255 at
        // record 8.
        EXPECT_EQ(fill->Count, 8);
        EXPECT_EQ(fill->GetStartRatio(8), 255);
        EXPECT_EQ(fill->GetEndRatio(4), 109);   // Round(3 / 7 * 255)
    }
    // One colour stands at ratio 0; a missing end colour is an error, not a read past the list.
    EXPECT_EQ(morph->SetLinearGradient({kRed}, {kBlue}, 0, 0)->GetStartRatio(1), 0);
    const int fills = morph->GetMorphTag().MorphFillStyles.Count();
    // The mismatched lists throw before anything is appended: the fill count is unchanged
    // afterwards.
    EXPECT_THROW(morph->SetRadialGradient({kRed, kBlue}, {kRed}, 50, 50, 50, 50), EListError);
    EXPECT_EQ(morph->GetMorphTag().MorphFillStyles.Count(), fills);
    // The record written for the eight-colour gradients reads back whole.
    morph->GetStartEdges().MakeRectangle(10, 10);
    morph->GetEndEdges().MakeRectangle(10, 10);
    const auto tag = ReadMorphTag(Written(*morph));
    ASSERT_EQ(tag->MorphFillStyles.Count(), fills);
    // Fills are the linear (index 0), the radial (index 1) and the one-colour linear (index 2).
    // Record 8 of the radial fill holds ten[7], the last of the first eight colours.
    EXPECT_EQ(static_cast<TSWFMorphGradientFill*>(tag->MorphFillStyles[1])->GetEndColor(8).GetRGBA(), ten[7]);
}

TEST(FlashMorphShape, BitmapFillMatricesOfEveryMode) {
    struct Case {
        uint8_t mode;
        uint8_t type;
        // 16.16 fixed point, so 65536 is a scale of 1.
        int32_t startScale, endScale;   // 16.16
        int32_t startTranslate, endTranslate;
    };
    // Bounds: start (-10, -10)-(210, 110), end (90, 90)-(410, 410); image 10 x 10 pixels.
    // Fitted: 220 / 10 + 15/4096 = 22 * 65536 + 240; 320 / 10 + 15/4096 = 32 * 65536 + 240.
    // Clip and tile: the scales times 20 (start 1 and 0.5, end 2).
    const Case cases[] = {
        {TFlashMorphShape::ifClip, fillClipBitmap, 20 * 65536, 40 * 65536, -15, 85},
        {TFlashMorphShape::ifFit, fillClipBitmap, 22 * 65536 + 240, 32 * 65536 + 240, -15, 85},
        {TFlashMorphShape::ifTile, fillTileBitmap, 20 * 65536, 40 * 65536, -15, 85},
        {7, fillClipBitmap, 0, 0, 0, 0},
    };
    // The correction holds whatever the version, even where shapes drop it.
    for (uint8_t version : {6, 8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Format("version %d mode %d", int(version), int(c.mode)));
            PixelMovie movie;
            movie.SetVersion(version);
            TFlashIDObject* image = movie.AddObject(std::make_unique<TTestCharacter>(), true);
            TFlashMorphShape* morph = movie.AddMorphShape();
            // Start pixels (0, 0)-(10, 5) grow to (-10, -10)-(210, 110) twips; end (5, 5)-(20, 20)
            // grow to (90, 90)-(410, 410).
            morph->SetStartBounds(0, 0, 10, 5);
            morph->SetEndBounds(5, 5, 20, 20);
            // Image 10 x 10 pixels, then the mode, start scale (1, 0.5) and end scale (2, 2).
            const TSWFMorphImageFill* fill = morph->SetImageFill(*image, 10, 10, c.mode, 1, 0.5f, 2, 2);
            EXPECT_EQ(fill->FillStyleType, c.type);
            EXPECT_EQ(fill->BitmapId, image->GetCharacterID());
            EXPECT_EQ(fill->StartMatrix.ScaleX, c.startScale);
            EXPECT_EQ(fill->StartMatrix.TranslateX, c.startTranslate);
            EXPECT_EQ(fill->StartMatrix.TranslateY, c.startTranslate);
            EXPECT_EQ(fill->EndMatrix.ScaleX, c.endScale);
            EXPECT_EQ(fill->EndMatrix.ScaleY, c.endScale);
            EXPECT_EQ(fill->EndMatrix.TranslateX, c.endTranslate);
            if (c.mode == TFlashMorphShape::ifClip) {
                // A start Y scale of 0.5 times 20 twips per pixel gives 10.
                EXPECT_EQ(fill->StartMatrix.ScaleY, 10 * 65536);
            }
            if (c.mode == TFlashMorphShape::ifFit) {
                // The start height of 120 twips over 10 pixels gives 12, plus the same 240 added
                // to the fitted X scale.
                EXPECT_EQ(fill->StartMatrix.ScaleY, 12 * 65536 + 240);
            }
            // Each morph here holds one fill, so its index is 1.
            EXPECT_EQ(morph->FillStyleIndex(), 1);
        }
    }
}

TEST(FlashMorphShape, TheImageIsMovedInFrontOfTheMorph) {
    PixelMovie movie;
    TFlashMorphShape* morph = SquareMorph(movie);
    // Before the fill is set, the order is morph, then this character, then the image.
    TFlashIDObject* before = movie.AddObject(std::make_unique<TTestCharacter>(), true);
    TFlashImage* image = movie.AddImage();
    TMemoryStream data;
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    data.WriteBuffer(jpeg, sizeof(jpeg));
    image->LoadDataFromStream(data, true, 10, 10);
    // This overload takes no image size and uses the image's own 10 x 10 size, so it gives the
    // fitted scale checked next.
    const TSWFMorphImageFill* fill = morph->SetImageFill(*image, TFlashMorphShape::ifFit, 1, 1, 1, 1);
    // The image's own size gives the fitted scale.
    EXPECT_EQ(fill->StartMatrix.ScaleX, 22 * 65536 + 240);
    const TObjectList<TBasedSWFObject>& objects = movie.GetObjectList();
    // The image was moved to just before the morph that uses it, pushing the morph and the other
    // character back by one.
    EXPECT_EQ(objects.IndexOf(image), 0);
    EXPECT_EQ(objects.IndexOf(morph), 1);
    EXPECT_EQ(objects.IndexOf(before), 2);

    // An image already in front stays where it is.
    TFlashMorphShape* later = movie.AddMorphShape();
    // This morph sits at index 3, after the image, so the image is not moved.
    later->SetImageFill(*image, TFlashMorphShape::ifClip, 1, 1, 1, 1);
    EXPECT_EQ(objects.IndexOf(image), 0);
    EXPECT_EQ(objects.IndexOf(later), 3);

    // The movie writes the bitmap before the morph.
    movie.MakeData();
    const Bytes body = movietest::BodyOf(movie);
    Bytes codes;
    // Walks the movie body tag by tag: the low 6 bits of each header give the length, and 63 means
    // a 32-bit length follows. Each tag's code is recorded in order.
    for (size_t at = 0; at + 2 <= body.size();) {
        const uint16_t header = uint16_t(body[at] | body[at + 1] << 8);
        uint32_t size = header & 63;
        at += 2;
        if (size == 63) {
            size = uint32_t(body[at] | body[at + 1] << 8 | body[at + 2] << 16 | uint32_t(body[at + 3]) << 24);
            at += 4;
        }
        codes.push_back(uint8_t(header >> 6));
        at += size;
    }
    ASSERT_GE(codes.size(), 2u);
    // Tag code 46 is the morph, so it must come second, after the image's tag.
    EXPECT_NE(codes[0], 46);
    EXPECT_EQ(codes[1], 46);
}

// ---------------------------------------------------------------------------------------------
// The movie, copies and the XML form

TEST(FlashMorphShape, MovieGivesIdsAndKeepsTheMorphList) {
    PixelMovie movie;
    movie.AddObject(std::make_unique<TTestCharacter>(), true);
    TFlashMorphShape* morph = movie.AddMorphShape();
    // The test character took id 1, so the morph gets 2, and its tag's CharacterID matches.
    EXPECT_EQ(morph->GetCharacterID(), 2);
    EXPECT_EQ(morph->GetMorphTag().CharacterID, 2);
    EXPECT_EQ(morph->Owner(), &movie);
    EXPECT_EQ(movie.GetMorphShapeList().Last(), morph);
    // The paths draw in the movie's units.
    morph->GetStartEdges().MoveTo(1, 2);
    // One pixel is 20 twips.
    EXPECT_EQ(morph->GetStartEdges().PenX(), 20);
    morph->GetEndEdges().MoveTo(1, 2);
    EXPECT_EQ(morph->GetEndEdges().PenY(), 40);

    // A morph made outside the movie takes its units on joining it.
    auto own = std::make_unique<TFlashMorphShape>();
    // The movie gives the morph id 3 and its pixel units, so 2 pixels becomes 40 twips.
    TFlashMorphShape* given = movie.AddMorphShape(std::move(own));
    EXPECT_EQ(given->GetCharacterID(), 3);
    given->GetEndEdges().MoveTo(2, 0);
    EXPECT_EQ(given->GetEndEdges().PenX(), 40);
    EXPECT_EQ(movie.GetMorphShapeList().Count(), 2);
}

TEST(FlashMorphShape, AssignCopiesIndicesAndTheTag) {
    PixelMovie movie;
    TFlashMorphShape* source = SquareMorph(movie);
    source->SetLineStyle(1, 2, kBlack, kWhite);
    TFlashMorphShape* copy = movie.AddMorphShape();
    copy->Assign(*source);
    // Assign copies the character id as well, so the copy has the same id as the source.
    EXPECT_EQ(copy->GetCharacterID(), source->GetCharacterID());
    EXPECT_EQ(copy->GetMorphTag().MorphFillStyles.Count(), 1);
    EXPECT_EQ(copy->GetMorphTag().MorphLineStyles.Count(), 1);
    EXPECT_EQ(copy->GetMorphTag().EndBounds.GetRect(), Rect(-10, -10, 410, 410));
    EXPECT_EQ(copy->FillStyleIndex(), 1);
    EXPECT_EQ(copy->LineStyleIndex(), 1);
    // The copy writes the source's paths and styles.
    const auto tag = ReadMorphTag(Written(*copy));
    EXPECT_EQ(CountKind(tag->StartEdges, srStraightEdge), 4);
    EXPECT_EQ(CountKind(tag->EndEdges, srStraightEdge), 4);
    // Fill 0 is the solid fill; its end colour is blue.
    EXPECT_EQ(static_cast<TSWFMorphColorFill*>(tag->MorphFillStyles[0])->EndColor.GetRGBA(), kBlue);
}

TEST(FlashMorphShape, ReadsItsXMLForm) {
    PixelMovie movie;
    TFlashImage* image = movie.AddImage();
    TMemoryStream data;
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    data.WriteBuffer(jpeg, sizeof(jpeg));
    image->LoadDataFromStream(data, true, 10, 10);
    TFlashMorphShape* morph = movie.AddMorphShape();
    TXMLDocument doc;
    doc.LoadFromXML(Format(
        "<MorphShape ID='7' Depth='3'>"
        "<StartShape><Rectangle XMin='0' YMin='0' XMax='10' YMax='10'/><End/></StartShape>"
        "<EndShape XMin='0' YMin='0' XMax='20' YMax='20'><Rectangle XMin='0' YMin='0' XMax='20' YMax='20'/>"
        "<End/></EndShape>"
        "<SolidColor StartColor='#FF0000' EndColor='#0000FF'/>"
        "<LineStyle StartWidth='1' EndWidth='2' StartColor='#000000' EndColor='#FFFFFF'/>"
        "<RadialGradient><StartShape XCenter='10'><C Color='#FF0000'/><C Ratio='9' Color='#00FF00'/>"
        "<C Color='#0000FF'/></StartShape>"
        "<EndShape><C Color='#0000FF'/><C Color='#00FF00'/><C Color='#FF0000'/></EndShape></RadialGradient>"
        "<linearGradient><StartShape Angle='0'/><EndShape Angle='90'/></linearGradient>"
        "<ImageFill Type='Tile' ID='%d' StartScaleX='2' EndScaleY='3'/>"
        "</MorphShape>",
        int(image->GetCharacterID())));
    TXMLReadWriteSettings settings;
    // StartShape has no bound attributes, so its bounds come from the path; EndShape gives its
    // bounds as attributes.
    morph->ReadFromXML(doc.DocumentElement(), settings);

    EXPECT_EQ(morph->GetCharacterID(), 7);
    TSWFDefineMorphShape& tag = morph->GetMorphTag();
    EXPECT_EQ(tag.CharacterID, 7);
    EXPECT_EQ(tag.StartBounds.GetRect(), Rect(-10, -10, 210, 210));   // from the path
    EXPECT_EQ(tag.EndBounds.GetRect(), Rect(-10, -10, 410, 410));     // from the attributes
    ASSERT_EQ(tag.MorphFillStyles.Count(), 4);
    const auto* solid = static_cast<TSWFMorphColorFill*>(tag.MorphFillStyles[0]);
    EXPECT_EQ(solid->EndColor.GetRGBA(), kBlue);
    ASSERT_EQ(tag.MorphLineStyles.Count(), 1);
    EXPECT_EQ(tag.MorphLineStyles[0]->StartWidth, 20);
    // Widths of 1 and 2 pixels are 20 and 40 twips.
    EXPECT_EQ(tag.MorphLineStyles[0]->EndWidth, 40);

    auto* radial = static_cast<TSWFMorphGradientFill*>(tag.MorphFillStyles[1]);
    EXPECT_EQ(radial->FillStyleType, fillRadialGradient);
    EXPECT_EQ(radial->Count, 3);
    // An explicit Ratio is kept, and the last colour defaults to 255. The end colours have no
    // ratios, so they spread evenly at 0, 128 and 255.
    EXPECT_EQ(radial->GetStartRatio(2), 9);
    EXPECT_EQ(radial->GetStartRatio(3), 255);
    EXPECT_EQ(radial->GetEndRatio(2), 128);   // Round(1 / 2 * 255), to even
    EXPECT_EQ(radial->GetStartColor(2).GetRGBA(), MakeSWFRGBA(0, 0xFF, 0, 0xFF));
    EXPECT_EQ(radial->GetEndColor(3).GetRGBA(), kRed);
    EXPECT_EQ(radial->StartMatrix.TranslateX, 12);   // Round(220 / 100 * 10) - 10
    // Without XCenter or YCenter the centre is 50%: Round(220 / 100 * 50) - 10 = 100, and for the
    // end square Round(420 / 100 * 50) - 10 = 200.
    EXPECT_EQ(radial->StartMatrix.TranslateY, 100);
    EXPECT_EQ(radial->EndMatrix.TranslateX, 200);

    auto* linear = static_cast<TSWFMorphGradientFill*>(tag.MorphFillStyles[2]);
    EXPECT_EQ(linear->FillStyleType, fillLinearGradient);
    // A linear gradient with no colours gets a single black-to-white record at ratio 0.
    EXPECT_EQ(linear->GetGradientRecord(1), (TSWFMorphGradientRec{kBlack, kWhite, 0, 0}));
    // Angle 0 keeps the plain scale (440), and angle 90 moves the end scale into the skew (840),
    // as in the gradient test.
    EXPECT_EQ(linear->StartMatrix.ScaleX, 440);
    EXPECT_EQ(linear->EndMatrix.SkewX, 840);

    const auto* bitmap = static_cast<TSWFMorphImageFill*>(tag.MorphFillStyles[3]);
    EXPECT_EQ(bitmap->FillStyleType, fillTileBitmap);
    EXPECT_EQ(bitmap->BitmapId, image->GetCharacterID());
    // StartScaleX 2 gives 40 twips per pixel; StartScaleY defaults to 1, which gives 20; EndScaleY
    // 3 gives 60.
    EXPECT_EQ(bitmap->StartMatrix.ScaleX, 40 * 65536);
    EXPECT_EQ(bitmap->StartMatrix.ScaleY, 20 * 65536);
    EXPECT_EQ(bitmap->EndMatrix.ScaleY, 60 * 65536);
    // Four fills were read, so the current index is 4.
    EXPECT_EQ(morph->FillStyleIndex(), 4);

    // The Depth attribute placed the morph.
    EXPECT_EQ(movie.MaxDepth(), 3);
}

TEST(FlashMorphShape, AnImageFillWithoutItsImageIsAnError) {
    PixelMovie movie;
    TFlashMorphShape* morph = movie.AddMorphShape();
    TXMLDocument doc;
    doc.LoadFromXML("<MorphShape><ImageFill ID='40'/></MorphShape>");
    TXMLReadWriteSettings settings;
    // ID 40 names no image in the movie, so reading throws and no fill style is added.
    EXPECT_THROW(morph->ReadFromXML(doc.DocumentElement(), settings), Exception);
    EXPECT_EQ(morph->GetMorphTag().MorphFillStyles.Count(), 0);
}

}  // namespace
