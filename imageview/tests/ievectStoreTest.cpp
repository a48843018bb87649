// The vector-object store: appending copies with every property, growth of the arrays, the
// selection and its events, the shared-bitmap table and cloning into another store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "imageview/ievectStore.h"

namespace {

// A plug-in that counts its clones and remembers where it was attached.
class CountingPlugin : public TIEVPluginObject {
public:
    // Incremented on each Clone, so a copy of an instance holding 10 holds 11; the plug-in test
    // uses this to prove that appending calls Clone exactly once.
    int Value = 0;
    std::unique_ptr<TIEVPluginObject> Clone() const override {
        auto copy = std::make_unique<CountingPlugin>();
        copy->Value = Value + 1;
        return copy;
    }
};

// Fills every row with one shade, so two bitmaps made with the same shade have equal content and a
// different shade gives different content. With alpha set, it also writes 7 into one alpha byte of
// row 1. It returns the same bitmap so the call can be passed straight to SetObjBitmap.
TIEBitmap* MakeBitmap(TIEBitmap& bitmap, uint8_t shade, bool alpha = false) {
    bitmap.Allocate(4, 3, ie24RGB);
    // Twelve bytes per row is 4 pixels times 3 bytes of ie24RGB, so each row is covered exactly.
    for (int32_t y = 0; y < 3; ++y) std::memset(bitmap.GetScanline(y), shade, 12);
    if (alpha) bitmap.GetAlphaChannel()->GetScanline(1)[2] = 7;
    return &bitmap;
}

// Each test gets a fresh store whose host hooks count full updates and select events. The image
// size of 100 by 80 is what an empty selection extent is built from.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        store.Host.FullUpdate = [this] { ++updates; };
        store.Host.SelectObject = [this] { ++selectEvents; };
        store.Host.ImageSize = [] { return TSize{100, 80}; };
    }
    // Only kind and corners are set; every other field keeps its default. The selection test
    // relies on those default flags letting a record be selected.
    TIEVObjectRec Box(int x1, int y1, int x2, int y2, TIEVKind kind = ievkBOX) {
        TIEVObjectRec record;
        record.Kind = kind;
        record.X1 = x1, record.Y1 = y1, record.X2 = x2, record.Y2 = y2;
        return record;
    }
    TIEVectObjectStore store;
    int updates = 0;
    int selectEvents = 0;
};

