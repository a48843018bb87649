// The file-format registry, the signature tests of the content detection and the detectors.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "imagecore/ielayer.h"
#include "imageio/vuridarioFormats.h"
#include "imagecore/ieutilsStreams.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The list

constexpr size_t ShortStringLength = 80;

// Built-in entries carry procedures that do nothing; the component runs the format's row for them,
// and the content detection runs the rows' own steps.
void BuiltInRead(TStream&, TIEBitmap&, TIOParamsVals&, bool, TProgressRec&) {}
void BuiltInWrite(TStream&, TIEBitmap&, TIOParamsVals&, TProgressRec&) {}
// Always answering no makes the added-format pass of DetectFileType pass over built-in entries.
// Their content detection runs through DetectionSteps instead.
bool BuiltInTest(TStream&, int32_t) { return false; }

// Builds one entry per built-in row that has a full name, in row order. A row not listed for
// reading or writing gets a null ReadFunction or WriteFunction.
std::vector<std::unique_ptr<TFileFormatRecord>> MakeBuiltInTable() {
    std::vector<std::unique_ptr<TFileFormatRecord>> table;
    for (const TIEFormatRow& row : BuiltInFormats()) {
        if (row.FullName == nullptr) continue;
        auto entry = std::make_unique<TFileFormatRecord>();
        entry->FileType = row.FileType;
        entry->FullName = row.FullName;
        entry->Extensions = row.Extensions;
        entry->InternalFormat = true;
        entry->DialogPage = row.DialogPage;
        entry->ReadFunction = row.ListedRead ? BuiltInRead : nullptr;
        entry->WriteFunction = row.ListedWrite ? BuiltInWrite : nullptr;
        entry->TestFunction = BuiltInTest;
        table.push_back(std::move(entry));
    }
    return table;
}

// The unit's list: built on first use, freed at shut-down. Each entry is a block of its own, so
// a pointer handed out stays valid while the entry is registered.
std::vector<std::unique_ptr<TFileFormatRecord>>& Registry() {
    // A function-local static, so the first call from any registry function builds the table.
    // Entries registered later are appended after the built-in ones.
    static std::vector<std::unique_ptr<TFileFormatRecord>> registry = MakeBuiltInTable();
    return registry;
}

