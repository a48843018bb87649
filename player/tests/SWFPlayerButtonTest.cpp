// Buttons: the up state is drawn, the mouse the host passes in switches between the up, over
// and down states by the hit area, and the blocks of each transition run on the button's
// timeline (a simple button's block on release).
#include <gtest/gtest.h>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsPush.h"

using namespace playertest;

namespace {

const TPixel kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Appends `Name = Value` to Actions.
void AddSetVariable(TSWFActionList& Actions, const std::string& Name, const std::string& Value) {
    auto push = std::make_unique<TSWFActionPush>();
    push->AddValue(Variant(Name));
    push->AddValue(Variant(Value));
    Actions.Add(std::move(push));
    Actions.Add(std::make_unique<TSWFActionSetVariable>());
}

// A 100 × 80 movie with the button b at depth 1: up red, over green, down blue, all the square
// (20, 20)-(60, 60), which is also the hit area; a 10-pixel dot at (75, 75) lies outside it.
// Script is the frame's; Export, when given, is the name the button is exported under. A button
// that tracks as a menu (Menu) has blocks for the drags too, named after their conditions.
std::unique_ptr<TFlashMovie> ButtonMovie(bool Advanced, const std::string& Script = "", const char* Export = nullptr,
                                         bool Menu = false) {
    auto movie = NewMovie(100, 80);
    const TPixel colors[] = {kRed, kGreen, kBlue};
    uint16_t ids[3];
    for (int i = 0; i < 3; ++i) {
        TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
        square->SetSolidColor(MakeSWFRGB(uint8_t(colors[i].R), uint8_t(colors[i].G), uint8_t(colors[i].B)));
        ids[i] = square->GetCharacterID();
    }
    TFlashButton* button = movie->AddButton(Menu, Advanced);
    TSWFBasedButton& tag = button->GetButton();
    const uint8_t states[] = {bsUp | bsHitTest, bsOver, bsDown};
    for (int i = 0; i < 3; ++i) tag.AddButtonRecord(ids[i]).ButtonState = states[i];
    for (int i = 0; i < 3; ++i) tag.GetButtonRecord(i)->Depth = uint16_t(i + 1);
    if (Advanced) {
        AddSetVariable(*button->AddCondAction(1 << bcIdleToOverUp), "event", "over");
        AddSetVariable(*button->AddCondAction(1 << bcOverUpToIdle), "event", "out");
        AddSetVariable(*button->AddCondAction(1 << bcOverUpToOverDown), "event", "press");
        AddSetVariable(*button->AddCondAction(1 << bcOverDownToOverUp), "event", "release");
        AddSetVariable(*button->AddCondAction(1 << bcOutDownToIdle), "event", "releaseOutside");
        if (Menu)
            for (const auto& [condition, name] : {std::pair{bcOutDownToOverDown, "dragOver"}, {bcOverDownToOutDown, "dragOut"},
                                                  {bcIdleToOverDown, "menuDragOver"}, {bcOverDownToIdle, "menuDragOut"}})
                AddSetVariable(*button->AddCondAction(uint16_t(1 << condition)), "event", name);
    } else {
        AddSetVariable(tag.Actions, "event", "release");
    }
    if (Export) movie->AddExportAssets(Export, button->GetCharacterID());
    movie->PlaceObject(button, 1)->SetName("b");
    if (!Script.empty()) {
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script));
    }
    movie->ShowFrame();
    return movie;
}

// A step of the mouse over a ButtonMovie: what the button shows at (40, 40) afterwards and the
// last block run.
struct TButtonStep {
    int Kind;   // 0 move, 1 press, 2 release
    int X, Y;
    TPixel Shown;
    const char* Event;
};

void PlayButtonSteps(TSWFPlayer& Player, const testsupport::TempDir& Dir, const std::string& Name,
                     const TButtonStep* Steps, size_t Count) {
    for (size_t index = 0; index < Count; ++index) {
        const TButtonStep& step = Steps[index];
        if (step.Kind == 0) Player.MouseMove(step.X, step.Y);
        if (step.Kind == 1) Player.MouseDown(step.X, step.Y);
        if (step.Kind == 2) Player.MouseUp(step.X, step.Y);
        auto bitmap = RenderFrame(Player, 100, 80, Dir, Name + "-" + std::to_string(index));
        EXPECT_EQ(PixelAt(*bitmap, 40, 40), step.Shown) << Name << " " << index;
        EXPECT_EQ(Player.GetVariable("event"), step.Event) << Name << " " << index;
    }
}

}  // namespace

