// The registry over a per-user text file.
//
// File layout (UTF-8), one key per section, one value per line:
//   [HKEY_CURRENT_USER\Software\Company\Program]
//   "Text"=sz:"a \"quoted\" line\n"       REG_SZ (expand: for REG_EXPAND_SZ), UTF-16 in the store
//   "Count"=dword:0000001F                REG_DWORD
//   "Blob"=hex(3):00,FF,10                any other type or data, byte by byte
// Names and strings escape '\', '"', CR, LF and other control characters.
#include "Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace {

// Format strings for ERegistryException; each takes the value name as its one %s argument.
constexpr const char* kInvalidDataType = "Invalid data type for '%s'";
constexpr const char* kFailedToGetData = "Failed to get data for '%s'";
constexpr const char* kFailedToSetData = "Failed to set data for '%s'";
// Written as the first line of every saved store; LoadStore skips it because it is neither a
// section header nor a line starting with a quote.
constexpr const char* kStoreHeader = "; registry of this user";

// One named value: type is a REG_* code and data its raw bytes, with strings held as little-endian
// UTF-16 ending in a zero unit.
struct RegValue {
    std::string name;
    uint32_t type = REG_NONE;
    TBytes data;
};

// The values keep the order in which they were first added, and that order is kept in the file and
// in GetValueNames.
struct RegKey {
    std::string path;   // the full path as first created: root name, '\', sub-keys
    std::vector<RegValue> values;
};

// Keys by their upper-cased full path.
using RegStore = std::map<std::string, RegKey>;

// One mutex for the whole process guards every load-modify-save of the store, so two TRegistry
// objects on different threads do not lose each other's changes; as a function-local static it
// exists before its first use.
std::mutex& StoreMutex() {
    static std::mutex mutex;
    return mutex;
}

// Names and paths are compared in this form (decoded from UTF-8, upper-cased, re-encoded), so
// "Software" and "SOFTWARE" reach the same store entry.
std::string FoldCase(const std::string& text) { return UTF8Encode(WideUpperCase(UTF8Decode(text))); }

// Any handle not listed falls to the default branch, HKEY_CURRENT_USER included.
const char* RootName(HKEY root) {
    switch (root) {
        case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
        case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
        case HKEY_USERS: return "HKEY_USERS";
        case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
        default: return "HKEY_CURRENT_USER";
    }
}

// Joins the non-empty components of a '\'-separated path.
std::string NormalizePath(const std::string& path) {
    // Empty components from leading, trailing or doubled separators are dropped: "\a\\b\" gives
    // "a\b", and a path of only separators gives "".
    std::string result;
    size_t start = 0;
    // The loop runs once more with start equal to the size so that the last component is taken;
    // end + 1 then passes the size and ends it.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            if (!result.empty()) result += '\\';
            result.append(path, start, end - start);
        }
        start = end + 1;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Text form

std::string Escape(const std::string& text) {
    // The inverse of ReadQuoted: the two delimiters and CR/LF get their own escapes and other
    // bytes below 0x20 become \xHH; bytes 0x80 and above pass through, so UTF-8 stays readable.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char hex[5];
                    // Five chars hold the backslash, 'x', two hex digits and the terminator; a tab
                    // (0x09) becomes \x09.
                    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// Reads a quoted, escaped text at pos (which must be at the opening quote); false when malformed.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& text) {
    // On success pos is left just past the closing quote, so the caller can check what follows it.
    if (pos >= line.size() || line[pos] != '"') return false;
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash as the last character leaves the escape unfinished, which is malformed.
        if (++pos >= line.size()) return false;
        switch (line[pos]) {
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 'x': {
                // Needs two hex digits and at least one more character (the closing quote) after
                // them; strtol must consume exactly both digits, so "\x4" or "\xG1" fails.
                if (pos + 2 >= line.size()) return false;
                const std::string hex = line.substr(pos + 1, 2);
                char* end = nullptr;
                const long value = std::strtol(hex.c_str(), &end, 16);
                if (end != hex.c_str() + 2) return false;
                text += static_cast<char>(value);
                pos += 2;
                break;
            }
            default: text += line[pos];
        }
    }
    // Reaching the end of the line without a closing quote is malformed.
    return false;
}