std::string Lower(std::string_view text) {
    std::string result(text);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    // Letters are lowered in the current C locale.
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Splits on ';' and drops empty parts: "jpg;;jpeg;" gives jpg and jpeg, and an empty string gives
// none. Parts are not trimmed, so a space after a ';' stays in the part.
std::vector<std::string> SplitExtensions(const std::string& extensions) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= extensions.size()) {
        const size_t end = extensions.find(';', start);
        const size_t stop = end == std::string::npos ? extensions.size() : end;
        if (stop > start) parts.push_back(extensions.substr(start, stop - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// ---------------------------------------------------------------------------------------------
// Reading helpers of the signature tests. Every test reads relative to the position it found and
// puts the stream back there.

// Puts the stream back at the remembered position when the test ends, also on an exception.
class PositionKeeper {
public:
    // Every ReadAt offset and the Remaining count are measured from the position remembered here.
    explicit PositionKeeper(TStream& stream) : stream_(stream), start_(stream.Position()) {}
    ~PositionKeeper() {
        try {
            // A destructor must not throw, so a failed seek back is swallowed and the stream may
            // be left elsewhere.
            stream_.SetPosition(start_);
        } catch (...) {
        }
    }
    int64_t Start() const { return start_; }
    // Bytes from the remembered position to the end of the stream.
    int64_t Remaining() { return std::max<int64_t>(0, stream_.Size() - start_); }
    // Up to count bytes from start + offset; fewer at the end of the stream.
    std::vector<uint8_t> ReadAt(int64_t offset, int64_t count) {
        std::vector<uint8_t> bytes;
        // A negative offset, an offset at or past the end, or a count of zero or less gives an
        // empty vector without touching the stream.
        if (offset < 0 || count <= 0 || offset >= Remaining()) return bytes;
        // The count is cut to the bytes left: asking for 8 bytes at offset 95 with 100 remaining
        // gives 5. The vector is then shrunk again to what Read delivered, so callers check its
        // size before indexing.
        count = std::min(count, Remaining() - offset);
        bytes.resize(static_cast<size_t>(count));
        stream_.SetPosition(start_ + offset);
        bytes.resize(static_cast<size_t>(stream_.Read(bytes.data(), count)));
        return bytes;
    }

private:
    TStream& stream_;
    int64_t start_;
};

// LE16 of the bytes {0x34, 0x12} is 0x1234, and BE16 of the same bytes is 0x3412. In the 32-bit
// readers the top byte is cast to uint32_t before the 24-bit shift, because a promoted int would
// overflow for bytes of 0x80 and above.
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t LE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t BE32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A vector shorter than length never matches, so a short read counts as no signature.
bool StartsWith(const std::vector<uint8_t>& bytes, const void* text, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

// The first directory of a TIFF structure: its entries (tag, type, count, the raw value field)
// and the byte order. False when the header or the directory does not lie inside the stream.
struct TIFFEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    // The four value-field bytes as stored, in the file's byte order. Only ShortOrLong decodes
    // them.
    std::array<uint8_t, 4> Value;
};
struct TIFFDirectory {
    // Set by ReadFirstTIFFDirectory from the header's "MM" or "II".
    bool BigEndian = false;
    std::vector<TIFFEntry> Entries;

    // Returns the first entry with the tag, or null. The pointer stays valid only while Entries is
    // unchanged.
    const TIFFEntry* Find(uint16_t tag) const {
        for (const TIFFEntry& entry : Entries)
            if (entry.Tag == tag) return &entry;
        return nullptr;
    }
    // Type 3 decodes the first two bytes of the value field, and every other type decodes all
    // four, in the directory's byte order. The count is not consulted, so only single-value
    // entries yield their value here.
    uint32_t ShortOrLong(const TIFFEntry& entry) const {
        const uint8_t* p = entry.Value.data();
        if (entry.Type == 3) return BigEndian ? BE16(p) : LE16(p);
        return BigEndian ? BE32(p) : LE32(p);
    }
};

// Checks the byte-order mark, then takes the directory offset from header bytes 4 to 7. It reads
// the two-byte entry count there, then the 12-byte entries after it, and checks each read against
// the bytes left. firstOffset is set as soon as the header passes, even when the call later
// returns false.
bool ReadFirstTIFFDirectory(PositionKeeper& keeper, TIFFDirectory& directory, uint32_t& firstOffset) {
    const std::vector<uint8_t> header = keeper.ReadAt(0, 8);
    if (header.size() < 8) return false;
    if (header[0] == 'I' && header[1] == 'I')
        directory.BigEndian = false;
    else if (header[0] == 'M' && header[1] == 'M')
        directory.BigEndian = true;
    else
        return false;
    firstOffset = directory.BigEndian ? BE32(&header[4]) : LE32(&header[4]);
    if (firstOffset == 0 || firstOffset >= keeper.Remaining()) return false;
    const std::vector<uint8_t> countBytes = keeper.ReadAt(firstOffset, 2);
    if (countBytes.size() < 2) return false;
    const uint16_t count = directory.BigEndian ? BE16(countBytes.data()) : LE16(countBytes.data());
    // With firstOffset 8 and 10 entries, the directory needs 8 + 2 + 120 = 130 bytes from the
    // start, so a stream with 129 bytes left is refused. A zero count is refused too.
    const int64_t bytes = int64_t{count} * 12;
    if (count == 0 || firstOffset + 2 + bytes > keeper.Remaining()) return false;
    const std::vector<uint8_t> entries = keeper.ReadAt(firstOffset + 2, bytes);
    if (static_cast<int64_t>(entries.size()) < bytes) return false;
    for (uint16_t i = 0; i < count; ++i) {
        // Each entry is a tag (2 bytes), a type (2), a count (4) and the 4-byte value field.
        const uint8_t* p = &entries[size_t{i} * 12];
        TIFFEntry entry{};
        entry.Tag = directory.BigEndian ? BE16(p) : LE16(p);
        entry.Type = directory.BigEndian ? BE16(p + 2) : LE16(p + 2);
        entry.Count = directory.BigEndian ? BE32(p + 4) : LE32(p + 4);
        std::memcpy(entry.Value.data(), p + 8, 4);
        directory.Entries.push_back(entry);
    }
    return true;
}

// Runs a test and turns any exception into "no".
template <typename Test>
bool Guarded(Test test) {
    try {
        // Any exception from reading or seeking becomes false, so a test that throws just says no.
        // A PositionKeeper made inside the test has already restored the position during
        // unwinding.
        return test();
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registry

TFileFormatRecord* FindFileFormat(int32_t fileType) {
    // Returns the first entry of the type in list order, or null.
    for (auto& entry : Registry())
        if (entry->FileType == fileType) return entry.get();
    return nullptr;
}

TFileFormatRecord* FindFileFormatByExt(std::string_view ext) {
    // Matching ignores case and one leading dot, so ".JPG" and "jpg" both find an entry listing
    // JPG. The first entry in list order wins, so a built-in entry shadows a later added one with
    // the same extension.
    std::string wanted = Lower(ext);
    if (!wanted.empty() && wanted[0] == '.') wanted.erase(0, 1);
    for (auto& entry : Registry())
        for (const std::string& extension : SplitExtensions(entry->Extensions))
            if (Lower(extension) == wanted) return entry.get();
    return nullptr;
}

// Extensions come back as stored, case unchanged. An unknown type, a negative index or an index
// past the last part gives an empty string. Empty parts are dropped first, so index counts only
// non-empty extensions.
std::string GetFileExtension(int32_t fileType, int32_t index) {
    const TFileFormatRecord* entry = FindFileFormat(fileType);
    if (entry == nullptr || index < 0) return {};
    const std::vector<std::string> extensions = SplitExtensions(entry->Extensions);
    return index < static_cast<int32_t>(extensions.size()) ? extensions[static_cast<size_t>(index)] : std::string();
}

// Counts the same non-empty parts that GetFileExtension indexes, so indices 0 to count - 1 are
// valid. An unknown type gives 0.
int32_t GetExtensionCount(int32_t fileType) {
    const TFileFormatRecord* entry = FindFileFormat(fileType);
    return entry ? static_cast<int32_t>(SplitExtensions(entry->Extensions).size()) : 0;
}

// The record is copied into a block of its own, and a name or extension list longer than 80
// characters is cut to 80. The result is the entry's current index, which moves down when an
// earlier entry is unregistered. An existing file type is not checked for, so FindFileFormat keeps
// returning the earlier entry.
int32_t RegisterFileFormat(const TFileFormatRecord& record) {
    auto entry = std::make_unique<TFileFormatRecord>(record);
    if (entry->FullName.size() > ShortStringLength) entry->FullName.resize(ShortStringLength);
    if (entry->Extensions.size() > ShortStringLength) entry->Extensions.resize(ShortStringLength);
    Registry().push_back(std::move(entry));
    return static_cast<int32_t>(Registry().size()) - 1;
}

// Removes only the first entry of the type, built-in ones included, and frees it. Pointers handed
// out for it stop being valid, and later entries move down one index. An unknown type does
// nothing.
void UnregisterFileFormat(int32_t fileType) {
    auto& registry = Registry();
    const auto found = std::find_if(registry.begin(), registry.end(),
                                    [fileType](const auto& entry) { return entry->FileType == fileType; });
    if (found != registry.end()) registry.erase(found);
}

int32_t FileFormatCount() { return static_cast<int32_t>(Registry().size()); }

TFileFormatRecord* FileFormatAt(int32_t index) {
    // Negative or too-large indices give null without touching the list.
    if (index < 0 || index >= FileFormatCount()) return nullptr;
    return Registry()[static_cast<size_t>(index)].get();
}

// ---------------------------------------------------------------------------------------------
// Signature tests

namespace iesignature {

bool IsTIFF(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        // More than 8 bytes must remain before the 0xBA check and the directory read are tried.
        if (keeper.Remaining() <= 8) return false;
        const std::vector<uint8_t> header = keeper.ReadAt(0, 9);
        // "MM" followed by 0xBA after the header is another format that shares the prefix.
        if (header.size() >= 9 && header[0] == 'M' && header[8] == 0xBA) return false;
        TIFFDirectory directory;
        uint32_t firstOffset = 0;
        if (!ReadFirstTIFFDirectory(keeper, directory, firstOffset)) return false;
        // Only the presence of the tags that IsDNG reads as width and height is required; their
        // values are not checked.
        return directory.Find(256) != nullptr && directory.Find(257) != nullptr;
    });
}

// Accepts a TIFF structure on any of three signs in its first directory. The first is tag 50706 of
// type 1 with four values. The second is a single type-3 tag 262 whose value is 32803 or 34892.
// The third is tags 330 and 37398 together, with width and height both under 200, such as 160 by
// 120. Width and height are needed only on the third route.
bool IsDNG(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        TIFFDirectory directory;
        uint32_t firstOffset = 0;
        if (!ReadFirstTIFFDirectory(keeper, directory, firstOffset)) return false;
        const TIFFEntry* version = directory.Find(50706);
        if (version != nullptr && version->Type == 1 && version->Count == 4) return true;
        const TIFFEntry* photometric = directory.Find(262);
        if (photometric != nullptr && photometric->Type == 3 && photometric->Count == 1) {
            const uint32_t value = directory.ShortOrLong(*photometric);
            if (value == 32803 || value == 34892) return true;
        }
        const TIFFEntry* width = directory.Find(256);
        const TIFFEntry* height = directory.Find(257);
        return directory.Find(330) != nullptr && directory.Find(37398) != nullptr && width != nullptr &&
               height != nullptr && directory.ShortOrLong(*width) < 200 && directory.ShortOrLong(*height) < 200;
    });
}

bool IsDICOM(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        // Needs 132 bytes from the start. The four letters sit after 128 bytes that are not
        // checked.
        return StartsWith(keeper.ReadAt(128, 4), "DICM", 4);
    });
}