TEST(SWFPlayerButton, MouseSwitchesStatesAndRunsTransitionActions) {
    testsupport::TempDir dir;
    auto movie = ButtonMovie(true);
    auto player = SaveAndLoad(*movie, dir, "button");
    const TButtonStep steps[] = {
        {0, 75, 75, kRed, ""},          // outside: up state, nothing runs
        {0, 40, 40, kGreen, "over"},    // into the hit area
        {1, 40, 40, kBlue, "press"},
        {2, 41, 41, kGreen, "release"},
        {0, 10, 10, kRed, "out"},
        {0, 30, 30, kGreen, "over"},
        {1, 30, 30, kBlue, "press"},
        {0, 75, 75, kGreen, "press"},   // held and dragged out: over state, no block
        {2, 75, 75, kRed, "releaseOutside"},
    };
    auto bitmap = RenderFrame(*player, 100, 80, dir, "button-up");
    EXPECT_EQ(PixelAt(*bitmap, 40, 40), kRed);
    EXPECT_EQ(PixelAt(*bitmap, 75, 75), kWhite);
    PlayButtonSteps(*player, dir, "button", steps, std::size(steps));
}

// A button that tracks as a menu goes down when the pointer is dragged onto it, pressed or not
// (idle to over-down), and back to idle when dragged off it (over-down to idle): released on
// it, it is released; released off it, nothing more happens.
TEST(SWFPlayerButton, AMenuButtonGoesDownUnderADragAndIsReleasedWhereTheDragEnds) {
    testsupport::TempDir dir;
    auto player = SaveAndLoad(*ButtonMovie(true, "", nullptr, true), dir, "button-menu");
    RenderFrame(*player, 100, 80, dir, "button-menu");
    const TButtonStep steps[] = {
        {1, 75, 75, kRed, ""},   // pressed off the button
        {0, 40, 40, kBlue, "menuDragOver"},
        {0, 75, 75, kRed, "menuDragOut"},
        {0, 40, 40, kBlue, "menuDragOver"},
        {2, 40, 40, kGreen, "release"},
        {1, 40, 40, kBlue, "press"},
        {0, 75, 75, kRed, "menuDragOut"},
        {2, 75, 75, kRed, "menuDragOut"},   // idle already: no release outside
    };
    PlayButtonSteps(*player, dir, "button-menu", steps, std::size(steps));
}

