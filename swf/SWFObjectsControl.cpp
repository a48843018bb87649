/*
 * Reads and writes the non-character control tags, both as binary tag bodies and as XML. Each
 * class follows one pattern. Assign copies the base object and then the fields. ReadFromStream
 * reads the fields through a TSWFBoundedReader sized to BodySize, and WriteTagBody writes the same
 * fields in the same order. The XML pair maps the fields to attributes or child elements.
 * ExportAssets, ImportAssets, ImportAssets2 and SymbolClass share one set of asset helpers and
 * differ only in what comes before the asset list.
 */
#include "swf/SWFObjectsControl.h"

#include <cstring>

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFXMLTools.h"
#include "swf/SWFmd5.h"

namespace {

// Parses 1 to 8 hexadecimal digits of either case. Empty text, text longer than 8 characters, or
// any other character gives false.
bool TryHexToUInt32(const std::string& Text, uint32_t& Value) {
    if (Text.empty() || Text.size() > 8) return false;
    uint32_t result = 0;
    for (char c : Text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        // Each digit shifts the total up 4 bits, so 8 digits fill exactly 32 bits and cannot
        // overflow. For "1A": 0 becomes 1, then 1 << 4 | 10 = 26.
        result = result << 4 | uint32_t(digit);
    }
    // Value is written only on success, so a failed parse leaves the caller's variable as it was.
    Value = result;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SetBackgroundColor: RGB

void TSWFSetBackgroundColor::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    Color.Assign(AssignSource<TSWFSetBackgroundColor>(Source).Color);
}

// The three colour bytes come in R, G, B order, the order WriteRGB uses on the way out.
void TSWFSetBackgroundColor::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    TSWFRGBRec rgb;
    rgb.R = body.Byte();
    rgb.G = body.Byte();
    rgb.B = body.Byte();
    Color.SetRGB(rgb);
}

void TSWFSetBackgroundColor::WriteTagBody(TBitsEngine& BE) {
    BE.WriteRGB(Color.GetRGB());
}

void TSWFSetBackgroundColor::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Color.SetRGB(ReadXMLColorRGB(Node, "Color"));
}

void TSWFSetBackgroundColor::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    WriteXMLColorRGB(Node, 2, "Color", Color.GetRGB());
}

// ---------------------------------------------------------------------------------------------
// Protect, EnableDebugger, EnableDebugger2: UI16 0, then the hash zero-terminated

void TSWFProtect::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFProtect>(Source);
    Hash = source.Hash;
    Password = source.Password;
}

// The empty tag, with no hash and no password, needs only version 2; the hashed form needs 5.
uint8_t TSWFProtect::MinVersion() {
    return (!Hash.empty() || !Password.empty()) ? 5 : 2;
}

void TSWFProtect::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    // A zero-length body is the tag without a password, and Hash keeps whatever it held before.
    // Otherwise the reserved UI16 is skipped and the zero-terminated hash follows.
    if (BodySize == 0) return;
    body.Skip(2);
    Hash = body.String();
}

void TSWFProtect::WriteTagBody(TBitsEngine& BE) {
    // With neither hash nor password the body stays empty, which ReadFromStream reads back through
    // its BodySize == 0 case.
    if (Hash.empty() && Password.empty()) return;
    BE.WriteWord(0);
    // Hash is overwritten with the newly computed value, so after a write it holds exactly what
    // went into the file.
    if (!Password.empty()) Hash = MD5Crypt(Password, "");
    BE.WriteString(Hash, true);
}

void TSWFProtect::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // A Hash attribute takes precedence, and a Password attribute next to it is ignored. The hash
    // is unescaped here because WriteToXML escapes it.
    if (Node.HasAttribute("Hash"))
        Hash = PercentUnescape(Node.Attributes("Hash").AsString());
    else if (Node.HasAttribute("Password"))
        Password = Node.Attributes("Password").AsString();
}

void TSWFProtect::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // Only the hash reaches the XML, so a password set in memory is exported as its hash, and this
    // call also changes Hash.
    if (!Password.empty()) Hash = MD5Crypt(Password, "");
    if (!Hash.empty()) Node.SetAttribute("Hash", PercentEscape(Hash));
}

// ---------------------------------------------------------------------------------------------
// FrameLabel: name zero-terminated, then the byte 1 for an anchor

void TSWFFrameLabel::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFFrameLabel>(Source);
    IsAnchor = source.IsAnchor;
    Name = source.Name;
}