bool IsDCX(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        const std::vector<uint8_t> magic = keeper.ReadAt(0, 4);
        // The little-endian value at the start must match exactly; no other header field is
        // tested.
        if (magic.size() < 4 || LE32(magic.data()) != 0x3ADE68B1u) return false;
        // Page offsets: up to 1024, ended by 0; every one must point inside the stream.
        const std::vector<uint8_t> table = keeper.ReadAt(4, 4 * 1024);
        // Offsets count from the test's start. A table cut short by the end of the stream with no
        // 0 seen still passes: a 20-byte stream holds four offsets, and if all four point inside
        // it the test says yes.
        for (size_t i = 0; i + 4 <= table.size(); i += 4) {
            const uint32_t offset = LE32(&table[i]);
            if (offset == 0) return true;
            if (offset >= keeper.Remaining()) return false;
        }
        return true;
    });
}

namespace {
// An icon or cursor directory: reserved 0, the type, a non-zero count, and entries with reserved
// byte 0, a non-zero size and data that starts after the entry.
bool IsIconDirectory(TStream& stream, uint16_t type) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        // More than 22 bytes means room for at least the 6-byte header and one 16-byte entry.
        if (keeper.Remaining() <= 22) return false;
        const std::vector<uint8_t> header = keeper.ReadAt(0, 6);
        if (header.size() < 6 || LE16(&header[0]) != 0 || LE16(&header[2]) != type) return false;
        const uint16_t count = LE16(&header[4]);
        if (count == 0) return false;
        const std::vector<uint8_t> entries = keeper.ReadAt(6, int64_t{count} * 16);
        if (entries.size() < size_t{count} * 16) return false;
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* entry = &entries[size_t{i} * 16];
            // after is the end of this entry, not of the whole directory. Entry 0 must point at 22
            // or later, entry 1 at 38 or later.
            const uint32_t after = 6 + 16 * (uint32_t{i} + 1);
            // Byte 3 must be 0 and the 32-bit value at 8 non-zero. The value at 12 is the data
            // offset; the data itself is not read.
            if (entry[3] != 0 || LE32(entry + 8) == 0 || LE32(entry + 12) < after) return false;
        }
        return true;
    });
}
}  // namespace

