// Controls without windows: notifications, mouse routing, alignment, actions and hints.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FormsTestSupport.h"
#include "forms/Menus.h"

namespace {

// Records which notification hooks ran.
class THooked : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    // Hook names in the order the hooks ran; the tests compare the whole vector, so both the order
    // and the number of entries matter.
    std::vector<std::string> log;
    std::vector<bool> parentsEnabled;   // EnabledWithParents at each notice of a parent's change
    // HitTest returns this value; the mouse-routing test sets HTTRANSPARENT so the mouse passes
    // through this control to the one beneath it.
    intptr_t hitTest = HTCLIENT;
    // HintShow puts this into info.HintStr only when it is not empty, so the default leaves the
    // hint as it was.
    WideString hintOverride;
    // When true, HintShow returns 1, which the hint test expects to make Application().HintFor
    // return an empty string.
    bool refuseHint = false;

protected:
    void MouseEnter() override { log.push_back("enter"); }
    void MouseLeave() override { log.push_back("leave"); }
    void TextChanged() override { log.push_back("text"); }
    void EnabledChanged() override { log.push_back("enabled"); }
    // The combined state is stored instead of a name, so a test can check the value seen at each
    // notice, including the one sent when the control is put into a parent.
    void ParentEnabledChanged() override { parentsEnabled.push_back(EnabledWithParents()); }
    void VisibleChanged() override { log.push_back("visible"); }
    void ColorChanged() override { log.push_back("color"); }
    void BiDiModeChanged() override { log.push_back("bidi"); }
    void CancelMode() override { log.push_back("cancel"); }
    // Logs "char" for every key but returns true only for u'o', so Perform(CM_DIALOGCHAR) answers
    // 1 for that key and 0 for any other.
    bool DialogChar(char16_t key, TShiftState) override {
        log.push_back("char");
        return key == u'o';
    }
    intptr_t HitTest(int, int) override { return hitTest; }
    intptr_t HintShow(THintInfo& info) override {
        if (!hintOverride.empty()) info.HintStr = hintOverride;
        return refuseHint ? 1 : 0;
    }
    // Logs coordinates as the control receives them, plus " double" when ssDouble is set, so the
    // routing test can tell the press of a double click from an ordinary press.
    void MouseDown(TMouseButton, TShiftState shift, int x, int y) override {
        log.push_back("down " + std::to_string(x) + "," + std::to_string(y) + ((shift & ssDouble) ? " double" : ""));
    }
    void MouseUp(TMouseButton, TShiftState, int x, int y) override {
        log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    }
};

// Setting the same caption twice logs "text" once. The expected vector follows the order of the
// calls, with one "char" for each dialog character.
TEST(ControlNotifications, PropertyChangesReachTheirHooks) {
    THooked control;
    control.SetCaption(u"A");
    control.SetCaption(u"A");   // no change, no notice
    control.SetEnabled(false);
    control.SetVisible(false);
    control.SetColor(clRed);
    control.SetBiDiMode(TBiDiMode::bdRightToLeft);
    control.Perform(WM_CANCELMODE);
    EXPECT_EQ(control.Perform(CM_DIALOGCHAR, u'o'), 1);
    EXPECT_EQ(control.Perform(CM_DIALOGCHAR, u'x'), 0);
    EXPECT_EQ(control.log, (std::vector<std::string>{"text", "enabled", "visible", "color", "bidi", "cancel", "char", "char"}));
}

// The replacement sees every message first and forwards all but CM_TEXTCHANGED to WndProc. The
// caption change is therefore recorded as intercepted but never reaches TextChanged, while the
// enabled change reaches both.
TEST(ControlNotifications, AReplacedWindowProcSeesMessagesFirst) {
    THooked control;
    std::vector<uint32_t> intercepted;
    control.WindowProc = [&](TMessage& m) {
        intercepted.push_back(m.Msg);
        if (m.Msg != CM_TEXTCHANGED) control.WndProc(m);
    };
    control.SetCaption(u"swallowed");
    control.SetEnabled(false);
    EXPECT_EQ(intercepted, (std::vector<uint32_t>{CM_TEXTCHANGED, CM_ENABLEDCHANGED}));
    EXPECT_EQ(control.log, std::vector<std::string>{"enabled"});
}