TBytes Utf16Bytes(const WideString& text) {
    TBytes bytes;
    // Two bytes per unit plus the two-byte terminator.
    bytes.reserve(text.size() * 2 + 2);
    for (char16_t unit : text) {
        // Low byte first, the order Utf16Text reassembles.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The UTF-16 units of a string value up to its first zero unit (a final odd byte is dropped).
WideString Utf16Text(const TBytes& data) {
    WideString text;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        // Bytes 41 00 give the unit 0x0041.
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
    }
    return text;
}

// A string value is written as text when that gives back exactly its bytes.
bool HasTextForm(const RegValue& value, std::string& text) {
    // Only REG_SZ and REG_EXPAND_SZ qualify; the round trip then rejects an odd length, a missing
    // terminator, bytes after the first zero unit, or units whose UTF-8 form does not decode back
    // to them, and those go to hex( ) instead.
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return false;
    const WideString units = Utf16Text(value.data);
    text = UTF8Encode(units);
    return Utf16Bytes(units) == value.data && UTF8Decode(text) == units;
}

std::string ValueLine(const RegValue& value) {
    std::string line = "\"" + Escape(value.name) + "\"=";
    std::string text;
    if (HasTextForm(value, text)) return line + (value.type == REG_SZ ? "sz:\"" : "expand:\"") + Escape(text) + "\"";
    // A REG_DWORD of any length but four falls through to hex( ); bytes 1F 00 00 00 are read
    // little-endian and written as dword:0000001F.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        const uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                (static_cast<uint32_t>(value.data[3]) << 24);
        return line + "dword:" + IntToHex(number, 8);
    }
    // Any other value is its numeric type and then each byte as two hex digits separated by
    // commas: type 3 with bytes 00 FF 10 gives hex(3):00,FF,10, and empty data leaves nothing
    // after the colon.
    line += "hex(" + std::to_string(value.type) + "):";
    for (size_t i = 0; i < value.data.size(); ++i) {
        if (i > 0) line += ',';
        line += IntToHex(static_cast<int32_t>(value.data[i]), 2);
    }
    return line;
}

// Reads a line in the form ValueLine writes; on false the value may be partly filled, and the
// caller discards it.
bool ParseValueLine(const std::string& line, RegValue& value) {
    size_t pos = 0;
    // The closing quote of the name must be followed at once by '=', with no spaces.
    if (!ReadQuoted(line, pos, value.name) || pos >= line.size() || line[pos] != '=') return false;
    const std::string rest = line.substr(pos + 1);
    std::string text;
    if (rest.starts_with("sz:") || rest.starts_with("expand:")) {
        value.type = rest[0] == 's' ? REG_SZ : REG_EXPAND_SZ;
        // find(':') hits the colon right after the tag, since neither tag contains one; any text
        // after the closing quote is ignored.
        size_t quote = rest.find(':') + 1;
        if (!ReadQuoted(rest, quote, text)) return false;
        value.data = Utf16Bytes(UTF8Decode(text));
        return true;
    }
    if (rest.starts_with("dword:")) {
        int64_t number = 0;
        try {
            // The "$" prefix has the digits read as hexadecimal; text that does not convert
            // rejects the line.
            number = StrToInt64("$" + rest.substr(6));
        } catch (const EConvertError&) {
            return false;
        }
        // Exactly eight digits are required ("dword:" is six characters, 6 + 8 = 14) and a
        // non-negative result, so the number fits the four bytes stored below.
        if (rest.size() != 14 || number < 0) return false;
        value.type = REG_DWORD;
        // Stored little-endian, matching how ValueLine reads it back.
        value.data = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                      static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
        return true;
    }
    if (rest.starts_with("hex(")) {
        const size_t close = rest.find("):");
        if (close == std::string::npos) return false;
        int32_t type = 0;
        // The type is the decimal number between "hex(" and "):"; a negative one is rejected
        // because types are unsigned.
        if (!TryStrToInt(rest.substr(4, close - 4), type) || type < 0) return false;
        value.type = static_cast<uint32_t>(type);
        value.data.clear();
        const std::string bytes = rest.substr(close + 2);
        // Each byte takes three characters (two digits and a comma), hence the stride of 3; a
        // missing digit or a separator other than ',' fails the line, and an empty list gives
        // empty data.
        for (size_t i = 0; i < bytes.size(); i += 3) {
            int32_t byte = 0;
            if (i + 2 > bytes.size() || !TryStrToInt("$" + bytes.substr(i, 2), byte)) return false;
            if (i + 2 < bytes.size() && bytes[i + 2] != ',') return false;
            value.data.push_back(static_cast<uint8_t>(byte));
        }
        return true;
    }
    return false;
}