// duplicateMovieClip copies a button, by the global function or the clip's method applied to it
// (Button.prototype has no such method), in the source's place and colour. attachMovie makes a new
// button of an exported button character, up, at the depth it gives; the init object's properties
// are not the button's. Either new button, moved 30 pixels right, turns green under the pointer
// itself.
TEST(SWFPlayerButton, CopiedAndAttachedButtonsAreButtonsOfTheirOwn) {
    static const struct {
        const char* Name;
        const char* Script;
        const char* Export;
        const char* Traced;
    } cases[] = {
        {"button-copies",
         "duplicateMovieClip(b, \"c\", 5); MovieClip.prototype.duplicateMovieClip.call(b, \"d\", 6); b._alpha = 50;"
         "trace(c + \" \" + d + \" \" + c.getDepth() + \" \" + d._alpha); c._x = 30; d._y = 100;",
         nullptr, "_level0.c _level0.d 5 100\n"},
        {"button-attached",
         "var a = attachMovie(\"btn\", \"e\", 7, {f: 1}); a.s = 2;"
         "trace(a + \" \" + a.f + \" \" + e.s + \" \" + e.getDepth()); e._x = 30;",
         "btn", "_level0.e undefined 2 7\n"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        std::string traced;
        auto movie = ButtonMovie(true, c.Script, c.Export);
        auto player = SaveAndLoadTracing(*movie, dir, c.Name, traced);
        EXPECT_EQ(traced, c.Traced) << c.Name;
        auto bitmap = RenderFrame(*player, 100, 80, dir, std::string(c.Name) + "-up");
        EXPECT_EQ(PixelAt(*bitmap, 85, 40), kRed) << c.Name;
        player->MouseMove(85, 40);
        bitmap = RenderFrame(*player, 100, 80, dir, std::string(c.Name) + "-over");
        EXPECT_EQ(PixelAt(*bitmap, 85, 40), kGreen) << c.Name;
        EXPECT_EQ(player->GetVariable("event"), "over") << c.Name;
    }
}

// A button on a clip that another button shows takes the pointer where its hit area is; the
// outer button takes it elsewhere in its own.
TEST(SWFPlayerButton, AButtonInsideAButtonTakesThePointerFirst) {
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashShape* small = movie->AddRectangle(0, 0, 20, 20);
    small->SetSolidColor(MakeSWFRGB(0, 255, 0));
    TFlashShape* large = movie->AddRectangle(0, 0, 80, 60);
    large->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashButton* inner = movie->AddButton(false, true);
    inner->GetButton().AddButtonRecord(small->GetCharacterID()).ButtonState = bsUp | bsOver | bsDown | bsHitTest;
    AddSetVariable(*inner->AddCondAction(1 << bcOverDownToOverUp), "_root.event", "inner");
    TFlashSprite* holder = movie->AddSprite();
    holder->PlaceObject(large, 1);
    holder->PlaceObject(inner, 2)->SetName("in");
    holder->ShowFrame();
    TFlashButton* outer = movie->AddButton(false, true);
    outer->GetButton().AddButtonRecord(holder->GetCharacterID()).ButtonState = bsUp | bsOver | bsDown;
    outer->GetButton().AddButtonRecord(large->GetCharacterID()).ButtonState = bsHitTest;
    AddSetVariable(*outer->AddCondAction(1 << bcOverDownToOverUp), "event", "outer");
    movie->PlaceObject(outer, 1)->SetName("out");
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "button-in-button");
    RenderFrame(*player, 100, 80, dir, "button-in-button");
    for (const auto& [x, y, event] : {std::tuple{10, 10, "inner"}, std::tuple{50, 40, "outer"}}) {
        player->MouseMove(x, y);
        player->MouseDown(x, y);
        player->MouseUp(x, y);
        EXPECT_EQ(player->GetVariable("event"), event) << x << "," << y;
    }
}

TEST(SWFPlayerButton, AButtonPutBackAtItsDepthIsTheSameButtonToTheMouse) {
    // The timeline takes the unnamed button off on frame 2 and places it again on frame 1, a
    // new instance of another name each time (frame 1 clears event). Pressed on one, the
    // pointer drags out of and over the ones after it (no blocks for those), and the release
    // and the roll out follow on the one there then, with no second roll over.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
    square->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashButton* button = movie->AddButton(false, true);
    button->GetButton().AddButtonRecord(square->GetCharacterID()).ButtonState = bsUp | bsOver | bsDown | bsHitTest;
    const std::pair<int, const char*> blocks[] = {{bcIdleToOverUp, "over"}, {bcOverUpToIdle, "out"},
                                                  {bcOverUpToOverDown, "press"}, {bcOverDownToOverUp, "release"},
                                                  {bcOutDownToIdle, "releaseOutside"}};
    for (const auto& [condition, event] : blocks) AddSetVariable(*button->AddCondAction(1 << condition), "event", event);
    movie->PlaceObject(button, 1);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("event = \"\";"));
    movie->ShowFrame();
    movie->RemoveObject(1, nullptr);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("gotoAndPlay(1);"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "button-put-back");
    RenderFrame(*player, 100, 80, dir, "button-put-back");
    const struct {
        int Kind;   // 0 move, 1 press, 2 release
        int X, Y;
    } steps[] = {{0, 40, 40}, {1, 40, 40}, {0, 75, 75}, {0, 40, 40}, {2, 40, 40}, {0, 75, 75}};
    std::string events;
    for (const auto& step : steps) {
        for (int tick = 0; tick < 3; ++tick) player->Tick();
        if (step.Kind == 0) player->MouseMove(step.X, step.Y);
        if (step.Kind == 1) player->MouseDown(step.X, step.Y);
        if (step.Kind == 2) player->MouseUp(step.X, step.Y);
        events += player->GetVariable("event") + ",";
    }
    EXPECT_EQ(events, "over,press,,,release,out,");
}

