// The class Sound: sounds a script attaches (by linkage name) or loads (local MP3 files), started
// with an offset and loops, their volume, pan and transform per target, position and duration,
// and onSoundComplete. What a sound does in time is kept by movie time, so that frame-by-frame
// capture, which plays no sound, sees the same events at the same frames; the mixer plays the
// sound when a device listens.
#include <algorithm>
#include <cmath>
#include <utility>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "swf/SWFObjectsSounds.h"

namespace {

using TValue = TAVMValue;

// Decoded loaded sounds are cut at this many seconds.
constexpr double kMaxLoadedSeconds = 600;

struct TSoundTransform {
    double Volume = 100, LL = 100, LR = 0, RR = 100, RL = 0;
};

struct TSoundObject : TAVMHostData {
    // The target as given: a clip's path, or a target text resolved from Base at each use, so
    // that a clip made after the Sound, or made again at the same path, is the one it controls.
    bool HasTarget = false;
    std::string TargetText, Base;
    std::string Target;      // the target clip's path when last resolved; "" for none (every sound)
    uint16_t SoundId = 0;    // attached by linkage name
    std::shared_ptr<const std::vector<int16_t>> Loaded;   // loadSound: stereo at the output rate
    double Duration = 0;     // ms
    // Each start plays the sound once more beside the plays still going (a streaming sound has
    // one play); position is the newest play's.
    struct TPlay {
        double Started = 0;      // movie time (ms) of start
        double Offset = 0;       // ms into the sound each loop starts at
        uint32_t Loops = 1;
    };
    std::vector<TPlay> Plays;
    bool Streaming = false;  // loaded as a streaming sound
    // Starts made while a sound loads, each played once it has come: (offset, loops) as given.
    std::vector<std::pair<double, double>> PendingStarts;
    double Position = 0;     // ms, once stopped or complete
    int64_t BytesLoaded = -1, BytesTotal = -1;
    TValue Id3;
    // Whether a load asks the server for a policy file: a player that loads only the files beside
    // its movie asks none, and only keeps what a script sets.
    bool CheckPolicyFile = false;
};

// The objects playing, and the transforms of each target clip (by its serial, 0 for every sound),
// shared by its Sound objects: a clip made again at the same path starts with a fresh one.
struct TSoundRegistry : TAVMHostData {
    std::vector<std::shared_ptr<TAVMObject>> Playing;
    std::map<uint32_t, TSoundTransform> Transforms;