// The child with SetParentColor(true) takes the parent's new yellow. The child that set its own
// blue keeps it.
TEST(ControlNotifications, ParentColourReachesChildrenThatFollowIt) {
    TWinControl parent;
    THooked follows;
    THooked own;
    follows.SetParentColor(true);
    own.SetColor(clBlue);
    follows.SetParent(&parent);
    own.SetParent(&parent);
    parent.SetColor(clYellow);
    EXPECT_EQ(follows.Color(), clYellow);
    EXPECT_EQ(own.Color(), clBlue);
    follows.SetParent(nullptr);
    own.SetParent(nullptr);
}

// A control inside a disabled window is disabled with it, as the window system has it, while
// its own Enabled stays; it hears of every change above it, and of being put into a parent.
TEST(ControlNotifications, ParentsEnabledStateReachesEveryControlBelow) {
    TWinControl window, box;
    THooked inner;
    box.SetParent(&window);
    inner.SetParent(&box);
    window.SetEnabled(false);
    EXPECT_TRUE(inner.Enabled());
    EXPECT_FALSE(inner.EnabledWithParents());
    window.SetEnabled(true);
    box.SetEnabled(false);
    inner.SetParent(&window);
    inner.SetEnabled(false);
    // Trace: being put into box gives true, the window disabled gives false, the window enabled
    // again gives true, box disabled gives false, and moving inner under the enabled window gives
    // true. The box's own move into the window came before inner had a parent, so it sent no
    // notice.
    EXPECT_EQ(inner.parentsEnabled, (std::vector<bool>{true, false, true, false, true}));
    // EnabledChanged runs only for the control's own SetEnabled. Changes above it reach only
    // ParentEnabledChanged.
    EXPECT_EQ(inner.log, std::vector<std::string>{"enabled"});
    // The window and its parent chain are enabled now, so the false here comes from inner's own
    // Enabled.
    EXPECT_FALSE(inner.EnabledWithParents());
    inner.SetParent(nullptr);
    box.SetParent(nullptr);
}

TEST(MouseRouting, WindowlessChildrenGetMessagesInTheirOwnCoordinates) {
    TWinControl parent;
    parent.SetBounds(0, 0, 200, 100);
    // With SetBounds taking left, top, width and height, left covers 10..60, right covers 100..150
    // by 10..60, and cover covers 90..170 by 0..80. Cover contains the whole of right.
    THooked left(nullptr), right(nullptr), cover(nullptr);
    left.SetBounds(10, 10, 50, 50);
    right.SetBounds(100, 10, 50, 50);
    cover.SetBounds(90, 0, 80, 80);   // above right, but transparent to the mouse
    cover.hitTest = HTTRANSPARENT;
    left.SetParent(&parent);
    right.SetParent(&parent);
    cover.SetParent(&parent);
    int clicks = 0;
    right.OnClick = [&](TObject*) { ++clicks; };

    // (20,20) falls inside left, which logs "enter".
    parent.Perform(WM_MOUSEMOVE, 0, MakeLParam(20, 20));
    // (110,30) lies in both cover and right. Cover's HTTRANSPARENT sends the mouse on to right,
    // and left logs "leave".
    parent.Perform(WM_MOUSEMOVE, 0, MakeLParam(110, 30));
    // Parent coordinates become child coordinates: 110-100 and 30-10 give "down 10,20".
    parent.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(110, 30));
    // The press captured the mouse: the release goes to the same child, outside it: no click.
    parent.Perform(WM_LBUTTONUP, 0, MakeLParam(20, 20));
    // Press at (20,30) and release at (21,31), both inside right, make the first click.
    parent.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(120, 40));
    parent.Perform(WM_LBUTTONUP, 0, MakeLParam(121, 41));
    // The double click reaches MouseDown with ssDouble, and its release inside right counts as the
    // second click.
    parent.Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(120, 40));
    parent.Perform(WM_LBUTTONUP, 0, MakeLParam(120, 40));

    EXPECT_EQ(left.log, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(right.log, (std::vector<std::string>{"enter", "down 10,20", "up -80,10", "down 20,30", "up 21,31",
                                                   "down 20,30 double", "up 20,30"}));
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(cover.log.empty());
    // Leaving the parent sends "leave" to the child under the mouse and clears the application's
    // mouse control.
    parent.Perform(WM_MOUSELEAVE);
    EXPECT_EQ(right.log.back(), "leave");
    EXPECT_EQ(Application().MouseControl(), nullptr);
    for (THooked* c : {&left, &right, &cover}) c->SetParent(nullptr);
}