TEST_F(Store, AppendedCopiesKeepEveryPropertyAndOwnTheirData) {
    // The corners are given reversed, so the copy's normalisation to 10,20,30,40 is visible.
    TIEVObjectRec text = Box(30, 40, 10, 20, ievkTEXT);
    text.PenColor = TColor(0x123456);
    text.PenStyle = TPenStyle::psDash;
    text.PenWidth = 3;
    text.BrushColor = TColor(0x654321);
    text.BrushStyle = TBrushStyle::bsCross;
    text.Transparency = 99;
    text.KeepAspectRatio = true;
    text.TextAlign = 2;
    text.TextAutoSize = true;
    text.CurveCharAngle = 450;
    text.ObjTag = 77;
    text.Flags = ievfSelectable | ievfVisible;
    text.Text = "label";
    text.Font = std::make_unique<LOGFONTA>();
    text.Font->lfHeight = -20;
    text.CurvePoints = {{0, 0.5}, {1, 0.5}};
    text.Name = "caption";
    text.Shadow = std::make_unique<TIEVSoftShadow>();
    text.Shadow->Enabled = true;
    text.Shadow->Radius = 4.5;
    text.Shadow->OffsetX = 3;
    text.Shadow->ShadowColor = TRGB{1, 2, 3};
    // Points on a text record are dropped by the copy.
    text.Points = {{1, 1}};   // only polylines keep points
    text.AnglePoints[1] = Point(9, 8);

    // The first append to an empty store gets handle 0. IEV_PREVIOUS_OBJECT then resolves to that
    // same record.
    hobj handle = store.AppendObjectCopy(text);
    const TIEVObjectRec& copy = *store.GetObjRecord(handle);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(store.GetObjRecord(IEV_PREVIOUS_OBJECT), &copy);
    // ALL and NULL name no single record, so no record is returned for them.
    EXPECT_EQ(store.GetObjRecord(IEV_ALL_OBJECTS), nullptr);
    EXPECT_EQ(store.GetObjRecord(IEV_NULL_OBJECT), nullptr);
    // Normalised box, plain fields as given.
    EXPECT_EQ((TRect{copy.X1, copy.Y1, copy.X2, copy.Y2}), (TRect{10, 20, 30, 40}));
    EXPECT_EQ(copy.PenColor, TColor(0x123456));
    EXPECT_EQ(copy.PenStyle, TPenStyle::psDash);
    EXPECT_EQ(copy.PenWidth, 3);
    EXPECT_EQ(copy.BrushColor, TColor(0x654321));
    EXPECT_EQ(copy.BrushStyle, TBrushStyle::bsCross);
    EXPECT_EQ(copy.Transparency, 99);
    EXPECT_TRUE(copy.KeepAspectRatio);
    EXPECT_EQ(copy.TextAlign, 2);
    EXPECT_TRUE(copy.TextAutoSize);
    EXPECT_EQ(copy.CurveCharAngle, 450);
    EXPECT_EQ(copy.ObjTag, 77);
    EXPECT_EQ(copy.Flags, ievfSelectable | ievfVisible);
    EXPECT_EQ(copy.AnglePoints[1], Point(9, 8));
    // Owned data copied deeply.
    EXPECT_EQ(copy.Text, "label");
    ASSERT_TRUE(copy.Font);
    // Different pointers with equal content show that the font was copied deeply rather than
    // shared. The same holds for the shadow below.
    EXPECT_NE(copy.Font.get(), text.Font.get());
    EXPECT_EQ(copy.Font->lfHeight, -20);
    EXPECT_EQ(copy.CurvePoints, text.CurvePoints);
    EXPECT_EQ(copy.Name, "caption");
    ASSERT_TRUE(copy.Shadow);
    EXPECT_NE(copy.Shadow.get(), text.Shadow.get());
    EXPECT_TRUE(copy.Shadow->Enabled);
    EXPECT_EQ(copy.Shadow->Radius, 4.5);
    EXPECT_EQ(copy.Shadow->OffsetX, 3);
    EXPECT_EQ(copy.Shadow->ShadowColor, (TRGB{1, 2, 3}));
    EXPECT_TRUE(copy.Points.empty());
    EXPECT_EQ(store.ObjectList(), std::vector<hobj>{0});
}

