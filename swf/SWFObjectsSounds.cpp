/*
 * Converts the sound tags between their binary tag bodies, read and written through a bit engine,
 * and XML elements built from attributes and child nodes. In each class the stream reader and the
 * body writer use the same field order, and the XML reader and writer use the same attribute
 * names, so each form reads back what it wrote. Binary reads go through a bounded reader limited
 * to BodySize, and the tags that carry sound data take whatever is left of the body as the data
 * block. Fields that depend on the format are present only when the code is MP3, in both forms. A
 * stream block's compression is not in its body, so it must be set before ReadFromStream runs.
 */
#include "swf/SWFObjectsSounds.h"

#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "swf/SWFObjectsBodyReader.h"
#include "swf/SWFXMLTools.h"

namespace {

// Attributes that every writer writes: a missing one raises the variant conversion error.
int64_t RequiredInt(const IXMLNode& Node, const std::string& Name) {
    return Node.Attributes(Name).AsInt64();
}

// Same rule as RequiredInt, for boolean attributes.
bool RequiredBool(const IXMLNode& Node, const std::string& Name) {
    return Node.Attributes(Name).AsBool();
}

// The sound data block as the element's own text (hexadecimal) or as a data file; nothing for an
// empty block.
void WriteSoundDataXML(IXMLNode Node, TXMLReadWriteSettings& Settings, const TBytes& Block) {
    // An empty block writes neither a File attribute nor text, and the reader treats that as
    // nothing to read, so the block it fills is left as it was.
    if (Block.empty()) return;
    // The settings decide, for the sound kind, whether data goes to a separate file; the attribute
    // then holds the name that WriteXMLDataFile returns.
    if (XMLDataToFile(Settings, dkSound))
        Node.SetAttribute("File", WriteXMLDataFile(Settings, dkSound, {Block}));
    else
        Node.SetText(BytesToHex(Block.data(), Block.size()));
}

// "File" names a data file (one that does not exist leaves the block empty); otherwise non-empty
// text is the block in hexadecimal.
void ReadSoundDataXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings, TBytes& Block) {
    // A File attribute takes precedence, and any text in the element is then ignored.
    if (Node.HasAttribute("File")) {
        ReadXMLDataFile(Settings, dkSound, Node.Attributes("File").AsString(), Block);
        return;
    }
    const std::string text = Node.Text();
    // Empty text leaves Block untouched rather than clearing it.
    if (!text.empty()) Block = HexToBytes(text);
}

// Bits 3-2 of a format byte: the rate code.
uint8_t RateBits(uint8_t Flags) { return (Flags >> 2) & 3; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// DefineSound: SoundId, format byte, SampleCount, [SeekSamples], data

void TSWFDefineSound::Assign(const TBasedSWFObject& Source) {
    // The base object's state is copied before the sound fields.
    TSWFDataObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineSound>(Source);
    SeekSamples = source.SeekSamples;
    SoundFormat = source.SoundFormat;
    SoundId = source.SoundId;
    SoundRate = source.SoundRate;
    SampleCount = source.SampleCount;
    SoundSize = source.SoundSize;
    SoundType = source.SoundType;
}

// MP3 and little-endian uncompressed need version 4 and Nellymoser needs 6; every other format,
// ADPCM included, needs 1.
uint8_t TSWFDefineSound::MinVersion() {
    if (SoundFormat == sfMP3 || SoundFormat == sfUncompressedLE) return 4;
    if (SoundFormat == sfNellymoser) return 6;
    return 1;
}

void TSWFDefineSound::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize, "DefineSound");
    SoundId = body.Word();
    const uint8_t flags = body.Byte();
    // Example: flags 0x2E give format 2 (MP3), rate (0x2E >> 2) & 3 = 3 (44 kHz), bit 0x02 set for
    // 16-bit samples and bit 0x01 clear for mono.
    SoundFormat = flags >> 4;
    SoundRate = RateBits(flags);
    SoundSize = (flags & 0x02) != 0;
    SoundType = (flags & 0x01) != 0;
    SampleCount = body.DWord();
    // For other formats SeekSamples is not in the body and keeps its previous value.
    if (SoundFormat == sfMP3) SeekSamples = body.Word();
    // All bytes the bounded reader has not yet consumed form the sound data.
    Data = ReadDataBlock(BE, body.Left());
}