// Destroying the child under the mouse clears MouseControl. The next move finds no child at (6,6),
// so the parent itself becomes the mouse control.
TEST(MouseRouting, AFreedControlIsNoLongerUnderTheMouse) {
    TWinControl parent;
    parent.SetBounds(0, 0, 100, 100);
    auto child = std::make_unique<THooked>(nullptr);
    child->SetBounds(0, 0, 50, 50);
    child->SetParent(&parent);
    parent.Perform(WM_MOUSEMOVE, 0, MakeLParam(5, 5));
    EXPECT_EQ(Application().MouseControl(), child.get());
    child.reset();
    EXPECT_EQ(Application().MouseControl(), nullptr);
    parent.Perform(WM_MOUSEMOVE, 0, MakeLParam(6, 6));
    EXPECT_EQ(Application().MouseControl(), &parent);
    // Application() persists across tests, so it is reset here rather than left pointing at this
    // parent once it is destroyed.
    Application().SetMouseControl(nullptr);
}

// The name becomes the instance suffix through the name-generator lambda passed to
// INSTANTIATE_TEST_SUITE_P.
struct AlignCase {
    const char* name;
    TAlign align;
    TRect expected;   // in a 200 x 100 parent that already holds a 20-high top band
};

class Alignment : public testing::TestWithParam<AlignCase> {};

// Top is aligned first and keeps its height 20 across the full width. The child is then placed in
// what remains, 0,20 to 200,100, where its own size of 30 by 25 decides the width or height of its
// band.
TEST_P(Alignment, AlignedChildTakesItsBand) {
    TWinControl parent;
    parent.SetBounds(0, 0, 200, 100);
    TControl top(nullptr), child(nullptr);
    top.SetBounds(5, 5, 30, 20);
    top.SetAlign(TAlign::alTop);
    top.SetParent(&parent);
    child.SetBounds(7, 7, 30, 25);
    child.SetParent(&parent);
    child.SetAlign(GetParam().align);
    EXPECT_EQ(top.BoundsRect(), Rect(0, 0, 200, 20));
    EXPECT_EQ(child.BoundsRect(), GetParam().expected);
    child.SetParent(nullptr);
    top.SetParent(nullptr);
}

// Worked values: Bottom puts the child's 25 height at 100-25=75. Right puts its 30 width at
// 200-30=170. Left and Right span y 20..100 below the top band. None keeps 7,7 plus 30 by 25,
// giving 37,32.
INSTANTIATE_TEST_SUITE_P(Bands, Alignment, testing::Values(
    AlignCase{"Top", TAlign::alTop, Rect(0, 20, 200, 45)},
    AlignCase{"Bottom", TAlign::alBottom, Rect(0, 75, 200, 100)},
    AlignCase{"Left", TAlign::alLeft, Rect(0, 20, 30, 100)},
    AlignCase{"Right", TAlign::alRight, Rect(170, 20, 200, 100)},
    AlignCase{"Client", TAlign::alClient, Rect(0, 20, 200, 100)},
    AlignCase{"None", TAlign::alNone, Rect(7, 7, 37, 32)}),
    [](const auto& info) { return std::string(info.param.name); });

