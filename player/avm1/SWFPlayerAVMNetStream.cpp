// The classes NetConnection and NetStream for local FLV files: a connection to null, and a stream
// that reads its file from the movie's folder on the frame after play, then tells its onStatus
// and onMetaData what the original reports, its time running with movie time. A stream's steps
// run once a frame interval through a timer of its own, given the stream as its argument.
// The Video class: a placed video that shows a stream attached to it, the frame of the stream's
// time, so that frame-by-frame capture shows the same frames at the same movie times.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMAMF.h"
#include "player/media/SWFPlayerLoadFLV.h"
#include "swf/SWFObjectsVideo.h"

namespace {

using TValue = TAVMValue;

// What a stream shows through the accessors of NetStream.prototype (seconds and bytes).
struct TStreamMembers {
    double Time = 0, BytesLoaded = 0, BytesTotal = 0, BufferLength = 0, BufferTime = 0.1;
};

struct TNetStream : TAVMHostData {
    // A stream is an object of a class written in script in the original player: no built-in kind.
    bool NativeKind() const override { return false; }
    TStreamMembers Members;
    std::string Url;           // the file play asked for; "" once read
    bool Opened = false;       // the file was read and is playing or paused
    bool Paused = false;
    bool Ended = false;
    double Started = 0;        // movie time (ms) at which the stream's time was 0
    double PausedAt = 0;       // the stream's time (s) when paused
    double Duration = 0;       // s: the metadata's duration, else the last tag's time
    std::vector<double> KeyFrames;   // s
    int32_t Timer = 0;         // the interval that steps it
    std::shared_ptr<TFLVVideo> Video;   // the file's pictures, while open
    // The file's sound: its bytes until decoded, which happens the first time the mix is heard,
    // so that frame-by-frame capture does no sound work; then the samples, played by the mixer
    // from the stream's time while the stream plays.
    std::shared_ptr<const TBytes> AudioFile;
    std::shared_ptr<const TFLVFile> AudioTags;
    std::shared_ptr<const std::vector<int16_t>> Audio;
    bool AudioPlaying = false;
};

// A stream's sound plays this long at most.
constexpr double kMaxStreamAudioSeconds = 300;

// The mixer's group of a stream's sound: none of a clip's, so only the global volume reaches it.
std::string AudioGroup(const TNetStream& S) { return "netstream:" + std::to_string(reinterpret_cast<uintptr_t>(&S)); }

void StopAudio(TSWFPlayerEngine& E, TNetStream& S) {
    if (S.AudioPlaying) E.Sound.StopScripted(AudioGroup(S), 0);
    S.AudioPlaying = false;
}

// What a placed video keeps: the stream attached, how it is drawn, and whether clear() took the
// picture away (until the stream shows another frame).
struct TVideoHost : TAVMHostData {
    uint32_t Serial = 0;       // the placed video's
    TAVMValue Stream;
    bool Smoothing = false;
    double Deblocking = 0;
    bool Cleared = false;
    int32_t ClearedFrame = -1;
    std::shared_ptr<TAVMObject> Display;   // the display properties a placed video has
    void Mark(const std::function<void(const TAVMValue&)>& MarkValue) const override {
        MarkValue(Stream);
        if (Display) MarkValue(ObjectValue(Display));
    }
    const TAVMObject* DisplayMembers() const override { return Display.get(); }
};

TNetStream* StreamOf(const TValue& Value) {
    return Value.Kind == TValue::Object && Value.Obj ? dynamic_cast<TNetStream*>(Value.Obj->Host.get()) : nullptr;
}

TValue Info(TSWFPlayerEngine& E, const char* Code, const char* Level) {
    auto info = E.NewObject();
    PutProperty(E, *info, "code", TValue::MakeString(Code), 0);
    PutProperty(E, *info, "level", TValue::MakeString(Level), 0);
    return ObjectValue(info);
}

void Status(TAVMInterpreter& I, const TValue& Stream, const char* Code, const char* Level = "status") {
    I.CallMethod(Stream, "onStatus", {Info(I.E, Code, Level)});
}

double StreamTime(TSWFPlayerEngine& E, const TNetStream& S) {
    if (!S.Opened) return 0;
    if (S.Paused || S.Ended) return S.PausedAt;
    return std::clamp((E.MovieTime() - S.Started) / 1000.0, 0.0, S.Duration);
}

// Starts the stream's sound at its time while it plays and the mix is heard.
void UpdateAudio(TSWFPlayerEngine& E, TNetStream& S) {
    if (!E.Sound.Heard()) S.AudioPlaying = false;   // a dropped mix took the sound with it
    if (!S.AudioFile || S.AudioPlaying || !S.Opened || S.Paused || S.Ended || !E.Sound.Heard()) return;
    if (!S.Audio) {
        S.Audio = std::make_shared<const std::vector<int16_t>>(DecodeFLVAudio(*S.AudioFile, *S.AudioTags, kMaxStreamAudioSeconds));
        S.AudioTags.reset();
    }
    if (S.Audio->empty()) {
        S.AudioFile.reset();
        return;
    }
    S.AudioPlaying = E.Sound.StartScripted(0, S.Audio, StreamTime(E, S), 1, AudioGroup(S));
}

// Closing forgets the file and its state; the bytes and buffer time stay, the time is 0.
void Close(TSWFPlayerEngine& E, TNetStream& S) {
    if (S.Timer) E.Intervals.erase(S.Timer);
    StopAudio(E, S);
    const TStreamMembers members = S.Members;
    S = TNetStream();
    S.Members = members;
    S.Members.Time = 0;
}

// Once a frame interval: opens the file asked for, or moves time on and ends the stream.
TValue StreamStep(TAVMCall& Call) {
    const TValue stream = Call.Arg(0);
    TNetStream* s = StreamOf(stream);
    if (!s) return TValue();
    TSWFPlayerEngine& E = Call.E();
    if (!s->Url.empty()) {
        const std::string url = std::exchange(s->Url, std::string());
        std::string bytes;
        TFLVFile flv;
        std::string error;
        if (!ReadMovieFolderFile(E, url, bytes) || !ReadFLV(TBytes(bytes.begin(), bytes.end()), flv, error)) {
            Close(E, *s);
            Status(Call.I, stream, "NetStream.Play.StreamNotFound", "error");
            return TValue();
        }
        s->Opened = true;
        s->Started = E.MovieTime();
        auto file = std::make_shared<const TBytes>(bytes.begin(), bytes.end());
        if (auto video = std::make_shared<TFLVVideo>(*file, flv); !video->Empty()) s->Video = std::move(video);
        if (std::any_of(flv.Tags.begin(), flv.Tags.end(), [](const TFLVTag& Tag) { return Tag.Type == 8; })) {
            s->AudioFile = file;
            s->AudioTags = std::make_shared<const TFLVFile>(flv);
        }
        for (const TFLVTag& tag : flv.Tags) {
            s->Duration = std::max(s->Duration, tag.Timestamp / 1000.0);
            if (tag.Type == 9 && tag.FrameType == 1) s->KeyFrames.push_back(tag.Timestamp / 1000.0);
        }
        s->Members.BytesLoaded = s->Members.BytesTotal = double(bytes.size());
        // The metadata's duration holds before any script hears of the stream; onMetaData comes
        // once the buffer is full. Its values are read as a shared object's are: an ECMA array
        // is an Array of its count.
        const TValue metadata = flv.HasMetaData ? TAMFScriptReader(Call.I).Value(flv.MetaData) : TValue();
        const TValue duration = metadata.Obj ? Call.I.GetMember(metadata, "duration") : TValue();
        if (duration.Kind == TValue::Number && std::isfinite(duration.Num) && duration.Num > 0) s->Duration = duration.Num;
        Status(Call.I, stream, "NetStream.Play.Start");
        Status(Call.I, stream, "NetStream.Buffer.Full");
        if (flv.HasMetaData) Call.I.CallMethod(stream, "onMetaData", {metadata});
        UpdateAudio(E, *s);
        return TValue();
    }
    if (!s->Opened) return TValue();
    const double time = StreamTime(E, *s);
    s->Members.Time = time;
    UpdateAudio(E, *s);
    if (!s->Paused && !s->Ended && time >= s->Duration) {
        // The sound plays its last tag to its end.
        s->Ended = true;
        s->PausedAt = s->Duration;
        Status(Call.I, stream, "NetStream.Buffer.Flush");
        Status(Call.I, stream, "NetStream.Play.Stop");
        Status(Call.I, stream, "NetStream.Buffer.Empty");
    }
    return TValue();
}

// The state a connection shows scripts: isConnected, read-only, as its own property that for..in
// never lists.
void SetConnected(TAVMCall& Call, bool Connected) {
    if (TAVMObject* self = Call.ThisObject())
        PutProperty(Call.E(), *self, "isConnected", TValue::MakeBool(Connected), kPropReadOnly | kPropDontEnum | kPropHidden);
}

// NetConnection and NetStream set up the object they are called on and give undefined, so that
// new gives that object and a subclass's super() call gives undefined.
TValue ConnectionConstructor(TAVMCall& Call) {
    TAVMObject* self = Call.ThisObject();
    if (!Call.Constructing || !self) return TValue();
    // A connection is of a built-in kind: its class links stay unlisted. Its contentType, the type
    // a remoting call's request is posted as, is its own from the start: unset and unlisted for
    // movies up to SWF 8, AMF as a plain value from SWF 9 on.
    MarkNativeKind(Call);
    if (Call.E().Version >= 9)
        PutProperty(Call.E(), *self, "contentType", TValue::MakeString("application/x-amf"), 0);
    else
        PutProperty(Call.E(), *self, "contentType", TValue(), kPropDontEnum);
    SetConnected(Call, false);
    // A connection made by new keeps the prototype it was made with, whatever a script sets; an
    // object of a subclass that this constructor sets up keeps its own.
    TAVMProperty* proto = self->Members.Find("__proto__");
    const TAVMProperty* prototype = Call.Function ? Call.Function->Members.Find("prototype") : nullptr;
    if (proto && prototype && proto->Value.Obj && proto->Value.Obj == prototype->Value.Obj) proto->Flags |= kPropFixed;
    return TValue();
}

// What a connection is connected to: nothing, null (local streams), or a remoting address (an
// http URL), which holds no connection open and so reports nothing as it connects.
struct TNetConnection : TAVMHostData {
    enum TKind : uint8_t { None, Local, Remoting } Kind = None;
};

// The connection state of this, made on first use; none when this is no object.
TNetConnection* ConnectionOf(TAVMCall& Call) {
    TAVMObject* self = Call.ThisObject();
    if (!self) return nullptr;
    if (!dynamic_cast<TNetConnection*>(self->Host.get())) self->Host = std::make_shared<TNetConnection>();
    return static_cast<TNetConnection*>(self->Host.get());
}

// close(): a connection to null reports Connect.Closed; a remoting one reports it and then calls
// onStatus with no information; an unconnected one reports nothing.
void CloseConnection(TAVMCall& Call) {
    TNetConnection* connection = ConnectionOf(Call);
    if (!connection) return;
    const TNetConnection::TKind was = std::exchange(connection->Kind, TNetConnection::None);
    SetConnected(Call, false);
    if (was == TNetConnection::None) return;
    Status(Call.I, Call.This, "NetConnection.Connect.Closed");
    if (was == TNetConnection::Remoting) Call.I.CallMethod(Call.This, "onStatus", {});
}

// connect(target): null (undefined too from SWF 7) is the connection for local streams. An http
// address is a remoting one for a movie allowed on the network (its sandbox is localWithNetwork
// or remote): no server is contacted until a call, so it succeeds without a word. Any
// other address fails. Connecting again closes what was connected first.
// The target's text is kept as uri. No target at all does nothing; an empty address fails
// without a word.
TValue ConnectionConnect(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue();
    CloseConnection(Call);
    const TValue target = Call.Arg(0);
    // Undefined stands for null from SWF 7 on, where it is a value of its own.
    const bool local = target.Kind == TValue::Null || (target.Kind == TValue::Undefined && Call.E().Version >= 7);
    const std::string uri = Call.I.ToString(target);
    if (TAVMObject* self = Call.ThisObject()) PutProperty(Call.E(), *self, "uri", TValue::MakeString(uri), kPropReadOnly);
    const std::string address = LowerCase(uri);
    const std::string movie = LowerCase(Call.E().MovieURL);
    const bool network = Call.E().UseNetwork || movie.rfind("http:", 0) == 0 || movie.rfind("https:", 0) == 0;
    if (!local && network && target.Kind == TValue::String &&
        (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0)) {
        if (TNetConnection* connection = ConnectionOf(Call)) connection->Kind = TNetConnection::Remoting;
        return TValue::MakeBool(true);
    }
    if (TNetConnection* connection = ConnectionOf(Call)) connection->Kind = local ? TNetConnection::Local : TNetConnection::None;
    SetConnected(Call, local);
    // An empty address is no address: nothing to report on.
    if (target.Kind == TValue::String && target.Str.empty()) return TValue::MakeBool(false);
    Status(Call.I, Call.This, local ? "NetConnection.Connect.Success" : "NetConnection.Connect.Failed",
           local ? "status" : "error");
    return TValue::MakeBool(local);
}

TValue ConnectionClose(TAVMCall& Call) {
    CloseConnection(Call);
    return TValue();
}

// call(method, responder, args...) and addHeader(name, mustUnderstand, value) speak to a server,
// which a local connection has none of: nothing happens.
TValue ConnectionNothing(TAVMCall&) { return TValue(); }

template <double TStreamMembers::*Member>
TValue StreamNumber(TAVMCall& Call) {
    const TNetStream* s = StreamOf(Call.This);
    return s ? TValue::MakeNumber(s->Members.*Member) : TValue();
}
// What a local stream has no use for reads as 0.
TValue StreamZero(TAVMCall& Call) { return StreamOf(Call.This) ? TValue::MakeNumber(0) : TValue(); }

// new NetStream(connection) makes a stream only on a connection connected to null: then the
// class's prototype (the one new used) gets the stream's members, read-only accessors, if it
// lacks them. On anything else the object stays a plain one: no members, its methods do nothing.
TValue StreamConstructor(TAVMCall& Call) {
    if (!Call.Constructing || !Call.ThisObject()) return TValue();
    const TValue connection = Call.Arg(0);
    const auto* host = connection.Kind == TValue::Object && connection.Obj
                           ? dynamic_cast<const TNetConnection*>(connection.Obj->Host.get())
                           : nullptr;
    if (!host || host->Kind != TNetConnection::Local) return TValue();
    Call.ThisObject()->Host = std::make_shared<TNetStream>();
    const TAVMProperty* prototype = Call.Function ? Call.Function->Members.Find("prototype") : nullptr;
    if (!prototype || prototype->Value.Kind != TValue::Object || !prototype->Value.Obj) return TValue();
    TAVMObject& proto = *prototype->Value.Obj;
    struct TMember {
        const char* Name;
        TAVMNative Getter;
    };
    static const TMember kMembers[] = {{"currentFps", StreamZero},
                                       {"bufferLength", StreamNumber<&TStreamMembers::BufferLength>},
                                       {"bufferTime", StreamNumber<&TStreamMembers::BufferTime>},
                                       {"liveDelay", StreamZero},
                                       {"time", StreamNumber<&TStreamMembers::Time>},
                                       {"bytesLoaded", StreamNumber<&TStreamMembers::BytesLoaded>},
                                       {"bytesTotal", StreamNumber<&TStreamMembers::BytesTotal>}};
    for (const TMember& member : kMembers)
        if (!proto.Members.Find(Call.E().Key(member.Name)))
            DefineAccessor(Call.E(), proto, member.Name, member.Getter, nullptr);
    return TValue();
}

TValue StreamPlay(TAVMCall& Call) {
    TNetStream* s = StreamOf(Call.This);
    if (!s || Call.Args.empty()) return TValue();
    TSWFPlayerEngine& E = Call.E();
    Close(E, *s);
    s->Url = Call.String(0);
    if (s->Url.empty()) s->Url = " ";   // a name that no file has
    if (E.Intervals.size() >= 10000 || E.NextIntervalId == std::numeric_limits<int32_t>::max()) return TValue();
    TPlayerInterval timer;
    timer.Function = ObjectValue(E.NewNative(StreamStep));
    timer.Args = {Call.This};
    timer.EachTick = true;
    timer.Due = E.MovieTime();
    s->Timer = E.NextIntervalId++;
    E.Intervals[s->Timer] = std::move(timer);
    return TValue();
}

TValue StreamPause(TAVMCall& Call) {
    TNetStream* s = StreamOf(Call.This);
    if (!s || !s->Opened || s->Ended) return TValue();
    TSWFPlayerEngine& E = Call.E();
    const bool pause = Call.Args.empty() ? !s->Paused : Call.I.ToBool(Call.Arg(0));
    if (pause == s->Paused) return TValue();
    if (pause) {
        s->PausedAt = StreamTime(E, *s);
        s->Paused = true;
        StopAudio(E, *s);
    } else {
        s->Started = E.MovieTime() - s->PausedAt * 1000;
        s->Paused = false;
        UpdateAudio(E, *s);
    }
    // Pausing reports no status to a script of this generation.
    return TValue();
}

// seek(seconds): to the last key frame at or before it. A time past the end of the file moves
// nothing and reports Seek.InvalidTime (an error), with the last time it can seek to as details.
TValue StreamSeek(TAVMCall& Call) {
    TNetStream* s = StreamOf(Call.This);
    if (!s || !s->Opened) return TValue();
    TSWFPlayerEngine& E = Call.E();
    double to = Call.Number(0);
    if (std::isfinite(to) && to > s->Duration) {
        const TValue info = Info(E, "NetStream.Seek.InvalidTime", "error");
        PutProperty(E, *info.Obj, "details", TValue::MakeNumber(s->Duration), 0);
        Call.I.CallMethod(Call.This, "onStatus", {info});
        return TValue();
    }
    to = std::isfinite(to) ? std::max(to, 0.0) : 0;
    double key = 0;
    for (double frame : s->KeyFrames)
        if (frame <= to) key = std::max(key, frame);
    s->Ended = false;
    if (s->Paused) s->PausedAt = key;
    else s->Started = E.MovieTime() - key * 1000;
    StopAudio(E, *s);
    UpdateAudio(E, *s);
    s->Members.Time = key;
    Status(Call.I, Call.This, "NetStream.Seek.Notify");
    return TValue();
}

TValue StreamClose(TAVMCall& Call) {
    if (TNetStream* s = StreamOf(Call.This)) Close(Call.E(), *s);
    return TValue();
}

TValue StreamSetBufferTime(TAVMCall& Call) {
    const double seconds = Call.Number(0);
    if (TNetStream* s = StreamOf(Call.This)) s->Members.BufferTime = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
    return TValue();
}

TVideoHost* VideoOf(const TValue& Value) {
    return Value.Kind == TValue::Object && Value.Obj ? dynamic_cast<TVideoHost*>(Value.Obj->Host.get()) : nullptr;
}

// The picture of the stream attached to a video at the stream's time, with the frame's index.
const std::vector<uint32_t>* StreamPicture(TSWFPlayerEngine& E, const TVideoHost& V, int& Width, int& Height,
                                           int32_t& Index) {
    TNetStream* s = StreamOf(V.Stream);
    if (!s || !s->Opened || !s->Video) return nullptr;
    return s->Video->PictureAt(StreamTime(E, *s) * 1000, Width, Height, Index);
}

// attachVideo(stream): the stream's pictures show in the video; anything else (null) detaches it.
TValue VideoAttach(TAVMCall& Call) {
    TVideoHost* v = VideoOf(Call.This);
    if (!v) return TValue();
    v->Stream = StreamOf(Call.Arg(0)) ? Call.Arg(0) : TValue();
    v->Cleared = false;
    return TValue();
}

// clear(): the picture shown goes, until the stream moves to another frame.
TValue VideoClear(TAVMCall& Call) {
    TVideoHost* v = VideoOf(Call.This);
    if (!v) return TValue();
    int width = 0, height = 0;
    int32_t index = -1;
    StreamPicture(Call.E(), *v, width, height, index);
    v->Cleared = true;
    v->ClearedFrame = index;
    return TValue();
}

// width and height: the decoded size of the attached stream's picture, 0 while there is none.
template <bool Height>
TValue VideoSize(TAVMCall& Call) {
    TVideoHost* v = VideoOf(Call.This);
    if (!v) return TValue::MakeNumber(0);
    int width = 0, height = 0;
    int32_t index = -1;
    StreamPicture(Call.E(), *v, width, height, index);
    return TValue::MakeNumber(Height ? height : width);
}

TValue VideoGetSmoothing(TAVMCall& Call) {
    TVideoHost* v = VideoOf(Call.This);
    return v ? TValue::MakeBool(v->Smoothing) : TValue();
}

TValue VideoSetSmoothing(TAVMCall& Call) {
    if (TVideoHost* v = VideoOf(Call.This)) v->Smoothing = Call.I.ToBool(Call.Arg(0));
    return TValue();
}

TValue VideoGetDeblocking(TAVMCall& Call) {
    TVideoHost* v = VideoOf(Call.This);
    return v ? TValue::MakeNumber(v->Deblocking) : TValue();
}

// deblocking is kept for scripts to read back: the decoder's own filtering is what shows.
TValue VideoSetDeblocking(TAVMCall& Call) {
    const double value = Call.Number(0);
    if (TVideoHost* v = VideoOf(Call.This)) v->Deblocking = std::isfinite(value) ? value : 0;
    return TValue();
}

// The path of the placed object of serial Serial on the timeline at Path and the clips on it, or "".
std::string PathOfSerial(const TTimelineState& Timeline, const std::string& Path, uint32_t Serial, int Depth = 0) {
    for (const auto& [depth, object] : Timeline.DisplayList) {
        if (object.Serial == Serial) return object.Name.empty() ? "" : ChildPath(Path, object.Name);
        if (object.Sprite && !object.Name.empty() && Depth < 64)
            if (std::string found = PathOfSerial(*object.Sprite, ChildPath(Path, object.Name), Serial, Depth + 1); !found.empty())
                return found;
    }
    return "";
}

// The display properties of a placed video, as a clip has them: its place, scale, size, turn,
// visibility, opacity and name. A video no longer on stage gives undefined and takes nothing.
template <int Index>
TValue VideoGetProperty(TAVMCall& Call) {
    TVideoHost* v = VideoOf(Call.This);
    const std::string path = v ? PathOfSerial(Call.E().Root, "/", v->Serial) : "";
    return path.empty() ? TValue() : Call.I.GetProperty(path, Index);
}

template <int Index>
TValue VideoSetProperty(TAVMCall& Call) {
    TVideoHost* v = VideoOf(Call.This);
    const std::string path = v ? PathOfSerial(Call.E().Root, "/", v->Serial) : "";
    if (!path.empty()) Call.I.SetProperty(path, Index, Call.Arg(0));
    return TValue();
}

void PutAccessor(TSWFPlayerEngine& E, TAVMObject& Proto, const char* Name, TAVMNative Get, TAVMNative Set) {
    DefineAccessor(E, Proto, Name, Get, Set);
}

// Video.prototype gets the properties of videos with the first video a script reaches (the
// original makes them with its first video); until then it has only its methods.
void DefineVideoProperties(TSWFPlayerEngine& E) {
    if (E.VideoProto->Members.Find(E.Key("smoothing"))) return;
    PutAccessor(E, *E.VideoProto, "width", VideoSize<false>, nullptr);
    PutAccessor(E, *E.VideoProto, "height", VideoSize<true>, nullptr);
    PutAccessor(E, *E.VideoProto, "smoothing", VideoGetSmoothing, VideoSetSmoothing);
    PutAccessor(E, *E.VideoProto, "deblocking", VideoGetDeblocking, VideoSetDeblocking);
}

// The display properties of a placed video, as a clip has them: no property of the video's nor of
// Video.prototype, but found on the video before its prototype is.
std::shared_ptr<TAVMObject> VideoDisplayMembers(TSWFPlayerEngine& E) {
    auto display = E.NewObject(nullptr);
    PutAccessor(E, *display, "_x", VideoGetProperty<0>, VideoSetProperty<0>);
    PutAccessor(E, *display, "_y", VideoGetProperty<1>, VideoSetProperty<1>);
    PutAccessor(E, *display, "_xscale", VideoGetProperty<2>, VideoSetProperty<2>);
    PutAccessor(E, *display, "_yscale", VideoGetProperty<3>, VideoSetProperty<3>);
    PutAccessor(E, *display, "_alpha", VideoGetProperty<6>, VideoSetProperty<6>);
    PutAccessor(E, *display, "_visible", VideoGetProperty<7>, VideoSetProperty<7>);
    PutAccessor(E, *display, "_width", VideoGetProperty<8>, VideoSetProperty<8>);
    PutAccessor(E, *display, "_height", VideoGetProperty<9>, VideoSetProperty<9>);
    PutAccessor(E, *display, "_rotation", VideoGetProperty<10>, VideoSetProperty<10>);
    PutAccessor(E, *display, "_target", VideoGetProperty<11>, nullptr);
    PutAccessor(E, *display, "_name", VideoGetProperty<13>, VideoSetProperty<13>);
    return display;
}

// Scripts cannot make videos: new Video() gives an object that shows nothing.
TValue VideoConstructor(TAVMCall& Call) { return Call.Constructing ? Call.This : TValue(); }

}  // namespace

