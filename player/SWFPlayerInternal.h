// The player engine's inner state, shared by the player's own source files only: the movie's
// dictionary, the levels and their timelines, the frame loop's lists, the render cache, and the
// engine's members that every part of the player calls. The parts' own types live in their
// headers: basic types (SWFPlayerBasics.h), script values (SWFPlayerValues.h), the display list
// (SWFPlayerDisplayList.h), text fields (text/SWFPlayerTextState.h) and the interpreter's state
// (avm1/SWFPlayerAVMState.h).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/SWFPlayer.h"
#include "player/SWFPlayerBasics.h"
#include "player/SWFPlayerDisplayList.h"
#include "player/SWFPlayerValues.h"
#include "player/avm1/SWFPlayerAVMMath.h"
#include "player/avm1/SWFPlayerAVMState.h"
#include "player/media/SWFPlayerSound.h"
#include "player/text/SWFPlayerTextState.h"
#include "swf/SWFObjects.h"
#include "swf/SWFObjectsActions.h"
#include "swf/SWFStreamReader.h"

// What scripts set on the Stage and Mouse objects.
struct TStageInput {
    int ScaleMode = 0;       // showAll, noBorder, exactFit, noScale (as TSWFScaleMode)
    bool ScaleModeSet = false;   // a script's scale mode replaces the host's
    uint8_t Align = 0;       // bits for L, T, R, B
    bool ShowMenu = true;
    bool MouseHidden = false;
    int32_t ViewWidth = 0, ViewHeight = 0;   // pixels of the last render
    bool FullScreen = false;   // Stage.displayState as scripts set it (no window changes)
};


struct TVideoDecoder;
struct TVideoDecoderDeleter {
    void operator()(TVideoDecoder* Decoder) const;
};
class TSWFVideoFrame;

struct TSWFRenderCache;
struct TSWFRenderCacheDeleter {
    void operator()(TSWFRenderCache* Cache) const;
};


// A clip an event may reach, as the frame loop found it: Object is null for a level above 0
// (found by Level), and is used only while no display list has changed since.
struct TEventClip {
    uint32_t Serial = 0;
    std::string Path;
    const TDisplayObject* Object = nullptr;
    int32_t Level = 0;
};

// A sprite below a timeline that has frames to step, as the frame loop found it; Timeline is used
// only while no display list has changed since.
struct TSteppingSprite {
    std::string Path;
    uint32_t Serial = 0;
    const TTimelineState* Timeline = nullptr;
};

// The frame loop's lists of the clips that may have work in a frame, each kept while
// TFrameWorkChanges stays as it was when the list was made.
struct TFrameWorkLists {
    // The clips that have enterFrame records or may have an onEnterFrame method (whatever its
    // value now), the ones placed later first, with the levels they were made with.
    uint64_t EnterFrameStamp = UINT64_MAX;
    std::vector<std::pair<int32_t, uint32_t>> EnterFrameLevels;
    const TAVMObject* EnterFrameMovieClipProto = nullptr;
    std::vector<TEventClip> EnterFrame;
    // For each timeline that steps the sprites below it (the root, each level): those sprites in
    // the order they step.
    struct TStepping {
        const TTimelineState* Owner = nullptr;
        std::string Path;
        uint64_t Stamp = UINT64_MAX;
        std::vector<TSteppingSprite> Sprites;
    };
    std::vector<TStepping> Stepping;
};


struct TSWFPlayerEngine {
    TSWFPlayerEngine() = default;
    // Empties every script object still alive, so that objects that refer to each other are freed.
    ~TSWFPlayerEngine();
    TSWFPlayerEngine(const TSWFPlayerEngine&) = delete;
    TSWFPlayerEngine& operator=(const TSWFPlayerEngine&) = delete;

