// The vector-object view: its notifications and interaction rules, objects made and edited by
// synthetic mouse input, in-place text editing, and the objects painted over the image.
#include <gtest/gtest.h>

#include "forms/Forms.h"
#include "imageio/vuridario.h"
#include "imageproc/vuridarproc.h"
#include "imageview/ievect.h"
#include "testsupport/TestSupport.h"

namespace {

struct VectOnForm {
    VectOnForm() {
        form.SetBounds(0, 0, 240, 190);
        view = new TVuridArVect(&form);   // owned by the form
        view->SetParent(&form);
        view->SetBorderStyle(TBorderStyle::bsNone);
        view->SetBounds(0, 0, 200, 150);
        view->HandleNeeded();
        view->SetCenter(false);
        TIEBitmap& image = *view->GetIEBitmap();
        image.Allocate(200, 150, ie24RGB);
        image.Fill(0xFFFFFF);
        view->Update();
    }
    void Down(int32_t x, int32_t y, uintptr_t keys = 0) { view->Perform(WM_LBUTTONDOWN, MK_LBUTTON | keys, MakeLParam(x, y)); }
    void Move(int32_t x, int32_t y, uintptr_t keys = MK_LBUTTON) { view->Perform(WM_MOUSEMOVE, keys, MakeLParam(x, y)); }
    void Up(int32_t x, int32_t y, uintptr_t keys = 0) { view->Perform(WM_LBUTTONUP, keys, MakeLParam(x, y)); }
    void Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uintptr_t keys = 0) {
        Down(x1, y1, keys);
        Move((x1 + x2) / 2, (y1 + y2) / 2, MK_LBUTTON | keys);
        Move(x2, y2, MK_LBUTTON | keys);
        Up(x2, y2, keys);
    }
    void Click(int32_t x, int32_t y, uintptr_t keys = 0) {
        Down(x, y, keys);
        Up(x, y, keys);
    }
    void DoubleClick(int32_t x, int32_t y) {
        Click(x, y);
        view->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(x, y));
        Up(x, y);
    }
    // A paint, which also records where polyline points are drawn.
    TBitmap& Paint() {
        painted.SetPixelFormat(TPixelFormat::pf24bit);
        painted.SetSize(view->Width(), view->Height());
        view->PaintTo(painted.Canvas(), 0, 0);
        return painted;
    }
    TRect Box(hobj handle) {
        const TIEVObjectRec& r = *view->GetObjRecord(handle);
        return TRect{r.X1, r.Y1, r.X2, r.Y2};
    }
    TIEVObjectRec Object(TIEVKind kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        TIEVObjectRec record;
        record.Kind = kind;
        record.X1 = x1, record.Y1 = y1, record.X2 = x2, record.Y2 = y2;
        return record;
    }

    TForm form;
    TVuridArVect* view;
    TBitmap painted;
};

TEST(VectView, NotificationsAndInteractionRules) {
    VectOnForm f;
    int before = 0;
    f.view->OnBeforeVectorialChanged = [&](TObject*) { ++before; };
    f.view->DoBeforeVectorialChanged();
    f.view->DoBeforeVectorialChanged();
    EXPECT_EQ(1, before);
    f.view->DoVectorialChanged();
    f.view->DoBeforeVectorialChanged();
    EXPECT_EQ(2, before);

    // A non-empty parent interaction keeps only the measuring bits and bit 15.
    f.view->VectInteract = mvMeasureArea | mvMeasurePerimeter | mvPutBox | mvSelectObjects | mvDragOnly | mvPutPlugin;
    f.view->SetMouseInteract(1);
    EXPECT_EQ(mvMeasureArea | mvMeasurePerimeter | mvDragOnly, f.view->VectInteract);

    // The unit becomes the template's ruler unit.
    f.view->SetMUnit(ieuMILLIMETERS);
    EXPECT_EQ(ieuMILLIMETERS, f.view->GetObjRecord(IEV_CURRENT_OBJECT)->RulerUnit);
}

