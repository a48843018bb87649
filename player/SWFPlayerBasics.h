// The player's basic types, below the display list, the interpreter, text and media: matrices,
// colour transforms, timelines' frames, clip paths, and the count of changes the frame loop watches.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "swf/SWFObjects.h"

class TSWFDefineFont;
class TSWFDefineFont2;
class TSWFDefineFontInfo;
class TSWFFilterList;
class TSWFDefineEditText;
class TSWFClipActions;
class TSWFImportAssets;
enum TSWFButtonCondition : uint8_t;
enum TSWFClipEvent : uint8_t;

// An affine matrix: x' = A·x + C·y + TX, y' = B·x + D·y + TY (twips).
struct TPlayerMatrix {
    double A = 1, B = 0, C = 0, D = 1, TX = 0, TY = 0;

    static TPlayerMatrix FromSWF(const TSWFMatrix& M);
    // this applied after Inner.
    TPlayerMatrix operator*(const TPlayerMatrix& Inner) const;
};

// A colour transform on 0..255 channels: c' = c·Mult + Add, in the order R, G, B, A.
struct TPlayerCxForm {
    double Mult[4] = {1, 1, 1, 1};
    double Add[4] = {0, 0, 0, 0};

    static TPlayerCxForm FromSWF(const TSWFColorTransform& C);
    // this applied after Inner.
    TPlayerCxForm operator*(const TPlayerCxForm& Inner) const;
    bool IsIdentity() const;
    // Transforms straight (not premultiplied) channels 0..255, clamped.
    void Apply(double Channels[4]) const;
};

// One timeline's frames: the control tags of each frame in file order, and the frame labels.
struct TTimelineDef {
    std::vector<std::vector<const TSWFObject*>> Frames;
    std::map<std::string, int32_t> Labels;   // lower-case label -> frame from 0
    // The bytes it was read from, as getBytesTotal gives them: a movie's length from its header,
    // a sprite's tags.
    int64_t Bytes = 0;
    // The frame count its header states, which scripts read as its number of frames (tags after
    // the last ShowFrame still play, as a frame of their own); -1 when it states none.
    int32_t HeaderFrames = -1;
    // Its last frame is tags after the last ShowFrame.
    bool LastFrameOpen = false;
    // The furthest frame (from 0) any timeline playing it has reached: the movie's tags up to
    // there have been read.
    mutable int32_t FramesReached = -1;
    int32_t FrameCount() const { return int32_t(Frames.size()); }
    int32_t StatedFrames() const { return HeaderFrames >= 0 ? HeaderFrames : FrameCount(); }
    // Whether the playhead stays on the last frame instead of looping: tags after the last
    // ShowFrame that the header does not count as a frame play once, as a frame still loading.
    bool EndsOnAnOpenFrame() const { return LastFrameOpen && HeaderFrames >= 0 && FrameCount() > HeaderFrames; }
};

// Counts the changes, in any player of the process, that can change which clips a frame steps or
// calls enterFrame on: display lists changed or dropped, timelines given other frames, handler
// names added to objects, prototype links set again. The frame loop keeps its lists of those clips
// while the count stays, so that a frame of idle clips does not walk them all; a change elsewhere
// only makes it walk them once more.
struct TFrameWorkChanges {
    static inline std::atomic<uint64_t> Count{0};
    static void Note() { Count.fetch_add(1, std::memory_order_relaxed); }
    static uint64_t Now() { return Count.load(std::memory_order_relaxed); }
};

// The path of a child of the timeline at Path.
std::string ChildPath(const std::string& Path, const std::string& Name);
// The path of the timeline that holds the object at Path ("/a/b" -> "/a", "/a" -> "/").
std::string ParentPath(const std::string& Path);
// The level a target name "_levelN" (any case) names, or -1; the path of a level's root ("/" for 0).
int32_t LevelNumber(std::string_view Name);
std::string LevelPath(int32_t Level);
// An object that its placement names with an empty name has "" for its _name, but the player
// finds it by a name that no tag or script can give, since it starts with a NUL: HiddenName
// makes one from a number of the object's own, ScriptNameOf gives what scripts see of a name.
std::string HiddenName(uint32_t Number);
std::string ScriptNameOf(const std::string& Name);
// A clip path as _target gives it ("/_level1/a" -> "_level1/a") and in dot syntax ("_level1.a").
std::string TargetText(const std::string& Path);
std::string DottedPath(const std::string& Path);