    void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const override {
        for (const auto& object : Playing) MarkValue(ObjectValue(object));
    }
};

void AddSoundProperties(TSWFPlayerEngine& E, TAVMObject& Sound);

TSoundObject* SoundOf(const TValue& Value) {
    return Value.Kind == TValue::Object && Value.Obj ? dynamic_cast<TSoundObject*>(Value.Obj->Host.get()) : nullptr;
}

// The sound of this: a Sound, or a clip whose class extends Sound (its constructor ran on the
// clip's object).
TSoundObject* SoundOf(TAVMCall& Call) {
    TAVMObject* self = Call.ThisObject();
    return self ? dynamic_cast<TSoundObject*>(self->Host.get()) : nullptr;
}

TSoundRegistry& Registry(TSWFPlayerEngine& E) {
    if (!E.SoundObjects) E.SoundObjects = std::make_shared<TSoundRegistry>();
    return static_cast<TSoundRegistry&>(*E.SoundObjects);
}

// The key of the root's transform among the clips' serials.
constexpr uint32_t kRootSerial = UINT32_MAX;

// Resolves the Sound's target into Sound.Target and the clip's serial (0 for every sound: no
// target); false while the target names no clip. The root is a target of its own, apart from
// every sound.
bool ResolveTarget(TAVMInterpreter& I, TSoundObject& Sound, uint32_t& Serial) {
    Serial = 0;
    Sound.Target.clear();
    if (!Sound.HasTarget) return true;
    const std::string path = I.ResolvePath(Sound.Base, Sound.TargetText);
    if (path == "/") {
        Sound.Target = path;
        Serial = kRootSerial;
        return true;
    }
    const TDisplayObject* clip = path.empty() ? nullptr : I.E.FindDisplayObject(path);
    if (!clip) {
        // Sounds it starts meanwhile form a group of their own, which no transform reaches.
        Sound.Target = "//" + Sound.TargetText;
        return false;
    }
    Sound.Target = path;
    Serial = clip->Serial;
    return true;
}

// The transform of the Sound's target, or none while the target names no clip.
TSoundTransform* TransformOf(TAVMCall& Call, TSoundObject& Sound) {
    uint32_t serial = 0;
    if (!ResolveTarget(Call.I, Sound, serial)) return nullptr;
    return &Registry(Call.E()).Transforms[serial];
}

// The mixer's gains for a target's transform.
void ApplyTransform(TSWFPlayerEngine& E, const std::string& Target, const TSoundTransform& T) {
    const double scale = std::clamp(T.Volume, -1e6, 1e6) / 100.0 / 100.0;
    E.Sound.SetGains(Target, {T.LL * scale, T.RL * scale, T.LR * scale, T.RR * scale});
}

// Plays of one Sound at once beyond this many drop the oldest, whose end then goes unheard.
constexpr size_t kMaxPlays = 32;

double PositionOf(TSWFPlayerEngine& E, const TSoundObject& Sound) {
    if (Sound.Plays.empty()) return Sound.Position;
    const TSoundObject::TPlay& play = Sound.Plays.back();
    const double loop = std::max(1.0, Sound.Duration - play.Offset);
    return play.Offset + std::fmod(std::max(0.0, E.MovieTime() - play.Started), loop);
}

void StopObject(TSWFPlayerEngine& E, TSoundObject& Sound) {
    Sound.PendingStarts.clear();
    if (Sound.Plays.empty()) return;
    Sound.Position = PositionOf(E, Sound);
    Sound.Plays.clear();
}

TValue SoundConstructor(TAVMCall& Call) {
    if (!Call.Constructing || !Call.ThisObject()) return TValue();
    auto sound = std::make_shared<TSoundObject>();
    const TValue target = Call.Arg(0);
    // Any other target is taken as text: an object's toString runs, and may throw.
    if (target.Kind != TValue::Undefined && target.Kind != TValue::Null) {
        sound->HasTarget = true;
        sound->TargetText = target.Kind == TValue::Clip ? target.Str : Call.I.ToString(target);
        sound->Base = Call.I.ThisPath;
    }
    Call.ThisObject()->Host = sound;
    return Call.This;
}

TValue SoundAttach(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    if (!sound || Call.Args.empty()) return TValue();
    TSWFPlayerEngine& E = Call.E();
    // A Sound whose target names no clip now attaches nothing.
    uint32_t serial = 0;
    if (!ResolveTarget(Call.I, *sound, serial)) return TValue();
    auto exported = E.Exports.find(LowerCase(Call.String(0)));
    if (exported == E.Exports.end()) return TValue();
    const TSWFDefineSound* found = nullptr;
    for (int32_t i = 0; E.Reader && i < E.Reader->Tags.Count() && !found; ++i)
        if (const TSWFObject* tag = E.Reader->Tags.Items(i)->TagObject; tag && tag->TagID == 14)
            if (const auto* define = dynamic_cast<const TSWFDefineSound*>(tag); define && define->SoundId == exported->second)
                found = define;
    if (!found) return TValue();
    const TSWFDefineSound& define = *found;
    StopObject(E, *sound);
    sound->Streaming = false;
    sound->SoundId = exported->second;
    sound->Loaded.reset();
    sound->Duration = std::round(define.SampleCount * 1000.0 / SoundRateHz(define.SoundRate));
    sound->Position = 0;
    AddSoundProperties(E, *Call.ThisObject());
    return TValue();
}

// Plays the Sound of Object from Offset (seconds) Loops times, beside its other plays.
void StartPlay(TAVMInterpreter& I, const std::shared_ptr<TAVMObject>& Object, TSoundObject& Sound, double Offset,
               double Loops) {
    uint32_t serial = 0;
    // Nor does it start anything.
    if (!ResolveTarget(I, Sound, serial)) return;
    TSWFPlayerEngine& E = I.E;
    TSoundObject::TPlay play;
    play.Offset = std::isfinite(Offset) ? std::clamp(Offset * 1000, 0.0, Sound.Duration) : 0;
    play.Loops = std::isfinite(Loops) && Loops > 1 ? uint32_t(std::min(Loops, 1e6)) : 1;
    play.Started = E.MovieTime();
    if (Sound.Streaming || Sound.Plays.size() >= kMaxPlays) {
        if (!Sound.Plays.empty()) Sound.Plays.erase(Sound.Plays.begin());
    }
    Sound.Plays.push_back(play);
    // The mixer's gains of the target's path are this clip's (a clip made again there starts afresh).
    if (serial != 0) ApplyTransform(E, Sound.Target, Registry(E).Transforms[serial]);
    E.Sound.StartScripted(Sound.SoundId, Sound.Loaded, play.Offset / 1000, play.Loops, Sound.Target);
    auto& playing = Registry(E).Playing;
    if (std::find(playing.begin(), playing.end(), Object) == playing.end()) playing.push_back(Object);
}

// start(offset, loops): a sound still loading as an event sound plays once it has come.
TValue SoundStart(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    if (!sound) return TValue();
    const double offset = Call.Args.empty() ? 0 : Call.Number(0);
    const double loops = Call.Args.size() < 2 ? 1 : Call.Number(1);
    if (!sound->SoundId && !sound->Loaded) {
        if (sound->BytesLoaded >= 0 && !sound->Streaming && sound->PendingStarts.size() < kMaxPlays)
            sound->PendingStarts.emplace_back(offset, loops);
        return TValue();
    }
    StartPlay(Call.I, Call.I.ObjectOf(Call.This), *sound, offset, loops);
    return TValue();
}

// stop(linkage name): that sound of the target; stop(): every sound of the target (all without one).
TValue SoundStop(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    if (!sound) return TValue();
    TSWFPlayerEngine& E = Call.E();
    uint16_t id = 0;
    if (!Call.Args.empty()) {
        auto exported = E.Exports.find(LowerCase(Call.String(0)));
        if (exported == E.Exports.end()) return TValue();
        id = exported->second;
    }
    uint32_t serial = 0;
    // Nor stops anything.
    if (!ResolveTarget(Call.I, *sound, serial)) return TValue();
    if (id == 0) sound->PendingStarts.clear();
    StopSounds(E, sound->Target, id);
    return TValue();
}

// A volume or pan argument: truncated, with NaN and values beyond 32 bits as -2^31; 0 when missing.
double IntegerArgument(TAVMCall& Call, size_t Index) {
    if (Call.Args.size() <= Index) return 0;
    return avmlib::WholeInt32(Call.Number(Index));
}

TValue SoundSetVolume(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    TSoundTransform* found = sound ? TransformOf(Call, *sound) : nullptr;
    if (!found) return TValue();
    TSoundTransform& transform = *found;
    transform.Volume = IntegerArgument(Call, 0);
    ApplyTransform(Call.E(), sound->Target, transform);
    return TValue();
}

TValue SoundGetVolume(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    const TSoundTransform* transform = sound ? TransformOf(Call, *sound) : nullptr;
    return transform ? TValue::MakeNumber(transform->Volume) : TValue();
}

// setPan(p): the side away from p loses |p|; left-to-right and right-to-left go.
TValue SoundSetPan(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    TSoundTransform* found = sound ? TransformOf(Call, *sound) : nullptr;
    if (!found) return TValue();
    TSoundTransform& transform = *found;
    const double pan = IntegerArgument(Call, 0);
    transform.LL = pan > 0 ? 100 - pan : 100;
    transform.RR = pan < 0 ? 100 + pan : 100;
    transform.LR = transform.RL = 0;
    ApplyTransform(Call.E(), sound->Target, transform);
    return TValue();
}

// getPan: while the left side is not at 100, what its size lost, as a pan to the right; else what
// the right side's size lost, to the left. A transform that sends sound across (rl, lr) does not
// change it.
TValue SoundGetPan(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    const TSoundTransform* transform = sound ? TransformOf(Call, *sound) : nullptr;
    if (!transform) return TValue();
    return TValue::MakeNumber(transform->LL != 100 ? 100 - std::fabs(transform->LL) : std::fabs(transform->RR) - 100);
}

TValue SoundSetTransform(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    const TValue object = Call.Arg(0);
    TSoundTransform* found = sound && object.Kind == TValue::Object ? TransformOf(Call, *sound) : nullptr;
    if (!found) return TValue();
    TSoundTransform& transform = *found;
    // Members the object lacks, or has only through its prototype, keep their values; the others
    // wrap to 32 bits.
    for (auto [name, field] : {std::pair{"ll", &TSoundTransform::LL}, std::pair{"lr", &TSoundTransform::LR},
                               std::pair{"rr", &TSoundTransform::RR}, std::pair{"rl", &TSoundTransform::RL}}) {
        if (!object.Obj->Members.Find(name)) continue;
        const TValue value = Call.I.GetMember(object, name);
        if (value.Kind == TValue::Undefined) continue;
        transform.*field = avmlib::ToInt32(Call.I.ToNumber(value));
    }
    ApplyTransform(Call.E(), sound->Target, transform);
    return TValue();
}

TValue SoundGetTransform(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    const TSoundTransform* found = sound ? TransformOf(Call, *sound) : nullptr;
    if (!found) return TValue();
    const TSoundTransform& transform = *found;
    auto object = Call.E().NewObject();
    PutProperty(Call.E(), *object, "ll", TValue::MakeNumber(transform.LL), 0);
    PutProperty(Call.E(), *object, "lr", TValue::MakeNumber(transform.LR), 0);
    PutProperty(Call.E(), *object, "rr", TValue::MakeNumber(transform.RR), 0);
    PutProperty(Call.E(), *object, "rl", TValue::MakeNumber(transform.RL), 0);
    return ObjectValue(object);
}

// Whether a sound is attached, loaded or asked for: position and duration are undefined before.
bool HasSound(const TSoundObject& Sound) { return Sound.SoundId || Sound.Loaded || Sound.BytesLoaded >= 0; }

TValue SoundGetPosition(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    if (!sound || !HasSound(*sound)) return TValue();
    return TValue::MakeNumber(std::round(PositionOf(Call.E(), *sound)));
}

TValue SoundGetDuration(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    return sound && HasSound(*sound) ? TValue::MakeNumber(sound->Duration) : TValue();
}

// setDuration and setPosition are there to be found, and change nothing.
TValue SoundSetNothing(TAVMCall&) { return TValue(); }

TValue SoundGetId3(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    return sound ? sound->Id3 : TValue();
}

TValue SoundLoad(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    if (!sound || Call.Args.empty()) return TValue();
    StopObject(Call.E(), *sound);
    sound->Streaming = Call.I.ToBool(Call.Arg(1));
    sound->BytesLoaded = 0;
    sound->BytesTotal = -1;
    sound->Duration = sound->Position = 0;
    AddSoundProperties(Call.E(), *Call.ThisObject());
    TPlayerLoad load;
    load.Kind = TPlayerLoad::SoundFile;
    load.Object = Call.This;
    load.Url = Call.String(0);
    // A streaming sound starts as it arrives: the path marks it. A file of the movie's folder
    // arrives at once, so a streaming load is done (onLoad told) before loadSound returns; an
    // event sound is there from the next frame.
    load.Path = sound->Streaming ? "stream" : "";
    if (sound->Streaming) CompleteSoundLoad(Call.E(), load);
    else StartLoad(Call.E(), std::move(load));
    return TValue();
}

TValue SoundBytesLoaded(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    return sound && sound->BytesLoaded >= 0 ? TValue::MakeNumber(double(sound->BytesLoaded)) : TValue();
}
TValue SoundBytesTotal(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    return sound && sound->BytesTotal >= 0 ? TValue::MakeNumber(double(sound->BytesTotal)) : TValue();
}

// The id3 object: an object without a prototype (it reads as undefined in text and compares
// equal to undefined), holding each text under its frame's id and, for the frames the script
// names, under that name too (made just before the id, so a for..in visits the id first). A frame
// found again makes its id an array of every text, and its name the last text.
TValue Id3Object(TSWFPlayerEngine& E, const std::vector<TID3Text>& Texts) {
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"COMM", "comment"}, {"TALB", "album"}, {"TCON", "genre"}, {"TIT2", "songname"},
        {"TPE1", "artist"},  {"TRCK", "track"}, {"TYER", "year"}};
    auto id3 = E.NewObject(nullptr);
    for (const TID3Text& text : Texts) {
        const TValue value = TValue::MakeString(text.Text);
        for (const auto& [id, name] : kNames)
            if (text.Id == id) PutProperty(E, *id3, name, value, 0);
        TAVMProperty* existing = id3->Members.Find(E.Key(text.Id));
        if (!existing) {
            PutProperty(E, *id3, text.Id, value, 0);
        } else if (existing->Value.Kind == TValue::Object && existing->Value.Obj) {
            TAVMInterpreter(E, "/").CallMethod(existing->Value, "push", {value});
        } else {
            existing->Value = NewArray(E, {existing->Value, value});
        }
    }
    return ObjectValue(id3);
}