TEST_F(Store, KindRulesOfTheCopy) {
    // Lines keep their direction and a text always gets a text; a memo without one keeps none.
    TIEVObjectRec line = Box(50, 60, 5, 6, ievkLINE);
    line.BeginShape = ieesARROW;
    line.ShapeWidth = 12;
    // Unlike the box, the line's reversed corners 50,60 to 5,6 come back unchanged.
    const TIEVObjectRec& lineCopy = *store.GetObjRecord(store.AppendObjectCopy(line));
    EXPECT_EQ((TRect{lineCopy.X1, lineCopy.Y1, lineCopy.X2, lineCopy.Y2}), (TRect{50, 60, 5, 6}));
    EXPECT_EQ(lineCopy.BeginShape, ieesARROW);
    EXPECT_EQ(lineCopy.ShapeWidth, 12);
    EXPECT_EQ(lineCopy.Name, "");

    // A line label appended without text gets an empty string, not an absent one.
    const TIEVObjectRec& textCopy = *store.GetObjRecord(store.AppendObjectCopy(Box(0, 0, 1, 1, ievkLINELABEL)));
    EXPECT_EQ(textCopy.Text, "");

    TIEVObjectRec memo = Box(0, 0, 9, 9, ievkMEMO);
    // A memo appended without text keeps the optional empty.
    EXPECT_FALSE(store.GetObjRecord(store.AppendObjectCopy(memo))->Text.has_value());
    memo.Text = "ab";
    memo.MemoCharFormats = std::vector<int32_t>{1, 0, 0};
    memo.MemoFormats = std::make_unique<TIETextFormatList>(2);
    (*memo.MemoFormats)[1].FontHeight = -30;
    memo.MemoMargins[2] = 12.5;
    const TIEVObjectRec& memoCopy = *store.GetObjRecord(store.AppendObjectCopy(memo));
    EXPECT_EQ(memoCopy.Text, "ab");
    EXPECT_EQ(memoCopy.MemoCharFormats, memo.MemoCharFormats);
    ASSERT_TRUE(memoCopy.MemoFormats);
    EXPECT_EQ((*memoCopy.MemoFormats)[1].FontHeight, -30);
    EXPECT_EQ(memoCopy.MemoMargins[2], 12.5);

    // Only polylines keep Points, and PointFrame and Closed travel with them.
    TIEVObjectRec polyline = Box(0, 0, 10, 10, ievkPOLYLINE);
    polyline.Points = {{0, 0}, {5, 9}, {10, 2}};
    polyline.PointFrame = TRect{0, 0, 10, 10};
    polyline.Closed = true;
    const TIEVObjectRec& polyCopy = *store.GetObjRecord(store.AppendObjectCopy(polyline));
    EXPECT_EQ(polyCopy.Points, polyline.Points);
    EXPECT_EQ(polyCopy.PointFrame, (TRect{0, 0, 10, 10}));
    EXPECT_TRUE(polyCopy.Closed);
}

TEST_F(Store, PluginInstancesAreClonedAndAttached) {
    TObject view;
    store.Host.View = &view;
    TIEVObjectRec plugin = Box(0, 0, 5, 5, ievkPLUGIN);
    auto instance = std::make_unique<CountingPlugin>();
    instance->Value = 10;
    plugin.Plugin = std::move(instance);
    // A box goes first so the plug-in lands at handle 1. The Handle check then shows the clone is
    // given its new record's handle.
    store.AppendObjectCopy(Box(0, 0, 1, 1));
    hobj handle = store.AppendObjectCopy(plugin);
    auto* copy = dynamic_cast<CountingPlugin*>(store.GetObjRecord(handle)->Plugin.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Value, 11);
    EXPECT_EQ(copy->Handle, 1);
    EXPECT_EQ(copy->Owner, &view);
    // The clone's Record points into the store's own array, not at the caller's record.
    EXPECT_EQ(copy->Record, store.GetObjRecord(handle));
    // The class registry names it for saving and makes it for loading.
    EXPECT_EQ(IEVPluginClassName(*copy), "");
    IEVRegisterPluginClass<CountingPlugin>("counting");
    EXPECT_EQ(IEVPluginClassName(*copy), "counting");
    EXPECT_TRUE(dynamic_cast<CountingPlugin*>(IEVCreatePlugin("counting").get()));
    EXPECT_EQ(IEVCreatePlugin("missing"), nullptr);
    IEVUnregisterPluginClass("counting");
}