void TSWFFrameLabel::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    Name = body.String();
    // Only a single byte after the name is the anchor flag.
    IsAnchor = body.Left() == 1 && body.Byte() != 0;
}

void TSWFFrameLabel::WriteTagBody(TBitsEngine& BE) {
    BE.WriteString(Name, true);
    // A plain label is the name alone. The anchor byte is what makes MinVersion return 6 instead
    // of 3.
    if (IsAnchor) BE.WriteByte(1);
}

void TSWFFrameLabel::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Name = ReadXMLAttr(Node, "Name", "").AsString();
    // The attribute is spelled "isAnchor", matching WriteToXML.
    IsAnchor = ReadXMLAttr(Node, "isAnchor", false).AsBool();
}

void TSWFFrameLabel::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("Name", Name);
    Node.SetAttribute("isAnchor", IsAnchor);
}

// ---------------------------------------------------------------------------------------------
// ExportAssets, SymbolClass: UI16 count, then per asset UI16 id and zero-terminated name

void TSWFExportAssets::AddAsset(const std::string& Name, int16_t ID) {
    // The signed ID is reinterpreted as unsigned, so -1 becomes 65535. Going through SetAsset
    // means a repeated name updates the ID instead of adding an entry.
    SetAsset(Name, uint16_t(ID));
}

void TSWFExportAssets::SetAsset(const std::string& Name, uint16_t ID) {
    for (auto& asset : Assets) {
        // On a match only the ID changes, and the stored name keeps the spelling it was first
        // added with. The search is linear over all entries.
        if (SameText(asset.Name, Name)) {
            asset.ID = ID;
            return;
        }
    }
    Assets.push_back(TSWFAssetEntry{Name, ID});
}

void TSWFExportAssets::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFExportAssets>(Source);
    // Inserting a vector's own range into itself is not allowed, so assigning an object to itself
    // stops after the base copy.
    if (&source == this) return;
    Assets.insert(Assets.end(), source.Assets.begin(), source.Assets.end());
}

void TSWFExportAssets::ReadAssets(TBitsEngine& BE, uint32_t Size) {
    TSWFBoundedReader body(BE, Size);
    // Entries are appended to any already held and are not merged by name, so duplicate names in
    // the file are kept. The XML path merges them instead.
    const uint16_t count = body.Word();
    // Each entry takes at least 3 bytes: a count the body cannot hold is an error, not a
    // reservation.
    if (uint64_t(count) * 3 > body.Left()) throw EReadError(SReadError);
    // The reserve comes after the size check, so it is bounded by a third of the body size. For
    // example, count 1000 needs at least 3000 bytes left.
    Assets.reserve(Assets.size() + count);
    for (uint16_t i = 0; i < count; ++i) {
        TSWFAssetEntry asset;
        asset.ID = body.Word();
        asset.Name = body.String();
        Assets.push_back(std::move(asset));
    }
}

void TSWFExportAssets::WriteAssets(TBitsEngine& BE) {
    // The count is written as a UI16, so more than 65535 entries cannot be encoded.
    if (Assets.size() > 0xFFFF) throw EWriteError(Format("Too many assets (%d)", int(Assets.size())));
    BE.WriteWord(uint16_t(Assets.size()));
    for (const auto& asset : Assets) {
        BE.WriteWord(asset.ID);
        BE.WriteString(asset.Name, true);
    }
}

void TSWFExportAssets::ReadAssetsXML(const IXMLNode& Node) {
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        // The element's name is not checked: any element child is an asset.
        if (child.NodeType() != TNodeType::ntElement) continue;
        const int32_t id = RequiredXMLAttr(child, "ID").AsInteger();
        // IDs pass through int16_t and back to uint16_t, so values from 0 to 65535 survive. For
        // example, 40000 becomes -25536 and then 40000 again.
        AddAsset(RequiredXMLAttr(child, "Name").AsString(), int16_t(id));
    }
}

void TSWFExportAssets::WriteAssetsXML(IXMLNode Node) {
    for (const auto& asset : Assets) {
        // "Object" is only the write-side element name; ReadAssetsXML accepts any element name.
        IXMLNode child = Node.AddChild("Object");
        child.SetAttribute("ID", int(asset.ID));
        child.SetAttribute("Name", asset.Name);
    }
}

void TSWFExportAssets::ReadFromStream(TBitsEngine& BE) {
    ReadAssets(BE, BodySize);
}

