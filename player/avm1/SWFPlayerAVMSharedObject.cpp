// The class SharedObject: local shared objects kept per movie folder under the user's data folder
// ($XDG_DATA_HOME/flickwright/shared-objects/<hash of the movie's folder>/<name>.sol), in the
// original's AMF0 file layout, written through a temporary file and a rename. The files are
// opened walking down from the folder with no link followed, and all the folder's files together
// take at most kMaxStoreBytes on disk, across runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "player/avm1/SWFPlayerAVMAMF.h"
#include "player/media/SWFPlayerLoadFormats.h"

namespace {

using TValue = TAVMValue;

// A shared object's file may hold this much; a flush beyond it fails.
constexpr size_t kMaxSharedObjectBytes = 1 << 20;
// What the shared objects of one movie folder may take on disk together, counted in whole blocks
// of 4 KB a file: the original asks the user before a domain's objects pass 100 KB, a converter
// cannot ask, so a flush that would take the folder past a few megabytes fails.
constexpr uint64_t kMaxStoreBytes = 4 << 20;
uint64_t DiskBytes(uint64_t Size) { return std::max<uint64_t>(1, (Size + 4095) / 4096) * 4096; }
// The folder of the movie's shared objects; "" for a movie with no folder.
std::string StoreFolder(const TSWFPlayerEngine& E) {
    if (E.BaseFolder.empty()) return "";
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') data = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/') data = std::string(home) + "/.local/share";
    else return "";
    // FNV-1a of the folder: movies of one folder share their objects, as movies of one path do.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : E.BaseFolder) hash = (hash ^ c) * 1099511628211ull;
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return data + "/flickwright/shared-objects/" + name;
}

// A name the original accepts: no characters it refuses, and here no step that leaves the folder.
bool ValidName(const std::string& Name) {
    if (Name.empty() || Name.size() > 255 || Name.front() == '/' || Name.back() == '/') return false;
    for (char c : Name)
        if (std::string_view("~%&\\;:\"',<>?# ").find(c) != std::string_view::npos || uint8_t(c) < 0x20) return false;
    for (size_t start = 0; start <= Name.size();) {
        const size_t end = std::min(Name.find('/', start), Name.size());
        const std::string_view step(Name.data() + start, end - start);
        if (step.empty() || step == "." || step == "..") return false;
        start = end + 1;
    }
    return true;
}

struct TSharedObjectState : TAVMHostData {
    std::string File;   // "" when the movie has no folder to keep it under
    std::string Store;  // the folder of the movie's objects
    std::string Name;
};