// The border width of 2 shrinks the client area to 2..198 by 2..98. After the resize to 300 by
// 150, the right- and bottom-anchored button keeps its gaps of 10 (200-190 and 100-90):
// 300-10-40=250 and 150-10-20=120. The stretch keeps its right gap of 90, so its right edge
// becomes 210.
TEST(Alignment, ResizingMovesAnchoredAndAlignedChildrenAndRespectsConstraints) {
    TWinControl parent;
    parent.SetBounds(0, 0, 200, 100);
    parent.SetBorderWidth(2);
    TControl client(nullptr), button(nullptr), stretch(nullptr);
    client.SetAlign(TAlign::alClient);
    client.SetParent(&parent);
    button.SetBounds(150, 70, 40, 20);
    button.SetAnchors(akRight | akBottom);
    button.SetParent(&parent);
    stretch.SetBounds(10, 10, 100, 10);
    stretch.SetAnchors(akLeft | akTop | akRight);
    stretch.SetParent(&parent);
    EXPECT_EQ(client.BoundsRect(), Rect(2, 2, 198, 98));

    parent.SetBounds(0, 0, 300, 150);
    EXPECT_EQ(client.BoundsRect(), Rect(2, 2, 298, 148));
    EXPECT_EQ(button.BoundsRect(), Rect(250, 120, 290, 140));
    EXPECT_EQ(stretch.BoundsRect(), Rect(10, 10, 210, 20));

    // The results bear out the first two values as minimum width and height and the third as
    // maximum width: 300 is clamped to 250, and a 10 by 10 request grows to 100 by 50.
    parent.SetConstraints({100, 50, 250, 0});
    EXPECT_EQ(parent.Width(), 250);
    parent.SetBounds(0, 0, 10, 10);
    EXPECT_EQ(parent.BoundsRect(), Rect(0, 0, 100, 50));
    for (TControl* c : {&client, &button, &stretch}) c->SetParent(nullptr);
}

// Freeing the menu and the action nulls the control's pointers to them. The right-button release
// then runs with no menu set.
TEST(FreeNotification, ControlsLetGoOfFreedMenusAndActions) {
    THooked control;
    auto menu = std::make_unique<TPopupMenu>();
    auto action = std::make_unique<TAction>();
    control.SetPopupMenu(menu.get());
    control.SetAction(action.get());
    menu.reset();
    action.reset();
    EXPECT_EQ(control.PopupMenu(), nullptr);
    EXPECT_EQ(control.Action(), nullptr);
    control.Perform(WM_RBUTTONUP);   // no menu to show, nothing to crash on
}

// Setting renamed's own caption stops only its caption from following the action. Both controls
// still follow the action's Enabled.
TEST(ActionLinks, ControlsFollowTheActionWhileTheyShowItsValues) {
    TAction action;
    action.SetCaption(u"&Open");
    action.SetHint(u"Open|Opens a file");
    int executed = 0;
    action.OnExecute = [&](TObject*) { ++executed; };
    THooked followed, renamed;
    followed.SetAction(&action);
    renamed.SetAction(&action);
    EXPECT_EQ(followed.Caption(), u"&Open");
    EXPECT_EQ(followed.Hint(), u"Open|Opens a file");

    renamed.SetCaption(u"Own text");
    action.SetCaption(u"&Load");
    action.SetEnabled(false);
    EXPECT_EQ(followed.Caption(), u"&Load");
    EXPECT_EQ(renamed.Caption(), u"Own text");
    EXPECT_FALSE(followed.Enabled());
    EXPECT_FALSE(renamed.Enabled());

    // A disabled action does not run; an enabled one runs from the click.
    followed.Click();
    // A click on a control whose action is disabled does not execute the action.
    EXPECT_EQ(executed, 0);
    action.SetEnabled(true);
    followed.Click();
    EXPECT_EQ(executed, 1);
    // The control's own click handler wins over the action.
    int own = 0;
    // Once OnClick is set, Click runs it instead of the action, so the executed count stays 1.
    followed.OnClick = [&](TObject*) { ++own; };
    followed.Click();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(executed, 1);
}

TEST(ActionLinks, UpdateDisablesActionsWithoutHandlerAndGroupsCheckOneAtATime) {
    TActionList list;
    TAction a(nullptr), b(nullptr), noHandler(nullptr);
    for (TAction* action : {&a, &b, &noHandler}) action->SetActionList(&list);
    // An empty lambda is still a handler, so UpdateActions leaves a and b enabled and disables
    // only noHandler.
    a.OnExecute = b.OnExecute = [](TObject*) {};
    a.SetGroupIndex(1);
    b.SetGroupIndex(1);
    a.SetAutoCheck(true);
    b.SetAutoCheck(true);
    list.UpdateActions();
    EXPECT_FALSE(noHandler.Enabled());
    EXPECT_TRUE(a.Enabled());

    // a and b share group 1 with AutoCheck, so executing one checks it and unchecks the other.
    a.Execute();
    EXPECT_TRUE(a.Checked());
    b.Execute();
    EXPECT_TRUE(b.Checked());
    EXPECT_FALSE(a.Checked());

    // The list's OnExecute may take an action over.
    bool listHandled = false;
    // The list marks as handled only actions that are a, and a handled action never reaches its
    // own OnExecute, so ran stays 0.
    list.OnExecute = [&](TBasicAction* action, bool& handled) { handled = listHandled = action == &a; };
    int ran = 0;
    a.OnExecute = [&](TObject*) { ++ran; };
    a.Execute();
    EXPECT_TRUE(listHandled);
    EXPECT_EQ(ran, 0);
}