void TSWFExportAssets::WriteTagBody(TBitsEngine& BE) {
    WriteAssets(BE);
}

void TSWFExportAssets::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    ReadAssetsXML(Node);
}

void TSWFExportAssets::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    WriteAssetsXML(Node);
}

// ---------------------------------------------------------------------------------------------
// ImportAssets: URL zero-terminated, then the ExportAssets body.
// ImportAssets2: URL zero-terminated, UI8 1, UI8 0, then the ExportAssets body.

void TSWFImportAssets::Assign(const TBasedSWFObject& Source) {
    // The base Assign appends the source's assets; only the URL is replaced here.
    TSWFExportAssets::Assign(Source);
    URL = AssignSource<TSWFImportAssets>(Source).URL;
}

void TSWFImportAssets::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    URL = body.String();
    // ReadAssets gets only the bytes left after the URL, so the asset list cannot run past this
    // tag's body.
    ReadAssets(BE, body.Left());
}

void TSWFImportAssets::WriteTagBody(TBitsEngine& BE) {
    BE.WriteString(URL, true);
    WriteAssets(BE);
}

void TSWFImportAssets::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    URL = RequiredXMLAttr(Node, "URL").AsString();
    ReadAssetsXML(Node);
}

void TSWFImportAssets::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("URL", URL);
    WriteAssetsXML(Node);
}

void TSWFImportAssets2::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    URL = body.String();
    // The two reserved bytes are consumed without checking their values.
    body.Word();   // reserved: 1, 0
    ReadAssets(BE, body.Left());
}

void TSWFImportAssets2::WriteTagBody(TBitsEngine& BE) {
    BE.WriteString(URL, true);
    BE.WriteByte(1);
    BE.WriteByte(0);
    WriteAssets(BE);
}

// ---------------------------------------------------------------------------------------------
// ScriptLimits: UI16 MaxRecursionDepth, UI16 ScriptTimeoutSeconds

void TSWFScriptLimits::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFScriptLimits>(Source);
    MaxRecursionDepth = source.MaxRecursionDepth;
    ScriptTimeoutSeconds = source.ScriptTimeoutSeconds;
}

void TSWFScriptLimits::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    MaxRecursionDepth = body.Word();
    ScriptTimeoutSeconds = body.Word();
}

void TSWFScriptLimits::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(MaxRecursionDepth);
    BE.WriteWord(ScriptTimeoutSeconds);
}

void TSWFScriptLimits::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // The XML integer is cut to 16 bits, so 70000 is stored as 4464.
    MaxRecursionDepth = uint16_t(RequiredXMLAttr(Node, "MaxRecursionDepth").AsInteger());
    ScriptTimeoutSeconds = uint16_t(RequiredXMLAttr(Node, "ScriptTimeoutSeconds").AsInteger());
}

void TSWFScriptLimits::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("MaxRecursionDepth", int(MaxRecursionDepth));
    Node.SetAttribute("ScriptTimeoutSeconds", int(ScriptTimeoutSeconds));
}

// ---------------------------------------------------------------------------------------------
// SetTabIndex: UI16 Depth, UI16 TabIndex

void TSWFSetTabIndex::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFSetTabIndex>(Source);
    Depth = source.Depth;
    TabIndex = source.TabIndex;
}

void TSWFSetTabIndex::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    Depth = body.Word();
    TabIndex = body.Word();
}

void TSWFSetTabIndex::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(Depth);
    BE.WriteWord(TabIndex);
}

void TSWFSetTabIndex::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Depth = uint16_t(RequiredXMLAttr(Node, "Depth").AsInteger());
    TabIndex = uint16_t(RequiredXMLAttr(Node, "TabIndex").AsInteger());
}

void TSWFSetTabIndex::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("Depth", int(Depth));
    Node.SetAttribute("TabIndex", int(TabIndex));
}

// ---------------------------------------------------------------------------------------------
// FileAttributes: one flags byte, then three reserved 0 bytes

void TSWFFileAttributes::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFFileAttributes>(Source);
    HasMetadata = source.HasMetadata;
    UseNetwork = source.UseNetwork;
    ActionScript3 = source.ActionScript3;
    OtherFlags = source.OtherFlags;
}