// The bit that hides a member from movies before SWF 6.
constexpr uint8_t kSince6 = 128;

// duration, position and id3 are made on a Sound when it gets a sound (id3 when a tag is read),
// read-only; a property the script already gave it that name stays as it is.
void AddGetter(TSWFPlayerEngine& E, TAVMObject& Sound, const char* Name, TAVMNative Getter) {
    if (!Sound.Members.Find(E.Key(Name))) DefineAccessor(E, Sound, Name, Getter, nullptr, kPropDontEnum | kSince6);
}

// duration and position are made as a pair: a Sound that has both keeps them, one that has only
// one of them (the script set it) gets both made in their place.
void AddSoundProperties(TSWFPlayerEngine& E, TAVMObject& Sound) {
    if (Sound.Members.Find(E.Key("duration")) && Sound.Members.Find(E.Key("position"))) return;
    DefineAccessor(E, Sound, "duration", SoundGetDuration, nullptr, kPropDontEnum | kSince6);
    DefineAccessor(E, Sound, "position", SoundGetPosition, nullptr, kPropDontEnum | kSince6);
}

}  // namespace

void CompleteSoundLoad(TSWFPlayerEngine& E, const TPlayerLoad& Load) {
    // A clip whose class extends Sound keeps its sound on the clip's object.
    const std::shared_ptr<TAVMObject> object = TAVMInterpreter(E, "/").ObjectOf(Load.Object);
    TSoundObject* sound = object ? dynamic_cast<TSoundObject*>(object->Host.get()) : nullptr;
    if (!sound) return;
    std::string bytes;
    std::vector<int16_t> stereo;
    bool ok = ReadMovieFolderFile(E, Load.Url, bytes);
    // The tag is read, and onID3 told, before the sound is decoded: its duration is still 0.
    if (ok) {
        if (std::vector<TID3Text> texts = ReadID3Texts(bytes); !texts.empty()) {
            sound->Id3 = Id3Object(E, texts);
            AddGetter(E, *object, "id3", SoundGetId3);
            E.CallMethodOf(Load.Object, "onID3", {TValue::MakeBool(true)});
        }
        // Decoded in pieces, so that a file of many minutes stops at the bound.
        TSWFMP3Decoder decoder;
        std::vector<int16_t> native;
        int32_t rate = 0;
        constexpr size_t kPiece = 64 * 1024;
        for (size_t at = 0; at < bytes.size() && ok; at += kPiece) {
            ok = decoder.Decode(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(kPiece, bytes.size() - at),
                                native, rate);
            if (rate > 0 && native.size() / 2 > size_t(kMaxLoadedSeconds * rate)) break;
        }
        ok = ok && rate > 0 && !native.empty();
        if (ok) AppendAtOutputRate(native.data(), native.size(), 2, rate, stereo);
    }
    if (ok) {
        sound->Loaded = std::make_shared<const std::vector<int16_t>>(std::move(stereo));
        sound->SoundId = 0;
        sound->Duration = std::round(double(sound->Loaded->size() / 2) * 1000.0 / kSoundOutputRate);
        sound->BytesLoaded = sound->BytesTotal = int64_t(bytes.size());
        // A streaming sound plays as soon as it is there; an event sound plays for each start
        // made while it loaded.
        TAVMInterpreter interpreter(E, "/");
        if (Load.Path == "stream") interpreter.CallMethod(Load.Object, "start", {});
        for (const auto& [offset, loops] : std::exchange(sound->PendingStarts, {}))
            StartPlay(interpreter, object, *sound, offset, loops);
    }
    E.CallMethodOf(Load.Object, "onLoad", {TValue::MakeBool(ok)});
}