// Reads the store; a missing file is an empty store, a line that does not parse is skipped. A
// value named again in its key (any case) replaces the earlier one; the values met so far are
// found by name through an index, so that a key of many values loads in linear time.
RegStore LoadStore() {
    RegStore store;
    std::ifstream file(TRegistry::StoreFileName(), std::ios::binary);
    RegKey* current = nullptr;
    // Positions are kept per key, and the RegKey address works as the map key because std::map
    // never moves its elements when others are inserted.
    std::map<const RegKey*, std::unordered_map<std::string, size_t>> valueIndexes;
    std::string line;
    while (std::getline(file, line)) {
        // Lines ending in CRLF are read the same as lines ending in LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A section line selects the key that the next values go to; headers naming the same key
        // in another case merge into one entry, which keeps the first spelling seen as its path.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string path = NormalizePath(line.substr(1, line.size() - 2));
            // A header with no components leaves no current key, so values under it are dropped
            // until the next valid header.
            if (path.empty()) {
                current = nullptr;
                continue;
            }
            RegKey& key = store[FoldCase(path)];
            if (key.path.empty()) key.path = path;
            current = &key;
            continue;
        }
        RegValue value;
        // Values before any header, blank lines, the header comment and lines that do not parse
        // are all skipped here.
        if (!current || line.empty() || line[0] != '"' || !ParseValueLine(line, value)) continue;
        // try_emplace records the position the new value will take; on a repeated name the earlier
        // slot keeps its place and takes the later name, type and data.
        const auto [at, added] = valueIndexes[current].try_emplace(FoldCase(value.name), current->values.size());
        if (added)
            current->values.push_back(std::move(value));
        else
            current->values[at->second] = std::move(value);
    }
    return store;
}

// Returns false when no file name can be formed, the folder cannot be created or the write throws;
// the store in memory is left as it was.
bool SaveStore(const RegStore& store) {
    const std::string fileName = TRegistry::StoreFileName();
    if (fileName.empty()) return false;
    const std::string folder = ExtractFileDir(fileName);
    if (!DirectoryExists(folder) && !ForceDirectories(folder)) return false;
    std::ostringstream text;
    text << kStoreHeader << "\n";
    // Keys come out in order of folded path, so a parent precedes its sub-keys; a key with no
    // values is still written, which keeps empty keys in existence.
    for (const auto& [folded, key] : store) {
        text << "\n[" << key.path << "]\n";
        for (const RegValue& value : key.values) text << ValueLine(value) << "\n";
    }
    // The store is written beside itself and renamed into place, so a reader never sees half a
    // file and a failed write keeps the settings that were there.
    const std::string bytes = text.str();
    try {
        SaveFileThroughTemporary(fileName, [&bytes](TStream& file) { file.WriteBuffer(bytes.data(), int64_t(bytes.size())); });
    } catch (const Exception&) {
        return false;
    }
    return true;
}

// Adds every prefix of the path, root name included, so each ancestor exists:
// "HKEY_CURRENT_USER\A\B" adds the root, "...\A" and "...\A\B"; entries already there keep their
// spelling.
void CreateKeyPath(RegStore& store, const std::string& path) {
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        partial = path.substr(0, end);
        RegKey& key = store[FoldCase(partial)];
        if (key.path.empty()) key.path = partial;
        start = end + 1;
    }
}

