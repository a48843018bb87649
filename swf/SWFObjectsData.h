// The base of every tag that carries one opaque block of bytes (bitmaps, sounds, video frames, raw
// and binary data): the block itself, or a producer's handler that writes the bytes straight into
// the tag body at write time, and the helpers that keep such blocks in the XML form, either as
// hexadecimal text or as separate data files.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "rtl/SysUtils.h"
#include "swf/SWFObjects.h"

// Writes a tag's data at write time: Sender is the tag, BE the engine of the body being written.
// The handler starts and ends byte aligned.
using TSWFDataWriteEvent = std::function<void(TSWFObject& Sender, TBitsEngine& BE)>;

class TSWFDataObject : public TSWFObject {
public:
    explicit TSWFDataObject(uint16_t TagID = 0) : TSWFObject(TagID) {}

    // The block, owned by the tag; empty after construction.
    TBytes Data;
    // When set, body writers call it in place of writing Data. It belongs to the producer, which
    // must outlive the write.
    TSWFDataWriteEvent OnDataWrite;

    int32_t DataSize() const { return int32_t(Data.size()); }

    // BodySize; then a source that writes through a handler gives its handler and no block, any
    // other source a copy of its block.
    void Assign(const TBasedSWFObject& Source) override;

protected:
    // OnDataWrite when set, else the block.
    void WriteData(TBitsEngine& BE);
};

// Reads up to Count bytes from the engine's stream into a new block, allocated once: never more
// than the stream still holds, so a length field that claims more gives the bytes that are there.
TBytes ReadDataBlock(TBitsEngine& BE, int64_t Count);

// ---------------------------------------------------------------------------------------------
// Data blocks in the XML form

// True when blocks of the kind go to data files rather than into the XML text.
bool XMLDataToFile(const TXMLReadWriteSettings& Settings, uint8_t Kind);
// Writes the blocks one after the other into a new data file of the kind and returns the value of
// the "File" attribute that names it.
std::string WriteXMLDataFile(TXMLReadWriteSettings& Settings, uint8_t Kind,
                             std::initializer_list<std::span<const uint8_t>> Blocks);
// The whole data file named by a "File" attribute; false (and Block untouched) when the file does
// not exist.
bool ReadXMLDataFile(const TXMLReadWriteSettings& Settings, uint8_t Kind, const std::string& FileName,
                     TBytes& Block);
