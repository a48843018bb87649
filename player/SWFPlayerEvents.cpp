// Clip events and what runs in movie time: the handlers of PlaceObject clip actions and the
// matching methods scripts set on clips (load, unload, enterFrame, the mouse), the Mouse object's
// listeners, _global, and the intervals setInterval starts. Movie time advances one frame
// interval per Tick, so a conversion that plays a movie is the same every time.
#include <algorithm>
#include <cmath>

#include "player/SWFPlayerInternal.h"
#include "swf/SWFObjectsClipActions.h"
#include "swf/SWFObjectsSprite.h"

namespace {

// Tag code of DoAction, for a sprite whose first frame has actions.
constexpr uint16_t kDoAction = 12;

// The method of a clip that an event calls besides its handler records; none for events that
// have no method.
const char* EventMethod(TSWFClipEvent Event) {
    switch (Event) {
        case ceLoad: return "onLoad";
        case ceUnload: return "onUnload";
        case ceEnterFrame: return "onEnterFrame";
        case ceMouseDown: return "onMouseDown";
        case ceMouseUp: return "onMouseUp";
        case ceMouseMove: return "onMouseMove";
        case ceData: return "onData";
        // What init actions or a class gave the clip before it is constructed; initialize has none.
        case ceConstruct: return "onConstruct";
        default: return nullptr;
    }
}

bool HasRecordFor(const TDisplayObject& Object, TSWFClipEvent Event) {
    if (!Object.ClipActions) return false;
    for (int32_t i = 0; i < Object.ClipActions->Count(); ++i)
        if (Object.ClipActions->GetRecord(i)->Events & ClipEventBit(Event)) return true;
    return false;
}

// A sprite instance that clip events reach: not a button's state list nor an edit text.
bool IsClip(const TDisplayObject& Object) { return Object.Sprite && Object.ButtonState == 0 && !Object.TextField; }

// The function stored as Key on Object or, when Object has no property of that key, along its
// prototype chain; a chain is followed only so far, so that a cycle ends.
const TAVMValue* MethodAlongChain(const TAVMObject* Object, const std::string& Key, int Depth = 0) {
    static const std::string protoKey = "__proto__";
    for (; Object && Depth < 256; ++Depth) {
        if (const TAVMProperty* property = Object->Members.Find(Key)) {
            if (property->Virtual || !property->Value.Obj || !property->Value.Obj->IsFunction()) return nullptr;
            return &property->Value;
        }
        const TAVMProperty* proto = Object->Members.Find(protoKey);
        Object = proto && proto->Value.Kind == TAVMValue::Object ? proto->Value.Obj.get() : nullptr;
    }
    return nullptr;
}

// Whether Key is a property of Object or of an object along its prototype chain, whatever its
// value (followed as far as MethodAlongChain follows it).
bool KeyAlongChain(const TAVMObject* Object, const std::string& Key, int Depth = 0) {
    static const std::string protoKey = "__proto__";
    for (; Object && Depth < 256; ++Depth) {
        if (Object->Members.Find(Key)) return true;
        const TAVMProperty* proto = Object->Members.Find(protoKey);
        Object = proto && proto->Value.Kind == TAVMValue::Object ? proto->Value.Obj.get() : nullptr;
    }
    return false;
}

// Whether clips have a method for an event, their prototypes' answers kept for one walk over the
// clips (no script runs during it): thousands of clips sharing MovieClip.prototype look through
// it once. With Possible, whether a clip may have one: a property of the method's name, whatever
// its value, on it or along its prototypes (a clip without an object yet takes MovieClip's),
// which stays so until a script adds such a property or sets a prototype.
struct THandlerLookup {
    std::string Key;
    std::vector<std::pair<const TAVMObject*, bool>> Prototypes;
    bool Possible = false;
    const TAVMObject* MovieClipPrototype = nullptr;