void TSWFDefineSound::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(SoundId);
    // The four bit fields fill exactly one byte, in the order the reader splits it apart.
    BE.WriteByteBits(SoundFormat, 4);
    BE.WriteByteBits(SoundRate, 2);
    BE.WriteFlag(SoundSize);
    BE.WriteFlag(SoundType);
    BE.WriteDWord(SampleCount);
    // This is the same condition the reader uses, so the data starts at the same offset.
    if (SoundFormat == sfMP3) BE.WriteWord(SeekSamples);
    WriteData(BE);
}

void TSWFDefineSound::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    // Every attribute is required and is narrowed from 64 bits by a plain cast; SeekSamples is
    // read only when the format just read is MP3.
    SoundId = uint16_t(RequiredInt(Node, "ID"));
    SoundFormat = uint8_t(RequiredInt(Node, "SoundFormat"));
    SoundRate = uint8_t(RequiredInt(Node, "SoundRate"));
    SoundSize = RequiredBool(Node, "SoundSize");
    SoundType = RequiredBool(Node, "SoundType");
    SampleCount = uint32_t(RequiredInt(Node, "SampleCount"));
    if (SoundFormat == sfMP3) SeekSamples = uint16_t(RequiredInt(Node, "SeekSamples"));
    ReadSoundDataXML(Node, Settings, Data);
}

void TSWFDefineSound::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    Node.SetAttribute("ID", SoundId);
    Node.SetAttribute("SoundFormat", SoundFormat);
    Node.SetAttribute("SoundRate", SoundRate);
    Node.SetAttribute("SoundSize", SoundSize);
    Node.SetAttribute("SoundType", SoundType);
    Node.SetAttribute("SampleCount", SampleCount);
    if (SoundFormat == sfMP3) Node.SetAttribute("SeekSamples", SeekSamples);
    WriteSoundDataXML(Node, Settings, Data);
}

// ---------------------------------------------------------------------------------------------
// StartSound, StartSound2: SoundId or class name, sound-information record

void TSWFSoundEnvelope::Assign(const TSWFSoundEnvelope& Source) {
    LeftLevel = Source.LeftLevel;
    Pos44 = Source.Pos44;
    RightLevel = Source.RightLevel;
}

// A value of 0 clears the flag, so a zero point is never written: SetInPoint(0) leaves HasInPoint
// false and the body carries no InPoint field.
void TSWFStartSound::SetInPoint(uint32_t Value) {
    InPoint_ = Value;
    HasInPoint = Value != 0;
}

void TSWFStartSound::SetOutPoint(uint32_t Value) {
    OutPoint_ = Value;
    HasOutPoint = Value != 0;
}

void TSWFStartSound::SetLoopCount(uint16_t Value) {
    LoopCount_ = Value;
    HasLoops = Value != 0;
}

void TSWFStartSound::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFStartSound>(Source);
    SoundId = source.SoundId;
    SoundClassName = source.SoundClassName;
    SyncStop = source.SyncStop;
    SyncNoMultiple = source.SyncNoMultiple;
    HasEnvelope = source.HasEnvelope;
    HasInPoint = source.HasInPoint;
    HasLoops = source.HasLoops;
    HasOutPoint = source.HasOutPoint;
    // The flags are copied first, then each flagged value goes through its setter; a source with
    // HasInPoint true and an in-point of 0 therefore ends up with HasInPoint false.
    if (source.HasInPoint) SetInPoint(source.InPoint_);
    if (source.HasOutPoint) SetOutPoint(source.OutPoint_);
    if (source.HasLoops) SetLoopCount(source.LoopCount_);
    // Points are copied only when the source's HasEnvelope is set, even if its list holds points.
    if (source.HasEnvelope) {
        for (const TSWFSoundEnvelope* point : source.SoundEnvelopes) {
            auto copy = std::make_unique<TSWFSoundEnvelope>();
            copy->Assign(*point);
            SoundEnvelopes.Add(std::move(copy));
        }
    }
}