// Both share one directory layout and differ only in the type word, 1 or 2.
bool IsICO(TStream& stream) { return IsIconDirectory(stream, 1); }
bool IsCUR(TStream& stream) { return IsIconDirectory(stream, 2); }

bool IsTGA(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        const std::vector<uint8_t> header = keeper.ReadAt(0, 18);
        if (header.size() < 18) return false;
        // There is no signature to compare. The test accepts on field values alone: colour-map
        // type 0 or 1, a listed image type and depth, and non-zero 16-bit values at 12 and 14.
        const uint8_t colorMapType = header[1], imageType = header[2], depth = header[16];
        const bool typeOk = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                            imageType == 10 || imageType == 11;
        const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 15 || depth == 16 || depth == 24 ||
                             depth == 32;
        return typeOk && colorMapType <= 1 && depthOk && LE16(&header[12]) != 0 && LE16(&header[14]) != 0;
    });
}

bool IsPNM(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        // Enough of the header for the magic, the sizes and the comments before them.
        const std::vector<uint8_t> bytes = keeper.ReadAt(0, 65536);
        std::vector<std::string> tokens;
        size_t i = 0;
        // Collects the first three tokens, skipping whitespace and '#' comments up to a line end.
        // A token stops at whitespace, at '#' or at 32 characters, so a longer run continues as
        // the next token.
        while (tokens.size() < 3 && i < bytes.size()) {
            const char c = static_cast<char>(bytes[i]);
            if (c == '#') {
                while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') ++i;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else {
                std::string token;
                while (i < bytes.size() && !std::isspace(bytes[i]) && bytes[i] != '#' && token.size() < 32)
                    token += static_cast<char>(bytes[i++]);
                tokens.push_back(token);
            }
        }
        if (tokens.size() < 3) return false;
        if (tokens[0].size() != 2 || tokens[0][0] != 'P' || tokens[0][1] < '1' || tokens[0][1] > '6') return false;
        auto number = [](const std::string& token) -> int64_t {
            if (token.empty() || token.size() > 9) return -1;
            for (char c : token)
                if (c < '0' || c > '9') return -1;
            return std::stoll(token);
        };
        // number accepts only 1 to 9 decimal digits, which keeps signs out of stoll and its result
        // far from overflow. "P6 # made\n640 480" gives P6, 640 and 480 and passes, while "P6 640
        // -1" fails.
        return number(tokens[1]) > 0 && number(tokens[2]) > 0;
    });
}

