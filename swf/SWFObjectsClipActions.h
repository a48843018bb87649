// The clip event actions of a placed sprite (CLIPACTIONS of PlaceObject2 and PlaceObject3): one
// record per event handler, each an action list with the events that run it and an optional key
// code. Event flags are 16 bits wide for files below version 6 and 32 bits from version 6.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "swf/SWFObjectsActions.h"
#include "swf/SWFXMLTools.h"
#include "xml/XMLDoc.h"

// The clip events; event i is bit i of a TSWFClipEvents set.
enum TSWFClipEvent : uint8_t {
    ceKeyUp,
    ceKeyDown,
    ceMouseUp,
    ceMouseDown,
    ceMouseMove,
    ceUnload,
    ceEnterFrame,
    ceLoad,
    ceDragOver,
    ceRollOut,
    ceRollOver,
    ceReleaseOutside,
    ceRelease,
    cePress,
    ceInitialize,
    ceData,
    ceConstruct,   // events from here on exist from version 6
    ceKeyPress,
    ceDragOut,
};

using TSWFClipEvents = uint32_t;
constexpr int ClipEventCount = 19;

constexpr TSWFClipEvents ClipEventBit(TSWFClipEvent Event) { return TSWFClipEvents(1) << Event; }

// The event names, by event number.
extern const char* const SWFClipEventNames[ClipEventCount];

// One event handler: the record is its own action list.
class TSWFClipActionRecord : public TSWFActionList {
public:
    TSWFClipEvents Events = 0;
    uint8_t KeyCode = 0;

    TSWFActionList& GetActions() { return *this; }
    // Stores the key code; a non-zero code adds KeyPress to Events, 0 removes it.
    void SetKeyCode(uint8_t Value);
    // Copies the key code and events and appends a copy of the source's actions.
    void Assign(const TSWFClipActionRecord& Source);
};

class TSWFClipActions : public TObject {
public:
    TObjectList<TSWFClipActionRecord> Records;
    TSWFClipEvents AllEvents = 0;   // written as the AllEventFlags of CLIPACTIONS

    int32_t Count() const { return Records.Count(); }
    TSWFClipActionRecord* GetRecord(int32_t Index) const { return Records[Index]; }
    // Appends a record for Events and KeyCode (a non-zero code adds KeyPress) and adds its events
    // to AllEvents.
    TSWFClipActionRecord* AddActionRecord(TSWFClipEvents Events, uint8_t KeyCode);
    // Appends a copy of every source record; AllEvents becomes the source's.
    void Assign(const TSWFClipActions& Source);

    // CLIPACTIONS: reserved UI16, AllEventFlags, the records, the end flag (UI16 below version 6,
    // UI32 from 6). Written only when there is a record.
    void WriteToStream(TBitsEngine& BE, uint8_t SWFVersion);
    // Reads CLIPACTIONS up to the stream's end, which must be the end of the tag body; appends the
    // records and returns how many were read. ParseActions parses each record's actions, otherwise
    // they are kept as one raw block with the end action. EReadError for a record that does not
    // fit in the body.
    int32_t ReadFromStream(TBitsEngine& BE, uint8_t SWFVersion, bool ParseActions);
    // Adds the "EventActions" element with one "Actions" element per record.
    void WriteToXML(IXMLNode Node, uint8_t SWFVersion, TXMLReadWriteSettings& Settings);
};

// CLIPEVENTFLAGS: the events in table order, most significant bit first (16 bits; from version 6
// five zero bits, Construct, KeyPress, DragOut and a zero byte follow).
void WriteClipEventFlags(TBitsEngine& BE, TSWFClipEvents Events, uint8_t SWFVersion);
// The event set of the flags' little-endian value (16 or 32 bits wide); other bits are ignored.
TSWFClipEvents ClipEventFlagsToSet(uint32_t Flags, uint8_t SWFVersion);

// The events named in Names (separated by commas; blanks and case do not matter; names that are
// no event are ignored).
TSWFClipEvents ClipEventNamesToSet(const std::string& Names);
// The names of the events in table order, joined by ", "; Construct, KeyPress and DragOut only
// from version 6.
std::string ClipEventSetToNames(TSWFClipEvents Events, uint8_t SWFVersion);
