// Camera and Microphone. A converter captures from no device, so get() hands out the one object
// of each class that stands for "the default device", idle: muted, no activity (-1) and, for the
// camera, no picture size or rate (-1). Its settings are kept as scripts set them, within their
// documented ranges. The readable properties join the class's prototype when get() first runs,
// as the original's class definitions add them there.
#include <algorithm>
#include <cmath>

#include "player/avm1/SWFPlayerAVM.h"

namespace {

using TValue = TAVMValue;

struct TCameraState : TAVMHostData {
    double Bandwidth = 16384, Quality = 0, MotionLevel = 50, MotionTimeout = 2000, KeyFrameInterval = 15;
    bool Loopback = false;
};

struct TMicrophoneState : TAVMHostData {
    double Gain = 50, Rate = 8, SilenceLevel = 10, SilenceTimeout = 2000, EchoSuppression = 0;
};

// The object get() gave, kept by the get function itself so that every call gives the same one.
struct TDeviceHolder : TAVMHostData {
    TValue Device;
    void Mark(const std::function<void(const TValue&)>& MarkValue) const override { MarkValue(Device); }
};

template <typename TState>
TState* StateOf(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    return object ? dynamic_cast<TState*>(object->Host.get()) : nullptr;
}

// A setting from argument Index: unchanged when it is missing or no number, else clamped.
void SetClamped(TAVMCall& Call, size_t Index, double& Setting, double Low, double High) {
    if (Index >= Call.Args.size() || Call.Arg(Index).Kind == TValue::Undefined) return;
    const double value = Call.Number(Index);
    if (!std::isnan(value)) Setting = std::clamp(value, Low, High);
}

TValue Nothing(TAVMCall&) { return TValue(); }
TValue Constructor(TAVMCall&) { return TValue(); }
TValue Idle(TAVMCall& Call) { return Call.ThisObject() && Call.ThisObject()->Host ? TValue::MakeNumber(-1) : TValue(); }
TValue Muted(TAVMCall& Call) { return Call.ThisObject() && Call.ThisObject()->Host ? TValue::MakeBool(true) : TValue(); }
TValue NoNames(TAVMCall& Call) { return NewArray(Call.E()); }

// Reads a number setting of the device of this.
template <typename TState, double TState::*Setting>
TValue Read(TAVMCall& Call) {
    const TState* state = StateOf<TState>(Call);
    return state ? TValue::MakeNumber(state->*Setting) : TValue();
}

// --- Camera

TValue CameraName(TAVMCall& Call) { return StateOf<TCameraState>(Call) ? TValue::MakeString("") : TValue(); }
TValue CameraIndex(TAVMCall& Call) { return StateOf<TCameraState>(Call) ? TValue::MakeString("0") : TValue(); }

// setMotionLevel(level, timeout), setQuality(bandwidth, quality) and the microphone's
// setSilenceLevel(level, timeout): two settings of the device from the first two arguments, each
// kept within 0 and its highest value. (setMode(width, height, fps, favorArea) has no device to
// take a capture mode, so nothing changes.)
template <typename TState, double TState::*First, int32_t FirstHigh, double TState::*Second, int32_t SecondHigh>
TValue SetTwo(TAVMCall& Call) {
    if (TState* state = StateOf<TState>(Call)) {
        SetClamped(Call, 0, state->*First, 0, FirstHigh);
        SetClamped(Call, 1, state->*Second, 0, SecondHigh);
    }
    return TValue();
}

constexpr int32_t kLongest = 2147483647;

TValue CameraSetKeyFrameInterval(TAVMCall& Call) {
    if (TCameraState* state = StateOf<TCameraState>(Call)) SetClamped(Call, 0, state->KeyFrameInterval, 1, 48);
    return TValue();
}

TValue CameraSetLoopback(TAVMCall& Call) {
    if (TCameraState* state = StateOf<TCameraState>(Call)) state->Loopback = Call.I.ToBool(Call.Arg(0));
    return TValue();
}

// --- Microphone

TValue MicrophoneName(TAVMCall& Call) { return StateOf<TMicrophoneState>(Call) ? TValue::MakeString("") : TValue(); }
TValue MicrophoneIndex(TAVMCall& Call) { return StateOf<TMicrophoneState>(Call) ? TValue::MakeNumber(0) : TValue(); }

TValue MicrophoneSetGain(TAVMCall& Call) {
    if (TMicrophoneState* state = StateOf<TMicrophoneState>(Call)) SetClamped(Call, 0, state->Gain, 0, 100);
    return TValue();
}

// setRate takes the capture rates in kHz a microphone has: 5, 8, 11, 22 and 44; others leave it.
TValue MicrophoneSetRate(TAVMCall& Call) {
    TMicrophoneState* state = StateOf<TMicrophoneState>(Call);
    const double rate = Call.Number(0);
    if (state && (rate == 5 || rate == 8 || rate == 11 || rate == 22 || rate == 44)) state->Rate = rate;
    return TValue();
}

// Echo suppression reads as a number, 1 when on.
TValue MicrophoneSetUseEchoSuppression(TAVMCall& Call) {
    if (TMicrophoneState* state = StateOf<TMicrophoneState>(Call))
        state->EchoSuppression = Call.I.ToBool(Call.Arg(0)) ? 1 : 0;
    return TValue();
}

// A readable property of a device: its name and getter.
struct TDeviceProperty {
    const char* Name;
    TAVMNative Getter;
};

constexpr TDeviceProperty kCameraProperties[] = {
    {"activityLevel", Idle},
    {"bandwidth", Read<TCameraState, &TCameraState::Bandwidth>},
    {"currentFps", Idle},
    {"fps", Idle},
    {"height", Idle},
    {"index", CameraIndex},
    {"width", Idle},
    {"motionLevel", Read<TCameraState, &TCameraState::MotionLevel>},
    {"motionTimeout", Read<TCameraState, &TCameraState::MotionTimeout>},
    {"muted", Muted},
    {"name", CameraName},
    {"quality", Read<TCameraState, &TCameraState::Quality>},
    {"keyFrameInterval", Read<TCameraState, &TCameraState::KeyFrameInterval>},
};

constexpr TDeviceProperty kMicrophoneProperties[] = {
    {"activityLevel", Idle},
    {"gain", Read<TMicrophoneState, &TMicrophoneState::Gain>},
    {"index", MicrophoneIndex},
    {"muted", Muted},
    {"name", MicrophoneName},
    {"rate", Read<TMicrophoneState, &TMicrophoneState::Rate>},
    {"silenceLevel", Read<TMicrophoneState, &TMicrophoneState::SilenceLevel>},
    {"silenceTimeout", Read<TMicrophoneState, &TMicrophoneState::SilenceTimeout>},
    {"useEchoSuppression", Read<TMicrophoneState, &TMicrophoneState::EchoSuppression>},
};

// get(): the class's one device object, made (and the properties put on the prototype) on the
// first call.
template <typename TState, const auto& Properties>
TValue GetDevice(TAVMCall& Call) {
    if (!Call.Function) return TValue();
    auto* holder = dynamic_cast<TDeviceHolder*>(Call.Function->Host.get());
    if (!holder) return TValue();
    if (holder->Device.Kind == TValue::Object) return holder->Device;
    const TValue prototype = Call.I.GetMember(Call.This, "prototype");
    if (prototype.Kind != TValue::Object || !prototype.Obj) return TValue();
    for (const TDeviceProperty& property : Properties)
        if (!prototype.Obj->Members.Find(Call.E().Key(property.Name)))
            DefineAccessor(Call.E(), *prototype.Obj, property.Name, property.Getter, nullptr);
    auto device = Call.E().NewObject(prototype.Obj);
    device->Host = std::make_shared<TState>();
    holder->Device = ObjectValue(device);
    return holder->Device;
}

// The class Name with its prototype's methods, and get and names on the class.
void DefineDevice(TSWFPlayerEngine& E, TAVMObject& Global, const char* Name, std::initializer_list<TAVMMethod> Methods,
                  TAVMNative Get) {
    auto proto = E.NewObject();
    DefineMethods(E, *proto, Methods, kPropDontEnum | kPropDontDelete);
    auto device = DefineClass(E, Global, Name, Constructor, proto);
    // Both are listed by for..in and can be deleted.
    PutProperty(E, *device, "get", ObjectValue(E.NewNative(Get)), 0);
    device->Members.Find(E.Key("get"))->Value.Obj->Host = std::make_shared<TDeviceHolder>();
    DefineAccessor(E, *device, "names", NoNames, nullptr, 0);
}

}  // namespace

