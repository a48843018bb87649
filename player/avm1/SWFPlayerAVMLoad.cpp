// Loading from the movie's folder: the loads scripts start, which complete on later frames as a
// download does (so that a movie captured frame by frame sees the same order every time),
// loadVariables into clips, and the classes LoadVars, MovieClipLoader, FileReference and
// FileReferenceList.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "graphics/JPEG.h"
#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/avm1/SWFPlayerAVMStrings.h"
#include "player/media/SWFPlayerLoadFormats.h"
#include "player/media/SWFPlayerLoadImage.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsClipActions.h"

namespace {

using TValue = TAVMValue;

// A name and value decoded and set as a member costs a few actions: the texts made and the
// member looked up and set.
constexpr uint64_t kActionsPerVariableSet = 4;

// A member of this.
TValue MemberOf(TAVMCall& Call, const std::string& Name) { return Call.I.GetMember(Call.This, Name); }

// --- LoadVars

TValue LoadVarsConstructor(TAVMCall& Call) {
    MarkNativeKind(Call);
    return Call.Constructing ? Call.This : TValue();
}

// Whether a value equals undefined: undefined or null.
bool IsNothing(const TValue& Value) { return Value.Kind == TValue::Undefined || Value.Kind == TValue::Null; }

// load(url) and sendAndLoad(url, target): the target object loads the file; false without a URL
// (undefined or null).
TValue StartObjectLoad(TAVMCall& Call, const TValue& Target, const TValue& Url) {
    if (IsNothing(Url) || Target.Kind != TValue::Object || !Target.Obj) return TValue::MakeBool(false);
    TSWFPlayerEngine& E = Call.E();
    PutProperty(E, *Target.Obj, "_bytesLoaded", TValue::MakeNumber(0));
    PutProperty(E, *Target.Obj, "_bytesTotal", TValue());
    // Set as a script sets it: a document's loaded is its class's accessor, not a member of its own.
    Call.I.SetMember(Target, "loaded", TValue::MakeBool(false));
    // From SWF 8 an object loads one file at a time: a new load replaces the one still under way,
    // whose data never comes. Earlier movies hear every load they asked for.
    if (E.Version >= 8)
        std::erase_if(E.Loads, [&](const TPlayerLoad& Load) {
            return Load.Kind == TPlayerLoad::ScriptObject && Load.Object.Obj == Target.Obj;
        });
    TPlayerLoad load;
    load.Kind = TPlayerLoad::ScriptObject;
    load.Object = Target;
    load.Url = Call.I.ToString(Url);
    StartLoad(E, std::move(load));
    return TValue::MakeBool(true);
}

TValue LoadVarsLoad(TAVMCall& Call) { return StartObjectLoad(Call, Call.This, Call.Arg(0)); }

TValue LoadVarsSendAndLoad(TAVMCall& Call) {
    // What would be sent is not observable: the target loads the answer, here the file itself.
    return StartObjectLoad(Call, Call.Arg(1), Call.Arg(0));
}

// send opens the URL in a browser window in the original: nothing a script can see.
TValue LoadVarsSend(TAVMCall& Call) { return TValue::MakeBool(!Call.Args.empty()); }

// Each name and value decoded and set is charged to the script, as the text passed over: once
// the budget is spent the rest are not set, and the script stops.
TValue LoadVarsDecode(TAVMCall& Call) {
    if (!Call.ThisObject()) return TValue();
    if (Call.Args.empty()) return TValue::MakeBool(false);
    const std::string text = Call.String(0);
    Call.E().ChargeWork(text.size() / kWorkPerAction.BytesScanned);
    for (auto& [name, value] : DecodeURLVariables(text)) {
        if (Call.E().ActionBudget == 0) break;
        Call.E().ChargeWork(kActionsPerVariableSet);
        Call.I.SetMember(Call.This, name, TValue::MakeString(std::move(value)));
    }
    return TValue();
}

bool IsFunction(const TValue& Value) { return Value.Kind == TValue::Object && Value.Obj && Value.Obj->IsFunction(); }

// A value's text as the pairs show it: an object's through its toString method alone (valueOf is
// never asked), its type when it has none.
std::string PairText(TAVMCall& Call, const TValue& Value) {
    if (Value.Kind != TValue::Object || !Value.Obj) return Call.I.ToString(Value);
    const TValue method = Call.I.GetMember(Value, "toString");
    if (IsFunction(method)) return Call.I.ToString(Call.I.CallFunction(method, Value, {}));
    return Value.Obj->IsFunction() ? "[type Function]" : "[type Object]";
}

// name=value pairs of the object's enumerable members, each escaped by the escape function that
// _global holds then (a script may have replaced it), joined by '&'.
TValue LoadVarsToString(TAVMCall& Call) {
    const avmlib::TAVMOptions options{Call.E().Version};
    const TValue escape = Call.I.GetMember(ObjectValue(Call.E().GlobalObject()), "escape");
    const auto escaped = [&](const std::string& Text) {
        if (!IsFunction(escape)) return avmlib::Escape(Text, options);
        return Call.I.ToString(Call.I.CallFunction(escape, TValue(), {TValue::MakeString(Text)}));
    };
    std::string text;
    for (const std::string& name : Call.I.EnumerableNames(Call.This)) {
        if (!text.empty()) text += '&';
        text += escaped(name) + "=" + escaped(PairText(Call, Call.I.GetMember(Call.This, name)));
    }
    return TValue::MakeString(text);
}

// The default onData: no text (a value equal to undefined) is a failed load; text is decoded into
// the object, which is then loaded.
TValue LoadVarsOnData(TAVMCall& Call) {
    const TValue source = Call.Arg(0);
    if (IsNothing(source)) {
        Call.I.CallMethod(Call.This, "onLoad", {TValue::MakeBool(false)});
        return TValue();
    }
    Call.I.CallMethod(Call.This, "decode", {source});
    if (Call.ThisObject()) PutProperty(Call.E(), *Call.ThisObject(), "loaded", TValue::MakeBool(true), 0);
    Call.I.CallMethod(Call.This, "onLoad", {TValue::MakeBool(true)});
    return TValue();
}

TValue LoadVarsOnLoad(TAVMCall&) { return TValue(); }
TValue BytesLoaded(TAVMCall& Call) { return MemberOf(Call, "_bytesLoaded"); }
TValue BytesTotal(TAVMCall& Call) { return MemberOf(Call, "_bytesTotal"); }

TValue LoadVarsAddRequestHeader(TAVMCall&) { return TValue(); }

// --- MovieClipLoader

// The clip a loader's target names: a clip, a target path, or a level by its number; "" for none.
std::string TargetPathOf(TAVMCall& Call, const TValue& Target) {
    if (Target.Kind == TValue::Clip) return Target.Str;
    if (Target.Kind == TValue::Number) {
        const double level = std::trunc(Target.Num);
        return level >= 0 && level < 1 << 20 ? LevelPath(int32_t(level)) : "";
    }
    if (Target.Kind != TValue::String) return "";
    if (const int32_t level = LevelNumber(Target.Str); level >= 0) return LevelPath(level);
    return Call.I.ResolvePath(Call.I.ThisPath, Target.Str);
}

TValue ListenersOf(TAVMCall& Call) { return Call.I.GetMember(Call.This, "_listeners"); }

TValue LoaderConstructor(TAVMCall& Call) {
    if (!Call.Constructing || !Call.ThisObject()) return TValue();
    // The loader hears its own events, as an object AsBroadcaster initialised does. Its list is
    // its own but kept outside its listed properties: for..in never shows it, nor does it keep
    // the prototype's _listeners from being listed. The class came with SWF 7: an older movie's
    // loader has no list of its own, and uses its prototype's.
    if (Call.E().Version >= 7)
        PutProperty(Call.E(), *Call.ThisObject(), "_listeners", NewArray(Call.E(), {Call.This}), kPropDontEnum | kPropHidden);
    MarkNativeKind(Call);
    return Call.This;
}

TValue LoaderAddListener(TAVMCall& Call) {
    const TValue listeners = ListenersOf(Call);
    if (!listeners.Obj || !listeners.Obj->IsArray) return TValue::MakeBool(false);
    std::vector<TValue>& items = listeners.Obj->Elements;
    std::erase_if(items, [&](const TValue& Item) { return TAVMInterpreter::StrictEquals(Item, Call.Arg(0)); });
    items.push_back(Call.Arg(0));
    return TValue::MakeBool(true);
}

TValue LoaderRemoveListener(TAVMCall& Call) {
    const TValue listeners = ListenersOf(Call);
    if (!listeners.Obj || !listeners.Obj->IsArray) return TValue::MakeBool(false);
    const size_t before = listeners.Obj->Elements.size();
    std::erase_if(listeners.Obj->Elements,
                  [&](const TValue& Item) { return TAVMInterpreter::StrictEquals(Item, Call.Arg(0)); });
    return TValue::MakeBool(listeners.Obj->Elements.size() != before);
}

// loadClip(url, target): loads only a URL given as text (a number, boolean, null or object loads
// nothing), into a clip or level that is there, and answers whether it started the load.
TValue LoaderLoadClip(TAVMCall& Call) {
    if (Call.Arg(0).Kind != TValue::String) return TValue::MakeBool(false);
    const std::string path = TargetPathOf(Call, Call.Arg(1));
    // A level above 0 need not be there yet: the load makes it.
    const bool level = Call.E().LevelRootOf(path) == path;
    if (Call.Args.size() < 2 || path.empty() || (!level && !Call.E().FindTimeline(path))) return TValue::MakeBool(false);
    TPlayerLoad load;
    load.Kind = TPlayerLoad::ClipLoader;
    load.Object = Call.This;
    load.Url = Call.String(0);
    load.Path = path;
    load.TargetNamed = Call.Arg(1).Kind == TValue::String;
    StartLoad(Call.E(), std::move(load));
    return TValue::MakeBool(true);
}

TValue LoaderUnloadClip(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue();   // no target at all: no answer
    const std::string path = TargetPathOf(Call, Call.Arg(0));
    if (path.empty() || !Call.E().FindTimeline(path)) return TValue::MakeBool(false);
    UnloadClipContent(Call.E(), path);
    return TValue::MakeBool(true);
}

// getProgress(target): the bytes of the movie a clip, target path or level holds (undefined when
// there is none there), in an object of no class (no prototype, only the two counts); undefined
// for any other value.
TValue LoaderGetProgress(TAVMCall& Call) {
    const TValue target = Call.Arg(0);
    if (target.Kind != TValue::Clip && target.Kind != TValue::String && target.Kind != TValue::Number) return TValue();
    const std::string path = TargetPathOf(Call, target);
    auto progress = Call.E().NewObject(std::shared_ptr<TAVMObject>());
    TValue loaded, total;
    if (!path.empty() && Call.E().FindTimeline(path)) {
        loaded = total = TValue::MakeNumber(double(Call.E().ClipBytes(path)));
    }
    PutProperty(Call.E(), *progress, "bytesLoaded", loaded, 0);
    PutProperty(Call.E(), *progress, "bytesTotal", total, 0);
    return ObjectValue(progress);
}

// Calls Method of every listener of Loader with Args.
void Broadcast(TSWFPlayerEngine& E, const TValue& Loader, const char* Method, std::vector<TValue> Args) {
    Args.insert(Args.begin(), TValue::MakeString(Method));
    E.CallMethodOf(Loader, "broadcastMessage", Args);
}

// How loaded text is read. A movie of SWF 5 or before holds text of its code page, and reads
// loaded text in the same one; a later movie reads it as Unicode, or as text of the system's code
// page while System.useCodepage is true.
enum class TLoadedText { MovieCodePage, SystemCodePage, Unicode };

TLoadedText LoadedTextKind(TSWFPlayerEngine& E, uint8_t Version) {
    if (Version <= 5) return TLoadedText::MovieCodePage;
    TAVMInterpreter interpreter(E, "/");
    const TAVMProperty* system = E.GlobalObject()->Members.Find(E.Key("System"));
    const bool codePage = system && system->Value.Kind == TValue::Object &&
                          interpreter.ToBool(interpreter.GetMember(system->Value, "useCodepage"));
    return codePage ? TLoadedText::SystemCodePage : TLoadedText::Unicode;
}

// The system's code page is UTF-8 here (CP_ACP of the platform layer). A file marked by a byte
// order mark is Unicode whatever the setting. Text that is not UTF-8 was written in another
// system's code page, which its bytes tell (avmlib::ForeignCodePageOf: Shift-JIS or Windows-1252),
// rather than losing every byte that UTF-8 cannot read. Texts are the parts of one file: one of
// them that is not UTF-8 makes them all read in the page the whole file shows.
TLoadedText SystemCodePageKind(std::string_view Bytes) {
    return HasByteOrderMark(Bytes) ? TLoadedText::Unicode : TLoadedText::SystemCodePage;
}

bool AllUtf8(const std::vector<std::pair<std::string, std::string>>& Pairs) {
    return std::all_of(Pairs.begin(), Pairs.end(),
                       [](const auto& Pair) { return avmlib::IsUtf8(Pair.first) && avmlib::IsUtf8(Pair.second); });
}

// Loaded text in the code page as the movie of Version holds it: UTF-8 from SWF 6, the bytes of
// that UTF-8 in a SWF 5 or earlier movie, whose texts are bytes.
std::string CodePageText(std::string_view Bytes, uint8_t Version) {
    std::string text = avmlib::CodePageToUtf8(Bytes);
    return Version <= 5 ? avmlib::ByteText(text) : text;
}

// Completes a load of a LoadVars or XML object: its onData with the text, or undefined when the
// file cannot be had or holds nothing (a response without a body is no data).
void CompleteObjectLoad(TSWFPlayerEngine& E, const TPlayerLoad& Load) {
    std::string bytes;
    if (!Load.Object.Obj) return;
    // Every request made hears its HTTP status first: 0, as no server answers for a file or for
    // an address this player does not reach. One the sandbox refuses (a file outside the movie's
    // folder) is never made and hears nothing.
    std::string path;
    const std::string url = LowerCase(Load.Url);
    if (ResolveMovieFile(E.BaseFolder, Load.Url, path) || url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0)
        E.CallMethodOf(Load.Object, "onHTTPStatus", {TValue::MakeNumber(0)});
    if (!ReadMovieFolderFile(E, Load.Url, bytes) || bytes.empty()) {
        E.CallMethodOf(Load.Object, "onData", {TValue()});
        return;
    }
    const size_t size = bytes.size();
    TLoadedText kind = LoadedTextKind(E, E.MovieVersion);
    if (kind == TLoadedText::SystemCodePage) kind = SystemCodePageKind(bytes);
    if (kind == TLoadedText::Unicode) bytes = LoadedTextToUtf8(bytes);
    else if (kind == TLoadedText::MovieCodePage) bytes = CodePageText(bytes, E.MovieVersion);
    else if (!avmlib::IsUtf8(bytes)) bytes = avmlib::ForeignCodePageToUtf8(bytes, avmlib::ForeignCodePageOf(bytes));
    PutProperty(E, *Load.Object.Obj, "_bytesLoaded", TValue::MakeNumber(double(size)));
    PutProperty(E, *Load.Object.Obj, "_bytesTotal", TValue::MakeNumber(double(size)));
    E.CallMethodOf(Load.Object, "onData", {TValue::MakeString(std::move(bytes))});
}

void CompleteVariablesLoad(TSWFPlayerEngine& E, const TPlayerLoad& Load) {
    std::string bytes;
    // The target is a clip, or a text field, whose object takes the variables.
    const TDisplayObject* object = E.FindDisplayObject(Load.Path);
    const bool field = object && object->TextField && !object->Sprite;
    if ((!field && !E.FindTimeline(Load.Path)) || !ReadMovieFolderFile(E, Load.Url, bytes)) return;
    TAVMInterpreter interpreter(E, Load.Path);
    const TValue clip = TValue::MakeClip(Load.Path);
    // The names and values are the file's bytes after their escapes are undone: code-page text
    // as the rules above say, else Unicode text, whose escaped bytes are read as unescape reads
    // them.
    const uint8_t version = E.VersionAt(Load.Path);
    TLoadedText kind = LoadedTextKind(E, version);
    if (kind == TLoadedText::SystemCodePage) kind = SystemCodePageKind(bytes);
    if (kind == TLoadedText::Unicode) bytes = LoadedTextToUtf8(bytes);
    std::vector<std::pair<std::string, std::string>> pairs = DecodeURLVariables(bytes);
    std::optional<avmlib::TForeignCodePage> foreign;
    if (kind == TLoadedText::SystemCodePage && !AllUtf8(pairs)) {
        std::string texts;
        for (const auto& [name, value] : pairs) texts += name + '\n' + value + '\n';
        foreign = avmlib::ForeignCodePageOf(texts);
    }
    const auto decode = [&](const std::string& Text) {
        if (kind == TLoadedText::Unicode) return avmlib::FromUnits(avmlib::ToUnits(Text, avmlib::TAVMOptions{version}));
        if (kind == TLoadedText::MovieCodePage) return CodePageText(Text, version);
        return foreign ? avmlib::ForeignCodePageToUtf8(Text, *foreign) : Text;
    };
    for (auto& [name, value] : pairs) {
        name = decode(name);
        value = decode(value);
        interpreter.SetMember(clip, name, TValue::MakeString(std::move(value)));
    }
    // The clip's data event: its onClipEvent(data) handlers, then its onData method.
    if (field) return;
    if ((object = E.FindDisplayObject(Load.Path))) E.QueueClipHandlers(Load.Path, *object, ceData);
    else E.CallMethodOf(clip, "onData", {});
}

// --- FileReference and FileReferenceList
//
// The player has no one to answer a file dialog. browse and download open one (true) when their
// arguments are right and no dialog is open; it is answered as a load completes, as cancelled:
// the object's listeners hear onCancel, no file is ever chosen, and upload has no file to send.
// (A dialog left open for good would make every later browse fail, and a movie waiting for its
// answer would wait for ever.)

// What a file reference tells of its file: no file is ever chosen, so nothing.
TValue FileReferenceNoFile(TAVMCall&) { return TValue(); }

// A list's object has its fileList and its listeners and is of no built-in kind (until files are
// chosen its fileList is an empty object of no class, which a text shows as undefined); a file's
// object has the file's details, the data it posts and its listeners, and is of a kind of its
// own. All of them are listed by for..in.
// Both constructors, called as functions too, give this the members of a new object (the object
// holding the name they were called by: a caller's locals, a clip).
TValue FileReferenceListConstructor(TAVMCall& Call) {
    if (!Call.ThisObject()) return TValue();
    PutProperty(Call.E(), *Call.ThisObject(), "fileList", ObjectValue(Call.E().NewObject(nullptr)), 0);
    PutProperty(Call.E(), *Call.ThisObject(), "_listeners", NewArray(Call.E()), 0);
    return Call.Constructing ? Call.This : TValue();
}

TValue FileReferenceConstructor(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    if (!object) return TValue();
    for (const char* name : {"name", "type", "size", "modificationDate", "creationDate", "creator"})
        DefineAccessor(Call.E(), *object, name, FileReferenceNoFile, nullptr, 0);
    PutProperty(Call.E(), *object, "postData", TValue(), 0);
    PutProperty(Call.E(), *object, "_listeners", NewArray(Call.E()), 0);
    if (Call.Constructing) MarkNativeKind(Call);
    // new gives the object made; a subclass's super() gives undefined.
    return TValue();
}

// convertToPPT and deleteConvertedPPT: a conversion service the player has none of.
TValue FileReferenceNothing(TAVMCall&) { return TValue(); }

// Whether a browse's file types are right: none given, or an array of objects each with its own
// description and extension, neither empty (a macType, when it has one, converted too). A member
// whose getter throws counts as missing; an error converting a member to text goes on.
bool FileTypesRight(TAVMCall& Call) {
    if (Call.Args.empty()) return true;
    const TValue list = Call.Arg(0);
    if (list.Kind != TValue::Object || !list.Obj || !list.Obj->IsArray || list.Obj->Elements.empty()) return false;
    const std::vector<TValue> types = list.Obj->Elements;
    for (const TValue& type : types) {
        if (type.Kind != TValue::Object || !type.Obj) return false;
        for (const char* name : {"description", "extension", "macType"}) {
            const bool required = std::string_view(name) != "macType";
            if (!type.Obj->Members.Find(Call.E().Key(name))) {
                if (required) return false;
                continue;
            }
            TValue value;
            try {
                value = Call.I.GetMember(type, name);
            } catch (const TAVMThrow&) {
                if (required) return false;
                continue;
            }
            if (Call.I.ToString(value).empty() && required) return false;
        }
    }
    return true;
}

// Opens the file dialog: false when one is open already.
TValue OpenFileDialog(TAVMCall& Call) {
    if (Call.E().FileDialogOpen) return TValue::MakeBool(false);
    Call.E().FileDialogOpen = true;
    TPlayerLoad dialog;
    dialog.Kind = TPlayerLoad::FileDialog;
    dialog.Object = Call.This;
    Call.E().Loads.push_back(std::move(dialog));
    return TValue::MakeBool(true);
}

TValue FileReferenceBrowse(TAVMCall& Call) {
    if (!FileTypesRight(Call)) return TValue::MakeBool(false);
    return OpenFileDialog(Call);
}

// download(url, defaultFileName): the dialog to save the file at an http or https address.
TValue FileReferenceDownload(TAVMCall& Call) {
    if (Call.Args.empty()) return TValue::MakeBool(false);
    const std::string url = LowerCase(Call.String(0));
    const size_t host = url.rfind("https://", 0) == 0 ? 8 : url.rfind("http://", 0) == 0 ? 7 : 0;
    if (host == 0 || host >= url.size() || url[host] == '/') return TValue::MakeBool(false);
    return OpenFileDialog(Call);
}

TValue FileReferenceUpload(TAVMCall&) { return TValue::MakeBool(false); }
TValue FileReferenceCancel(TAVMCall&) { return TValue(); }

}  // namespace