// The folder that holds the object's file, opened down from the store by the steps of its name
// with no link followed (made as it goes when Make), so that a link planted in the store leads
// nowhere outside it; -1 when there is none. Leaf receives the file's name in it.
int OpenObjectFolder(const TSharedObjectState& State, bool Make, std::string& Leaf) {
    if (State.Store.empty()) return -1;
    std::error_code error;
    if (Make) std::filesystem::create_directories(State.Store, error);
    TFileHandle dir(open(State.Store.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    size_t start = 0;
    for (size_t end; dir.Fd >= 0 && (end = State.Name.find('/', start)) != std::string::npos; start = end + 1) {
        const std::string step = State.Name.substr(start, end - start);
        if (Make && mkdirat(dir.Fd, step.c_str(), 0755) != 0 && errno != EEXIST) return -1;
        dir.Reset(openat(dir.Fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    Leaf = State.Name.substr(start) + ".sol";
    const int fd = dir.Fd;
    dir.Fd = -1;
    return fd;
}

// What the object's file takes on disk now (0 when there is none).
uint64_t FileDiskBytes(int Folder, const std::string& Leaf) {
    struct stat status {};
    if (fstatat(Folder, Leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) return 0;
    return DiskBytes(uint64_t(status.st_size));
}

// What the store's files take on disk, counted once a run (links not followed) and kept up to
// date as the run writes and removes files.
uint64_t& StoreDiskBytes(TSWFPlayerEngine& E, const std::string& Store) {
    if (E.SharedObjectDiskBytes) return *E.SharedObjectDiskBytes;
    uint64_t total = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(Store, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error)) total += DiskBytes(it->file_size(error));
    return *(E.SharedObjectDiskBytes = total);
}

// The object's file as it is on disk, when it is a regular file of at most MaxBytes.
bool ReadObjectFile(const TSharedObjectState& State, TBytes& Bytes) {
    std::string leaf;
    const TFileHandle dir(OpenObjectFolder(State, false, leaf));
    if (dir.Fd < 0) return false;
    const TFileHandle file(openat(dir.Fd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (file.Fd < 0 || fstat(file.Fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        uint64_t(status.st_size) > kMaxSharedObjectBytes)
        return false;
    Bytes.resize(size_t(status.st_size));
    size_t done = 0;
    while (done < Bytes.size()) {
        const ssize_t got = read(file.Fd, Bytes.data() + done, Bytes.size() - done);
        if (got <= 0) break;
        done += size_t(got);
    }
    Bytes.resize(done);
    return true;
}

// Removes the object's file, which the store's total no longer counts.
void RemoveObjectFile(TSWFPlayerEngine& E, const TSharedObjectState& State) {
    std::string leaf;
    const TFileHandle dir(OpenObjectFolder(State, false, leaf));
    if (dir.Fd < 0) return;
    const uint64_t had = FileDiskBytes(dir.Fd, leaf);
    if (had && unlinkat(dir.Fd, leaf.c_str(), 0) == 0) {
        uint64_t& total = StoreDiskBytes(E, State.Store);
        total -= std::min(total, had);
    }
}

TSharedObjectState* StateOf(const TValue& Value) {
    return Value.Kind == TValue::Object && Value.Obj ? dynamic_cast<TSharedObjectState*>(Value.Obj->Host.get()) : nullptr;
}

TValue DataOf(TAVMInterpreter& I, const TValue& Object) { return I.GetMember(Object, "data"); }

// Whether the object's data has any member a file would keep.
bool HasData(TAVMInterpreter& I, const TValue& Object) {
    const TValue data = DataOf(I, Object);
    return data.Obj && !TAMFScriptWriter{I}.Members(*data.Obj, 0).empty();
}

// The file's bytes for the object's data.
TBytes Serialize(TAVMInterpreter& I, const TValue& Object, const TSharedObjectState& State) {
    TSharedObjectFile file;
    // The file names the object by the last step of its name.
    file.Name = State.Name.substr(State.Name.rfind('/') + 1);
    const TValue data = DataOf(I, Object);
    if (data.Kind == TValue::Object && data.Obj) {
        file.Data = TAMFScriptWriter{I}.Members(*data.Obj, 0);
    }
    return WriteSharedObjectFile(file);
}

// What writing the data out as a file's bytes costs the script: the values and then the bytes
// are two copies of it, memory taken afresh when it is long.
uint64_t SerializeWork(const TBytes& Bytes) { return 2 * Bytes.size() / kWorkPerAction.BytesHeldAfresh; }

// Writes the object's file through a temporary file and a rename; false when it cannot, or when
// the store's files would take more than kMaxStoreBytes with it.
bool WriteFile(TSWFPlayerEngine& E, const TBytes& Bytes, const TSharedObjectState& State) {
    if (Bytes.size() > kMaxSharedObjectBytes) return false;
    std::string leaf;
    const TFileHandle dir(OpenObjectFolder(State, true, leaf));
    if (dir.Fd < 0) return false;
    uint64_t& total = StoreDiskBytes(E, State.Store);
    const uint64_t had = FileDiskBytes(dir.Fd, leaf), taking = DiskBytes(Bytes.size());
    if (total - std::min(total, had) + taking > kMaxStoreBytes) return false;
    const std::string temporary = leaf + ".tmp" + std::to_string(getpid());
    bool written = false;
    {
        const TFileHandle out(
            openat(dir.Fd, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
        size_t done = 0;
        while (out.Fd >= 0 && done < Bytes.size()) {
            const ssize_t put = write(out.Fd, Bytes.data() + done, Bytes.size() - done);
            if (put <= 0) break;
            done += size_t(put);
        }
        written = out.Fd >= 0 && done == Bytes.size();
    }
    if (written && renameat(dir.Fd, temporary.c_str(), dir.Fd, leaf.c_str()) == 0) {
        total = total - std::min(total, had) + taking;
        return true;
    }
    unlinkat(dir.Fd, temporary.c_str(), 0);
    return false;
}

// flush(minDiskSpace): true once written; false when the movie has nowhere to keep it or the file
// would pass the size allowed, with onStatus told of the failure.
TValue Flush(TAVMInterpreter& I, const TValue& Object, double MinDiskSpace) {
    TSharedObjectState* state = StateOf(Object);
    if (!state) return TValue();
    const TBytes bytes = Serialize(I, Object, *state);
    I.E.ChargeWork(SerializeWork(bytes));
    if (!state->File.empty() && !(MinDiskSpace > kMaxSharedObjectBytes) && WriteFile(I.E, bytes, *state))
        return TValue::MakeBool(true);
    auto info = I.E.NewObject();
    PutProperty(I.E, *info, "code", TValue::MakeString("SharedObject.Flush.Failed"), 0);
    PutProperty(I.E, *info, "level", TValue::MakeString("error"), 0);
    I.CallMethod(Object, "onStatus", {ObjectValue(info)});
    return TValue::MakeBool(false);
}

// Makes Object the local shared object Name of the store at Key: its state, and its data as the
// stored file holds it (a file that is no shared object's, or too large, starts empty).
void OpenLocal(TAVMCall& Call, TAVMObject& Object, const std::string& Name, const std::string& Folder,
               const std::string& Key) {
    TSWFPlayerEngine& E = Call.E();
    auto state = std::make_shared<TSharedObjectState>();
    state->File = Folder.empty() ? std::string() : Key;
    state->Store = Folder;
    state->Name = Name;
    Object.Host = state;
    auto data = E.NewObject();
    if (TBytes bytes; ReadObjectFile(*state, bytes)) {
        E.ChargeWork(bytes.size() / kWorkPerAction.BytesCopied);
        TSharedObjectFile file;
        if (ReadSharedObjectFile(bytes, file)) {
            TAVMInterpreter interpreter(E, "/");
            TAMFScriptReader reader{interpreter};
            for (const auto& [member, value] : file.Data) PutProperty(E, *data, member, reader.Value(value), 0);
        }
    }
    PutProperty(E, Object, "data", ObjectValue(data), kPropDontEnum | kPropDontDelete);
}

// The store's key of the object Name: its file, or the name alone where there is no folder.
std::string LocalKey(const std::string& Folder, const std::string& Name) {
    return Folder.empty() ? "\n" + Name : Folder + "/" + Name + ".sol";
}

TValue SharedObjectGetLocal(TAVMCall& Call) {
    TSWFPlayerEngine& E = Call.E();
    const std::string name = Call.String(0);
    if (Call.Args.empty() || !ValidName(name)) return NullValue();
    const std::string folder = StoreFolder(E);
    const std::string key = LocalKey(folder, name);
    if (auto found = E.SharedObjects.find(key); found != E.SharedObjects.end()) return ObjectValue(found->second);
    // Opened objects are few in a movie: past this many, a new name gives null.
    if (E.SharedObjects.size() >= 1024) return NullValue();
    const TValue proto = Call.I.GetMember(Call.I.GetMember(ObjectValue(E.GlobalObject()), "SharedObject"), "prototype");
    auto object = E.NewObject(proto.Obj ? proto.Obj : E.ObjectProto);
    OpenLocal(Call, *object, name, folder, key);
    E.SharedObjects[key] = object;
    return ObjectValue(object);
}

// ASnative(2106, 204)(object, name, localPath, secure): the object given becomes the local shared
// object of that name, as getLocal makes it; true when it did, false for no object or a name
// getLocal refuses.
TValue SharedObjectLoadLocal(TAVMCall& Call) {
    TAVMObject* object = Call.Args.empty() ? nullptr : Call.Args[0].Kind == TValue::Object ? Call.Args[0].Obj.get() : nullptr;
    const std::string name = Call.Args.size() > 1 ? Call.String(1) : std::string();
    if (!object || Call.Args.size() < 2 || !ValidName(name)) return TValue::MakeBool(false);
    const std::string folder = StoreFolder(Call.E());
    OpenLocal(Call, *object, name, folder, LocalKey(folder, name));
    return TValue::MakeBool(true);
}

TValue SharedObjectFlush(TAVMCall& Call) { return Flush(Call.I, Call.This, Call.Args.empty() ? 0 : Call.Number(0)); }

TValue SharedObjectClear(TAVMCall& Call) {
    TSharedObjectState* state = StateOf(Call.This);
    if (!state) return TValue();
    // The data object loses its members, keeping its prototype.
    const TValue data = DataOf(Call.I, Call.This);
    if (data.Obj) {
        std::vector<std::string> keys;
        for (const auto& [key, property] : data.Obj->Members.Items())
            if (key != "__proto__") keys.push_back(key);
        for (const std::string& key : keys) data.Obj->Members.Erase(key);
    }
    RemoveObjectFile(Call.E(), *state);
    return TValue();
}

// The bytes of the object's data as they would be written.
TValue SharedObjectGetSize(TAVMCall& Call) {
    TSharedObjectState* state = StateOf(Call.This);
    if (!state) return TValue();
    if (!HasData(Call.I, Call.This)) return TValue::MakeNumber(0);
    const TBytes bytes = Serialize(Call.I, Call.This, *state);
    Call.E().ChargeWork(SerializeWork(bytes));
    return TValue::MakeNumber(double(bytes.size()));
}

// new gives the object made; a subclass's super() call gives undefined.
TValue SharedObjectConstructor(TAVMCall&) { return TValue(); }
TValue SharedObjectNothing(TAVMCall&) { return TValue(); }

}  // namespace

// --- script values to AMF0 and back

namespace {

// Objects and arrays nested deeper than this are written as undefined, and read as undefined.
constexpr int kMaxAMFScriptDepth = 32;

// The name a class was registered under (the last one given for it), or "".
std::string RegisteredAlias(TAVMInterpreter& I, const TValue& Constructor) {
    if (Constructor.Kind != TValue::Object || !Constructor.Obj) return "";
    const TAVMProperty* classes = I.E.GlobalObject()->Members.Find(I.E.Key("__registeredClasses"));
    std::string alias;
    if (classes && classes->Value.Obj)
        for (const auto& [key, entry] : classes->Value.Obj->Members.Items())
            if (TAVMInterpreter::StrictEquals(entry.Value, Constructor)) alias = entry.Name;
    return alias;
}

TValue GlobalClass(TAVMInterpreter& I, const char* Name) {
    return I.GetMember(ObjectValue(I.E.GlobalObject()), Name);
}

}  // namespace

TAMFValue TAMFScriptWriter::Value(const TValue& V, int Depth) {
    TAMFValue out;
    switch (V.Kind) {
        case TValue::Undefined: out.Kind = TAMFValue::Undefined; break;
        case TValue::Null: out.Kind = TAMFValue::Null; break;
        case TValue::Boolean: out.Kind = TAMFValue::Boolean; out.Bool = V.Bool; break;
        case TValue::Number: out.Kind = TAMFValue::Number; out.Num = V.Num; break;
        case TValue::String: out.Kind = V.Str.size() > 0xFFFF ? TAMFValue::LongString : TAMFValue::String; out.Text = V.Str; break;
        case TValue::Clip: out.Kind = TAMFValue::Undefined; break;
        case TValue::Object: break;
    }
    Bytes += 9 + out.Text.size();
    if (V.Kind != TValue::Object || !V.Obj) return out;
    const TAVMObject& object = *V.Obj;
    Over = Over || Bytes > MaxBytes;
    if (Depth > kMaxAMFScriptDepth || Over) return out;
    if (Copies) {
        if (std::find(Open.begin(), Open.end(), &object) != Open.end()) return out;
    } else {
        const auto [found, made] = Written.emplace(&object, Written.size());
        // A place past what a reference holds writes the object again.
        if (!made && found->second <= 0xFFFF) {
            out.Kind = TAMFValue::Reference;
            out.Index = uint16_t(found->second);
            return out;
        }
    }
    if (object.Primitive.Kind == TValue::Number && I.InstanceOf(V, GlobalClass(I, "Date"))) {
        out.Kind = TAMFValue::Date;
        out.Num = object.Primitive.Num;
        return out;
    }
    if (!object.IsFunction() && I.InstanceOf(V, GlobalClass(I, "XML"))) {
        out.Kind = TAMFValue::XMLDocument;
        out.Text = I.ToString(V);
        Bytes += out.Text.size();
        return out;
    }
    Open.push_back(&object);
    if (object.IsArray) {
        out.Kind = TAMFValue::ECMAArray;
        const double length = I.ToNumber(I.GetMember(V, "length"));
        out.Count = length >= 0 && length <= 4294967295.0 ? uint32_t(length) : 0;
        std::vector<uint32_t> order = ElementsInOrder(object);
        if (object.ElementOrder.empty())
            for (uint32_t index = 0; index < object.Elements.size(); ++index) order.push_back(index);
        for (const uint32_t index : order) {
            // Copied: the element may run a getter that changes the array.
            const TValue element = index < object.Elements.size() ? object.Elements[index] : HoleValue();
            if (IsHole(element) || (ElementFlagsOf(object, index) & kPropDontEnum) ||
                (element.Kind == TValue::Object && element.Obj && element.Obj->IsFunction()))
                continue;
            out.Members.emplace_back(std::to_string(index), Value(element, Depth + 1));
            Bytes += 2 + out.Members.back().first.size();
        }
    } else {
        // The class: the object's own constructor member, else the one new made it with (a
        // prototype given by hand makes no class).
        const TAVMProperty* constructor = object.Members.Find(I.E.Key("constructor"));
        if (!constructor) constructor = object.Members.Find("__constructor__");
        const std::string alias = object.IsFunction() || !constructor ? "" : RegisteredAlias(I, constructor->Value);
        out.Kind = alias.empty() ? TAMFValue::Object : TAMFValue::TypedObject;
        out.Text = alias;
    }
    for (auto& member : Members(object, Depth)) out.Members.push_back(std::move(member));
    Open.pop_back();
    return out;
}

std::vector<std::pair<std::string, TAMFValue>> TAMFScriptWriter::Members(const TAVMObject& Object, int Depth) {
    std::vector<std::pair<std::string, TAMFValue>> members;
    for (const auto& [key, property] : Object.Members.Items()) {
        if ((property.Flags & (kPropDontEnum | kPropFixed | kPropHidden)) || property.Virtual || key == "__proto__")
            continue;
        if (property.Value.Kind == TValue::Object && property.Value.Obj && property.Value.Obj->IsFunction()) continue;
        Bytes += 2 + property.Name.size();
        members.emplace_back(property.Name, Value(property.Value, Depth + 1));
    }
    return members;
}

TValue TAMFScriptReader::Value(const TAMFValue& V, int Depth) {
    TSWFPlayerEngine& E = I.E;
    switch (V.Kind) {
        case TAMFValue::Number: return TValue::MakeNumber(V.Num);
        case TAMFValue::Boolean: return TValue::MakeBool(V.Bool);
        case TAMFValue::String:
        case TAMFValue::LongString: return TValue::MakeString(V.Text);
        case TAMFValue::Null: return NullValue();
        case TAMFValue::Reference: return V.Index < Objects.size() ? Objects[V.Index] : TValue();
        default: break;
    }
    if (Depth > kMaxAMFScriptDepth) return TValue();
    switch (V.Kind) {
        case TAMFValue::Date: Objects.push_back(ObjectValue(NewDate(E, V.Num))); return Objects.back();
        case TAMFValue::XMLDocument:
            Objects.push_back(I.Construct(GlobalClass(I, "XML"), {TValue::MakeString(V.Text)}));
            return Objects.back();
        case TAMFValue::StrictArray: {
            const TValue array = NewArray(E);
            Objects.push_back(array);
            for (const TAMFValue& item : V.Items) array.Obj->Elements.push_back(Value(item, Depth + 1));
            return array;
        }
        case TAMFValue::ECMAArray:
        case TAMFValue::Object:
        case TAMFValue::TypedObject: {
            // A registered name gives the class's prototype; its constructor does not run.
            TValue proto;
            if (V.Kind == TAMFValue::TypedObject) {
                const TAVMProperty* classes = E.GlobalObject()->Members.Find(E.Key("__registeredClasses"));
                const TAVMProperty* found =
                    classes && classes->Value.Obj ? classes->Value.Obj->Members.Find(LowerCase(V.Text)) : nullptr;
                if (found) proto = I.GetMember(found->Value, "prototype");
            }
            const TValue object = V.Kind == TAMFValue::ECMAArray ? NewArray(E)
                                  : ObjectValue(E.NewObject(proto.Kind == TValue::Object ? proto.Obj : E.ObjectProto));
            Objects.push_back(object);
            // An array is as long as its count says, whatever members follow; they go in as a
            // script sets them, its elements by their index.
            if (object.Obj->IsArray) I.SetMember(object, "length", TValue::MakeNumber(V.Count));
            for (const auto& [name, member] : V.Members) {
                const TValue value = Value(member, Depth + 1);
                if (object.Obj->IsArray) I.SetMember(object, name, value);
                else PutProperty(E, *object.Obj, name, value, 0);
            }
            return object;
        }
        default: return TValue();
    }
}

void TSWFPlayerEngine::FlushSharedObjects() {
    if (SharedObjects.empty()) return;
    TAVMInterpreter interpreter(*this, "/");
    for (const auto& [file, object] : SharedObjects)
        if (const TSharedObjectState* state = StateOf(ObjectValue(object)); state && !state->File.empty()) {
            // A cleared object stays without a file.
            if (!HasData(interpreter, ObjectValue(object))) continue;
            WriteFile(*this, Serialize(interpreter, ObjectValue(object), *state), *state);
        }
}

namespace {

// SharedObject.getRemote(name, uri): there is no server to hold one here (null); deleteAll(url)
// and getDiskUsage(url) see no stored objects of another site.
TValue SharedObjectGetRemote(TAVMCall&) { return NullValue(); }
TValue SharedObjectDeleteAll(TAVMCall&) { return TValue::MakeBool(false); }
TValue SharedObjectGetDiskUsage(TAVMCall&) { return TValue::MakeNumber(0); }

// The class's functions in the order the original makes them; getLocal and getRemote are listed.
constexpr TAVMDecl kSharedObjectDecls[] = {
    DeclMethod("getLocal", SharedObjectGetLocal, 0), DeclMethod("getRemote", SharedObjectGetRemote, 0),
    DeclMethod("deleteAll", SharedObjectDeleteAll), DeclMethod("getDiskUsage", SharedObjectGetDiskUsage)};

}  // namespace

TAVMNative SharedObjectLoadLocalNative() { return SharedObjectLoadLocal; }

void DefineSharedObjectClass(TSWFPlayerEngine& E, TAVMObject& Global) {
    auto proto = E.NewObject();
    auto shared = DefineClass(E, Global, "SharedObject", SharedObjectConstructor, proto);
    DefineMethods(E, *proto,
                  {{"connect", SharedObjectNothing},
                   {"send", SharedObjectNothing},
                   {"flush", SharedObjectFlush},
                   {"close", SharedObjectNothing},
                   {"getSize", SharedObjectGetSize},
                   {"setFps", SharedObjectNothing},
                   {"clear", SharedObjectClear}},
                  kPropDontEnum | kPropDontDelete);
    DefineDecls(E, *shared, kSharedObjectDecls);
}