    std::unique_ptr<TSWFStreamReader> Reader;
    std::map<uint16_t, const TSWFObject*> Dictionary;   // character id -> defining tag
    const TSWFObject* JPEGTables = nullptr;
    std::map<uint16_t, TTimelineDef> SpriteTimelines;   // sprite id -> its frames
    TTimelineDef MainTimeline;
    TTimelineState Root;
    // Where scripts put the root of level 0 (_x, _xscale, _rotation, _alpha, _visible): the root
    // is drawn and hit through it. It places no character.
    TDisplayObject RootPlacement;
    TColor Background = 0xFFFFFF;
    TRect Stage;              // twips
    double FrameRate = 0;
    // The SWF version whose rules the script running follows: that of the movie its code came
    // from (the root movie's, or a loaded one's). Names' case follows the root movie's version
    // (MovieVersion), so that every movie finds the properties the others made.
    uint8_t Version = 0;
    uint8_t MovieVersion = 0;
    // The version of the movie the clip at Path belongs to.
    uint8_t VersionAt(const std::string& Path);
    // Script calls nest fewer levels than this (the movie's ScriptLimits may lower it).
    uint16_t MaxRecursionDepth = 256;
    // Frame whose display list was rebuilt by GotoFrame and not changed since (-1: none), so
    // that the next frame can be stepped to instead of rebuilt.
    int32_t RebuiltFrame = -1;
    // While a GotoFrame rebuild runs: actions run but may not move the main timeline.
    bool Rebuilding = false;
    uint32_t InstanceCounter = 0;
    uint32_t SerialCounter = 0;
    uint32_t MovieSerialCounter = 0;   // for TTimelineState::MovieSerial
    // The MovieSerial of the loaded movie that holds the timeline at Path (0: the root movie's).
    uint32_t MovieSerialAt(const std::string& Path) {
        const TTimelineState* movie = LoadedMovieAt(Path);
        return movie ? movie->MovieSerial : 0;
    }
    uint32_t RandomSeed = 1;
    uint32_t TickCount = 0;
    // Actions left to run before the host gets control back (set by RunQueue).
    uint32_t ActionBudget = 0;
    // Charges the budget for the work an action does beyond itself, counted in actions at the
    // rates of kWorkPerAction, so that a script doing much work in few actions ends as soon as
    // one running many: no frame's scripts take much more than a second.
    void ChargeWork(uint64_t Actions) { ActionBudget -= uint32_t(std::min<uint64_t>(ActionBudget, Actions)); }
    // What a block of frame actions left on the stack, which the next block starts with.
    std::vector<TAVMValue> SharedStack;
    std::shared_ptr<const std::vector<TAVMText>> SharedConstants;   // the pool the last block left
    // Sprite instances this step may still make; TakeInstance takes one, false when none is left.
    uint32_t NewInstancesLeft = kMaxNewInstances;
    bool TakeInstance() {
        if (NewInstancesLeft == 0) return false;
        --NewInstancesLeft;
        return true;
    }
    // What scripts hold (SWFPlayerScriptUse.cpp): measured by MeasureScriptUse after each frame,
    // with what MayMake let them make since. Once past MaxScriptBytes no script runs again.
    TScriptUse ScriptUse;
    size_t MaxScriptBytes = kMaxScriptBytes;
    bool ScriptsStopped = false;
    // The movie asked its player to quit (an FSCommand "quit"): the frame it asked in plays to its
    // end, and no frame follows; the last frame stays shown.
    bool Quit = false;
    // The most ScriptUse.Bytes has been: what scripts hold beyond it is charged as memory taken
    // afresh (ChargeHeld), what they hold below it reuses memory the process already has.
    size_t ScriptBytesPeak = 0;
    // Bytes of long texts put on the stack since the last measure: past a step the scripts' use
    // is measured again within the frame (TextMade).
    size_t TextBytesMade = 0;
    // Action lists started (TAVMInterpreter::Execute), and their number at the last measure: a
    // frame in which no script ran changed nothing scripts hold, and is not measured again.
    uint64_t ScriptRuns = 0, ScriptRunsMeasured = UINT64_MAX;
    // Set once a script was ended part way for running too long (its action budget spent) or too
    // deep; later scripts run again.
    bool ScriptsCutShort = false;
    void MeasureScriptUse();
    // An object made (the last of Objects). Every so many, those of them still alive add their
    // bytes to what scripts hold, charged as ChargeHeld does; objects freed at once cost nothing.
    void ObjectMade();
    size_t ObjectsSinceCheck = 0;
    // Charges the budget for what scripts hold beyond ScriptBytesPeak, and raises the peak.
    void ChargeHeld();
    // A text of Bytes put on the stack; past a step of them what scripts hold is measured again.
    void TextMade(size_t Bytes);
    // The variables fields are bound to, by the last part of each one's path in lower case: as
    // the last measure found them, with the bindings made since.
    std::set<std::string> BoundNames;
    void FieldBound(const std::string& Variable);
    // A field, or a variable a field may be bound to, took a text of Bytes in place of one of
    // Before: what fields show grows by the difference at once, and past its limit the script
    // stops there, as past the other limits (the next measure counts it again).
    void FieldTextSet(size_t Before, size_t Bytes);
    // Whether a script may make DisplayObjects more clips or fields and DrawCommands more drawing
    // commands that take DrawWork to render; when not, the script stops there.
    bool MayMake(size_t DisplayObjects, size_t DrawCommands, uint64_t DrawWork = 0);
    // The sounds the entered frames start (SWFPlayerSound.cpp).
    TSWFSoundMixer Sound;
    std::vector<TPendingActions> Queue;
    // The load events of clips the timeline placed that have no clip event handlers (their
    // class's onLoad): they join the end of the queue once the init actions and placing events
    // queued before them have run, behind what those queued.
    std::vector<TPendingActions> LateLoads;
    // While a timeline places a new sprite and plays that sprite's first frame, the list the
    // sprite's frame hands its own placing events to: those of a clip's children follow the
    // clip's own, ahead of the next clip its parent places. Set only for the length of one such call.
    std::vector<TPendingActions>* ChildPlacing = nullptr;
    // While a script's goto plays frames, the list their init actions and placing events go to:
    // they run next, right after the script, ahead of what was queued before the goto (the first
    // frames of clips the script attached).
    std::vector<TPendingActions>* GotoPlacing = nullptr;
    // Where in the queue the entry after the running one is, while RunQueue runs one.
    size_t NextQueued = SIZE_MAX;
    // _global: the object every timeline shares, made on first use; names a timeline does not
    // have are looked up in it.
    std::shared_ptr<TAVMObject> Global;
    const std::shared_ptr<TAVMObject>& GlobalObject();
    // The key a name is found by: names are case-insensitive up to SWF 6.
    std::string Key(const std::string& Name) const { return MovieVersion < 7 ? LowerCase(Name) : Name; }
    // Prototypes of the built-in classes, made with _global (SWFPlayerAVMObject.cpp).
    std::shared_ptr<TAVMObject> ObjectProto, FunctionProto, ArrayProto, StringProto, NumberProto, BooleanProto,
        MovieClipProto, DateProto, ButtonProto, TextFieldProto;
    // Movies up to SWF 6 and movies from SWF 7 on, loaded together, each see a global object and
    // built-in classes of their own. Global, the prototypes above and VideoProto are those of the
    // running script's group (GlobalOfSWF7 says which); OtherRealm holds the other group's, made
    // when a script of that group first runs.
    static constexpr size_t kRealmObjects = 12;
    std::array<std::shared_ptr<TAVMObject>, kRealmObjects> OtherRealm;
    bool GlobalOfSWF7 = false;
    // Sets the SWF version whose rules the running script follows, and with it the global object
    // and classes the script sees.
    void UseVersion(uint8_t ScriptVersion);
    // Math.random and random(n); the wall-clock time (ms) movie time 0 stands for in Date (NaN
    // until a script asks).
    avmlib::TAVMRandom Random;
    double DateBase = std::numeric_limits<double>::quiet_NaN();
    // A function object (a script's or, with Native, a built-in one).
    std::shared_ptr<TAVMObject> NewFunctionObject();
    std::shared_ptr<TAVMObject> NewNative(TAVMNative Native);
    // Frees script objects that refer to each other but that nothing the movie holds reaches:
    // marks what the global object, the timelines, fields, listeners, timers and queued handlers
    // reach, and empties the rest, which frees them. Runs between frames, when no script runs.
    void CollectGarbage();
    size_t CollectAt = 4096;
    // Byte positions of the entries of each action list scripts have run (SWFPlayerActions.cpp).
    std::unordered_map<const TSWFActionList*, std::vector<int64_t>> ActionLayouts;
    // Where the action blocks of a movie's own tags stand in its file: a branch that leaves its
    // block lands on the bytes there, and goes on with the records of the block it falls in.
    struct TActionBlockSpan {
        const TSWFActionList* List;
        int64_t Start, Size;   // the records' first byte in the file, and the bytes to the tag's end
    };
    std::unordered_map<const TSWFActionList*, std::shared_ptr<const std::vector<TActionBlockSpan>>> ActionBlockSpans;
    // The block and entry a branch Offset bytes from the start of List lands on in the file; none
    // when it falls in no other block or inside a record.
    std::optional<std::pair<const TSWFActionList*, int32_t>> BranchIntoBlock(const TSWFActionList& List, int64_t Offset);
    // Every script object made, so that the destructor can break reference cycles.
    std::vector<std::weak_ptr<TAVMObject>> Objects;
    size_t ObjectsPruneAt = 1024;
    std::unique_ptr<TSWFRenderCache, TSWFRenderCacheDeleter> Cache;
    // Pixels the BitmapData objects alive hold together (each gives its own back when it goes).
    std::shared_ptr<int64_t> BitmapDataPixels = std::make_shared<int64_t>(0);
    // The rendering quality (_quality, _highquality): the host's at load, then the scripts'.
    TSWFQuality Quality = TSWFQuality::High;
    int32_t SoundBufferTime = 5;   // _soundbuftime, in seconds