TEST(VectView, LengthMeasurementCountsBothEndPixels) {
    VectOnForm f;
    f.view->SetMUnit(ieuCENTIMETERS);
    f.view->SetDpi(254, 254);
    EXPECT_DOUBLE_EQ(0.01, f.view->UnitsPerPixelX());
    f.view->VectInteract = mvMeasureLength;
    double measured = -1;
    std::string shown;
    f.view->OnDragLenEnd = [&](TObject*, double value) { measured = value; };
    f.view->OnMeasureHint = [&](TObject*, std::string& text, double) { shown = text; };
    f.Drag(10, 50, 110, 50);
    EXPECT_NEAR(1.01, measured, 1e-3);   // both end pixels counted on each axis
    EXPECT_EQ("1.01 cm", shown);
    EXPECT_EQ(0, f.view->Store().RecordCount());
}

TEST(VectView, AssignCopiesObjectsAndScale) {
    VectOnForm a, b;
    TIEVObjectRec picture = a.Object(ievkBITMAP, 1, 2, 30, 40);
    hobj handle = a.view->AppendObjectCopy(picture);
    TIEBitmap bitmap;
    bitmap.Allocate(3, 3, ie24RGB);
    bitmap.Fill(0x123456);
    a.view->Store().SetObjBitmap(handle, &bitmap);
    a.view->SetScale(2.5);
    b.view->AppendObjectCopy(b.Object(ievkBOX, 0, 0, 5, 5));
    b.view->AppendObjectCopy(b.Object(ievkBOX, 0, 0, 6, 6));
    b.view->Assign(a.view);
    ASSERT_EQ(1u, b.view->Store().ObjectList().size());
    EXPECT_EQ((TRect{1, 2, 30, 40}), b.Box(0));
    EXPECT_EQ(2.5, b.view->Scale());
    TIEBitmap* copied = b.view->Store().GetSharedBitmap(b.view->GetObjRecord(0)->BitmapIndex);
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(a.view->Store().GetSharedBitmap(a.view->GetObjRecord(0)->BitmapIndex), copied);
    b.view->Assign(nullptr);
    EXPECT_TRUE(b.view->Store().ObjectList().empty());
}

TEST(VectView, DraggingAndClickingCreateObjects) {
    VectOnForm f;
    int created = 0;
    f.view->OnNewObject = [&](TObject*, hobj) { ++created; };
    f.view->VectInteract = mvPutBox;
    // A click makes a template-sized box at the point.
    f.Click(100, 50);
    EXPECT_EQ((TRect{100, 50, 163, 113}), f.Box(0));
    // Right to left: the box is normalised.
    f.Drag(80, 60, 20, 10);
    ASSERT_EQ(2, f.view->Store().RecordCount());
    EXPECT_EQ((TRect{20, 10, 80, 60}), f.Box(1));
    EXPECT_TRUE(f.view->ObjectIsSelected(1));
    // With Ctrl a square.
    f.Drag(10, 100, 40, 110, MK_CONTROL);
    EXPECT_EQ((TRect{10, 100, 40, 130}), f.Box(2));
    // Drag only: a click makes nothing.
    f.view->VectInteract = mvPutBox | mvDragOnly;
    f.Click(150, 20);
    EXPECT_EQ(3, f.view->Store().RecordCount());
    // A line keeps its direction.
    f.view->VectInteract = mvPutLine;
    f.Drag(90, 90, 30, 70);
    EXPECT_EQ((TRect{90, 90, 30, 70}), f.Box(3));
    EXPECT_EQ(ievkLINE, f.view->GetObjRecord(3)->Kind);
    // Ctrl snaps a line to 45 degrees.
    f.Drag(100, 100, 130, 128, MK_CONTROL);
    EXPECT_EQ((TRect{100, 100, 130, 130}), f.Box(4));
    EXPECT_EQ(5, created);
}