// Linear search with case folding; the returned pointer into key.values is invalidated when that
// vector grows.
RegValue* FindValue(RegKey& key, const std::string& name) {
    const std::string folded = FoldCase(name);
    for (RegValue& value : key.values)
        if (FoldCase(value.name) == folded) return &value;
    return nullptr;
}

// Absolute paths always begin with the root name, so a path with no separator is the root itself,
// which counts as existing without any entry.
bool IsRootPath(const std::string& path) { return path.find('\\') == std::string::npos; }

// Key names hold no control characters, so a key is always one line of the store.
bool IsValidKeyName(const std::string& key) {
    return std::none_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

// XDG_CONFIG_HOME is used only when it is an absolute path, otherwise HOME plus ".config"; with
// neither, "" comes back, so SaveStore refuses to write and LoadStore finds nothing.
std::string TRegistry::StoreFileName() {
    std::string folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return {};
        folder = IncludeTrailingPathDelimiter(home) + ".config";
    }
    return IncludeTrailingPathDelimiter(folder) + "flickwright/registry";
}

void TRegistry::SetRootKey(HKEY rootKey) {
    // Changing the root closes any open key, because currentPath_ is relative to the old root.
    CloseKey();
    rootKey_ = rootKey;
}

// Without a leading '\' the key is appended to the open key; with one, or with no key open, it
// starts at the root. With "Software\A" open, "B" gives "HKEY_CURRENT_USER\Software\A\B" and "\B"
// gives "HKEY_CURRENT_USER\B".
std::string TRegistry::AbsolutePath(const std::string& key) const {
    std::string relative;
    if (!key.starts_with('\\') && keyOpen_ && !currentPath_.empty()) relative = currentPath_ + '\\';
    relative += key;
    const std::string normalized = NormalizePath(relative);
    return normalized.empty() ? RootName(rootKey_) : std::string(RootName(rootKey_)) + '\\' + normalized;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    if (!IsValidKeyName(key)) return false;
    const std::string path = AbsolutePath(key);
    std::lock_guard lock(StoreMutex());
    RegStore store = LoadStore();
    // A root can always be opened; a missing key is created along with its ancestors and saved
    // only when canCreate is set, so a read-only open never writes.
    if (!IsRootPath(path) && !store.contains(FoldCase(path))) {
        if (!canCreate) return false;
        CreateKeyPath(store, path);
        if (!SaveStore(store)) return false;
    }
    // currentPath_ drops the root name, leaving "" when the root itself is open.
    const size_t slash = path.find('\\');
    currentPath_ = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    keyOpen_ = true;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) { return OpenKey(key, false); }

void TRegistry::CloseKey() {
    keyOpen_ = false;
    currentPath_.clear();
}

bool TRegistry::CreateKey(const std::string& key) {
    if (!IsValidKeyName(key)) return false;
    const std::string path = AbsolutePath(key);
    std::lock_guard lock(StoreMutex());
    RegStore store = LoadStore();
    // An existing key returns true without rewriting the file.
    if (store.contains(FoldCase(path))) return true;
    CreateKeyPath(store, path);
    return SaveStore(store);
}

bool TRegistry::DeleteKey(const std::string& key) {
    const std::string path = AbsolutePath(key);
    // A root cannot be deleted.
    if (IsRootPath(path)) return false;
    const std::string folded = FoldCase(path);
    std::lock_guard lock(StoreMutex());
    RegStore store = LoadStore();
    if (!store.contains(folded)) return false;
    // Removes the key and every entry below it; the added '\' keeps a sibling such as "A2" when
    // "A" is deleted.
    std::erase_if(store, [&](const auto& entry) {
        return entry.first == folded || entry.first.starts_with(folded + '\\');
    });
    return SaveStore(store);
}

bool TRegistry::KeyExists(const std::string& key) const {
    const std::string path = AbsolutePath(key);
    std::lock_guard lock(StoreMutex());
    // Every query reloads the file, so changes made by other objects or processes are seen.
    return IsRootPath(path) || LoadStore().contains(FoldCase(path));
}

