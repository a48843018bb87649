/*
 * Tests the shape objects against exact bytes and through copies and the XML form: fill and line
 * styles, style arrays, shape records and the four DefineShape tags. Each section has one table of
 * rows; a row holds a builder of the expected object and its bytes, and drives both a write test
 * and a read test. Read results are compared through Describe, which flattens an object's fields
 * into text so that two objects match only if every described field matches. Writes go through
 * TBitsEngine over a TMemoryStream, and bit-packed output needs FlushBits before its bytes are
 * compared. Reads go through BodyStream.
 */
#include "swf/SWFObjectsShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "swf/SWFStrings.h"
#include "swf/tests/SWFTestSupport.h"

namespace {

using namespace swftest;

// ---------------------------------------------------------------------------------------------
// Text descriptions of the objects, so that a decoded object can be compared with the expected one
// field by field.

std::string Describe(const TSWFMatrix& m) {
    // Prints both flags and all six fields, so two matrices describe equally only if each of these
    // matches.
    return Format("[%d %d %d %d %d %d %d %d]", int(m.HasScale), int(m.HasSkew), m.ScaleX, m.ScaleY, m.SkewX, m.SkewY,
                  m.TranslateX, m.TranslateY);
}

std::string Describe(const TSWFFillStyle& fill) {
    // The casts are tried one after another, not as alternatives, so a style that matches several
    // of them gets each part in this order.
    std::string s = Format("fill %.2X", int(fill.FillType));
    if (const auto* color = dynamic_cast<const TSWFColorFill*>(&fill)) s += Format(" color %.8X", color->Color.GetRGBA());
    if (const auto* image = dynamic_cast<const TSWFImageFill*>(&fill))
        s += Format(" bitmap %d ", int(image->BitmapID)) + Describe(image->Matrix);
    if (const auto* gradient = dynamic_cast<const TSWFGradientFill*>(&fill)) {
        // The const_cast lets the gradient accessors be called through a mutable reference from
        // this const describer.
        auto& g = const_cast<TSWFGradientFill&>(*gradient);
        s += " " + Describe(g.Matrix) +
             Format(" spread %d interp %d count %d:", int(g.SpreadMode), int(g.InterpolationMode), int(g.Count));
        // Gradient records are numbered from 1 to Count, as with GetGradientColor and
        // SetGradientRatio, which throw for index 0.
        for (int i = 1; i <= g.Count; ++i) {
            const TSWFGradientRec r = g.GetGradientRecord(i);
            s += Format(" %d/%.8X", int(r.Ratio), r.Color);
        }
    }
    if (const auto* focal = dynamic_cast<const TSWFFocalGradientFill*>(&fill))
        s += Format(" focal %d", int(focal->FocalPoint));
    return s;
}

std::string Describe(const TSWFLineStyle& line) {
    std::string s = Format("line w%d color %.8X", int(line.Width), line.Color.GetRGBA());
    if (const auto* l2 = dynamic_cast<const TSWFLineStyle2*>(&line)) {
        s += Format(" caps %d/%d join %d fill %d noclose %d noh %d nov %d hint %d", int(l2->StartCapStyle),
                    int(l2->EndCapStyle), int(l2->JoinStyle), int(l2->HasFillFlag), int(l2->NoClose),
                    int(l2->NoHScaleFlag), int(l2->NoVScaleFlag), int(l2->PixelHintingFlag));
        // Only join style 2 prints the miter factor, so a factor left over under another join does
        // not make two styles differ.
        if (l2->JoinStyle == 2) s += Format(" miter %g", double(l2->MiterLimitFactor));
        // The line's fill is described, in braces, only when the flag is set and a fill object
        // exists.
        if (l2->HasFillFlag && l2->FillStyle()) s += " {" + Describe(*l2->FillStyle()) + "}";
    }
    return s;
}

std::string Describe(const TSWFShapeRecord& record) {
    switch (record.RecordKind) {
        case srEndShape: return "end";
        case srStraightEdge: {
            const auto& e = static_cast<const TSWFStraightEdgeRecord&>(record);
            return Format("line %d,%d", e.DeltaX, e.DeltaY);
        }
        case srCurvedEdge: {
            const auto& c = static_cast<const TSWFCurvedEdgeRecord&>(record);
            return Format("curve %d,%d %d,%d", c.ControlDeltaX, c.ControlDeltaY, c.AnchorDeltaX, c.AnchorDeltaY);
        }
        case srStyleChange: {
            const auto& c = static_cast<const TSWFStyleChangeRecord&>(record);
            std::string s = "change";
            if (c.StateMoveTo) s += Format(" move %d,%d", c.DeltaX, c.DeltaY);
            if (c.StateFillStyle0) s += Format(" f0=%d", int(c.FillStyle0));
            if (c.StateFillStyle1) s += Format(" f1=%d", int(c.FillStyle1));
            if (c.StateLineStyle) s += Format(" l=%d", int(c.LineStyle));
            // New styles print as fills, a bar, then lines, each ending with a semicolon. A list
            // that was never created prints the same as an empty one.
            if (c.StateNewStyles) {
                s += " new{";
                if (c.NewFillStyles())
                    for (const TSWFFillStyle* f : *c.NewFillStyles()) s += Describe(*f) + ";";
                s += "|";
                if (c.NewLineStyles())
                    for (const TSWFLineStyle* l : *c.NewLineStyles()) s += Describe(*l) + ";";
                s += "}";
            }
            return s;
        }
        default: return "?";
    }
}

std::string Describe(const TObjectList<TSWFShapeRecord>& records) {
    std::string s;
    for (const TSWFShapeRecord* r : records) s += Describe(*r) + "\n";
    return s;
}

std::string Describe(const TSWFDefineShape& shape) {
    // The tag code comes first, so a shape read into the wrong class fails the comparison.
    // DefineShape4 adds its edge bounds and its three flags.
    std::string s = Format("tag %d id %d bounds %d %d %d %d alpha %d\n", int(shape.TagID), int(shape.ShapeId),
                           shape.ShapeBounds.XMin(), shape.ShapeBounds.YMin(), shape.ShapeBounds.XMax(),
                           shape.ShapeBounds.YMax(), int(shape.HasAlpha));
    if (const auto* s4 = dynamic_cast<const TSWFDefineShape4*>(&shape))
        s += Format("edges %d %d %d %d winding %d nonscaling %d scaling %d\n", s4->EdgeBounds.XMin(),
                    s4->EdgeBounds.YMin(), s4->EdgeBounds.XMax(), s4->EdgeBounds.YMax(), int(s4->UsesFillWindingRule),
                    int(s4->UsesNonScalingStrokes), int(s4->UsesScalingStrokes));
    for (const TSWFFillStyle* f : shape.FillStyles) s += Describe(*f) + "\n";
    for (const TSWFLineStyle* l : shape.LineStyles) s += Describe(*l) + "\n";
    return s + Describe(shape.Edges);
}

// ---------------------------------------------------------------------------------------------
// Builders of expected objects

std::unique_ptr<TSWFColorFill> Solid(TSWFRGBARec color) {
    auto fill = std::make_unique<TSWFColorFill>();
    fill->Color.SetRGBA(color);
    return fill;
}

std::unique_ptr<TSWFStraightEdgeRecord> Line(int32_t dx, int32_t dy) {
    auto e = std::make_unique<TSWFStraightEdgeRecord>();
    e->DeltaX = dx;
    e->DeltaY = dy;
    return e;
}

std::unique_ptr<TSWFCurvedEdgeRecord> Curve(int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
    auto c = std::make_unique<TSWFCurvedEdgeRecord>();
    c->ControlDeltaX = cx;
    c->ControlDeltaY = cy;
    c->AnchorDeltaX = ax;
    c->AnchorDeltaY = ay;
    return c;
}

// Only StateMoveTo is set, so the record carries the two coordinates and no style indices until
// the caller sets them.
std::unique_ptr<TSWFStyleChangeRecord> MoveTo(int32_t x, int32_t y) {
    auto c = std::make_unique<TSWFStyleChangeRecord>();
    c->DeltaX = x;
    c->DeltaY = y;
    c->StateMoveTo = true;
    return c;
}

// kRed is opaque red; kRedHalf has alpha 0x80, so the tests can see whether an alpha byte is kept
// or dropped.
const TSWFRGBARec kRed = MakeSWFRGBA(0xFF, 0, 0, 0xFF);
const TSWFRGBARec kRedHalf = MakeSWFRGBA(0xFF, 0, 0, 0x80);

// ---------------------------------------------------------------------------------------------
// Fill styles: one table for reading and writing

struct FillRow {
    std::string name;
    // True for the RGBA colour form of DefineShape3 and later; false for the RGB form of
    // DefineShape and DefineShape2.
    bool hasAlpha;
    std::function<std::unique_ptr<TSWFFillStyle>()> make;
    Bytes bytes;   // type byte and body
};

// make builds a fresh object on each call, so one row can be written, read into and copied without
// the tests sharing state.
std::vector<FillRow> FillRows() {
    return {
        {"solid in DefineShape3", true, [] { return Solid(MakeSWFRGBA(0x11, 0x22, 0x33, 0x44)); },
         {0x00, 0x11, 0x22, 0x33, 0x44}},
        {"solid in DefineShape2", false, [] { return Solid(MakeSWFRGBA(0x11, 0x22, 0x33, 0xFF)); },
         {0x00, 0x11, 0x22, 0x33}},
        {"linear gradient, two records, RGB", false,
         [] {
             auto g = std::make_unique<TSWFGradientFill>();
             // Count sets the number of records. The first record keeps the ratio it starts with;
             // the second gets ratio 255.
             g->Count = 2;
             g->GetGradientColor(1).SetRGB(MakeSWFRGB(0xFF, 0, 0));
             g->SetGradientRatio(2, 255);
             g->GetGradientColor(2).SetRGB(MakeSWFRGB(0, 0, 0xFF));
             return std::unique_ptr<TSWFFillStyle>(std::move(g));
         },
         {0x10, 0x00, 0x02, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF}},
        {"radial gradient with spread and interpolation modes", true,
         [] {
             auto g = std::make_unique<TSWFGradientFill>();
             // Changing FillType turns the same gradient class into a radial gradient.
             g->FillType = fillRadialGradient;
             g->Matrix.SetTranslate(100, -60);
             g->SpreadMode = 2;
             g->InterpolationMode = 1;
             g->Count = 3;
             g->GetGradientColor(1).SetRGBA(kRed);
             g->SetGradientRatio(2, 0x80);
             g->GetGradientColor(2).SetRGBA(MakeSWFRGBA(0, 0xFF, 0, 0x80));
             g->SetGradientRatio(3, 0xFF);
             g->GetGradientColor(3).SetRGBA(MakeSWFRGBA(0, 0, 0xFF, 0xFF));
             return std::unique_ptr<TSWFFillStyle>(std::move(g));
         },
         {0x12, 0x10, 0xC9, 0x88, 0x93, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x00, 0xFF, 0x00, 0x80, 0xFF, 0x00,
          0x00, 0xFF, 0xFF}},
        {"focal gradient", true,
         [] {
             auto g = std::make_unique<TSWFFocalGradientFill>();
             g->Count = 1;
             g->GetGradientColor(1).SetRGBA(MakeSWFRGBA(0x11, 0x22, 0x33, 0x44));
             // -128 is the stored wire value; GetFocalPoint reads it as -128/255.
             g->FocalPoint = -128;
             return std::unique_ptr<TSWFFillStyle>(std::move(g));
         },
         {0x13, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x80, 0xFF}},
        {"repeating bitmap with unit scale", false,
         [] {
             auto f = std::make_unique<TSWFImageFill>();
             f->FillType = fillTileBitmap;
             f->BitmapID = 5;
             // Unlike the clipped bitmap row below, which has only a translation, this matrix
             // carries a scale.
             f->Matrix.SetScale(1.0f, 1.0f);
             return std::unique_ptr<TSWFFillStyle>(std::move(f));
         },
         {0x40, 0x05, 0x00, 0xC9, 0x00, 0x00, 0x40, 0x00, 0x00}},
        {"clipped bitmap, not smoothed", true,
         [] {
             auto f = std::make_unique<TSWFImageFill>();
             f->FillType = fillNonSmoothClipBitmap;
             // 0x102 shows that the bitmap id is written as a 16-bit value, low byte first (0x02,
             // 0x01).
             f->BitmapID = 0x102;
             f->Matrix.SetTranslate(100, -60);
             return std::unique_ptr<TSWFFillStyle>(std::move(f));
         },
         {0x43, 0x02, 0x01, 0x10, 0xC9, 0x88}},
    };
}

TEST(SWFFillStyleTest, WritesTheBytesOfEachRow) {
    for (const FillRow& row : FillRows()) {
        SCOPED_TRACE(row.name);
        auto fill = row.make();
        fill->HasAlpha = row.hasAlpha;
        TMemoryStream out;
        TBitsEngine BE(out);
        fill->WriteToStream(BE);
        // Writes out any bits the matrix left pending so that its last byte reaches the stream
        // before the bytes are compared.
        BE.FlushBits(true);
        EXPECT_EQ(StreamBytes(out), row.bytes);
    }
}

TEST(SWFFillStyleTest, ReadsEachRowBackToTheObject) {
    for (const FillRow& row : FillRows()) {
        SCOPED_TRACE(row.name);
        BodyStream in(row.bytes);
        // The type byte is read first and chooses the class through CreateFillStyle. HasAlpha must
        // be set before ReadFromStream, because it decides whether a colour takes three or four
        // bytes (compare the two solid rows).
        auto fill = CreateFillStyle(in.engine.ReadByte());
        fill->HasAlpha = row.hasAlpha;
        fill->ReadFromStream(in.engine);
        EXPECT_EQ(Describe(*fill), Describe(*row.make()));
        // The position check shows that the read consumed exactly the row's bytes.
        EXPECT_EQ(in.stream.Position(), int64_t(row.bytes.size()));
    }
}

// In RGB form the alpha byte is not written, and afterwards the fill's colour has alpha 255, so
// writing changes the object.
TEST(SWFFillStyleTest, AnRGBShapeDropsTheAlphaOfASolidFill) {
    auto fill = Solid(MakeSWFRGBA(0x11, 0x22, 0x33, 0x44));
    fill->HasAlpha = false;
    TMemoryStream out;
    TBitsEngine BE(out);
    fill->WriteToStream(BE);
    EXPECT_EQ(StreamBytes(out), (Bytes{0x00, 0x11, 0x22, 0x33}));
    EXPECT_EQ(fill->Color.A(), 255);
}

TEST(SWFFillStyleTest, GradientHeaderAndRecordLimit) {
    TSWFGradientFill g;
    g.SpreadMode = 2;
    g.InterpolationMode = 1;
    g.Count = 3;
    TMemoryStream out;
    TBitsEngine BE(out);
    g.WriteToStream(BE);
    // Byte 2 is the header after the type byte and the one-byte empty matrix: spread 2 shl 6 +
    // interpolation 1 shl 4 + count 3 = 0x80 + 0x10 + 3 = 0x93.
    EXPECT_EQ(StreamBytes(out)[2], 0x93);

    // A count set beyond the 4-bit field writes the 15 records there are room for.
    g.SpreadMode = 0;
    g.InterpolationMode = 0;
    // Count 20 writes header 0x0F and 15 records of four bytes each, 63 bytes with the three
    // leading bytes.
    g.Count = 20;
    TMemoryStream out2;
    TBitsEngine BE2(out2);
    g.WriteToStream(BE2);
    const Bytes bytes = StreamBytes(out2);
    EXPECT_EQ(bytes[2], 0x0F);
    EXPECT_EQ(bytes.size(), 3u + 15 * 4);
    // Record indices run from 1 to 15 whatever Count says; 0 and 16 throw EListError.
    EXPECT_THROW(g.GetGradientColor(16), EListError);
    EXPECT_THROW(g.GetGradientColor(0), EListError);
}

TEST(SWFFillStyleTest, FocalPointView) {
    TSWFFocalGradientFill g;
    g.FocalPoint = -128;
    // GetFocalPoint divides the stored value by 255. SetFocalPoint multiplies by 255, rounds and
    // clamps to plus or minus 255: 0.5 gives 127.5, stored as 128, and 2.0 is clamped to 255. A
    // stored 400 reads back clamped to 1.0.
    EXPECT_NEAR(g.GetFocalPoint(), -128.0 / 255, 1e-6);
    const std::vector<std::pair<float, int16_t>> cases = {{1.0f, 255}, {2.0f, 255}, {-3.0f, -255}, {0.5f, 128}};
    for (const auto& [value, stored] : cases) {
        g.SetFocalPoint(value);
        EXPECT_EQ(g.FocalPoint, stored) << value;
    }
    g.FocalPoint = 400;   // a wire value outside the view's range
    EXPECT_EQ(g.GetFocalPoint(), 1.0f);
}

TEST(SWFFillStyleTest, CopiesKeepEveryField) {
    for (const FillRow& row : FillRows()) {
        SCOPED_TRACE(row.name);
        auto source = row.make();
        // CopyFillStyle must give a copy of the same class with the same fields, which Describe
        // checks.
        auto copy = CopyFillStyle(*source);
        EXPECT_EQ(Describe(*copy), Describe(*source));
    }
}

TEST(SWFFillStyleTest, UnknownTypeIsAReadError) {
    try {
        // An unknown type byte throws EReadError, and the message names the byte in hex.
        CreateFillStyle(0x07);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("0x07"), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------------------------------------
// Line styles

struct LineRow {
    std::string name;
    bool hasAlpha;
    // Chooses the class the read test creates (TSWFLineStyle2 or TSWFLineStyle), because line
    // style bytes carry no type byte.
    bool style2;
    std::function<std::unique_ptr<TSWFLineStyle>()> make;
    Bytes bytes;
};

// Sets only width and colour; caps, join and flags keep their defaults.
std::unique_ptr<TSWFLineStyle2> Style2(uint16_t width, TSWFRGBARec color) {
    auto l = std::make_unique<TSWFLineStyle2>();
    l->Width = width;
    l->Color.SetRGBA(color);
    return l;
}

std::vector<LineRow> LineRows() {
    return {
        {"LINESTYLE, RGB", false, false,
         [] {
             auto l = std::make_unique<TSWFLineStyle>();
             l->Width = 20;
             l->Color.SetRGBA(kRed);
             return l;
         },
         {0x14, 0x00, 0xFF, 0x00, 0x00}},
        {"LINESTYLE, RGBA", true, false,
         [] {
             auto l = std::make_unique<TSWFLineStyle>();
             l->Width = 20;
             l->Color.SetRGBA(kRedHalf);
             return l;
         },
         {0x14, 0x00, 0xFF, 0x00, 0x00, 0x80}},
        {"LINESTYLE2 plain", true, true, [] { return std::unique_ptr<TSWFLineStyle>(Style2(40, kRedHalf)); },
         {0x28, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x80}},
        {"LINESTYLE2 miter join", true, true,
         [] {
             auto l = Style2(40, kRedHalf);
             l->JoinStyle = 2;
             // The miter factor is written only for join style 2, which makes this row two bytes
             // longer than the plain row.
             l->MiterLimitFactor = 3.0f;
             return std::unique_ptr<TSWFLineStyle>(std::move(l));
         },
         {0x28, 0x00, 0x20, 0x00, 0x00, 0x03, 0xFF, 0x00, 0x00, 0x80}},
        {"LINESTYLE2 every flag", true, true,
         [] {
             auto l = Style2(40, kRedHalf);
             l->StartCapStyle = 1;
             l->JoinStyle = 1;
             l->NoHScaleFlag = l->NoVScaleFlag = l->PixelHintingFlag = l->NoClose = true;
             l->EndCapStyle = 2;
             return std::unique_ptr<TSWFLineStyle>(std::move(l));
         },
         {0x28, 0x00, 0x57, 0x06, 0xFF, 0x00, 0x00, 0x80}},
        {"LINESTYLE2 with a solid fill", true, true,
         [] {
             auto l = Style2(40, MakeSWFRGBA(0, 0, 0, 0xFF));
             // With HasFillFlag the line carries a fill style instead of its colour; the row's
             // bytes end with the fill and have no colour bytes.
             l->HasFillFlag = true;
             // GetFillStyle creates the line's fill of the given type, so the cast matches the
             // class it made.
             static_cast<TSWFColorFill*>(l->GetFillStyle(fillSolid))->Color.SetRGBA(MakeSWFRGBA(0x11, 0x22, 0x33, 0x44));
             return std::unique_ptr<TSWFLineStyle>(std::move(l));
         },
         {0x28, 0x00, 0x08, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44}},
        {"LINESTYLE2 with a gradient fill", true, true,
         [] {
             auto l = Style2(40, MakeSWFRGBA(0, 0, 0, 0xFF));
             l->HasFillFlag = true;
             auto* g = static_cast<TSWFGradientFill*>(l->GetFillStyle(fillLinearGradient));
             g->Count = 1;
             g->GetGradientColor(1).SetRGBA(kRed);
             return std::unique_ptr<TSWFLineStyle>(std::move(l));
         },
         {0x28, 0x00, 0x08, 0x00, 0x10, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0xFF}},
    };
}

TEST(SWFLineStyleTest, WritesTheBytesOfEachRow) {
    for (const LineRow& row : LineRows()) {
        SCOPED_TRACE(row.name);
        auto line = row.make();
        // For a line the colour form is set on the colour itself, not through a HasAlpha field as
        // for fills.
        line->Color.SetHasAlpha(row.hasAlpha);
        TMemoryStream out;
        TBitsEngine BE(out);
        line->WriteToStream(BE);
        EXPECT_EQ(StreamBytes(out), row.bytes);
    }
}

TEST(SWFLineStyleTest, ReadsEachRowBackToTheObject) {
    for (const LineRow& row : LineRows()) {
        SCOPED_TRACE(row.name);
        BodyStream in(row.bytes);
        std::unique_ptr<TSWFLineStyle> line;
        if (row.style2)
            line = std::make_unique<TSWFLineStyle2>();
        else
            line = std::make_unique<TSWFLineStyle>();
        line->Color.SetHasAlpha(row.hasAlpha);
        line->ReadFromStream(in.engine);
        EXPECT_EQ(Describe(*line), Describe(*row.make()));
        EXPECT_EQ(in.stream.Position(), int64_t(row.bytes.size()));
    }
}

TEST(SWFLineStyleTest, GetFillStyleKeepsReplacesOrRefuses) {
    TSWFLineStyle2 line;
    // GetFillStyle(-1) returns the current fill without creating one, or null when there is none.
    // Asking for the current type returns the same object, and another known type replaces it. An
    // unknown type throws EReadError and leaves the current fill in place.
    EXPECT_EQ(line.GetFillStyle(-1), nullptr);
    TSWFFillStyle* linear = line.GetFillStyle(fillLinearGradient);
    EXPECT_TRUE(linear->HasAlpha);
    EXPECT_EQ(line.GetFillStyle(fillLinearGradient), linear);
    EXPECT_EQ(line.GetFillStyle(-1), linear);
    TSWFFillStyle* radial = line.GetFillStyle(fillRadialGradient);
    EXPECT_EQ(radial->FillType, fillRadialGradient);
    EXPECT_NE(dynamic_cast<TSWFGradientFill*>(radial), nullptr);
    EXPECT_THROW(line.GetFillStyle(0x99), EReadError);
    EXPECT_EQ(line.GetFillStyle(-1), radial);
}

TEST(SWFLineStyleTest, CopiesKeepEveryField) {
    for (const LineRow& row : LineRows()) {
        SCOPED_TRACE(row.name);
        auto source = row.make();
        EXPECT_EQ(Describe(*CopyLineStyle(*source)), Describe(*source));
    }
}

// ---------------------------------------------------------------------------------------------
// Style arrays

TEST(SWFStyleArrayTest, CountEscapeFrom255On) {
    // Counts up to 254 take one byte. From 255 on, 0xFF is followed by the count as a 16-bit
    // little-endian word: 255 gives FF FF 00, and 300 (0x012C) gives FF 2C 01. Each RGB solid fill
    // adds four bytes.
    const std::vector<std::pair<int, Bytes>> cases = {
        {254, {0xFE}}, {255, {0xFF, 0xFF, 0x00}}, {300, {0xFF, 0x2C, 0x01}}};
    for (const auto& [count, prefix] : cases) {
        SCOPED_TRACE(count);
        TObjectList<TSWFFillStyle> fills;
        for (int i = 0; i < count; ++i) fills.Add(Solid(kRed));
        TMemoryStream out;
        TBitsEngine BE(out);
        WriteFillStyleArray(BE, fills, false);
        const Bytes bytes = StreamBytes(out);
        ASSERT_EQ(bytes.size(), prefix.size() + size_t(count) * 4);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(prefix.size())), prefix);

        BodyStream in(bytes);
        TObjectList<TSWFFillStyle> back;
        // ReadFillStyleArray must recognise the escape byte and give back the same count.
        ReadFillStyleArray(in.engine, back, false);
        EXPECT_EQ(back.Count(), count);
    }
}

TEST(SWFStyleArrayTest, MoreStylesThanIndicesCanAddressAreRefused) {
    TObjectList<TSWFFillStyle> fills;
    // With 32768 styles the writer throws EWriteError instead of writing the array.
    for (int i = 0; i < 32768; ++i) fills.Add(Solid(kRed));
    TMemoryStream out;
    TBitsEngine BE(out);
    EXPECT_THROW(WriteFillStyleArray(BE, fills, false), EWriteError);
}

TEST(SWFStyleArrayTest, LineStylesTakeTheFormOfTheShape) {
    TObjectList<TSWFLineStyle> lines;
    auto plain = std::make_unique<TSWFLineStyle>();
    plain->Width = 20;
    plain->Color.SetRGBA(kRed);
    lines.Add(std::move(plain));
    auto style2 = Style2(40, kRedHalf);
    style2->NoHScaleFlag = true;
    lines.Add(std::move(style2));

    // The same two styles are written twice. With the last flag true, each is written in
    // LINESTYLE2 form, so the plain style gets zero flag bytes. With it false, each is written in
    // LINESTYLE form, so the second style loses its flags.
    TMemoryStream out4;
    TBitsEngine BE4(out4);
    WriteLineStyleArray(BE4, lines, true, true);
    EXPECT_EQ(StreamBytes(out4),
              (Bytes{0x02, 0x14, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x28, 0x00, 0x04, 0x00, 0xFF, 0x00, 0x00, 0x80}));

    TMemoryStream out3;
    TBitsEngine BE3(out3);
    WriteLineStyleArray(BE3, lines, true, false);
    EXPECT_EQ(StreamBytes(out3), (Bytes{0x02, 0x14, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x28, 0x00, 0xFF, 0x00, 0x00, 0x80}));
}

// ---------------------------------------------------------------------------------------------
// Shape records: each row is one record followed by the end record

struct RecordRow {
    std::string name;
    // The widths of fill and line style indices in a style change; a row supplies them because no
    // shape is there to supply them.
    uint8_t fillBits, lineBits;
    std::function<std::unique_ptr<TSWFShapeRecord>()> make;
    Bytes bytes;
};

// Each row's bytes hold the record and then the end record, packed as bits and padded to a whole
// byte.
std::vector<RecordRow> RecordRows() {
    return {
        {"horizontal line of 100", 0, 0, [] { return Line(100, 0); }, {0xD8, 0x64, 0x00}},
        {"vertical line of -1", 0, 0, [] { return Line(0, -1); }, {0xC1, 0xC0}},
        {"line of length 0", 0, 0, [] { return Line(0, 0); }, {0xC1, 0x00}},
        {"general line", 0, 0, [] { return Line(3, -2); }, {0xC6, 0xF0, 0x00}},
        {"curve", 0, 0, [] { return Curve(5, -3, 2, 7); }, {0x89, 0x74, 0x9C, 0x00}},
        {"fill style 1 only", 1, 0,
         [] {
             auto c = std::make_unique<TSWFStyleChangeRecord>();
             c->SetFillStyle1(1);
             return c;
         },
         {0x12, 0x00}},
        {"move to the origin", 0, 0, [] { return MoveTo(0, 0); }, {0x04, 0x00, 0x00}},
        {"move to 20,20 with fill style 1", 1, 0,
         [] {
             auto c = MoveTo(20, 20);
             c->SetFillStyle1(1);
             return c;
         },
         {0x14, 0xCA, 0x29, 0x00}},
        {"fill style 0 and line style", 1, 2,
         [] {
             auto c = std::make_unique<TSWFStyleChangeRecord>();
             c->SetFillStyle0(1);
             c->SetLineStyle(2);
             return c;
         },
         {0x2B, 0x00}},
        {"new styles", 0, 0,
         [] {
             auto c = MoveTo(0, 0);
             c->GetNewFillStyles().Add(Solid(kRed));
             // Calling GetNewLineStyles without adding anything creates an empty line list, so the
             // record carries both new style arrays.
             c->GetNewLineStyles();
             return c;
         },
         {0x44, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x10, 0x00}},
    };
}

TEST(SWFShapeRecordTest, WritesTheBitsOfEachRow) {
    for (const RecordRow& row : RecordRows()) {
        SCOPED_TRACE(row.name);
        auto record = row.make();
        if (auto* change = dynamic_cast<TSWFStyleChangeRecord*>(record.get())) {
            // The bit widths and HasAlpha are set on the record before writing, because there is
            // no shape for the record to take them from.
            change->FillBits = row.fillBits;
            change->LineBits = row.lineBits;
            change->HasAlpha = true;   // a record list read without a shape has RGBA styles
        }
        TMemoryStream out;
        TBitsEngine BE(out);
        record->WriteToStream(BE);
        // The end record goes into the same bit stream before the flush, as the row's bytes
        // expect.
        TSWFEndShapeRecord().WriteToStream(BE);
        BE.FlushBits(true);
        EXPECT_EQ(StreamBytes(out), row.bytes);
    }
}

TEST(SWFShapeRecordTest, ReadsEachRowBackToTheRecords) {
    for (const RecordRow& row : RecordRows()) {
        SCOPED_TRACE(row.name);
        BodyStream in(row.bytes);
        TObjectList<TSWFShapeRecord> records;
        // nullptr means no shape. The row's bit widths let the reader size the style indices it
        // meets.
        ReadShapeRecords(in.engine, records, row.fillBits, row.lineBits, nullptr);
        // One record followed by the end record reads back as the row's record text plus "end".
        EXPECT_EQ(Describe(records), Describe(*row.make()) + "\nend\n");
        EXPECT_EQ(in.stream.Position(), int64_t(row.bytes.size()));
    }
}

TEST(SWFShapeRecordTest, MovelessStyleChangeAndEmptyCurve) {
    // A style change without flags still moves (the flags would otherwise read as an end record);
    // a curve of zeros writes nothing.
    TMemoryStream out;
    TBitsEngine BE(out);
    TSWFStyleChangeRecord().WriteToStream(BE);
    Curve(0, 0, 0, 0)->WriteToStream(BE);
    BE.FlushBits(true);
    EXPECT_EQ(StreamBytes(out), (Bytes{0x04, 0x00}));
}

// Writes the records and reads them back.
void WriteAndRead(TObjectList<TSWFShapeRecord>& records, TObjectList<TSWFShapeRecord>& back) {
    TMemoryStream out;
    TBitsEngine BE(out);
    for (TSWFShapeRecord* r : records) r->WriteToStream(BE);
    TSWFEndShapeRecord().WriteToStream(BE);
    BE.FlushBits(true);
    BodyStream in(StreamBytes(out));
    // Reads with zero fill and line bits, which the edges-only records passed here need no more
    // than.
    ReadShapeRecords(in.engine, back, 0, 0, nullptr);
}

// A straight edge too long for its fields is written as several edges. Each piece must stay within
// 65535 on each axis, and together they must add up to exactly (140000, -70000). Since 2 × 65535 =
// 131070 is short of 140000, three pieces are needed.
TEST(SWFShapeRecordTest, LongEdgesAreSplitNeverCut) {
    TObjectList<TSWFShapeRecord> records;
    records.Add(Line(140000, -70000));
    TObjectList<TSWFShapeRecord> back;
    WriteAndRead(records, back);
    int64_t x = 0, y = 0;
    ASSERT_EQ(back.Count(), 4);   // three pieces and the end record
    for (int i = 0; i < 3; ++i) {
        const auto* e = static_cast<TSWFStraightEdgeRecord*>(back[i]);
        EXPECT_LE(std::abs(e->DeltaX), 65535);
        EXPECT_LE(std::abs(e->DeltaY), 65535);
        x += e->DeltaX;
        y += e->DeltaY;
    }
    EXPECT_EQ(x, 140000);
    EXPECT_EQ(y, -70000);
}

TEST(SWFShapeRecordTest, LargeCurvesAreCutIntoHalvesOnTheSamePath) {
    TObjectList<TSWFShapeRecord> records;
    // A curve too large for its fields is cut into pieces that must follow the same quadratic
    // path. Here y(t) = -200000 t² and x(t) = 300000 (2t − t²). For example, t = 0.5 gives y =
    // -50000 and x = 225000.
    records.Add(Curve(300000, 0, 0, -200000));
    TObjectList<TSWFShapeRecord> back;
    WriteAndRead(records, back);
    const int pieces = back.Count() - 1;
    ASSERT_GE(pieces, 4);
    // Each piece ends on the curve B(t) = 2t(1-t)P1 + t^2 P2 with P1 = (300000, 0) and
    // P2 = (300000, -200000): y gives t, and x must then match.
    int64_t x = 0, y = 0;
    double lastT = 0;
    for (int k = 0; k < pieces; ++k) {
        const auto* c = dynamic_cast<TSWFCurvedEdgeRecord*>(back[k]);
        ASSERT_NE(c, nullptr);
        for (int32_t v : {c->ControlDeltaX, c->ControlDeltaY, c->AnchorDeltaX, c->AnchorDeltaY}) EXPECT_LE(std::abs(v), 65535);
        x += int64_t(c->ControlDeltaX) + c->AnchorDeltaX;
        y += int64_t(c->ControlDeltaY) + c->AnchorDeltaY;
        // std::max keeps the argument of sqrt from going below zero.
        const double t = std::sqrt(std::max(0.0, -double(y) / 200000));
        // t must grow strictly from piece to piece, so the pieces move forward along the curve.
        EXPECT_GT(t, lastT) << k;
        lastT = t;
        // The running x must lie within 3 units of the curve at the t recovered from y.
        EXPECT_NEAR(double(x), 300000 * (2 * t - t * t), 3.0) << k;
    }
    EXPECT_EQ(x, 300000);
    EXPECT_EQ(y, -200000);
}

TEST(SWFShapeRecordTest, ValuesThatDoNotFitTheirFieldsAreRefused) {
    TMemoryStream out;
    TBitsEngine BE(out);
    auto change = std::make_unique<TSWFStyleChangeRecord>();
    // Fill index 2 does not fit in one bit, and a move of 2^30 = 1073741824 is too large for its
    // field; both writes throw EWriteError.
    change->SetFillStyle1(2);
    change->FillBits = 1;
    EXPECT_THROW(change->WriteToStream(BE), EWriteError);
    auto move = MoveTo(1 << 30, 0);
    EXPECT_THROW(move->WriteToStream(BE), EWriteError);
}

TEST(SWFShapeRecordTest, CopiesKeepEveryRecord) {
    TObjectList<TSWFShapeRecord> source;
    for (const RecordRow& row : RecordRows()) source.Add(row.make());
    auto end = std::make_unique<TSWFEndShapeRecord>();
    source.Add(std::move(end));
    TObjectList<TSWFShapeRecord> copy;
    // CopyShapeRecordList must copy every record, including the end record; copying an empty list
    // afterwards leaves the target with no records.
    CopyShapeRecordList(source, copy);
    EXPECT_EQ(Describe(copy), Describe(source));
    TObjectList<TSWFShapeRecord> empty;
    CopyShapeRecordList(empty, copy);
    EXPECT_EQ(copy.Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Shape tags: one table of (SWF version, object, exact record)

struct ShapeRow {
    std::string name;
    // The SWF version that MinVersion must report for the built shape.
    uint8_t minVersion;
    std::function<std::unique_ptr<TSWFDefineShape>()> make;   // the object as expected
    Bytes record;                                            // header and body
};

// The square of the records example: a move to (20, 20) with fill style 1 and four edges of 100.
void AddSquare(TSWFDefineShape& shape, TSWFRGBARec color, bool withEnd) {
    // The bounds 20..120 enclose the square drawn from (20, 20) by four edges of 100, which return
    // to the start.
    shape.ShapeId = 1;
    shape.ShapeBounds.SetRect(Rect(20, 20, 120, 120));
    shape.FillStyles.Add(Solid(color));
    auto move = MoveTo(20, 20);
    move->SetFillStyle1(1);
    shape.Edges.Add(std::move(move));
    shape.Edges.Add(Line(100, 0));
    shape.Edges.Add(Line(0, 100));
    shape.Edges.Add(Line(-100, 0));
    shape.Edges.Add(Line(0, -100));
    // With withEnd false a test can check that the writer adds the end record itself.
    if (withEnd) shape.Edges.Add(std::make_unique<TSWFEndShapeRecord>());
}

// Shared by the three square rows, so that their bytes differ only in the header, the id's tag and
// the colour bytes.
const Bytes kSquareBounds = {0x40, 0xA3, 0xC0, 0xA3, 0xC0};
const Bytes kSquareRecords = {0x14, 0xCA, 0x29, 0xD8, 0x64, 0xD9, 0x64, 0xD8, 0x9C, 0xD9, 0x9C, 0x00};

template <typename T>
std::function<std::unique_ptr<TSWFDefineShape>()> Square(TSWFRGBARec color) {
    // The lambda captures the colour by value and builds a fresh shape of class T on every call.
    return [color] {
        auto shape = std::make_unique<T>();
        AddSquare(*shape, color, true);
        return std::unique_ptr<TSWFDefineShape>(std::move(shape));
    };
}

std::vector<ShapeRow> ShapeRows() {
    // The two bodies differ only in the fill colour: three bytes in RGB, four in RGBA. The id
    // comes first as the 16-bit word 1.
    const Bytes rgbBody = Bytes{0x01, 0x00} + kSquareBounds + Bytes{0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x10} + kSquareRecords;
    const Bytes rgbaBody =
        Bytes{0x01, 0x00} + kSquareBounds + Bytes{0x01, 0x00, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x10} + kSquareRecords;
    return {
        {"DefineShape", 1, Square<TSWFDefineShape>(kRed), Bytes{0x9A, 0x00} + rgbBody},
        {"DefineShape2", 2, Square<TSWFDefineShape2>(kRed), Bytes{0x9A, 0x05} + rgbBody},
        {"DefineShape3", 3, Square<TSWFDefineShape3>(kRedHalf), Bytes{0x1B, 0x08} + rgbaBody},
        {"DefineShape4 with a non-scaling line and the non-zero fill rule", 8,
         [] {
             // DefineShape4 adds edge bounds and a flag byte; this row's flags set the fill rule
             // and a line with NoHScaleFlag.
             auto shape = std::make_unique<TSWFDefineShape4>();
             shape->ShapeId = 2;
             shape->ShapeBounds.SetRect(Rect(0, 0, 20, 20));
             shape->EdgeBounds.SetRect(Rect(0, 0, 20, 20));
             shape->UsesFillWindingRule = true;
             shape->UsesNonScalingStrokes = true;
             auto line = Style2(40, kRed);
             line->NoHScaleFlag = true;
             shape->LineStyles.Add(std::move(line));
             auto move = MoveTo(0, 0);
             move->SetLineStyle(1);
             shape->Edges.Add(std::move(move));
             shape->Edges.Add(Line(20, 0));
             shape->Edges.Add(std::make_unique<TSWFEndShapeRecord>());
             return std::unique_ptr<TSWFDefineShape>(std::move(shape));
         },
         Bytes{0xDA, 0x14, 0x02, 0x00, 0x30, 0x0A, 0x00, 0xA0, 0x30, 0x0A, 0x00, 0xA0, 0x06, 0x00, 0x01, 0x28, 0x00,
               0x04, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x01, 0x24, 0x1D, 0x05, 0x00}},
    };
}

std::unique_ptr<TSWFDefineShape> EmptyLike(const TSWFDefineShape& shape) {
    // Picks an empty object of the same class from the tag code so a read can start from a blank
    // shape; any other code gives a DefineShape4.
    switch (shape.TagID) {
        case 2: return std::make_unique<TSWFDefineShape>();
        case 22: return std::make_unique<TSWFDefineShape2>();
        case 32: return std::make_unique<TSWFDefineShape3>();
        default: return std::make_unique<TSWFDefineShape4>();
    }
}

// Reads the body of a short-header record into the tag.
void ReadRecord(TSWFObject& tag, const Bytes& record) {
    // Drops the two-byte short header, so only records with short headers may be passed here.
    const Bytes body(record.begin() + 2, record.end());
    ReadWholeBody(tag, body);
}

TEST(SWFDefineShapeTest, WritesTheRecordOfEachRow) {
    for (const ShapeRow& row : ShapeRows()) {
        SCOPED_TRACE(row.name);
        auto shape = row.make();
        // MinVersion is checked on the built object before it is written.
        EXPECT_EQ(shape->MinVersion(), row.minVersion);
        EXPECT_EQ(WriteRecord(*shape), row.record);
    }
}

TEST(SWFDefineShapeTest, ReadsEachRowBackToTheObject) {
    for (const ShapeRow& row : ShapeRows()) {
        SCOPED_TRACE(row.name);
        auto expected = row.make();
        auto shape = EmptyLike(*expected);
        ReadRecord(*shape, row.record);
        EXPECT_EQ(Describe(*shape), Describe(*expected));
    }
}

// The writer adds a missing end record and leaves out an end record in the middle, so both shapes
// give the DefineShape3 row's bytes.
TEST(SWFDefineShapeTest, TheWriterEndsTheRecordsAndSkipsInnerEndRecords) {
    TSWFDefineShape3 withoutEnd;
    AddSquare(withoutEnd, kRedHalf, false);
    TSWFDefineShape3 withInnerEnd;
    AddSquare(withInnerEnd, kRedHalf, false);
    withInnerEnd.Edges.Insert(2, std::make_unique<TSWFEndShapeRecord>());
    // Row 2 is the DefineShape3 row.
    const Bytes expected = ShapeRows()[2].record;
    EXPECT_EQ(WriteRecord(withoutEnd), expected);
    EXPECT_EQ(WriteRecord(withInnerEnd), expected);

    // Only an end record: exactly six zero bits after the style byte.
    TSWFDefineShape2 onlyEnd;
    onlyEnd.Edges.Add(std::make_unique<TSWFEndShapeRecord>());
    // Header 22×64+7 = 0x587 (87 05). The 7-byte body is a 2-byte id, a 1-byte empty RECT, two
    // 1-byte zero counts, the style-bits byte and one byte for the end record.
    EXPECT_EQ(WriteRecord(onlyEnd), (Bytes{0x87, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(SWFDefineShapeTest, IndicesIntoEmptyStyleArraysAreDropped) {
    // Indices that point into empty style arrays are cleared by the write on the record itself, so
    // the object is changed and the record is written as a plain move.
    TSWFDefineShape2 shape;
    auto move = MoveTo(0, 0);
    move->SetFillStyle0(1);
    move->SetFillStyle1(1);
    move->SetLineStyle(1);
    // A raw pointer is kept before the list takes ownership, so the record can be inspected after
    // the write.
    TSWFStyleChangeRecord* change = move.get();
    shape.Edges.Add(std::move(move));
    // Offset 7 skips the 2-byte header, the 2-byte id, the 1-byte empty RECT and the two 1-byte
    // style counts.
    const Bytes record = WriteRecord(shape);
    EXPECT_FALSE(change->StateFillStyle0);
    EXPECT_FALSE(change->StateFillStyle1);
    EXPECT_FALSE(change->StateLineStyle);
    // Style byte 00, then a plain move to the origin and the end record.
    EXPECT_EQ(Bytes(record.begin() + 7, record.end()), (Bytes{0x00, 0x04, 0x00, 0x00}));
}

// DefineShape2 writes three colour bytes for fills and for lines, and the write leaves the line's
// alpha at 255 on the object.
TEST(SWFDefineShapeTest, DefineShape2DropsTheAlphaOfItsColours) {
    TSWFDefineShape2 shape;
    AddSquare(shape, kRedHalf, true);
    auto line = std::make_unique<TSWFLineStyle>();
    line->Width = 20;
    line->Color.SetRGBA(kRedHalf);
    shape.LineStyles.Add(std::move(line));
    // Offset 9 skips the 2-byte header, the 2-byte id and the 5 bytes of the square's bounds.
    const Bytes record = WriteRecord(shape);
    // Fill 00 FF 00 00, line 14 00 FF 00 00: three colour bytes each.
    EXPECT_EQ(Bytes(record.begin() + 9, record.begin() + 21),
              (Bytes{0x01, 0x00, 0xFF, 0x00, 0x00, 0x01, 0x14, 0x00, 0xFF, 0x00, 0x00, 0x11}));
    EXPECT_EQ(shape.LineStyles[0]->Color.A(), 255);
}

// The flag byte comes from the line styles at write time, not from UsesScalingStrokes or
// UsesNonScalingStrokes as set. It is 0x01 when some line scales and 0x02 when some line has a
// horizontal or vertical no-scale flag; with no lines it is 0. A plain TSWFLineStyle counts as
// scaling.
TEST(SWFDefineShapeTest, DefineShape4FlagByteFollowsTheLineStyles) {
    struct Case {
        std::string name;
        std::function<void(TSWFDefineShape4&)> fill;
        uint8_t flags;
    };
    const std::vector<Case> cases = {
        {"no line styles", [](TSWFDefineShape4& s) { s.UsesScalingStrokes = s.UsesNonScalingStrokes = true; }, 0x00},
        {"all non-scaling",
         [](TSWFDefineShape4& s) {
             for (int i = 0; i < 2; ++i) {
                 auto l = Style2(20, kRed);
                 (i ? l->NoVScaleFlag : l->NoHScaleFlag) = true;
                 s.LineStyles.Add(std::move(l));
             }
         },
         0x02},
        {"non-scaling and scaling",
         [](TSWFDefineShape4& s) {
             auto l = Style2(20, kRed);
             l->NoHScaleFlag = true;
             s.LineStyles.Add(std::move(l));
             s.LineStyles.Add(Style2(20, kRed));
         },
         0x03},
        {"a plain line style scales", [](TSWFDefineShape4& s) { s.LineStyles.Add(std::make_unique<TSWFLineStyle>()); },
         0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSWFDefineShape4 shape;
        c.fill(shape);
        // Offset 6 is after the 2-byte header, the 2-byte id and two one-byte empty bounds.
        const Bytes record = WriteRecord(shape);
        // Header 2, id 2, two one-byte empty RECTs.
        EXPECT_EQ(record[6], c.flags);
    }
}

// The body given has three bytes after the end record. The read must still stop at the end of
// BodySize and give the six records of the square: the move, four lines and the end.
TEST(SWFDefineShapeTest, AShapeReadsOnlyItsOwnBody) {
    // A body with three bytes after the end record: the stream stops at the body's end.
    const Bytes record = ShapeRows()[2].record;
    const Bytes body = Bytes(record.begin() + 2, record.end()) + Bytes{1, 2, 3};
    BodyStream in(body);
    TSWFDefineShape3 shape;
    shape.BodySize = uint32_t(body.size());
    shape.ReadFromStream(in.engine);
    EXPECT_EQ(in.stream.Position(), int64_t(body.size()));
    EXPECT_EQ(shape.Edges.Count(), 6);
}

// Each bad body must throw EReadError with a message containing the row's text, and leave the
// stream at the body's end. For example, the fill-count row escapes with 0xFF and then claims
// 0xFFFF styles in an 8-byte body.
TEST(SWFDefineShapeTest, MalformedBodiesAreReadErrors) {
    const Bytes record = ShapeRows()[2].record;
    const Bytes good(record.begin() + 2, record.end());
    struct Case {
        std::string name;
        Bytes body;
        std::string message;   // part of the error text
    };
    const std::vector<Case> cases = {
        {"records cut off before the end record", Bytes(good.begin(), good.end() - 3), "end of data"},
        {"empty body", {}, "end of data"},
        {"unknown fill type", {0x01, 0x00, 0x00, 0x01, 0x07, 0x00, 0x00, 0x00}, "0x07"},
        {"fill count beyond the body", {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x11}, "fill styles"},
        {"line count beyond the body", {0x01, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x10}, "line styles"},
        {"gradient count beyond the body", {0x01, 0x00, 0x00, 0x01, 0x10, 0x00, 0x0F, 0x00}, "gradient records"},
        {"matrix cut off", {0x01, 0x00, 0x00, 0x01, 0x41, 0x01, 0x00, 0xFF}, "end of data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyStream in(c.body);
        TSWFDefineShape3 shape;
        shape.BodySize = uint32_t(c.body.size());
        try {
            shape.ReadFromStream(in.engine);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(in.stream.Position(), int64_t(c.body.size()));
    }
}

// With a BodySize far beyond the file, the read takes what the stream holds, stops at its end and
// does not fail.
TEST(SWFDefineShapeTest, ABodySizeBeyondTheFileReadsWhatIsThere) {
    TMemoryStream stream;
    const Bytes record = ShapeRows()[2].record;
    const Bytes body(record.begin() + 2, record.end());
    stream.WriteBuffer(body.data(), int64_t(body.size()));
    stream.SetPosition(0);
    TBitsEngine BE(stream);
    TSWFDefineShape3 shape;
    shape.BodySize = 0xFFFFFFF0u;
    shape.ReadFromStream(BE);
    EXPECT_EQ(shape.Edges.Count(), 6);
    EXPECT_EQ(stream.Position(), stream.Size());
}

// A shape with every kind of style and record.
std::unique_ptr<TSWFDefineShape4> RichShape4() {
    auto shape = std::make_unique<TSWFDefineShape4>();
    shape->ShapeId = 7;
    shape->ShapeBounds.SetRect(Rect(-200, 40, 2000, 4000));
    // Every fill row is added, but only the LINESTYLE2 line rows, so the lines read back are of
    // the same classes.
    for (const FillRow& row : FillRows()) shape->FillStyles.Add(row.make());
    for (const LineRow& row : LineRows())
        if (row.style2) shape->LineStyles.Add(row.make());
    auto move = MoveTo(-200, 40);
    move->SetFillStyle0(1);
    move->SetFillStyle1(3);
    move->SetLineStyle(2);
    shape->Edges.Add(std::move(move));
    shape->Edges.Add(Line(1000, 0));
    shape->Edges.Add(Curve(200, 200, -400, 600));
    auto change = std::make_unique<TSWFStyleChangeRecord>();
    change->GetNewFillStyles().Add(Solid(kRedHalf));
    change->GetNewLineStyles().Add(Style2(60, kRed));
    change->SetLineStyle(1);
    shape->Edges.Add(std::move(change));
    shape->Edges.Add(Line(0, -20));
    shape->Edges.Add(std::make_unique<TSWFEndShapeRecord>());
    return shape;
}

TEST(SWFDefineShapeTest, RichShapeSurvivesWriteAndRead) {
    auto shape = RichShape4();
    const Bytes record = WriteRecord(*shape);
    TSWFDefineShape4 back;
    // This record has the 6-byte long header, so the body starts at offset 6; writing the shape
    // read back must give the same record.
    const Bytes body(record.begin() + 6, record.end());   // long header
    BodyStream in(body);
    back.BodySize = uint32_t(body.size());
    back.ReadFromStream(in.engine);
    EXPECT_EQ(Describe(back), Describe(*shape));
    EXPECT_EQ(WriteRecord(back), record);
}

TEST(SWFDefineShapeTest, AssignCopiesTheWholeShape) {
    auto shape = RichShape4();
    // Sets two fields the builder leaves at their defaults, so the test also checks that Assign
    // copies them.
    shape->UsesScalingStrokes = true;
    shape->EdgeBounds.SetRect(Rect(1, 2, 3, 4));
    TSWFDefineShape4 copy;
    copy.Assign(*shape);
    EXPECT_EQ(Describe(copy), Describe(*shape));
    EXPECT_EQ(WriteRecord(copy), WriteRecord(*shape));
}

// ---------------------------------------------------------------------------------------------
// XML form

struct UnitScale {
    // Sets the global XMLUnitScale for one test and sets it back to 1 when the scope ends, even if
    // an assertion returns early.
    explicit UnitScale(uint8_t scale) { XMLUnitScale = scale; }
    ~UnitScale() { XMLUnitScale = 1; }
};

TEST(SWFDefineShapeXMLTest, ElementsAndAttributes) {
    TSWFDefineShape3 shape;
    AddSquare(shape, kRedHalf, true);
    auto line = std::make_unique<TSWFLineStyle>();
    line->Width = 20;
    line->Color.SetRGBA(kRed);
    shape.LineStyles.Add(std::move(line));
    // Inserting at 5 puts the curve after the four lines and before the end record.
    shape.Edges.Insert(5, Curve(1, 2, 3, 4));
    // Shows the element and attribute names. An RGBA colour is written #AARRGGBB with alpha first,
    // so kRedHalf becomes #80FF0000, and only the parts of a style change that are set become
    // attributes.
    EXPECT_EQ(XMLOf(shape),
              "<DefineShape3 ID=\"1\" XMin=\"20\" YMin=\"20\" XMax=\"120\" YMax=\"120\">"
              "<FillStyles><Solid Color=\"#80FF0000\"/></FillStyles>"
              "<LineStyles><Style Width=\"20\" Color=\"#FFFF0000\"/></LineStyles>"
              "<Edges><MoveTo Fill1=\"1\" X=\"20\" Y=\"20\"/><Line X=\"100\" Y=\"0\"/><Line X=\"0\" Y=\"100\"/>"
              "<Line X=\"-100\" Y=\"0\"/><Line X=\"0\" Y=\"-100\"/>"
              "<Curve ControlX=\"1\" ControlY=\"2\" AnchorX=\"3\" AnchorY=\"4\"/><End/></Edges>"
              "</DefineShape3>");
}

TEST(SWFDefineShapeXMLTest, RoundTripsEveryStyleAndRecord) {
    // The round trip must hold for unit scale 1 and unit scale 20 alike.
    for (uint8_t scale : {uint8_t(1), uint8_t(20)}) {
        SCOPED_TRACE(int(scale));
        UnitScale unit(scale);
        auto shape = RichShape4();
        shape->UsesNonScalingStrokes = true;
        // The XML form of linear and radial gradients has no spread and interpolation modes.
        auto* radial = static_cast<TSWFGradientFill*>(shape->FillStyles[3]);
        radial->SpreadMode = radial->InterpolationMode = 0;
        TSWFDefineShape4 back;
        XMLRoundTrip(*shape, back);
        EXPECT_EQ(Describe(back), Describe(*shape));
    }
}

TEST(SWFDefineShapeXMLTest, RoundTripsAnRGBShape) {
    TSWFDefineShape2 shape;
    AddSquare(shape, kRed, true);
    shape.FillStyles.Add(FillRows()[2].make());
    auto line = std::make_unique<TSWFLineStyle>();
    line->Width = 20;
    line->Color.SetRGBA(kRedHalf);   // an RGB shape makes it opaque
    shape.LineStyles.Add(std::move(line));
    TSWFDefineShape2 back;
    XMLRoundTrip(shape, back);
    EXPECT_EQ(Describe(back), Describe(shape));
    // The half-transparent line comes back opaque, equal to kRed.
    EXPECT_EQ(back.LineStyles[0]->Color.GetRGBA(), kRed);
}

// Shows reading rules. A comment and an unknown element in Edges leave only the style change, the
// line and an end record, and "line" matches without regard to case. A MoveTo without X gives no
// move. CapStyle=2 sets both caps although StartCapStyle=1 is present. An unknown fill name reads
// as a solid fill, and a gradient keeps only its first 15 G records. FillStyles is read although
// it follows Edges.
TEST(SWFDefineShapeXMLTest, ReadingRules) {
    TXMLDocument doc;
    doc.LoadFromXML(
        "<DefineShape4 ID=\"3\" XMax=\"10\" YMax=\"10\" UsesNonScalingStrokes=\"false\" UsesScalingStrokes=\"true\">"
        "<LineStyles><Style2 Width=\"20\" CapStyle=\"2\" StartCapStyle=\"1\" JoinStyle=\"0\" NoClose=\"false\" "
        "NoHScaleFlag=\"false\" NoVScaleFlag=\"false\" PixelHintingFlag=\"true\" Color=\"#80FF0000\"/></LineStyles>"
        "<Edges><!-- a comment --><MoveTo Line=\"1\"/><line X=\"5\" Y=\"6\"/><Unknown/></Edges>"
        "<FillStyles><NoSuchFill Color=\"#FF0000\"/>"
        "<LinearGradient><Matrix/>"
        "<G Ratio=\"0\"/><G Ratio=\"1\"/><G Ratio=\"2\"/><G Ratio=\"3\"/><G Ratio=\"4\"/><G Ratio=\"5\"/>"
        "<G Ratio=\"6\"/><G Ratio=\"7\"/><G Ratio=\"8\"/><G Ratio=\"9\"/><G Ratio=\"10\"/><G Ratio=\"11\"/>"
        "<G Ratio=\"12\"/><G Ratio=\"13\"/><G Ratio=\"14\"/><G Ratio=\"15\"/><G Ratio=\"16\"/>"
        "</LinearGradient></FillStyles>"
        "</DefineShape4>");
    TSWFDefineShape4 shape;
    TXMLReadWriteSettings settings;
    shape.ReadFromXML(doc.DocumentElement(), settings);
    EXPECT_EQ(Describe(shape.Edges), "change l=1\nline 5,6\nend\n");   // no "X": no move
    const auto* line = dynamic_cast<TSWFLineStyle2*>(shape.LineStyles[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->StartCapStyle, 2);
    EXPECT_EQ(line->EndCapStyle, 2);
    EXPECT_EQ(line->Color.GetRGBA(), kRedHalf);
    EXPECT_EQ(shape.FillStyles[0]->FillType, fillSolid);   // an unknown name reads as a solid fill
    auto* gradient = static_cast<TSWFGradientFill*>(shape.FillStyles[1]);
    EXPECT_EQ(gradient->Count, 15);
    EXPECT_EQ(gradient->GetGradientRatio(15), 14);
    EXPECT_TRUE(shape.UsesScalingStrokes);
}

TEST(SWFDefineShapeXMLTest, MissingRequiredAttributeIsAConversionError) {
    TXMLDocument doc;
    // The Line has X but no Y, and the missing attribute makes the read throw
    // EVariantTypeCastError.
    doc.LoadFromXML("<DefineShape ID=\"1\" XMax=\"1\" YMax=\"1\"><Edges><Line X=\"5\"/></Edges></DefineShape>");
    TSWFDefineShape shape;
    TXMLReadWriteSettings settings;
    EXPECT_THROW(shape.ReadFromXML(doc.DocumentElement(), settings), EVariantTypeCastError);
}

}  // namespace