TEST(SWFPlayerButton, MouseCallsTheButtonsEventMethods) {
    // Each method a script sets on the button appends its name to log; they stay through the
    // button's changes of state.
    std::string script = "log = \"\";";
    for (const char* method : {"onRollOver", "onRollOut", "onPress", "onRelease", "onReleaseOutside", "onDragOut",
                               "onDragOver"})
        script += std::string("b.") + method + " = function() { _root.log += \"" + method + ",\"; };";
    testsupport::TempDir dir;
    auto movie = ButtonMovie(true, script);
    auto player = SaveAndLoad(*movie, dir, "button-methods");
    RenderFrame(*player, 100, 80, dir, "button-methods");
    const struct {
        int Kind;   // 0 move, 1 press, 2 release
        int X, Y;
    } steps[] = {{0, 40, 40}, {1, 40, 40}, {2, 40, 40}, {0, 75, 75}, {0, 40, 40}, {1, 40, 40},
                 {0, 75, 75}, {0, 40, 40}, {0, 75, 75}, {2, 75, 75}};
    for (const auto& step : steps) {
        if (step.Kind == 0) player->MouseMove(step.X, step.Y);
        if (step.Kind == 1) player->MouseDown(step.X, step.Y);
        if (step.Kind == 2) player->MouseUp(step.X, step.Y);
    }
    EXPECT_EQ(player->GetVariable("log"),
              "onRollOver,onPress,onRelease,onRollOut,onRollOver,onPress,onDragOut,onDragOver,onDragOut,"
              "onReleaseOutside,");
}

TEST(SWFPlayerButton, SimpleButtonRunsItsBlockOnReleaseAtAnyScale) {
    // Rendered at twice the stage size: the hit area follows the view.
    // Its DefineButtonCxform turns the red up state yellow.
    testsupport::TempDir dir;
    auto movie = ButtonMovie(false);
    auto cxform = std::make_unique<TSWFDefineButtonCxform>();
    cxform->ButtonId = movie->GetButtonList().Items(0)->GetCharacterID();
    cxform->ColorTransform.SetAddG(255);
    movie->InsertObject(std::move(cxform));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "button-simple");
    auto bitmap = RenderFrame(*player, 200, 160, dir, "button-simple");
    EXPECT_EQ(PixelAt(*bitmap, 80, 80), (TPixel{255, 255, 0}));
    player->MouseDown(130, 130);
    player->MouseUp(130, 130);
    EXPECT_EQ(player->GetVariable("event"), "");
    player->MouseMove(100, 100);
    player->MouseDown(100, 100);
    EXPECT_EQ(player->GetVariable("event"), "");
    player->MouseUp(100, 100);
    EXPECT_EQ(player->GetVariable("event"), "release");
}

TEST(SWFPlayerButton, ClipsWithButtonHandlersTakeTheMouse) {
    // The clip c (the square (20, 20)-(60, 60)) has press and release clip events and an
    // onRelease method; the drawn clip d, the triangle (60, 10), (95, 10), (95, 45), an onRelease
    // method; a clip without handlers lies over c's right half and does not hide it.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashSprite* sprite = AddRectangleSprite(*movie, 40, 40, MakeSWFRGB(255, 0, 0));
    TFlashPlaceObject* clip = movie->PlaceObject(sprite, 1);
    clip->SetName("c");
    clip->SetTranslate(20, 20);
    ASSERT_TRUE(clip->CompileClipActionsFromText("onClipEvent (press) { _root.log += \"press,\"; }\n"
                                                 "onClipEvent (release) { _root.log += \"release,\"; }"));
    TFlashPlaceObject* plain = movie->PlaceObject(sprite, 2);
    plain->SetName("p");
    plain->SetTranslate(40, 20);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "log = \"\"; c.onRelease = function() { _root.log += \"c,\"; };"
        "this.createEmptyMovieClip(\"d\", 5); d.beginFill(0x0000FF); d.moveTo(60, 10); d.lineTo(95, 10);"
        "d.lineTo(95, 45); d.lineTo(60, 10); d.endFill(); d.onRelease = function() { _root.log += \"d,\"; };"));
    movie->ShowFrame();
    auto player = SaveAndLoad(*movie, dir, "button-clips");
    RenderFrame(*player, 100, 80, dir, "button-clips");
    const struct {
        int X, Y;
        const char* Log;
    } clicks[] = {{30, 30, "press,release,c,"}, {55, 55, "press,release,c,"}, {90, 15, "d,"}, {65, 40, ""},
                  {10, 70, ""}};
    std::string log;
    for (const auto& click : clicks) {
        player->MouseMove(click.X, click.Y);
        player->MouseDown(click.X, click.Y);
        player->MouseUp(click.X, click.Y);
        const std::string now = player->GetVariable("log");
        EXPECT_EQ(now.substr(std::min(log.size(), now.size())), click.Log) << click.X << "," << click.Y;
        log = now;
    }
}