    // --- timelines (SWFPlayer.cpp)
    // Takes a movie's definitions into the dictionary and its frames into Main; the first
    // background colour only when TakeBackground.
    void AddMovieTags(const TSWFStreamReader& Reader, TTimelineDef& Main, bool TakeBackground);
    const TTimelineDef* SpriteDef(uint16_t CharacterId) const;
    // Whether an unnamed placement of the character gets a name ("instance" and a count): clips,
    // buttons, edit texts and videos do; shapes and static texts, which scripts cannot hold, not.
    bool ScriptNamed(uint16_t CharacterId) const;
    // A display list taken off a timeline that is being rebuilt: a character that the rebuild
    // places again by the same tag keeps its instance (a sprite goes on where it was).
    using TKeptList = std::map<int32_t, TDisplayObject>;
    // The placements a rewind passes over: their character is gone again by the frame it goes to.
    using TDroppedPlacements = std::set<const TSWFObject*>;
    // Resets a timeline to its first frame: the display list of frame 0, its actions queued when
    // QueueActions is set.
    void ResetTimeline(TTimelineState& T, const std::string& Path, bool QueueActions, TKeptList* Kept = nullptr,
                       int32_t Target = 0, const TDroppedPlacements* Dropped = nullptr);
    // Applies the control tags of frame Frame to T's display list, but for the Dropped placements.
    void ApplyFrameTags(TTimelineState& T, int32_t Frame, const std::string& Path, bool QueueActions,
                        TKeptList* Kept = nullptr, const TDroppedPlacements* Dropped = nullptr);
    // Moves T to Frame the way a goto does: forward by applying the frames between, backward by
    // rebuilding from frame 0. Queues the target frame's actions.
    void GotoTimelineFrame(TTimelineState& T, int32_t Frame, const std::string& Path);
    // One frame interval for T itself when AdvanceSelf (its clips step in StepChildren).
    void StepTimeline(TTimelineState& T, const std::string& Path, bool AdvanceSelf);
    // Advances every sprite below T that has frames to step, the ones placed later first, before
    // T advances.
    void StepChildren(TTimelineState& T, const std::string& Path);
    // The sprites StepChildren steps, in that order: kept from an earlier frame while nothing
    // has changed (and taken out of FrameWork), else found afresh; Keep... puts them back.
    std::vector<TSteppingSprite> TakeSteppingSprites(const TTimelineState& T, const std::string& Path);
    void KeepSteppingSprites(const TTimelineState& T, const std::string& Path, std::vector<TSteppingSprite> Sprites);
    TFrameWorkLists FrameWork;
    // Shows the records of a button character for State (bsUp, bsOver, bsDown) as its display
    // list; sprites among them start afresh.
    void SetButtonState(TDisplayObject& Object, const std::string& Path, uint8_t State);
    // The box (x0, y0, x1, y1, twips) of an object drawn under M; false when it has none.
    // Without Strokes the shapes' edges alone count, not the width of their lines.
    bool ObjectBounds(const TDisplayObject& Object, const TPlayerMatrix& M, double Box[4], bool Strokes = true) const;
    // The timeline an object shows: a clip's or button's own; the root's for the root's placement.
    const TTimelineState* TimelineOf(const TDisplayObject& Object) const {
        return &Object == &RootPlacement ? &Root : Object.Sprite.get();
    }
    // The scaling grid (x0, y0, x1, y1, twips) Object is cut by: the one a script set, else its
    // character's DefineScalingGrid; false when none holds.
    bool ScalingGridOf(const TDisplayObject& Object, double Grid[4]) const;
    // A copy of the clip at Path next to it, named Name at Depth, starting at its first frame.
    TDisplayObject* DuplicateClip(const std::string& Path, const std::string& Name, int32_t Depth);
    // Puts a new instance of character Id (a sprite, or an empty clip for 0) on the timeline at
    // Parent, named Name at Depth, handling the events of ClipActions; the object there before goes.
    TDisplayObject* AttachClip(const std::string& Parent, uint16_t Id, const std::string& Name, int32_t Depth,
                               const TSWFClipActions* ClipActions = nullptr);
    // A text field of the given bounds (twips) on the timeline at Parent, without a font.
    TDisplayObject* CreateTextField(const std::string& Parent, const std::string& Name, int32_t Depth, double X,
                                    double Y, double Width, double Height);
    // A new field of the character of the field at Path, at Depth of the same parent.
    TDisplayObject* DuplicateTextField(const std::string& Path, const std::string& Name, int32_t Depth);
    // Tags the player reads in a form of its own (DefineBitsJPEG4 as DefineBitsJPEG3), owned here.
    std::vector<std::unique_ptr<TSWFObject>> ConvertedTags;
    // Definitions that scripts made (text fields), owned here, and the next id they take.
    std::vector<std::unique_ptr<TSWFObject>> ScriptDefinitions;
    uint16_t NextScriptId = 65535;
    static constexpr uint16_t kLowestScriptId = 60000;
    // Keeps Definition as a script-made character under the next free id (taken from the top
    // down, where movies' own characters hardly reach); 0 when the ids scripts may use are gone.
    uint16_t AddScriptDefinition(std::unique_ptr<TSWFDefineEditText> Definition);
    // A fresh object of character Id named Name at Depth of the timeline Parent (at path
    // ParentPath), in place of what stood there.
    TDisplayObject& PlaceNewObject(TTimelineState& Parent, const std::string& ParentPath, int32_t Depth, uint16_t Id,
                                   const std::string& Name);
    // The format a field's text was set in (its new text format then), by the field's own
    // definition: text outside its markup's tags, and its paragraph ends, take it.
    std::map<const TSWFDefineEditText*, TTextFormat> MarkupBases;
    // The rendering settings CSMTextSettings tags give text characters, by character id.
    std::map<uint16_t, TTextRenderSettings> TextRenderSettings;
    // Takes a clip that a script made (depth 16384 and above) off its timeline.
    void RemoveClip(const std::string& Path);
    // Colour transforms of DefineButton characters (DefineButtonCxform), by button id.
    std::map<uint16_t, TPlayerCxForm> ButtonCxForms;
    // The centre rectangles (x0, y0, x1, y1, twips) of DefineScalingGrid, by sprite or button.
    std::map<uint16_t, std::array<double, 4>> ScalingGrids;
    // Loads a local movie or image file (a path or file: URL, relative to the movie's folder)
    // into the clip at Path in place of its content; false when it cannot.
    // The clip's variables stay when KeepVariables (a MovieClipLoader's load, which cleared them as it started).
    bool LoadMovieInto(const std::string& Url, const std::string& Path, bool KeepVariables = false);
    // A movie file's bytes loaded into a clip: its characters are renumbered after the ones in use
    // and join the dictionary; its main timeline becomes the clip's.
    bool LoadMovieFile(const std::string& Bytes, const std::string& Path, bool KeepVariables = false);
    // A movie file's bytes read for loading or importing, its characters moved to ids above those
    // in use (and above Above); null when they cannot be read or its characters do not fit.
    std::unique_ptr<TSWFStreamReader> ReadOtherMovie(const std::string& Bytes, uint16_t Above = 0) const;
    struct TLoadedMovie {
        std::unique_ptr<TSWFStreamReader> Reader;
        std::unique_ptr<TTimelineDef> Timeline;
    };
    std::vector<TLoadedMovie> LoadedMovies;
    // The movies loaded into levels above 0 (loadMovieNum), by level: each a clip of its own,
    // found at "/_levelN", drawn above the lower levels and stepped after them.
    std::map<int32_t, TDisplayObject> Levels;
    // The level clip at Path ("/_levelN"), or none.
    TDisplayObject* FindLevel(const std::string& Path);
    // The root of the level the clip at Path is in: "/" or "/_levelN".
    static std::string LevelRootOf(const std::string& Path);
    // What _root is for a script of the clip at Path: the nearest clip above it (or itself) that
    // holds a loaded movie and has _lockroot set, else the root of its level.
    std::string RootOf(const std::string& Path);
    // The file: URL of the movie the clip at Path belongs to (_url).
    std::string ClipURL(const std::string& Path);
    // The size in bytes of the file of that movie (what loading it reads, getProgress).
    int64_t ClipBytes(const std::string& Path);
    // What getBytesTotal of the clip at Path gives: the length of the movie it holds (from the
    // movie's header), of the image it holds, or of its sprite's definition.
    int64_t ClipLength(const std::string& Path);
    // The timeline from Path up that holds a loaded movie, or none (the root movie's clips).
    const TTimelineState* LoadedMovieAt(const std::string& Path);
    // The URL of a movie loaded from Url (relative to the movie's own URL).
    std::string MovieURLOf(const std::string& Url) const;
    // Takes level Level away (unloadMovieNum); level 0 is emptied of its content, and every level goes.
    void UnloadLevel(int32_t Level);
    // One frame interval for the levels above 0 (after level 0's).
    void StepLevels();
    std::string BaseFolder;   // the movie file's folder, with its delimiter
    // Exported character names (lower case) -> ids.
    std::map<std::string, uint16_t> Exports;
    // The one empty frame of clips made empty by scripts.
    TTimelineDef EmptyTimeline;
    // The movie's address (file: URL) and its size in bytes, as _url and getBytesTotal give them.
    std::string MovieURL;
    int64_t MovieBytes = 0;
    // The movie's FileAttributes ask for network access (its security sandbox).
    bool UseNetwork = false;
    // The matrix from the space of the clip at Path to the stage (twips); false when it is gone.
    bool StageMatrix(const std::string& Path, TPlayerMatrix& Matrix);
    // The scale the stage gives the text of the field at Path (none when it is gone): what its
    // system faces are measured at, as drawing lays them out.
    TTextScale FieldTextScale(const std::string& Path);
    // The timeline at a target path, or none.
    TTimelineState* FindTimeline(const std::string& Path);
    // The script object of a clip's or button's timeline, made on first use.
    const std::shared_ptr<TAVMObject>& ClipObject(TTimelineState& T);
    // The script object of the edit text at Path, made on first use.
    const std::shared_ptr<TAVMObject>& FieldObject(TTextFieldState& Field, const std::string& Path);
    // A text field was made (placed, or by createTextField, duplicateMovieClip or new TextField):
    // the first one gives TextField.prototype its properties.
    void TextFieldMade();
    // A button was made (placed, or by new Button): the first one gives Button.prototype its tabIndex.
    void ButtonMade();
    // Whether Object is an edit text of a movie before SWF 6: scripts see it as a movie clip,
    // which typeof calls "movieclip" and which inherits from MovieClip.prototype.
    bool FieldBeforeSWF6(const TDisplayObject& Object);
    // The timeline that holds the variable a field on Parent is bound to, and its Name: the name
    // after the last dot, slash or colon of Variable, on the clip that the path before it names
    // from Parent ("_root.a.v", "/a:v", "_parent.v"); Parent for a plain name; none when the
    // path names no clip.
    TTimelineState* BoundVariableTimeline(const TTimelineState& Parent, const std::string& Variable, std::string& Name);
    // The value of that variable (none when it or its clip is missing), and setting it.
    const TAVMValue* BoundVariable(const TTimelineState& Parent, const std::string& Variable);
    void SetBoundVariable(const TTimelineState& Parent, const std::string& Variable, const TAVMValue& Value);
    // A number as a field bound to a variable that holds it shows it.
    static std::string BoundNumberText(double Value);
    // What a field's onChanged and onScroller go to: its _listeners, in order.
    std::vector<TAVMValue> FieldListeners(const std::string& Path);
    // Fits the field at Path to its text when its autoSize is set (after typing changed it).
    void AutoSizeField(const std::string& Path);
    // A variable of a timeline (an own property that is no getter), or none; setting one makes it.
    static const TAVMValue* TimelineVariable(const TTimelineState& T, const std::string& Key);
    void SetTimelineVariable(TTimelineState& T, const std::string& Name, const TAVMValue& Value);
    // The function a clip's timeline has as method Name, its own or inherited, or none.
    const TAVMValue* ClipMethod(const TTimelineState& T, const char* Name) const;
    // The class registered (Object.registerClass) for an exported character, or undefined.
    TAVMValue RegisteredClass(uint16_t CharacterId);
    // A new sprite placed at Path: when its character is exported, an entry that gives the clip
    // the class registered for it, runs its construct handlers and then the class's constructor
    // (ConstructClip) is queued; false when it is not.
    bool QueueConstructor(const std::string& Path, TDisplayObject& Object);
    // Gives the clip's object the class of Constructor: its prototype, __constructor__.
    void SetClipClass(TTimelineState& T, const TAVMValue& Constructor);
    // Gives a script object the class of Constructor as a new object of it has: the prototype
    // (when it is an object), __constructor__, and before SWF 7 constructor.
    void SetObjectClass(TAVMObject& Script, const TAVMValue& Constructor);
    // Sets the class of the clip at Path (the one registered for its character), runs its
    // construct handlers, then the constructor on it as new does.
    void ConstructClip(const std::string& Path);
    TDisplayObject* FindDisplayObject(const std::string& Path);
    // The object at Path; where two or more on a display list have the name the path gives, the
    // one with Serial when it is among them.
    TDisplayObject* FindDisplayObject(const std::string& Path, uint32_t Serial);
    // The object at Path as FindDisplayObject finds it, with Chain given the objects from the
    // top of its level down to it (a level's clip first, the object last).
    TDisplayObject* FindDisplayChain(const std::string& Path, std::vector<TDisplayObject*>* Chain);
    // While set (TPreferClip), paths are found as FindDisplayObject(Path, PreferredSerial) finds
    // them: what a script does to a clip it holds reaches that clip, not another by its name.
    uint32_t PreferredSerial = 0;
    // A clip value: gives one that holds no display object yet the serial of the one at its path
    // (StampClip); points one whose display object is still on a display list at where that
    // object is now (FollowClip), and leaves one whose object is gone at its path.
    void StampClip(TAVMValue& Value);
    void FollowClip(TAVMValue& Value);
    // The path of the display object with Serial on any display list, or "".
    std::string SerialPath(uint32_t Serial);
    // The product of the matrices of the clips above the object at Path (stage twips).
    bool ParentMatrix(const std::string& Path, TPlayerMatrix& Matrix);
    void RunQueue();