    bool OnPrototype(const TAVMObject* Prototype) {
        for (const auto& [known, has] : Prototypes)
            if (known == Prototype) return has;
        const bool has = Possible ? KeyAlongChain(Prototype, Key, 1) : MethodAlongChain(Prototype, Key, 1) != nullptr;
        if (Prototypes.size() < 64) Prototypes.emplace_back(Prototype, has);
        return has;
    }
    bool Has(const TTimelineState& T) {
        if (Key.empty()) return false;
        if (!T.Script) return Possible && MovieClipPrototype && OnPrototype(MovieClipPrototype);
        static const std::string protoKey = "__proto__";
        if (const TAVMProperty* property = T.Script->Members.Find(Key))
            return Possible || (!property->Virtual && property->Value.Obj && property->Value.Obj->IsFunction());
        const TAVMProperty* proto = T.Script->Members.Find(protoKey);
        const TAVMObject* prototype = proto && proto->Value.Kind == TAVMValue::Object ? proto->Value.Obj.get() : nullptr;
        return prototype && OnPrototype(prototype);
    }
};

// The clips on T and on the clips on it that handle Event (or may, with Handlers.Possible). Names
// holds the names from Path's timeline down to T: a path is made only for a clip that handles the
// event, so that thousands of clips without a handler cost a walk over them, not a path each.
void CollectClips(const TTimelineState& T, const std::string& Path, std::vector<const std::string*>& Names,
                  TSWFClipEvent Event, THandlerLookup& Handlers, int Nesting, std::vector<TEventClip>& Out) {
    if (Nesting > TSWFDefineSprite::MaxNesting) return;
    for (auto& [depth, object] : T.DisplayList) {
        // A button is no clip, but the clips of its states are.
        if (!object.Sprite || object.TextField) continue;
        Names.push_back(&object.Name);
        if (IsClip(object) && (HasRecordFor(object, Event) || Handlers.Has(*object.Sprite))) {
            std::string path = Path;
            for (const std::string* name : Names) path = ChildPath(path, *name);
            Out.push_back({object.Serial, std::move(path), &object, 0});
        }
        if (!object.Sprite->DisplayList.empty()) CollectClips(*object.Sprite, Path, Names, Event, Handlers, Nesting + 1, Out);
        Names.pop_back();
    }
}

// The clips that handle Event (or may), the ones placed later first (a clip's serial grows with
// each placement), whatever their depth or parent; the levels above 0 are clips of their own,
// with the clips on them.
std::vector<TEventClip> EventClips(const TSWFPlayerEngine& Engine, TSWFClipEvent Event, THandlerLookup& Handlers) {
    std::vector<TEventClip> clips;
    std::vector<const std::string*> names;
    CollectClips(Engine.Root, "/", names, Event, Handlers, 0, clips);
    for (const auto& [level, object] : Engine.Levels) {
        const std::string path = LevelPath(level);
        if (Handlers.Possible || Engine.ClipMethod(*object.Sprite, EventMethod(Event)))
            clips.push_back({object.Serial, path, nullptr, level});
        CollectClips(*object.Sprite, path, names, Event, Handlers, 1, clips);
    }
    std::stable_sort(clips.begin(), clips.end(), [](const TEventClip& A, const TEventClip& B) { return A.Serial > B.Serial; });
    return clips;
}

std::vector<std::pair<int32_t, uint32_t>> LevelSerials(const TSWFPlayerEngine& Engine) {
    std::vector<std::pair<int32_t, uint32_t>> levels;
    for (const auto& [level, object] : Engine.Levels) levels.emplace_back(level, object.Serial);
    return levels;
}

}  // namespace

const std::shared_ptr<TAVMObject>& TSWFPlayerEngine::ClipObject(TTimelineState& T) {
    if (!T.Script) {
        GlobalObject();
        T.Script = NewObject(MovieClipProto);
    }
    return T.Script;
}

const TAVMValue* TSWFPlayerEngine::TimelineVariable(const TTimelineState& T, const std::string& Key) {
    const TAVMProperty* property = T.Script ? T.Script->Members.Find(Key) : nullptr;
    return property && !property->Virtual ? &property->Value : nullptr;
}