bool IsJP2(TStream& stream) {
    // Only the fixed 12-byte signature at the start is compared; a shorter stream fails in
    // StartsWith.
    static constexpr uint8_t signature[12] = {0, 0, 0, 12, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    return Guarded([&] {
        PositionKeeper keeper(stream);
        return StartsWith(keeper.ReadAt(0, 12), signature, 12);
    });
}

bool IsJ2K(TStream& stream) {
    // The first four bytes must match exactly; nothing after them is read.
    static constexpr uint8_t signature[4] = {0xFF, 0x4F, 0xFF, 0x51};
    return Guarded([&] {
        PositionKeeper keeper(stream);
        return StartsWith(keeper.ReadAt(0, 4), signature, 4);
    });
}

bool IsWMF(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        const std::vector<uint8_t> start = keeper.ReadAt(0, 20);
        if (start.size() < 4) return false;
        // Only the first four of these bytes are used. When they hold this value the header is
        // looked for 22 bytes in; otherwise it is looked for at the start.
        const int64_t headerAt = LE32(start.data()) == 2596720087u ? 22 : 0;   // after a placeable header
        const std::vector<uint8_t> header = keeper.ReadAt(headerAt, 18);
        // The 18-byte header must be complete, with 1 in the word at 0, 9 at 2 and 0 at 16.
        return header.size() == 18 && LE16(&header[0]) == 1 && LE16(&header[2]) == 9 && LE16(&header[16]) == 0;
    });
}