TEST_F(Store, ArraysGrowInStepsAndHandlesStayValid) {
    // An empty store allocates nothing until the first append.
    EXPECT_EQ(store.RecordCapacity(), 0);
    store.AppendObjectCopy(Box(0, 0, 1, 1, ievkPLUGIN));
    // Record is set by hand so that the later check can see it follow the record when the array is
    // reallocated.
    store.GetObjRecord(0)->Plugin = std::make_unique<CountingPlugin>();
    store.GetObjRecord(0)->Plugin->Record = store.GetObjRecord(0);
    // The first append allocates 522 slots for both the records and the object list.
    EXPECT_EQ(store.RecordCapacity(), 522);
    EXPECT_EQ(store.ObjectListCapacity(), 522);
    for (int i = 1; i < 512; ++i) {
        TIEVObjectRec record = Box(i, i, i + 1, i + 1, ievkTEXT);
        record.Text = std::to_string(i);
        store.AppendObjectCopy(record);
    }
    // After 512 records there are still 522 slots. The 513th append grows both arrays by 512 to
    // 1034, although ten slots were still free.
    EXPECT_EQ(store.RecordCapacity(), 522);
    store.AppendObjectCopy(Box(0, 0, 1, 1));
    EXPECT_EQ(store.RecordCapacity(), 1034);
    EXPECT_EQ(store.ObjectListCapacity(), 1034);
    EXPECT_EQ(store.GetObjRecord(511)->Text, "511");
    // Handles are indexes, so records 300 and 511 read back correctly after the move.
    EXPECT_EQ(store.GetObjRecord(300)->X1, 300);
    // A plug-in follows its record when the array moves.
    EXPECT_EQ(store.GetObjRecord(0)->Plugin->Record, store.GetObjRecord(0));
    // A record of the store itself can be appended again.
    hobj again = store.AppendObjectCopy(*store.GetObjRecord(300));
    EXPECT_EQ(store.GetObjRecord(again)->Text, "300");
}

TEST_F(Store, SelectionAndItsEvents) {
    store.AppendObjectCopy(Box(10, 10, 20, 20));
    TIEVObjectRec fixed = Box(40, 5, 50, 60);
    // Visible but not selectable, so object 1 is never added to the selection.
    fixed.Flags = ievfVisible;
    store.AppendObjectCopy(fixed);
    store.AppendObjectCopy(Box(-5, 30, 15, 35));

    // None of these adds anything: 1 is not selectable, the current object is the template, NULL
    // is no object and 99 is out of range.
    store.SelectObjectNoEvent(1);
    store.SelectObjectNoEvent(IEV_CURRENT_OBJECT);   // the template is no object
    store.SelectObjectNoEvent(IEV_NULL_OBJECT);
    store.SelectObjectNoEvent(99);
    EXPECT_TRUE(store.Selection().empty());
    // SelectObject fires its event even when nothing was added; the NoEvent calls above fired
    // none.
    store.SelectObject(1);   // nothing added, the event still fires
    EXPECT_EQ(selectEvents, 1);
    // PREVIOUS resolves to the last appended handle, 2. Selecting 0 afterwards gives the order
    // 2,0, so the selection keeps the order of selecting.
    store.SelectObject(IEV_PREVIOUS_OBJECT);
    store.SelectObject(0);
    EXPECT_EQ(store.Selection(), (std::vector<hobj>{2, 0}));
    EXPECT_TRUE(store.ObjectIsSelected(IEV_PREVIOUS_OBJECT));
    TRect extent;
    store.GetSelectionExtent(extent);
    // This is the union of object 0 (10,10,20,20) and object 2 (-5,30,15,35), giving -5,10,20,35.
    // The negative left edge is kept as it is.
    EXPECT_EQ(extent, (TRect{-5, 10, 20, 35}));

    selectEvents = 0;
    // Deselecting fires an event only when something is actually removed.
    store.DeselectObject(1);   // not selected: no event
    EXPECT_EQ(selectEvents, 0);
    store.DeselectObject(2);
    EXPECT_EQ(selectEvents, 1);
    EXPECT_EQ(store.Selection(), std::vector<hobj>{0});
    // Clearing fires one select event and at least one full update.
    store.ClearSelectionAndRepaint();
    EXPECT_EQ(selectEvents, 2);
    EXPECT_GT(updates, 0);
    store.GetSelectionExtent(extent);
    // An empty selection gives the image size 100,80 as top-left and 0,0 as bottom-right.
    EXPECT_EQ(extent, (TRect{100, 80, 0, 0}));   // inverted when nothing is selected
}