void TSWFStartSound::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize, TagID == 15 ? "StartSound" : "StartSound2");
    if (TagID == 15)
        SoundId = body.Word();
    else
        SoundClassName = body.String();
    // Bits 7 and 6 are reserved: they are ignored here and written as 0.
    const uint8_t flags = body.Byte();
    SyncStop = (flags & 0x20) != 0;
    SyncNoMultiple = (flags & 0x10) != 0;
    HasEnvelope = (flags & 0x08) != 0;
    HasLoops = (flags & 0x04) != 0;
    HasOutPoint = (flags & 0x02) != 0;
    HasInPoint = (flags & 0x01) != 0;
    // Through the setters: a value of 0 clears its flag.
    if (HasInPoint) SetInPoint(body.DWord());
    if (HasOutPoint) SetOutPoint(body.DWord());
    if (HasLoops) SetLoopCount(body.Word());
    if (HasEnvelope) {
        // The count is one byte, so at most 255 points are read. They are appended to any points
        // already in the list, which is not cleared.
        const uint8_t count = body.Byte();
        // Each point takes 8 bytes, so a count of 3 consumes 1 + 24 bytes after the optional
        // fields.
        for (uint8_t i = 0; i < count; ++i) {
            auto point = std::make_unique<TSWFSoundEnvelope>();
            point->Pos44 = body.DWord();
            point->LeftLevel = body.Word();
            point->RightLevel = body.Word();
            SoundEnvelopes.Add(std::move(point));
        }
    }
}

void TSWFStartSound::WriteTagBody(TBitsEngine& BE) {
    // This check runs before anything is written, so an oversized list leaves the stream
    // untouched.
    if (SoundEnvelopes.Count() > 255)
        throw Exception(Format("A sound envelope holds at most 255 points, not %d", SoundEnvelopes.Count()));
    if (TagID == 15)
        BE.WriteWord(SoundId);
    else
        BE.WriteString(SoundClassName, true);
    // HasEnvelope true with an empty list is cleared here. HasEnvelope false with points in the
    // list writes no points.
    if (SoundEnvelopes.Count() == 0) HasEnvelope = false;
    // Two reserved bits followed by six flags make one byte, matching the reader's masks 0x20 down
    // to 0x01.
    BE.WriteByteBits(0, 2);
    BE.WriteFlag(SyncStop);
    BE.WriteFlag(SyncNoMultiple);
    BE.WriteFlag(HasEnvelope);
    BE.WriteFlag(HasLoops);
    BE.WriteFlag(HasOutPoint);
    BE.WriteFlag(HasInPoint);
    // The optional fields follow in the order in-point, out-point, loops, which is the order the
    // reader expects.
    if (HasInPoint) BE.WriteDWord(InPoint_);
    if (HasOutPoint) BE.WriteDWord(OutPoint_);
    if (HasLoops) BE.WriteWord(LoopCount_);
    if (HasEnvelope) {
        BE.WriteByte(uint8_t(SoundEnvelopes.Count()));
        for (const TSWFSoundEnvelope* point : SoundEnvelopes) {
            BE.WriteDWord(point->Pos44);
            BE.WriteWord(point->LeftLevel);
            BE.WriteWord(point->RightLevel);
        }
    }
}

void TSWFStartSound::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    if (TagID == 15) {
        // For code 15 the ID is optional, and without it SoundId keeps its value; for other codes
        // ClassName is required.
        if (Node.HasAttribute("ID")) SoundId = uint16_t(Node.Attributes("ID").AsInteger());
    } else {
        SoundClassName = Node.Attributes("ClassName").AsString();
    }
    SyncStop = RequiredBool(Node, "SyncStop");
    SyncNoMultiple = RequiredBool(Node, "SyncNoMultiple");
    // These attributes are optional, and a missing one leaves its Has flag unchanged. A present
    // value of 0 clears the flag through the setter.
    if (Node.HasAttribute("LoopCount")) SetLoopCount(uint16_t(RequiredInt(Node, "LoopCount")));
    if (Node.HasAttribute("InPoint")) SetInPoint(uint32_t(RequiredInt(Node, "InPoint")));
    if (Node.HasAttribute("OutPoint")) SetOutPoint(uint32_t(RequiredInt(Node, "OutPoint")));
    // Every child element, whatever its name, is an envelope point.
    const IXMLNodeList children = Node.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        const IXMLNode child = children[i];
        // Text and comment nodes are skipped, so only element children count as points.
        if (child.NodeType() != TNodeType::ntElement) continue;
        auto point = std::make_unique<TSWFSoundEnvelope>();
        point->Pos44 = uint32_t(RequiredInt(child, "Pos44"));
        point->LeftLevel = uint16_t(RequiredInt(child, "LeftLevel"));
        point->RightLevel = uint16_t(RequiredInt(child, "RightLevel"));
        SoundEnvelopes.Add(std::move(point));
        // HasEnvelope is set only when at least one point is read; otherwise it keeps its previous
        // value.
        HasEnvelope = true;
    }
}

