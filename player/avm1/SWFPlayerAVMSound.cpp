// The class Sound: sounds a script attaches (by linkage name) or loads (local MP3 files), started
// with an offset and loops, their volume, pan and transform per target, position and duration,
// and onSoundComplete. What a sound does in time is kept by movie time, so that frame-by-frame
// capture, which plays no sound, sees the same events at the same frames; the mixer plays the
// sound when a device listens.
#include <algorithm>
#include <cmath>

#include "player/avm1/SWFPlayerAVM.h"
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
    bool Playing = false;
    double Started = 0;      // movie time (ms) of start
    double Offset = 0;       // ms into the sound each loop starts at
    uint32_t Loops = 1;
    double Position = 0;     // ms, once stopped or complete
    int64_t BytesLoaded = -1, BytesTotal = -1;
    TValue Id3;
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

// Resolves the Sound's target into Sound.Target and the clip's serial (0 for every sound: no
// target, or the root); false while the target names no clip.
bool ResolveTarget(TAVMInterpreter& I, TSoundObject& Sound, uint32_t& Serial) {
    Serial = 0;
    Sound.Target.clear();
    if (!Sound.HasTarget) return true;
    const std::string path = I.ResolvePath(Sound.Base, Sound.TargetText);
    const TDisplayObject* clip = path.empty() || path == "/" ? nullptr : I.E.FindDisplayObject(path);
    if (path == "/") return true;   // the root's sounds are every sound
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

double PositionOf(TSWFPlayerEngine& E, const TSoundObject& Sound) {
    if (!Sound.Playing) return Sound.Position;
    const double loop = std::max(1.0, Sound.Duration - Sound.Offset);
    return Sound.Offset + std::fmod(std::max(0.0, E.MovieTime() - Sound.Started), loop);
}

void StopObject(TSWFPlayerEngine& E, TSoundObject& Sound) {
    if (!Sound.Playing) return;
    Sound.Position = PositionOf(E, Sound);
    Sound.Playing = false;
}

TValue SoundConstructor(TAVMCall& Call) {
    if (!Call.Constructing || !Call.ThisObject()) return TValue();
    auto sound = std::make_shared<TSoundObject>();
    const TValue target = Call.Arg(0);
    if (target.Kind == TValue::Clip || target.Kind == TValue::String) {
        sound->HasTarget = true;
        sound->TargetText = target.Str;
        sound->Base = Call.I.ThisPath;
    }
    Call.ThisObject()->Host = sound;
    return Call.This;
}

TValue SoundAttach(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    if (!sound || Call.Args.empty()) return TValue();
    TSWFPlayerEngine& E = Call.E();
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
    sound->SoundId = exported->second;
    sound->Loaded.reset();
    sound->Duration = std::round(define.SampleCount * 1000.0 / SoundRateHz(define.SoundRate));
    sound->Position = 0;
    return TValue();
}

TValue SoundStart(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    if (!sound || (!sound->SoundId && !sound->Loaded)) return TValue();
    TSWFPlayerEngine& E = Call.E();
    const double offset = Call.Args.empty() ? 0 : Call.Number(0);
    const double loops = Call.Args.size() < 2 ? 1 : Call.Number(1);
    sound->Offset = std::isfinite(offset) ? std::clamp(offset * 1000, 0.0, sound->Duration) : 0;
    sound->Loops = std::isfinite(loops) && loops > 1 ? uint32_t(std::min(loops, 1e6)) : 1;
    sound->Started = E.MovieTime();
    sound->Playing = true;
    uint32_t serial = 0;
    // The mixer's gains of the target's path are this clip's (a clip made again there starts afresh).
    if (ResolveTarget(Call.I, *sound, serial) && serial != 0) ApplyTransform(E, sound->Target, Registry(E).Transforms[serial]);
    E.Sound.StartScripted(sound->SoundId, sound->Loaded, sound->Offset / 1000, sound->Loops, sound->Target);
    auto& playing = Registry(E).Playing;
    if (std::find(playing.begin(), playing.end(), Call.This.Obj) == playing.end()) playing.push_back(Call.This.Obj);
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
    ResolveTarget(Call.I, *sound, serial);
    E.Sound.StopScripted(sound->Target, id);
    for (const auto& object : std::vector(Registry(E).Playing))
        if (TSoundObject* other = SoundOf(ObjectValue(object));
            other && (sound->Target.empty() || other->Target == sound->Target) && (id == 0 || other->SoundId == id))
            StopObject(E, *other);
    std::erase_if(Registry(E).Playing, [](const auto& Object) {
        const TSoundObject* s = SoundOf(ObjectValue(Object));
        return !s || !s->Playing;
    });
    return TValue();
}

TValue SoundSetVolume(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    TSoundTransform* found = sound ? TransformOf(Call, *sound) : nullptr;
    if (!found) return TValue();
    TSoundTransform& transform = *found;
    const double volume = Call.Number(0);
    transform.Volume = std::isfinite(volume) ? std::trunc(volume) : 0;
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
    double pan = Call.Number(0);
    pan = std::isfinite(pan) ? std::trunc(pan) : 0;
    transform.LL = pan > 0 ? 100 - pan : 100;
    transform.RR = pan < 0 ? 100 + pan : 100;
    transform.LR = transform.RL = 0;
    ApplyTransform(Call.E(), sound->Target, transform);
    return TValue();
}

// getPan: what the left side lost, as a pan to the right; else what the right side lost, to the
// left. A transform that sends sound across (rl, lr) does not change it.
TValue SoundGetPan(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    const TSoundTransform* transform = sound ? TransformOf(Call, *sound) : nullptr;
    if (!transform) return TValue();
    return TValue::MakeNumber(transform->LL != 100 ? 100 - transform->LL : transform->RR - 100);
}

TValue SoundSetTransform(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    const TValue object = Call.Arg(0);
    TSoundTransform* found = sound && object.Kind == TValue::Object ? TransformOf(Call, *sound) : nullptr;
    if (!found) return TValue();
    TSoundTransform& transform = *found;
    // Members the object lacks keep their values.
    for (auto [name, field] : {std::pair{"ll", &TSoundTransform::LL}, std::pair{"lr", &TSoundTransform::LR},
                               std::pair{"rr", &TSoundTransform::RR}, std::pair{"rl", &TSoundTransform::RL}}) {
        const TValue value = Call.I.GetMember(object, name);
        if (value.Kind == TValue::Undefined) continue;
        const double number = Call.I.ToNumber(value);
        transform.*field = std::isfinite(number) ? std::trunc(number) : 0;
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

TValue SoundGetId3(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    return sound ? sound->Id3 : TValue();
}

TValue SoundLoad(TAVMCall& Call) {
    TSoundObject* sound = SoundOf(Call);
    if (!sound || Call.Args.empty()) return TValue();
    StopObject(Call.E(), *sound);
    sound->BytesLoaded = 0;
    sound->BytesTotal = -1;
    TPlayerLoad load;
    load.Kind = TPlayerLoad::SoundFile;
    load.Object = Call.This;
    load.Url = Call.String(0);
    // A streaming sound starts as it arrives: the path marks it.
    load.Path = Call.I.ToBool(Call.Arg(1)) ? "stream" : "";
    StartLoad(Call.E(), std::move(load));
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

// The ID3 version 1 tag at the end of an MP3 file: title, artist, album, year, comment and track.
TValue ReadId3(TSWFPlayerEngine& E, const std::string& Bytes) {
    if (Bytes.size() < 128 || Bytes.compare(Bytes.size() - 128, 3, "TAG") != 0) return TValue();
    const char* tag = Bytes.data() + Bytes.size() - 128;
    const auto field = [&](size_t At, size_t Size) {
        std::string text(tag + At, Size);
        text = text.substr(0, text.find('\0'));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return TValue::MakeString(text);
    };
    auto id3 = E.NewObject();
    PutProperty(E, *id3, "songname", field(3, 30), 0);
    PutProperty(E, *id3, "artist", field(33, 30), 0);
    PutProperty(E, *id3, "album", field(63, 30), 0);
    PutProperty(E, *id3, "year", field(93, 4), 0);
    PutProperty(E, *id3, "comment", field(97, 30), 0);
    if (tag[125] == 0 && tag[126] != 0) PutProperty(E, *id3, "track", TValue::MakeString(std::to_string(uint8_t(tag[126]))), 0);
    return ObjectValue(id3);
}

// The bits that hide a member from movies before SWF 6 and before SWF 7.
constexpr uint8_t kSince6 = 128;
constexpr uint16_t kSince7 = 1024;

// setDuration and setPosition take nothing: a sound's length and place are its own.
TValue SoundSetNothing(TAVMCall&) { return TValue(); }

// duration, id3 and position: read-only, and never listed, even by a for..in that shows
// hidden members; a SWF 6 movie has none of them, so its scripts may use the names.
void AddGetter(TSWFPlayerEngine& E, TAVMObject& Proto, const char* Name, TAVMNative Getter) {
    DefineAccessor(E, Proto, Name, Getter, nullptr, kPropDontEnum | kPropDontDelete | kPropHidden | kSince7);
}

}  // namespace

void CompleteSoundLoad(TSWFPlayerEngine& E, const TPlayerLoad& Load) {
    TSoundObject* sound = SoundOf(Load.Object);
    if (!sound && Load.Object.Kind == TValue::Clip) {
        // A clip whose class extends Sound keeps its sound on the clip's object.
        const std::shared_ptr<TAVMObject> clip = TAVMInterpreter(E, "/").ObjectOf(Load.Object);
        sound = clip ? dynamic_cast<TSoundObject*>(clip->Host.get()) : nullptr;
    }
    if (!sound) return;
    std::string bytes;
    std::vector<int16_t> stereo;
    bool ok = ReadMovieFolderFile(E, Load.Url, bytes);
    if (ok) {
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
        sound->Id3 = ReadId3(E, bytes);
        if (sound->Id3.Obj) E.CallMethodOf(Load.Object, "onID3", {});
        // A streaming sound plays as soon as it is there.
        if (Load.Path == "stream") {
            TAVMInterpreter interpreter(E, "/");
            interpreter.CallMethod(Load.Object, "start", {});
        }
    }
    E.CallMethodOf(Load.Object, "onLoad", {TValue::MakeBool(ok)});
}

void TSWFPlayerEngine::SoundsDue() {
    if (!SoundObjects) return;
    TSoundRegistry& registry = static_cast<TSoundRegistry&>(*SoundObjects);
    const double now = MovieTime();
    std::vector<std::shared_ptr<TAVMObject>> complete;
    for (const auto& object : registry.Playing) {
        TSoundObject* sound = SoundOf(ObjectValue(object));
        if (!sound || !sound->Playing) continue;
        const double length = std::max(1.0, sound->Duration - sound->Offset) * sound->Loops;
        if (now - sound->Started < length) continue;
        sound->Playing = false;
        sound->Position = sound->Duration;
        complete.push_back(object);
    }
    std::erase_if(registry.Playing, [](const auto& Object) {
        const TSoundObject* s = SoundOf(ObjectValue(Object));
        return !s || !s->Playing;
    });
    if (complete.empty()) return;
    ActionBudget = kMaxActionsPerRun;
    for (const auto& object : complete) CallMethodOf(ObjectValue(object), "onSoundComplete", {});
    RunQueue();
}

void DefineSoundClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto proto = E.NewObject();
    DefineClass(E, Global, "Sound", SoundConstructor, proto);
    // In the order the original makes them; the playing position and loading came with SWF 6.
    DefineMethods(E, *proto,
                  {{"getPan", SoundGetPan},
                   {"getTransform", SoundGetTransform},
                   {"getVolume", SoundGetVolume},
                   {"setPan", SoundSetPan},
                   {"setTransform", SoundSetTransform},
                   {"setVolume", SoundSetVolume},
                   {"stop", SoundStop},
                   {"attachSound", SoundAttach},
                   {"start", SoundStart}});
    DefineMethods(E, *proto,
                  {{"getDuration", SoundGetDuration},
                   {"setDuration", SoundSetNothing},
                   {"getPosition", SoundGetPosition},
                   {"setPosition", SoundSetNothing},
                   {"loadSound", SoundLoad},
                   {"getBytesLoaded", SoundBytesLoaded},
                   {"getBytesTotal", SoundBytesTotal}},
                  kPropDontEnum | kSince6);
    AddGetter(E, *proto, "duration", SoundGetDuration);
    AddGetter(E, *proto, "id3", SoundGetId3);
    AddGetter(E, *proto, "position", SoundGetPosition);
}
