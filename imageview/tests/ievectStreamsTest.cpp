// Vector-object streams: every kind saved and loaded back with its properties, the exact bytes of
// a record, older versions, shared bitmaps, damaged streams, the layers-and-objects test and the
// undo snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imagecore/iezlib.h"
#include "imageio/vuridario.h"
#include "imageview/ievectStreams.h"

namespace {

// Minimal plug-in whose whole state is one 4-byte integer. Clone copies it, and saving or loading
// moves exactly those 4 bytes, so a round trip can be checked by comparing Value alone. The
// fixture registers it under the name "TaggedPlugin", which the loader needs to create it again.
class TaggedPlugin : public TIEVPluginObject {
public:
    int32_t Value = 0;
    std::unique_ptr<TIEVPluginObject> Clone() const override {
        auto copy = std::make_unique<TaggedPlugin>();
        copy->Value = Value;
        return copy;
    }
    void SaveToStream(TStream& stream) override { stream.WriteBuffer(&Value, 4); }
    void LoadFromStream(TStream& stream) override { stream.ReadBuffer(&Value, 4); }
};

// Fills a 5 x 4 24-bit bitmap whose rows are 15 bytes (3 per pixel). Each byte is shade + 7 * byte
// column + 31 * row, wrapped to 8 bits. For example, shade 10 gives byte 14 of row 3 = 10 + 98 +
// 93 = 201. Different shades therefore give bitmaps that can be told apart byte by byte.
void FillBitmap(TIEBitmap& bitmap, uint8_t shade, bool alpha) {
    bitmap.Allocate(5, 4, ie24RGB);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 15; ++x) bitmap.GetScanline(y)[x] = uint8_t(shade + x * 7 + y * 31);
    // Only one alpha byte is set, to 100, so a test can tell the stored alpha apart from the 255
    // it reads at a neighbouring pixel after loading.
    if (alpha) bitmap.GetAlphaChannel()->GetScanline(2)[3] = 100;
}

// Only the kind and the two corners are set, and every other field keeps the record's default.
// Corners are stored as given, so X2 may be less than X1.
TIEVObjectRec Object(TIEVKind kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TIEVObjectRec record;
    record.Kind = kind;
    record.X1 = x1, record.Y1 = y1, record.X2 = x2, record.Y2 = y2;
    return record;
}

// The height is passed through unchanged, so negative heights reach the record as they are.
// Value-initialising the struct zeroes the unused face bytes, which the byte-wise font comparison
// in ExpectSameObject relies on.
LOGFONTA Font(const char* face, int32_t height) {
    LOGFONTA font{};
    font.lfHeight = height;
    font.lfWeight = 700;
    font.lfItalic = 1;
    SetFaceName(font, face);
    return font;
}

// Gives a record values that differ from every default.
void SetCommon(TIEVObjectRec& o, int32_t seed) {
    // FillStore numbers its objects from seed 1 upwards, so transparency runs from 199 downwards
    // and never reaches the default 255.
    o.Transparency = 200 - seed;
    o.KeepAspectRatio = true;
    o.PenColor = TColor(0x102030 + seed);
    // Taking the seed modulo the enum sizes keeps the casts in range while still varying the pen
    // and brush styles between objects.
    o.PenStyle = TPenStyle(seed % 7);
    o.PenWidth = 2 + seed;
    o.BrushColor = TColor(0x405060 + seed);
    o.BrushStyle = TBrushStyle(seed % 8);
    // Highlighter is on for odd seeds only, so both values appear in the store.
    o.Highlighter = seed % 2 == 1;
    o.Flags = uint8_t(ievfVisible | ievfMoveable);
    o.ObjTag = 1000 + seed;
    o.Name = "object " + std::to_string(seed);
    o.TextEditable = false;
    // A shadow with every field changed from its default, so the round trip has to carry each
    // shadow field.
    o.Shadow = std::make_unique<TIEVSoftShadow>();
    o.Shadow->Enabled = true;
    o.Shadow->Radius = 4.5;
    o.Shadow->OffsetX = -3;
    o.Shadow->OffsetY = 6;
    o.Shadow->Intensity = 55;
    o.Shadow->ShadowColor = TRGB{1, 2, 3};
}