TAVMValue TSWFPlayerEngine::VideoObjectOf(const TDisplayObject& Object) {
    auto character = Dictionary.find(Object.CharacterId);
    auto* define = character == Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineVideoStream*>(character->second);
    if (!define) return TValue();
    std::shared_ptr<TAVMObject>& video = VideoObjects[Object.Serial];
    if (!video) {
        GlobalObject();
        DefineVideoProperties(*this);
        video = NewObject(VideoProto);
        auto host = std::make_shared<TVideoHost>();
        host->Serial = Object.Serial;
        host->Smoothing = define->VideoFlagsSmoothing;
        host->Deblocking = define->VideoFlagsDeblocking;
        host->Display = VideoDisplayMembers(*this);
        video->Host = std::move(host);
    }
    return ObjectValue(video);
}

const std::vector<uint32_t>* TSWFPlayerEngine::AttachedVideoPicture(uint32_t Serial, int& Width, int& Height,
                                                                    bool& Smooth, bool& Attached) {
    Attached = false;
    auto found = VideoObjects.find(Serial);
    TVideoHost* v = found == VideoObjects.end() ? nullptr : VideoOf(ObjectValue(found->second));
    if (!v) return nullptr;
    Smooth = v->Smoothing;
    if (!v->Stream.Obj && !v->Cleared) return nullptr;   // its own frames show
    Attached = true;
    int32_t index = -1;
    const std::vector<uint32_t>* pixels = StreamPicture(*this, *v, Width, Height, index);
    if (v->Cleared && index == v->ClearedFrame) return nullptr;
    v->Cleared = false;
    return pixels;
}

