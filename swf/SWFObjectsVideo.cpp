/*
 * Reads and writes the two video tags in two forms: the binary tag body and the attributes of an
 * XML element. DefineVideoStream packs its two flags into one byte, with deblocking in bits 1 to 3
 * and smoothing in bit 0. The four high bits of that byte are written as zero and ignored on read.
 * VideoFrame hands its payload to the data-object base, which reads the payload from the rest of
 * the body and writes it after the two words. In XML the payload becomes hex text or a side file,
 * as the settings choose. Each Assign copies the base object's state first, then the tag's own
 * fields.
 */
#include "swf/SWFObjectsVideo.h"

#include "swf/SWFObjectsBodyReader.h"

// ---------------------------------------------------------------------------------------------
// DefineVideoStream: CharacterID, NumFrames, Width, Height (UI16 each); a byte of four reserved
// bits, VideoFlagsDeblocking (3 bits) and VideoFlagsSmoothing; CodecId (UI8).

void TSWFDefineVideoStream::Assign(const TBasedSWFObject& Source) {
    TSWFObject::Assign(Source);
    const auto& source = AssignSource<TSWFDefineVideoStream>(Source);
    CharacterID = source.CharacterID;
    CodecId = source.CodecId;
    Height = source.Height;
    NumFrames = source.NumFrames;
    VideoFlagsDeblocking = source.VideoFlagsDeblocking;
    VideoFlagsSmoothing = source.VideoFlagsSmoothing;
    Width = source.Width;
}

void TSWFDefineVideoStream::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader reader(BE, BodySize, "DefineVideoStream");
    CharacterID = reader.Word();
    NumFrames = reader.Word();
    Width = reader.Word();
    Height = reader.Word();
    const uint8_t flags = reader.Byte();
    // For example, a flags byte of 0x0B (binary 1011) gives a deblocking value of 5 and sets
    // smoothing.
    VideoFlagsDeblocking = (flags >> 1) & 7;
    VideoFlagsSmoothing = (flags & 0x01) != 0;
    CodecId = reader.Byte();
}

void TSWFDefineVideoStream::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(CharacterID);
    BE.WriteWord(NumFrames);
    BE.WriteWord(Width);
    BE.WriteWord(Height);
    // The mask keeps a deblocking value above 7 out of the reserved bits. Deblocking 5 with
    // smoothing set writes 0x0B.
    BE.WriteByte(uint8_t((VideoFlagsDeblocking & 7) << 1 | int(VideoFlagsSmoothing)));
    BE.WriteByte(CodecId);
}

void TSWFDefineVideoStream::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    CharacterID = uint16_t(Node.Attributes("ID").AsInteger());
    Width = uint16_t(Node.Attributes("Width").AsInteger());
    Height = uint16_t(Node.Attributes("Height").AsInteger());
    NumFrames = uint16_t(Node.Attributes("NumFrames").AsInteger());
    CodecId = uint8_t(Node.Attributes("Codec").AsInteger());
    // Only the low three bits are kept, so an attribute value of 9 becomes 1.
    VideoFlagsDeblocking = uint8_t(Node.Attributes("VideoFlagsDeblocking").AsInteger() & 7);
    VideoFlagsSmoothing = Node.Attributes("VideoFlagsSmoothing").AsBool();
}

void TSWFDefineVideoStream::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    (void)Settings;
    Node.SetAttribute("ID", CharacterID);
    Node.SetAttribute("Width", Width);
    Node.SetAttribute("Height", Height);
    Node.SetAttribute("NumFrames", NumFrames);
    Node.SetAttribute("Codec", CodecId);
    Node.SetAttribute("VideoFlagsDeblocking", VideoFlagsDeblocking);
    Node.SetAttribute("VideoFlagsSmoothing", VideoFlagsSmoothing);
}

// ---------------------------------------------------------------------------------------------
// VideoFrame: StreamId, FrameNum (UI16 each), the frame data to the end of the body.

void TSWFVideoFrame::Assign(const TBasedSWFObject& Source) {
    TSWFDataObject::Assign(Source);
    const auto& source = AssignSource<TSWFVideoFrame>(Source);
    StreamId = source.StreamId;
    FrameNum = source.FrameNum;
}

void TSWFVideoFrame::ReadFromStream(TBitsEngine& BE) {
    TSWFBodyReader reader(BE, BodySize, "VideoFrame");
    StreamId = reader.Word();
    FrameNum = reader.Word();
    // The block is what the body holds after the two words, never what a header claims.
    Data = ReadDataBlock(reader.Engine(), reader.BytesLeft());
}

void TSWFVideoFrame::WriteTagBody(TBitsEngine& BE) {
    BE.WriteWord(StreamId);
    BE.WriteWord(FrameNum);
    WriteData(BE);
}

void TSWFVideoFrame::ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
    StreamId = uint16_t(Node.Attributes("ID").AsInteger());
    // The frame number lives in the "NumFrames" attribute, the same name WriteToXML uses, so a
    // round trip keeps it.
    FrameNum = uint16_t(Node.Attributes("NumFrames").AsInteger());
    // A File attribute wins: any text inside the element is then ignored.
    if (Node.HasAttribute("File")) {
        ReadXMLDataFile(Settings, dkVideo, Node.Attributes("File").AsString(), Data);
        return;
    }
    const std::string text = Node.Text();
    // Empty element text leaves Data as it was instead of clearing it.
    if (!text.empty()) Data = HexToBytes(text);
}

void TSWFVideoFrame::WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
    Node.SetAttribute("ID", StreamId);
    Node.SetAttribute("NumFrames", FrameNum);
    // A frame without data writes only its two attributes, with no text and no file.
    if (Data.empty()) return;
    // The settings decide, for video data, whether the bytes go to a side file named in the File
    // attribute or inline as hex.
    if (XMLDataToFile(Settings, dkVideo))
        Node.SetAttribute("File", WriteXMLDataFile(Settings, dkVideo, {Data}));
    else
        Node.SetText(BytesToHex(Data.data(), Data.size()));
}