TEST(ActionLinks, ShortcutsTextAndBack) {
    struct Row { TShortCut shortCut; const char16_t* text; };
    const Row rows[] = {
        {TShortCut('O' | scCtrl), u"Ctrl+O"}, {TShortCut(VK_F1 | scShift), u"Shift+F1"},
        {TShortCut(VK_DELETE), u"Del"}, {TShortCut('S' | scCtrl | scShift), u"Shift+Ctrl+S"},
        {TShortCut(VK_RETURN | scAlt), u"Alt+Enter"}, {TShortCut(VK_F12), u"F12"},
    };
    // Each row must convert both ways. Modifiers appear in the order Shift, Ctrl, Alt, and special
    // keys have names such as "Del" and "Enter".
    for (const Row& row : rows) {
        EXPECT_EQ(ShortCutToText(row.shortCut), row.text);
        EXPECT_EQ(TextToShortCut(row.text), row.shortCut);
    }
    // Parsing ignores case. A missing key or an unknown modifier gives 0.
    EXPECT_EQ(TextToShortCut(u"ctrl+o"), TShortCut('O' | scCtrl));
    EXPECT_EQ(TextToShortCut(u"Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut(u"Hyper+X"), 0);
    EXPECT_EQ(ShortCut('O', ssCtrl), TShortCut('O' | scCtrl));
}

TEST(ApplicationHint, SettingTheHintExecutesAHintActionTheMainWindowHooksSee) {
    std::vector<WideString> hinted;
    // The hook gets a CM_ACTIONEXECUTE whose LParam is the THintAction. Returning true with Result
    // 1 marks the message as handled.
    int hook = Application().HookMainWindow([&](TMessage& m) {
        if (m.Msg != CM_ACTIONEXECUTE) return false;
        auto* action = reinterpret_cast<THintAction*>(m.LParam);
        hinted.push_back(action->Hint());
        m.Result = 1;
        return true;
    });
    Application().SetHint(u"Opens a file");
    // Setting an unchanged hint sends nothing, while clearing it to an empty string is still sent,
    // which gives two entries.
    Application().SetHint(u"Opens a file");   // unchanged: nothing
    Application().SetHint(u"");
    Application().UnhookMainWindow(hook);
    EXPECT_EQ(hinted, (std::vector<WideString>{u"Opens a file", u""}));
}

TEST(ApplicationHint, HintShowMayChangeOrRefuseTheHintAndShortcutsAreAppended) {
    TWinControl parent;
    parent.SetHint(u"Parent|Parent's long hint");
    parent.SetShowHint(true);
    THooked child;
    child.SetParent(&parent);
    // The child has no hint of its own, so HintFor uses its parent's hint and keeps only the part
    // before '|'.
    EXPECT_EQ(Application().HintFor(&child), u"Parent");
    TAction action;
    action.SetHint(u"Save|Saves the project");
    action.SetShortCut(TShortCut('S' | scCtrl));
    child.SetAction(&action);
    // The action's short hint is followed by its shortcut text in parentheses.
    EXPECT_EQ(Application().HintFor(&child), u"Save (Ctrl+S)");
    child.hintOverride = u"Changed";
    EXPECT_EQ(Application().HintFor(&child), u"Changed");
    child.refuseHint = true;
    // A nonzero result from HintShow refuses the hint, even with an override set.
    EXPECT_EQ(Application().HintFor(&child), u"");
    child.SetParent(nullptr);
}

// The virtual clock makes the pause exact. Moving over the child sets the long part as
// Application().Hint at once, and the short part becomes the active hint only when a full
// HintPause has passed.
TEST(ApplicationHint, TheHintShowsAfterThePauseOverAControl) {
    formstest::VirtualClock clock;
    TWinControl parent;
    parent.SetBounds(0, 0, 100, 100);
    parent.SetShowHint(true);
    THooked child;
    child.SetBounds(0, 0, 50, 50);
    child.SetHint(u"Zoom|Zooms the picture");
    child.SetParent(&parent);
    parent.Perform(WM_MOUSEMOVE, 0, MakeLParam(10, 10));
    EXPECT_EQ(Application().Hint(), u"Zooms the picture");
    // One tick before the pause, processing messages shows nothing.
    clock.Advance(Application().HintPause() - 1);
    Application().ProcessMessages();
    EXPECT_EQ(Application().ActiveHint(), u"");
    clock.Advance(1);
    Application().ProcessMessages();
    EXPECT_EQ(Application().ActiveHint(), u"Zoom");
    parent.Perform(WM_MOUSELEAVE);
    // Leaving clears both the active hint and the application hint.
    EXPECT_EQ(Application().ActiveHint(), u"");
    EXPECT_EQ(Application().Hint(), u"");
    child.SetParent(nullptr);
}

}  // namespace

#include "forms/Buttons.h"
#include "forms/ComCtrls.h"
#include "forms/ExtCtrls.h"
#include "forms/StdCtrls.h"

namespace {

// Each kind of control gets the link class of its kind.
TEST(ActionLinks, EachKindOfControlGetsItsLinkClass) {
    TAction action;
    action.OnExecute = [](TObject*) {};
    struct Row { std::unique_ptr<TControl> control; const char* link; };
    std::vector<Row> rows;
    rows.push_back({std::make_unique<TLabel>(), "TControlActionLink"});
    rows.push_back({std::make_unique<TImage>(), "TControlActionLink"});
    rows.push_back({std::make_unique<TEdit>(), "TWinControlActionLink"});
    rows.push_back({std::make_unique<TPanel>(), "TWinControlActionLink"});
    rows.push_back({std::make_unique<TForm>(), "TWinControlActionLink"});
    rows.push_back({std::make_unique<TButton>(), "TButtonActionLink"});
    rows.push_back({std::make_unique<TBitBtn>(), "TButtonActionLink"});
    rows.push_back({std::make_unique<TCheckBox>(), "TButtonActionLink"});
    rows.push_back({std::make_unique<TSpeedButton>(), "TSpeedButtonActionLink"});
    rows.push_back({std::make_unique<TToolButton>(), "TToolButtonActionLink"});
    rows.push_back({std::make_unique<TListView>(), "TListViewActionLink"});
    for (Row& row : rows) {
        row.control->SetAction(&action);
        // ASSERT stops at the first control without a link, before ActionLink() is used again.
        ASSERT_NE(row.control->ActionLink(), nullptr);
        // The control's class name is streamed so a failure names the kind of control that got the
        // wrong link.
        EXPECT_EQ(row.control->ActionLink()->ClassName(), row.link) << row.control->ClassName();
    }
}

// The speed button sits alone in group 3 with AllowAllUp set, and the test expects its Down state
// to follow Checked both ways.
TEST(ActionLinks, CheckBoxesAndGroupedSpeedButtonsFollowChecked) {
    TAction action;
    int executed = 0;
    action.OnExecute = [&](TObject*) { ++executed; };
    TCheckBox check;
    TWinControl parent;
    // The speed button has no owner and is not deleted here; it is left to its parent, as the
    // ownership test shows parents freeing their children.
    auto* speed = new TSpeedButton(nullptr);
    speed->SetParent(&parent);
    speed->SetGroupIndex(3);
    speed->SetAllowAllUp(true);
    check.SetAction(&action);
    speed->SetAction(&action);
    action.SetChecked(true);
    EXPECT_TRUE(check.Checked());
    EXPECT_TRUE(speed->Down());
    action.SetChecked(false);
    EXPECT_FALSE(check.Checked());
    EXPECT_FALSE(speed->Down());
    // The action pushing its state is no click: the action does not run again.
    EXPECT_EQ(executed, 0);
    // Toggle counts as a user's click, so the action runs once.
    check.Toggle();   // a user's click runs it
    EXPECT_EQ(executed, 1);
}

}  // namespace

namespace {

// The owner owns panel and child, but not grandChild. Deleting panel frees child as its child and
// grandChild as child's child. Both owned objects leave the owner's list, so the count falls from
// 2 to 0.
TEST(Ownership, AParentFreesItsChildrenAndTheirOwnerLetsGo) {
    TComponent owner;
    auto* panel = new TWinControl(&owner);
    auto* child = new TWinControl(&owner);
    auto* grandChild = new TControl(nullptr);   // no owner: only its parent frees it
    child->SetParent(panel);
    grandChild->SetParent(child);
    EXPECT_EQ(owner.ComponentCount(), 2);
    delete panel;   // ASan: child and grand-child freed once, the owner's list updated
    EXPECT_EQ(owner.ComponentCount(), 0);
}

}  // namespace

namespace {

// Fills its client with its colour; counts its paints. A window or a windowless control.
template <class TBase>
class TFilled : public TBase {
public:
    // Colour is read at each Paint, so a change shows only where the control is next repainted.
    // Paints counts those runs.
    TFilled(TComponent* Owner, TColor Colour) : TBase(Owner), Colour(Colour) {}
    TColor Colour;
    int Paints = 0;

protected:
    // TBase is a dependent base, so its members must be reached through this-> to be found inside
    // the template.
    void Paint() override {
        ++Paints;
        this->Canvas().Brush().SetColor(Colour);
        this->Canvas().FillRect(this->ClientRect());
    }
};
using TFilledWindow = TFilled<TCustomControl>;
using TFilledGraphic = TFilled<TGraphicControl>;

}  // namespace

// A windowless control repaints its own place in its parent, InvalidateRect a rectangle: the
// rest of the window keeps what it showed, and windowless controls elsewhere are not painted.
TEST(Controls, RepaintsOnlyTheInvalidatedArea) {
    TForm form;
    form.SetBounds(40, 40, 200, 150);
    auto* window = new TFilledWindow(&form, clRed);
    window->SetParent(&form);
    window->SetBounds(0, 0, 120, 100);
    // Both lime children are owned by the window, which the form owns. Near covers 10..40 by
    // 10..30, and far covers 60..90 by 60..80.
    auto* near = new TFilledGraphic(window, clLime);
    near->SetParent(window);
    near->SetBounds(10, 10, 30, 20);
    auto* far = new TFilledGraphic(window, clLime);
    far->SetParent(window);
    far->SetBounds(60, 60, 30, 20);
    // Qt may hold a repaint for a few real milliseconds.
    const auto settle = [] {
        // Three rounds with a 10 ms sleep, then a last ProcessMessages, let a repaint that Qt held
        // back be handled before the pixels are read.
        for (int round = 0; round < 3; ++round) {
            Application().ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Application().ProcessMessages();
    };
    form.Show();
    settle();
    // ASSERT because the shown lambda dereferences BackBuffer on every call.
    ASSERT_NE(window->BackBuffer(), nullptr);
    const auto shown = [&](int x, int y) { return window->BackBuffer()->Canvas().Pixels(x, y); };
    // (100,5) lies in the window outside both children, and (15,15) lies inside near.
    ASSERT_EQ(shown(100, 5), clRed);
    ASSERT_EQ(shown(15, 15), clLime);

    window->Colour = clBlue;
    near->Colour = far->Colour = clYellow;
    // Far's count is taken before the invalidation, so any extra paint of far shows as a
    // difference.
    const int farPaints = far->Paints;
    near->Invalidate();
    settle();
    EXPECT_EQ(shown(15, 15), clYellow);
    // The window turned blue, but only near's rectangle was repainted, so (100,5) keeps red and
    // far keeps lime.
    EXPECT_EQ(shown(100, 5), clRed);
    EXPECT_EQ(shown(65, 65), clLime);
    EXPECT_EQ(far->Paints, farPaints);

    window->InvalidateRect(Rect(90, 0, 120, 10));
    settle();
    EXPECT_EQ(shown(100, 5), clBlue);
    // Rect(90,0,120,10) excludes x 89 and, at its exclusive bottom, y 10, so both points stay red.
    EXPECT_EQ(shown(89, 5), clRed);
    EXPECT_EQ(shown(100, 10), clRed);

    window->Invalidate();
    settle();
    // A full invalidate repaints the window and every windowless child in it, so far finally turns
    // yellow.
    EXPECT_EQ(shown(5, 50), clBlue);
    EXPECT_EQ(shown(65, 65), clYellow);
}
