// Tags that carry no character: end, background colour, frame label, protection and debugger
// passwords, asset export and import, script limits, tab order, symbol classes, file attributes,
// metadata, product information and the nine-slice scaling grid. Strings are byte strings in the
// system code page, written and read as their bytes stand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swf/SWFObjects.h"

class TSWFEnd : public TSWFObject {
public:
    TSWFEnd() : TSWFObject(0) {}
};

class TSWFSetBackgroundColor : public TSWFObject {
public:
    TSWFSetBackgroundColor() : TSWFObject(9) {}

    TSWFRGB Color;

    void Assign(const TBasedSWFObject& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// Protection of the movie against import into an authoring tool. The file holds only the MD5-crypt
// hash; a Password set in memory is hashed (with a new random salt) each time the tag is written.
class TSWFProtect : public TSWFObject {
public:
    TSWFProtect() : TSWFObject(24) {}

    std::string Hash;
    std::string Password;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFProtect(uint16_t TagID) : TSWFObject(TagID) {}
};

class TSWFEnableDebugger : public TSWFProtect {
public:
    TSWFEnableDebugger() : TSWFProtect(58) {}
    uint8_t MinVersion() override { return 5; }
};

class TSWFEnableDebugger2 : public TSWFProtect {
public:
    TSWFEnableDebugger2() : TSWFProtect(64) {}
    uint8_t MinVersion() override { return 6; }
};

class TSWFFrameLabel : public TSWFObject {
public:
    TSWFFrameLabel() : TSWFObject(43) {}
    // A label with that name, not an anchor.
    explicit TSWFFrameLabel(const std::string& Name) : TSWFObject(43), Name(Name) {}

    bool IsAnchor = false;
    std::string Name;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return IsAnchor ? 6 : 3; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// One exported, imported or class-bound character: its name (or class name) and id.
struct TSWFAssetEntry {
    std::string Name;
    uint16_t ID = 0;
    bool operator==(const TSWFAssetEntry&) const = default;
};

class TSWFExportAssets : public TSWFObject {
public:
    TSWFExportAssets() : TSWFObject(56) {}

    std::vector<TSWFAssetEntry> Assets;

    void AddAsset(const std::string& Name, int16_t ID);
    // Sets the id of the entry of that name (found ignoring case), adding the entry when missing.
    void SetAsset(const std::string& Name, uint16_t ID);

    // Appends the source's entries to those already held.
    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 5; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFExportAssets(uint16_t TagID) : TSWFObject(TagID) {}
    // Count, then ID and zero-terminated name per asset; ReadAssets reads at most Size bytes.
    void ReadAssets(TBitsEngine& BE, uint32_t Size);
    void WriteAssets(TBitsEngine& BE);
    void ReadAssetsXML(const IXMLNode& Node);
    void WriteAssetsXML(IXMLNode Node);
};

class TSWFImportAssets : public TSWFExportAssets {
public:
    TSWFImportAssets() : TSWFExportAssets(57) {}

    std::string URL;

    void Assign(const TBasedSWFObject& Source) override;
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;

protected:
    explicit TSWFImportAssets(uint16_t TagID) : TSWFExportAssets(TagID) {}
};

// ImportAssets with the two reserved bytes 1, 0 between the URL and the assets.
class TSWFImportAssets2 : public TSWFImportAssets {
public:
    TSWFImportAssets2() : TSWFImportAssets(71) {}

    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
};

// Class names bound to characters: the asset name is the class name.
class TSWFSymbolClass : public TSWFExportAssets {
public:
    TSWFSymbolClass() : TSWFExportAssets(76) {}
    uint8_t MinVersion() override { return 9; }
};

class TSWFScriptLimits : public TSWFObject {
public:
    TSWFScriptLimits() : TSWFObject(65) {}

    uint16_t MaxRecursionDepth = 0;
    uint16_t ScriptTimeoutSeconds = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 7; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

class TSWFSetTabIndex : public TSWFObject {
public:
    TSWFSetTabIndex() : TSWFObject(66) {}

    uint16_t Depth = 0;
    uint16_t TabIndex = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 7; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

class TSWFFileAttributes : public TSWFObject {
public:
    // Bits of the flags byte.
    static constexpr uint8_t FlagHasMetadata = 0x10;
    static constexpr uint8_t FlagActionScript3 = 0x08;
    static constexpr uint8_t FlagUseNetwork = 0x01;

    TSWFFileAttributes() : TSWFObject(69) {}

    bool HasMetadata = false;
    bool UseNetwork = false;
    // Carried from reading to writing only; it has no XML attribute.
    bool ActionScript3 = false;
    // The flag bits this model does not interpret, kept as read so that a rewrite does not
    // drop them.
    uint8_t OtherFlags = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 8; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// The movie's metadata text (XML in RDF form, UTF-8 in the file).
class TSWFMetadata : public TSWFObject {
public:
    TSWFMetadata() : TSWFObject(77) {}

    std::string Metadata;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 8; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// The nine-slice scaling grid of a character: the rectangle of its centre slice, in twips.
class TSWFDefineScalingGrid : public TSWFObject {
public:
    TSWFDefineScalingGrid() : TSWFObject(78) {}

    uint16_t CharacterID = 0;
    TSWFRect Splitter;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 8; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};

// Information an authoring tool leaves about itself.
class TSWFProductInfo : public TSWFObject {
public:
    TSWFProductInfo() : TSWFObject(41) {}

    uint32_t BuildLow = 0;
    uint32_t BuildHigh = 0;
    uint64_t CompileDate = 0;   // the 8 bytes as they stand in the file, first byte lowest
    uint32_t Edition = 0;
    uint8_t MinorVersion = 0;
    uint8_t MajorVersion = 0;
    uint32_t ProductId = 0;

    void Assign(const TBasedSWFObject& Source) override;
    uint8_t MinVersion() override { return 9; }
    void ReadFromStream(TBitsEngine& BE) override;
    void WriteTagBody(TBitsEngine& BE) override;
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;
    void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) override;
};