TEST(SWFPlayerButton, ButtonActionsRunOnTheClipThatHoldsTheButton) {
    // The clip kid holds the button b (the square (20, 20)-(60, 60)). The button's own actions
    // run on kid's timeline: this is kid and _parent the root. A method set on the button runs
    // on the button, whose _parent is kid. A button is an object to typeof.
    const struct {
        const char* Name;
        const char* Actions;   // the button's release block
        const char* Script;    // the root's frame
        const char* Expected;
    } cases[] = {
        {"actions", "trace(this); trace(_parent); trace(_name); trace(typeof b); trace(b);",
         "trace(typeof kid.b); trace(kid.b); trace(String(kid.b));",
         "object\n_level0.kid.b\n_level0.kid.b\n_level0.kid\n_level0\nkid\nobject\n_level0.kid.b\n"},
        {"method", "",
         "kid.b.onRelease = function() { trace(this); trace(this._parent); trace(typeof this); trace(this._name); };",
         "_level0.kid.b\n_level0.kid\nobject\nb\n"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        auto movie = NewMovie(100, 80);
        TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
        square->SetSolidColor(MakeSWFRGB(255, 0, 0));
        TFlashButton* button = movie->AddButton(false, true);
        button->GetButton().AddButtonRecord(square->GetCharacterID()).ButtonState = bsUp | bsOver | bsDown | bsHitTest;
        button->GetButton().GetButtonRecord(0)->Depth = 1;
        if (*c.Actions) {
            TFlashActionScript actions(movie.get(), button->AddCondAction(1 << bcOverDownToOverUp));
            EXPECT_TRUE(actions.CompileFromString(c.Actions)) << c.Name;
        }
        TFlashSprite* sprite = movie->AddSprite();
        sprite->PlaceObject(button, 1)->SetName("b");
        sprite->ShowFrame();
        movie->PlaceObject(sprite, 1)->SetName("kid");
        EXPECT_TRUE(movie->GetFrameActions().CompileFromString(std::string("stop();") + c.Script)) << c.Name;
        movie->ShowFrame();
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, std::string("button-this-") + c.Name, traced);
        RenderFrame(*player, 100, 80, dir, std::string("button-this-") + c.Name);
        player->MouseMove(40, 40);
        player->MouseDown(40, 40);
        player->MouseUp(40, 40);
        EXPECT_EQ(traced, c.Expected) << c.Name;
    }
}

TEST(SWFPlayerButton, DisabledButtonsAndClipsTakeNoClicks) {
    // enabled set false keeps the button b (its blocks set event) or the drawn clip d (x 70 to
    // 90, its onRelease sets event) from the mouse until it is set true again; it still reads
    // back as set.
    const std::string clip =
        "createEmptyMovieClip(\"d\", 5); d.beginFill(0x0000FF); d.moveTo(70, 0); d.lineTo(90, 0); d.lineTo(90, 20);"
        "d.lineTo(70, 20); d.endFill(); d.onRelease = function() { _root.event = \"d\"; };";
    const struct {
        const char* Name;
        std::string Script;
        int X, Y;
        const char* Event;
    } cases[] = {
        {"button-enabled", "", 40, 40, "release"},
        {"button-disabled", "b.enabled = false; trace(b.enabled);", 40, 40, ""},
        {"button-enabled-again", "b.enabled = false; b.enabled = true;", 40, 40, "release"},
        {"clip-enabled", clip, 80, 10, "d"},
        {"clip-disabled", clip + "d.enabled = false; trace(d.enabled);", 80, 10, ""},
        {"clip-prototype", clip + "MovieClip.prototype.enabled = 0;", 80, 10, ""},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        auto movie = ButtonMovie(true, c.Script);
        std::string traced;
        auto player = SaveAndLoadTracing(*movie, dir, std::string("button-") + c.Name, traced);
        RenderFrame(*player, 100, 80, dir, std::string("button-") + c.Name);
        player->MouseMove(c.X, c.Y);
        player->MouseDown(c.X, c.Y);
        player->MouseUp(c.X, c.Y);
        EXPECT_EQ(player->GetVariable("event"), c.Event) << c.Name;
        EXPECT_EQ(traced, c.Script.find("trace") != std::string::npos ? "false\n" : "") << c.Name;
    }
}