void TSWFPlayerEngine::SoundsDue() {
    if (!SoundObjects) return;
    TSoundRegistry& registry = static_cast<TSoundRegistry&>(*SoundObjects);
    const double now = MovieTime();
    // One onSoundComplete for each play that ended.
    std::vector<std::shared_ptr<TAVMObject>> complete;
    for (const auto& object : registry.Playing) {
        TSoundObject* sound = SoundOf(ObjectValue(object));
        if (!sound) continue;
        const size_t before = complete.size();
        std::erase_if(sound->Plays, [&](const TSoundObject::TPlay& Play) {
            if (now - Play.Started < std::max(1.0, sound->Duration - Play.Offset) * Play.Loops) return false;
            complete.push_back(object);
            return true;
        });
        if (sound->Plays.empty() && complete.size() > before) sound->Position = sound->Duration;
    }
    std::erase_if(registry.Playing, [](const auto& Object) {
        const TSoundObject* s = SoundOf(ObjectValue(Object));
        return !s || s->Plays.empty();
    });
    if (complete.empty()) return;
    ActionBudget = kMaxActionsPerRun;
    for (const auto& object : complete) CallMethodOf(ObjectValue(object), "onSoundComplete", {});
    RunQueue();
}

namespace {

// checkPolicyFile, a setting of the sound's load that nothing here reads: a Sound's, false until
// set; nothing on other objects (Sound.prototype itself).
TValue SoundGetCheckPolicyFile(TAVMCall& Call) {
    const TSoundObject* sound = SoundOf(Call);
    return sound ? TValue::MakeBool(sound->CheckPolicyFile) : TValue();
}
TValue SoundSetCheckPolicyFile(TAVMCall& Call) {
    if (TSoundObject* sound = SoundOf(Call)) sound->CheckPolicyFile = Call.I.ToBool(Call.Arg(0));
    return TValue();
}

// Sound.prototype in the order the original makes it, sealed whole; loading and what goes with it
// came with SWF 6, but every version reads a sound's checkPolicyFile.
TValue SoundSoundsInaccessible(TAVMCall&) { return TValue::MakeBool(false); }
constexpr TAVMDecl kSoundPrototypeDecls[] = {
    DeclMethod("getPan", SoundGetPan),
    DeclMethod("getTransform", SoundGetTransform),
    DeclMethod("getVolume", SoundGetVolume),
    DeclMethod("setPan", SoundSetPan),
    DeclMethod("setTransform", SoundSetTransform),
    DeclMethod("setVolume", SoundSetVolume),
    DeclMethod("stop", SoundStop),
    DeclMethod("attachSound", SoundAttach),
    DeclMethod("start", SoundStart),
    DeclMethod("getDuration", SoundGetDuration, kPropDontEnum, 6),
    DeclMethod("setDuration", SoundSetNothing, kPropDontEnum, 6),
    DeclMethod("getPosition", SoundGetPosition, kPropDontEnum, 6),
    DeclMethod("setPosition", SoundSetNothing, kPropDontEnum, 6),
    DeclMethod("loadSound", SoundLoad, kPropDontEnum, 6),
    DeclMethod("getBytesLoaded", SoundBytesLoaded, kPropDontEnum, 6),
    DeclMethod("getBytesTotal", SoundBytesTotal, kPropDontEnum, 6),
    DeclMethod("areSoundsInaccessible", SoundSoundsInaccessible, kPropDontEnum, 6),
    DeclAccessor("checkPolicyFile", SoundGetCheckPolicyFile, SoundSetCheckPolicyFile, kPropDontEnum)};

}  // namespace

void DefineSoundClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto proto = E.NewObject();
    DefineClass(E, Global, "Sound", SoundConstructor, proto);
    DefineDecls(E, *proto, kSoundPrototypeDecls, kPropReadOnly | kPropDontDelete);
}

void StopSounds(TSWFPlayerEngine& E, const std::string& Target, uint16_t Id) {
    E.Sound.StopScripted(Target, Id);
    if (!E.SoundObjects) return;   // no Sound object was ever made
    for (const auto& object : std::vector(Registry(E).Playing))
        if (TSoundObject* other = SoundOf(ObjectValue(object));
            other && (Target.empty() || other->Target == Target) && (Id == 0 || other->SoundId == Id))
            StopObject(E, *other);
    std::erase_if(Registry(E).Playing, [](const auto& Object) {
        const TSoundObject* s = SoundOf(ObjectValue(Object));
        return !s || s->Plays.empty();
    });
}