// Compares the common fields, the shadow, the user data, the text, the font and the curve points,
// then only the fields that matter for a's kind. An ASSERT failing inside this helper returns from
// the helper only, and the calling test goes on.
void ExpectSameObject(const TIEVObjectRec& a, const TIEVObjectRec& b) {
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ((TRect{a.X1, a.Y1, a.X2, a.Y2}), (TRect{b.X1, b.Y1, b.X2, b.Y2}));
    EXPECT_EQ(a.Transparency, b.Transparency);
    EXPECT_EQ(a.KeepAspectRatio, b.KeepAspectRatio);
    EXPECT_EQ(a.PenColor, b.PenColor);
    EXPECT_EQ(a.PenStyle, b.PenStyle);
    EXPECT_EQ(a.PenWidth, b.PenWidth);
    EXPECT_EQ(a.BrushColor, b.BrushColor);
    EXPECT_EQ(a.BrushStyle, b.BrushStyle);
    EXPECT_EQ(a.Highlighter, b.Highlighter);
    EXPECT_EQ(a.Flags, b.Flags);
    EXPECT_EQ(a.ObjTag, b.ObjTag);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.TextEditable, b.TextEditable);
    // Both records must have a shadow before they are dereferenced. This is why tests that build
    // records by hand set one.
    ASSERT_TRUE(a.Shadow && b.Shadow);
    EXPECT_EQ(a.Shadow->Enabled, b.Shadow->Enabled);
    EXPECT_EQ(a.Shadow->Radius, b.Shadow->Radius);
    EXPECT_EQ(a.Shadow->OffsetX, b.Shadow->OffsetX);
    EXPECT_EQ(a.Shadow->OffsetY, b.Shadow->OffsetY);
    EXPECT_EQ(a.Shadow->Intensity, b.Shadow->Intensity);
    EXPECT_EQ(a.Shadow->ShadowColor, b.Shadow->ShadowColor);
    EXPECT_EQ(a.UserDataLength, b.UserDataLength);
    // The bytes are compared only when the lengths match, so memcmp never reads past the shorter
    // buffer. A length mismatch has already failed the check above.
    if (a.UserDataLength > 0 && b.UserDataLength == a.UserDataLength) {
        EXPECT_EQ(0, std::memcmp(a.UserData, b.UserData, size_t(a.UserDataLength)));
    }
    EXPECT_EQ(a.Text, b.Text);
    EXPECT_EQ(bool(a.Font), bool(b.Font));
    if (a.Font && b.Font) {
        // Compared as raw bytes, so the face-name padding must match too, not only the named
        // fields.
        EXPECT_EQ(0, std::memcmp(a.Font.get(), b.Font.get(), sizeof(LOGFONTA)));
    }
    EXPECT_EQ(a.CurvePoints, b.CurvePoints);
    switch (a.Kind) {
    case ievkLINE:
    case ievkLINELABEL:
        EXPECT_EQ(a.BeginShape, b.BeginShape);
        EXPECT_EQ(a.EndShape, b.EndShape);
        EXPECT_EQ(a.ShapeWidth, b.ShapeWidth);
        EXPECT_EQ(a.ShapeLength, b.ShapeLength);
        if (a.Kind == ievkLINELABEL) {
            EXPECT_EQ(a.LabelBrushColor, b.LabelBrushColor);
            EXPECT_EQ(a.LabelBrushStyle, b.LabelBrushStyle);
            EXPECT_EQ(a.LabelPosition, b.LabelPosition);
            EXPECT_EQ(a.LabelShape, b.LabelShape);
            EXPECT_EQ(a.TextAlign, b.TextAlign);
        }
        break;
    case ievkARC:
        EXPECT_EQ(a.ArcStart, b.ArcStart);
        EXPECT_EQ(a.ArcEnd, b.ArcEnd);
        break;
    case ievkBITMAP: EXPECT_EQ(a.BitmapBorder, b.BitmapBorder); break;
    case ievkTEXT:
        EXPECT_EQ(a.TextAlign, b.TextAlign);
        EXPECT_EQ(a.TextAutoSize, b.TextAutoSize);
        EXPECT_EQ(a.CurveCharAngle, b.CurveCharAngle);
        break;
    case ievkMEMO:
        EXPECT_EQ(a.MemoCharFormats, b.MemoCharFormats);
        ASSERT_TRUE(a.MemoFormats && b.MemoFormats);
        ASSERT_EQ(a.MemoFormats->size(), b.MemoFormats->size());
        // The text formats are compared as raw structures, so every byte of each entry has to
        // survive the round trip.
        for (size_t i = 0; i < a.MemoFormats->size(); ++i)
            EXPECT_EQ(0, std::memcmp(&(*a.MemoFormats)[i], &(*b.MemoFormats)[i], sizeof(TIETextFormat)));
        EXPECT_EQ(a.MemoUniformFormat, b.MemoUniformFormat);
        EXPECT_EQ(a.TextAutoSize, b.TextAutoSize);
        EXPECT_EQ(a.MemoLineSpacing, b.MemoLineSpacing);
        EXPECT_EQ(a.MemoBorderColor, b.MemoBorderColor);
        EXPECT_EQ(a.MemoBorderStyle, b.MemoBorderStyle);
        EXPECT_EQ(a.TextAlign, b.TextAlign);
        EXPECT_EQ(a.MemoLineHeight, b.MemoLineHeight);
        EXPECT_EQ(a.MemoHasBitmap, b.MemoHasBitmap);
        EXPECT_EQ(a.BitmapBorder, b.BitmapBorder);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a.MemoMargins[i], b.MemoMargins[i]);
        EXPECT_EQ(a.MemoBrushStyle, b.MemoBrushStyle);
        break;
    case ievkRULER:
        EXPECT_EQ(a.RulerUnit, b.RulerUnit);
        EXPECT_EQ(a.RulerType, b.RulerType);
        break;
    case ievkPOLYLINE:
        EXPECT_EQ(a.Points, b.Points);
        EXPECT_EQ(a.PointFrame, b.PointFrame);
        EXPECT_EQ(a.Closed, b.Closed);
        break;
    case ievkANGLE:
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a.AnglePoints[i], b.AnglePoints[i]);
        break;
    case ievkPLUGIN:
        ASSERT_TRUE(a.Plugin && b.Plugin);
        // These casts hold only because TaggedPlugin is the one plug-in class these tests create.
        EXPECT_EQ(static_cast<TaggedPlugin&>(*a.Plugin).Value, static_cast<TaggedPlugin&>(*b.Plugin).Value);
        break;
    default: break;
    }
}

