// AVM1 action records: the root of every action class with its record encoding, the branch-target
// markers that stand as entries of an action list, the owning action list, and the list operations
// (reading an action stream into a list, deep copy, finding the end of a stream). Offsets and block
// sizes of branches built in memory are computed from where their markers fall when the list is
// written, so no caller counts bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "swf/SWFStrings.h"
#include "swf/SWFTools.h"
#include "xml/XMLDoc.h"

// Codes that never stand in a file as such.
constexpr uint8_t actionByteCode = 0xFE;   // a block of raw action bytes

// Root of all action classes. Codes from 0x80 on have a UI16 body length and a body; codes below
// have neither.
class TSWFAction : public TObject {
public:
    explicit TSWFAction(uint8_t Code) : ActionCode(Code) {}
    TSWFAction(const TSWFAction&) = delete;
    TSWFAction& operator=(const TSWFAction&) = delete;

    uint8_t ActionCode;    // set by the constructor
    uint16_t Length = 0;   // body length: as read, or as last written

    // Copies Length; every class first calls its parent's Assign, then copies its own fields.
    // EInvalidCast when Source is of another class.
    virtual void Assign(const TSWFAction& Source);
    // The lowest SWF version that knows the action.
    virtual uint8_t MinVersion() const { return 3; }
    // Reads the body; ActionCode and Length are already read. The base skips Length bytes.
    virtual void ReadFromStream(TBitsEngine& BE);
    // Writes the body alone.
    virtual void WriteActionBody(TBitsEngine& BE) { (void)BE; }
    // Writes the whole record: code, and for codes from 0x80 on the length and the body. Raw bytes
    // and markers write only their body.
    virtual void WriteToStream(TBitsEngine& BE);
    // Read and write the fields of the action's own XML element.
    virtual void ReadFromXML(const IXMLNode& Node) { (void)Node; }
    virtual void WriteToXML(IXMLNode Node) { (void)Node; }

    // Bytes the record occupies in an action stream: 1 below 0x80, Length + 3 from 0x80, the data
    // size of raw bytes, 0 for a marker.
    uint32_t GetFullSize() const;
    // Adds the action's element (named by the action name table, "Offset" for a marker) to
    // ParentNode and fills it.
    IXMLNode AddToXML(IXMLNode ParentNode);
};

// Version groups: parents of most action classes, differing only in their version.
class TSWFAction4 : public TSWFAction {
public:
    using TSWFAction::TSWFAction;
    uint8_t MinVersion() const override { return 4; }
};

class TSWFAction5 : public TSWFAction {
public:
    using TSWFAction::TSWFAction;
    uint8_t MinVersion() const override { return 5; }
};

class TSWFAction6 : public TSWFAction {
public:
    using TSWFAction::TSWFAction;
    uint8_t MinVersion() const override { return 6; }
};

class TSWFAction7 : public TSWFAction {
public:
    using TSWFAction::TSWFAction;
    uint8_t MinVersion() const override { return 7; }
};

class TSWFMarkerSlot;

// A branch target standing as an entry of an action list. It writes no byte of its own: a backward
// marker records its position for the branches written after it; a forward marker patches the
// placeholder that its branch wrote earlier.
class TSWFOffsetMarker : public TSWFAction {
public:
    TSWFOffsetMarker() : TSWFAction(actionOffsetMarker) {}

    bool Resolved = false;           // an entry of a list (set on insertion and on writing)
    bool IsBackward = true;          // written before the branch that refers to it
    bool Enabled = true;             // false: writing the marker and references to it does nothing
    std::string Label;               // the link of the XML form
    int32_t ReferencePosition = 0;   // stream position of the referring field, set by the branch
    uint8_t OffsetSize = 2;          // width of that field in bytes
    int32_t Position = 0;            // backward: own position; forward: the placeholder's
    bool SignedReference = false;    // the referring field is a signed offset (set by the branch)

    // Copies Resolved, IsBackward, Label, OffsetSize and Enabled.
    void Assign(const TSWFAction& Source) override;
    // Records (backward) or patches (forward) positions; sets Resolved.
    void WriteActionBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node) override;
    void WriteToXML(IXMLNode Node) override;

    // Writes the referring field into BE for a branch that has set ReferencePosition: a backward
    // marker the negative distance from the end of the field to itself, a forward marker a
    // zero placeholder that it patches when it is written. EWriteError when the distance does not
    // fit the field.
    void WriteReference(TBitsEngine& BE);

    // True while the branch action that made the marker still owns it (it stands in no list).
    bool HeldByBranch() const { return Holder_ != nullptr; }

protected:
    // Writes Value into the OffsetSize bytes of a field; EWriteError when it does not fit.
    void WriteField(TBitsEngine& BE, int64_t Value) const;

    bool PlaceholderPending_ = false;   // a branch handed a placeholder that is not patched yet