TEST(VectView, SelectingMovingAndResizing) {
    VectOnForm f;
    hobj a = f.view->AppendObjectCopy(f.Object(ievkBOX, 20, 20, 60, 50));
    hobj b = f.view->AppendObjectCopy(f.Object(ievkBOX, 100, 20, 140, 50));
    f.view->VectInteract = mvSelectObjects;
    std::vector<hobj> userSelected, userDeselected;
    f.view->OnUserSelectObject = [&](TObject*, hobj h) { userSelected.push_back(h); };
    f.view->OnUserDeselectObject = [&](TObject*, hobj h) { userDeselected.push_back(h); };

    f.Click(20, 35);   // on a's border
    EXPECT_TRUE(f.view->ObjectIsSelected(a));
    f.Click(100, 35, MK_SHIFT);
    EXPECT_TRUE(f.view->ObjectIsSelected(b));
    EXPECT_EQ((std::vector<hobj>{a, b}), userSelected);
    f.Click(110, 20, MK_SHIFT);   // Shift-click on a selected object (not on a grip) removes it
    EXPECT_FALSE(f.view->ObjectIsSelected(b));
    EXPECT_EQ(std::vector<hobj>{b}, userDeselected);

    // Dragging a selected object by its border moves it.
    f.Drag(30, 20, 40, 30);
    EXPECT_EQ((TRect{30, 30, 70, 60}), f.Box(a));
    // Dragging its bottom-right grip resizes it.
    f.Drag(70, 60, 90, 80);
    EXPECT_EQ((TRect{30, 30, 90, 80}), f.Box(a));
    // Moving outside the image is refused with the option off.
    f.view->MoveBeyondImage = false;
    f.Down(30, 40);
    f.Move(150, 40);
    f.Up(150, 40);
    EXPECT_EQ((TRect{30, 30, 90, 80}), f.Box(a));

    // A rubber band on empty space selects what lies inside it.
    f.Drag(95, 15, 150, 60);
    EXPECT_TRUE(f.view->ObjectIsSelected(b));
    EXPECT_FALSE(f.view->ObjectIsSelected(a));

    // Ctrl on a line's end grip snaps that end to horizontal from the other end.
    hobj line = f.view->AppendObjectCopy(f.Object(ievkLINE, 20, 120, 80, 130));
    f.view->Store().ClearSelection();
    f.view->SelectObject(line);
    f.Drag(80, 130, 120, 134, MK_CONTROL);
    EXPECT_EQ((TRect{20, 120, 120, 120}), f.Box(line));
}

TEST(VectView, PolylinesAndAngles) {
    VectOnForm f;
    f.view->VectInteract = mvPutPolyline;
    f.Click(10, 10);
    f.Click(50, 10);
    f.DoubleClick(50, 40);
    ASSERT_EQ(1, f.view->Store().RecordCount());
    const TIEVObjectRec& polyline = *f.view->GetObjRecord(0);
    EXPECT_EQ(3u, polyline.Points.size());
    EXPECT_EQ((TRect{10, 10, 50, 40}), f.Box(0));
    EXPECT_TRUE(f.view->ObjectIsSelected(0));

    // A Ctrl-click removes a point while more than two are left.
    f.Paint();
    f.view->VectInteract = mvEditPolyline;
    f.Click(50, 10, MK_CONTROL);
    ASSERT_EQ(2u, f.view->GetObjRecord(0)->Points.size());
    EXPECT_EQ((TPoint{50, 40}), f.view->GetObjRecord(0)->Points[1]);
    f.Paint();
    f.Click(10, 10, MK_CONTROL);
    EXPECT_EQ(2u, f.view->GetObjRecord(0)->Points.size());
    // A click on a segment inserts a point there.
    f.Paint();
    f.Click(30, 25);
    ASSERT_EQ(3u, f.view->GetObjRecord(0)->Points.size());
    EXPECT_EQ((TPoint{30, 25}), f.view->GetObjRecord(0)->Points[1]);

    // Three clicks make an angle, selected, with a box symmetric about the vertex.
    f.view->VectInteract = mvPutAngle;
    f.view->Store().ClearSelection();
    f.Click(150, 100);
    f.Click(100, 100);
    f.Click(120, 60);
    ASSERT_EQ(2, f.view->Store().RecordCount());
    const TIEVObjectRec& angle = *f.view->GetObjRecord(1);
    EXPECT_EQ((TPoint{120, 60}), angle.AnglePoints[2]);
    // The box: the vertex plus and minus the distance to the larger of the arm ends' X and Y.
    EXPECT_EQ((TRect{50, 100, 150, 100}), f.Box(1));
    EXPECT_TRUE(f.view->ObjectIsSelected(1));
}

