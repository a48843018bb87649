/*
 * Reads and writes AMF0 values and the shared-object files built from them, all big-endian.
 * ReadAMF0 switches on the type byte to small readers, each of which checks the bytes left before
 * taking any and moves Pos only past what it read. Object, ECMAArray and TypedObject share
 * ReadMembers, which calls ReadAMF0 again one level deeper. WriteAMF0 mirrors the reader through
 * the Put helpers, and the shared-object reader and writer wrap a run of named values in a fixed
 * header.
 */
#include "player/media/SWFPlayerLoadAMF.h"

#include <cstring>

namespace {

// Big-endian: bytes 0x01 0x02 give 0x0102. The Size - Pos test needs Pos <= Size, which holds
// because the readers only move past bytes they have checked. On false, Pos and Value are left as
// they were.
bool ReadU16(const uint8_t* Data, size_t Size, size_t& Pos, uint16_t& Value) {
    if (Size - Pos < 2) return false;
    Value = uint16_t(Data[Pos] << 8 | Data[Pos + 1]);
    Pos += 2;
    return true;
}

bool ReadU32(const uint8_t* Data, size_t Size, size_t& Pos, uint32_t& Value) {
    if (Size - Pos < 4) return false;
    Value = uint32_t(Data[Pos]) << 24 | uint32_t(Data[Pos + 1]) << 16 | uint32_t(Data[Pos + 2]) << 8 | Data[Pos + 3];
    Pos += 4;
    return true;
}

// The eight bytes are gathered most significant first into an integer, and its bits are copied
// into the double, so the result does not depend on the machine's byte order.
bool ReadDouble(const uint8_t* Data, size_t Size, size_t& Pos, double& Value) {
    if (Size - Pos < 8) return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Data[Pos + size_t(i)];
    std::memcpy(&Value, &bits, 8);
    Pos += 8;
    return true;
}

// Bytes of the given length, checked against what remains before anything is allocated.
bool ReadBytes(const uint8_t* Data, size_t Size, size_t& Pos, size_t Length, std::string& Text) {
    if (Size - Pos < Length) return false;
    Text.assign(reinterpret_cast<const char*>(Data + Pos), Length);
    Pos += Length;
    return true;
}

bool ReadShortString(const uint8_t* Data, size_t Size, size_t& Pos, std::string& Text) {
    uint16_t length = 0;
    return ReadU16(Data, Size, Pos, length) && ReadBytes(Data, Size, Pos, length, Text);
}

// Members up to the end marker (an empty name and type 9).
bool ReadMembers(const uint8_t* Data, size_t Size, size_t& Pos, TAMFValue& Value, int Depth) {
    for (;;) {
        std::string name;
        if (!ReadShortString(Data, Size, Pos, name)) return false;
        // The end marker is taken only when the byte after the empty name is 9. An empty name
        // followed by any other type is read as an ordinary member. Each member is read one level
        // deeper, so deep nesting stops at kMaxAMFDepth.
        if (name.empty() && Pos < Size && Data[Pos] == 9) {
            ++Pos;
            return true;
        }
        TAMFValue member;
        if (!ReadAMF0(Data, Size, Pos, member, Depth + 1)) return false;
        Value.Members.emplace_back(std::move(name), std::move(member));
    }
}

void PutU16(TBytes& Out, uint32_t Value) {
    Out.push_back(uint8_t(Value >> 8));
    Out.push_back(uint8_t(Value));
}

void PutU32(TBytes& Out, uint32_t Value) {
    PutU16(Out, Value >> 16);
    PutU16(Out, Value & 0xFFFF);
}

void PutDouble(TBytes& Out, double Value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &Value, 8);
    for (int i = 7; i >= 0; --i) Out.push_back(uint8_t(bits >> (8 * i)));
}

// A name or short string; longer texts are cut to the 16-bit length.
void PutShortString(TBytes& Out, const std::string& Text) {
    // A text of 70000 bytes writes length 65535 and its first 65535 bytes, so it reads back
    // shorter than it was written.
    const size_t length = std::min<size_t>(Text.size(), 0xFFFF);
    PutU16(Out, uint32_t(length));
    Out.insert(Out.end(), Text.begin(), Text.begin() + std::ptrdiff_t(length));
}

void PutMembers(TBytes& Out, const TAMFValue& Value) {
    for (const auto& [name, member] : Value.Members) {
        if (name.empty()) continue;   // an empty name would read as the end marker
        PutShortString(Out, name);
        WriteAMF0(member, Out);
    }
    // The end marker, a zero-length name and type 9, is exactly what ReadMembers stops on.
    PutU16(Out, 0);
    Out.push_back(9);
}

}  // namespace

