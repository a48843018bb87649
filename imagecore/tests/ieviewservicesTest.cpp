// The base view control (bitmap-change handlers, border rule, resolution, mouse enter and leave)
// and the checked stream write.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagecore/ieviewservices.h"
#include "imagecore/testsupport/IETestView.h"

namespace {

// A base view that shows its window parameters and records its resolution setter calls.
class TCountingView : public ietest::TTestView {
public:
    using ietest::TTestView::TTestView;
    std::vector<std::string> dpiCalls;
    // This exposes the protected CreateParams call, so the test can read the window styles the
    // view asks for.
    TCreateParams Params() {
        TCreateParams params;
        CreateParams(params);
        return params;
    }
    // Each setter records its value, including 0, before passing it on to the base view.
    void SetDpiX(int32_t value) override {
        dpiCalls.push_back("x" + std::to_string(value));
        TIEView::SetDpiX(value);
    }
    void SetDpiY(int32_t value) override {
        dpiCalls.push_back("y" + std::to_string(value));
        TIEView::SetDpiY(value);
    }
};

TEST(IEView, HandlersAreCalledInOrderUntilRemovedAndOnDestruction) {
    std::vector<std::string> calls;
    int32_t first = -1;
    {
        ietest::TTestView view;
        view.CallBitmapChangeHandlers();   // none registered: nothing happens
        first = view.AddBitmapChangeHandler(
            [&](TObject* sender, bool destroying) { calls.push_back("a" + std::to_string(destroying) + (sender == &view ? "" : "?")); });
        int32_t second = -1;
        second = view.AddBitmapChangeHandler([&](TObject*, bool destroying) {
            calls.push_back("b" + std::to_string(destroying));
            // Handler b removes itself during its first call. Handler c is still called in that
            // same pass.
            if (!destroying) view.RemoveBitmapChangeHandler(second);   // removing itself while called
        });
        const int32_t third = view.AddBitmapChangeHandler([&](TObject*, bool destroying) {
            calls.push_back("c" + std::to_string(destroying));
            // Unregistering while the view goes away is ignored.
            if (destroying) view.RemoveBitmapChangeHandler(first);
        });
        EXPECT_GE(first, 0);
        EXPECT_NE(first, second);
        EXPECT_NE(second, third);
        // The calls run a, b, c and then a, c. Removing −1, an unknown id or an id already removed
        // changes nothing. When the view is destroyed, a and c are called with destroying set to
        // true, and c's attempt to remove a at that point is ignored.
        view.CallBitmapChangeHandlers();
        view.CallBitmapChangeHandlers();
        view.RemoveBitmapChangeHandler(-1);
        view.RemoveBitmapChangeHandler(12345);
        view.RemoveBitmapChangeHandler(second);   // already gone: ignored
        view.CallBitmapChangeHandlers();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"a0", "b0", "c0", "a0", "c0", "a0", "c0", "a1", "c1"}));
}

TEST(IEView, SameHandlerTwiceIsCalledTwiceAndEachDestructionCallComesOnce) {
    int changes = 0, destructions = 0;
    {
        ietest::TTestView view;
        auto handler = [&](TObject*, bool destroying) { ++(destroying ? destructions : changes); };
        view.AddBitmapChangeHandler(handler);
        // Adding the same handler twice gives two separate entries with their own ids, so one call
        // counts twice.
        const int32_t second = view.AddBitmapChangeHandler(handler);
        view.CallBitmapChangeHandlers();
        EXPECT_EQ(changes, 2);
        view.RemoveBitmapChangeHandler(second);
        view.CallBitmapChangeHandlers();
        EXPECT_EQ(changes, 3);
    }
    // Only one entry is left after the removal, so destruction calls it just once.
    EXPECT_EQ(destructions, 1);
}