void TSWFPlayerEngine::SetTimelineVariable(TTimelineState& T, const std::string& Name, const TAVMValue& Value) {
    if (Name == "__proto__") TFrameWorkChanges::Note();   // other handlers, maybe
    TAVMProperty& property = ClipObject(T)->Members.Add(Key(Name), Name);
    if (!property.Virtual && !(property.Flags & kPropReadOnly)) property.Value = Value;
}

const TAVMValue* TSWFPlayerEngine::ClipMethod(const TTimelineState& T, const char* Name) const {
    // Clips' event methods came with SWF 6: a SWF 5 movie's clips have their clip actions alone.
    if (!Name || !T.Script || MovieVersion < 6) return nullptr;
    // Along the prototype chain, so that a registered class's methods or MovieClip.prototype's
    // handle events.
    return MethodAlongChain(T.Script.get(), Key(Name));
}

TAVMValue TSWFPlayerEngine::RegisteredClass(uint16_t CharacterId) {
    if (CharacterId == 0 || !Global) return TAVMValue();
    const TAVMProperty* classes = Global->Members.Find(Key("__registeredClasses"));
    if (!classes || !classes->Value.Obj) return TAVMValue();
    for (const auto& [name, id] : Exports) {
        if (id != CharacterId) continue;
        const TAVMProperty* registered = classes->Value.Obj->Members.Find(name);
        if (registered && registered->Value.Obj && registered->Value.Obj->IsFunction()) return registered->Value;
    }
    return TAVMValue();
}

bool TSWFPlayerEngine::QueueConstructor(const std::string& Path, TDisplayObject& Object) {
    // Only exported characters can have a class; which one is looked up when the entry runs,
    // after the init actions of the frame that placed the clip have registered it.
    if (!Object.Sprite || Object.CharacterId == 0 ||
        std::none_of(Exports.begin(), Exports.end(), [&](const auto& Entry) { return Entry.second == Object.CharacterId; }))
        return false;
    TPendingActions pending;
    pending.Path = Path;
    pending.Serial = Object.Serial;
    pending.Construct = true;
    Queue.push_back(std::move(pending));
    return true;
}

void TSWFPlayerEngine::SetClipClass(TTimelineState& T, const TAVMValue& Constructor) {
    if (!Constructor.Obj || !Constructor.Obj->Members.Find("prototype")) return;
    TFrameWorkChanges::Note();   // the class's handlers
    SetObjectClass(*ClipObject(T), Constructor);
}

void TSWFPlayerEngine::SetObjectClass(TAVMObject& Script, const TAVMValue& Constructor) {
    const TAVMProperty* prototype = Constructor.Obj ? Constructor.Obj->Members.Find("prototype") : nullptr;
    if (!prototype) return;
    if (prototype->Value.Kind == TAVMValue::Object) Script.Members.Add("__proto__", "__proto__").Value = prototype->Value;
    TAVMProperty& made = Script.Members.Add("__constructor__", "__constructor__");
    made.Value = Constructor;
    made.Flags = kPropDontEnum;
    if (Version < 7) {
        TAVMProperty& named = Script.Members.Add(Key("constructor"), "constructor");
        named.Value = Constructor;
        named.Flags = kPropDontEnum;
    }
}

const std::shared_ptr<TAVMObject>& TSWFPlayerEngine::MouseObjectOf() {
    if (!MouseObject) MouseObject = NewObject();
    return MouseObject;
}

double TSWFPlayerEngine::MovieTime() const {
    if (TimerClock >= 0) return TimerClock;
    return FrameRate > 0 ? TickCount * 1000.0 / FrameRate : 0;
}

void TSWFPlayerEngine::QueueClipHandlers(const std::string& Path, const TDisplayObject& Object, TSWFClipEvent Event) {
    TPendingActions pending;
    pending.Path = Path;
    pending.Event = int8_t(Event);
    pending.Serial = Object.Serial;
    Queue.push_back(std::move(pending));
}

void TSWFPlayerEngine::QueuePlacing(const std::string& Path, TDisplayObject& Object) {
    // initialize, construct, then the registered class's constructor: all before the clip's
    // first frame actions and its load. The class is the clip's before its construct handlers.
    if (HasRecordFor(Object, ceInitialize)) QueueClipHandlers(Path, Object, ceInitialize);
    if (!QueueConstructor(Path, Object) && HasRecordFor(Object, ceConstruct)) QueueClipHandlers(Path, Object, ceConstruct);
}

