// What a hostile script can do to the player: each of these loops would, unchecked, hang the
// player, take gigabytes or overflow the stack. Each ends through the player's own limits (the
// action budget a script has per frame, the object limit, the cap on an array's elements), and
// the movie goes on: a handler set before the hostile part reports on the next frame how far it
// got.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

struct TLimitCase {
    const char* Name;
    const char* Script;   // runs on the first frame, after the report is set up
    const char* Report;   // runs on the next frame
    const char* Expected;
};

}  // namespace

TEST(SWFPlayerScriptLimits, HostileLoopsEndWithinTheBudget) {
    static const TLimitCase cases[] = {
        // Arrays made long cost an action per element: a loop keeping them stops after a few
        // instead of taking a quarter of a gigabyte each time round.
        {"arrays-made-long", "for (i = 0; i < 1000; i++) { var b = []; b[4194303] = 1; keep.push(b, new Array(4194304)); }",
         "trace(i < 4);", "true\n"},
        // Methods that walk a long array cost an action for every few elements they pass.
        {"join-in-a-loop", "var a = new Array(1000000); for (i = 0; i < 1000000; i++) a.join(\"\");", "trace(i < 100);",
         "true\n"},
        // A sort whose elements are all equal takes the quadratic path of the sort; it stops
        // when the budget runs out, and the script with it.
        {"sort-of-equal-elements", "var a = new Array(200000); a.sort(); sorted = true;", "trace(sorted);",
         "undefined\n"},
        // A chain of objects a hundred thousand long is freed without recursing as deep as it is
        // long.
        {"linked-objects-freed",
         "var o = null; for (var n = 0; n < 100000; n++) o = {next: o, items: [o]}; o = null; freed = true;",
         "trace(freed);", "true\n"},
    };
    for (const TLimitCase& row : cases) {
        const std::string script = std::string("var keep = []; var i; _root.onEnterFrame = function() { ") + row.Report +
                                   " };\n" + row.Script;
        EXPECT_EQ(ScriptTraces(std::string("limits-") + row.Name, 8, script, 1), row.Expected) << row.Name;
    }
}

// Past the object limit the scripts that make more stop, on every later frame too: a handler
// that makes objects seventeen at a time each frame (reporting how many groups it kept before)
// keeps no more than the limit, however many frames run. It makes a million objects, too many
// for the routine run: --gtest_also_run_disabled_tests runs it.
TEST(SWFPlayerScriptLimits, DISABLED_ObjectsStayWithinTheLimitOverFrames) {
    const std::string traced = ScriptTraces(
        "limits-objects-over-frames", 8,
        "var keep = []; _root.onEnterFrame = function() { trace(keep.length); for (var n = 0; n < 1000000; n++)"
        " keep.push([{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}]); };",
        3);
    std::vector<size_t> kept;
    for (size_t at = 0; at < traced.size(); at = traced.find('\n', at) + 1) kept.push_back(std::stoul(traced.substr(at)));
    // Once past the limit the handler does not even start.
    ASSERT_GE(kept.size(), 2u) << traced;
    EXPECT_EQ(kept[0], 0u);
    EXPECT_LE(kept.back() * 17, size_t(1) << 20) << traced;
    EXPECT_GE(kept.back() * 17, size_t(900000)) << traced;
}
