// AMF0 values and shared-object files: one table of values and their exact bytes, read and
// written; a whole file; and damaged or hostile data that must fail cleanly.
#include <gtest/gtest.h>

#include "player/media/SWFPlayerLoadAMF.h"
#include "player/tests/LoadSeeds.h"
#include "testsupport/TestSupport.h"

namespace {

// Tests the AMF0 value reader and writer and the shared-object file format. One table pairs each
// kind of value with its exact bytes: each value is written, read back, and every shorter copy of
// its bytes must fail. A shared-object file is written, read back, damaged one bit at a time and
// cut short. Hostile inputs (deep nesting, huge counts, unknown markers) must fail without
// allocating. The helpers above the tests build values by kind.
TAMFValue Number(double Value) {
    TAMFValue v;
    v.Kind = TAMFValue::Number;
    v.Num = Value;
    return v;
}

// Kind defaults to String, but the same Text field also carries long strings, XML and the class
// name of a typed object ("P" below).
TAMFValue Text(const std::string& Value, TAMFValue::TKind Kind = TAMFValue::String) {
    TAMFValue v;
    v.Kind = Kind;
    v.Text = Value;
    return v;
}

// Only Kind is set, so each caller fills just the fields its kind uses.
TAMFValue Of(TAMFValue::TKind Kind) {
    TAMFValue v;
    v.Kind = Kind;
    return v;
}

TEST(LoadAMF, ValuesAndTheirBytes) {
    TAMFValue boolean = Of(TAMFValue::Boolean);
    boolean.Bool = true;
    TAMFValue object = Of(TAMFValue::Object);
    object.Members = {{"a", Number(1)}, {"b", Text("x")}};
    TAMFValue ecma = Of(TAMFValue::ECMAArray);
    ecma.Members = {{"0", Of(TAMFValue::Null)}};
    // Count is written as the four bytes after marker 08 (00 00 00 01) and is set apart from
    // Members; the sparse case gives 3 with one member.
    ecma.Count = 1;
    // An array of length 3 with its last element alone.
    TAMFValue sparse = Of(TAMFValue::ECMAArray);
    sparse.Members = {{"2", Text("z")}};
    sparse.Count = 3;
    TAMFValue strict = Of(TAMFValue::StrictArray);
    strict.Items = {Of(TAMFValue::Undefined), boolean};
    TAMFValue date = Of(TAMFValue::Date);
    date.Num = 1000;
    // Num 1000 is the double 40 8F 40 00…, and a time zone of -60 is the 16-bit FF C4.
    date.TimeZone = -60;
    TAMFValue reference = Of(TAMFValue::Reference);
    reference.Index = 2;
    TAMFValue typed = Text("P", TAMFValue::TypedObject);
    typed.Members = {{"n", Number(-0.5)}};
    struct TCase {
        TAMFValue Value;
        std::string Hex;
    } cases[] = {
        {Number(1.5), "00 3F F8 00 00 00 00 00 00"},
        {boolean, "01 01"},
        {Text("hi"), "02 00 02 68 69"},
        {object, "03 00 01 61 00 3F F0 00 00 00 00 00 00 00 01 62 02 00 01 78 00 00 09"},
        {Of(TAMFValue::Null), "05"},
        {Of(TAMFValue::Undefined), "06"},
        {reference, "07 00 02"},
        {ecma, "08 00 00 00 01 00 01 30 05 00 00 09"},
        {sparse, "08 00 00 00 03 00 01 32 02 00 01 7A 00 00 09"},
        {strict, "0A 00 00 00 02 06 01 01"},
        {date, "0B 40 8F 40 00 00 00 00 00 FF C4"},
        {Text("long", TAMFValue::LongString), "0C 00 00 00 04 6C 6F 6E 67"},
        {Text("<a/>", TAMFValue::XMLDocument), "0F 00 00 00 04 3C 61 2F 3E"},
        {typed, "10 00 01 50 00 01 6E 00 BF E0 00 00 00 00 00 00 00 00 09"},
    };
    for (const TCase& c : cases) {
        const TBytes bytes = testsupport::Hex(c.Hex);
        // Each case's bytes are kept as a seed named by its first hex byte, the type marker.
        loadseeds::Keep(loadseeds::AMF0, "amf-" + c.Hex.substr(0, 2), bytes);
        TBytes written;
        WriteAMF0(c.Value, written);
        // Comparing hex text makes a mismatch print both byte strings.
        EXPECT_EQ(testsupport::ToHex(written), testsupport::ToHex(bytes)) << c.Hex;
        TAMFValue read;
        size_t pos = 0;
        ASSERT_TRUE(ReadAMF0(bytes.data(), bytes.size(), pos, read)) << c.Hex;
        // The read must end exactly at the end, so objects consume their 00 00 09 end marker.
        EXPECT_EQ(pos, bytes.size()) << c.Hex;
        EXPECT_EQ(read, c.Value) << c.Hex;
        // Cut short anywhere, the value fails without reading past the data.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            // The cut runs from 0 to size - 1: every proper prefix, the empty one included.
            const TBytes part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
            size_t at = 0;
            TAMFValue partial;
            EXPECT_FALSE(ReadAMF0(part.data(), part.size(), at, partial)) << c.Hex << " cut at " << cut;
        }
    }
}