TEST_F(Store, ObjectsExtent) {
    TRect extent;
    store.GetObjectsExtent(extent);
    // With no objects the extent is all zeros.
    EXPECT_EQ(extent, (TRect{0, 0, 0, 0}));
    store.AppendObjectCopy(Box(-10, -10, 20, 30));
    store.AppendObjectCopy(Box(3, 4, 5, 6, ievkLINE));
    store.GetObjectsExtent(extent);
    // From the box -10,-10,20,30 and the line inside it, the result is 0,0,21,31: the left and top
    // are cut at 0, and the right and bottom are one past the largest corner (20+1, 30+1).
    EXPECT_EQ(extent, (TRect{0, 0, 21, 31}));
}

TEST_F(Store, SharedBitmapsAreCountedReleasedAndReused) {
    TIEBitmap red, same, other;
    // red and same share content, while other differs by one shade step.
    MakeBitmap(red, 0x40, true);
    MakeBitmap(same, 0x40, true);
    MakeBitmap(other, 0x41, true);
    hobj a = store.AppendObjectCopy(Box(0, 0, 4, 3, ievkBITMAP));
    hobj b = store.AppendObjectCopy(Box(0, 0, 4, 3, ievkBITMAP));
    store.SetObjBitmap(a, &red);
    store.SetObjBitmap(b, &same);
    // Equal content is found in the table and counted instead of added again, so one entry has a
    // use count of 2.
    ASSERT_EQ(store.SharedBitmaps().size(), 1u);
    EXPECT_EQ(store.SharedBitmaps()[0].UseCount, 2);
    // The table holds its own copy, so the caller's bitmaps can go out of scope.
    EXPECT_NE(store.GetSharedBitmap(0), &red);   // the table holds a copy
    EXPECT_EQ(store.FindSharedBitmap(same), 0);
    EXPECT_EQ(store.FindSharedBitmap(other), -1);

    // Assigning null releases one use. At zero uses the entry's bitmap is freed but its slot
    // stays, so the table size stays 1.
    store.SetObjBitmap(a, nullptr);
    EXPECT_EQ(store.SharedBitmaps()[0].UseCount, 1);
    store.SetObjBitmap(b, nullptr);
    EXPECT_EQ(store.GetSharedBitmap(0), nullptr);
    store.SetObjBitmap(a, &other);
    // The next new bitmap goes into the free slot 0 instead of growing the table.
    EXPECT_EQ(store.GetObjRecord(a)->BitmapIndex, 0);   // the free slot is reused
    EXPECT_EQ(store.SharedBitmaps().size(), 1u);

    // Copies of a bitmap object share its entry; without sharing every assignment copies.
    hobj c = store.AppendObjectCopy(*store.GetObjRecord(a));
    EXPECT_EQ(store.GetObjRecord(c)->BitmapIndex, 0);
    EXPECT_EQ(store.SharedBitmaps()[0].UseCount, 2);
    // With sharing off, assigning entry 0 copies it into a new entry 1 with one use.
    store.ShareBitmaps = false;
    store.SetObjBitmapIndex(b, 0);
    EXPECT_EQ(store.GetObjRecord(b)->BitmapIndex, 1);
    EXPECT_EQ(store.SharedBitmaps()[1].UseCount, 1);

    // An index that is no entry (as a damaged file may hold) gives no bitmap.
    store.ShareBitmaps = true;
    // 7 is past the table's two entries, -1 means no bitmap and 1000000 is far out of range. Each
    // leaves the record with index -1.
    for (int32_t index : {7, -1, 1000000}) {
        store.SetObjBitmapIndex(b, index);
        EXPECT_EQ(store.GetObjRecord(b)->BitmapIndex, -1) << index;
    }
}