void TSWFPlayerEngine::QueueLoaded(const std::string& Path, const TDisplayObject& Object) {
    // A clip a script made may have onLoad set by its own first-frame actions; one the timeline
    // placed calls onLoad only when it has clip event handlers (or a class). A clip with none of
    // these is passed over, so that frames placing many plain sprites do not fill the queue that
    // their frame actions share.
    bool firstFrameActions = false;
    if (Object.Sprite && Object.Sprite->Def && !Object.Sprite->Def->Frames.empty())
        for (const TSWFObject* tag : Object.Sprite->Def->Frames.front()) firstFrameActions |= tag->TagID == kDoAction;
    // An exported character may have a registered class, whose prototype may have onLoad.
    const bool exported = Object.CharacterId != 0 && std::any_of(Exports.begin(), Exports.end(), [&](const auto& Entry) {
        return Entry.second == Object.CharacterId;
    });
    const bool method = Object.PlacedFrame < 0 ? firstFrameActions : Object.ClipActions != nullptr;
    if (!method && !HasRecordFor(Object, ceLoad) && !exported) return;
    QueueClipHandlers(Path, Object, ceLoad);
    if (Object.PlacedFrame >= 0 && !Object.ClipActions) {
        // Placed by the timeline without clip event handlers, the clip hears its class's onLoad
        // after the frame's actions.
        LateLoads.push_back(std::move(Queue.back()));
        Queue.pop_back();
    }
}

void TSWFPlayerEngine::QueueUnload(const std::string& Path, const TDisplayObject& Object) {
    // A clip pending removal, or on one, has had its handlers queued already.
    if (Object.PendingRemoval || Object.Unloaded) return;
    ++UnloadCount;
    if (!IsClip(Object) || std::count(Path.begin(), Path.end(), '/') > TSWFDefineSprite::MaxNesting + 1) return;
    // The clips on it hear it first, from the lowest depth up, each after the clips on it; then
    // the clip itself.
    for (auto& [depth, child] : Object.Sprite->DisplayList) {
        QueueUnload(ChildPath(Path, child.Name), child);
        child.Unloaded = true;
    }
    if (Object.ClipActions)
        for (int32_t i = 0; i < Object.ClipActions->Count(); ++i)
            if (const TSWFClipActionRecord* record = Object.ClipActions->GetRecord(i);
                record->Events & ClipEventBit(ceUnload)) {
                TPendingActions pending;
                pending.Path = Path;
                pending.Actions = record;
                pending.Gone = true;
                Queue.push_back(std::move(pending));
            }
    if (const TAVMValue* method = ClipMethod(*Object.Sprite, "onUnload")) {
        TPendingActions pending;
        pending.Path = Path;
        pending.Gone = true;
        pending.Function = *method;
        Queue.push_back(std::move(pending));
    }
}

namespace {

// Puts Object, just taken off T at Path, back on T pending removal when it has unload handlers
// (those of a clip taken off are queued first); a clip already pending removal goes back as it was.
void KeepUntilUnloaded(TSWFPlayerEngine& E, TTimelineState& T, const std::string& Path, TDisplayObject&& Object) {
    const auto waiting = T.DisplayList.find(-1 - Object.Depth);
    if (!Object.PendingRemoval) {
        const bool keep = Object.Depth >= 0 && E.HasUnloadHandlers(Object) &&
                          (waiting == T.DisplayList.end() || waiting->second.PendingRemoval);
        E.QueueUnload(ChildPath(Path, Object.Name), Object);
        if (!keep) return;
        Object.Depth = -1 - Object.Depth;
        Object.PendingRemoval = true;
        ++E.PendingRemovals;
        // The clips on it below the lowest one with unload handlers go at once (all of them
        // when none has any); from that one up they all stay with it.
        if (IsClip(Object)) {
            TDisplayList& children = Object.Sprite->DisplayList;
            const auto handled = std::find_if(children.begin(), children.end(),
                                              [&](const auto& Entry) { return E.HasUnloadHandlers(Entry.second); });
            const int32_t lowestKept = handled == children.end() ? INT32_MAX : handled->first;
            children.EraseIf([&](const auto& Entry) { return Entry.first < lowestKept; });
        }
    }
    const int32_t depth = Object.Depth;
    // Clips taken off one depth in turn all wait at the same depth, each later one beneath.
    if (const auto there = T.DisplayList.find(depth); there != T.DisplayList.end() && there->second.PendingRemoval) {
        if (!Object.Name.empty()) T.DisplayList.NamedBeneath();
        T.DisplayList[depth].Beneath.push_back(std::move(Object));
        return;
    }
    T.DisplayList.emplace(depth, std::move(Object));
}

}  // namespace