// Fixture with two stores. Tests usually fill and save source, then load into loaded, so each
// check compares two independent stores.
class VectStreams : public ::testing::Test {
protected:
    // Registered once for the whole suite. The damaged-stream test unregisters the class and
    // registers it again before it ends.
    static void SetUpTestSuite() { IEVRegisterPluginClass<TaggedPlugin>("TaggedPlugin"); }
    static void TearDownTestSuite() { IEVUnregisterPluginClass("TaggedPlugin"); }

    // One object of every kind, all with values other than the defaults, two sharing a bitmap.
    void FillStore(TIEVectObjectStore& store) {
        // One picture, with alpha, is attached to both bitmap objects and to the memo, so saving
        // must find that they share it.
        TIEBitmap picture;
        FillBitmap(picture, 10, true);
        int32_t seed = 0;
        // Seed is incremented before SetCommon, so the first object gets seed 1. The common values
        // are applied after the kind-specific fields, which they do not overlap. Returns the
        // handle of the appended copy.
        auto add = [&](TIEVObjectRec&& record) {
            SetCommon(record, ++seed);
            return store.AppendObjectCopy(record);
        };
        // Objects are appended in a fixed order, so handles 0 to 12 are line, box, ellipse, arc,
        // two bitmaps, text, ruler, polyline, angle, memo, label and plug-in. The round-trip test
        // relies on handles 4, 5 and 10. This line runs right to left and upwards, so the
        // unnormalised corners must survive.
        TIEVObjectRec line = Object(ievkLINE, 50, 40, 10, 5);
        line.BeginShape = ieesARROW, line.EndShape = ieesTRIANGLE, line.ShapeWidth = 7, line.ShapeLength = 13;
        add(std::move(line));
        add(Object(ievkBOX, 1, 2, 30, 40));
        add(Object(ievkELLIPSE, 3, 4, 50, 60));
        TIEVObjectRec arc = Object(ievkARC, 5, 6, 70, 80);
        arc.ArcStart = 0.25, arc.ArcEnd = 3.5;
        add(std::move(arc));
        // The two bitmap objects differ only in X2 (20 and 21) and point at the same picture.
        for (int i = 0; i < 2; ++i) {
            TIEVObjectRec bitmap = Object(ievkBITMAP, 7, 8, 20 + i, 30);
            bitmap.BitmapBorder = true;
            hobj handle = add(std::move(bitmap));
            store.SetObjBitmap(handle, &picture);
        }
        TIEVObjectRec text = Object(ievkTEXT, 0, 0, 90, 20);
        text.Text = "curved text";
        text.Font = std::make_unique<LOGFONTA>(Font("Serif", -17));
        text.TextAlign = 2, text.TextAutoSize = true;
        text.CurvePoints = {{0, 0.5}, {0.5, 0.25}, {1, 0.5}};
        text.CurveCharAngle = 450;
        add(std::move(text));
        // A ruler drawn right to left with its own font. Its unit and type differ from the
        // defaults.
        TIEVObjectRec ruler = Object(ievkRULER, 90, 10, 10, 10);
        ruler.RulerUnit = ieuCENTIMETERS, ruler.RulerType = iertEND;
        ruler.Font = std::make_unique<LOGFONTA>(Font("Sans", 14));
        add(std::move(ruler));
        TIEVObjectRec polyline = Object(ievkPOLYLINE, 2, 3, 40, 50);
        polyline.Points = {{0, 0}, {10, 5}, {3, 9}};
        polyline.PointFrame = TRect{0, 0, 10, 9};
        polyline.Closed = true;
        add(std::move(polyline));
        TIEVObjectRec angle = Object(ievkANGLE, 0, 0, 30, 30);
        angle.AnglePoints[0] = {1, 2}, angle.AnglePoints[1] = {15, 16}, angle.AnglePoints[2] = {29, 3};
        angle.Font = std::make_unique<LOGFONTA>(Font("Sans", 9));
        add(std::move(angle));
        TIEVObjectRec memo = Object(ievkMEMO, 10, 10, 80, 60);
        memo.Text = "two formats";
        memo.Font = std::make_unique<LOGFONTA>(Font("Sans", -12));
        // The memo's per-character formats hold only indices 0 and 1, matching the two entries in
        // the format list made below.
        memo.MemoCharFormats = std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0};
        memo.MemoFormats = std::make_unique<TIETextFormatList>(2);
        (*memo.MemoFormats)[0].SetName("Sans");
        (*memo.MemoFormats)[1].SetName("Serif");
        (*memo.MemoFormats)[1].FontHeight = -20;
        memo.MemoUniformFormat = false, memo.TextAutoSize = true, memo.MemoLineSpacing = 3;
        memo.MemoBorderColor = TColor(0x00FF00), memo.MemoBorderStyle = TPenStyle::psDot, memo.TextAlign = 3;
        memo.MemoLineHeight = 14, memo.MemoHasBitmap = true, memo.BitmapBorder = true;
        memo.MemoMargins[0] = 1.5, memo.MemoMargins[1] = 2, memo.MemoMargins[2] = 3, memo.MemoMargins[3] = 4.25;
        memo.MemoBrushStyle = TBrushStyle::bsClear;
        // The memo also points at the shared picture, which makes it the third user of that entry.
        hobj memoHandle = add(std::move(memo));
        store.SetObjBitmap(memoHandle, &picture);
        TIEVObjectRec label = Object(ievkLINELABEL, 5, 5, 60, 40);
        label.Text = "label";
        label.Font = std::make_unique<LOGFONTA>(Font("Sans", -11));
        label.LabelBrushColor = TColor(0x0000FF), label.LabelBrushStyle = TBrushStyle::bsCross;
        label.LabelPosition = 0, label.LabelShape = iesELLIPSE, label.TextAlign = 1;
        label.BeginShape = ieesTRIANGLE;
        add(std::move(label));
        // The plug-in object carries both its own data (Value 4242) and ordinary text, so both
        // paths are saved.
        TIEVObjectRec plugin = Object(ievkPLUGIN, 4, 4, 24, 24);
        auto instance = std::make_unique<TaggedPlugin>();
        instance->Value = 4242;
        plugin.Plugin = std::move(instance);
        plugin.Text = "plug";
        add(std::move(plugin));
        // User data on one object.
        TIEVObjectRec& withData = *store.GetObjRecord(1);
        // User data is attached directly to the stored record of handle 1 (the box) after it is
        // appended. The three bytes have no terminator, so only UserDataLength bounds them.
        withData.UserData = std::malloc(3);
        std::memcpy(withData.UserData, "xyz", 3);
        withData.UserDataLength = 3;
    }

    TIEVectObjectStore source;
    TIEVectObjectStore loaded;
};