TEST_F(Store, PackingRenumbersTheUsedEntries) {
    TIEBitmap first, second, third;
    hobj a = store.AppendObjectCopy(Box(0, 0, 1, 1, ievkBITMAP));
    hobj b = store.AppendObjectCopy(Box(0, 0, 1, 1, ievkBITMAP));
    hobj c = store.AppendObjectCopy(Box(0, 0, 1, 1, ievkBITMAP));
    store.SetObjBitmap(a, MakeBitmap(first, 1));
    store.SetObjBitmap(b, MakeBitmap(second, 2));
    store.SetObjBitmap(c, MakeBitmap(third, 3));
    // The template has the same content as third, so it shares entry 2, which ends with two uses.
    store.SetObjBitmap(IEV_CURRENT_OBJECT, &third);
    // Releasing a leaves slot 0 unused. Packing removes it and shifts the rest: b goes from 1 to
    // 0, and c and the template go from 2 to 1.
    store.SetObjBitmap(a, nullptr);
    store.PackSharedBitmaps();
    ASSERT_EQ(store.SharedBitmaps().size(), 2u);
    EXPECT_EQ(store.GetObjRecord(b)->BitmapIndex, 0);
    EXPECT_EQ(store.GetObjRecord(c)->BitmapIndex, 1);
    EXPECT_EQ(store.GetObjRecord(IEV_CURRENT_OBJECT)->BitmapIndex, 1);
    EXPECT_EQ(store.SharedBitmaps()[1].UseCount, 2);
    // The first byte of entry 0 is second's shade 2, so the content moved along with the index.
    EXPECT_EQ(store.GetSharedBitmap(0)->GetScanline(0)[0], 2);
}

TEST_F(Store, DeleteAllKeepsTheTemplatesPicture) {
    int resets = 0, changes = 0;
    store.Host.ResetInteraction = [&] { ++resets; };
    store.Host.DoVectorialChanged = [&] { ++changes; };
    TFont font;
    font.SetName("DejaVu Sans");
    font.SetHeight(-13);
    font.SetStyle(fsBold | fsUnderline);
    font.SetColor(TColor(0x0000FF));
    // The template takes its pen colour from the font colour and keeps the bold and underline
    // styles. Its face name comes out as Arial, not the given name. It also gets a bitmap entry 64
    // pixels wide.
    store.InitTemplate(font);
    TIEVObjectRec* templ = store.GetObjRecord(IEV_CURRENT_OBJECT);
    EXPECT_EQ(templ->PenColor, TColor(0x0000FF));
    EXPECT_EQ(GetFaceName(*templ->Font), "Arial");
    EXPECT_EQ(store.GetObjFontStyles(IEV_CURRENT_OBJECT), fsBold | fsUnderline);
    ASSERT_NE(store.GetSharedBitmap(templ->BitmapIndex), nullptr);
    EXPECT_EQ(store.GetSharedBitmap(templ->BitmapIndex)->GetWidth(), 64);

    // New bitmap objects take the template's picture.
    hobj a = store.AppendObjectCopy(Box(0, 0, 64, 64, ievkBITMAP));
    // a uses the template's entry and b adds a second one, so there are two entries.
    store.SetObjBitmapIndex(a, templ->BitmapIndex);
    TIEBitmap extra;
    hobj b = store.AppendObjectCopy(Box(0, 0, 4, 3, ievkBITMAP));
    store.SetObjBitmap(b, MakeBitmap(extra, 9));
    store.SelectObject(a);
    EXPECT_EQ(store.SharedBitmaps().size(), 2u);

    // Deleting all objects clears the records, the list and the selection, and calls
    // ResetInteraction and DoVectorialChanged once each. Only the template's entry survives, as
    // entry 0 with one use. The record array is released to capacity 0.
    store.DeleteAllObjects();
    EXPECT_EQ(store.RecordCount(), 0);
    EXPECT_TRUE(store.ObjectList().empty());
    EXPECT_TRUE(store.Selection().empty());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(store.SharedBitmaps().size(), 1u);
    EXPECT_EQ(templ->BitmapIndex, 0);
    EXPECT_EQ(store.SharedBitmaps()[0].UseCount, 1);
    EXPECT_EQ(store.GetSharedBitmap(0)->GetWidth(), 64);
    EXPECT_EQ(store.RecordCapacity(), 0);
    store.AppendObjectCopy(Box(0, 0, 1, 1));
    // The next append allocates the first 522 slots again.
    EXPECT_EQ(store.RecordCapacity(), 522);
}