void TSWFPlayerEngine::UnloadKept(TTimelineState& T, TKeptList& Kept, const std::string& Path, size_t Ahead) {
    const size_t start = Queue.size();
    for (auto& [depth, object] : Kept) KeepUntilUnloaded(*this, T, Path, std::move(object));
    Kept.clear();
    if (Ahead < start) std::rotate(Queue.begin() + std::ptrdiff_t(Ahead), Queue.begin() + std::ptrdiff_t(start), Queue.end());
}

void TSWFPlayerEngine::RemoveFromTimeline(TTimelineState& T, const std::string& Path, int32_t Depth) {
    auto found = T.DisplayList.find(Depth);
    if (found == T.DisplayList.end() || found->second.PendingRemoval || found->second.Unloaded) return;
    TDisplayObject object = std::move(found->second);
    T.DisplayList.erase(found);
    KeepUntilUnloaded(*this, T, Path, std::move(object));
}

void TSWFPlayerEngine::ClearTimeline(TTimelineState& T, const std::string& Path) {
    TKeptList taken = T.DisplayList.TakeAll();
    UnloadKept(T, taken, Path);
}

bool TSWFPlayerEngine::HasUnloadHandlers(const TDisplayObject& Object, int Nesting) const {
    if (!IsClip(Object) || Nesting > TSWFDefineSprite::MaxNesting) return false;
    if (HasRecordFor(Object, ceUnload) || ClipMethod(*Object.Sprite, "onUnload")) return true;
    for (auto& [depth, child] : Object.Sprite->DisplayList)
        if (HasUnloadHandlers(child, Nesting + 1)) return true;
    return false;
}

void TSWFPlayerEngine::FinishRemovals() {
    PendingRemovals = 0;
    const std::function<void(TTimelineState&, int)> finish = [&](TTimelineState& T, int Nesting) {
        T.DisplayList.EraseIf([](const auto& Entry) { return Entry.second.PendingRemoval; });
        if (Nesting <= TSWFDefineSprite::MaxNesting + 1)
            for (auto& [depth, object] : T.DisplayList)
                if (object.Sprite) finish(*object.Sprite, Nesting + 1);
    };
    finish(Root, 0);
    for (auto& [level, object] : Levels)
        if (object.Sprite) finish(*object.Sprite, 1);
}