// SoundCodec: the names of the codecs a microphone can encode with, plain values of a plain object.
constexpr TAVMDecl kSoundCodecDecls[] = {DeclText("SPEEX", "Speex", 0), DeclText("NELLYMOSER", "NellyMoser", 0)};

void DefineDeviceClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto codecs = E.NewObject();
    DefineDecls(E, *codecs, kSoundCodecDecls);
    PutProperty(E, Global, "SoundCodec", ObjectValue(codecs));
    // The prototypes' methods in the order the original makes them; the microphone's codec and
    // its encoding settings change nothing a converter records.
    DefineDevice(E, Global, "Camera",
                 {{"setMode", Nothing},
                  {"setQuality", SetTwo<TCameraState, &TCameraState::Bandwidth, kLongest, &TCameraState::Quality, 100>},
                  {"setKeyFrameInterval", CameraSetKeyFrameInterval},
                  {"setMotionLevel", SetTwo<TCameraState, &TCameraState::MotionLevel, 100, &TCameraState::MotionTimeout, kLongest>},
                  {"setLoopback", CameraSetLoopback},
                  {"setCursor", Nothing}},
                 GetDevice<TCameraState, kCameraProperties>);
    DefineDevice(E, Global, "Microphone",
                 {{"setSilenceLevel",
                   SetTwo<TMicrophoneState, &TMicrophoneState::SilenceLevel, 100, &TMicrophoneState::SilenceTimeout, kLongest>},
                  {"setRate", MicrophoneSetRate},
                  {"setGain", MicrophoneSetGain},
                  {"setUseEchoSuppression", MicrophoneSetUseEchoSuppression},
                  {"setCodec", Nothing},
                  {"setFramesPerPacket", Nothing},
                  {"setEncodeQuality", Nothing}},
                 GetDevice<TMicrophoneState, kMicrophoneProperties>);
}