TEST_F(Store, CloningCopiesBitmapsIntoTheOtherTable) {
    TIEBitmap picture;
    hobj a = store.AppendObjectCopy(Box(0, 0, 4, 3, ievkBITMAP));
    store.SetObjBitmap(a, MakeBitmap(picture, 5));
    TIEVObjectRec memo = Box(0, 0, 8, 8, ievkMEMO);
    memo.MemoHasBitmap = true;
    memo.Text = "m";
    hobj m = store.AppendObjectCopy(memo);
    // The memo with MemoHasBitmap uses entry 0 as well, so entry 0 has two uses in the source.
    store.SetObjBitmapIndex(m, 0);
    store.AppendObjectCopy(Box(1, 2, 3, 4, ievkELLIPSE));

    TIEVectObjectStore other;
    int otherUpdates = 0;
    other.Host.FullUpdate = [&] { ++otherUpdates; };
    TIEBitmap own;
    // The target already uses its entry 0, so the cloned indices cannot keep their source values.
    hobj existing = other.AppendObjectCopy(Box(0, 0, 4, 3, ievkBITMAP));
    other.SetObjBitmap(existing, MakeBitmap(own, 200));

    // The clones are appended after the target's own record, at handles 1 to 3. The bitmap object
    // and the memo shared one source entry, but each gets its own new slot, 1 and 2, holding a
    // copy. The ellipse has no bitmap, and the target's entry 0 keeps shade 200.
    store.CloneAllObjectsInto(other);
    EXPECT_EQ(other.RecordCount(), 4);
    EXPECT_EQ(other.ObjectList(), (std::vector<hobj>{0, 1, 2, 3}));
    // Each cloned bitmap gets its own slot holding a copy.
    EXPECT_EQ(other.GetObjRecord(1)->BitmapIndex, 1);
    EXPECT_EQ(other.GetObjRecord(2)->BitmapIndex, 2);
    EXPECT_EQ(other.GetSharedBitmap(1)->GetScanline(0)[0], 5);
    EXPECT_EQ(other.GetObjRecord(2)->Text, "m");
    EXPECT_EQ(other.GetObjRecord(3)->Kind, ievkELLIPSE);
    EXPECT_EQ(other.GetObjRecord(3)->BitmapIndex, -1);
    EXPECT_EQ(other.GetSharedBitmap(0)->GetScanline(0)[0], 200);
    EXPECT_GE(otherUpdates, 4);
    // The source table is unchanged.
    EXPECT_EQ(store.SharedBitmaps().size(), 1u);
    // Cloning adds no uses to the source table.
    EXPECT_EQ(store.SharedBitmaps()[0].UseCount, 2);
}

TEST_F(Store, UserDataIsOwnedOnlyWithALength) {
    hobj a = store.AppendObjectCopy(Box(0, 0, 1, 1));
    // A block given together with a length is owned by the store and freed by DeleteAllObjects.
    void* block = std::malloc(16);
    store.SetObjUserData(a, block);
    store.SetObjUserDataLength(a, 16);
    // A copy never takes the block over.
    hobj b = store.AppendObjectCopy(*store.GetObjRecord(a));
    EXPECT_EQ(store.GetObjRecord(b)->UserData, nullptr);
    EXPECT_EQ(store.GetObjRecord(b)->UserDataLength, 0);
    static int borrowed = 0;
    // A pointer set without a length is not owned, so deleting all objects leaves this static int
    // alone.
    store.SetObjUserData(b, &borrowed);   // not owned: never freed
    store.DeleteAllObjects();             // frees the owned block (the sanitizer checks)
}

}  // namespace