void TSWFPlayerEngine::RunClipEvent(const TPendingActions& Pending) {
    const bool root = Pending.Path == "/";
    const TDisplayObject* object = root ? nullptr : FindDisplayObject(Pending.Path);
    if (!root && (!object || object->Serial != Pending.Serial)) return;
    const TSWFClipEvent event = TSWFClipEvent(Pending.Event);
    // Every clip had its enterFrame turn before the frame's tags and scripts ran. A clip taken
    // off since, kept for its unload handlers, still has its onEnterFrame called; one placed with
    // clip event handlers hears nothing once it, or a clip it is on, is taken off.
    if (object && object->ClipActions && event == ceEnterFrame && PendingRemovals > 0)
        for (std::string path = Pending.Path; !path.empty() && path != "/"; path = ParentPath(path))
            if (const TDisplayObject* on = FindDisplayObject(path); on && on->PendingRemoval) return;
    // The records are the placing tag's, which outlive the clip; a handler may remove it, and
    // then runs on to its end while the clip waits for its unload handlers (frame actions stop
    // with their clip either way); once the clip is gone, so is the rest of the handler.
    if (const TSWFClipActions* actions = object ? object->ClipActions : nullptr)
        for (int32_t i = 0; i < actions->Count(); ++i) {
            const TSWFClipActionRecord* record = actions->GetRecord(i);
            if (!(record->Events & ClipEventBit(event))) continue;
            if (!FindTimeline(Pending.Path)) return;
            RunActions(Pending.Path, *record, true);
        }
    // A clip the timeline placed without clip event handlers or a class of its own has loaded
    // before any script reaches it: an onLoad a script gives it is not called. One a script made,
    // a movie loaded into it and a clip with either call theirs.
    if (event == ceLoad && object && object->PlacedFrame >= 0 && !object->ClipActions &&
        !(object->Sprite && !object->Sprite->Url.empty()) && RegisteredClass(object->CharacterId).Kind == TAVMValue::Undefined)
        return;
    if (const char* method = EventMethod(event); method && MovieVersion >= 6 && FindTimeline(Pending.Path))
        CallMethodOf(TAVMValue::MakeClip(Pending.Path), method, {});
}

const std::vector<TEventClip>& TSWFPlayerEngine::EnterFrameClips() {
    const uint64_t now = TFrameWorkChanges::Now();
    TFrameWorkLists& lists = FrameWork;
    if (lists.EnterFrameStamp == now && lists.EnterFrameMovieClipProto == MovieClipProto.get() &&
        lists.EnterFrameLevels == LevelSerials(*this))
        return lists.EnterFrame;
    THandlerLookup possible{Key(EventMethod(ceEnterFrame)), {}, true, MovieClipProto.get()};
    lists.EnterFrame = EventClips(*this, ceEnterFrame, possible);
    lists.EnterFrameStamp = now;
    lists.EnterFrameMovieClipProto = MovieClipProto.get();
    lists.EnterFrameLevels = LevelSerials(*this);
    return lists.EnterFrame;
}

void TSWFPlayerEngine::QueueEveryClip(TSWFClipEvent Event) {
    // Clips placed later run first, the root, there before every clip, last. The clips that may
    // handle enterFrame are kept from frame to frame; those that do are picked from them.
    const char* method = EventMethod(Event);
    THandlerLookup handlers{method ? Key(method) : std::string(), {}};
    std::vector<TEventClip> found;
    if (Event != ceEnterFrame) found = EventClips(*this, Event, handlers);
    for (const TEventClip& clip : Event == ceEnterFrame ? EnterFrameClips() : found) {
        if (const TDisplayObject* object = clip.Object) {
            if (!HasRecordFor(*object, Event) && !handlers.Has(*object->Sprite)) continue;
        } else if (auto level = Levels.find(clip.Level);
                   level == Levels.end() || level->second.Serial != clip.Serial || !ClipMethod(*level->second.Sprite, method)) {
            continue;
        }
        TPendingActions pending;
        pending.Path = clip.Path;
        pending.Event = int8_t(Event);
        pending.Serial = clip.Serial;
        Queue.push_back(std::move(pending));
    }
    if (ClipMethod(Root, method)) {
        TPendingActions pending;
        pending.Path = "/";
        pending.Event = int8_t(Event);
        Queue.push_back(std::move(pending));
    }
}

void TSWFPlayerEngine::FrameEvents() {
    // The enterFrame entries wait for the clips to step: a clip hears it after the frame's tags
    // have changed the display list (a clip taken off by then hears nothing), right before the
    // actions of the frame it steps to.
    const size_t start = Queue.size();
    QueueEveryClip(ceEnterFrame);
    EnterFrames.assign(Queue.begin() + std::ptrdiff_t(start), Queue.end());
    Queue.resize(start);
    // The player's own steps, once a Tick each, before the timelines advance.
    const double now = MovieTime();
    std::vector<int32_t> steps;
    for (const auto& [id, interval] : Intervals)
        if (interval.EachTick && interval.Due <= now) steps.push_back(id);
    ActionBudget = kMaxActionsPerRun;
    for (int32_t id : steps) {
        auto found = Intervals.find(id);
        if (found == Intervals.end() || ActionBudget == 0) continue;   // ended by an earlier one
        found->second.Due = now + 1;
        const TPlayerInterval call = found->second;   // a copy: the call may end it
        CallFunctionValue(call.Function, TAVMValue(), call.Args);
    }
    if (!steps.empty()) RunQueue();
}