    // --- clip events, init actions and intervals (SWFPlayerEvents.cpp)
    // Queues the handlers of Event (its records, then its method) of the clip at Path, looked up
    // when they run.
    void QueueClipHandlers(const std::string& Path, const TDisplayObject& Object, TSWFClipEvent Event);
    // A sprite put on a timeline: initialize and construct before its first frame is set up
    // (QueuePlacing), load after (QueueLoaded).
    void QueuePlacing(const std::string& Path, TDisplayObject& Object);
    void QueueLoaded(const std::string& Path, const TDisplayObject& Object);
    // A clip about to be taken off its timeline: the unload handlers of it and the clips on it.
    void QueueUnload(const std::string& Path, const TDisplayObject& Object);
    // Clips taken off timelines so far (QueueUnload counts them).
    uint32_t UnloadCount = 0;
    // The sprites of a kept list that a rebuild did not place again on T (at Path) go. Their
    // unload handlers go at Queue index Ahead (when it is within the queue): a rewind queues
    // them before the actions of the frame it went back to.
    void UnloadKept(TTimelineState& T, TKeptList& Kept, const std::string& Path, size_t Ahead = SIZE_MAX);
    // Takes the object at Depth off T (the timeline at Path), its unload handlers queued. A clip
    // that has any, or holds a clip that has, goes back on T at depth -1 - Depth, pending
    // removal, so that scripts still find it until its handlers have run (FinishRemovals).
    void RemoveFromTimeline(TTimelineState& T, const std::string& Path, int32_t Depth);
    // Takes every object off T as RemoveFromTimeline does (a clip's content replaced).
    void ClearTimeline(TTimelineState& T, const std::string& Path);
    // Whether the clip, or a clip on it, has an unload handler record or an onUnload method.
    bool HasUnloadHandlers(const TDisplayObject& Object, int Nesting = 0) const;
    // Clips pending removal; the end of RunQueue takes them off for good.
    uint32_t PendingRemovals = 0;
    void FinishRemovals();
    // Runs one queued entry.
    void RunPending(const TPendingActions& Pending);
    // The entries a script's goto queued to run next (TPendingActions::Ahead), and running them
    // as a function the script called returns.
    // While a Tick steps the clips and the root: where the queue of the Tick begins. The init
    // actions of the root's frame run ahead of everything the Tick queued.
    size_t InitActionsAt = SIZE_MAX;
    // The paths renamed clips had when they were made, by serial: a reference to such a clip
    // that is gone stands for what is at that path.
    static constexpr size_t kMaxOriginalPaths = 65536;
    std::unordered_map<uint32_t, std::string> OriginalPaths;
    void NoteRenamed(const TDisplayObject& Object, const std::string& Path);
    size_t AheadQueued = 0;
    void RunAhead();
    // Script functions running, and how many ran where the last goto queued entries ahead.
    int ScriptCallDepth = 0;
    int AheadDepth = 0;
    // Whether the frame actions Pending, queued for Clip, still run.
    bool MayRunFrameActions(const TPendingActions& Pending, const TDisplayObject& Clip);
    // Runs a queued clip event entry.
    void RunClipEvent(const TPendingActions& Pending);
    // Queues Event's handlers of every clip on stage that has any: clips placed later first, the
    // root last.
    void QueueEveryClip(TSWFClipEvent Event);
    // The clips that may handle enterFrame (TFrameWorkLists::EnterFrame), found again only once
    // something changed.
    const std::vector<TEventClip>& EnterFrameClips();
    // What a frame interval runs before the timelines advance: the player's own steps; it takes
    // the enterFrame entries of the clips there. The playback and a GotoFrame rebuild both run it,
    // once a frame, and LoadsAndSoundsDue after the frame's scripts.
    void FrameEvents();
    void LoadsAndSoundsDue();
    // The frame's enterFrame entries not queued yet, in QueueEveryClip's order. Each clip hears
    // enterFrame right before the actions of the frame it steps to; QueueEnterFrames queues those
    // of the clips placed no earlier than Serial (all of them with 0).
    std::vector<TPendingActions> EnterFrames;
    void QueueEnterFrames(uint32_t Serial);
    // After a frame's scripts: the intervals whose time comes within the frame interval that
    // frame covers, in the order of their times, as often as their periods fit (bounded). The
    // load runs it for the first frame, each Tick for its own.
    void TimersDue();
    // The movie time a firing interval sees (its due time), or negative outside the firings.
    double TimerClock = -1;
    // The mouse went down (1), up (2) or moved (0): Mouse listeners, then every clip's handlers.
    void MouseClipEvents(int Kind);
    // The built-in Mouse object (its methods are called on it), a broadcaster: its listeners
    // are its _listeners array.
    std::shared_ptr<TAVMObject> MouseObject;
    const std::shared_ptr<TAVMObject>& MouseObjectOf();
    // The elements of a broadcaster's _listeners array, none when it holds no array.
    std::vector<TAVMValue> BroadcastListeners(const TAVMObject& Object);
    // Calls Method of each listener Object's _listeners array holds as the event comes, each call
    // charged to the action budget: once it is spent, the rest hear nothing.
    void CallListeners(const TAVMObject& Object, const std::string& Method, const std::vector<TAVMValue>& Args);
    // The same for the listeners given (a field's, for onChanged and onScroller).
    void CallListeners(const std::vector<TAVMValue>& Listeners, const std::string& Method,
                       const std::vector<TAVMValue>& Args);
    // The sprites whose init actions have run, and the ImportAssets tags: each runs once.
    std::set<const TSWFObject*> InitActionsRun;
    // Reads the movie file the import names (in the movie's folder) for its characters, gives
    // the ids the import lists the characters exported under their names, and gives the init
    // actions it holds, which have not run; none when it cannot be read.
    std::vector<const TSWFActionList*> ImportMovie(const TSWFImportAssets& Import);
    // Whether a DoInitAction tag is the first to run for its sprite (it is then marked as run).
    // A tag for a sprite that its movie defines after it, in a frame not reached yet, does not
    // run: the sprite is not there yet. Streamed false: every definition is there (a movie
    // imported from).
    bool FirstInitActions(const TSWFObject& Tag, bool Streamed = true);
    // Where the movies' definitions and DoInitAction tags stand: their order in the file (a tag
    // in a sprite takes the sprite's place) and the frame of the movie's timeline they are in.
    struct TTagPlace {
        size_t Order = 0;
        const TTimelineDef* Movie = nullptr;
        int32_t Frame = 0;
    };
    std::unordered_map<const TSWFObject*, TTagPlace> TagPlaces;
    size_t TagsPlaced = 0;
    void ImportCharacters(const TSWFImportAssets& Import);
    // The names an ExportAssets tag gives its characters join Exports (other tags add none).
    void AddExports(const TSWFObject& Tag);
    std::map<std::string, const TTimelineDef*> ImportedMovies;   // by file, kept in LoadedMovies
    // Loads under way, in the order started; run once a frame (SWFPlayerAVMLoad.cpp).
    std::vector<TPlayerLoad> Loads;
    void LoadsDue();
    // Shared objects scripts have opened, by file: one object per file, written when the movie ends.
    std::map<std::string, std::shared_ptr<TAVMObject>> SharedObjects;
    // What the files of the movie folder's shared objects take on disk, once counted.
    std::optional<uint64_t> SharedObjectDiskBytes;
    void FlushSharedObjects();
    // The Sound class's sounds that play and the volumes of their targets (SWFPlayerAVMSound.cpp);
    // SoundsDue calls onSoundComplete of the ones whose time is up, by movie time.
    std::shared_ptr<TAVMHostData> SoundObjects;
    // LocalConnection's channels and the messages waiting for the next frame (SWFPlayerAVMLocalConnection.cpp).
    std::shared_ptr<TAVMHostData> LocalConnections;
    // The XMLSockets connecting or connected, read once a frame (SWFPlayerAVMXMLSocket.cpp), and
    // what opens their connections (none: no connection opens).
    std::shared_ptr<TAVMHostData> XMLSockets;
    const TSWFConnector* Connector = nullptr;
    // A file dialog of FileReference or FileReferenceList is open (SWFPlayerAVMLoad.cpp).
    bool FileDialogOpen = false;
    void SoundsDue();
    // Intervals by id, and the id the next one takes.
    std::map<int32_t, TPlayerInterval> Intervals;
    int32_t NextIntervalId = 1;
    // Movie time (ms): TickCount frame intervals, as getTimer reports it; within an interval's
    // firing, the time it was due.
    double MovieTime() const;
    // Calls Function with This and Args, its names on the timeline that defined it.
    void CallFunctionValue(const TAVMValue& Function, const TAVMValue& This, const std::vector<TAVMValue>& Args);