void TSWFFileAttributes::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    const uint8_t flags = body.Byte();
    HasMetadata = (flags & FlagHasMetadata) != 0;
    ActionScript3 = (flags & FlagActionScript3) != 0;
    UseNetwork = (flags & FlagUseNetwork) != 0;
    // OtherFlags keeps every bit except the three interpreted ones. For example, 0x58 sets
    // HasMetadata and ActionScript3 and leaves OtherFlags at 0x40.
    OtherFlags = flags & ~(FlagHasMetadata | FlagActionScript3 | FlagUseNetwork);
    body.Skip(3);
}

void TSWFFileAttributes::WriteTagBody(TBitsEngine& BE) {
    // The three known bits are masked out of OtherFlags first, so the booleans alone decide them
    // even if OtherFlags also has them set.
    uint8_t flags = OtherFlags & ~(FlagHasMetadata | FlagActionScript3 | FlagUseNetwork);
    if (HasMetadata) flags |= FlagHasMetadata;
    if (ActionScript3) flags |= FlagActionScript3;
    if (UseNetwork) flags |= FlagUseNetwork;
    BE.WriteByte(flags);
    BE.WriteByte(0);
    BE.WriteByte(0);
    BE.WriteByte(0);
}

void TSWFFileAttributes::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // Only these two flags are read from XML; ActionScript3 and OtherFlags keep their current
    // values.
    HasMetadata = RequiredXMLAttr(Node, "HasMetadata").AsBool();
    UseNetwork = RequiredXMLAttr(Node, "UseNetwork").AsBool();
}

void TSWFFileAttributes::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("HasMetadata", HasMetadata);
    Node.SetAttribute("UseNetwork", UseNetwork);
}

// ---------------------------------------------------------------------------------------------
// Metadata: the text zero-terminated. The bytes are written as they were read or given: in the
// file they are UTF-8, which is also the system code page here, so converting them again on every
// write would only damage text that is not valid UTF-8.

void TSWFMetadata::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    Metadata = AssignSource<TSWFMetadata>(Source).Metadata;
}

void TSWFMetadata::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    Metadata = body.String();
}

void TSWFMetadata::WriteTagBody(TBitsEngine& BE) {
    BE.WriteString(Metadata, true);
}

void TSWFMetadata::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode value = children[i];
        if (value.NodeType() != TNodeType::ntElement) continue;
        // Only the first element child is used. Its text comes from a single CDATA child or from a
        // plain text element. In any other shape Metadata is left unchanged, and the loop still
        // ends at that element.
        const IXMLNodeList parts = value.ChildNodes();
        if (parts.Count() == 1 && parts[0].NodeType() == TNodeType::ntCData)
            Metadata = parts[0].Text();
        else if (value.IsTextElement())
            Metadata = value.Text();
        return;
    }
}

void TSWFMetadata::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // The text is written as CDATA inside a "Value" element, the shape that ReadFromXML's first
    // branch expects.
    Node.AddChild("Value").AddCDATA(Metadata);
}

// ---------------------------------------------------------------------------------------------
// DefineScalingGrid: UI16 CharacterID, RECT Splitter

void TSWFDefineScalingGrid::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineScalingGrid>(Source);
    CharacterID = source.CharacterID;
    Splitter.Assign(source.Splitter);
}

void TSWFDefineScalingGrid::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    CharacterID = body.Word();
    Splitter.SetRect(body.Rect());
}

void TSWFDefineScalingGrid::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    BE.WriteTRect(Splitter.GetRect());
}

void TSWFDefineScalingGrid::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    CharacterID = uint16_t(RequiredXMLAttr(Node, "ID").AsInteger());
    Splitter.SetRect(ReadXMLRect(Node));
}

void TSWFDefineScalingGrid::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", int(CharacterID));
    WriteXMLRect(Node, Splitter.GetRect());
}

// ---------------------------------------------------------------------------------------------
// ProductInfo: UI32 ProductId, UI32 Edition, UI8 MajorVersion, UI8 MinorVersion, UI32 BuildLow,
// UI32 BuildHigh, 8 bytes CompileDate

void TSWFProductInfo::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFProductInfo>(Source);
    BuildLow = source.BuildLow;
    BuildHigh = source.BuildHigh;
    CompileDate = source.CompileDate;
    Edition = source.Edition;
    MinorVersion = source.MinorVersion;
    MajorVersion = source.MajorVersion;
    ProductId = source.ProductId;
}

void TSWFProductInfo::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize);
    ProductId = body.DWord();
    Edition = body.DWord();
    MajorVersion = body.Byte();
    MinorVersion = body.Byte();
    BuildLow = body.DWord();
    BuildHigh = body.DWord();
    const uint32_t dateLow = body.DWord();
    const uint32_t dateHigh = body.DWord();
    // The date is read as two UI32 values, low first, and WriteTagBody splits it the same way, so
    // the 8 bytes round-trip as they stood.
    CompileDate = uint64_t(dateHigh) << 32 | dateLow;
}

