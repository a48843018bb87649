// Small stand-ins for the tests of the movie builder: a character that writes a fixed tag record,
// a placement tag with a real PlaceObject2 body, and builder objects that write a DoAction record
// or fail while writing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "swf/SWFObjectsShapes.h"
#include "testsupport/TestSupport.h"

namespace movietest {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes BodyOf(TBasedSWFStream& movie) {
    TMemoryStream& body = movie.GetBodyStream();
    return Bytes(body.Memory(), body.Memory() + body.Size());
}

using testsupport::Hex;

// What the object writes: the whole record.
inline Bytes Written(TBasedSWFObject& object) {
    TMemoryStream stream;
    TBitsEngine be(stream);
    object.WriteToStream(be);
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// A tag record: its code and body.
struct TRecord {
    uint16_t code = 0;
    Bytes body;
};

// The tag records of an SWF body, after short or long headers. A record that claims more than the
// data holds fails the test and ends the list.
inline std::vector<TRecord> Records(const Bytes& data) {
    std::vector<TRecord> records;
    size_t at = 0;
    while (at + 2 <= data.size()) {
        const uint16_t word = uint16_t(data[at] | data[at + 1] << 8);
        at += 2;
        size_t length = word & 63;
        if (length == 63) {
            if (at + 4 > data.size()) {
                ADD_FAILURE() << "a long record header cut short";
                break;
            }
            length = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | size_t(data[at + 3]) << 24;
            at += 4;
        }
        if (at + length > data.size()) {
            ADD_FAILURE() << "a record of " << length << " bytes where " << data.size() - at << " are left";
            break;
        }
        records.push_back({uint16_t(word >> 6), Bytes(data.begin() + long(at), data.begin() + long(at + length))});
        at += length;
    }
    return records;
}

// The one record the object writes.
inline TRecord WrittenRecord(TBasedSWFObject& object) {
    const std::vector<TRecord> records = Records(Written(object));
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? TRecord{} : records[0];
}

// Reads a record body into the tag with the SWF library's reader.
inline void ReadRecordBody(TSWFObject& tag, const Bytes& body) {
    TMemoryStream in;
    if (!body.empty()) in.WriteBuffer(body.data(), int64_t(body.size()));
    in.SetPosition(0);
    TBitsEngine BE(in);
    tag.BodySize = uint32_t(body.size());
    tag.ReadFromStream(BE);
}

// Movies of the stage size the builder tests use, with pixel and with twip coordinates.
struct PixelMovie : TFlashMovie {
    PixelMovie() : TFlashMovie(0, 0, 550, 400, 12, true) {}
};

struct TwipsMovie : TFlashMovie {
    TwipsMovie() : TFlashMovie(0, 0, 11000, 8000, 12, false) {}
};

// A short tag record header.
inline Bytes Header(uint16_t code, size_t size) {
    const uint16_t word = uint16_t(code << 6 | size);
    return {uint8_t(word), uint8_t(word >> 8)};
}

// A shape record, and a list of them, as text to compare.
inline std::string Describe(const TSWFShapeRecord& record) {
    switch (record.RecordKind) {
        case srEndShape: return "end";
        case srStraightEdge: {
            const auto& e = static_cast<const TSWFStraightEdgeRecord&>(record);
            return Format("line %d,%d", e.DeltaX, e.DeltaY);
        }
        case srCurvedEdge: {
            const auto& c = static_cast<const TSWFCurvedEdgeRecord&>(record);
            return Format("curve %d,%d %d,%d", c.ControlDeltaX, c.ControlDeltaY, c.AnchorDeltaX, c.AnchorDeltaY);
        }
        default: {
            const auto& c = static_cast<const TSWFStyleChangeRecord&>(record);
            std::string s = "change";
            if (c.StateMoveTo) s += Format(" move %d,%d", c.DeltaX, c.DeltaY);
            if (c.StateFillStyle0) s += Format(" f0=%d", int(c.FillStyle0));
            if (c.StateFillStyle1) s += Format(" f1=%d", int(c.FillStyle1));
            if (c.StateLineStyle) s += Format(" l=%d", int(c.LineStyle));
            return s;
        }
    }
}

inline std::string Describe(const TObjectList<TSWFShapeRecord>& records) {
    std::string s;
    for (const TSWFShapeRecord* r : records) s += Describe(*r) + "\n";
    return s;
}

inline std::string TextOf(TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// A character that writes one record: tag code Code with its character id as the body.
class TTestCharacter : public TFlashIDObject {
public:
    explicit TTestCharacter(TFlashMovie* Movie = nullptr, uint8_t MinVersion = 1, uint16_t Code = 2)
        : TFlashIDObject(Movie), MinVersion_(MinVersion), Code_(Code) {}

    int OwnerChanges = 0;

    void OwnerChanged() override { ++OwnerChanges; }
    uint8_t MinVersion() override { return MinVersion_; }
    void WriteToStream(TBitsEngine& BE) override {
        BE.WriteWord(uint16_t(Code_ << 6 | 2));
        BE.WriteWord(GetCharacterID());
    }

private:
    uint8_t MinVersion_;
    uint16_t Code_;
};

// The record of a TTestCharacter with code 2 and that id.
inline Bytes CharacterRecord(uint16_t id) {
    return {0x82, 0x00, uint8_t(id), uint8_t(id >> 8)};
}

// PlaceObject2 placing a character at a depth: flags (HasCharacter), UI16 depth, UI16 id.
class TTestPlaceObject2 : public TSWFObject {
public:
    TTestPlaceObject2(uint16_t CharacterID, uint16_t Depth)
        : TSWFObject(26), CharacterID(CharacterID), Depth(Depth) {}
    uint16_t CharacterID;
    uint16_t Depth;
    uint8_t MinVersion() override { return 3; }
    void WriteTagBody(TBitsEngine& BE) override {
        BE.WriteByte(0x02);
        BE.WriteWord(Depth);
        BE.WriteWord(CharacterID);
    }
};

// A plain SWF tag of any code with an empty body (definitions for MoveResource).
class TTestTag : public TSWFObject {
public:
    explicit TTestTag(uint16_t Code) : TSWFObject(Code) {}
};

// Frame actions as the action builder writes them: a DoAction record holding Stop and End.
class TTestFrameActions : public TFlashActionScript {
public:
    using TFlashActionScript::TFlashActionScript;
    void WriteToStream(TBitsEngine& BE) override {
        const uint8_t record[] = {0x02, 0x03, 0x07, 0x00};
        BE.Stream->WriteBuffer(record, sizeof(record));
    }
};

inline const Bytes kDoActionStop = {0x02, 0x03, 0x07, 0x00};

// A builder object whose writer fails after writing part of its record.
class TFailingObject : public TFlashObject {
public:
    void Assign(const TBasedSWFObject&) override {}
    void WriteToStream(TBitsEngine& BE) override {
        BE.WriteWord(0x0082);
        throw EWriteError(SWriteError);
    }
};

// Gives the tests the movie's pending frame actions and its XML name list.
class TTestMovie : public TFlashMovie {
public:
    TTestMovie() : TFlashMovie(0, 0, 100, 100, 12, true) {}
    void SetPendingActions(std::unique_ptr<TFlashActionScript> Actions) { FrameActions_ = std::move(Actions); }
    bool HasPendingActions() const { return FrameActions_ != nullptr; }
    void BeginNamedIDs() { NamedIDs_ = std::make_unique<TStringList>(); }
};

}  // namespace movietest