TEST(SWFPlayerButton, ClipsOfAButtonsStatesAreNamedAndRunTheirEnterFrame) {
    // An unnamed shape, then an unnamed button whose up state holds a clip at depths 1 and 3 and
    // whose hit area is a shape. Placements without a name are named "instance" and a count,
    // shapes left out: the button is instance1, its clips instance2 and instance3. Those clips
    // run their enterFrame as any clip, the one placed last first.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
    square->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashSprite* sprite = movie->AddSprite();
    sprite->PlaceObject(square, 1);
    EXPECT_TRUE(sprite->GetFrameActions().CompileFromString("onEnterFrame = function() { trace('enterFrame ' + _name); };"));
    sprite->ShowFrame();
    TFlashButton* button = movie->AddButton(false, true);
    TSWFBasedButton& tag = button->GetButton();
    const struct {
        uint16_t Id, Depth;
        uint8_t States;
    } records[] = {{sprite->GetCharacterID(), 1, bsUp | bsOver | bsDown},
                   {sprite->GetCharacterID(), 3, bsUp | bsOver | bsDown},
                   {square->GetCharacterID(), 2, bsHitTest}};
    for (int i = 0; i < 3; ++i) {
        tag.AddButtonRecord(records[i].Id).ButtonState = records[i].States;
        tag.GetButtonRecord(i)->Depth = records[i].Depth;
    }
    movie->PlaceObject(square, 1);
    movie->PlaceObject(button, 2);
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "button-state-clips", traced);
    player->Tick();
    EXPECT_EQ(traced, "enterFrame instance3\nenterFrame instance2\n");
}

TEST(SWFPlayerButton, AStateChangeKeepsTheCharactersBothStatesShowAndUnloadsTheOthers) {
    // The button's clips: at depth 1 in the up and over states, at depth 3 in the up state
    // alone, at depth 5 in the over state alone; its hit area a square. A state's characters
    // stand one above their record's depth. Rolling over keeps the clip at depth 1 (its first
    // frame does not run again), makes the one at depth 5 and takes off the one at depth 3,
    // which hears its unload at -32769 minus its depth; then the button's onRollOver runs.
    testsupport::TempDir dir;
    auto movie = NewMovie(100, 80);
    TFlashShape* square = movie->AddRectangle(20, 20, 60, 60);
    square->SetSolidColor(MakeSWFRGB(255, 0, 0));
    TFlashSprite* sprite = movie->AddSprite();
    EXPECT_TRUE(sprite->GetFrameActions().CompileFromString(
        "trace('made ' + _name + ' ' + getDepth());"
        "onUnload = function() { trace('unload ' + _name + ' ' + getDepth()); };"));
    sprite->ShowFrame();
    TFlashButton* button = movie->AddButton(false, true);
    TSWFBasedButton& tag = button->GetButton();
    const struct {
        uint16_t Id, Depth;
        uint8_t States;
    } records[] = {{sprite->GetCharacterID(), 1, bsUp | bsOver},
                   {sprite->GetCharacterID(), 3, bsUp},
                   {sprite->GetCharacterID(), 5, bsOver},
                   {square->GetCharacterID(), 2, bsHitTest}};
    for (int i = 0; i < 4; ++i) {
        tag.AddButtonRecord(records[i].Id).ButtonState = records[i].States;
        tag.GetButtonRecord(i)->Depth = records[i].Depth;
    }
    movie->PlaceObject(button, 1)->SetName("b");
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString("b.onRollOver = function() { trace('rollOver'); };"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "button-state-change", traced);
    EXPECT_EQ(traced, "made instance1 -16382\nmade instance2 -16380\n");
    RenderFrame(*player, 100, 80, dir, "button-state-change");
    traced.clear();
    player->MouseMove(40, 40);
    EXPECT_EQ(traced, "made instance3 -16378\nunload instance2 -16389\nrollOver\n");
}
