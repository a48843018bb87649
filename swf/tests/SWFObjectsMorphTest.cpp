/*
 * Tests for the morph-shape tags TSWFDefineMorphShape and TSWFDefineMorphShape2. MorphRows builds
 * tag objects in code together with their exact body bytes, and the tests write each object, read
 * each body back, copy with Assign and go through XML. The objects have no equality test, so the
 * Describe overloads turn a tag, its fill and line styles, matrices, bounds and edge records into
 * text, and two objects count as equal when their texts match. Further tests pin single rules of
 * the writer and reader: dropped style indices, the stroke flag byte, the fill count escape, focal
 * point clamping, style limits and malformed input.
 */
#include "swf/SWFObjectsMorph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/SWFStrings.h"
#include "swf/tests/SWFTestSupport.h"
#include "xml/XMLDoc.h"

namespace {

using namespace swftest;

std::string Describe(const TSWFMatrix& m) {
    // All six numbers are printed even when HasScale or HasSkew is off, so stray values in unused
    // fields also make two texts differ.
    return Format("[%d %d %d %d %d %d %d %d]", int(m.HasScale), int(m.HasSkew), m.ScaleX, m.ScaleY, m.SkewX, m.SkewY,
                  m.TranslateX, m.TranslateY);
}

std::string Describe(const TSWFRect& r) { return Format("(%d %d %d %d)", r.XMin(), r.YMin(), r.XMax(), r.YMax()); }

// Each matching cast appends its part. A fill whose class matches none of them is shown by its
// type byte alone.
std::string Describe(TSWFMorphFillStyle& fill) {
    std::string s = Format("fill %.2X", int(fill.FillStyleType));
    if (auto* color = dynamic_cast<TSWFMorphColorFill*>(&fill))
        s += Format(" %.8X>%.8X", color->StartColor.GetRGBA(), color->EndColor.GetRGBA());
    if (auto* image = dynamic_cast<TSWFMorphImageFill*>(&fill))
        s += Format(" bitmap %d ", int(image->BitmapId)) + Describe(image->StartMatrix) + Describe(image->EndMatrix);
    if (auto* g = dynamic_cast<TSWFMorphGradientFill*>(&fill)) {
        s += " " + Describe(g->StartMatrix) + Describe(g->EndMatrix) +
             Format(" spread %d interp %d count %d:", int(g->SpreadMode), int(g->InterpolationMode), int(g->Count));
        // Gradient records are addressed from 1 to Count, the same indexing the rows use with
        // SetStartRatio and GetStartColor.
        for (int i = 1; i <= g->Count; ++i) {
            const TSWFMorphGradientRec r = g->GetGradientRecord(i);
            s += Format(" %d/%.8X>%d/%.8X", int(r.StartRatio), r.StartColor, int(r.EndRatio), r.EndColor);
        }
    }
    if (auto* focal = dynamic_cast<TSWFMorphFocalGradientFill*>(&fill))
        s += Format(" focal %d>%d", int(focal->StartFocalPoint), int(focal->EndFocalPoint));
    return s;
}

std::string Describe(TSWFMorphLineStyle& line) {
    std::string s = Format("line %d>%d %.8X>%.8X", int(line.StartWidth), int(line.EndWidth),
                           line.StartColor.GetRGBA(), line.EndColor.GetRGBA());
    if (auto* l2 = dynamic_cast<TSWFMorphLineStyle2*>(&line)) {
        s += Format(" caps %d/%d join %d fill %d noclose %d noh %d nov %d hint %d", int(l2->StartCapStyle),
                    int(l2->EndCapStyle), int(l2->JoinStyle), int(l2->HasFillFlag), int(l2->NoClose),
                    int(l2->NoHScaleFlag), int(l2->NoVScaleFlag), int(l2->PixelHintingFlag));
        // The miter factor is compared only for join style 2; on other joins it is left out of the
        // text.
        if (l2->JoinStyle == 2) s += Format(" miter %g", double(l2->MiterLimitFactor));
        // The nested fill is described only when the flag is set and a fill object exists, so a
        // leftover fill behind a cleared flag does not count.
        if (l2->HasFillFlag && l2->FillStyle()) s += " {" + Describe(*l2->FillStyle()) + "}";
    }
    return s;
}

std::string Describe(const TObjectList<TSWFShapeRecord>& records) {
    std::string s;
    for (const TSWFShapeRecord* record : records) {
        switch (record->RecordKind) {
            case srEndShape: s += "end;"; break;
            case srStraightEdge: {
                const auto* e = static_cast<const TSWFStraightEdgeRecord*>(record);
                s += Format("line %d,%d;", e->DeltaX, e->DeltaY);
                break;
            }
            case srCurvedEdge: {
                const auto* c = static_cast<const TSWFCurvedEdgeRecord*>(record);
                s += Format("curve %d,%d %d,%d;", c->ControlDeltaX, c->ControlDeltaY, c->AnchorDeltaX, c->AnchorDeltaY);
                break;
            }
            // Any kind other than end, straight or curved is taken as a style change record.
            default: {
                const auto* c = static_cast<const TSWFStyleChangeRecord*>(record);
                s += "change";
                if (c->StateMoveTo) s += Format(" move %d,%d", c->DeltaX, c->DeltaY);
                if (c->StateFillStyle0) s += Format(" f0=%d", int(c->FillStyle0));
                if (c->StateFillStyle1) s += Format(" f1=%d", int(c->FillStyle1));
                if (c->StateLineStyle) s += Format(" l=%d", int(c->LineStyle));
                s += ";";
            }
        }
    }
    return s;
}

// Edge bounds and stroke flags are printed only for the second form, so comparing a first-form tag
// ignores them.
std::string Describe(TSWFDefineMorphShape& tag) {
    std::string s = Format("tag %d id %d ", int(tag.TagID), int(tag.CharacterID)) + Describe(tag.StartBounds) +
                     Describe(tag.EndBounds) + "\n";
    if (auto* tag2 = dynamic_cast<TSWFDefineMorphShape2*>(&tag))
        s += "edges " + Describe(tag2->StartEdgeBounds) + Describe(tag2->EndEdgeBounds) +
             Format(" nonscaling %d scaling %d\n", int(tag2->UsesNonScalingStrokes), int(tag2->UsesScalingStrokes));
    for (TSWFMorphFillStyle* f : tag.MorphFillStyles) s += Describe(*f) + "\n";
    for (TSWFMorphLineStyle* l : tag.MorphLineStyles) s += Describe(*l) + "\n";
    return s + "start " + Describe(tag.StartEdges) + "\nend " + Describe(tag.EndEdges);
}

void SetBounds(TSWFRect& r, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    // Goes through TRect, so the test sets bounds by their four corners rather than field by
    // field.
    r.SetRect(TRect{xmin, ymin, xmax, ymax});
}

template <typename T>
T* Add(TObjectList<TSWFShapeRecord>& list) {
    // The list takes ownership; the returned raw pointer lets the caller go on setting fields
    // while the list keeps the record alive.
    auto record = std::make_unique<T>();
    T* result = record.get();
    list.Add(std::move(record));
    return result;
}

struct MorphRow {
    const char* name;
    uint8_t minVersion;
    std::function<std::unique_ptr<TSWFDefineMorphShape>()> make;
    // The tag body without the record header, compared with WriteBody and fed to ReadWholeBody.
    Bytes body;
};

// The same rows drive the writer and the reader.
std::vector<MorphRow> MorphRows() {
    // The same rows drive the writer, the reader, Assign and the XML tests, so a byte list and its
    // builder must change together.
    return {
        {"empty DefineMorphShape", 3,
         [] {
             auto tag = std::make_unique<TSWFDefineMorphShape>();
             tag->CharacterID = 1;
             // Each edge list needs its end record here, because the reader produces one and
             // Describe would otherwise differ.
             Add<TSWFEndShapeRecord>(tag->StartEdges);
             Add<TSWFEndShapeRecord>(tag->EndEdges);
             return tag;
         },
         // id, two empty rects, offset 4, no styles, widths 0, end record, the 0 byte, end record
         Bytes{0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"DefineMorphShape with a colour fill and a line", 3,
         [] {
             auto tag = std::make_unique<TSWFDefineMorphShape>();
             tag->CharacterID = 2;
             SetBounds(tag->StartBounds, 0, 0, 20, 20);
             SetBounds(tag->EndBounds, 0, 0, 20, 20);
             auto fill = std::make_unique<TSWFMorphColorFill>();
             fill->StartColor.SetRGBA(MakeSWFRGBA(255, 0, 0, 255));
             fill->EndColor.SetRGBA(MakeSWFRGBA(0, 0, 255, 128));
             tag->MorphFillStyles.Add(std::move(fill));
             auto line = std::make_unique<TSWFMorphLineStyle>();
             line->StartWidth = 20;
             line->EndWidth = 40;
             line->StartColor.SetRGBA(MakeSWFRGBA(0, 255, 0, 255));
             line->EndColor.SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
             tag->MorphLineStyles.Add(std::move(line));
             auto* change = Add<TSWFStyleChangeRecord>(tag->StartEdges);
             // Index 1 refers to the single fill and the single line added above; with no styles
             // such indices are dropped, as StyleIndicesWithoutStylesAndEndEdgesOfTag46AreDropped
             // shows.
             change->SetFillStyle1(1);
             change->SetLineStyle(1);
             Add<TSWFStraightEdgeRecord>(tag->StartEdges)->DeltaX = 20;
             Add<TSWFEndShapeRecord>(tag->StartEdges);
             // The end edges hold the same straight edge with DeltaX 40 and no style change
             // record.
             Add<TSWFStraightEdgeRecord>(tag->EndEdges)->DeltaX = 40;
             Add<TSWFEndShapeRecord>(tag->EndEdges);
             return tag;
         },
         Bytes{0x02, 0x00, 0x30, 0x0A, 0x00, 0xA0, 0x30, 0x0A, 0x00, 0xA0, 0x1C, 0x00, 0x00, 0x00} +
             Bytes{0x01, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80} +                          // fills
             Bytes{0x01, 0x14, 0x00, 0x28, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF} +        // lines
             Bytes{0x11, 0x33, 0xD0, 0x50, 0x00} +   // widths; change f1=1 l=1, line 20,0, end
             Bytes{0x00, 0xD4, 0x50, 0x00}},         // 0 byte; line 40,0, end
        {"DefineMorphShape2 with a focal gradient and a filled line", 8,
         [] {
             auto tag = std::make_unique<TSWFDefineMorphShape2>();
             tag->CharacterID = 3;
             // Set by hand so that the object matches what the reader gets from the flag byte. The
             // writer works that byte out from the line styles, as StrokeFlagsFollowTheLineStyles
             // shows.
             tag->UsesNonScalingStrokes = true;
             auto fill = std::make_unique<TSWFMorphFocalGradientFill>();
             fill->SpreadMode = 1;
             fill->InterpolationMode = 1;
             fill->Count = 2;
             fill->SetStartRatio(1, 0);
             fill->GetStartColor(1).SetRGBA(MakeSWFRGBA(255, 0, 0, 255));
             fill->SetEndRatio(1, 0);
             fill->GetEndColor(1).SetRGBA(MakeSWFRGBA(0, 0, 255, 255));
             fill->SetStartRatio(2, 255);
             fill->GetStartColor(2).SetRGBA(MakeSWFRGBA(0, 255, 0, 255));
             fill->SetEndRatio(2, 255);
             fill->GetEndColor(2).SetRGBA(MakeSWFRGBA(0, 0, 0, 255));
             // Stored as 255 and -255, on the 255-per-unit scale checked in
             // FocalPointsAreClampedTo255PerUnit.
             fill->SetStartFocalPoint(1.0f);
             fill->SetEndFocalPoint(-1.0f);
             tag->MorphFillStyles.Add(std::move(fill));
             auto line = std::make_unique<TSWFMorphLineStyle2>();
             line->StartWidth = 20;
             line->EndWidth = 20;
             line->JoinStyle = 2;
             line->MiterLimitFactor = 3.0f;
             line->NoHScaleFlag = true;
             line->NoClose = true;
             line->EndCapStyle = 1;
             line->HasFillFlag = true;
             // The static cast relies on GetFillStyle(fillSolid) giving the line a colour fill;
             // its colours are then set through the returned pointer.
             auto* lineFill = static_cast<TSWFMorphColorFill*>(line->GetFillStyle(fillSolid));
             lineFill->StartColor.SetRGBA(MakeSWFRGBA(0x11, 0x22, 0x33, 0x44));
             lineFill->EndColor.SetRGBA(MakeSWFRGBA(0x55, 0x66, 0x77, 0x88));
             tag->MorphLineStyles.Add(std::move(line));
             Add<TSWFEndShapeRecord>(tag->StartEdges);
             Add<TSWFEndShapeRecord>(tag->EndEdges);
             return tag;
         },
         Bytes{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x31, 0x00, 0x00, 0x00} +   // bounds, flags, offset 49
             Bytes{0x01, 0x13, 0x00, 0x00, 0x52} +   // focal gradient, two matrices, spread 1 interp 1 count 2
             Bytes{0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF} +
             Bytes{0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF} + Bytes{0xFF, 0x00, 0x01, 0xFF} +
             Bytes{0x01, 0x14, 0x00, 0x14, 0x00, 0x2C, 0x05, 0x00, 0x03} +   // widths, join 2 + fill + noh, noclose cap 1, miter
             Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88} +
             Bytes{0x11, 0x00, 0x11, 0x00}},   // widths, end record; the start widths again, end record
    };
}

std::unique_ptr<TSWFDefineMorphShape> EmptyLike(const TSWFDefineMorphShape& tag) {
    // The empty target has the same class as the expected object, so Describe prints the same
    // parts for both, including the second form's edge bounds and stroke flags.
    if (tag.TagID == 84) return std::make_unique<TSWFDefineMorphShape2>();
    return std::make_unique<TSWFDefineMorphShape>();
}

TEST(SWFMorphShapeTest, WritesTheBodyOfEachRow) {
    for (const MorphRow& row : MorphRows()) {
        SCOPED_TRACE(row.name);
        auto tag = row.make();
        EXPECT_EQ(tag->MinVersion(), row.minVersion);
        // WriteBody leaves out the record header, matching the rows' body bytes.
        EXPECT_EQ(WriteBody(*tag), row.body);
    }
}

TEST(SWFMorphShapeTest, ReadsEachRowBackToTheObject) {
    for (const MorphRow& row : MorphRows()) {
        SCOPED_TRACE(row.name);
        auto expected = row.make();
        auto tag = EmptyLike(*expected);
        ReadWholeBody(*tag, row.body);
        // A mismatch shows as a text diff naming the field, which is easier to read than a byte
        // diff.
        EXPECT_EQ(Describe(*tag), Describe(*expected));
    }
}

TEST(SWFMorphShapeTest, StyleIndicesWithoutStylesAndEndEdgesOfTag46AreDropped) {
    TSWFDefineMorphShape tag;
    auto* change = Add<TSWFStyleChangeRecord>(tag.StartEdges);
    change->SetFillStyle0(1);
    change->SetLineStyle(1);
    // No end record in the list: the writer adds one.
    auto* endChange = Add<TSWFStyleChangeRecord>(tag.EndEdges);
    endChange->SetFillStyle1(1);
    const Bytes body = WriteBody(tag);
    // Both records lose all their state bits; as six 0 bits they would read as the end record, so
    // they are left out and each list is its end record alone.
    EXPECT_EQ(body, (Bytes{0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Writing changes the caller's records in place: the state bits stay cleared after WriteBody
    // returns.
    EXPECT_FALSE(change->StateFillStyle0 || change->StateLineStyle || endChange->StateFillStyle1);
}

TEST(SWFMorphShapeTest, StrokeFlagsFollowTheLineStyles) {
    TSWFDefineMorphShape2 tag;
    // Byte 6 is the flags byte, after the two-byte id and four one-byte empty rects, as in the
    // layout of the DefineMorphShape2 row. With no line styles it is 0.
    EXPECT_EQ(WriteBody(tag)[6], 0x00);
    auto nonScaling = std::make_unique<TSWFMorphLineStyle2>();
    nonScaling->NoVScaleFlag = true;
    tag.MorphLineStyles.Add(std::move(nonScaling));
    // One style with NoVScaleFlag gives 0x02. Adding a style without scale flags sets 0x01 as
    // well, giving 0x03, so each bit reflects whether any style of that kind exists.
    EXPECT_EQ(WriteBody(tag)[6], 0x02);
    tag.MorphLineStyles.Add(std::make_unique<TSWFMorphLineStyle2>());
    EXPECT_EQ(WriteBody(tag)[6], 0x03);
}

TEST(SWFMorphShapeTest, FillCountEscapeFrom255On) {
    for (int count : {254, 255}) {
        TSWFDefineMorphShape tag;
        for (int i = 0; i < count; ++i) tag.MorphFillStyles.Add(std::make_unique<TSWFMorphColorFill>());
        const Bytes body = WriteBody(tag);
        // The body starts with eight bytes: the two-byte id, two one-byte empty rects and the
        // four-byte offset, so the fill count field begins at byte 8.
        const Bytes countBytes(body.begin() + 8, body.begin() + 11);
        if (count == 254)
            EXPECT_EQ(countBytes, (Bytes{0xFE, 0x00, 0x00}));
        else
            EXPECT_EQ(countBytes, (Bytes{0xFF, 0xFF, 0x00}));
        TSWFDefineMorphShape back;
        ReadWholeBody(back, body);
        // Reading back recovers the same count on both sides of the escape.
        EXPECT_EQ(back.MorphFillStyles.Count(), count);
    }
}

TEST(SWFMorphShapeTest, FocalPointsAreClampedTo255PerUnit) {
    TSWFMorphFocalGradientFill fill;
    // Both values are out of range. They clamp to ±1, stored as ±255.
    fill.SetStartFocalPoint(2.0f);
    fill.SetEndFocalPoint(-2.0f);
    EXPECT_EQ(fill.StartFocalPoint, 255);
    EXPECT_EQ(fill.EndFocalPoint, -255);
    // 255 stored reads back as exactly 1.0.
    EXPECT_FLOAT_EQ(fill.GetStartFocalPoint(), 1.0f);
    fill.SetStartFocalPoint(0.5f);
    EXPECT_EQ(fill.StartFocalPoint, 128);   // 127.5 to the nearest even integer
    // A value that is no number (from an XML attribute, say) stands for the centre.
    fill.SetEndFocalPoint(std::nanf(""));
    EXPECT_EQ(fill.EndFocalPoint, 0);
}

TEST(SWFMorphShapeTest, MoreStylesThanRecordsCanAddressAreAWriteError) {
    TSWFDefineMorphShape tag;
    // The error is thrown from WriteBody itself, so no partial body is returned.
    for (int i = 0; i < 32768; ++i) tag.MorphFillStyles.Add(std::make_unique<TSWFMorphColorFill>());
    EXPECT_THROW(WriteBody(tag), EWriteError);
}

TEST(SWFMorphShapeTest, MalformedBodiesAreReadErrors) {
    // Eight bytes with no bounds bits set; each case appends the style and edge part that is
    // malformed.
    const Bytes head{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};   // id, bounds, offset
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"unknown fill type", head + Bytes{0x01, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"gradient of nine records", head + Bytes{0x01, 0x10, 0x00, 0x00, 0x09} + Bytes(90, 0) + Bytes{0, 0, 0, 0, 0}},
        {"more fill styles than bytes", head + Bytes{0xFF, 0xFF, 0x7F, 0x00, 0x00}},
        {"more line styles than bytes", head + Bytes{0x00, 0x40, 0x00, 0x00}},
        {"truncated colour", head + Bytes{0x01, 0x00, 0xFF, 0xFF}},
        {"no end record", head + Bytes{0x00, 0x00, 0x00, 0x3F}},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        TSWFDefineMorphShape tag;
        // Each case must fail with EReadError rather than any other exception or a partly filled
        // tag.
        EXPECT_THROW(ReadWholeBody(tag, body), EReadError);
    }
}

TEST(SWFMorphShapeTest, AssignCopiesAndTurnsLineStylesIntoTheSecondForm) {
    // Row 1 is the first-form tag with one colour fill and one plain line style.
    auto source = MorphRows()[1].make();
    TSWFDefineMorphShape copy;
    copy.Assign(*source);
    EXPECT_EQ(Describe(copy), Describe(*source));

    TSWFDefineMorphShape2 copy2;
    // Copying into the second form turns each plain line style into a TSWFMorphLineStyle2 that
    // keeps its widths and colours.
    copy2.Assign(*source);
    ASSERT_EQ(copy2.MorphLineStyles.Count(), 1);
    auto* style2 = dynamic_cast<TSWFMorphLineStyle2*>(copy2.MorphLineStyles[0]);
    ASSERT_NE(style2, nullptr);
    EXPECT_EQ(style2->StartWidth, 20);
    EXPECT_EQ(style2->EndColor.GetRGBA(), MakeSWFRGBA(0, 0, 0, 255));
    // The source has no edge bounds, so the copy takes its start bounds for them.
    EXPECT_EQ(Describe(copy2.StartEdgeBounds), Describe(source->StartBounds));

    // Row 2 is already second form, so all its fields, including the focal gradient and the filled
    // line, must copy unchanged.
    auto rich = MorphRows()[2].make();
    TSWFDefineMorphShape2 copy3;
    copy3.Assign(*rich);
    EXPECT_EQ(Describe(copy3), Describe(*rich));
}

// ---------------------------------------------------------------------------------------------
// XML form

TEST(SWFMorphShapeXMLTest, RowsRoundTrip) {
    for (const MorphRow& row : MorphRows()) {
        SCOPED_TRACE(row.name);
        auto source = row.make();
        auto target = EmptyLike(*source);
        XMLRoundTrip(*source, *target);
        // The XML form does not hold the stroke flags: the writer recomputes them.
        if (auto* target2 = dynamic_cast<TSWFDefineMorphShape2*>(target.get())) target2->UsesNonScalingStrokes = true;
        EXPECT_EQ(Describe(*target), Describe(*source));
    }
}

TEST(SWFMorphShapeXMLTest, EdgeBoundsKeepTheirOwnValues) {
    TSWFDefineMorphShape2 source;
    SetBounds(source.StartBounds, 0, 0, 100, 100);
    // The edge bounds differ from the shape bounds here, so a reader that copied one into the
    // other would fail the comparison.
    SetBounds(source.StartEdgeBounds, 10, 10, 90, 90);
    SetBounds(source.EndBounds, 0, 0, 200, 200);
    SetBounds(source.EndEdgeBounds, 20, 20, 180, 180);
    TSWFDefineMorphShape2 target;
    const std::string text = swftest::XMLOf(source);
    XMLRoundTrip(source, target);
    // The search pins the layout of StartShape: the bounds attributes first, then the
    // Edge-prefixed edge bounds on the same element.
    EXPECT_NE(text.find("<StartShape XMax=\"100\" YMax=\"100\" EdgeXMin=\"10\""), std::string::npos) << text;
    EXPECT_EQ(Describe(target), Describe(source));
}

TEST(SWFMorphShapeXMLTest, ReadingRules) {
    TXMLDocument doc;
    // The fill element's name is unknown, the first line style carries the second form's
    // attributes and the second only widths, and neither shape element holds edge records.
    doc.LoadFromXML(
        "<DefineMorphShape ID=\"7\"><FillStyles><Unknown StartColor=\"#FF0000\"/></FillStyles>"
        "<LineStyles><Anything StartWidth=\"1\" EndWidth=\"2\" StartCapStyle=\"0\" EndCapStyle=\"0\" JoinStyle=\"0\""
        " NoClose=\"false\" NoHScaleFlag=\"false\" NoVScaleFlag=\"false\" PixelHintingFlag=\"false\"/>"
        "<Style StartWidth=\"3\" EndWidth=\"4\"/></LineStyles><StartShape XMax=\"5\" YMax=\"6\"/><EndShape XMax=\"0\" YMax=\"0\"/></DefineMorphShape>");
    TSWFDefineMorphShape tag;
    TXMLReadWriteSettings settings;
    tag.ReadFromXML(doc.DocumentElement(), settings);
    EXPECT_EQ(tag.CharacterID, 7);
    ASSERT_EQ(tag.MorphFillStyles.Count(), 1);
    // An unknown fill element still becomes a solid fill.
    EXPECT_EQ(tag.MorphFillStyles[0]->FillStyleType, fillSolid);
    ASSERT_EQ(tag.MorphLineStyles.Count(), 2);
    // Even in a first-form tag, a line style with the second form's attributes is read as
    // TSWFMorphLineStyle2, while one with only widths stays plain.
    EXPECT_NE(dynamic_cast<TSWFMorphLineStyle2*>(tag.MorphLineStyles[0]), nullptr);
    EXPECT_EQ(dynamic_cast<TSWFMorphLineStyle2*>(tag.MorphLineStyles[1]), nullptr);
    EXPECT_EQ(tag.StartBounds.XMax(), 5);
    // Reading XML adds no end records: empty shape elements give empty edge lists.
    EXPECT_EQ(tag.StartEdges.Count(), 0);
    EXPECT_EQ(tag.EndEdges.Count(), 0);
}

}  // namespace