private:
    friend class TSWFMarkerSlot;
    friend class TSWFActionList;
    friend void FreeUnplacedBranchTarget(TSWFOffsetMarker*& Target);
    TSWFMarkerSlot* Holder_ = nullptr;
};

// The end of one block of a Try. Its size counts from the end of the block before it: the Try
// record for the try block, PreviousMarker for the catch and finally blocks.
class TSWFTryOffsetMarker : public TSWFOffsetMarker {
public:
    TSWFTryOffsetMarker* PreviousMarker = nullptr;   // not owned; set when the Try writes its body

    void WriteActionBody(TBitsEngine& BE) override;

private:
    friend class TSWFActionTry;
    int64_t BlockStart_ = 0;    // end of the Try record, for the try-block marker
    int64_t WrittenAt_ = 0;     // where the marker stood when last written
};

// Where a branch action keeps one of its markers. A marker the slot made is owned by it until an
// action list takes it over (TSWFActionList::AddMarker, InsertMarker); a marker set from elsewhere
// is only referred to. The slot never looks at a marker it does not own, so entries may be freed
// in any order.
class TSWFMarkerSlot {
public:
    TSWFMarkerSlot() = default;
    TSWFMarkerSlot(const TSWFMarkerSlot&) = delete;
    TSWFMarkerSlot& operator=(const TSWFMarkerSlot&) = delete;
    ~TSWFMarkerSlot();

    TSWFOffsetMarker* Get() const { return marker_; }
    // The marker, made (and owned) on first request.
    template <typename TMarker>
    TMarker* GetOrCreate() {
        if (!marker_) {
            auto marker = std::make_unique<TMarker>();
            marker->Holder_ = this;
            marker_ = marker.get();
            owned_ = std::move(marker);
        }
        return static_cast<TMarker*>(marker_);
    }
    // Refers to Marker (none allowed); an owned marker that it replaces is freed.
    void Set(TSWFOffsetMarker* Marker);

private:
    friend class TSWFActionList;
    friend void FreeUnplacedBranchTarget(TSWFOffsetMarker*& Target);
    std::unique_ptr<TSWFOffsetMarker> Release();

    std::unique_ptr<TSWFOffsetMarker> owned_;
    TSWFOffsetMarker* marker_ = nullptr;
};

// The records of one action block in order, branch targets included as marker entries. Owns its
// entries.
class TSWFActionList : public TObjectList<TSWFAction> {
public:
    TSWFActionList() : TObjectList<TSWFAction>(true) {}

    TSWFAction* GetAction(int Index) const { return Items(Index); }
    // Replaces the entry at Index; the replaced entry is freed.
    void SetAction(int Index, std::unique_ptr<TSWFAction> Action);
    // Appends or inserts a marker that a branch action made (its GetMarker): the list takes it
    // over from the branch, which keeps referring to it; Resolved becomes true. EListError for a
    // marker that no branch owns (one already in a list).
    int AddMarker(TSWFOffsetMarker* Marker);
    void InsertMarker(int Index, TSWFOffsetMarker* Marker);
};

// A new action object for an action code, or none for a code without a class. 0xFE gives raw bytes,
// 0xFF a marker.
std::unique_ptr<TSWFAction> ActionCodeToObject(int16_t Code);

// Frees Target and sets it to none when it is a marker that its branch still owns (no list holds
// it); a marker in a list is left to the list.
void FreeUnplacedBranchTarget(TSWFOffsetMarker*& Target);

// Appends the records from the stream's position to Actions, up to BodyLength bytes, and inserts
// a disabled marker at each branch target among the appended records (the branches keep their
// offsets, so the list writes back byte for byte). Records whose code has
// no class are kept as raw bytes. EReadError when a record runs past BodyLength (or the stream's
// end) or its fields run past its own length; EListError for a forward branch beyond the last
// record. A target that falls inside a record gets no marker; the branch's marker is then labelled
// "Error Size offset: " and the distance. The last end action is not stored; one that bytes
// follow is kept as a raw block starting with the end action (code 0), followed by the records
// after it, which branches may reach, or by those bytes themselves when they are no records.
void ReadActionList(TBitsEngine& BE, TSWFActionList& Actions, int64_t BodyLength);

// Appends a deep copy of every entry of Source to Dest and links the copied branches that are not
// static to the copied markers. EListError when such a branch's marker is not an entry of Source.
void CopyActionList(const TSWFActionList& Source, TSWFActionList& Dest);

// The stream position after the end action of the action stream at the stream's position; the
// position is left where it was. EReadError when the stream ends before an end action.
int64_t FindActionListEnd(TBitsEngine& BE);