void TRegistry::GetKeyNames(TStrings& strings) const {
    strings.Clear();
    if (!keyOpen_) return;
    // Direct children are entries exactly one component below the open key's folded path; each
    // name is cut from the child's stored spelling.
    const std::string prefix = FoldCase(AbsolutePath("")) + '\\';
    std::lock_guard lock(StoreMutex());
    for (const auto& [folded, key] : LoadStore())
        if (folded.starts_with(prefix) && folded.find('\\', prefix.size()) == std::string::npos)
            strings.Add(key.path.substr(prefix.size()));
}

void TRegistry::GetValueNames(TStrings& strings) const {
    strings.Clear();
    if (!keyOpen_) return;
    std::lock_guard lock(StoreMutex());
    RegStore store = LoadStore();
    // The open key may have no entry (deleted meanwhile, or a root never written to), which gives
    // an empty list.
    auto it = store.find(FoldCase(AbsolutePath("")));
    if (it == store.end()) return;
    for (const RegValue& value : it->second.values) strings.Add(value.name);
}

// Fails with no key open, no entry for the open key or no value of that name in any case; type and
// data are then left untouched.
bool TRegistry::QueryValue(const std::string& name, uint32_t& type, TBytes& data) const {
    if (!keyOpen_) return false;
    std::lock_guard lock(StoreMutex());
    RegStore store = LoadStore();
    auto it = store.find(FoldCase(AbsolutePath("")));
    if (it == store.end()) return false;
    const RegValue* value = FindValue(it->second, name);
    if (!value) return false;
    type = value->type;
    data = value->data;
    return true;
}

bool TRegistry::SetValue(const std::string& name, uint32_t type, const void* data, size_t size) {
    if (!keyOpen_) return false;
    const std::string path = AbsolutePath("");
    std::lock_guard lock(StoreMutex());
    RegStore store = LoadStore();
    // A root is recreated here if needed, but a non-root key must still exist in the file.
    if (!IsRootPath(path) && !store.contains(FoldCase(path))) return false;   // deleted meanwhile
    RegKey& key = store[FoldCase(path)];
    // A root written to for the first time gets its entry here, spelled as the root name.
    if (key.path.empty()) key.path = path;
    RegValue* value = FindValue(key, name);
    // A new value keeps the caller's spelling; an existing one keeps its first spelling and takes
    // the new type and data.
    if (!value) {
        key.values.push_back(RegValue{name, type, {}});
        value = &key.values.back();
    }
    value->type = type;
    const auto* bytes = static_cast<const uint8_t*>(data);
    value->data.assign(bytes, bytes + size);
    return SaveStore(store);
}

bool TRegistry::ValueExists(const std::string& name) const {
    uint32_t type = 0;
    TBytes data;
    return QueryValue(name, type, data);
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!keyOpen_) return false;
    std::lock_guard lock(StoreMutex());
    RegStore store = LoadStore();
    auto it = store.find(FoldCase(AbsolutePath("")));
    if (it == store.end()) return false;
    const std::string folded = FoldCase(name);
    // Removes every value whose name matches in any case; the file is rewritten only when
    // something was removed.
    const size_t removed = std::erase_if(it->second.values, [&](const RegValue& v) { return FoldCase(v.name) == folded; });
    return removed > 0 && SaveStore(store);
}

bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) const {
    uint32_t type = 0;
    TBytes data;
    // info is reset first, so on false it reads rdUnknown with size 0.
    info = TRegDataInfo{};
    if (!QueryValue(name, type, data)) return false;
    // REG_MULTI_SZ, REG_QWORD and other codes map to rdUnknown.
    switch (type) {
        case REG_SZ: info.RegData = TRegDataType::rdString; break;
        case REG_EXPAND_SZ: info.RegData = TRegDataType::rdExpandString; break;
        case REG_DWORD: info.RegData = TRegDataType::rdInteger; break;
        case REG_BINARY: info.RegData = TRegDataType::rdBinary; break;
        default: info.RegData = TRegDataType::rdUnknown; break;
    }
    info.DataSize = static_cast<int32_t>(data.size());
    return true;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
    TRegDataInfo info;
    // A missing value also gives rdUnknown.
    GetDataInfo(name, info);
    return info.RegData;
}