void TSWFPlayerEngine::LoadsAndSoundsDue() {
    LoadsDue();
    SoundsDue();
}

void TSWFPlayerEngine::QueueEnterFrames(uint32_t Serial) {
    // The entries run from the clip placed last to the root (serial 0), which is the last.
    size_t taken = 0;
    while (taken < EnterFrames.size() && EnterFrames[taken].Serial >= Serial && (Serial == 0 || EnterFrames[taken].Path != "/"))
        Queue.push_back(EnterFrames[taken++]);
    EnterFrames.erase(EnterFrames.begin(), EnterFrames.begin() + std::ptrdiff_t(taken));
}

void TSWFPlayerEngine::TimersDue() {
    if (FrameRate <= 0 || Intervals.empty()) return;
    // The frame interval this frame covers, from the time its scripts ran to the next frame's.
    const double frameMs = 1000.0 / FrameRate, start = TickCount * frameMs, end = start + frameMs;
    // Every firing and the clip events it queues share one script budget, and a Tick makes at
    // most kMaxTimerCalls calls: a 1 ms interval at a low frame rate, or one that never ends,
    // cannot stall the playback.
    uint32_t budget = kMaxActionsPerRun;
    // The earliest due (the one set first among equals): an interval set by a firing can fire
    // again within the same frame interval.
    const auto earliest = [&] {
        auto next = Intervals.end();
        for (auto it = Intervals.begin(); it != Intervals.end(); ++it)
            if (!it->second.EachTick && it->second.Due <= end && (next == Intervals.end() || it->second.Due < next->second.Due)) next = it;
        return next;
    };
    // What the firings queued (the load events of clips they attached, the actions of the frames
    // a goto reached) runs once every firing due at that moment has been made, before later ones.
    const auto runQueued = [&] {
        RunQueue();
        budget -= std::min(budget, kMaxActionsPerRun - ActionBudget);
    };
    bool queued = false;
    for (int calls = 0; calls < kMaxTimerCalls && budget > 0; ++calls) {
        auto next = earliest();
        if (next == Intervals.end()) break;
        if (queued && std::max(next->second.Due, start) > TimerClock) {
            runQueued();
            queued = false;
            next = earliest();   // the queued scripts may have ended it
            if (next == Intervals.end() || budget == 0) break;
        }
        TPlayerInterval& interval = next->second;
        TimerClock = std::max(interval.Due, start);
        interval.Due += std::max(interval.Period, 1.0);
        // A copy: the call may clear the interval. A timeout fires once.
        const TPlayerInterval call = interval;
        if (call.Once) Intervals.erase(next);
        ActionBudget = budget;
        if (call.Function.Obj) CallFunctionValue(call.Function, TAVMValue(), call.Args);
        else CallMethodOf(call.Object, call.Method, call.Args);
        budget = ActionBudget;
        queued = true;
    }
    if (queued) runQueued();
    TimerClock = -1;
    // Firings the bound passed over are not caught up: those intervals go on from the next Tick.
    for (auto& [id, interval] : Intervals)
        if (!interval.EachTick) interval.Due = std::max(interval.Due, end);
}

void TSWFPlayerEngine::MouseClipEvents(int Kind) {
    static const TSWFClipEvent events[] = {ceMouseMove, ceMouseDown, ceMouseUp};
    if (Kind < 0 || Kind > 2) return;
    const TSWFClipEvent event = events[Kind];
    ActionBudget = kMaxActionsPerRun;
    CallListeners(*MouseObjectOf(), EventMethod(event), {});
    QueueEveryClip(event);
}