bool IsEMF(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        const std::vector<uint8_t> header = keeper.ReadAt(0, 100);
        // Fewer than 100 bytes fail even when the first 32-bit value and the text at 40 would
        // match.
        return header.size() == 100 && LE32(header.data()) == 1 && std::memcmp(&header[40], " EMF", 4) == 0;
    });
}

bool IsPSD(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        const std::vector<uint8_t> header = keeper.ReadAt(0, 26);
        // Values are big-endian. The version at 4 must be 1, channels at 12 from 1 to 24, depth at
        // 22 from 1 to 16 or 32, and mode at 24 at most 9.
        if (header.size() < 26 || !StartsWith(header, "8BPS", 4) || BE16(&header[4]) != 1) return false;
        const uint16_t channels = BE16(&header[12]), depth = BE16(&header[22]), mode = BE16(&header[24]);
        return channels >= 1 && channels <= 24 && ((depth >= 1 && depth <= 16) || depth == 32) && mode <= 9;
    });
}

bool IsVect(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        const std::vector<uint8_t> header = keeper.ReadAt(0, 4);
        // The fourth byte may be anything from '1' to 'P' in character order. That takes in the
        // digits 1 to 9, some punctuation and the letters A to P.
        return StartsWith(header, "IEV", 3) && header.size() == 4 && header[3] >= '1' && header[3] <= 'P';
    });
}

bool IsLayers(TStream& stream) {
    // There is no PositionKeeper here. Restoring the position rests with IEIsLayersStream, while
    // DetectFileType and IsAll set the position themselves before their next read.
    return Guarded([&] { return IEIsLayersStream(stream); });
}

bool IsAll(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        const std::vector<uint8_t> offsetBytes = keeper.ReadAt(0, 4);
        if (offsetBytes.size() < 4) return false;
        // The offset is read as signed, so values of 2^31 and above turn negative and fail. It
        // must leave room for the 4-byte offset field and lie inside the stream.
        const int32_t offset = static_cast<int32_t>(LE32(offsetBytes.data()));
        if (offset < 4 || offset > keeper.Remaining()) return false;
        // Layer data starts right after the offset field and vector data at the stored offset,
        // both counted from the test's start. The keeper puts the stream back after both tries.
        stream.SetPosition(keeper.Start() + 4);
        if (!IsLayers(stream)) return false;
        stream.SetPosition(keeper.Start() + offset);
        return IsVect(stream);
    });
}

bool IsRAW(TStream& stream) {
    // IEIsRAWStream is a function pointer that may be unset; without it, only DNG structures count
    // as RAW.
    if (IEIsRAWStream != nullptr) return Guarded([&] { return IEIsRAWStream(stream); });
    return IsDNG(stream);
}

}  // namespace iesignature

// ---------------------------------------------------------------------------------------------
// Detection

bool IsAVIStream(TStream& stream) {
    return Guarded([&] {
        PositionKeeper keeper(stream);
        const std::vector<uint8_t> header = keeper.ReadAt(0, 12);
        // The first four bytes must be "RIFF" and bytes 8 to 11 "AVI "; the 32-bit value at 4 is
        // not checked.
        return header.size() == 12 && std::memcmp(header.data(), "RIFF", 4) == 0 &&
               std::memcmp(&header[8], "AVI ", 4) == 0;
    });
}