    // --- edit texts (SWFPlayerText.cpp)
    // The text an edit text on Parent shows, and whether it is HTML.
    std::string FieldText(const TTimelineState& Parent, const TDisplayObject& Object, const TSWFDefineEditText& Edit,
                          bool& Html);
    // The same as the field holds it (a SWF 5 movie's as bytes).
    std::string FieldTextHeld(const TTimelineState& Parent, const TDisplayObject& Object,
                              const TSWFDefineEditText& Edit, bool& Html);

    // --- device text (SWFPlayerDeviceFonts.cpp)
    // DefineFontInfo tags by font id: the names, styles and codes of DefineFont glyph sets.
    std::map<uint16_t, const TSWFDefineFontInfo*> FontInfos;
    // Made with the engine, so that a const engine lays out device text too.
    std::unique_ptr<TDeviceFonts, TDeviceFontsDeleter> DeviceFonts = NewDeviceFonts();
    // The last edit text layouts made (SWFPlayerText.cpp), each kept while what it was laid out
    // from stays as it was, so that a field holding a long text is not laid out again every time
    // it is drawn or measured.
    std::unique_ptr<TTextLayouts, TTextLayoutsDeleter> TextLayouts = NewTextLayouts();

    // --- actions (SWFPlayerActions.cpp)
    // The player's trace handler (owned by the player): hears every traced value.
    const std::function<void(const std::string&)>* TraceHandler = nullptr;
    // Warning lines traced so far: after the hundredth the player traces one line saying so and
    // no more.
    uint32_t Warnings = 0;
    // A new object inheriting Object.prototype, or Proto (none for no prototype).
    std::shared_ptr<TAVMObject> NewObject();
    std::shared_ptr<TAVMObject> NewObject(const std::shared_ptr<TAVMObject>& Proto);
    // Runs a block of actions on the timeline at Path. It runs no further once a call finds that
    // clip taken off (frame actions), or, for a clip event handler (KeptClipRuns), once the clip is
    // gone: one kept for its unload handlers still runs the handler to its end.
    void RunActions(const std::string& Path, const TSWFActionList& Actions, bool KeptClipRuns = false);
    std::string VariableText(const std::string& Name);