TEST(VectView, TextIsEditedInPlace) {
    VectOnForm f;
    TIEVObjectRec text = f.Object(ievkTEXT, 20, 20, 120, 40);
    text.Text = "abc";
    text.BrushStyle = TBrushStyle::bsSolid;
    hobj handle = f.view->AppendObjectCopy(text);
    TIEVObjectRec locked = f.Object(ievkTEXT, 20, 80, 120, 100);
    locked.TextEditable = false;
    locked.BrushStyle = TBrushStyle::bsSolid;
    hobj lockedHandle = f.view->AppendObjectCopy(locked);
    f.view->VectInteract = mvSelectObjects;
    int activated = 0, deactivated = 0;
    f.view->OnActivateTextEdit = [&](TObject*) { ++activated; };
    f.view->OnDeactivateTextEdit = [&](TObject*) { ++deactivated; };

    f.DoubleClick(60, 90);
    EXPECT_FALSE(f.view->IsEditingText());
    f.DoubleClick(60, 30);
    ASSERT_TRUE(f.view->IsEditingText());
    EXPECT_EQ(handle, f.view->EditedObject());
    EXPECT_TRUE(f.view->TextEditor().Visible());
    EXPECT_EQ((TRect{20, 20, 120, 40}), f.view->TextEditor().BoundsRect());
    EXPECT_EQ(u"abc", f.view->TextEditor().Text());
    f.view->TextEditor().SetText(u"abcd");
    uint16_t enter = 13;
    f.view->TextEditor().OnKeyDown(&f.view->TextEditor(), enter, 0);
    EXPECT_FALSE(f.view->IsEditingText());
    EXPECT_FALSE(f.view->TextEditor().Visible());
    EXPECT_EQ("abcd", f.view->GetObjRecord(handle)->Text);
    EXPECT_EQ(1, activated);
    EXPECT_EQ(1, deactivated);

    // F2 on a selection that is not editable starts nothing; Esc takes back the last change.
    f.view->Store().ClearSelection();
    f.view->SelectObject(lockedHandle);
    f.view->Perform(WM_KEYDOWN, 113, 0);
    EXPECT_FALSE(f.view->IsEditingText());
    f.view->Store().ClearSelection();
    f.view->SelectObject(handle);
    f.view->Perform(WM_KEYDOWN, 113, 0);
    ASSERT_TRUE(f.view->IsEditingText());
    f.view->TextEditor().SetText(u"abcde");
    f.view->TextEditor().SetText(u"abcdef");
    uint16_t escape = 27;
    f.view->TextEditor().OnKeyDown(&f.view->TextEditor(), escape, 0);
    EXPECT_EQ("abcde", f.view->GetObjRecord(handle)->Text);
}

TEST(VectView, MemoTextIsLentAndTakenBack) {
    VectOnForm f;
    TIEVObjectRec memo = f.Object(ievkMEMO, 10, 10, 110, 20);
    memo.Text = "memo text long enough to wrap over several lines";
    memo.TextAutoSize = true;
    hobj handle = f.view->AppendObjectCopy(memo);
    f.view->SelectObject(handle);
    f.view->Perform(WM_KEYDOWN, 113, 0);
    ASSERT_TRUE(f.view->IsEditingText());
    EXPECT_EQ("memo text long enough to wrap over several lines", f.view->MemoEditor().Text);
    EXPECT_FALSE(f.view->GetObjRecord(handle)->Text.has_value());
    f.view->ResetInteraction();
    EXPECT_FALSE(f.view->IsEditingText());
    EXPECT_EQ("memo text long enough to wrap over several lines", f.view->GetObjRecord(handle)->Text);
    // Auto size: the box grows to the content when editing ends.
    EXPECT_GT(f.view->GetObjRecord(handle)->Y2, 40);
}

