/*
 * Keeps one opaque block of bytes per tag, or a write handler that takes its place, and moves such
 * blocks between streams, the model and the data files of the XML form. ExternalKinds holds one
 * bit per kind, and only a set bit sends that kind's blocks to files.
 */
#include "swf/SWFObjectsData.h"

#include <limits>

#include "rtl/Classes.h"

void TSWFDataObject::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDataObject>(Source);
    // A copy of a tag that writes through a handler writes through the same producer.
    OnDataWrite = source.OnDataWrite;
    // A handler produces the bytes at write time, so the copy keeps no block of its own.
    if (OnDataWrite)
        Data.clear();
    else
        Data = source.Data;
}

void TSWFDataObject::WriteData(TBitsEngine& BE) {
    if (OnDataWrite)
        OnDataWrite(*this, BE);
    else if (!Data.empty())
        BE.WriteChars(Data.data(), DataSize());
}

TBytes ReadDataBlock(TBitsEngine& BE, int64_t Count) {
    TStream& stream = *BE.Stream;
    const int64_t left = stream.Size() - stream.Position();
    // Clamping comes first: a length of 1000 with 300 bytes left reads 300, and a negative Count
    // or an exhausted stream gives an empty block.
    if (Count > left) Count = left;
    // A block is addressed with 32-bit signed sizes everywhere in the model.
    if (Count > int64_t(std::numeric_limits<int32_t>::max())) throw EReadError(SReadError);
    if (Count <= 0) return {};
    TBytes block(static_cast<size_t>(Count));
    stream.ReadBuffer(block.data(), Count);
    return block;
}

bool XMLDataToFile(const TXMLReadWriteSettings& Settings, uint8_t Kind) {
    // Kind 2 goes to files when bit 0x04 is set; kinds from 8 up never do, which also keeps the
    // shift in range.
    return Kind < 8 && (Settings.ExternalKinds & (1u << Kind)) != 0;
}

std::string WriteXMLDataFile(TXMLReadWriteSettings& Settings, uint8_t Kind,
                             std::initializer_list<std::span<const uint8_t>> Blocks) {
    const std::string name = Settings.MakeDataFileName(Kind);
    const std::string path = Settings.GetDataDir(Kind) + name;
    if (FileExists(path)) DeleteFile(path);
    TMemoryStream content;
    for (const auto& block : Blocks)
        if (!block.empty()) content.WriteBuffer(block.data(), int64_t(block.size()));
    // Written whole or not at all.
    content.SaveToFile(path);
    return Settings.GetRelativeDataDir(Kind) + name;
}

bool ReadXMLDataFile(const TXMLReadWriteSettings& Settings, uint8_t Kind, const std::string& FileName,
                     TBytes& Block) {
    const std::string path = Settings.ExpandPath(Kind, FileName);
    if (path.empty() || !FileExists(path)) return false;
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    if (size > int64_t(std::numeric_limits<int32_t>::max()))
        throw EReadError(Format("Data file \"%s\" is too large", path));
    Block.assign(size_t(size), 0);
    if (size > 0) file.ReadBuffer(Block.data(), size);
    return true;
}