bool ReadMovieFolderFile(const TSWFPlayerEngine& E, const std::string& Url, std::string& Bytes, int64_t MaxBytes,
                         std::string* RealPath) {
    std::string path, real;
    Bytes.clear();
    if (!ResolveMovieFile(E.BaseFolder, Url, path) || !ReadFileInFolder(E.BaseFolder, path, MaxBytes, real, Bytes))
        return false;
    if (RealPath) *RealPath = std::move(real);
    return true;
}

bool LoadImageFile(const std::string& Bytes, TLoadedImage& Image, bool AllowGIF) {
    constexpr int64_t kMaxPixels = 16ll * 1024 * 1024;
    try {
        TReadOnlyMemoryStream stream(Bytes.data(), int64_t(Bytes.size()));
        if (stream.Size() > kMaxLoadBytes || stream.Size() < 4) return false;
        uint8_t magic[2] = {0, 0};
        stream.ReadBuffer(magic, 2);
        stream.SetPosition(0);
        TBitmap bitmap;
        if (magic[0] == 0xFF && magic[1] == 0xD8) {
            TJPEGImage jpeg;
            jpeg.LoadFromStream(stream);
            if (jpeg.Width() <= 0 || jpeg.Height() <= 0 || int64_t(jpeg.Width()) * jpeg.Height() > kMaxPixels) return false;
            bitmap.Assign(jpeg.Bitmap());
        } else if (magic[0] == 0x89 && magic[1] == 'P') {
            std::vector<uint8_t> bytes(size_t(stream.Size()));
            stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
            std::string error;
            return DecodePNG(bytes.data(), bytes.size(), kMaxPixels, Image.Width, Image.Height, Image.Pixels, error);
        } else if (magic[0] == 'G' && magic[1] == 'I' && AllowGIF) {
            std::vector<uint8_t> bytes(size_t(stream.Size()));
            stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
            std::string error;
            return DecodeGIF(bytes.data(), bytes.size(), kMaxPixels, Image.Width, Image.Height, Image.Pixels, error);
        } else if (magic[0] == 'B' && magic[1] == 'M') {
            bitmap.LoadFromStream(stream);
        } else {
            return false;
        }
        if (bitmap.Width() <= 0 || bitmap.Height() <= 0 || int64_t(bitmap.Width()) * bitmap.Height() > kMaxPixels)
            return false;
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        Image.Width = bitmap.Width();
        Image.Height = bitmap.Height();
        Image.Pixels.resize(size_t(Image.Width) * size_t(Image.Height));
        for (int y = 0; y < Image.Height; ++y) {
            const uint8_t* row = bitmap.ScanLine(y);
            for (int x = 0; x < Image.Width; ++x)
                Image.Pixels[size_t(y) * size_t(Image.Width) + size_t(x)] =
                    0xFF000000u | uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void StartLoad(TSWFPlayerEngine& E, TPlayerLoad Load) {
    // A movie that starts loads without end keeps a bounded list: the oldest ones are dropped.
    constexpr size_t kMaxLoads = 4096;
    if (E.Loads.size() >= kMaxLoads) E.Loads.erase(E.Loads.begin());
    E.Loads.push_back(std::move(Load));
}

void LoadVariablesInto(TSWFPlayerEngine& E, const std::string& Url, const std::string& Path) {
    TPlayerLoad load;
    load.Kind = TPlayerLoad::Variables;
    load.Url = Url;
    load.Path = Path;
    StartLoad(E, std::move(load));
}

namespace {

// Loads into the clip that have not come yet are cancelled: a movie's never comes; a loader's
// reports its start and nothing after it.
void CancelLoadsInto(TSWFPlayerEngine& E, const std::string& Path) {
    std::erase_if(E.Loads, [&](const TPlayerLoad& Load) { return Load.Kind == TPlayerLoad::Movie && Load.Path == Path; });
    for (TPlayerLoad& load : E.Loads)
        if (load.Kind == TPlayerLoad::ClipLoader && load.Path == Path) load.Cancelled = true;
}

}  // namespace

void LoadMovieLater(TSWFPlayerEngine& E, const std::string& Url, const std::string& Path) {
    // An unload (a load of nothing) cancels what was asked for before it at once; the clip
    // empties with the next frame's loads.
    if (Url.empty()) CancelLoadsInto(E, Path);
    TPlayerLoad load;
    load.Kind = TPlayerLoad::Movie;
    load.Url = Url;
    load.Path = Path;
    StartLoad(E, std::move(load));
}

bool HostCommand(TSWFPlayerEngine& E, std::string_view Url) {
    constexpr std::string_view scheme = "fscommand:";
    if (!SameText(Url.substr(0, scheme.size()), scheme)) return false;
    if (SameText(Url.substr(scheme.size()), "quit")) E.Quit = true;
    return true;
}

void LoadLevel(TSWFPlayerEngine& E, const std::string& Url, int32_t Level, bool Variables) {
    const std::string path = LevelPath(Level);
    if (Variables) {
        if (E.FindTimeline(path)) LoadVariablesInto(E, Url, path);
    } else if (Url.empty()) {
        E.UnloadLevel(Level);
    } else {
        LoadMovieLater(E, Url, path);
    }
}

void UnloadClipContent(TSWFPlayerEngine& E, const std::string& Path, bool Unloading) {
    CancelLoadsInto(E, Path);
    TTimelineState* timeline = E.FindTimeline(Path);
    if (!timeline) return;
    // A clip emptied by an unload hears it before the clips on it go; it stays itself.
    if (const TAVMValue* method = E.ClipMethod(*timeline, "onUnload"); Unloading && Path != "/" && method) {
        TPendingActions pending;
        pending.Path = Path;
        pending.Gone = true;
        pending.Function = *method;
        E.Queue.push_back(std::move(pending));
    }
    E.ClearTimeline(*timeline, Path);
    timeline->Drawing.clear();
    timeline->Image.reset();
    timeline->Script.reset();   // the loaded content's variables go with it
    timeline->Url.clear();
    timeline->Bytes = 0;
    timeline->SWFVersion = 0;
    timeline->Content = Unloading ? TTimelineState::TContent::Unloaded : TTimelineState::TContent::Frames;
    if (E.EmptyTimeline.Frames.empty()) E.EmptyTimeline.Frames.emplace_back();
    timeline->Def = &E.EmptyTimeline;
    timeline->CurrentFrame = 0;
}

void TSWFPlayerEngine::LoadsDue() {
    if (LocalConnections) {
        ActionBudget = kMaxActionsPerRun;
        DeliverLocalMessages(*this);
    }
    if (XMLSockets) {
        ActionBudget = kMaxActionsPerRun;
        DeliverSocketEvents(*this);
    }
    if (Loads.empty()) return;
    // Loads started while these complete wait for the next frame.
    std::vector<TPlayerLoad> due = std::move(Loads);
    Loads.clear();
    ActionBudget = kMaxActionsPerRun;
    for (TPlayerLoad& load : due) {
        switch (load.Kind) {
            case TPlayerLoad::Variables: CompleteVariablesLoad(*this, load); break;
            case TPlayerLoad::ScriptObject: CompleteObjectLoad(*this, load); break;
            case TPlayerLoad::Movie: {
                // A load of nothing unloads the clip. A load into a clip that fails leaves it
                // without frames, reporting the address it was asked to load.
                if (load.Url.empty()) {
                    UnloadClipContent(*this, load.Path);
                } else if (!LoadMovieInto(load.Url, load.Path) && LevelRootOf(load.Path) != load.Path) {
                    if (TTimelineState* timeline = FindTimeline(load.Path)) {
                        timeline->Url = MovieURLOf(load.Url);
                        timeline->Bytes = 0;
                        timeline->SWFVersion = 0;
                        timeline->Content = TTimelineState::TContent::LoadFailed;
                    }
                }
                break;
            }
            case TPlayerLoad::SoundFile: CompleteSoundLoad(*this, load); break;
            case TPlayerLoad::FileDialog:
                FileDialogOpen = false;
                Broadcast(*this, load.Object, "onCancel", {load.Object});
                break;
            case TPlayerLoad::ClipLoader: {
                // Start, progress and complete, the content replaced and its first actions run,
                // then init. A file that cannot be had is an error with the original's text.
                const TValue target = TValue::MakeClip(load.Path);
                if (load.Cancelled) {
                    if (FindTimeline(load.Path)) Broadcast(*this, load.Object, "onLoadStart", {target});
                    break;
                }
                const bool level = LevelRootOf(load.Path) == load.Path;
                std::string bytes;
                if ((!level && !FindTimeline(load.Path)) || !ReadMovieFolderFile(*this, load.Url, bytes)) {
                    // The clip reports the address it was asked to load, although nothing came.
                    if (TTimelineState* timeline = FindTimeline(load.Path)) timeline->Url = MovieURLOf(load.Url);
                    Broadcast(*this, load.Object, "onLoadError",
                              {target, TValue::MakeString("URLNotFound"), TValue::MakeNumber(0)});
                    break;
                }
                const TValue size = TValue::MakeNumber(double(bytes.size()));
                // The old content goes as the load starts: what the start and progress handlers
                // set on the target stays for the loaded movie.
                if (TTimelineState* timeline = FindTimeline(load.Path)) {
                    UnloadClipContent(*this, load.Path, false);
                    if (load.Path == "/") RootPlacement.Name.clear();
                    timeline->Url = MovieURLOf(load.Url);
                    timeline->Bytes = int64_t(bytes.size());
                    // The listeners' handlers already follow the rules of the movie's version.
                    if (bytes.size() > 8 && bytes[1] == 'W' && bytes[2] == 'S') timeline->SWFVersion = uint8_t(bytes[3]);
                }
                Broadcast(*this, load.Object, "onLoadStart", {target});
                // A load into a target named by its path (a level's or a clip's) reports progress
                // as its first bytes come and again for the whole file, whatever the file holds;
                // one into a clip given as such reports once. From a movie's header on, the new
                // movie holds the target.
                if (bytes.size() > 8 && bytes[1] == 'W' && bytes[2] == 'S')
                    if (TTimelineState* timeline = FindTimeline(load.Path); timeline && !timeline->Url.empty())
                        timeline->MovieSerial = ++MovieSerialCounter;
                if (load.TargetNamed) Broadcast(*this, load.Object, "onLoadProgress", {target, size, size});
                Broadcast(*this, load.Object, "onLoadProgress", {target, size, size});
                // A file that came whole completes the load, whatever it holds: one that is no
                // movie or image leaves the clip empty (LoadNeverCompleted is a download cut
                // short, which a file read whole never is).
                LoadMovieInto(load.Url, load.Path, true);
                if (!FindTimeline(load.Path)) break;
                Broadcast(*this, load.Object, "onLoadComplete", {target, TValue::MakeNumber(0)});
                RunQueue();
                if (FindTimeline(load.Path)) Broadcast(*this, load.Object, "onLoadInit", {target});
                break;
            }
        }
    }
    RunQueue();
}

namespace {

constexpr uint16_t kFileMember = kPropDontEnum | kPropDontDelete;
constexpr TAVMDecl kFileReferenceDecls[] = {
    DeclBroadcaster(kFileMember, 5),
    DeclMethod("browse", FileReferenceBrowse, kFileMember),
    DeclMethod("upload", FileReferenceUpload, kFileMember),
    DeclMethod("download", FileReferenceDownload, kFileMember),
    DeclMethod("cancel", FileReferenceCancel, kFileMember),
    DeclMethod("convertToPPT", FileReferenceNothing, kFileMember),
    DeclMethod("deleteConvertedPPT", FileReferenceNothing, kFileMember)};
constexpr TAVMDecl kFileReferenceListDecls[] = {DeclBroadcaster(kFileMember, 5),
                                                DeclMethod("browse", FileReferenceBrowse, kFileMember)};

}  // namespace

void DefineLoadClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto varsProto = E.NewObject();
    DefineClass(E, Global, "LoadVars", LoadVarsConstructor, varsProto);
    // In the order the original makes them; none can be deleted.
    constexpr uint8_t kVarsMember = kPropDontEnum | kPropDontDelete;
    DefineMethods(E, *varsProto,
                  {{"load", LoadVarsLoad},
                   {"send", LoadVarsSend},
                   {"sendAndLoad", LoadVarsSendAndLoad},
                   {"decode", LoadVarsDecode},
                   {"getBytesLoaded", BytesLoaded},
                   {"getBytesTotal", BytesTotal},
                   {"toString", LoadVarsToString}},
                  kVarsMember);
    PutProperty(E, *varsProto, "contentType", TValue::MakeString("application/x-www-form-urlencoded"), kVarsMember);
    DefineMethods(E, *varsProto,
                  {{"onLoad", LoadVarsOnLoad}, {"onData", LoadVarsOnData}, {"addRequestHeader", LoadVarsAddRequestHeader}},
                  kVarsMember);

    auto loaderProto = E.NewObject();
    DefineClass(E, Global, "MovieClipLoader", LoaderConstructor, loaderProto);
    // In the original's order: the loader's methods, then a broadcaster's.
    DefineMethods(E, *loaderProto,
                  {{"loadClip", LoaderLoadClip}, {"getProgress", LoaderGetProgress}, {"unloadClip", LoaderUnloadClip}},
                  kPropDontEnum | kPropDontDelete);
    MakeBroadcaster(E, Global, *loaderProto, kPropDontEnum | kPropDontDelete);

    // FileReference and FileReferenceList: a broadcaster's prototype, then their own methods. Their
    // objects keep listeners of their own, which addListener and removeListener change.
    TAVMObject& net = FlashPackage(E, Global, "net");
    auto fileProto = E.NewObject();
    DefineClass(E, net, "FileReference", FileReferenceConstructor, fileProto);
    DefineDecls(E, *fileProto, kFileReferenceDecls);
    auto listProto = E.NewObject();
    DefineClass(E, net, "FileReferenceList", FileReferenceListConstructor, listProto);
    DefineDecls(E, *listProto, kFileReferenceListDecls);
    for (TAVMObject* proto : {fileProto.get(), listProto.get()}) {
        proto->Members.Find(E.Key("addListener"))->Value = ObjectValue(E.NewNative(LoaderAddListener));
        proto->Members.Find(E.Key("removeListener"))->Value = ObjectValue(E.NewNative(LoaderRemoveListener));
    }
}