    // --- mouse (SWFPlayerButtons.cpp)
    // Where the pointer is and whether its button is held; the button under it, by path.
    bool MousePressed = false;
    std::string HoverButton;
    bool TracksAsMenu(const std::string& Path);   // a button or clip that hears drags it did not start
    std::string PressedButton;
    // Whether the hovered button is held down by the mouse (pressed, or dragged onto as a menu):
    // only such a one hears the pointer dragged off it.
    bool HoverHeld = false;
    // Where the hovered and the pressed button stood when the mouse last moved them: a button
    // of the same character that the timeline puts back at that depth, after taking the old
    // one off, is the same button to the mouse.
    struct TButtonSpot {
        std::string Path;
        int32_t Depth = 0;
        uint16_t CharacterId = 0;
    };
    TButtonSpot HoverSpot, PressedSpot;
    void MouseEvent(double X, double Y, int Kind);   // 0 move, 1 press, 2 release, 3 double click
    // The pointer's last bitmap point (from the host's mouse calls), and that point in the
    // coordinates of the timeline at Path in pixels (_xmouse, _ymouse); (0, 0) before any.
    double MouseX = 0, MouseY = 0;
    bool HasMouse = false;
    void MouseIn(const std::string& Path, double& X, double& Y);
    // Queues what a button event runs on the button or button-like clip at Path: a button's
    // blocks of that transition, a clip's handlers of the matching clip event, then the method
    // of the event (onRollOver, onPress, onRelease, ...).
    void QueueButtonEvent(const std::string& Path, TSWFButtonCondition Condition);
    // A button character, or a clip with handlers of button events (on (press), onRelease, ...):
    // what Tab, Enter and Space treat as a button.
    bool ActsAsButton(const TDisplayObject& Object) const;
    // False for a button or clip whose enabled a script set false: the mouse passes it over.
    bool MouseEnabled(const TDisplayObject& Object);
    // Text selection: the field that holds it (path, "" for none) and whether a drag extends it.
    std::string SelectedField;
    bool Selecting = false;
    // The topmost selectable edit text (AnyField: any edit text) under the bitmap point (X, Y) of
    // the last render, or "".
    std::string SelectableFieldAt(double X, double Y, bool AnyField = false);
    // ClipUnder for the point (X, Y) of the last rendered bitmap.
    std::string ClipUnderView(double X, double Y);
    // The character boundary of the field at Path nearest the bitmap point (X, Y); -1 when the
    // field is gone. OnCharacter: the character whose box holds the point, -1 for none.
    int32_t FieldIndexAt(const std::string& Path, double X, double Y, bool OnCharacter = false);
    // A click released at the bitmap point (X, Y) on a link of a field's text follows it: an
    // "asfunction:" link calls its function (SWFPlayerAVMText.cpp).
    void FollowFieldLink(double X, double Y);
    // Selects From..To of the field at Path, clearing the selection of any other field.
    void SetFieldSelection(const std::string& Path, int32_t From, int32_t To);
    void ClearSelection();
    // The characters an edit text shows, one per index of its selection.
    std::u16string FieldPlainText(const std::string& Path);