// Saves with scale 2.5 and loads everything back. Reaching Position == Size shows the loader
// consumed the whole stream, including every record and the bitmap table.
TEST_F(VectStreams, EveryKindRoundTripsWithEveryProperty) {
    FillStore(source);
    TMemoryStream stream;
    IEVSaveObjectsToStream(source, 2.5, stream);
    stream.SetPosition(0);
    double scale = 0;
    ASSERT_TRUE(IEVLoadObjectsFromStream(loaded, scale, stream));
    EXPECT_EQ(2.5, scale);
    EXPECT_EQ(stream.Size(), stream.Position());
    ASSERT_EQ(source.ObjectList().size(), loaded.ObjectList().size());
    for (size_t i = 0; i < source.ObjectList().size(); ++i) {
        SCOPED_TRACE(testing::Message() << "object " << i);
        // Objects are paired by list position, so loading must keep the saved order.
        ExpectSameObject(*source.GetObjRecord(source.ObjectList()[i]), *loaded.GetObjRecord(loaded.ObjectList()[i]));
    }
    // The two bitmap objects and the memo share one entry, alpha included.
    hobj firstBitmap = 4;
    TIEBitmap* bitmap = loaded.GetSharedBitmap(loaded.GetObjRecord(firstBitmap)->BitmapIndex);
    ASSERT_NE(nullptr, bitmap);
    EXPECT_EQ(loaded.GetObjRecord(firstBitmap)->BitmapIndex, loaded.GetObjRecord(5)->BitmapIndex);
    EXPECT_EQ(loaded.GetObjRecord(firstBitmap)->BitmapIndex, loaded.GetObjRecord(10)->BitmapIndex);
    // UseCount 3 counts the two bitmap objects plus the memo, so the shared entry was written once
    // and re-linked to all three.
    EXPECT_EQ(3, loaded.SharedBitmaps()[size_t(loaded.GetObjRecord(firstBitmap)->BitmapIndex)].UseCount);
    TIEBitmap expected;
    FillBitmap(expected, 10, true);
    // The last byte of the last row is 10 + 14 * 7 + 3 * 31 = 201.
    EXPECT_EQ(expected.GetScanline(3)[14], bitmap->GetScanline(3)[14]);
    ASSERT_TRUE(bitmap->HasAlphaChannel());
    EXPECT_EQ(100, bitmap->GetAlphaChannel()->GetScanline(2)[3]);
    // This alpha pixel was never set, so it reads 255, unlike the 100 just above.
    EXPECT_EQ(255, bitmap->GetAlphaChannel()->GetScanline(2)[2]);
}

// Save, load, save again. Identical bytes mean loading restores everything that saving writes, and
// saving gives the same bytes for the same content.
TEST_F(VectStreams, SavingTwiceGivesTheSameBytes) {
    FillStore(source);
    TMemoryStream first, second;
    IEVSaveObjectsToStream(source, 1.0, first);
    first.SetPosition(0);
    double scale = 0;
    ASSERT_TRUE(IEVLoadObjectsFromStream(loaded, scale, first));
    IEVSaveObjectsToStream(loaded, 1.0, second);
    ASSERT_EQ(first.Size(), second.Size());
    EXPECT_EQ(0, std::memcmp(first.Memory(), second.Memory(), size_t(first.Size())));
    // The size field counts from the signature to the end of the compressed block.
    int32_t size = 0;
    // The size field is the int32 right after the 4-byte signature. Here it equals the size of the
    // whole stream, since the stream holds nothing else.
    std::memcpy(&size, first.Memory() + 4, 4);
    EXPECT_EQ(first.Size(), size);
}