bool ReadAMF0(const uint8_t* Data, size_t Size, size_t& Pos, TAMFValue& Value, int Depth) {
    // Depth counts from the caller's 0, so a value at level 64 is still read and one at level 65
    // fails. Pos >= Size also catches an empty buffer.
    if (Depth > kMaxAMFDepth || Pos >= Size) return false;
    const uint8_t type = Data[Pos++];
    // Value is cleared first so that fields from an earlier use do not survive. Kind takes the raw
    // type byte even when that byte is unknown and the call then fails.
    Value = TAMFValue();
    Value.Kind = TAMFValue::TKind(type);
    uint32_t count = 0;
    switch (type) {
        case TAMFValue::Number:
            return ReadDouble(Data, Size, Pos, Value.Num);
        case TAMFValue::Boolean:
            if (Pos >= Size) return false;
            Value.Bool = Data[Pos++] != 0;
            return true;
        case TAMFValue::String:
            return ReadShortString(Data, Size, Pos, Value.Text);
        case TAMFValue::Object:
            return ReadMembers(Data, Size, Pos, Value, Depth);
        case TAMFValue::Null:
        case TAMFValue::Undefined:
            return true;
        case TAMFValue::Reference:
            return ReadU16(Data, Size, Pos, Value.Index);
        case TAMFValue::ECMAArray:
            // The count is the array's length: the members run to the end marker.
            return ReadU32(Data, Size, Pos, Value.Count) && ReadMembers(Data, Size, Pos, Value, Depth);
        case TAMFValue::StrictArray:
            if (!ReadU32(Data, Size, Pos, count)) return false;
            // Every item takes at least a byte: a count beyond the bytes left is bad data.
            if (count > Size - Pos) return false;
            Value.Items.resize(count);
            for (TAMFValue& item : Value.Items)
                if (!ReadAMF0(Data, Size, Pos, item, Depth + 1)) return false;
            return true;
        case TAMFValue::Date: {
            uint16_t zone = 0;
            if (!ReadDouble(Data, Size, Pos, Value.Num) || !ReadU16(Data, Size, Pos, zone)) return false;
            // The zone is read as 16 unsigned bits and kept as signed, so 0xFFFF becomes -1.
            Value.TimeZone = int16_t(zone);
            return true;
        }
        case TAMFValue::LongString:
        case TAMFValue::XMLDocument:
            // The 32-bit length could name up to 4 GiB, but ReadBytes refuses it before allocating
            // unless that many bytes remain.
            return ReadU32(Data, Size, Pos, count) && ReadBytes(Data, Size, Pos, count, Value.Text);
        case TAMFValue::TypedObject:
            return ReadShortString(Data, Size, Pos, Value.Text) && ReadMembers(Data, Size, Pos, Value, Depth);
        default:
            return false;
    }
}

void WriteAMF0(const TAMFValue& Value, TBytes& Out) {
    // The type byte is Kind as stored. Kinds with no case below, Null and Undefined among them,
    // write this byte alone.
    Out.push_back(uint8_t(Value.Kind));
    switch (Value.Kind) {
        case TAMFValue::Number: PutDouble(Out, Value.Num); break;
        case TAMFValue::Boolean: Out.push_back(Value.Bool ? 1 : 0); break;
        case TAMFValue::String: PutShortString(Out, Value.Text); break;
        case TAMFValue::Object: PutMembers(Out, Value); break;
        case TAMFValue::Reference: PutU16(Out, Value.Index); break;
        case TAMFValue::ECMAArray:
            // Count is written as kept, not recomputed from Members, so reading and writing an
            // array keeps its stated length.
            PutU32(Out, Value.Count);
            PutMembers(Out, Value);
            break;
        case TAMFValue::StrictArray:
            PutU32(Out, uint32_t(Value.Items.size()));
            for (const TAMFValue& item : Value.Items) WriteAMF0(item, Out);
            break;
        case TAMFValue::Date:
            PutDouble(Out, Value.Num);
            PutU16(Out, uint16_t(Value.TimeZone));
            break;
        case TAMFValue::LongString:
        case TAMFValue::XMLDocument:
            PutU32(Out, uint32_t(Value.Text.size()));
            Out.insert(Out.end(), Value.Text.begin(), Value.Text.end());
            break;
        case TAMFValue::TypedObject:
            PutShortString(Out, Value.Text);
            PutMembers(Out, Value);
            break;
        default:   // Null, Undefined: the type alone
            break;
    }
}

bool ReadSharedObjectFile(const TBytes& File, TSharedObjectFile& Result) {
    const uint8_t* data = File.data();
    const size_t size = File.size();
    size_t pos = 0;
    uint16_t magic = 0;
    uint32_t length = 0, version = 0;
    std::string marker;
    // The header must be the magic, a length equal to exactly the bytes after it, and the ten
    // marker bytes. A file with extra or missing bytes fails here.
    if (!ReadU16(data, size, pos, magic) || magic != 0x00BF || !ReadU32(data, size, pos, length) ||
        length != size - pos || !ReadBytes(data, size, pos, 10, marker) ||
        marker != std::string("TCSO\0\x04\0\0\0\0", 10))
        return false;
    // Result is replaced only after the header passes. A header failure leaves it untouched, while
    // a later failure leaves it partly filled.
    Result = TSharedObjectFile();
    if (!ReadShortString(data, size, pos, Result.Name) || !ReadU32(data, size, pos, version) || version != 0)
        return false;
    while (pos < size) {
        std::string name;
        TAMFValue value;
        // The pos >= size test makes sure the byte after the value exists before it is passed
        // over.
        if (!ReadShortString(data, size, pos, name) || !ReadAMF0(data, size, pos, value) || pos >= size) return false;
        ++pos;   // the member's closing 0 byte
        Result.Data.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

TBytes WriteSharedObjectFile(const TSharedObjectFile& File) {
    const char marker[] = "TCSO\0\x04\0\0\0\0";
    // The body is built first because the length field must hold its size. That length counts
    // everything after the six leading bytes, the same span ReadSharedObjectFile compares against.
    TBytes body(marker, marker + 10);
    PutShortString(body, File.Name);
    PutU32(body, 0);
    for (const auto& [name, value] : File.Data) {
        PutShortString(body, name);
        WriteAMF0(value, body);
        body.push_back(0);
    }
    TBytes out;
    PutU16(out, 0x00BF);
    PutU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