    // --- keyboard (SWFPlayerKeys.cpp)
    // Keys held (by code), the last key that went down or up and the character it typed.
    std::vector<bool> KeysHeld = std::vector<bool>(256);
    uint16_t LastKeyCode = 0;
    char16_t LastKeyChar = 0;
    char16_t PendingHighSurrogate = 0;   // the first half of a character typed in two
    // The built-in Key object, made on first use: its constants; its methods are called on it.
    // A broadcaster: its listeners are its _listeners array.
    std::shared_ptr<TAVMObject> KeyObject;
    const std::shared_ptr<TAVMObject>& KeyObjectOf();
    void KeyEvent(uint16_t KeyCode, bool Down);
    void KeyChar(char16_t Char);
    // Calls Method of every key listener (onKeyDown, onKeyUp).
    void CallKeyListeners(const std::string& Method);
    // Adds to Out the handlers of Event on every display list: for keyPress those of the key code
    // of a button condition (1 to 19 for special keys, else ASCII), of one button at most.
    void CollectKeyEvent(uint8_t Event, uint8_t Code, std::vector<TPendingActions>& Out);
    // Queues the clip handlers of Event (keyDown, keyUp) on every display list.
    void QueueClipEvent(uint8_t Event);
    // The focused field: the selection's field when it is an editable edit text, else none.
    TDisplayObject* FocusedInput(const TSWFDefineEditText** Edit = nullptr);
    // Replaces the focused field's selection with Text, within its maximum length.
    void ReplaceSelection(const std::u16string& Text);
    // The input method's composition: its characters stand in the focused field's text from
    // ComposingBegin (ComposingLength of them) before they are committed; they are committed,
    // and the field hears onChanged, as the focus leaves it.
    std::string ComposingField;
    int32_t ComposingBegin = 0, ComposingLength = 0;
    // Puts Text in place of the composition (at the selection when none is open), with the caret
    // Caret characters into it (at its end when negative); an empty Text ends the composition.
    void Compose(const std::u16string& Text, int32_t Caret);
    void CommitComposition();
    // Keys that edit the focused field; false when the key does not.
    bool EditKey(uint16_t KeyCode);
    // The player's clipboard (owned by the player), and Control with a letter on the field that
    // holds the selection: select all, copy, cut, paste; false for other keys.
    const TSWFClipboard* Clipboard = nullptr;
    bool ClipboardKey(uint16_t KeyCode);
    // Scrolls the focused multiline field so that the line of its caret is shown.
    void ScrollToCaret();
    // The button or button-like clip that has the focus (path, "" for none); a field has it by
    // holding the selection.
    std::string FocusedButton;
    // Enter or Space pressed the focused button (path): the key that did, until it comes up.
    uint16_t ActivatingKey = 0;
    std::string ActivatedButton;
    // Runs the press (Down) or release of the button at Path as a click does, its states included.
    void ActivateButton(const std::string& Path, bool Down);
    // The yellow rectangle around the focused button or clip: shown once Tab or a script gives
    // it the focus; _focusrect (the global one, or the object's own) switches it off.
    bool FocusRect = true;
    bool FocusRectShown = false;
    // Set once a script of SWF 8 or later asks a clip for its box (getBounds, getRect): from then
    // on, in every movie, the box of a clip with nothing in it, taken to another clip's space,
    // reads 2^27 twips, not 2^27 - 1.
    bool BoundsRoundedUp = false;
    // The mouse hides a shown rectangle while the object keeps the focus: up to SWF 8 a move or
    // a press until a key goes down, from SWF 9 a press until the button comes up.
    bool FocusRectHidden = false;
    // A mouse move with the pointer off the focused button or clip takes the keyboard away from
    // it while it keeps the focus: it hears no keys and Enter and Space do not press it until the
    // pointer comes back onto it or Tab or a script gives the focus again.
    bool KeyFocusLost = false;
    // The box (stage twips) the focus rectangle is drawn around; false when none is shown.
    bool FocusRectBox(double Box[4]);
    // Whether the object's focus rectangle may show: its own _focusrect, else the global one.
    bool FocusRectAllowed(const TDisplayObject& Object) const;
    // Shows the rectangle of the object at Path, which has just taken the focus, when allowed.
    void ShowFocusRect(const std::string& Path);
    // The path of what has the focus: the focused button, or the field holding the selection
    // ("" for none).
    std::string FocusPath();
    // Tab and Shift+Tab: the focus goes to the next or previous editable text or button in
    // tabIndex order when any has one, else top to bottom and left to right; a field that takes
    // it has all its text selected.
    void MoveFocus(bool Back);
    // Queues the roll events of the pointer moving to the button or clip taking the focus, as
    // far as buttons go (none while the mouse is pressed).
    void HoverFocus(const std::string& Path);
    // Gives the button or edit text at Path the focus (an edit text with From..To selected).
    void FocusObject(const std::string& Path, int32_t From, int32_t To);
    // The built-in Selection and Stage objects, broadcasters whose listeners are their
    // _listeners arrays.
    std::shared_ptr<TAVMObject> SelectionObject;
    std::shared_ptr<TAVMObject> StageObject;
    // The Stage object's settings, the pointer's visibility and the view's size
    // (SWFPlayerAVMInput.cpp).
    TStageInput Input;
    // Stage listeners hear onResize; a render of another size calls ViewResized.
    void StageResized();
    void ViewResized(int32_t Width, int32_t Height);
    // Mouse listeners hear onMouseWheel (SWFPlayerAVMInput.cpp).
    void MouseWheelEvent(int32_t Delta, double X, double Y);
    // Keys that flip at each press (Caps Lock, Num Lock, Scroll Lock).
    std::vector<bool> KeysToggled = std::vector<bool>(256);
    // What had the focus when its handlers last ran, and whether they are running.
    std::string LastFocus;
    bool InFocusEvents = false;
    // When the focus has moved: onKillFocus(new) of what lost it, onSetFocus(old) of what took
    // it, and onSetFocus(old, new) of the Selection listeners. Handlers that move it again are
    // followed a few times, not forever. From a script (Selection.setFocus, hiding the focused
    // object) they run at once, within that script's action budget.
    void FocusEventsDue(bool FromScript = false);
    // A script hid the object at Path: when it or an object inside it has the focus, the focus
    // is lost.
    void FocusHidden(const std::string& Path);
    // The field at Path whose text typing changed ("" for none), for the onChanged of the field
    // and its listeners.
    std::string ChangedField;
    void ChangedEventDue(bool FromScript = false);
    // Fields (paths) whose scroll values onScroller reports: from when they get a listener or
    // an onScroller handler.
    std::vector<std::string> ScrollWatch;
    // scroll, maxscroll, hscroll and maxhscroll of the field at Path as scripts see them; false
    // when it is gone.
    bool FieldScrollValues(const std::string& Path, int32_t Values[4]);
    // Starts reporting the field at Path's scroll value changes, from their values now.
    void WatchScroller(const std::string& Path);
    // Calls onScroller(field) of the watched fields whose scroll values have changed, and of
    // their listeners.
    void ScrollerEventsDue();
    // Calls method Method of Object (an object or a clip or field by path) with Args.
    void CallMethodOf(const TAVMValue& Object, const std::string& Method, const std::vector<TAVMValue>& Args);