// The exact bytes of a line record in the current version, written and read from one table.
TEST_F(VectStreams, LineRecordHasTheDocumentedLayout) {
    // Current-version line record as little-endian fields. Only the fields set on the record below
    // differ from the defaults. The same table checks the saver's output and then feeds the
    // loader.
    const uint8_t record[] = {
        0, 0, 0, 0,                                       // handle
        1, 0, 0, 0, 2, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0,  // X1, Y1, X2, Y2
        1,                                                // kind: line
        0,                                                // keep aspect ratio
        0, 0, 0, 0, 0, 0, 0, 8, 64,                       // shadow off, radius 3.0
        0, 0, 0, 0, 0, 0, 0, 0,                           // shadow offsets
        100, 0, 0, 0, 0, 0, 0,                            // intensity, colour (b, g, r)
        0, 0, 0, 0,                                       // name ""
        9, 0, 0, 0,                                       // tag
        0x33, 0x22, 0x11, 0,                              // pen colour
        5,                                                // pen style: clear, stored sixth
        3, 0, 0, 0,                                       // pen width
        0xFF, 0xFF, 0xFF, 0,                              // brush colour
        1,                                                // brush style: clear
        15,                                               // flags
        255, 0, 0, 0,                                     // transparency
        0,                                                // highlighter
        0, 0, 0, 0,                                       // user data length
        2, 1, 10, 0, 0, 0, 20, 0, 0, 0,                   // begin, end shape, width, length
        1,                                                // text editable
    };
    // Only the tag, pen and end shapes are changed. Every other byte in the table is therefore the
    // record's default as written.
    TIEVObjectRec line = Object(ievkLINE, 1, 2, 30, 40);
    line.ObjTag = 9;
    line.PenColor = TColor(0x112233);
    line.PenStyle = TPenStyle::psClear;
    line.PenWidth = 3;
    line.BeginShape = ieesARROW, line.EndShape = ieesTRIANGLE;
    // A default shadow is needed because ExpectSameObject asserts both records have one.
    line.Shadow = std::make_unique<TIEVSoftShadow>();
    source.AppendObjectCopy(line);

    TMemoryStream stream;
    IEVSaveObjectsToStream(source, 1.0, stream);
    // Header, an empty table, then the zlib block: count 1 and the record.
    ASSERT_EQ(0, std::memcmp(stream.Memory(), "IEVP", 4));
    // The header is the 4-byte signature, the 4-byte size, the 8-byte scale and the int32 table
    // count at offset 16. With no bitmaps the table is empty and the compressed block starts at
    // 20.
    int32_t entries = -1;
    std::memcpy(&entries, stream.Memory() + 16, 4);
    ASSERT_EQ(0, entries);
    std::vector<uint8_t> block;
    int32_t produced = 0;
    // Inflates everything after the 20-byte header. Only the first produced bytes of the output
    // are meaningful.
    IEZDecompressBuffer(stream.Memory() + 20, int32_t(stream.Size() - 20), block, 0, produced);
    // The block starts with the object count as an int32, here 1, followed directly by the record.
    std::vector<uint8_t> expected = {1, 0, 0, 0};
    expected.insert(expected.end(), std::begin(record), std::end(record));
    EXPECT_EQ(expected, std::vector<uint8_t>(block.begin(), block.begin() + produced));

    // The same bytes read back.
    TMemoryStream built;
    // Rebuilds the same header by hand, with 0 in the size field. Loading still succeeds, so the
    // loader accepts a zero size field.
    built.WriteBuffer("IEVP", 4);
    int32_t zero = 0;
    double one = 1.0;
    built.WriteBuffer(&zero, 4), built.WriteBuffer(&one, 8), built.WriteBuffer(&zero, 4);
    {
        // The compressor is scoped so that it is finished and destroyed before the stream is
        // rewound and read.
        TZCompressionStream deflater(built, zcDefault);
        deflater.WriteBuffer(expected.data(), int64_t(expected.size()));
        deflater.Finish();
    }
    built.SetPosition(0);
    double scale = 0;
    ASSERT_TRUE(IEVLoadObjectsFromStream(loaded, scale, built));
    ASSERT_EQ(1, loaded.RecordCount());
    ExpectSameObject(*source.GetObjRecord(0), *loaded.GetObjRecord(0));
}

// Builds an old-version stream around records the test writes byte by byte.
std::unique_ptr<TMemoryStream> OldStream(char version, const std::vector<uint8_t>& records, int32_t count) {
    // Old header: "IEV" plus one version character, a zero size field, the scale, a zero table
    // count and then the compressed block. The block holds the object count and then the given
    // record bytes.
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer("IEV", 3);
    stream->WriteBuffer(&version, 1);
    int32_t zero = 0;
    stream->WriteBuffer(&zero, 4);
    // Version "1" stores the scale as an int32, and the later versions store it as a double. Both
    // use 3, which the old-version test expects back as 3.0.
    if (version == '1') {
        int32_t scale = 3;
        stream->WriteBuffer(&scale, 4);
    } else {
        double scale = 3;
        stream->WriteBuffer(&scale, 8);
    }
    stream->WriteBuffer(&zero, 4);
    TZCompressionStream deflater(*stream, zcDefault);
    deflater.WriteBuffer(&count, 4);
    // No record bytes are written for an empty vector, so a stream can claim a count with no data
    // behind it.
    if (!records.empty()) deflater.WriteBuffer(records.data(), int64_t(records.size()));
    deflater.Finish();
    // Rewound so the caller can load from the start.
    stream->SetPosition(0);
    return stream;
}

