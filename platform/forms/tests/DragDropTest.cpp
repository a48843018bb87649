// Drag and drop between controls of a shown form, driven by the source's mouse messages.
#include <gtest/gtest.h>

#include "FormsTestSupport.h"
#include "forms/ExtCtrls.h"

namespace {

// Two panels: `from` starts drags by itself, `to` accepts drops from it and logs what it hears.
struct DragFixture {
    TForm form;
    TPanel* from = new TPanel(&form);
    TPanel* to = new TPanel(&form);
    std::vector<std::string> log;
    int clicks = 0;
    DragFixture() {
        form.SetBounds(0, 0, 300, 200);
        from->SetParent(&form);
        from->SetBounds(10, 10, 50, 50);
        from->SetDragMode(TDragMode::dmAutomatic);
        from->SetDragCursor(crMultiDrag);
        to->SetParent(&form);
        to->SetBounds(100, 10, 50, 50);
        to->OnDragOver = [this](TObject*, TObject* source, int x, int y, TDragState state, bool& accept) {
            static const char* names[] = {"enter", "leave", "move"};
            log.push_back(std::string(names[int(state)]) + " " + std::to_string(x) + "," + std::to_string(y));
            accept = source == from;
        };
        to->OnDragDrop = [this](TObject*, TObject* source, int x, int y) {
            log.push_back((source == from ? "drop " : "drop ? ") + std::to_string(x) + "," + std::to_string(y));
        };
        from->OnEndDrag = [this](TObject*, TObject* target, int, int) {
            log.push_back(target == to ? "end on target" : "end nowhere");
        };
        from->OnClick = [this](TObject*) { ++clicks; };
        form.Show();
        Application().ProcessMessages();
    }
    ~DragFixture() { form.Hide(); }
    void Mouse(uint32_t msg, int x, int y) { from->Perform(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MakeLParam(x, y)); }
};

TEST(DragAndDrop, AControlDroppedOnOneThatAcceptsIt) {
    DragFixture f;
    f.Mouse(WM_LBUTTONDOWN, 5, 5);
    f.Mouse(WM_MOUSEMOVE, 8, 8);   // within the threshold: no drag yet
    EXPECT_FALSE(f.from->Dragging());
    f.Mouse(WM_MOUSEMOVE, 20, 5);   // still over the source, which does not accept
    EXPECT_TRUE(f.from->Dragging());
    EXPECT_EQ(Screen().Cursor(), crNoDrop);
    f.Mouse(WM_MOUSEMOVE, 100, 10);   // over the target at its (10, 10)
    EXPECT_EQ(Screen().Cursor(), crMultiDrag);
    f.Mouse(WM_MOUSEMOVE, 101, 12);
    f.Mouse(WM_LBUTTONUP, 101, 12);
    EXPECT_FALSE(f.from->Dragging());
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_EQ(f.log, (std::vector<std::string>{"enter 10,10", "move 11,12", "move 11,12", "drop 11,12", "end on target"}));
    EXPECT_EQ(f.clicks, 0);   // a drag is no click
    // A short press is a click and no drag.
    f.log.clear();
    f.Mouse(WM_LBUTTONDOWN, 5, 5);
    f.Mouse(WM_LBUTTONUP, 6, 6);
    EXPECT_EQ(f.clicks, 1);
    EXPECT_TRUE(f.log.empty());
}

TEST(DragAndDrop, EscapeOrALeaveCancelsTheDrop) {
    DragFixture f;
    f.Mouse(WM_LBUTTONDOWN, 5, 5);
    f.Mouse(WM_MOUSEMOVE, 100, 10);
    f.from->Perform(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(f.from->Dragging());
    EXPECT_EQ(f.log, (std::vector<std::string>{"enter 10,10", "leave 10,10", "end nowhere"}));
    f.log.clear();
    f.Mouse(WM_LBUTTONUP, 100, 10);   // the release after the cancel is an ordinary one
    EXPECT_TRUE(f.log.empty());
    // Dropped on empty form space: no drop, the target heard it leave.
    f.Mouse(WM_LBUTTONDOWN, 5, 5);
    f.Mouse(WM_MOUSEMOVE, 100, 10);
    f.Mouse(WM_MOUSEMOVE, 200, 150);
    f.Mouse(WM_LBUTTONUP, 200, 150);
    EXPECT_EQ(f.log, (std::vector<std::string>{"enter 10,10", "leave 110,150", "end nowhere"}));
}

TEST(DragAndDrop, ASourceFreedDuringTheDragEndsIt) {
    DragFixture f;
    f.Mouse(WM_LBUTTONDOWN, 5, 5);
    f.Mouse(WM_MOUSEMOVE, 100, 10);
    f.from->OnEndDrag = nullptr;
    delete f.from;   // ASan: nothing touches it afterwards
    f.from = nullptr;
    EXPECT_EQ(Screen().Cursor(), crDefault);
    EXPECT_EQ(f.log.back(), "leave 10,10");
}

}  // namespace