TEST(IEView, StartsWithItsDefaultsAndKeepsAResolutionOfZeroOut) {
    TCountingView view;
    EXPECT_EQ(view.Background(), clBtnFace);
    EXPECT_EQ(view.BorderStyle(), TBorderStyle::bsSingle);
    EXPECT_TRUE(view.Ctl3D());
    EXPECT_TRUE(view.ParentCtl3D());
    EXPECT_EQ(view.DpiX(), 0);
    EXPECT_EQ(view.DpiY(), 0);
    EXPECT_EQ(view.GetIEBitmap(), nullptr);
    EXPECT_EQ(view.GetTBitmap(), nullptr);
    EXPECT_TRUE(view.ControlStyle() & csOpaque);
    EXPECT_TRUE(view.ControlStyle() & csAcceptsControls);

    // Both setters go through their virtual slots, X first; 0 keeps the old value.
    view.SetDpi(0, 96);
    EXPECT_EQ(view.DpiX(), 0);
    EXPECT_EQ(view.DpiY(), 96);
    view.SetDpi(150, 0);
    EXPECT_EQ(view.DpiX(), 150);
    EXPECT_EQ(view.DpiY(), 96);
    EXPECT_EQ(view.dpiCalls, (std::vector<std::string>{"x0", "y96", "x150", "y0"}));

    int entered = 0, left = 0;
    view.OnMouseEnter = [&](TObject* sender) { entered += sender == &view; };
    view.OnMouseLeave = [&](TObject* sender) { left += sender == &view; };
    // Each message calls its event exactly once, with the view as the sender.
    view.Perform(CM_MOUSEENTER);
    view.Perform(CM_MOUSELEAVE);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
}

TEST(IEView, BorderRuleAndWindowRecreation) {
    struct TCase {
        TBorderStyle Border;
        bool Ctl3D;
        bool ClientEdge;
        bool PlainBorder;
    };
    // A single border with Ctl3D gives the client edge. A single border without Ctl3D gives the
    // plain WS_BORDER style. bsNone gives neither, whatever Ctl3D is.
    const TCase cases[] = {
        {TBorderStyle::bsSingle, true, true, false},
        {TBorderStyle::bsSingle, false, false, true},
        {TBorderStyle::bsNone, true, false, false},
        {TBorderStyle::bsNone, false, false, false},
    };
    for (const TCase& c : cases) {
        TCountingView view;
        view.SetBorderStyle(c.Border);
        view.SetCtl3D(c.Ctl3D);
        const TCreateParams params = view.Params();
        EXPECT_EQ((params.ExStyle & WS_EX_CLIENTEDGE) != 0, c.ClientEdge);
        EXPECT_EQ((params.Style & WS_BORDER) != 0, c.PlainBorder);
    }
}

TEST(IEView, PaintLockNeverGoesBelowZero) {
    ietest::TTestView view;
    // The lock count stays at 0 when the view is not locked. After two locks, each end call
    // returns the count that is left, 1 and then 0.
    EXPECT_EQ(view.EndPaintLockNoRepaint(), 0);
    view.BeginPaintLock();
    view.BeginPaintLock();
    EXPECT_EQ(view.EndPaintLockNoRepaint(), 1);
    EXPECT_EQ(view.EndPaintLock(), 0);
    EXPECT_EQ(view.EndPaintLockNoRepaint(), 0);
}

// A stream that takes at most `room` bytes, then raises once the room is gone.
class ShortStream : public TStream {
public:
    explicit ShortStream(int64_t room) : room_(room) {}
    int64_t Read(void*, int64_t) override { return 0; }
    // A stream with no room left throws, so the caller's exception path is exercised. A stream
    // with some room writes only what fits.
    int64_t Write(const void*, int64_t count) override {
        if (room_ == 0) throw EWriteError("Stream write error");
        const int64_t written = std::min(count, room_);
        room_ -= written;
        return written;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }

private:
    int64_t room_;
};

TEST(IEView, CheckedWriteSetsTheAbortFlagOnShortOrFailedWrites) {
    const char data[8] = "abcdefg";
    ShortStream stream(10);
    bool failed = false;
    IEStreamWriteChecked(stream, failed, data, 8);
    EXPECT_FALSE(failed);
    // 10 bytes of room minus 8 leaves 2, so this write is short and sets the flag.
    IEStreamWriteChecked(stream, failed, data, 8);   // only 2 fit
    EXPECT_TRUE(failed);
    bool failedAgain = false;
    // The room is now 0, so the stream throws. The checked write catches the exception and sets
    // the flag.
    IEStreamWriteChecked(stream, failedAgain, data, 1);   // the stream raises
    EXPECT_TRUE(failedAgain);
}

}  // namespace