void TSWFStartSound::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    if (TagID == 15)
        Node.SetAttribute("ID", SoundId);
    else
        Node.SetAttribute("ClassName", SoundClassName);
    Node.SetAttribute("SyncStop", SyncStop);
    Node.SetAttribute("SyncNoMultiple", SyncNoMultiple);
    // The optional values are written only when flagged, which matches the reader's presence
    // tests.
    if (HasLoops) Node.SetAttribute("LoopCount", LoopCount_);
    if (HasInPoint) Node.SetAttribute("InPoint", InPoint_);
    if (HasOutPoint) Node.SetAttribute("OutPoint", OutPoint_);
    if (HasEnvelope) {
        for (const TSWFSoundEnvelope* point : SoundEnvelopes) {
            // Points are written as elements named Envelope, although the reader accepts a child
            // element of any name.
            IXMLNode child = Node.AddChild("Envelope");
            child.SetAttribute("Pos44", point->Pos44);
            child.SetAttribute("LeftLevel", point->LeftLevel);
            child.SetAttribute("RightLevel", point->RightLevel);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// SoundStreamHead, SoundStreamHead2: playback byte, stream byte, sample count, [latency seek]

void TSWFSoundStreamHead::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFSoundStreamHead>(Source);
    LatencySeek = source.LatencySeek;
    PlaybackSoundRate = source.PlaybackSoundRate;
    PlaybackSoundSize = source.PlaybackSoundSize;
    PlaybackSoundType = source.PlaybackSoundType;
    StreamSoundCompression = source.StreamSoundCompression;
    StreamSoundRate = source.StreamSoundRate;
    StreamSoundSampleCount = source.StreamSoundSampleCount;
    StreamSoundSize = source.StreamSoundSize;
    StreamSoundType = source.StreamSoundType;
}

uint8_t TSWFSoundStreamHead::MinVersion() {
    // The original head needs version 4 for MP3 and 1 otherwise; SoundStreamHead2 overrides this
    // below.
    return StreamSoundCompression == sfMP3 ? 4 : 1;
}

uint8_t TSWFSoundStreamHead2::MinVersion() {
    if (StreamSoundCompression == sfMP3) return 4;
    if (StreamSoundCompression == sfNellymoser) return 6;
    // Head2 needs version 4 for MP3, 6 for Nellymoser and 3 for every other format.
    return 3;
}

void TSWFSoundStreamHead::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize, TagID == 18 ? "SoundStreamHead" : "SoundStreamHead2");
    // The playback byte's upper four bits are ignored; only its rate, size and type are kept.
    const uint8_t playback = body.Byte();
    PlaybackSoundRate = RateBits(playback);
    PlaybackSoundSize = (playback & 0x02) != 0;
    PlaybackSoundType = (playback & 0x01) != 0;
    const uint8_t stream = body.Byte();
    StreamSoundCompression = stream >> 4;
    StreamSoundRate = RateBits(stream);
    StreamSoundSize = (stream & 0x02) != 0;
    StreamSoundType = (stream & 0x01) != 0;
    StreamSoundSampleCount = body.Word();
    // Heads of four bytes exist with MP3 too; the seek is taken unsigned.
    if (StreamSoundCompression == sfMP3 && body.Left() >= 2) LatencySeek = body.Word();
}

void TSWFSoundStreamHead::WriteTagBody(TBitsEngine& BE) {
    // Four zero bits and the playback fields make the first byte, and the stream fields make the
    // second.
    BE.WriteByteBits(0, 4);
    BE.WriteByteBits(PlaybackSoundRate, 2);
    BE.WriteFlag(PlaybackSoundSize);
    BE.WriteFlag(PlaybackSoundType);
    BE.WriteByteBits(StreamSoundCompression, 4);
    BE.WriteByteBits(StreamSoundRate, 2);
    BE.WriteFlag(StreamSoundSize);
    BE.WriteFlag(StreamSoundType);
    BE.WriteWord(StreamSoundSampleCount);
    // Only the low 16 bits are written: -1 goes out as 0xFFFF and is read back as 65535. An MP3
    // head read without a seek is written two bytes longer, carrying whatever LatencySeek holds.
    if (StreamSoundCompression == sfMP3) BE.WriteWord(uint16_t(LatencySeek));
}

