// Sound files for the tests, made by code: MP3 data made of valid frame headers (the frames' audio
// bytes are filler, so no encoder is needed), ID3 tags, and WAVE files packed by hand.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Classes.h"
#include "testsupport/TestSupport.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void AppendText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
inline void Put16(Bytes& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
inline void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
inline void Put32BE(Bytes& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
}

// MPEG 1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo, no CRC: FF FB 90 64 (FF FB 92 64 padded).
constexpr uint8_t kStereoHeader[4] = {0xFF, 0xFB, 0x90, 0x64};
// The same rates in mono (channel mode 3).
constexpr uint8_t kMonoHeader[4] = {0xFF, 0xFB, 0x90, 0xC4};

// One frame: the header (padding bit as asked) and Length - 4 filler bytes, numbered by Index so
// that a copied frame can be recognised. The filler never forms a sync pattern.
inline Bytes MP3Frame(const uint8_t (&Header)[4], bool Padded, uint8_t Index) {
    const int length = Padded ? 418 : 417;
    Bytes frame(Header, Header + 4);
    if (Padded) frame[2] |= 0x02;
    frame.resize(size_t(length), uint8_t(0x10 + Index % 0x60));
    return frame;
}

// Count frames of 128 kbit/s at 44.1 kHz with the padding of a constant-rate encoder: a frame is
// padded when the running remainder of 417.96 bytes per frame needs it.
inline Bytes MP3Frames(int Count, const uint8_t (&Header)[4] = kStereoHeader) {
    Bytes out;
    long remainder = 0;   // in 1/44100 of a byte
    for (int i = 0; i < Count; ++i) {
        remainder += 144L * 128000 % 44100;
        const bool padded = remainder >= 44100;
        if (padded) remainder -= 44100;
        Append(out, MP3Frame(Header, padded, uint8_t(i)));
    }
    return out;
}

// A first frame that holds a Xing header (frame and byte totals, quality and vendor) at offset 36,
// as written for MPEG 1 stereo.
inline Bytes XingFrame(uint32_t FrameTotal, uint32_t ByteTotal) {
    Bytes frame(kStereoHeader, kStereoHeader + 4);
    frame.resize(36, 0);   // side information: all zero
    AppendText(frame, "Xing");
    Put32BE(frame, 0x0000000F);   // frames, bytes, TOC and quality present
    Put32BE(frame, FrameTotal);
    Put32BE(frame, ByteTotal);
    frame.resize(36 + 119, 0x01);  // TOC
    frame.push_back(57);           // quality at +119
    AppendText(frame, "LAME3.99");
    frame.resize(417, 0);
    return frame;
}

// An ID3v2.3 tag of TotalSize bytes (header included) with a few text frames, padded with zeros.
inline Bytes ID3v2Tag(int TotalSize) {
    Bytes frames;
    auto textFrame = [&](const std::string& id, const std::string& text) {
        AppendText(frames, id);
        Put32BE(frames, uint32_t(text.size() + 1));
        frames.push_back(0);
        frames.push_back(0);
        frames.push_back(0);   // ISO-8859-1
        AppendText(frames, text);
    };
    textFrame("TIT2", "Title Two");
    textFrame("TRCK", "3/12");
    textFrame("TCON", "(17)Rock");
    // COMM: encoding, language, empty description, the comment.
    AppendText(frames, "COMM");
    const std::string comment = "A comment";
    Put32BE(frames, uint32_t(1 + 3 + 1 + comment.size()));
    frames.push_back(0);
    frames.push_back(0);
    frames.push_back(0);
    AppendText(frames, "eng");
    frames.push_back(0);
    AppendText(frames, comment);

    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    const uint32_t size = uint32_t(TotalSize - 10);   // as a syncsafe integer
    tag.push_back(uint8_t(size >> 21 & 0x7F));
    tag.push_back(uint8_t(size >> 14 & 0x7F));
    tag.push_back(uint8_t(size >> 7 & 0x7F));
    tag.push_back(uint8_t(size & 0x7F));
    Append(tag, frames);
    tag.resize(size_t(TotalSize), 0);
    return tag;
}

// An ID3v1.1 tag: comment byte 28 is 0 and byte 29 the track.
inline Bytes ID3v1Tag(uint8_t Track) {
    Bytes tag(128, 0);
    const std::string title = "Song Title";
    tag[0] = 'T';
    tag[1] = 'A';
    tag[2] = 'G';
    std::copy(title.begin(), title.end(), tag.begin() + 3);
    const std::string year = "1999";
    std::copy(year.begin(), year.end(), tag.begin() + 93);
    const std::string comment = "Comment";
    std::copy(comment.begin(), comment.end(), tag.begin() + 97);
    tag[125] = 0;
    tag[126] = Track;
    tag[127] = 17;
    return tag;
}

// A WAVE file: the RIFF header, a "fmt " chunk with the given body and a "data" chunk, with odd
// sizes padded.
inline Bytes WaveFile(const Bytes& FmtBody, const Bytes& Data, const Bytes& Extra = {}) {
    Bytes body;
    AppendText(body, "WAVE");
    auto chunk = [&](const std::string& id, const Bytes& data) {
        AppendText(body, id);
        Put32(body, uint32_t(data.size()));
        Append(body, data);
        if (data.size() & 1) body.push_back(0);
    };
    chunk("fmt ", FmtBody);
    if (!Extra.empty()) Append(body, Extra);
    chunk("data", Data);
    Bytes file;
    AppendText(file, "RIFF");
    Put32(file, uint32_t(body.size()));
    Append(file, body);
    return file;
}

// The 16-byte "fmt " body of a PCM (or other plain) format.
inline Bytes PlainFmt(uint16_t FormatTag, uint16_t Channels, uint32_t SampleRate, uint16_t Bits) {
    Bytes fmt;
    const uint16_t blockAlign = uint16_t(Channels * ((Bits + 7) / 8));
    Put16(fmt, FormatTag);
    Put16(fmt, Channels);
    Put32(fmt, SampleRate);
    Put32(fmt, SampleRate * blockAlign);
    Put16(fmt, blockAlign);
    Put16(fmt, Bits);
    return fmt;
}

// 16-bit samples of a sine wave, interleaved for Channels (the right channel at half amplitude).
inline Bytes SineSamples16(int Frames, int Channels, double Frequency, double SampleRate) {
    Bytes out;
    for (int i = 0; i < Frames; ++i) {
        const double value = 12000 * std::sin(2 * 3.141592653589793 * Frequency * i / SampleRate);
        Put16(out, uint16_t(int16_t(std::lround(value))));
        if (Channels == 2) Put16(out, uint16_t(int16_t(std::lround(value / 2))));
    }
    return out;
}

inline void SaveBytes(const std::string& FileName, const Bytes& Data) {
    TFileStream file(FileName, fmCreate);
    file.WriteBuffer(Data.data(), int64_t(Data.size()));
}

// Tests that save sound files into a folder of their own.
class SoundFileTest : public ::testing::Test {
protected:
    std::string Save(const std::string& name, const Bytes& data) {
        const std::string path = dir_.File(name);
        SaveBytes(path, data);
        return path;
    }
    testsupport::TempDir dir_;
};

}  // namespace soundtest
