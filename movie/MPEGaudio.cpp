/*
 * Reads the metadata of an MPEG audio file: an ID3v1 tag at the end, an ID3v2 tag at the start
 * (only revision 3 frames are parsed), then the first frame after the ID3v2 tag, accepted only
 * when another header follows it at its computed length, with any Xing, VBRI or Info header inside
 * it. TMPEGaudio keeps the stream size, lead frame, VBR data, both tags and the frame list, and
 * Reset clears all of them before each read. The tags must be read before the search, because
 * LeadFrame_.Offset is stored relative to the end of the ID3v2 tag. Bit rate, frame count and
 * duration are then worked out from this state.
 */
#include "movie/MPEGaudio.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rtl/SysUtils.h"

namespace {

// Bytes read after the ID3v2 tag to look for the first frame, and the part of them searched.
constexpr int32_t SearchBufferSize = 3458;
// FindFrame is handed this size rather than the buffer's, so every bound check it makes ends one
// byte short of the buffer.
constexpr int32_t SearchSize = 3457;
// Frame starts are tried up to this many bytes before the end of the searched part: the longest
// frame of the common layers.
constexpr int32_t MinSearchSize = 1728;

// Bit rates in kbit/s by bit-rate index: MPEG 1 Layers I, II, III; MPEG 2 and 2.5 Layer I, and
// Layers II and III.
constexpr uint16_t BitRateMPEG1[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};
constexpr uint16_t BitRateMPEG2[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
// Sample rates by version code (0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1) and index.
constexpr uint32_t SampleRates[4][4] = {
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

// These are the raw header bit codes: layer code 3 is Layer I, 2 is Layer II and 1 is Layer III;
// version code 3 is MPEG 1; channel mode 3 is mono.
constexpr uint8_t LayerI = 3;
constexpr uint8_t LayerIII = 1;
constexpr uint8_t MPEG1 = 3;
constexpr uint8_t ChannelModeMono = 3;

// Caller must make sure four bytes are readable at P.
uint32_t BigEndian32(const uint8_t* P) {
    return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | uint32_t(P[3]);
}

// Compares exactly four bytes and no terminator, so P needs four readable bytes.
bool SameChars(const uint8_t* P, const char* Text) {
    return std::memcmp(P, Text, 4) == 0;
}

// ISO-8859-1 bytes as UTF-8, up to the first zero byte.
std::string Latin1ToUTF8(const uint8_t* Data, size_t Size) {
    // Each byte becomes the UTF-16 unit of the same value, which is the Latin-1 to Unicode
    // mapping.
    WideString text;
    for (size_t i = 0; i < Size && Data[i] != 0; ++i) text += char16_t(Data[i]);
    return UTF8Encode(text);
}

// A text of an ID3v2 frame in the frame's encoding (0 ISO-8859-1, 1 UTF-16 with byte-order mark,
// 2 UTF-16 big-endian, 3 UTF-8), as UTF-8; it ends at its terminator or at Size. Used receives the
// bytes taken, the terminator included.
std::string DecodeID3Text(uint8_t Encoding, const uint8_t* Data, size_t Size, size_t& Used) {
    if (Encoding == 1 || Encoding == 2) {
        bool bigEndian = Encoding == 2;
        size_t i = 0;
        // Only encoding 1 looks for a byte-order mark: FE FF switches to big-endian and FF FE
        // keeps little-endian, and either mark is skipped. Without a mark, encoding 1 is read as
        // little-endian.
        if (Encoding == 1 && Size >= 2) {
            if (Data[0] == 0xFE && Data[1] == 0xFF) { bigEndian = true; i = 2; }
            else if (Data[0] == 0xFF && Data[1] == 0xFE) { i = 2; }
        }
        WideString text;
        // Needs two bytes per unit, so an odd last byte is dropped and is not counted in Used.
        for (; i + 1 < Size; i += 2) {
            const char16_t c = bigEndian ? char16_t(Data[i] << 8 | Data[i + 1])
                                         : char16_t(Data[i + 1] << 8 | Data[i]);
            // Stepping past the two-byte terminator makes Used include it, as the COMM parser
            // needs in order to find the comment after the description.
            if (c == 0) { i += 2; break; }
            text += c;
        }
        Used = std::min(i, Size);
        return UTF8Encode(text);
    }
    // For single-byte encodings the terminator is one zero byte. Example: "ab\0x" with Size 4
    // gives length 2 and Used 3; text without a zero gives Used equal to Size.
    size_t length = 0;
    while (length < Size && Data[length] != 0) ++length;
    Used = std::min(length + 1, Size);
    // UTF-8 is passed through unchanged; encoding 0 and any unknown value are read as Latin-1.
    if (Encoding == 3) return std::string(reinterpret_cast<const char*>(Data), length);
    return Latin1ToUTF8(Data, length);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Frame headers

bool IsFrameHeader(const uint8_t* Data) {
    // Reads four bytes. It requires the 11 sync bits (0xFF, then b1 above 0xDF), a version code
    // other than the reserved 1, a layer code other than 0, a bit-rate index other than 0 (free
    // format) or 15, a sample-rate index other than 3, and emphasis other than 2. Every header
    // that passes therefore gives nonzero table entries and a nonzero FrameLength.
    const uint8_t b1 = Data[1], b2 = Data[2], b3 = Data[3];
    return Data[0] == 0xFF && b1 > 0xDF && ((b1 >> 3) & 3) != 1 && (b1 & 6) != 0 && b2 < 0xF0 &&
           b2 > 0x0F && ((b2 >> 2) & 3) != 3 && (b3 & 3) != 2;
}

void DecodeHeader(const uint8_t* Data, TMPEGFrameData& Frame) {
    std::memcpy(Frame.HeaderBytes.data(), Data, 4);
    Frame.VersionCode = (Data[1] >> 3) & 3;
    Frame.LayerCode = (Data[1] >> 1) & 3;
    Frame.HasCRC = (Data[1] & 1) == 0;
    Frame.BitRateIndex = Data[2] >> 4;
    Frame.SampleRateIndex = (Data[2] >> 2) & 3;
    Frame.Padded = (Data[2] & 2) != 0;
    Frame.PrivateFlag = (Data[2] & 1) != 0;
    Frame.ChannelMode = Data[3] >> 6;
    Frame.ModeExtension = (Data[3] >> 4) & 3;
    Frame.RightsFlag = (Data[3] & 8) != 0;
    Frame.HomeFlag = (Data[3] & 4) != 0;
    Frame.EmphasisCode = Data[3] & 3;
}

uint32_t FrameBitRate(const TMPEGFrameData& Frame) {
    if (Frame.BitRateIndex > 15 || Frame.LayerCode < 1 || Frame.LayerCode > 3) return 0;
    switch (Frame.VersionCode) {
        case MPEG1:
            return BitRateMPEG1[3 - Frame.LayerCode][Frame.BitRateIndex];
        case 0:
        case 2:
            return BitRateMPEG2[Frame.LayerCode == LayerI ? 0 : 1][Frame.BitRateIndex];
        default:
            return 0;
    }
}

uint32_t FrameSampleRate(const TMPEGFrameData& Frame) {
    if (Frame.VersionCode > 3 || Frame.SampleRateIndex > 3) return 0;
    return SampleRates[Frame.VersionCode][Frame.SampleRateIndex];
}

// The coefficient times 8 is the number of samples per frame: 384 for Layer I, 576 for Layer III
// of MPEG 2 and 2.5, and 1152 otherwise. Duration relies on this.
uint32_t FrameCoefficient(const TMPEGFrameData& Frame) {
    if (Frame.LayerCode == LayerI) return 48;
    if (Frame.LayerCode == LayerIII && Frame.VersionCode != MPEG1) return 72;
    return 144;
}

uint32_t FramePadding(const TMPEGFrameData& Frame) {
    if (!Frame.Padded) return 0;
    return Frame.LayerCode == LayerI ? 4 : 1;
}

// The offset from the frame start is the 4-byte header plus the side information: 32 bytes for
// MPEG 1 stereo, 17 for MPEG 1 mono or MPEG 2 stereo, and 9 for MPEG 2 mono.
uint32_t VBRHeaderOffset(const TMPEGFrameData& Frame) {
    const bool mono = Frame.ChannelMode == ChannelModeMono;
    if (Frame.VersionCode == MPEG1) return mono ? 21 : 36;
    return mono ? 13 : 21;
}

uint16_t FrameLength(const TMPEGFrameData& Frame) {
    const uint32_t sampleRate = FrameSampleRate(Frame);
    if (sampleRate == 0) return 0;
    const uint64_t bits = uint64_t(FrameBitRate(Frame)) * 1000;
    // Layer I frames are made of 4-byte slots: the slot count is truncated, not the byte count.
    if (Frame.LayerCode == LayerI) return uint16_t((12 * bits / sampleRate) * 4 + FramePadding(Frame));
    return uint16_t(FrameCoefficient(Frame) * bits / sampleRate + FramePadding(Frame));
}

// P is the header's offset within Buffer. The three checks are not exclusive, but the first four
// bytes can match only one of the names. Fields whose bytes are missing keep their earlier values.
void ReadVBR(const uint8_t* Buffer, int32_t Size, int32_t P, TMPEGVBRData& VBRInfo) {
    // Every field is read only when its bytes are in the buffer.
    auto has = [&](int32_t Offset, int32_t Count) { return P >= 0 && P + Offset + Count <= Size; };
    if (!has(0, 4)) return;
    const uint8_t* q = Buffer + P;
    if (SameChars(q, "Xing")) {
        VBRInfo.Present = true;
        VBRInfo.Kind = "Xing";
        if (has(8, 4)) VBRInfo.FrameTotal = int32_t(BigEndian32(q + 8));
        if (has(12, 4)) VBRInfo.ByteTotal = int32_t(BigEndian32(q + 12));
        if (has(119, 1)) VBRInfo.Quality = q[119];
        if (has(120, 8)) VBRInfo.Vendor.assign(reinterpret_cast<const char*>(q + 120), 8);
    }
    if (SameChars(q, "VBRI")) {
        VBRInfo.Present = true;
        VBRInfo.Kind = "VBRI";
        if (has(9, 1)) VBRInfo.Quality = q[9];
        if (has(10, 4)) VBRInfo.ByteTotal = int32_t(BigEndian32(q + 10));
        if (has(14, 4)) VBRInfo.FrameTotal = int32_t(BigEndian32(q + 14));
    }
    if (SameChars(q, "Info")) {
        VBRInfo.Present = true;
        VBRInfo.Kind = "Info";
        const uint8_t flags = has(7, 1) ? q[7] : 0;
        if ((flags & 1) != 0 && has(8, 4)) VBRInfo.FrameTotal = int32_t(BigEndian32(q + 8));
        if ((flags & 2) != 0 && has(12, 4)) VBRInfo.ByteTotal = int32_t(BigEndian32(q + 12));
        if ((flags & 8) != 0 && has(119, 1)) VBRInfo.Quality = q[119];
    }
}

// Frame and VBRInfo change only when a start is accepted. A Size below MinSearchSize, or no
// confirmed pair of headers, leaves both untouched.
void FindFrame(const uint8_t* Buffer, int32_t Size, TMPEGVBRData& VBRInfo, TMPEGFrameData& Frame) {
    if (Size < MinSearchSize) return;
    for (int32_t i = 0; i <= Size - MinSearchSize; ++i) {
        if (!IsFrameHeader(Buffer + i)) continue;
        TMPEGFrameData frame;
        DecodeHeader(Buffer + i, frame);
        const int32_t length = FrameLength(frame);
        // The next header must lie inside the buffer (long MPEG 2.5 Layer II frames reach past
        // the part that is scanned for starts).
        if (length == 0 || i + length + 4 > Size || !IsFrameHeader(Buffer + i + length)) continue;
        frame.Valid = true;
        frame.Offset = i;
        frame.FrameBytes = uint16_t(length);
        // Records whether the six bytes after the header are all zero.
        frame.ZeroSideInfo = i + 10 <= Size &&
                             std::all_of(Buffer + i + 4, Buffer + i + 10, [](uint8_t b) { return b == 0; });
        Frame = frame;
        ReadVBR(Buffer, Size, i + int32_t(VBRHeaderOffset(frame)), VBRInfo);
        return;
    }
}

// Reads the part before any slash: "3/12" gives 3. Empty or non-numeric text gives 0.
int32_t ParseTrackNumber(const std::string& Text) {
    const size_t slash = Text.find('/');
    int32_t value = 0;
    if (!TryStrToInt(Trim(Text.substr(0, slash)), value)) return 0;
    return value;
}

// ---------------------------------------------------------------------------------------------
// ID3 tags

void TID3v1::Reset() {
    Present = false;
    Revision = 1;
    Title.clear();
    Artist.clear();
    Album.clear();
    Year.clear();
    Comment.clear();
    Track = 0;
    GenreCode = 255;
    TagSize = 0;
}

bool TID3v1::ReadFromStream(TStream& Stream) {
    Reset();
    const int64_t size = Stream.Size();
    // True means only that the read finished; Present tells whether a tag was found.
    if (size < 128) return true;
    uint8_t tag[128];
    Stream.SetPosition(size - 128);
    if (Stream.Read(tag, 128) != 128 || std::memcmp(tag, "TAG", 3) != 0) return true;
    TagSize = 128;
    Present = true;
    // ID3v1.1: a zero (or space) at byte 125 followed by something else at 126 means byte 126
    // holds the track number and the comment is 28 bytes long.
    if ((tag[125] == 0 && tag[126] != 0) || (tag[125] == ' ' && tag[126] != ' ')) Revision = 2;
    auto text = [&](int First, int Count) { return TrimRight(Latin1ToUTF8(tag + First, size_t(Count))); };
    Title = text(3, 30);
    Artist = text(33, 30);
    Album = text(63, 30);
    Year = text(93, 4);
    if (Revision == 2) {
        Comment = text(97, 28);
        Track = tag[126];
    } else {
        Comment = text(97, 30);
    }
    GenreCode = tag[127];
    return true;
}

void TID3v2::Reset() {
    Present = false;
    Revision = 0;
    TagSize = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    Track = 0;
    Year.clear();
    Genre.clear();
    Comment.clear();
}

bool TID3v2::ReadFromStream(TStream& Stream) {
    Reset();
    const int64_t streamSize = Stream.Size();
    uint8_t header[10];
    Stream.SetPosition(0);
    if (Stream.Read(header, 10) != 10 || std::memcmp(header, "ID3", 3) != 0) return true;
    Present = true;
    Revision = header[3];
    // Each size byte carries 7 bits, and the 10-byte header is added. Example: size bytes 00 00 02
    // 01 give 2*128 + 1 + 10 = 267.
    const int64_t tagSize = int64_t(header[6]) * (1 << 21) + int64_t(header[7]) * (1 << 14) +
                            int64_t(header[8]) * (1 << 7) + header[9] + 10;
    // A tag that claims to be longer than the stream gets TagSize 0, so the audio search then
    // starts at offset 0.
    TagSize = tagSize > streamSize ? 0 : int32_t(tagSize);
    // Other revisions keep Present and TagSize but leave every text empty.
    if (Revision != 3 || TagSize == 0) return true;

    std::string trackText;
    int64_t position = 10;
    while (position < TagSize && position < streamSize) {
        uint8_t frameHeader[10];
        Stream.SetPosition(position);
        if (Stream.Read(frameHeader, 10) != 10) break;
        // Padding after the last frame.
        if (frameHeader[0] == 0) break;
        // Revision 3 frame sizes are plain 32-bit big-endian values.
        const uint32_t frameSize = BigEndian32(frameHeader + 4);
        // At most 250 bytes of a frame are read and the rest is zero. Position still advances by
        // the full frame size below, so long frames are cut short without losing the next one.
        uint8_t buffer[250] = {};
        const int64_t count = std::min<uint32_t>(frameSize, sizeof(buffer));
        const int64_t got = Stream.Read(buffer, count);
        if (got > 0) {
            const std::string id(reinterpret_cast<const char*>(frameHeader), 4);
            const uint8_t encoding = buffer[0];
            size_t used = 0;
            // Skips the encoding byte, so got - 1 bytes of text remain.
            auto text = [&]() { return Trim(DecodeID3Text(encoding, buffer + 1, size_t(got - 1), used)); };
            if (id == "TIT2") Title = text();
            else if (id == "TPE1") Artist = text();
            else if (id == "TALB") Album = text();
            else if (id == "TRCK") trackText = text();
            else if (id == "TYER") Year = text();
            else if (id == "TCON") {
                // Keeps what follows the last ')': "(17)Rock" becomes "Rock", and "(17)" becomes
                // empty.
                Genre = text();
                const size_t close = Genre.rfind(')');
                if (close != std::string::npos) Genre = Trim(Genre.substr(close + 1));
            } else if (id == "COMM" && got > 4) {
                // Encoding, language, a short description, then the comment itself.
                DecodeID3Text(encoding, buffer + 4, size_t(got - 4), used);
                size_t rest = 0;
                Comment = Trim(DecodeID3Text(encoding, buffer + 4 + used, size_t(got - 4) - used, rest));
            }
        }
        position += 10 + int64_t(frameSize);
    }
    // Parsed after the loop, so the frame order of TRCK does not matter.
    Track = ParseTrackNumber(trackText);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TMPEGaudio

TMPEGaudio::TMPEGaudio() : ID3v1_(std::make_unique<TID3v1>()), ID3v2_(std::make_unique<TID3v2>()) {
    Reset();
}

TMPEGaudio::~TMPEGaudio() = default;

void TMPEGaudio::Reset() {
    StreamSize_ = 0;
    // Cleared here because ReadVBR sets only the fields it finds.
    VBRInfo_ = TMPEGVBRData();
    LeadFrame_ = TMPEGFrameData();
    ID3v1_->Reset();
    ID3v2_->Reset();
    FrameList_.Clear();
    AudioFrameCount_ = 0;
}

bool TMPEGaudio::SearchAt(TStream& Stream, int64_t Position) {
    // A file shorter than the buffer leaves zeros after its bytes. No frame header starts with a
    // zero byte, so a frame and the header that follows it are only ever found in what was read,
    // and a file of a few short frames (a brief sound at a low bit rate) is found as well.
    std::vector<uint8_t> buffer(SearchBufferSize, 0);
    Stream.SetPosition(Position);
    // The count read is not checked; the zero fill stands in for anything missing.
    Stream.Read(buffer.data(), SearchBufferSize);
    FindFrame(buffer.data(), SearchSize, VBRInfo_, LeadFrame_);
    if (!LeadFrame_.Valid) return false;
    // Makes the offset relative to the end of the ID3v2 tag. Example: TagSize 1000, search at 5000
    // and a frame at 20 in the buffer give Offset 4020; adding TagSize back gives 5020.
    LeadFrame_.Offset += int32_t(Position - ID3v2_->TagSize);
    return true;
}

bool TMPEGaudio::ReadFromFile(const std::string& FileName) {
    // Opened outside the try block, so a failure to open raises out of this method.
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    Reset();
    try {
        ID3v1_->ReadFromStream(stream);
        ID3v2_->ReadFromStream(stream);
        StreamSize_ = stream.Size();
        // This is a single search with no frame list; the result is LeadFrame_.Valid.
        SearchAt(stream, ID3v2_->TagSize);
    } catch (const Exception&) {
        Reset();
    }
    return LeadFrame_.Valid;
}

bool TMPEGaudio::ReadFromFileFull(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    return ReadFromStream(stream);
}

bool TMPEGaudio::ReadFromStream(TStream& Stream) {
    Reset();
    try {
        ID3v1_->ReadFromStream(Stream);
        ID3v2_->ReadFromStream(Stream);
        StreamSize_ = Stream.Size();
        const int64_t tagSize = ID3v2_->TagSize;
        // A second try in the middle of the audio, for files with garbage at their start.
        if (!SearchAt(Stream, tagSize)) SearchAt(Stream, tagSize + (StreamSize_ - tagSize) / 2);
    } catch (const Exception&) {
        Reset();
        return false;
    }
    if (LeadFrame_.Valid)
        BuildFrameList(Stream);
    else
        Reset();
    // True even when no frame was found, after a Reset; false only when an Exception was caught.
    return true;
}

void TMPEGaudio::BuildFrameList(TStream& Stream) {
    try {
        int64_t position = int64_t(LeadFrame_.Offset) + ID3v2_->TagSize;
        // Walks header to header by the computed lengths, stopping before any ID3v1 tag or at the
        // first bytes that are not a header. Because IsFrameHeader ensures a nonzero length, the
        // position always advances.
        while (position + ID3v1_->TagSize < StreamSize_) {
            uint8_t header[4];
            Stream.SetPosition(position);
            if (Stream.Read(header, 4) != 4 || !IsFrameHeader(header)) break;
            TMPEGFrameData frame;
            DecodeHeader(header, frame);
            auto info = std::make_unique<TMP3FrameInfo>();
            std::memcpy(info->Header.data(), header, 4);
            info->Position = position;
            info->Length = FrameLength(frame);
            // Information frames carry their marker where a VBR header stands (36 bytes in for
            // MPEG 1 stereo, fewer for mono and MPEG 2).
            auto isMarker = [&](int64_t Offset) {
                uint8_t marker[4];
                Stream.SetPosition(position + Offset);
                if (Stream.Read(marker, 4) != 4) return false;
                return SameChars(marker, "Info") || SameChars(marker, "UUUU") ||
                       SameChars(marker, "Xing") || SameChars(marker, "LAME");
            };
            // Checks both offset 36 and the frame's own VBR offset, so a marker at either place
            // keeps the frame out of AudioFrameCount_. isMarker moves the stream, but the next
            // pass sets the position again.
            info->IsAudio = !isMarker(36) && !isMarker(VBRHeaderOffset(frame));
            if (info->IsAudio) ++AudioFrameCount_;
            position += info->Length;
            FrameList_.Add(std::move(info));
        }
    } catch (const Exception&) {
        // The frames read so far stay.
    }
}

uint32_t TMPEGaudio::SampleRate() const {
    return FrameSampleRate(LeadFrame_);
}

// Average bytes per frame without padding, turned into kbit/s. Example: 4,180,000 bytes over
// 10,000 frames gives 418, minus 1 for a padded lead frame gives 417; 417*44100/144/1000 = 127.7,
// rounded to 128.
uint32_t TMPEGaudio::BitRate() const {
    if (!VBRInfo_.Present || VBRInfo_.FrameTotal <= 0) return FrameBitRate(LeadFrame_);
    const double coefficient = FrameCoefficient(LeadFrame_);
    const double bytesPerFrame = double(VBRInfo_.ByteTotal) / VBRInfo_.FrameTotal - FramePadding(LeadFrame_);
    const int64_t rate = Round(bytesPerFrame * SampleRate() / coefficient / 1000);
    return uint32_t(std::max<int64_t>(rate, 0));
}

int32_t TMPEGaudio::FrameCount() const {
    // The frame list comes first, then the VBR total, then an estimate from the bytes after the
    // lead frame divided by the lead frame's length.
    if (FrameList_.Count() > 0) return FrameList_.Count();
    if (VBRInfo_.Present) return VBRInfo_.FrameTotal;
    const uint16_t length = FrameLength(LeadFrame_);
    if (length == 0) return 0;
    return int32_t((StreamSize_ - ID3v2_->TagSize - LeadFrame_.Offset) / length);
}

double TMPEGaudio::Duration() const {
    if (!LeadFrame_.Valid) return 0;
    const uint32_t sampleRate = SampleRate();
    if (VBRInfo_.Present && VBRInfo_.FrameTotal > 0 && sampleRate > 0)
        return double(FrameCoefficient(LeadFrame_)) * VBRInfo_.FrameTotal * 8 / sampleRate;
    const uint32_t bitRate = BitRate();
    if (bitRate == 0) return 0;
    // Bytes times 8 over kbit/s over 1000. Example: 4,000,000 bytes at 128 gives 250 seconds.
    return double(StreamSize_ - ID3v2_->TagSize - LeadFrame_.Offset) * 8 / bitRate / 1000;
}