int32_t TRegistry::GetDataSize(const std::string& name) const {
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

void TRegistry::PutData(const std::string& name, uint32_t type, const void* data, size_t size) {
    // SetValue's false becomes an exception: no key open, the key deleted meanwhile, or the file
    // not written.
    if (!SetValue(name, type, data, size)) throw ERegistryException(Format(kFailedToSetData, name));
}

// Reads a value of exactly `size` bytes: a missing value fails to get data, another size or a
// string value is the wrong type.
void TRegistry::GetFixedData(const std::string& name, void* data, size_t size) const {
    uint32_t type = 0;
    TBytes bytes;
    if (!QueryValue(name, type, bytes)) throw ERegistryException(Format(kFailedToGetData, name));
    // A 4-byte read accepts REG_DWORD or REG_BINARY, while any other size (a double's 8 bytes)
    // accepts only REG_BINARY; the stored length must equal size.
    const bool numberType = size == 4 ? (type == REG_DWORD || type == REG_BINARY) : type == REG_BINARY;
    if (!numberType || bytes.size() != size) throw ERegistryException(Format(kInvalidDataType, name));
    std::memcpy(data, bytes.data(), size);
}

std::string TRegistry::ReadString(const std::string& name) const {
    uint32_t type = 0;
    TBytes data;
    // A missing value gives "" rather than an exception, but a value of another type throws.
    if (!QueryValue(name, type, data)) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException(Format(kInvalidDataType, name));
    // Reading stops at the first zero unit, so an odd final byte or bytes after the terminator are
    // ignored.
    return UTF8Encode(Utf16Text(data));
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    const TBytes data = Utf16Bytes(UTF8Decode(value));
    PutData(name, REG_SZ, data.data(), data.size());
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
    const TBytes data = Utf16Bytes(UTF8Decode(value));
    PutData(name, REG_EXPAND_SZ, data.data(), data.size());
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    uint8_t bytes[4];
    GetFixedData(name, bytes, 4);
    // The bytes are joined little-endian and then reinterpreted as signed, so FF FF FF FF reads as
    // -1.
    return static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    // The unsigned conversion keeps the two's-complement bits, so -1 is stored as dword:FFFFFFFF.
    const uint32_t bits = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                              static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    PutData(name, REG_DWORD, bytes, 4);
}

bool TRegistry::ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

double TRegistry::ReadFloat(const std::string& name) const {
    double value = 0;
    // The 8 raw bytes are copied back in the machine's own byte order, as WriteFloat stored them.
    GetFixedData(name, &value, sizeof value);
    return value;
}

void TRegistry::WriteFloat(const std::string& name, double value) { PutData(name, REG_BINARY, &value, sizeof value); }

int32_t TRegistry::ReadBinaryData(const std::string& name, void* buffer, int32_t bufferSize) const {
    uint32_t type = 0;
    TBytes data;
    if (!QueryValue(name, type, data)) return 0;
    // Any type other than the two string types and REG_DWORD counts as binary, REG_QWORD and
    // REG_MULTI_SZ included.
    const bool binary = type == REG_BINARY || (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_DWORD);
    // Data larger than the buffer throws rather than being cut short.
    if (!binary || bufferSize < 0 || data.size() > static_cast<size_t>(bufferSize))
        throw ERegistryException(Format(kInvalidDataType, name));
    // Empty data copies nothing and returns 0, the same result as a missing value.
    if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
    return static_cast<int32_t>(data.size());
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int32_t bufferSize) {
    // A negative size throws before anything is written.
    if (bufferSize < 0) throw ERegistryException(Format(kFailedToSetData, name));
    PutData(name, REG_BINARY, buffer, static_cast<size_t>(bufferSize));
}