namespace {

// What a connection to a media server would tell or do: there is none here.
TValue NetNothing(TAVMCall&) { return TValue(); }

// NetConnection.prototype and NetStream.prototype in the order the original makes them. Settings
// of a server connection read undefined and keep nothing.
constexpr uint16_t kNetMember = kPropDontEnum | kPropDontDelete;
constexpr TAVMDecl kConnectionDecls[] = {
    DeclText("proxyType", "none", kNetMember),
    DeclAccessor("connectedProxyType", NetNothing, NetNothing, kNetMember),
    DeclAccessor("usingTLS", NetNothing, NetNothing, kNetMember),
    DeclAccessor("protocol", NetNothing, NetNothing, kNetMember),
    DeclMethod("connect", ConnectionConnect, kNetMember),
    DeclMethod("close", ConnectionClose, kNetMember),
    DeclMethod("call", ConnectionNothing, kNetMember),
    DeclMethod("addHeader", ConnectionNothing, kNetMember),
    DeclAccessor("nearNonce", NetNothing, NetNothing, kNetMember),
    DeclAccessor("farNonce", NetNothing, NetNothing, kNetMember)};
constexpr TAVMDecl kStreamDecls[] = {
    DeclMethod("publish", NetNothing, kNetMember),
    DeclMethod("play", StreamPlay, kNetMember),
    DeclMethod("play2", NetNothing, kNetMember),
    DeclMethod("receiveAudio", NetNothing, kNetMember),
    DeclMethod("receiveVideo", NetNothing, kNetMember),
    DeclMethod("pause", StreamPause, kNetMember),
    DeclMethod("seek", StreamSeek, kNetMember),
    DeclMethod("onPeerConnect", NetNothing, kNetMember),
    DeclMethod("close", StreamClose, kNetMember),
    DeclMethod("attachAudio", NetNothing, kNetMember),
    DeclMethod("attachVideo", NetNothing, kNetMember),
    DeclMethod("send", NetNothing, kNetMember),
    DeclMethod("setBufferTime", StreamSetBufferTime, kNetMember),
    DeclMethod("getInfo", NetNothing, kNetMember),
    DeclAccessor("checkPolicyFile", NetNothing, NetNothing, kNetMember),
    DeclAccessor("maxPauseBufferTime", NetNothing, NetNothing, kNetMember),
    DeclAccessor("backBufferTime", NetNothing, NetNothing, kNetMember)};

}  // namespace

void DefineNetStreamClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto connectionProto = E.NewObject();
    DefineClass(E, Global, "NetConnection", ConnectionConstructor, connectionProto);
    DefineDecls(E, *connectionProto, kConnectionDecls);
    auto streamProto = E.NewObject();
    DefineClass(E, Global, "NetStream", StreamConstructor, streamProto);
    DefineDecls(E, *streamProto, kStreamDecls);
    E.VideoProto = E.NewObject();
    DefineClass(E, Global, "Video", VideoConstructor, E.VideoProto);
    DefineMethods(E, *E.VideoProto, {{"attachVideo", VideoAttach}, {"clear", VideoClear}}, kPropDontEnum | kPropDontDelete);
}