namespace {
// The detection steps of all built-in rows in the order they run.
struct OrderedStep {
    int32_t Order;
    TIEDetectTest Test;
    int32_t FileType;
};
const std::vector<OrderedStep>& DetectionSteps() {
    static const std::vector<OrderedStep> steps = [] {
        std::vector<OrderedStep> list;
        for (const TIEFormatRow& row : BuiltInFormats())
            for (const TIEDetectStep& step : row.Detect)
                if (step.Test != nullptr) list.push_back({step.Order, step.Test, row.FileType});
        // Built once, on the first call. stable_sort keeps steps with equal Order in the order of
        // BuiltInFormats and of each row's own list.
        std::stable_sort(list.begin(), list.end(),
                         [](const OrderedStep& a, const OrderedStep& b) { return a.Order < b.Order; });
        return list;
    }();
    return steps;
}
// The step at which the formats added by the application try their own tests.
constexpr int32_t AddedFormatsStep = 26;
}  // namespace

int32_t DetectFileType(TStream& stream) {
    int64_t start = 0;
    try {
        // A stream that cannot report its position gives ioUnknown before any test runs.
        start = stream.Position();
    } catch (...) {
        return ioUnknown;
    }
    try {
        // With an image at offset 1000 of a 5000-byte stream, the tests see 4000 bytes and measure
        // their offsets from 1000.
        PositionKeeper keeper(stream);
        // Sizes count from the detection's own start, so that an embedded image is found.
        const int64_t size = keeper.Remaining();
        // Each test starts again at the detection's start, since a test may leave the stream
        // elsewhere. The keeper resets it once more when detection ends.
        auto back = [&] { stream.SetPosition(start); };
        // Formats added by the application: their own tests, in list order.
        auto addedFormat = [&]() -> int32_t {
            // The count is read on every pass. Built-in entries answer no through BuiltInTest and
            // entries without a test are skipped, so only added formats with a test can match, the
            // first in list order winning.
            for (int32_t i = 0; i < FileFormatCount(); ++i) {
                const TFileFormatRecord* entry = FileFormatAt(i);
                if (entry == nullptr || entry->TestFunction == nullptr) continue;
                back();
                if (entry->TestFunction(stream, entry->FileType)) return entry->FileType;
            }
            return ioUnknown;
        };
        bool addedTried = false;
        for (const OrderedStep& step : DetectionSteps()) {
            // The added formats run once, just before the first step whose Order exceeds 26. Steps
            // of order 26 or less therefore take precedence over them; later steps do not.
            if (!addedTried && step.Order > AddedFormatsStep) {
                addedTried = true;
                if (const int32_t found = addedFormat(); found != ioUnknown) return found;
            }
            back();
            // The first step that answers yes decides, and its row's FileType is returned without
            // trying the rest.
            if (step.Test(stream, size)) return step.FileType;
        }
        // When no step has an order above 26, the added formats are tried after all the steps.
        if (!addedTried) return addedFormat();
    } catch (...) {
        // Detection never raises: nothing was found.
    }
    return ioUnknown;
}

int32_t DetectFileTypeOfFile(const WideString& fileName, bool checkExt) {
    // An empty name or a missing file gives ioUnknown without opening anything. A file that fails
    // to open or read also counts as unknown, but the extension rules below still run.
    if (fileName.empty() || !FileExists(fileName)) return ioUnknown;
    int32_t result = ioUnknown;
    try {
        TIEWideFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        result = DetectFileType(file);
    } catch (...) {
        result = ioUnknown;
    }
    // FindFileFormatByExt drops one leading dot and ignores case, so this finds the same entry a
    // bare extension would.
    const TFileFormatRecord* entry = FindFileFormatByExt(ExtractFileExt(A(fileName)));
    // A TIFF-structured camera file named as one is camera RAW.
    if (entry != nullptr && entry->FileType == ioRAW && result == ioTIFF) result = ioRAW;
    // An added format's extension decides even when the content matched nothing or another format.
    if (entry != nullptr && !entry->InternalFormat) {
        // The extension of a format the application added wins over the content.
        result = entry->FileType;
    } else if (checkExt && result != ioUnknown) {
        if (entry == nullptr || result == ioICO || result == ioCUR)
            result = entry ? entry->FileType : ioUnknown;
        else if (entry->FileType != result)
            result = ioUnknown;
    }
    return result;
}