TEST(VectView, ObjectsArePaintedOverTheImage) {
    VectOnForm f;
    TIEVObjectRec box = f.Object(ievkBOX, 20, 20, 60, 50);
    box.BrushStyle = TBrushStyle::bsSolid;
    box.BrushColor = TColor(0x0000FF);
    f.view->AppendObjectCopy(box);
    TIEVObjectRec line = f.Object(ievkLINE, 80, 30, 180, 120);
    line.EndShape = ieesARROW;
    line.PenWidth = 3;
    line.BrushStyle = TBrushStyle::bsSolid;
    line.BrushColor = clBlack;
    f.view->AppendObjectCopy(line);
    TIEVObjectRec text = f.Object(ievkTEXT, 10, 100, 120, 130);
    text.Text = "In the view";
    f.view->AppendObjectCopy(text);
    f.view->SetZoom(200);
    f.view->SetScrollXY(0, 0);
    TBitmap& painted = f.Paint();
    // The box is mapped to (40, 40)-(120, 100) at 200 %.
    EXPECT_EQ(TColor(0x0000FF), painted.Canvas().Pixels(80, 70));
    EXPECT_EQ(clWhite, painted.Canvas().Pixels(30, 30));

    testsupport::TempDir dir;
    TIEBitmap image;
    image.CopyFromTBitmap(painted);
    TVuridArIO io;
    io.SetAttachedIEBitmap(&image);
    io.SaveToFilePNG(UTF8Decode(dir.File("vector-view.png")));
    testsupport::KeepArtifact(dir.File("vector-view.png"), "vector-view.png");
}

TEST(VectView, ObjectsFilesLoadAndUndoSnapshots) {
    VectOnForm f;
    f.view->AppendObjectCopy(f.Object(ievkELLIPSE, 5, 5, 50, 40));
    testsupport::TempDir dir;
    TMemoryStream stream;
    f.view->SaveObjectsToStream(stream);
    stream.SaveToFile(dir.File("objects.iev"));
    VectOnForm g;
    EXPECT_FALSE(g.view->LoadObjectsFromFile(""));
    ASSERT_TRUE(g.view->LoadObjectsFromFile(dir.File("objects.iev")));
    EXPECT_EQ((TRect{5, 5, 50, 40}), g.Box(0));
    // An objects stream alone is not a combined one (layers first): it is refused.
    stream.SetPosition(0);
    EXPECT_FALSE(g.view->LoadAllFromStream(stream));

    // Automatic undo: a gesture that changes nothing leaves no snapshot; one that does keeps one.
    g.view->ObjAutoUndo = true;
    g.view->SetObjUndoLimit(3);
    g.view->VectInteract = mvSelectObjects;
    g.Click(190, 140);
    EXPECT_EQ(0, g.view->ObjUndoList().Count());
    g.view->VectInteract = mvPutBox;
    g.Drag(100, 100, 150, 130);
    EXPECT_EQ(1, g.view->ObjUndoList().Count());
}

// Shared undo: the object snapshot a gesture takes goes onto the processing component's stack,
// and undo and redo there put the objects back and forth.
TEST(VectView, SharedObjectUndoGoesThroughTheProcessingComponent) {
    VectOnForm f;
    f.view->AppendObjectCopy(f.Object(ievkELLIPSE, 5, 5, 50, 40));
    f.view->ObjAutoUndo = true;
    f.view->ObjUndoMode = ieumShared;
    TVuridArProc& proc = f.view->GetProc();
    proc.SetUndoLimit(3);
    f.view->VectInteract = mvPutBox;
    f.Drag(100, 100, 150, 130);
    ASSERT_EQ(proc.GetUndoCount(), 1);
    EXPECT_EQ(proc.GetUndoSource(0), ieuObject);
    EXPECT_EQ(0, f.view->ObjUndoList().Count());
    ASSERT_EQ(f.view->Store().ObjectList().size(), 2u);

    proc.Undo(true);
    ASSERT_EQ(f.view->Store().ObjectList().size(), 1u);
    EXPECT_EQ((TRect{5, 5, 50, 40}), f.Box(f.view->Store().ObjectList()[0]));
    proc.Redo();
    ASSERT_EQ(f.view->Store().ObjectList().size(), 2u);
    EXPECT_EQ((TRect{100, 100, 150, 130}), f.Box(f.view->Store().ObjectList()[1]));
    // Restoring is not a gesture: it saves no further entry.
    EXPECT_EQ(proc.GetUndoCount(), 1);
}

}  // namespace
