// Clips taken off their timelines while they (or clips on them) have unload handlers: they stay,
// moved to depth -32769 - depth, still found by their names, until the handlers have run at the
// end of the queue; clips without handlers go at once.
#include <gtest/gtest.h>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsSprites.h"
#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

// A script of the first frame of an SWF 8 movie; the root's onEnterFrame traces mc on the next
// frame, once the queue that removed it has ended.
struct TUnloadCase {
    const char* Name;
    const char* Script;
    const char* Expected;
};

constexpr const char* kTraceNextFrame = "onEnterFrame = function() { delete onEnterFrame; trace('next ' + mc); };";

}  // namespace

TEST(SWFPlayerUnload, ClipsWithUnloadHandlersStayUntilTheHandlersHaveRun) {
    static const TUnloadCase cases[] = {
        {"remove-handled",
         "createEmptyMovieClip('mc', 1);"
         "mc.onUnload = function() { trace('unload ' + this + ' ' + this.getDepth()); };"
         "mc.removeMovieClip(); trace(mc + ' ' + mc.getDepth()); mc.removeMovieClip();",
         "_level0.mc -32770\nunload _level0.mc -32770\nnext undefined\n"},
        {"remove-unhandled", "createEmptyMovieClip('mc', 1); mc.removeMovieClip(); trace(mc);",
         "undefined\nnext undefined\n"},
        // A handler of a clip on it keeps the whole clip.
        {"remove-child-handled",
         "createEmptyMovieClip('mc', 3); mc.createEmptyMovieClip('c', 5);"
         "mc.c.onUnload = function() { trace('c unload ' + _root.mc + ' ' + _root.mc.getDepth()); };"
         "mc.removeMovieClip(); trace(mc.c);",
         "_level0.mc.c\nc unload _level0.mc -32772\nnext undefined\n"},
        // A clip made at its depth takes its place; the old one waits below.
        {"replaced-at-its-depth",
         "createEmptyMovieClip('mc', 1);"
         "mc.onUnload = function() { trace('unload ' + this._name + ' ' + this.getDepth()); };"
         "createEmptyMovieClip('other', 1); trace(mc._name + ' ' + other.getDepth() + ' ' + getInstanceAtDepth(1));",
         "mc 1 _level0.other\nunload mc -32770\nnext undefined\n"},
        // unloadMovie empties the clip when the frame's loads are done, as a load of nothing; its
        // handled child waits, the clip stays.
        {"unload-movie",
         "createEmptyMovieClip('mc', 1); mc.createEmptyMovieClip('c', 2); mc.createEmptyMovieClip('d', 4);"
         "mc.c.onUnload = function() { trace('c unload ' + this.getDepth() + ' ' + mc.d); };"
         "mc.unloadMovie(); trace(mc.c + ' ' + mc.d);",
         "_level0.mc.c _level0.mc.d\nnext _level0.mc\nc unload -32771 undefined\n"},
        // The emptied clip hears it too, before the clips on it, and is still at its depth; by
        // the method and by the global function alike.
        {"unload-movie-own-handler",
         "createEmptyMovieClip('mc', 1); mc.createEmptyMovieClip('c', 2);"
         "mc.onUnload = function() { trace('mc unload ' + this + ' ' + this.getDepth()); };"
         "mc.c.onUnload = function() { trace('c unload'); };"
         "mc.unloadMovie(); trace('after');",
         "after\nnext _level0.mc\nmc unload _level0.mc 1\nc unload\n"},
        {"unload-movie-function",
         "createEmptyMovieClip('mc', 1); mc.onUnload = function() { trace('mc unload ' + this); };"
         "unloadMovie(mc); trace('after ' + typeof mc.onUnload);",
         "after function\nnext _level0.mc\nmc unload _level0.mc\n"},
        // The clip on it that has a handler and every clip above it stay with it; those below go
        // at once. A clip on it is not taken off again (its handler has been queued).
        {"children-below-the-first-handled-go",
         "createEmptyMovieClip('mc', 1); for (var i = 5; i < 10; ++i) mc.createEmptyMovieClip('h' + i, i);"
         "mc.h7.onUnload = function() { trace('h7 unload'); }; mc.h9.onUnload = function() { trace('h9 unload'); };"
         "mc.removeMovieClip(); trace(mc.h5 + ' ' + mc.h6 + ' ' + mc.h7 + ' ' + mc.h8 + ' ' + mc.h9);"
         "removeMovieClip(mc.h7); mc.h9.removeMovieClip(); trace(mc.h7.getDepth() + ' ' + mc.h9.getDepth());",
         "undefined undefined _level0.mc.h7 _level0.mc.h8 _level0.mc.h9\n7 9\nh7 unload\nh9 unload\nnext undefined\n"},
        // getInstanceAtDepth finds it where it waits, below the depths scripts use.
        {"found-at-its-waiting-depth",
         "createEmptyMovieClip('mc', 70); mc.onUnload = function() {}; mc.removeMovieClip();"
         "trace(getInstanceAtDepth(-32839) + ' ' + getInstanceAtDepth(70) + ' ' + getInstanceAtDepth(-40000));",
         "_level0.mc undefined undefined\nnext undefined\n"},
    };
    for (const TUnloadCase& c : cases)
        EXPECT_EQ(ScriptTraces(std::string("unload-") + c.Name, 8, std::string(c.Script) + kTraceNextFrame, 1), c.Expected)
            << c.Name;
}

TEST(SWFPlayerUnload, ATimelineRemovingAHandledClipKeepsItForItsFrameScript) {
    // Frame 1 places a (depth 1, script depth -16383) and gives it onUnload; frame 2 removes it
    // (its unload handler runs where the removing tag stands, ahead of the frame's script, which
    // follows it) and its script still finds it below every depth; the next frame it is gone.
    // enterFrame runs once the root has stepped to its next frame.
    testsupport::TempDir dir;
    auto movie = NewMovie(40, 40);
    TFlashSprite* sprite = movie->AddSprite();
    sprite->ShowFrame();
    movie->PlaceObject(sprite, 1)->SetName("a");
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString(
        "a.onUnload = function() { trace('unload ' + this + ' ' + this.getDepth()); };"
        "onEnterFrame = function() { trace('frame ' + _currentframe + ' ' + a); };"));
    movie->ShowFrame();
    movie->RemoveObject(1, nullptr);
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("trace('removed ' + a + ' ' + a.getDepth());"));
    movie->ShowFrame();
    ASSERT_TRUE(movie->GetFrameActions().CompileFromString("stop();"));
    movie->ShowFrame();
    std::string traced;
    auto player = SaveAndLoadTracing(*movie, dir, "unload-timeline", traced);
    player->Tick();
    player->Tick();
    EXPECT_EQ(traced, "frame 2 _level0.a\nunload _level0.a -16386\nremoved _level0.a -16386\nframe 3 undefined\n");
}