TEST(LoadAMF, SharedObjectFile) {
    TSharedObjectFile file;
    file.Name = "prefs";
    file.Data = {{"score", Number(42)}, {"who", Text("ann")}};
    // The length 0x32 (50) counts the 56 bytes after the 2-byte tag and itself; each entry is a
    // bare name, a value and a 00 byte.
    const std::string hex =
        "00 BF 00 00 00 32 54 43 53 4F 00 04 00 00 00 00 00 05 70 72 65 66 73 00 00 00 00"
        " 00 05 73 63 6F 72 65 00 40 45 00 00 00 00 00 00 00"
        " 00 03 77 68 6F 02 00 03 61 6E 6E 00";
    const TBytes written = WriteSharedObjectFile(file);
    loadseeds::Keep(loadseeds::SharedObject, "prefs.sol", written);
    EXPECT_EQ(testsupport::ToHex(written), testsupport::ToHex(testsupport::Hex(hex)));
    TSharedObjectFile read;
    ASSERT_TRUE(ReadSharedObjectFile(written, read));
    EXPECT_EQ(read.Name, "prefs");
    EXPECT_EQ(read.Data, file.Data);
    // A wrong length, marker or version, or a file cut short, is not a shared object.
    for (size_t at : {size_t(1), size_t(5), size_t(6), size_t(26)}) {
        TBytes damaged = written;
        // XOR with 0x01 changes one bit, so each copy differs from the good file in a single byte.
        damaged[at] ^= 0x01;
        EXPECT_FALSE(ReadSharedObjectFile(damaged, read)) << at;
    }
    for (size_t cut = 0; cut < written.size(); ++cut)
        EXPECT_FALSE(ReadSharedObjectFile(TBytes(written.begin(), written.begin() + std::ptrdiff_t(cut)), read)) << cut;
}

TEST(LoadAMF, HostileValuesFailCleanly) {
    size_t pos = 0;
    TAMFValue value;
    // Nesting past the bound: strict arrays of one item, a thousand deep.
    TBytes deep;
    // Each level is marker 0A and a big-endian count of 1: 1000 levels are 5000 bytes before the
    // final null.
    for (int i = 0; i < 1000; ++i) deep.insert(deep.end(), {0x0A, 0, 0, 0, 1});
    deep.push_back(0x05);
    EXPECT_FALSE(ReadAMF0(deep.data(), deep.size(), pos, value));
    // Counts and lengths of four billion over a few bytes allocate nothing.
    for (const char* hex : {"0A FF FF FF FF 05", "0C FF FF FF FF 41", "0F 7F FF FF FF", "02 FF FF 41",
                            "08 00 00 00 05 00 01 61", "03 00 01 61", "04", "11", "0D"}) {
        const TBytes bytes = testsupport::Hex(hex);
        pos = 0;
        EXPECT_FALSE(ReadAMF0(bytes.data(), bytes.size(), pos, value)) << hex;
    }
    // Nesting within the bound reads.
    TBytes fine;
    // Exactly kMaxAMFDepth levels must still read; 1000 levels fail above, so the bound lies
    // between them.
    for (int i = 0; i < kMaxAMFDepth; ++i) fine.insert(fine.end(), {0x0A, 0, 0, 0, 1});
    fine.push_back(0x05);
    pos = 0;
    EXPECT_TRUE(ReadAMF0(fine.data(), fine.size(), pos, value));
}

}  // namespace