void TSWFSoundStreamHead::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    const IXMLNode playback = Node.ChildNodes().Nodes("Playback");
    PlaybackSoundRate = uint8_t(RequiredInt(playback, "SoundRate"));
    PlaybackSoundSize = RequiredBool(playback, "SoundSize");
    PlaybackSoundType = RequiredBool(playback, "SoundType");
    const IXMLNode stream = Node.ChildNodes().Nodes("Stream");
    StreamSoundCompression = uint8_t(RequiredInt(stream, "SoundCompression"));
    StreamSoundRate = uint8_t(RequiredInt(stream, "SoundRate"));
    StreamSoundSize = RequiredBool(stream, "SoundSize");
    StreamSoundType = RequiredBool(stream, "SoundType");
    StreamSoundSampleCount = uint16_t(RequiredInt(stream, "SampleCount"));
    // XML keeps the full 32-bit value; only the binary form narrows it.
    if (StreamSoundCompression == sfMP3) LatencySeek = int32_t(RequiredInt(stream, "LatencySeek"));
}

void TSWFSoundStreamHead::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    IXMLNode playback = Node.AddChild("Playback");
    playback.SetAttribute("SoundRate", PlaybackSoundRate);
    playback.SetAttribute("SoundSize", PlaybackSoundSize);
    playback.SetAttribute("SoundType", PlaybackSoundType);
    IXMLNode stream = Node.AddChild("Stream");
    stream.SetAttribute("SoundCompression", StreamSoundCompression);
    stream.SetAttribute("SoundRate", StreamSoundRate);
    stream.SetAttribute("SoundSize", StreamSoundSize);
    stream.SetAttribute("SoundType", StreamSoundType);
    stream.SetAttribute("SampleCount", StreamSoundSampleCount);
    if (StreamSoundCompression == sfMP3) stream.SetAttribute("LatencySeek", LatencySeek);
}

// ---------------------------------------------------------------------------------------------
// SoundStreamBlock: [SampleCount, SeekSamples] for MP3, then data

void TSWFSoundStreamBlock::Assign(const TBasedSWFObject& Source) {
    TSWFDataObject::Assign(Source);
    const auto& source = AssignSource<TSWFSoundStreamBlock>(Source);
    // The compression is copied so that the copy writes the same body layout.
    StreamSoundCompression = source.StreamSoundCompression;
    SeekSamples = source.SeekSamples;
    SampleCount = source.SampleCount;
}

void TSWFSoundStreamBlock::ReadFromStream(TBitsEngine& BE) {
    TSWFBoundedReader body(BE, BodySize, "SoundStreamBlock");
    // The caller must set the compression first; otherwise the two MP3 words would be read as part
    // of the data.
    if (StreamSoundCompression == sfMP3) {
        SampleCount = body.Word();
        // The second word is taken as signed, so 0xFFFF becomes -1.
        SeekSamples = int16_t(body.Word());
    }
    Data = ReadDataBlock(BE, body.Left());
}

void TSWFSoundStreamBlock::WriteTagBody(TBitsEngine& BE) {
    if (StreamSoundCompression == sfMP3) {
        BE.WriteWord(SampleCount);
        // Casting back to unsigned keeps the bits, so -1 is written as 0xFFFF.
        BE.WriteWord(uint16_t(SeekSamples));
    }
    WriteData(BE);
}

void TSWFSoundStreamBlock::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    // A SampleCount attribute marks the block as MP3. Without it the compression keeps whatever
    // value it already had.
    if (Node.HasAttribute("SampleCount")) {
        StreamSoundCompression = sfMP3;
        SampleCount = uint16_t(RequiredInt(Node, "SampleCount"));
        SeekSamples = int16_t(RequiredInt(Node, "SeekSamples"));
    }
    ReadSoundDataXML(Node, Settings, Data);
}

void TSWFSoundStreamBlock::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    // These attributes are written only for MP3, and their presence is what the reader uses to
    // restore the compression.
    if (StreamSoundCompression == sfMP3) {
        Node.SetAttribute("SampleCount", SampleCount);
        Node.SetAttribute("SeekSamples", SeekSamples);
    }
    WriteSoundDataXML(Node, Settings, Data);
}