// Appends the value low byte first. For example, 0x0000FF gives FF 00 00 00, and negative values
// go through uint32 so that -1 gives four FF bytes.
void Put32(std::vector<uint8_t>& bytes, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

// Common part of a version "1" record: corners, kind, name, tag, pen, brush, flags.
std::vector<uint8_t> OldCommon(TIEVKind kind) {
    // Corners (1, 2) to (11, 12), written as four int32 values.
    std::vector<uint8_t> bytes;
    for (int32_t v : {1, 2, 11, 12}) Put32(bytes, v);
    bytes.push_back(kind);
    Put32(bytes, 0);           // name
    Put32(bytes, 5);           // tag
    Put32(bytes, 0x0000FF);    // pen colour
    // In old records the pen style byte follows the enum order, so 1 loads as psDash.
    bytes.push_back(1);        // pen style: dash
    Put32(bytes, 2);           // pen width
    Put32(bytes, 0x00FF00);    // brush colour
    bytes.push_back(0);        // brush style
    bytes.push_back(15);       // flags
    return bytes;
}

TEST_F(VectStreams, OldVersionsTakeTheDocumentedDefaults) {
    // The template font is deliberately unlike the expected result. The ruler's 12-high bold
    // "Arial" shows that the version "1" default does not come from the template.
    LOGFONTA templateFont = Font("Helvetica", -30);
    source.GetObjRecord(IEV_CURRENT_OBJECT)->Font = std::make_unique<LOGFONTA>(templateFont);
    // Version "1": an integer scale, a ruler without unit or font, a box without shadow fields.
    std::vector<uint8_t> records = OldCommon(ievkRULER);
    std::vector<uint8_t> box = OldCommon(ievkBOX);
    records.insert(records.end(), box.begin(), box.end());
    // Two records in one version "1" block: a ruler, then a box, each only the common part.
    auto stream = OldStream('1', records, 2);
    double scale = 0;
    // Loaded into source, which had no objects, so the two records get handles 0 and 1.
    ASSERT_TRUE(IEVLoadObjectsFromStream(source, scale, *stream));
    EXPECT_EQ(3.0, scale);
    ASSERT_EQ(2, source.RecordCount());
    const TIEVObjectRec& ruler = *source.GetObjRecord(0);
    EXPECT_EQ(ievkRULER, ruler.Kind);
    EXPECT_EQ(TPenStyle::psDash, ruler.PenStyle);
    ASSERT_TRUE(ruler.Font);
    EXPECT_EQ(12, ruler.Font->lfHeight);
    EXPECT_EQ("Arial", GetFaceName(*ruler.Font));
    EXPECT_EQ(700, ruler.Font->lfWeight);
    const TIEVObjectRec& oldBox = *source.GetObjRecord(1);
    EXPECT_EQ(255, oldBox.Transparency);
    EXPECT_TRUE(oldBox.TextEditable);
    // A version "1" box has no shadow bytes. Its shadow takes the defaults checked here: disabled,
    // radius 3.0, offset 2 and intensity 100.
    EXPECT_FALSE(oldBox.Shadow->Enabled);
    EXPECT_EQ(3.0, oldBox.Shadow->Radius);
    EXPECT_EQ(2, oldBox.Shadow->OffsetX);
    EXPECT_EQ(100, oldBox.Shadow->Intensity);

    // Version ":" angle: its points, but no font before "K", so a 10 high "Arial".
    std::vector<uint8_t> colonRecord = OldCommon(ievkANGLE);
    // Three angle points as six int32 values, (0, 0), (1, 1) and (2, 0). The test checks the last
    // one.
    for (int32_t v : {0, 0, 1, 1, 2, 0}) Put32(colonRecord, v);
    auto colonStream = OldStream(':', colonRecord, 1);
    ASSERT_TRUE(IEVLoadObjectsFromStream(loaded, scale, *colonStream));
    ASSERT_EQ(1, loaded.RecordCount());
    EXPECT_EQ((TPoint{2, 0}), loaded.GetObjRecord(0)->AnglePoints[2]);
    ASSERT_TRUE(loaded.GetObjRecord(0)->Font);
    EXPECT_EQ(10, loaded.GetObjRecord(0)->Font->lfHeight);
}

// Versions "1" and "2" store bitmaps as BMP; "7" to "<" add the alpha rows, last row first.
TEST_F(VectStreams, OldBitmapTablesAreRead) {
    // A 3 x 2 picture, black except one byte, which is enough to check that the image and its
    // orientation survive.
    TIEBitmap picture;
    picture.Allocate(3, 2, ie24RGB);
    picture.Fill(0);
    picture.GetScanline(0)[0] = 200;   // blue of the top-left pixel
    for (char version : {'2', '7'}) {
        SCOPED_TRACE(version);
        TMemoryStream stream;
        stream.WriteBuffer("IEV", 3);
        stream.WriteBuffer(&version, 1);
        int32_t zero = 0, one = 1;
        double scale = 1;
        stream.WriteBuffer(&zero, 4), stream.WriteBuffer(&scale, 8);
        // A table of one entry, followed by that entry's use count of 1, the same layout the
        // empty-store test reads at offsets 16 and 20.
        stream.WriteBuffer(&one, 4), stream.WriteBuffer(&one, 4);
        {
            TVuridArIO io;
            io.SetAttachedIEBitmap(&picture);
            // Version "2" writes the image as BMP and version "7" writes it as PNG.
            if (version == '2')
                io.SaveToStreamBMP(stream);
            else
                io.SaveToStreamPNG(stream);
        }
        if (version == '7') {
            // Alpha rows of 4 bytes (aligned), bottom row first: the top-left pixel is 50.
            std::vector<uint8_t> rows = {255, 255, 255, 0, 50, 255, 255, 0};
            TMemoryStream packed;
            {
                TZCompressionStream deflater(packed, zcDefault);
                deflater.WriteBuffer(rows.data(), int64_t(rows.size()));
                deflater.Finish();
            }
            // The compressed alpha block is written with its length in front.
            int32_t length = int32_t(packed.Size());
            stream.WriteBuffer(&length, 4);
            stream.WriteBuffer(packed.Memory(), length);
        }
        // One bitmap record pointing at table entry 0.
        std::vector<uint8_t> record = OldCommon(ievkBITMAP);
        Put32(record, 0);   // bitmap index
        auto block = OldStream(version, record, 1);
        // The stream built above, then the block of the helper (after its header and table).
        int64_t blockStart = 4 + 4 + 8 + 4;
        stream.WriteBuffer(block->Memory() + blockStart, block->Size() - blockStart);
        stream.SetPosition(0);
        TIEVectObjectStore store;
        double readScale = 0;
        ASSERT_TRUE(IEVLoadObjectsFromStream(store, readScale, stream));
        ASSERT_EQ(1, store.RecordCount());
        // Loading must link the record to the entry read from the hand-made table.
        TIEBitmap* loaded = store.GetSharedBitmap(store.GetObjRecord(0)->BitmapIndex);
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(3, loaded->GetWidth());
        EXPECT_EQ(200, loaded->GetScanline(0)[0]);
        if (version == '7') {
            ASSERT_TRUE(loaded->HasAlphaChannel());
            // Alpha row 0 is 50 and row 1 is 255, so the bottom-first rows were flipped back into
            // place.
            EXPECT_EQ(50, loaded->GetAlphaChannel()->GetScanline(0)[0]);
            EXPECT_EQ(255, loaded->GetAlphaChannel()->GetScanline(1)[0]);
        }
    }
}

TEST_F(VectStreams, EmptyStoreKeepsTheTemplatePicture) {
    // Gives the template object a picture. With no objects, only the template uses it.
    source.InitTemplate(TFont());
    TMemoryStream stream;
    IEVSaveObjectsToStream(source, 1.0, stream);
    int32_t entries = 0, uses = -1;
    std::memcpy(&entries, stream.Memory() + 16, 4);
    std::memcpy(&uses, stream.Memory() + 20, 4);
    EXPECT_EQ(1, entries);
    // Nothing but the template refers to the entry, so its use count is 0 and no image bytes
    // follow it.
    EXPECT_EQ(0, uses);   // used by the template only: no image written
    TIEBitmap sentinel;
    FillBitmap(sentinel, 99, false);
    // The target store's template gets a different picture and one box. Loading must remove the
    // box but keep this picture.
    loaded.SetObjBitmap(IEV_CURRENT_OBJECT, &sentinel);
    loaded.AppendObjectCopy(Object(ievkBOX, 0, 0, 5, 5));
    stream.SetPosition(0);
    double scale = 0;
    ASSERT_TRUE(IEVLoadObjectsFromStream(loaded, scale, stream));
    EXPECT_EQ(0u, loaded.ObjectList().size());
    TIEBitmap* kept = loaded.GetSharedBitmap(loaded.GetObjRecord(IEV_CURRENT_OBJECT)->BitmapIndex);
    ASSERT_NE(nullptr, kept);
    // The sentinel's byte is 99 + 4 * 7 + 31 = 158, which differs from any picture the saved
    // stream could hold.
    EXPECT_EQ(sentinel.GetScanline(1)[4], kept->GetScanline(1)[4]);
}

TEST_F(VectStreams, DamagedStreamsAreRejectedAndLeaveTheObjects) {
    FillStore(source);
    TMemoryStream good;
    IEVSaveObjectsToStream(source, 1.0, good);
    // This box marks the target's state. Every failed load below must leave exactly this one
    // object.
    loaded.AppendObjectCopy(Object(ievkBOX, 0, 0, 5, 5));
    double scale = 0;

    // Every truncation fails, with the object still there.
    for (int64_t length = 0; length < good.Size(); length += std::max<int64_t>(1, good.Size() / 97)) {
        // About 97 evenly spaced lengths are tried, starting at 0, up to one byte short of the
        // whole stream.
        TReadOnlyMemoryStream cut(good.Memory(), length);
        EXPECT_FALSE(IEVLoadObjectsFromStream(loaded, scale, cut)) << "length " << length;
        ASSERT_EQ(1u, loaded.ObjectList().size());
    }
    // Wrong signature or version character: false after four bytes.
    for (const char* head : {"IEV0", "IEVQ", "IEX1", "iev1"}) {
        // A fresh copy for each bad head, so only the first four bytes differ from a good stream.
        std::vector<uint8_t> bytes(good.Memory(), good.Memory() + good.Size());
        std::memcpy(bytes.data(), head, 4);
        TReadOnlyMemoryStream wrong(bytes.data(), int64_t(bytes.size()));
        EXPECT_FALSE(IEVLoadObjectsFromStream(loaded, scale, wrong)) << head;
        // The loader gives up right after reading the four-byte head.
        EXPECT_EQ(4, wrong.Position());
    }
    // Object counts and nested kind-0 counts far beyond the data.
    std::vector<uint8_t> nested;
    // A hand-made record: handle 0, zero corners, kind none, 57 zero bytes, then a huge count. The
    // 57 bytes cover keep aspect ratio through the user data length in the line table's layout, so
    // the count is read where a kind-0 record holds its nested count.
    Put32(nested, 0);
    for (int32_t v : {0, 0, 0, 0}) Put32(nested, v);
    nested.push_back(ievkNONE);
    nested.resize(nested.size() + 57, 0);  // the rest of the common part, zeroed (empty name)
    Put32(nested, 0x7FFFFFFF);
    // One stream claims about two billion objects with no data. The other has one kind-0 object
    // whose nested count is just as large. Both must fail without changing the target.
    for (auto& crafted : {OldStream('P', {}, 0x7FFFFFFF), OldStream('P', nested, 1)}) {
        EXPECT_FALSE(IEVLoadObjectsFromStream(loaded, scale, *crafted));
        EXPECT_EQ(1u, loaded.ObjectList().size());
    }
    // A plug-in class that is not registered.
    IEVUnregisterPluginClass("TaggedPlugin");
    good.SetPosition(0);
    EXPECT_FALSE(IEVLoadObjectsFromStream(loaded, scale, good));
    IEVRegisterPluginClass<TaggedPlugin>("TaggedPlugin");
    good.SetPosition(0);
    // The same stream loads once the class is back, so the failure came only from the missing
    // class. Re-registering also restores the suite's state.
    EXPECT_TRUE(IEVLoadObjectsFromStream(loaded, scale, good));
}

// IEIsVectStream accepts "IEV1" and "IEVP" and rejects "IEV0", "IEVQ" and input shorter than four
// bytes. In every case it leaves the position where it found it.
TEST(VectStreamTests, SignatureAndCombinedStreamTests) {
    struct Row {
        const char* bytes;
        bool expected;
    };
    for (const Row& row : {Row{"IEV1", true}, Row{"IEVP", true}, Row{"IEV0", false}, Row{"IEVQ", false},
                           Row{"IE", false}}) {
        TReadOnlyMemoryStream stream(row.bytes, int64_t(std::strlen(row.bytes)));
        EXPECT_EQ(row.expected, IEIsVectStream(stream)) << row.bytes;
        // The check is only a peek, so the position is still 0 afterwards.
        EXPECT_EQ(0, stream.Position());
    }
    // offset, a (pretend) layers stream, then the objects.
    auto isLayers = [](TStream& stream) {
        char head[4] = {};
        int64_t at = stream.Position();
        bool yes = stream.Read(head, 4) == 4 && std::memcmp(head, "LAYR", 4) == 0;
        stream.SetPosition(at);
        return yes;
    };
    TMemoryStream all;
    // The offset is measured from the start of the stream. "LAYR" fills bytes 4 to 7 and "IEVP"
    // starts at byte 8.
    int32_t offset = 8;
    all.WriteBuffer(&offset, 4);
    all.WriteBuffer("LAYRIEVP", 8);
    all.SetPosition(0);
    // True needs both checks: the layers check at the current position and an objects signature at
    // the offset. The position is restored to 0 afterwards.
    EXPECT_TRUE(IEIsAllStream(all, isLayers));
    EXPECT_EQ(0, all.Position());
    // An offset past the end has no signature to read, so the answer is false.
    offset = 1000;  // beyond the end
    all.SetPosition(0), all.WriteBuffer(&offset, 4), all.SetPosition(0);
    EXPECT_FALSE(IEIsAllStream(all, isLayers));
    // Offset 4 points at "LAYR", which is not an objects signature.
    offset = 4;     // not an objects stream there
    all.SetPosition(0), all.WriteBuffer(&offset, 4), all.SetPosition(0);
    EXPECT_FALSE(IEIsAllStream(all, isLayers));
}

TEST(VectStreamTests, UndoKeepsTheNewestSnapshotsUpToTheLimit) {
    TIEVectObjectStore store;
    TIEVectUndoList undo;
    // At most three snapshots are kept.
    undo.Limit = 3;
    for (int i = 0; i < 5; ++i) {
        store.AppendObjectCopy(Object(ievkBOX, 0, 0, i, i));
        // Each snapshot holds one more object than the previous one, from 1 to 5.
        undo.Save(store, 1.0);
    }
    // Five saves with a limit of 3 keep three snapshots.
    ASSERT_EQ(3, undo.Count());
    // The oldest kept snapshot holds three objects, the newest five.
    TIEVectObjectStore restored;
    double scale = 0;
    undo.Snapshot(0)->SetPosition(0);
    // Snapshot 0 is the oldest kept, with three objects, so the snapshots with one and two objects
    // were dropped. The snapshot has to be rewound before loading.
    ASSERT_TRUE(IEVLoadObjectsFromStream(restored, scale, *undo.Snapshot(0)));
    EXPECT_EQ(3u, restored.ObjectList().size());
    // Removes the newest snapshot.
    undo.DropLast();
    EXPECT_EQ(2, undo.Count());
    undo.Limit = 0;
    // With a limit of 0, Save adds nothing and the count stays at 2.
    undo.Save(store, 1.0);
    EXPECT_EQ(2, undo.Count());
}

}  // namespace
