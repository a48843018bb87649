// The interpreter's state on the engine: the action blocks waiting to run, timers, loads in flight,
// and the limits of what one step of scripts may do and what scripts may hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "player/SWFPlayerValues.h"

// An action block waiting to run: the timeline it belongs to (by path) and its records; or, with
// no records, the method of the clip or button at Path that an event calls (onPress, ...).
struct TPendingActions {
    std::string Path;
    const TSWFActionList* Actions = nullptr;
    const char* Method = nullptr;
    // A clip event (a TSWFClipEvent, -1 for none): the handlers the clip at Path has for it when
    // the entry runs, its records and then its method; Serial tells it from a clip placed at the
    // same path since.
    int8_t Event = -1;
    uint32_t Serial = 0;
    // An unload handler of a clip taken off its timeline: it runs although the clip is gone, the
    // records by their path, a method as the function it was when the clip went.
    bool Gone = false;
    TAVMValue Function = {};
    // The clip at Path (Serial tells it) takes its registered class and runs its constructor.
    bool Construct = false;
    // Actions of the first frame of a clip, queued as the clip was placed.
    bool FirstFrame = false;
    // Init actions or a placing event of a frame a script's goto played: it runs as the script's
    // next function call returns, or after the script.
    bool Ahead = false;
    // Init actions, or an initialize or construct event of a clip a frame placed.
    bool Init = false;
};

// A timer set with setInterval, in movie time.
struct TPlayerInterval {
    TAVMValue Function;   // called with no this, or
    TAVMValue Object;     // the object whose method Method is called
    std::string Method;
    std::vector<TAVMValue> Args;
    double Period = 0;    // ms
    double Due = 0;       // movie time (ms) it fires next
    bool Once = false;    // setTimeout: fires once
    bool EachTick = false;   // the player's own step: runs at the start of every Tick instead
};

// A load a script started: it completes on a later frame, as a download does (SWFPlayerAVMLoad.cpp).
struct TPlayerLoad {
    enum TKind : uint8_t { Variables, ScriptObject, Movie, ClipLoader, SoundFile, FileDialog };
    TKind Kind = Variables;
    TAVMValue Object;      // the LoadVars, XML, MovieClipLoader, Sound or FileReference(List) object
    std::string Url;
    std::string Path;      // the clip loaded into
    bool Cancelled = false;   // the clip was unloaded before the load came
    bool TargetNamed = false;   // a MovieClipLoader's target was given as a path, not a clip
};

// Actions one RunQueue (or one host event) may run: a movie whose scripts loop stops there instead
// of hanging the host. Scripts that test a class thoroughly run a few million actions in a frame,
// which the original player finishes well within its time limit.
constexpr uint32_t kMaxActionsPerRun = 4000000;

// How much work counts as one action, in what the work passes over, from what it costs on this
// machine beside an action's own (about a quarter of a microsecond, so that the budget is about
// a second): bytes of text copied, bytes searched or converted, elements, clips or nodes visited,
// and bytes scripts hold beyond the most they ever held: memory the process takes afresh, whose
// first touch costs some fifty microseconds a page here, far more than copying what it holds.
// (A glyph laid out costs more than an action: the text fields charge it where they lay out.)
struct TWorkRates {
    uint64_t BytesCopied, BytesScanned, NodesVisited, BytesHeldAfresh;
};
constexpr TWorkRates kWorkPerAction = {64, 8, 4, 16};

// Interval and timeout calls one Tick makes: a 1 ms interval fires a thousand times in a frame
// interval of one second, and no more often at lower frame rates.
constexpr int kMaxTimerCalls = 1000;

// Sprite instances one step of the player (a load, a frame, a host event, up to the RunQueue that
// ends it) may make. Sprites that place each other nest as deep as MaxNesting, so that a few
// that each place two others would make billions; the ones past this are placed without their
// timelines and draw nothing.
constexpr uint32_t kMaxNewInstances = 16384;

// Script objects alive at once: past it, the script that makes more stops.
constexpr size_t kMaxObjects = 1 << 20;
// The length of the list of objects made at which it is next rid of the freed ones, from the
// number alive: once they have doubled, but never beyond the object limit, so that the list's
// length past the limit means that many are alive; past it, after every 1024 more.
constexpr size_t NextObjectsPrune(size_t Alive) {
    return Alive > kMaxObjects ? Alive + 1024 : std::min(std::max<size_t>(1024, Alive * 2), kMaxObjects + 1);
}

// What a movie's scripts may hold across frames, measured after every frame (and counted as
// they make clips and drawing commands): past any of these the scripts stop for good, as a player
// stops a runaway script, and the frames play on without them. The bytes cover script objects
// with their elements, properties and texts, the display lists, drawing commands and field texts.
constexpr size_t kMaxScriptBytes = size_t(512) << 20;
constexpr size_t kMaxDisplayObjects = 16384;
constexpr size_t kMaxDrawCommandsAlive = 1000000;
// The work of rendering the drawing commands scripts keep, counted as DrawingWork does: what
// renders in about a second, since every frame renders all of it.
constexpr uint64_t kDrawWorkPerCommand = 16;
constexpr uint64_t kMaxDrawWorkAlive = 2000000;
// The bytes of the texts scripts set in fields: every frame lays them out again to draw them,
// some 14 MB in a second.
constexpr size_t kMaxFieldTextAlive = size_t(16) << 20;
struct TScriptUse {
    size_t Bytes = 0;
    size_t DisplayObjects = 0;
    size_t DrawCommands = 0;
    uint64_t DrawWork = 0;
    size_t FieldText = 0;
};