void TSWFProductInfo::WriteTagBody(TBitsEngine& BE) {
    BE.WriteDWord(ProductId);
    BE.WriteDWord(Edition);
    BE.WriteByte(MajorVersion);
    BE.WriteByte(MinorVersion);
    BE.WriteDWord(BuildLow);
    BE.WriteDWord(BuildHigh);
    BE.WriteDWord(uint32_t(CompileDate));
    BE.WriteDWord(uint32_t(CompileDate >> 32));
}

void TSWFProductInfo::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    // The value is read as a 64-bit integer before narrowing, so IDs up to 4294967295 are not lost
    // to a signed 32-bit read.
    ProductId = uint32_t(RequiredXMLAttr(Node, "ProductId").AsInt64());
    Edition = uint32_t(RequiredXMLAttr(Node, "Edition").AsInt64());

    // "major.minor": the minor number is read from at most three characters after the dot.
    const std::string version = RequiredXMLAttr(Node, "Version").AsString();
    const size_t dot = version.find('.');
    int32_t major = 0, minor = 0;
    // For example, "10.2" gives 10 and 2, and "8.12345" gives 8 and 123. Text without a dot, or
    // either part failing to convert, gives 1.0. Each number is cut to 8 bits, so 300 becomes 44.
    if (dot != std::string::npos && TryStrToInt(version.substr(0, dot), major) &&
        TryStrToInt(version.substr(dot + 1, 3), minor)) {
        MajorVersion = uint8_t(major);
        MinorVersion = uint8_t(minor);
    } else {
        MajorVersion = 1;
        MinorVersion = 0;
    }

    // "a.b.c.d": BuildLow = a shl 16 + b, BuildHigh = c shl 16 + d.
    const std::string build = RequiredXMLAttr(Node, "BuildNumber").AsString();
    int32_t parts[4] = {};
    bool converted = true;
    size_t start = 0;
    for (int i = 0; i < 4 && converted; ++i) {
        // The first three parts end at the next dot and the fourth takes the rest of the text.
        // With fewer than three dots find returns npos, converted turns false, and the loop stops.
        const size_t end = i < 3 ? build.find('.', start) : build.size();
        converted = end != std::string::npos && TryStrToInt(build.substr(start, end - start), parts[i]);
        start = end + 1;
    }
    if (converted) {
        BuildLow = uint32_t(parts[0]) << 16 | (uint32_t(parts[1]) & 0xFFFF);
        BuildHigh = uint32_t(parts[2]) << 16 | (uint32_t(parts[3]) & 0xFFFF);
    } else {
        BuildLow = 0;
        BuildHigh = 0;
    }

    // "HHHHHHHH:LLLLLLLL"; text that does not convert gives the current date and time.
    const std::string date = RequiredXMLAttr(Node, "Date").AsString();
    uint32_t high = 0, low = 0;
    // The character at index 8 is taken as the separator and not checked. The size test keeps
    // substr(9) within the string. For example, "00000001:00000002" gives 0x0000000100000002.
    if (TryHexToUInt32(date.substr(0, 8), high) && date.size() > 9 &&
        TryHexToUInt32(date.substr(9, 8), low)) {
        CompileDate = uint64_t(high) << 32 | low;
    } else {
        const double now = Now();
        static_assert(sizeof(now) == sizeof(CompileDate));
        std::memcpy(&CompileDate, &now, sizeof(CompileDate));
    }
}

void TSWFProductInfo::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ProductId", ProductId);
    Node.SetAttribute("Edition", Edition);
    Node.SetAttribute("Version", Format("%d.%d", int(MajorVersion), int(MinorVersion)));
    // The four build parts and the two date halves use the layouts that ReadFromXML parses. The
    // date is written high half first, and its hex digits parse in either case.
    Node.SetAttribute("BuildNumber", Format("%d.%d.%d.%d", int(BuildLow >> 16), int(BuildLow & 0xFFFF),
                                            int(BuildHigh >> 16), int(BuildHigh & 0xFFFF)));
    Node.SetAttribute("Date", IntToHex(uint32_t(CompileDate >> 32), 8) + ":" +
                                  IntToHex(uint32_t(CompileDate), 8));
}
