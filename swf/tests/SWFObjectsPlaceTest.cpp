/*
 * Tests reading and writing the three SWF placement tags (PlaceObject, PlaceObject2, PlaceObject3)
 * against exact byte records. A table of rows drives three parameterised tests: each row builds a
 * tag for its SWF version, and the tests check that writing gives the row's record and that
 * reading, raw clip actions, Assign copies and the XML round trip all give it back. Standalone
 * tests then cover clip event flags per version, event names, key codes and the clip action list.
 * They also cover malformed bodies that must raise EReadError, setter side effects, XML attributes
 * and placement modes, and an older form of the bitmap caching field.
 */
#include "swf/SWFObjectsPlace.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ActionsTestSupport.h"
#include "swf/SWFStrings.h"

using namespace actionstest;
using namespace swftest;

namespace {

// Wraps the shared XML reader so a test can choose a placement mode. The PlaceXML tests expect
// mode 1 to drop the clip actions but keep the name, and mode 2 to keep the clip actions but drop
// the character and the name.
void ReadXMLText(TSWFObject& tag, const std::string& xml, uint32_t placementMode = 0) {
    TXMLReadWriteSettings settings;
    settings.PlacementMode = placementMode;
    swftest::ReadXMLText(tag, xml, settings);
}

// Each call makes a fresh action, because every record takes ownership of what it is given through
// a unique_ptr.
std::unique_ptr<TSWFAction> Stop() { return std::make_unique<TSWFActionStop>(); }
std::unique_ptr<TSWFAction> Play() { return std::make_unique<TSWFActionPlay>(); }

template <typename T>
std::unique_ptr<TSWFBasedPlaceObject> Make(uint8_t version, const std::function<void(T&)>& fill) {
    auto tag = std::make_unique<T>();
    if constexpr (std::is_base_of_v<TSWFPlaceObject2, T>) tag->SWFVersion = version;
    fill(*tag);
    return tag;
}

// One table for both directions: the SWF version of the file, the tag as expected and its exact
// record.
struct PlaceRow {
    // Used as the gtest instance name after INSTANTIATE_TEST_SUITE_P replaces every
    // non-alphanumeric character.
    std::string name;
    // The version the tag is built for; the read test also requires the read tag's MinVersion to
    // be no higher than this.
    uint8_t version;
    // Called once in each test, so every test works on its own object and never on one another
    // test changed.
    std::function<std::unique_ptr<TSWFBasedPlaceObject>(uint8_t)> make;
    // The whole record as written; the read tests pass it through BodyOf before reading.
    Bytes record;
};

// Gives a blank tag of the same kind as the given one, chosen by TagID 4, 26 or 70; any other
// TagID gives a null pointer. A blank that is a TSWFPlaceObject2 or derives from it gets the row's
// version and ParseActions set to true, so its clip actions are read into action objects; the
// raw-actions test turns this off again.
std::unique_ptr<TSWFBasedPlaceObject> EmptyOf(const TSWFBasedPlaceObject& tag, uint8_t version) {
    std::unique_ptr<TSWFBasedPlaceObject> empty;
    if (tag.TagID == 4) empty = std::make_unique<TSWFPlaceObject>();
    if (tag.TagID == 26) empty = std::make_unique<TSWFPlaceObject2>();
    if (tag.TagID == 70) empty = std::make_unique<TSWFPlaceObject3>();
    if (auto* place2 = dynamic_cast<TSWFPlaceObject2*>(empty.get())) {
        place2->SWFVersion = version;
        place2->ParseActions = true;
    }
    return empty;
}

const PlaceRow PlaceRows[] = {
    {"PlaceObject without colour transform", 1,
     [](uint8_t v) { return Make<TSWFPlaceObject>(v, [](auto& t) { t.SetCharacterID(1); t.Depth = 1; }); },
     Hex("05 01 01 00 01 00 00")},
    {"PlaceObject whose body goes on after the matrix has a colour transform", 1,
     [](uint8_t v) {
         // HasColorTransform is set directly and no transform term is given, yet the record is one
         // byte longer than the first row's; the read test needs the flag to come back from that
         // record.
         return Make<TSWFPlaceObject>(v, [](auto& t) {
             t.SetCharacterID(1);
             t.Depth = 1;
             t.HasColorTransform = true;
         });
     },
     Hex("06 01 01 00 01 00 00 00")},
    {"PlaceObject with add terms", 1,
     [](uint8_t v) {
         return Make<TSWFPlaceObject>(v, [](auto& t) {
             t.SetCharacterID(1);
             t.Depth = 1;
             // Only the transform's setters are called here; the flag is not set by hand, so the
             // written record depends on those setters switching the transform on.
             t.ColorTransform.SetAddR(10);
             t.ColorTransform.SetAddG(0);
             t.ColorTransform.SetAddB(0);
         });
     },
     Hex("08 01 01 00 01 00 00 95 40 00")},
    {"PlaceObject2 moving depth 5 to a new matrix", 3,
     [](uint8_t v) {
         return Make<TSWFPlaceObject2>(v, [](auto& t) {
             t.Depth = 5;
             // A move with no character id changes whatever already stands at depth 5.
             t.PlaceFlagMove = true;
             t.GetMatrix().SetTranslate(20, 40);
         });
     },
     Hex("86 06 05 05 00 0E 51 40")},
    {"PlaceObject2 placing character 3 at depth 1 named a", 3,
     [](uint8_t v) {
         return Make<TSWFPlaceObject2>(v, [](auto& t) {
             t.Depth = 1;
             t.SetCharacterID(3);
             t.SetName("a");
         });
     },
     Hex("87 06 22 01 00 03 00 61 00")},
    // A placement may name its object with an empty name; the name field is kept.
    {"PlaceObject2 placing character 3 at depth 1 with an empty name", 3,
     [](uint8_t v) {
         return Make<TSWFPlaceObject2>(v, [](auto& t) {
             t.Depth = 1;
             t.SetCharacterID(3);
             // The name flag is set with no SetName call, so the name stays empty but is still
             // written; Place.Setters shows that SetName("") clears this flag instead.
             t.PlaceFlagHasName = true;
         });
     },
     Hex("86 06 22 01 00 03 00 00")},
    {"PlaceObject2 with a colour transform with alpha", 3,
     [](uint8_t v) {
         return Make<TSWFPlaceObject2>(v, [](auto& t) {
             t.Depth = 3;
             t.SetCharacterID(2);
             // GetColorTransform on a PlaceObject2 gives a transform with alpha (see
             // Place.Setters), so MultA is written too.
             TSWFColorTransform& transform = t.GetColorTransform();
             transform.SetMultR(256);
             transform.SetMultG(256);
             transform.SetMultB(256);
             transform.SetMultA(128);
         });
     },
     Hex("8B 06 0A 03 00 02 00 69 00 40 10 02 00")},
    {"PlaceObject2 with ratio and clip depth", 3,
     [](uint8_t v) {
         return Make<TSWFPlaceObject2>(v, [](auto& t) {
             t.Depth = 1;
             t.SetCharacterID(7);
             t.SetRatio(0x8000);
             t.SetClipDepth(2);
         });
     },
     Hex("89 06 52 01 00 07 00 00 80 02 00")},
    {"PlaceObject2 with an EnterFrame clip action, version 5", 5,
     [](uint8_t v) {
         return Make<TSWFPlaceObject2>(v, [](auto& t) {
             t.Depth = 1;
             t.SetCharacterID(4);
             // A version 5 file writes the event flags in 16 bits (see
             // ClipEvents.FlagBytesPerVersion).
             t.GetClipActions().AddActionRecord(ClipEventBit(ceEnterFrame), 0)->Add(Stop());
         });
     },
     Hex("93 06 82 01 00 04 00 00 00 02 00 02 00 02 00 00 00 07 00 00 00")},
    {"PlaceObject2 with a KeyPress record and two events, version 6", 6,
     [](uint8_t v) {
         return Make<TSWFPlaceObject2>(v, [](auto& t) {
             t.Depth = 1;
             t.SetCharacterID(4);
             TSWFClipActions& actions = t.GetClipActions();
             // Events 0 with key code 13: ClipEvents.RecordsAndKeyCodes shows that a non-zero key
             // code adds ceKeyPress to the record's events.
             actions.AddActionRecord(0, 13)->Add(Stop());
             actions.AddActionRecord(ClipEventBit(ceLoad) | ClipEventBit(ceMouseDown), 0)->Add(Play());
         });
     },
     Hex("A4 06 82 01 00 04 00 00 00 11 00 02 00 00 00 02 00 03 00 00 00 0D 07 00 11 00 00 00 02 00 00 00 06 00 "
         "00 00 00 00")},
    {"PlaceObject2 with a DragOut record, version 7", 7,
     [](uint8_t v) {
         return Make<TSWFPlaceObject2>(v, [](auto& t) {
             t.Depth = 2;
             t.PlaceFlagMove = true;
             // The record gets no actions, so only the event flags, size and closing bytes of an
             // empty record are written.
             t.GetClipActions().AddActionRecord(ClipEventBit(ceDragOut) | ClipEventBit(ceConstruct), 0);
         });
     },
     Hex("96 06 81 02 00 00 00 00 00 05 00 00 00 05 00 01 00 00 00 00 00 00 00 00")},
    {"PlaceObject3 with blend mode 3 after the clip depth", 8,
     [](uint8_t v) {
         return Make<TSWFPlaceObject3>(v, [](auto& t) {
             t.Depth = 2;
             t.SetCharacterID(1);
             t.SetClipDepth(5);
             t.BlendMode = 3;
             // The blend mode is written only with this flag; setting BlendMode alone is not
             // enough (see Place.WrittenAsPlaceObject2).
             t.PlaceFlagHasBlendMode = true;
         });
     },
     Hex("89 11 42 02 02 00 01 00 05 00 03")},
    {"PlaceObject3 with a class name before the character id, version 10", 10,
     [](uint8_t v) {
         return Make<TSWFPlaceObject3>(v, [](auto& t) {
             t.Depth = 1;
             t.SetCharacterID(5);
             // SetClassName also sets PlaceFlagHasClassName and raises MinVersion to 9 (see
             // Place.Setters), so this row uses version 10.
             t.SetClassName("Foo");
         });
     },
     Hex("8A 11 02 08 01 00 46 6F 6F 00 05 00")},
    {"PlaceObject3 placing an image by class, version 9", 9,
     [](uint8_t v) {
         return Make<TSWFPlaceObject3>(v, [](auto& t) {
             t.Depth = 1;
             t.SetCharacterID(5);
             // The class name is assigned to the field directly and the image flag is set by hand;
             // reading the record must give the same XML form as this object.
             t.PlaceFlagHasImage = true;
             t.ClassName = "Bmp";
         });
     },
     Hex("8A 11 02 10 01 00 42 6D 70 00 05 00")},
    {"PlaceObject3 with a blur filter and bitmap caching", 8,
     [](uint8_t v) {
         return Make<TSWFPlaceObject3>(v, [](auto& t) {
             t.Depth = 1;
             t.SetCharacterID(1);
             t.PlaceFlagHasCacheAsBitmap = true;
             // AddFilter hands back the base filter type; the cast relies on filterBlur making a
             // TSWFBlurFilter.
             auto* blur = static_cast<TSWFBlurFilter*>(t.GetFilterList().AddFilter(filterBlur));
             blur->BlurX = 5;
             blur->BlurY = 5;
             blur->Passes = 2;
         });
     },
     // the cache byte (01) after the filter list
     Hex("92 11 02 05 01 00 01 00 01 01 00 00 05 00 00 00 05 00 10 01")},
    {"PlaceObject3 with everything, version 11", 11,
     [](uint8_t v) {
         return Make<TSWFPlaceObject3>(v, [](auto& t) {
             t.Depth = 9;
             t.SetCharacterID(4);
             t.SetClassName("C");
             // Called only for their side effect: they create a default matrix and colour
             // transform and set their flags, as Place.Setters shows for GetMatrix.
             t.GetMatrix();
             t.GetColorTransform();
             t.SetRatio(1);
             t.SetName("n");
             t.SetClipDepth(10);
             t.GetFilterList().AddFilter(filterGlow);
             t.PlaceFlagHasBlendMode = true;
             t.BlendMode = 14;
             t.SetBitmapCache(0x80);
             t.SetVisible(0);
             t.SetBackgroundColor(MakeSWFRGBA(0x11, 0x22, 0x33, 0x44));
             t.GetClipActions().AddActionRecord(ClipEventBit(ceUnload), 0)->Add(Stop());
         });
     },
     // flags, flags 2, depth, class name, character, matrix, colour transform, ratio, name, clip
     // depth; one glow filter; blend mode, bitmap cache, visible, background RGBA; clip actions
     Hex("BC 11 FE 6F 09 00 43 00 04 00 00 00 01 00 6E 00 0A 00") +
         Hex("01 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20") + Hex("0E 80 00 11 22 33 44") +
         Hex("00 00 04 00 00 00 04 00 00 00 02 00 00 00 07 00 00 00 00 00")},
    {"PlaceObject3 drawn visible on an opaque background, version 11", 11,
     [](uint8_t v) {
         return Make<TSWFPlaceObject3>(v, [](auto& t) {
             t.Depth = 2;
             // The background colour has an alpha of FF, so this row checks the visible and
             // background fields with a fully opaque colour.
             t.SetVisible(1);
             t.SetBackgroundColor(MakeSWFRGBA(0xFF, 0x00, 0x80, 0xFF));
         });
     },
     Hex("89 11 00 60 02 00 01 FF 00 80 FF")},
};

// Lets gtest print a row by its name rather than dumping its bytes.
void PrintTo(const PlaceRow& row, std::ostream* os) { *os << row.name; }

class PlaceTable : public ::testing::TestWithParam<PlaceRow> {};

// Compares hex strings rather than byte vectors, so a failure shows exactly which bytes differ.
TEST_P(PlaceTable, WritesExactRecord) {
    const PlaceRow& row = GetParam();
    auto tag = row.make(row.version);
    EXPECT_EQ(ToHex(WriteRecord(*tag)), ToHex(row.record));
}

// Reads the row's body into a blank tag of the same kind and compares XML forms, so every field is
// checked without a per-field comparison. The read tag must then write the same record. Its
// MinVersion must equal the built tag's and fit within the row's version.
TEST_P(PlaceTable, ReadsRecordIntoExpectedObject) {
    const PlaceRow& row = GetParam();
    auto expected = row.make(row.version);
    auto tag = EmptyOf(*expected, row.version);
    ReadWholeBody(*tag, BodyOf(row.record));
    EXPECT_EQ(XMLOf(*tag), XMLOf(*expected));
    EXPECT_EQ(ToHex(WriteRecord(*tag)), ToHex(row.record));
    EXPECT_EQ(tag->MinVersion(), expected->MinVersion());
    EXPECT_LE(tag->MinVersion(), row.version);
}

// Three other routes must each reproduce the record: reading with clip actions kept as raw bytes,
// copying with Assign, and going through the XML form.
TEST_P(PlaceTable, RawClipActionsCopiesAndXMLFormWriteTheSameRecord) {
    const PlaceRow& row = GetParam();
    auto expected = row.make(row.version);

    auto raw = EmptyOf(*expected, row.version);
    // With ParseActions off the clip actions stay unparsed, so this checks that the raw bytes are
    // written back unchanged.
    if (auto* place2 = dynamic_cast<TSWFPlaceObject2*>(raw.get())) place2->ParseActions = false;
    ReadWholeBody(*raw, BodyOf(row.record));
    EXPECT_EQ(ToHex(WriteRecord(*raw)), ToHex(row.record)) << "clip actions kept raw";

    // The copy starts at version 3, below every row that has clip actions, so its record matches
    // only if Assign brings over what decides the width of the event flags.
    auto copy = EmptyOf(*expected, 3);
    copy->Assign(*expected);
    EXPECT_EQ(ToHex(WriteRecord(*copy)), ToHex(row.record)) << "copy";

    auto fromXML = EmptyOf(*expected, row.version);
    TXMLDocument written;
    // The element is named after the tag through TagNameById; the saved text is then read back
    // with placement mode 0.
    IXMLNode node = written.AddChild(TagNameById(int16_t(expected->TagID)));
    TXMLReadWriteSettings settings;
    expected->WriteToXML(node, settings);
    ReadXMLText(*fromXML, written.SaveToXML());
    EXPECT_EQ(ToHex(WriteRecord(*fromXML)), ToHex(row.record)) << node.XML();
}

// Builds each instance name from the row's name, e.g. "PlaceObject2 with ratio and clip depth"
// gives PlaceObject2_with_ratio_and_clip_depth.
INSTANTIATE_TEST_SUITE_P(Rows, PlaceTable, ::testing::ValuesIn(PlaceRows), [](const auto& info) {
    std::string name;
    // The cast to unsigned char is needed because isalnum is undefined for negative values other
    // than EOF.
    for (char c : info.param.name) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// ---------------------------------------------------------------------------------------------
// Clip events

TEST(ClipEvents, FlagBytesPerVersion) {
    struct Case {
        TSWFClipEvents events;
        uint8_t version;
        const char* bytes;
    };
    // Version 5 writes two flag bytes and version 6 writes four. The last case has only events
    // above the low 16 bits, so at version 5 it writes zeros.
    const Case cases[] = {
        {ClipEventBit(ceEnterFrame), 5, "02 00"},
        {ClipEventBit(ceEnterFrame), 6, "02 00 00 00"},
        {ClipEventBit(ceKeyUp) | ClipEventBit(ceData), 6, "80 01 00 00"},
        {ClipEventBit(ceDragOver) | ClipEventBit(ceKeyPress), 6, "00 80 02 00"},
        {ClipEventBit(ceKeyPress) | ClipEventBit(ceDragOut), 5, "00 00"},   // not in 16 bits
    };
    for (const Case& c : cases) {
        TMemoryStream out;
        TBitsEngine BE(out);
        WriteClipEventFlags(BE, c.events, c.version);
        EXPECT_EQ(ToHex(StreamBytes(out)), c.bytes);
        const Bytes bytes = StreamBytes(out);
        uint32_t value = 0;
        // Rebuilds the written flags in little-endian order: "80 01 00 00" gives 0x00000180.
        for (size_t i = 0; i < bytes.size(); ++i) value |= uint32_t(bytes[i]) << (8 * i);
        // Below version 6, only the low 16 bits of the events are expected back from the written
        // bytes.
        const TSWFClipEvents carried = c.version >= 6 ? c.events : c.events & 0xFFFF;
        EXPECT_EQ(ClipEventFlagsToSet(value, c.version), carried) << c.bytes;
    }
    // A version 5 reader never takes events from a third byte.
    EXPECT_EQ(ClipEventFlagsToSet(0x00070002, 5), ClipEventBit(ceEnterFrame));
}

TEST(ClipEvents, Names) {
    // The test expects names to be matched regardless of case and surrounding spaces, and an
    // unknown name such as Wiggle to be ignored.
    EXPECT_EQ(ClipEventNamesToSet(" load ,ENTERFRAME , Wiggle"), ClipEventBit(ceLoad) | ClipEventBit(ceEnterFrame));
    EXPECT_EQ(ClipEventSetToNames(ClipEventBit(ceLoad) | ClipEventBit(ceKeyUp), 6), "KeyUp, Load");
    // DragOut cannot be carried at version 5, so it gives an empty name list.
    EXPECT_EQ(ClipEventSetToNames(ClipEventBit(ceDragOut), 5), "");
    EXPECT_EQ(ClipEventSetToNames(ClipEventBit(ceDragOut) | ClipEventBit(ceData), 6), "Data, DragOut");
}

TEST(ClipEvents, RecordsAndKeyCodes) {
    TSWFClipActions actions;
    // Key code 65 adds ceKeyPress to the record's events, and the list's AllEvents follows.
    TSWFClipActionRecord* record = actions.AddActionRecord(ClipEventBit(ceLoad), 65);
    EXPECT_EQ(record->Events, ClipEventBit(ceLoad) | ClipEventBit(ceKeyPress));
    EXPECT_EQ(actions.AllEvents, record->Events);
    // Clearing the key code removes KeyPress from the record, but AllEvents still holds it:
    // AllEvents is not rebuilt from the records here.
    record->SetKeyCode(0);
    EXPECT_EQ(record->Events, ClipEventBit(ceLoad));
    EXPECT_EQ(actions.AllEvents, ClipEventBit(ceLoad) | ClipEventBit(ceKeyPress));
    // GetActions gives back the record itself, so actions are added to the record directly.
    EXPECT_EQ(&record->GetActions(), record);
}

// The CLIPACTIONS of a PlaceObject2 at depth 1 that has nothing else.
Bytes WrittenClipActions(TSWFPlaceObject2& tag) {
    // This skips the first three body bytes, which for a tag with nothing but flags and depth are
    // the flag byte and the two-byte depth (compare the "00 01 00" body in
    // ClipActions.VersionOfTheEventFlags).
    const Bytes body = BodyOf(WriteRecord(tag));
    return Bytes(body.begin() + 3, body.end());
}

TEST(ClipActions, EndByteAndRecordSize) {
    struct Case {
        const char* name;
        uint8_t version;
        std::function<void(TSWFClipActionRecord&)> fill;
        const char* record;   // flags, size, key code, actions
    };
    // Each case fills a single Unload record; the record string holds its flags, size, key code
    // and actions, as the field comment says.
    const Case cases[] = {
        {"no actions: size 1 and the end byte", 5, [](auto&) {}, "04 00 01 00 00 00 00"},
        {"no actions with a key code: size 2", 6, [](auto& r) { r.SetKeyCode(32); },
         "04 00 02 00 02 00 00 00 20 00"},
        {"a key code cannot be written below version 6", 5, [](auto& r) { r.SetKeyCode(32); },
         "04 00 01 00 00 00 00"},
        {"raw block ending with the end action: no end byte added", 5,
         [](auto& r) {
             // Raw bytes that already end in the end action: the record size counts them as they
             // are, and no byte is appended.
             auto raw = std::make_unique<TSWFActionByteCode>();
             raw->Data = Hex("07 00");
             r.Add(std::move(raw));
         },
         "04 00 02 00 00 00 07 00"},
        {"raw block whose last data byte closes a string: the end byte is added", 5,
         [](auto& r) {
             auto raw = std::make_unique<TSWFActionByteCode>();
             raw->Data = Hex("96 03 00 00 61 00");
             r.Add(std::move(raw));
         },
         "04 00 07 00 00 00 96 03 00 00 61 00 00"},
        {"last entry a branch target: the end byte is added", 5,
         [](auto& r) {
             // The jump's marker is added after the jump, so the last entry of the record is a
             // branch target. The case expects the end byte to be written after it.
             auto jump = std::make_unique<TSWFActionJump>();
             TSWFOffsetMarker* target = jump->GetMarker();
             target->IsBackward = false;
             r.Add(std::move(jump));
             r.AddMarker(target);
         },
         "04 00 06 00 00 00 99 02 00 00 00 00"},
    };
    for (const Case& c : cases) {
        TSWFPlaceObject2 tag;
        tag.SWFVersion = c.version;
        tag.Depth = 1;
        c.fill(*tag.GetClipActions().AddActionRecord(ClipEventBit(ceUnload), 0));
        // The expected list is two zero bytes, AllEvents in the version's flag width, the record,
        // and a zero end flag of that same width.
        const std::string all = c.version >= 6 ? "04 00 00 00 " : "04 00 ";
        const std::string end = c.version >= 6 ? " 00 00 00 00" : " 00 00";
        EXPECT_EQ(ToHex(WrittenClipActions(tag)), "00 00 " + all + c.record + end) << c.name;
    }
}

TEST(ClipActions, VersionOfTheEventFlags) {
    // A tag at version 3 is raised to 5 by writing clip actions, and its MinVersion follows; a tag
    // at version 7 keeps its version and its wider flags.
    for (uint8_t version : {3, 7}) {
        TSWFPlaceObject2 tag;
        tag.SWFVersion = version;
        tag.GetClipActions().AddActionRecord(ClipEventBit(ceEnterFrame), 0);
        const Bytes written = WrittenClipActions(tag);
        if (version == 3) {
            EXPECT_EQ(tag.SWFVersion, 5);   // raised to what clip actions need: 16-bit flags
            EXPECT_EQ(ToHex(written), "00 00 02 00 02 00 01 00 00 00 00 00 00");
        } else {
            EXPECT_EQ(tag.SWFVersion, 7);
            EXPECT_EQ(ToHex(written), "00 00 02 00 00 00 02 00 00 00 01 00 00 00 00 00 00 00 00");
        }
        EXPECT_EQ(tag.MinVersion(), version == 3 ? 5 : 7);
    }

    // The flag without records writes no clip actions and a clear flag bit.
    TSWFPlaceObject2 empty;
    empty.Depth = 1;
    // GetClipActions sets the flag, but with no records nothing is written, the flag bit in the
    // body is clear and MinVersion stays 3.
    empty.GetClipActions();
    EXPECT_TRUE(empty.PlaceFlagHasClipActions);
    EXPECT_EQ(ToHex(BodyOf(WriteRecord(empty))), "00 01 00");
    EXPECT_EQ(empty.MinVersion(), 3);

    // A record whose events the version cannot carry would read as the end of the list: it is
    // left out, and the records after it are kept.
    TSWFPlaceObject2 tag;
    tag.SWFVersion = 5;
    tag.Depth = 1;
    // Construct has no bit in version 5's 16-bit flags, so this record's flags would be written as
    // zero, the same as the end of the list.
    tag.GetClipActions().AddActionRecord(ClipEventBit(ceConstruct), 0);
    tag.GetClipActions().AddActionRecord(ClipEventBit(ceLoad), 0);
    TSWFPlaceObject2 read;
    read.SWFVersion = 5;
    ReadWholeBody(read, BodyOf(WriteRecord(tag)));
    ASSERT_EQ(read.ClipActions()->Count(), 1);
    EXPECT_EQ(read.ClipActions()->GetRecord(0)->Events, ClipEventBit(ceLoad));
}

TEST(ClipActions, ReadingStopsAtTheBody) {
    // A KeyPress record keeps a key code of 0 as read.
    TSWFPlaceObject2 zeroKey;
    zeroKey.SWFVersion = 6;
    const Bytes zeroKeyBody = Hex("80 01 00 00 00 00 00 02 00 00 00 02 00 02 00 00 00 00 00 00 00 00 00");
    ReadWholeBody(zeroKey, zeroKeyBody);
    EXPECT_EQ(zeroKey.ClipActions()->GetRecord(0)->Events, ClipEventBit(ceKeyPress));
    EXPECT_EQ(ToHex(BodyOf(WriteRecord(zeroKey))), ToHex(zeroKeyBody));

    // A version 6 list closed by a 16-bit end flag is accepted.
    TSWFPlaceObject2 shortEnd;
    shortEnd.SWFVersion = 6;
    ReadWholeBody(shortEnd, Hex("80 01 00 00 00 02 00 00 00 02 00 00 00 01 00 00 00 00 00 00"));
    EXPECT_EQ(shortEnd.ClipActions()->Count(), 1);

    // No record: the flag is cleared.
    TSWFPlaceObject2 none;
    none.SWFVersion = 5;
    ReadWholeBody(none, Hex("80 01 00 00 00 00 00 00 00"));
    EXPECT_FALSE(none.PlaceFlagHasClipActions);

    struct Bad {
        const char* name;
        uint8_t version;
        const char* body;
    };
    // Each body is cut short or inconsistent in one place. ParseActions is on, so the last case
    // parses its action and detects that it runs past its record.
    const Bad bad[] = {
        {"KeyPress record of size 0", 6, "80 01 00 00 00 00 00 02 00 00 00 02 00 00 00 00 00 00 00 00 00"},
        {"record size beyond the body", 5, "80 01 00 00 00 02 00 02 00 FF FF FF FF 07 00"},
        {"record size field cut off", 5, "80 01 00 00 00 02 00 02 00 01 00"},
        {"header cut off", 6, "80 01 00 00 00 02 00"},
        {"end flag that is not zero", 6, "80 01 00 00 00 02 00 00 00 02 00 00 00 01 00 00 00 00 07 00"},
        {"parsed action running past its record", 5, "80 01 00 00 00 02 00 02 00 02 00 00 00 81 02 00 00 00"},
    };
    for (const Bad& b : bad) {
        TSWFPlaceObject2 tag;
        tag.SWFVersion = b.version;
        tag.ParseActions = true;
        EXPECT_THROW(ReadWholeBody(tag, Hex(b.body)), EReadError) << b.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Placement tags

TEST(Place, MalformedBodiesRaiseReadErrors) {
    struct Bad {
        const char* name;
        uint16_t tagID;
        const char* body;
    };
    const Bad bad[] = {
        {"PlaceObject without depth", 4, "01 00 01"},
        {"PlaceObject with a matrix cut off", 4, "01 00 01 00 FF"},
        {"PlaceObject with a colour transform cut off", 4, "01 00 01 00 00 95"},
        {"PlaceObject2 without flags", 26, ""},
        {"PlaceObject2 whose matrix is cut off", 26, "04 01 00 0E 51"},
        {"PlaceObject2 whose colour transform is cut off", 26, "08 01 00 69 00 40"},
        {"PlaceObject2 whose character id is cut off", 26, "02 01 00 03"},
        {"PlaceObject2 whose clip depth is cut off", 26, "40 01 00"},
        {"PlaceObject3 without second flag byte", 70, "02"},
        {"PlaceObject3 whose blend mode is missing", 70, "00 02 01 00"},
        {"PlaceObject3 with an unknown filter kind", 70, "00 01 01 00 01 09 00"},
        {"PlaceObject3 whose filter is cut off", 70, "00 01 01 00 01 01 00 00"},
        {"PlaceObject3 whose visible byte is missing", 70, "00 20 01 00"},
        {"PlaceObject3 whose background colour is cut off", 70, "00 40 01 00 FF 00 00"},
    };
    // The tag kind is chosen by tagID the same way EmptyOf does. The empty PlaceObject2 body must
    // also throw, because it lacks even the flag byte.
    for (const Bad& b : bad) {
        std::unique_ptr<TSWFObject> tag;
        if (b.tagID == 4) tag = std::make_unique<TSWFPlaceObject>();
        if (b.tagID == 26) tag = std::make_unique<TSWFPlaceObject2>();
        if (b.tagID == 70) tag = std::make_unique<TSWFPlaceObject3>();
        EXPECT_THROW(ReadWholeBody(*tag, Hex(b.body)), EReadError) << b.name;
    }

    // A name that the body ends before its zero byte ends with the body.
    TSWFPlaceObject2 name;
    // A name cut off by the end of the body is taken up to that end: "61 62" gives "ab".
    ReadWholeBody(name, Hex("20 01 00 61 62"));
    EXPECT_EQ(name.Name, "ab");

    // A header that claims more than the file holds is clamped to the file.
    TMemoryStream in;
    const Bytes body = Hex("22 01 00 03 00 61 00");
    in.WriteBuffer(body.data(), int64_t(body.size()));
    in.SetPosition(0);
    TBitsEngine BE(in);
    TSWFPlaceObject2 clamped;
    // The claimed body size is far beyond the seven bytes in the stream; reading must stop at the
    // stream's end and still give the name.
    clamped.BodySize = 100000;
    clamped.ReadFromStream(BE);
    EXPECT_EQ(in.Position(), int64_t(body.size()));
    EXPECT_EQ(clamped.Name, "a");
}

TEST(Place, WrittenAsPlaceObject2) {
    // What the movie builder does with a placement that needs nothing of PlaceObject3.
    TSWFPlaceObject3 tag;
    tag.Depth = 1;
    tag.SetCharacterID(3);
    tag.SetName("a");
    tag.BlendMode = 1;
    tag.PlaceFlagHasCacheAsBitmap = false;
    tag.AsPlaceObject2 = true;
    tag.TagID = 26;
    EXPECT_EQ(ToHex(WriteRecord(tag)), "87 06 22 01 00 03 00 61 00");
    TSWFPlaceObject3 read;
    // When reading, AsPlaceObject2 makes the tag take a body that has only the single PlaceObject2
    // flag byte.
    read.AsPlaceObject2 = true;
    ReadWholeBody(read, Hex("22 01 00 03 00 61 00"));
    EXPECT_EQ(read.Name, "a");
}

TEST(Place, Setters) {
    TSWFPlaceObject2 tag;
    tag.SetName("x");
    EXPECT_TRUE(tag.PlaceFlagHasName);
    // An empty name clears the flag, unlike setting PlaceFlagHasName by hand (see the empty-name
    // row).
    tag.SetName("");
    EXPECT_FALSE(tag.PlaceFlagHasName);
    EXPECT_EQ(tag.Matrix(), nullptr);
    // GetMatrix sets the flag again even after it was cleared, when it creates the matrix.
    tag.PlaceFlagHasMatrix = false;
    tag.GetMatrix();
    EXPECT_TRUE(tag.PlaceFlagHasMatrix);
    EXPECT_TRUE(tag.GetColorTransform().HasAlpha());
    tag.GetClipActions();
    tag.PlaceFlagHasClipActions = false;
    tag.GetClipActions();   // an existing object leaves the flag alone
    EXPECT_FALSE(tag.PlaceFlagHasClipActions);

    TSWFPlaceObject3 place3;
    // A PlaceObject3 starts at version 8 with MinVersion 8; a class name raises MinVersion to 9.
    EXPECT_EQ(place3.SWFVersion, 8);
    EXPECT_EQ(place3.MinVersion(), 8);
    place3.SetClassName("A");
    EXPECT_TRUE(place3.PlaceFlagHasClassName);
    EXPECT_EQ(place3.MinVersion(), 9);
    place3.GetFilterList();
    EXPECT_TRUE(place3.PlaceFlagHasFilterList);
}

TEST(Place, ColorTransformWithoutAlphaGetsNeutralAlphaTerms) {
    TSWFPlaceObject2 tag;
    tag.Depth = 1;
    TSWFColorTransformRec C;
    C.HasMult = true;
    C.MultR = C.MultG = C.MultB = 128;
    // The record has multiply terms and no alpha terms; after a write and read, MultA comes back
    // as 256, the neutral multiplier, while MultR keeps its 128.
    tag.GetColorTransform().SetRec(C);   // no alpha terms
    TSWFPlaceObject2 read;
    ReadWholeBody(read, BodyOf(WriteRecord(tag)));
    TSWFColorTransformRec back;
    read.ColorTransform()->GetRec(back);
    EXPECT_EQ(back.MultR, 128);
    EXPECT_EQ(back.MultA, 256);
}

// ---------------------------------------------------------------------------------------------
// XML form

TEST(PlaceXML, AttributesAndModes) {
    TSWFPlaceObject2 stay;
    // Without a Matrix child, neither the move flag nor the matrix flag is set.
    ReadXMLText(stay, R"(<PlaceObject2 ID="3" Depth="1"/>)");
    EXPECT_FALSE(stay.PlaceFlagMove);
    EXPECT_FALSE(stay.PlaceFlagHasMatrix);

    TSWFPlaceObject2 move;
    ReadXMLText(move, R"(<PlaceObject2 Depth="1" RemoveDepth="true"><Matrix X="1" Y="2"/></PlaceObject2>)");
    // The RemoveDepth attribute together with a Matrix child gives a first body byte of 0x05.
    EXPECT_EQ(BodyOf(WriteRecord(move))[0], 0x05);

    TSWFPlaceObject2 noDepth;
    // A missing Depth fails as a variant cast error, not as a read error.
    EXPECT_THROW(ReadXMLText(noDepth, R"(<PlaceObject2 ID="3"/>)"), EVariantTypeCastError);

    const std::string withEvents = R"(<PlaceObject2 ID="3" Depth="1" Name="n"><EventActions>)"
                                   R"(<Actions Event="Load"><Stop/></Actions></EventActions></PlaceObject2>)";
    TSWFPlaceObject2 skipActions;
    // Mode 1 drops the clip actions and keeps the name.
    ReadXMLText(skipActions, withEvents, 1);
    EXPECT_FALSE(skipActions.PlaceFlagHasClipActions);
    EXPECT_EQ(skipActions.Name, "n");

    TSWFPlaceObject2 skipOwn;
    // Mode 2 does the opposite: the character and name are dropped and the clip actions are read.
    ReadXMLText(skipOwn, withEvents, 2);
    EXPECT_FALSE(skipOwn.PlaceFlagHasCharacter);
    EXPECT_FALSE(skipOwn.PlaceFlagHasName);
    ASSERT_TRUE(skipOwn.PlaceFlagHasClipActions);
    EXPECT_EQ(skipOwn.ClipActions()->AllEvents, ClipEventBit(ceLoad));

    TSWFPlaceObject2 noRecords;
    // An EventActions element that holds only a comment gives no records, so the flag stays clear.
    ReadXMLText(noRecords, R"(<PlaceObject2 Depth="1"><EventActions><!-- none --></EventActions></PlaceObject2>)");
    EXPECT_FALSE(noRecords.PlaceFlagHasClipActions);
}

TEST(PlaceXML, ClipActionRecords) {
    TSWFPlaceObject2 tag;
    tag.SWFVersion = 6;
    // The test expects an empty Event with KeyCode 0 to still make a KeyPress record, and an
    // element of any name, here Whatever, to be read as a record from its Event attribute.
    ReadXMLText(tag, R"(<PlaceObject2 Depth="1"><EventActions>)"
                     R"(<Actions Event="" KeyCode="0"><Play/></Actions>)"
                     R"(<Whatever Event="enterFrame, Press"/>)"
                     R"(</EventActions></PlaceObject2>)");
    TSWFClipActions* actions = tag.ClipActions();
    ASSERT_EQ(actions->Count(), 2);
    EXPECT_EQ(actions->GetRecord(0)->Events, ClipEventBit(ceKeyPress));
    EXPECT_EQ(actions->GetRecord(0)->KeyCode, 0);
    EXPECT_EQ(actions->GetRecord(1)->Events, ClipEventBit(ceEnterFrame) | ClipEventBit(cePress));
    EXPECT_EQ(actions->AllEvents, ClipEventBit(ceKeyPress) | ClipEventBit(ceEnterFrame) | ClipEventBit(cePress));
    // The tag is at version 6, so the written event flags are four bytes wide.
    EXPECT_EQ(ToHex(WrittenClipActions(tag)),
              "00 00 02 04 02 00 00 00 02 00 03 00 00 00 00 06 00 02 04 00 00 01 00 00 00 00 00 00 00 00");
}

TEST(PlaceXML, OnReadActionsReadsTheActionElements) {
    std::vector<std::string> seen;
    TSWFPlaceObject2 tag;
    // The handler is called once for each Actions element, with that element, and must add the
    // record's actions itself; the record is created before the call.
    tag.OnReadActions = [&](TObject* sender, const IXMLNode& node) {
        EXPECT_EQ(sender, &tag);
        seen.push_back(node.NodeName() + ":" + node.Text());
        if (node.NodeName() == "Actions") tag.ClipActions()->GetRecord(0)->Add(Stop());
    };
    ReadXMLText(tag, R"(<PlaceObject2 Depth="1"><EventActions><Actions Event="Load">stop();</Actions>)"
                     R"(</EventActions></PlaceObject2>)");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "Actions:stop();");
    EXPECT_EQ(tag.ClipActions()->GetRecord(0)->Count(), 1);

    // An element naming source code goes to the handler whole.
    seen.clear();
    TSWFPlaceObject2 source;
    source.OnReadActions = [&](TObject*, const IXMLNode& node) { seen.push_back(node.NodeName()); };
    // With CodeType AS, the whole EventActions element goes to the handler and no records are read
    // from it, but the clip action flag is still set.
    ReadXMLText(source, R"(<PlaceObject2 Depth="1"><EventActions CodeType="AS">onClipEvent(load){}</EventActions>)"
                        R"(</PlaceObject2>)");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "EventActions");
    EXPECT_TRUE(source.PlaceFlagHasClipActions);
}

TEST(PlaceXML, PlaceObject3Attributes) {
    TSWFPlaceObject3 tag;
    // Each attribute sets its own flag, and the Filters child makes a one-filter list; the written
    // body must match the expected bytes exactly.
    ReadXMLText(tag, R"(<PlaceObject3 ID="2" Depth="1" BlendMode="5" CacheAsBitmap="true" ClassName="Foo">)"
                     R"(<Filters><Blur BlurX="1" BlurY="1"/></Filters></PlaceObject3>)");
    EXPECT_TRUE(tag.PlaceFlagHasBlendMode);
    EXPECT_EQ(tag.BlendMode, 5);
    EXPECT_TRUE(tag.PlaceFlagHasCacheAsBitmap);
    EXPECT_TRUE(tag.PlaceFlagHasClassName);
    ASSERT_TRUE(tag.PlaceFlagHasFilterList);
    EXPECT_EQ(tag.FilterList()->Count(), 1);
    EXPECT_EQ(ToHex(BodyOf(WriteRecord(tag))),
              "02 0F 01 00 46 6F 6F 00 02 00 01 01 00 00 01 00 00 00 01 00 08 05 01");
}

TEST(Place, BitmapCachingWrittenWithoutItsByteIsStillRead) {
    // This library once wrote the caching flag without the byte that goes with it. Such a body
    // ends where the byte would stand, or goes on with the clip actions at once; both are read as
    // caching on and written again with the byte. A body that has the byte keeps its value.
    struct Case {
        const char* name;
        std::string body;
        uint8_t bitmapCache;
        std::string written;
    };
    const std::string actions = "00 00 04 00 00 00 04 00 00 00 02 00 00 00 07 00 00 00 00 00";
    const Case cases[] = {
        {"blend mode, then the end", "02 06 01 00 01 00 03", 1, "02 06 01 00 01 00 03 01"},
        {"clip actions at once", "82 04 01 00 01 00 " + actions, 1, "82 04 01 00 01 00 01 " + actions},
        {"caching off, then clip actions", "82 04 01 00 01 00 00 " + actions, 0, "82 04 01 00 01 00 00 " + actions},
        {"caching on, then clip actions", "82 04 01 00 01 00 01 " + actions, 1, "82 04 01 00 01 00 01 " + actions},
    };
    // Each body is read at version 8 with ParseActions on, then written again. Every case must
    // show caching on, the expected BitmapCache value, and the byte in its place in the rewritten
    // body.
    for (const Case& c : cases) {
        TSWFPlaceObject3 tag;
        tag.SWFVersion = 8;
        tag.ParseActions = true;
        ReadWholeBody(tag, Hex(c.body));
        EXPECT_TRUE(tag.PlaceFlagHasCacheAsBitmap) << c.name;
        EXPECT_EQ(tag.BitmapCache, c.bitmapCache) << c.name;
        EXPECT_EQ(ToHex(BodyOf(WriteRecord(tag))), c.written) << c.name;
    }
}

}  // namespace
