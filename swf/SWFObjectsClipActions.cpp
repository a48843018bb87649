/*
 * Reads, writes and names the CLIPACTIONS structure of a placed clip, in which each record pairs a
 * set of clip events (and a key code for KeyPress) with an action block. Event sets are bitsets
 * indexed by position in SWFClipEventNames. On the wire the flags are 2 bytes before version 6 and
 * 4 from version 6, and bit 0 of the set is the top bit of the first byte. Reading checks every
 * length against the bytes left before reading and throws EReadError instead of overrunning.
 * Writing back-patches each record's size, and it adds an end byte only when EndsWithEndAction
 * finds none.
 */
#include "swf/SWFObjectsClipActions.h"

#include "rtl/SysUtils.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsDoAction.h"

const char* const SWFClipEventNames[ClipEventCount] = {
    "KeyUp",   "KeyDown", "MouseUp",        "MouseDown", "MouseMove", "Unload",     "EnterFrame",
    "Load",    "DragOver", "RollOut",       "RollOver",  "ReleaseOutside", "Release", "Press",
    "Initialize", "Data", "Construct",      "KeyPress",  "DragOut",
};

namespace {

int FlagsWidth(uint8_t SWFVersion) { return SWFVersion >= 6 ? 4 : 2; }

// Measured to the end of the stream, which the read checks treat as the end of the tag body.
int64_t BytesLeft(TBitsEngine& BE) { return BE.Stream->Size() - BE.Stream->Position(); }

void NeedBytes(TBitsEngine& BE, int64_t Count, const char* What) {
    if (Count > BytesLeft(BE))
        throw EReadError(Format("Clip actions: %s needs %d bytes, but only %d remain in the tag body", What,
                                Count, BytesLeft(BE)));
}

// Before version 6 the UI16 is zero-extended, so the third and fourth flag bytes read as 0.
uint32_t ReadFlags(TBitsEngine& BE, uint8_t SWFVersion) {
    return SWFVersion >= 6 ? BE.ReadDWord() : BE.ReadWord();
}

// True when the records of a raw block end with an end action as their last byte. A last data
// byte of 0 alone does not say so: it may close a string of the last record.
bool RawBlockEndsWithEndAction(const TBytes& Data) {
    // Walks the action records: codes below 0x80 take one byte, and codes from 0x80 up carry a
    // little-endian UI16 length. Example: {0x81,0x02,0x00,0xAA,0x00,0x00} jumps from 0 to 0+3+2=5,
    // so the zero at index 4 is skipped as payload, and the zero at 5 is the last byte, giving
    // true.
    size_t position = 0;
    while (position < Data.size()) {
        const uint8_t code = Data[position];
        if (code == 0) return position + 1 == Data.size();
        if (code < 0x80) {
            ++position;
        } else {
            // A length header cut off by the end of the data cannot end cleanly.
            if (position + 3 > Data.size()) return false;
            position += 3 + size_t(Data[position + 1] | Data[position + 2] << 8);
        }
    }
    // Reached when a length runs past the end or no zero code is found.
    return false;
}

// Whether the record's actions already end with the end action, so that no end byte is added.
bool EndsWithEndAction(const TSWFClipActionRecord& Record) {
    // An empty record still needs its end byte.
    if (Record.Count() == 0) return false;
    const TSWFAction* last = Record.Last();
    if (last->ActionCode == 0) return true;
    // Only a raw byte-code block can hide an end action inside its data; any other nonzero code
    // cannot.
    if (last->ActionCode != actionByteCode) return false;
    const auto* raw = dynamic_cast<const TSWFActionByteCode*>(last);
    return raw && RawBlockEndsWithEndAction(raw->Data);
}

// The part of the set that the flags of the version can carry: a record whose flags would all be
// zero would read as the end of the list.
TSWFClipEvents WritableEvents(TSWFClipEvents Events, uint8_t SWFVersion) {
    // From version 6 all named events are kept; before it only bits 0..15 survive.
    return Events & (SWFVersion >= 6 ? (TSWFClipEvents(1) << ClipEventCount) - 1 : 0xFFFFu);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

void TSWFClipActionRecord::SetKeyCode(uint8_t Value) {
    // Keeps the KeyPress bit in step with the key code: nonzero sets it and 0 clears it.
    KeyCode = Value;
    if (Value != 0)
        Events |= ClipEventBit(ceKeyPress);
    else
        Events &= ~ClipEventBit(ceKeyPress);
}

void TSWFClipActionRecord::Assign(const TSWFClipActionRecord& Source) {
    SetKeyCode(Source.KeyCode);
    // Overwrites what SetKeyCode did, so a KeyPress bit with key code 0, as the read path allows,
    // is copied unchanged.
    Events = Source.Events;
    CopyActionList(Source, *this);
}

TSWFClipActionRecord* TSWFClipActions::AddActionRecord(TSWFClipEvents Events, uint8_t KeyCode) {
    auto record = std::make_unique<TSWFClipActionRecord>();
    record->Events = Events;
    record->SetKeyCode(KeyCode);
    // AllEvents gathers the union of the events of every added record.
    AllEvents |= record->Events;
    TSWFClipActionRecord* result = record.get();
    Records.Add(std::move(record));
    return result;
}

void TSWFClipActions::Assign(const TSWFClipActions& Source) {
    AllEvents = Source.AllEvents;
    for (const TSWFClipActionRecord* source : Source.Records)
        AddActionRecord(source->Events, source->KeyCode)->Assign(*source);
}

// ---------------------------------------------------------------------------------------------
// Event flags

void WriteClipEventFlags(TBitsEngine& BE, TSWFClipEvents Events, uint8_t SWFVersion) {
    uint8_t bytes[2] = {0, 0};
    // Bit i goes to byte i/8 under mask 0x80>>(i%8); for example bit 9 becomes 0x40 in the second
    // byte.
    for (int i = 0; i < 16; ++i)
        if (Events & (TSWFClipEvents(1) << i)) bytes[i / 8] |= uint8_t(0x80 >> (i % 8));
    BE.WriteByte(bytes[0]);
    BE.WriteByte(bytes[1]);
    if (SWFVersion < 6) return;
    // Version 6 adds a third byte for Construct (0x04), KeyPress (0x02) and DragOut (0x01) and a
    // zero fourth byte.
    BE.WriteByte(uint8_t((Events & ClipEventBit(ceConstruct) ? 0x04 : 0) |
                         (Events & ClipEventBit(ceKeyPress) ? 0x02 : 0) |
                         (Events & ClipEventBit(ceDragOut) ? 0x01 : 0)));
    BE.WriteByte(0);
}

TSWFClipEvents ClipEventFlagsToSet(uint32_t Flags, uint8_t SWFVersion) {
    TSWFClipEvents events = 0;
    for (int i = 0; i < 16; ++i) {
        // The inverse of WriteClipEventFlags: byte i/8 is taken counting from the low end of
        // Flags.
        const uint8_t byte = uint8_t(Flags >> (8 * (i / 8)));
        if (byte & (0x80 >> (i % 8))) events |= TSWFClipEvents(1) << i;
    }
    if (SWFVersion >= 6) {
        const uint8_t third = uint8_t(Flags >> 16);
        if (third & 0x04) events |= ClipEventBit(ceConstruct);
        if (third & 0x02) events |= ClipEventBit(ceKeyPress);
        if (third & 0x01) events |= ClipEventBit(ceDragOut);
    }
    return events;
}

TSWFClipEvents ClipEventNamesToSet(const std::string& Names) {
    std::string text;
    for (char c : Names)
        if (c != ' ') text += c;
    TSWFClipEvents events = 0;
    size_t start = 0;
    // The test uses <= so that the part after the last comma is also tried. "KeyUp, Load" becomes
    // "KeyUp,Load" and sets bits 0 and 7; unknown or empty parts set nothing.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string part = text.substr(start, comma - start);
        for (int i = 0; i < ClipEventCount; ++i)
            if (SameText(part, SWFClipEventNames[i])) events |= TSWFClipEvents(1) << i;
        start = comma + 1;
    }
    return events;
}

std::string ClipEventSetToNames(TSWFClipEvents Events, uint8_t SWFVersion) {
    std::string names;
    // Up to version 5 the names stop before Construct.
    const int count = SWFVersion > 5 ? ClipEventCount : ceConstruct;
    for (int i = 0; i < count; ++i) {
        if (!(Events & (TSWFClipEvents(1) << i))) continue;
        if (!names.empty()) names += ", ";
        names += SWFClipEventNames[i];
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// CLIPACTIONS

// Reserved UI16, AllEventFlags, then per record: flags, ActionRecordSize (UI32: the bytes after
// it), KeyCode with KeyPress, the actions and their end action; then the end flag.
void TSWFClipActions::WriteToStream(TBitsEngine& BE, uint8_t SWFVersion) {
    // Aligns to a byte boundary before the UI16 reserved field.
    BE.FlushBits(true);
    BE.WriteWord(0);
    WriteClipEventFlags(BE, AllEvents, SWFVersion);
    for (TSWFClipActionRecord* record : Records) {
        const TSWFClipEvents events = WritableEvents(record->Events, SWFVersion);
        // A record whose writable flags are all zero would read back as the end of the list, so it
        // is skipped.
        if (events == 0) continue;
        WriteClipEventFlags(BE, events, SWFVersion);
        TStream& stream = *BE.Stream;
        // The size is written as 0 and patched afterwards. It counts the bytes after it: a key
        // code, 5 action bytes and an end byte give 7.
        const int64_t sizePosition = stream.Position();
        BE.WriteDWord(0);
        if (events & ClipEventBit(ceKeyPress)) BE.WriteByte(record->KeyCode);
        for (TSWFAction* action : *record) action->WriteToStream(BE);
        if (!EndsWithEndAction(*record)) BE.WriteByte(0);
        const int64_t end = stream.Position();
        stream.SetPosition(sizePosition);
        BE.WriteDWord(uint32_t(end - sizePosition - 4));
        stream.SetPosition(end);
    }
    // The end flag is as wide as the version's event flags.
    if (SWFVersion >= 6)
        BE.WriteDWord(0);
    else
        BE.WriteWord(0);
}

int32_t TSWFClipActions::ReadFromStream(TBitsEngine& BE, uint8_t SWFVersion, bool ParseActions) {
    const int width = FlagsWidth(SWFVersion);
    // The reserved UI16 and AllEventFlags must both fit.
    NeedBytes(BE, 2 + width, "the header");
    BE.ReadWord();
    AllEvents = ClipEventFlagsToSet(ReadFlags(BE, SWFVersion), SWFVersion);
    int32_t count = 0;
    while (BytesLeft(BE) > 0) {
        if (BytesLeft(BE) < width) {
            // An end flag narrower than the version's: accepted when it is zero.
            while (BytesLeft(BE) > 0)
                if (BE.ReadByte() != 0) throw EReadError("Clip actions: the tag body ends inside the event flags of a record");
            break;
        }
        const uint32_t flags = ReadFlags(BE, SWFVersion);
        // Zero flags are the end flag.
        if (flags == 0) break;
        NeedBytes(BE, 4, "the size of a record");
        const uint32_t size = BE.ReadDWord();
        // The whole record must fit before any of it is read.
        NeedBytes(BE, size, "a record");
        const int64_t recordEnd = BE.Stream->Position() + size;

        auto record = std::make_unique<TSWFClipActionRecord>();
        record->Events = ClipEventFlagsToSet(flags, SWFVersion);
        int64_t actionBytes = size;
        if (record->Events & ClipEventBit(ceKeyPress)) {
            if (size < 1) throw EReadError("Clip actions: a KeyPress record of size 0 has no room for its key code");
            // Taken as it stands: a key code of 0 keeps the event, so the record writes back unchanged.
            record->KeyCode = BE.ReadByte();
            --actionBytes;
        }
        if (ParseActions) {
            ReadActionList(BE, *record, actionBytes);
        } else if (actionBytes > 0) {
            // The raw block keeps the end action inside its data, so on writing EndsWithEndAction
            // finds it and no second end byte is added.
            auto raw = std::make_unique<TSWFActionByteCode>();
            raw->Data.resize(size_t(actionBytes));
            BE.Stream->ReadBuffer(raw->Data.data(), actionBytes);
            record->Add(std::move(raw));
        }
        // The next record starts at recordEnd, however many bytes the actions consumed.
        BE.Stream->SetPosition(recordEnd);
        Records.Add(std::move(record));
        ++count;
    }
    return count;
}

void TSWFClipActions::WriteToXML(IXMLNode Node, uint8_t SWFVersion, TXMLReadWriteSettings& Settings) {
    // No EventActions element is written when there are no records.
    if (Count() == 0) return;
    IXMLNode list = Node.AddChild("EventActions");
    for (TSWFClipActionRecord* record : Records) {
        IXMLNode element = list.AddChild("Actions");
        element.SetAttribute("Event", ClipEventSetToNames(record->Events, SWFVersion));
        // KeyCode is written only for KeyPress records, matching the wire layout.
        if (record->Events & ClipEventBit(ceKeyPress)) element.SetAttribute("KeyCode", int(record->KeyCode));
        if (record->Count() > 0) WriteActionListToXML(element, *record, Settings);
    }
}