    // --- video (SWFPlayerVideo.cpp)
    // The frames of each video stream by stream id, in frame-number order.
    std::map<uint16_t, std::vector<const TSWFVideoFrame*>> VideoFrames;
    std::map<uint16_t, std::unique_ptr<TVideoDecoder, TVideoDecoderDeleter>> VideoDecoders;
    // The picture of stream StreamId at frame Frame (premultiplied ARGB, Width × Height), or none.
    const std::vector<uint32_t>* VideoPicture(uint16_t StreamId, int32_t Frame, int& Width, int& Height);
    // Placed videos' script objects (the Video class, SWFPlayerAVMNetStream.cpp) by the display
    // object's serial, made when a script first names one; undefined for what is not a video.
    std::map<uint32_t, std::shared_ptr<TAVMObject>> VideoObjects;
    std::shared_ptr<TAVMObject> VideoProto;
    TAVMValue VideoObjectOf(const TDisplayObject& Object);
    // The path of the placed video whose script object Value is, or "".
    std::string VideoPath(const TAVMValue& Value);
    // The picture of the stream attached to the video of serial Serial, and its smoothing;
    // Attached is false when no stream is, and the video shows its own frames.
    const std::vector<uint32_t>* AttachedVideoPicture(uint32_t Serial, int& Width, int& Height, bool& Smooth,
                                                      bool& Attached);

    // --- rendering (SWFPlayerRender.cpp)
    // Stage twips to bitmap pixels in the last render.
    TPlayerMatrix ViewMatrix;
    bool HasView = false;
    void Render(TBitmap& Bitmap, int32_t Width, int32_t Height, TSWFScaleMode Mode);
    // The last render showed the picture of the one before it, which it did not draw again.
    bool LastRenderSame = false;
    // The path of the topmost button whose hit area holds the bitmap pixel point (X, Y) of the
    // last render, or of a clip acting as a button whose content does; "" for none.
    std::string ButtonAt(double X, double Y);
    // Whether the fills and lines of the shapes of the clip at Path (and of the clips on it), or
    // what it draws, cover the stage point (X, Y) in twips: hitTest with its shape flag.
    bool ShapeHit(const std::string& Path, double X, double Y);
    // The path of the clip whose shape or drawing is topmost at the stage point (X, Y) in twips
    // ("/" for the root's own), the clip at Skip and its clips left out; "" for none.
    std::string ClipUnder(const std::string& Skip, double X, double Y);
    // _droptarget of the clip at Dragged: the slash path of the clip whose shape or drawing is
    // topmost at the stage point (X, Y) in twips, Dragged and its clips left out; "" for none.
    // The clip a script last started dragging (startDrag), whose _droptarget that is.
    std::string DropTarget(const std::string& Dragged, double X, double Y);
    std::string LastDragged;
    // Dragging (SWFPlayerAVMInput.cpp): the clip that follows the pointer ("" for none), where its
    // registration point sits from the pointer (twips of its parent's space), the rectangle of
    // its parent's space (left, top, right, bottom in twips) that holds it when Constrained, and
    // the drop target of LastDragged, found where the pointer was when it last moved or dropped.
    struct TDrag {
        std::string Path;
        uint32_t Serial = 0;   // the clip's, so that another placed at its path later is not dragged
        double OffsetX = 0, OffsetY = 0;
        bool Constrained = false;
        double Rect[4] = {};
    } Drag;
    std::string DropTargetPath;
    // Starts dragging the clip at Path (ending any other drag); Rect (left, top, right, bottom in
    // pixels of the parent's space) constrains it when given. With LockCenter its registration
    // point goes to the pointer at once.
    void StartDrag(const std::string& Path, bool LockCenter, const double* Rect);
    void StopDrag();
    // Moves the dragged clip to follow the pointer and finds its drop target.
    void UpdateDrag();
};

// Paths found while it lives reach the display object a clip value holds (by its serial) where
// others on its display list share its name.
class TPreferClip {
public:
    TPreferClip(TSWFPlayerEngine& Engine, const TAVMValue& Clip) : E_(Engine), Saved_(Engine.PreferredSerial) {
        if (Clip.Kind == TAVMValue::Clip && Clip.Num > 0) E_.PreferredSerial = uint32_t(Clip.Num);
    }
    ~TPreferClip() { E_.PreferredSerial = Saved_; }
    TPreferClip(const TPreferClip&) = delete;
    TPreferClip& operator=(const TPreferClip&) = delete;

private:
    TSWFPlayerEngine& E_;
    uint32_t Saved_;
};

// The pixels a filter list may reach beyond what it is applied to, at Scale pixels per stage
// pixel, at most kMaxFilterMargin.
constexpr int kMaxFilterMargin = 4096;
int FilterMargin(const TSWFFilterList& Filters, double Scale);
// Filter layers above this many pixels are drawn without their filters.
constexpr int64_t kMaxFilterPixels = 16ll * 1024 * 1024;
// The layer pixels, counted once for each filter applied to them, that filters are applied to in
// one render; layers beyond it are drawn without their filters. A movie that names many filters
// on large layers would otherwise take seconds for a frame.
constexpr int64_t kMaxFilterWork = 64ll * 1024 * 1024;
// Applies the filters in order to premultiplied ARGB pixels (rows StrideWords apart).
void ApplyFilters(uint32_t* Pixels, int Width, int Height, int StrideWords, const TSWFFilterList& Filters, double Scale);

// Draws the timeline Source (its own matrix and colour transform left out) into Target's
// premultiplied pixels under Matrix (source pixels to target pixels) and CxForm, within Clip (x,
// y, width, height in target pixels) when given, combined with what Target holds by BlendMode
// (1 to 14, as clips have them): BitmapData.draw, at the cost of the target's pixels, not the
// stage's. A source clip at SourcePath that a script masked shows through its mask.
void DrawIntoPixels(TSWFPlayerEngine& E, const TTimelineState& Source, TLoadedImage& Target, const TPlayerMatrix& Matrix,
                    const TPlayerCxForm& CxForm, const double* Clip, uint8_t BlendMode = 0,
                    const std::string& SourcePath = std::string());
