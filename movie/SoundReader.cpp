#include "movie/SoundReader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "media/RIFF.h"
#include "rtl/SysUtils.h"

namespace {

// The IMA ADPCM step table.
constexpr int32_t StepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,
    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,
    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,
    408,   449,   494,   544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,
    1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,
    5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
    22385, 24623, 27086, 29794, 32767};

// Step index changes of SWF ADPCM by code size (2 to 5 bits), indexed by the code without its sign.
constexpr int8_t IndexTable2[2] = {-1, 2};
constexpr int8_t IndexTable3[4] = {-1, -1, 2, 4};
constexpr int8_t IndexTable4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int8_t IndexTable5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
constexpr const int8_t* IndexTables[6] = {nullptr, nullptr, IndexTable2, IndexTable3, IndexTable4, IndexTable5};

// The chunk size of a WAVE file whose writer did not know the length of its data.
constexpr uint32_t UnknownChunkSize = 0xFFFFFFFF;

// Sample frames per SWF ADPCM packet.
constexpr int64_t PacketFrames = 4096;

// Microsoft ADPCM delta adaptation, by nibble.
constexpr int32_t AdaptationTable[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                         768, 614, 512, 409, 307, 230, 230, 230};

// The largest Microsoft ADPCM delta kept: its product with the largest adaptation factor fits.
constexpr int32_t MaxDelta = std::numeric_limits<int32_t>::max() / 768;

int16_t Clamp16(int32_t Value) {
    return int16_t(std::clamp<int32_t>(Value, -32768, 32767));
}

uint16_t LittleEndian16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
uint32_t LittleEndian32(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

void PutSample(TBytes& Buffer, int32_t Sample) {
    Buffer.push_back(uint8_t(Sample & 0xFF));
    Buffer.push_back(uint8_t((Sample >> 8) & 0xFF));
}

// Samples of an ADPCM encoder's source: at most ByteCount bytes, read in pieces; bytes missing at
// the end of the source count as zero.
class TSampleSource {
public:
    TSampleSource(TStream& Source, int64_t ByteCount, bool Is16Bit)
        : Source_(Source), Left_(ByteCount), Is16Bit_(Is16Bit) {}

    bool HasMore() const { return Left_ > 0; }

    int32_t Next() {
        if (Is16Bit_) {
            const uint8_t low = Byte();
            const uint8_t high = Byte();
            return int16_t(uint16_t(low | high << 8));
        }
        return (int32_t(Byte()) - 128) * 256;
    }

private:
    uint8_t Byte() {
        if (Left_ <= 0) return Is16Bit_ ? 0 : 128;
        --Left_;
        if (Position_ == Buffer_.size()) {
            const int64_t count = std::min<int64_t>(Left_ + 1, 65536);
            Buffer_.resize(size_t(count));
            const int64_t got = Source_.Read(Buffer_.data(), count);
            std::fill(Buffer_.begin() + std::max<int64_t>(got, 0), Buffer_.end(), uint8_t(Is16Bit_ ? 0 : 128));
            Position_ = 0;
        }
        return Buffer_[Position_++];
    }

    TStream& Source_;
    int64_t Left_;
    bool Is16Bit_;
    TBytes Buffer_;
    size_t Position_ = 0;
};

// WAVE samples of 24 or 32 bits (integer) or 32-bit floats as 16-bit PCM: rounded to the nearest
// 16-bit value (halves up) and clipped. A float of 1.0 is full scale; NaN is silence.
int16_t ToPCM16(const uint8_t* P, int32_t Bytes, bool IsFloat) {
    if (IsFloat) {
        const uint32_t bits = LittleEndian32(P);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isnan(value)) return 0;
        return int16_t(std::clamp(std::floor(double(value) * 32768.0 + 0.5), -32768.0, 32767.0));
    }
    if (Bytes == 3) {
        const int32_t sample = int32_t(uint32_t(P[0]) << 8 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 24) >> 8;
        return Clamp16((sample + 128) >> 8);
    }
    const int64_t sample = int32_t(LittleEndian32(P));
    return Clamp16(int32_t((sample + 32768) >> 16));
}

// A read-only stream of samples converted as they are read: writes take nothing, and a position
// may be set anywhere from 0 on (reads past the end give nothing).
class TConvertedSamplesStream : public TStream {
public:
    int64_t Write(const void* Buffer, int64_t Count) override {
        (void)Buffer;
        (void)Count;
        return 0;
    }

    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        const int64_t base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? Position_ : Size();
        if ((Offset > 0 && base > std::numeric_limits<int64_t>::max() - Offset) || base + Offset < 0)
            throw EStreamError("Invalid stream position");
        Position_ = base + Offset;
        return Position_;
    }

protected:
    int64_t Position_ = 0;
};

// The samples of a WAVE data chunk that the movie cannot hold, given as 16-bit little-endian PCM:
// a read-only stream of Samples × 2 bytes, converted piece by piece from the source as it is read,
// so that a long sound takes no more memory than one piece.
class TPCM16Stream : public TConvertedSamplesStream {
public:
    TPCM16Stream(std::unique_ptr<TStream> Source, int64_t SourceOffset, int64_t Samples, int32_t SourceBytes,
                 bool IsFloat)
        : Source_(std::move(Source)), SourceOffset_(SourceOffset), Size_(Samples * 2), SourceBytes_(SourceBytes),
          IsFloat_(IsFloat) {}

    int64_t Read(void* Buffer, int64_t Count) override {
        if (Count <= 0 || Position_ >= Size_) return 0;
        Count = std::min(Count, Size_ - Position_);
        auto* out = static_cast<uint8_t*>(Buffer);
        for (int64_t done = 0; done < Count;) {
            const int64_t at = Position_ + done;
            const int64_t first = at / 2;
            const int64_t samples = std::min<int64_t>(PieceSamples, (Position_ + Count + 1) / 2 - first);
            Raw_.assign(size_t(samples * SourceBytes_), 0);
            Source_->SetPosition(SourceOffset_ + first * SourceBytes_);
            // Bytes the file no longer has stay zero: silence.
            Source_->Read(Raw_.data(), int64_t(Raw_.size()));
            PCM_.resize(size_t(samples * 2));
            for (int64_t i = 0; i < samples; ++i) {
                const uint16_t value = uint16_t(ToPCM16(&Raw_[size_t(i * SourceBytes_)], SourceBytes_, IsFloat_));
                PCM_[size_t(2 * i)] = uint8_t(value & 0xFF);
                PCM_[size_t(2 * i + 1)] = uint8_t(value >> 8);
            }
            const int64_t skip = at % 2;
            const int64_t take = std::min(samples * 2 - skip, Count - done);
            std::memcpy(out + done, PCM_.data() + skip, size_t(take));
            done += take;
        }
        Position_ += Count;
        return Count;
    }

    int64_t Size() override { return Size_; }

private:
    static constexpr int64_t PieceSamples = 16384;
    std::unique_ptr<TStream> Source_;
    int64_t SourceOffset_;
    int64_t Size_;
    int32_t SourceBytes_;
    bool IsFloat_;
    TBytes Raw_;
    TBytes PCM_;
};

// How a WAVE file codes its samples, for the resampler, which reads them at full precision.
struct TSampleCoding {
    int32_t Bytes = 2;      // per sample: 1 (unsigned), 2, 3 or 4
    bool IsFloat = false;   // 32-bit IEEE floats
};

// One sample as a value of full scale ±1: floats beyond it are clipped and NaN is silence.
double SampleValue(const uint8_t* P, const TSampleCoding& Coding) {
    if (Coding.IsFloat) {
        const uint32_t bits = LittleEndian32(P);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isnan(value)) return 0;
        return std::clamp(double(value), -1.0, 1.0);
    }
    switch (Coding.Bytes) {
        case 1: return (int32_t(P[0]) - 128) / 128.0;
        case 2: return int16_t(LittleEndian16(P)) / 32768.0;
        case 3: return (int32_t(uint32_t(P[0]) << 8 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 24) >> 8) / 8388608.0;
        default: return int32_t(LittleEndian32(P)) / 2147483648.0;
    }
}

// The band-limited interpolation kernel of the resampler: a Kaiser-windowed sinc reaching
// KernelZeros samples of the lower of the two rates to each side, tabulated KernelSteps times
// per sample and interpolated linearly between (the table's own error stays below -100 dB).
// Its gain is half at KernelCutoff / 2 of the lower rate; the window's sidelobes keep what lies
// above that rate's Nyquist frequency some 85 dB down.
constexpr int32_t KernelZeros = 40;
constexpr int32_t KernelSteps = 512;
constexpr double KernelCutoff = 0.93;
constexpr double KernelBeta = 8.5;

// The modified Bessel function of the first kind, order 0, by its series.
double BesselI0(double X) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (X / (2 * k)) * (X / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

const std::vector<double>& KernelTable() {
    static const std::vector<double> table = [] {
        std::vector<double> values(size_t(KernelZeros * KernelSteps + 2), 0.0);
        const double norm = BesselI0(KernelBeta);
        for (int32_t i = 0; i <= KernelZeros * KernelSteps; ++i) {
            const double u = double(i) / KernelSteps;
            const double x = std::numbers::pi * KernelCutoff * u;
            const double sinc = i == 0 ? 1.0 : std::sin(x) / x;
            const double r = u / KernelZeros;
            values[size_t(i)] = KernelCutoff * sinc * BesselI0(KernelBeta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
        }
        return values;
    }();
    return table;
}

// PCM or float samples of a WAVE data chunk at a rate the movie cannot hold, as 16-bit
// little-endian PCM at OutRate: a read-only stream of OutFrames sample frames, each the sum of
// the source frames around its own time under the kernel above (rounded and clipped to 16
// bits). Frame k stands at the source's time k × InRate / OutRate, so the sound keeps its
// length and timing. Any position can be read; each read takes the source piece by piece, so a
// long sound takes no more memory than one piece.
class TResampledStream : public TConvertedSamplesStream {
public:
    TResampledStream(std::unique_ptr<TStream> Source, int64_t SourceOffset, int64_t SourceFrames, int32_t Channels,
                     TSampleCoding Coding, uint32_t InRate, uint32_t OutRate, int64_t OutFrames)
        : Source_(std::move(Source)), SourceOffset_(SourceOffset), SourceFrames_(SourceFrames), Channels_(Channels),
          Coding_(Coding), InRate_(InRate), OutRate_(OutRate), OutFrames_(OutFrames), Kernel_(KernelTable()) {
        // Kernel units per source sample: below 1 when the output rate is the lower one.
        Scale_ = std::min(1.0, double(OutRate) / InRate);
        Reach_ = KernelZeros / Scale_;
    }

    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t size = Size();
        if (Count <= 0 || Position_ >= size) return 0;
        Count = std::min(Count, size - Position_);
        const int64_t frameBytes = 2 * Channels_;
        auto* out = static_cast<uint8_t*>(Buffer);
        for (int64_t done = 0; done < Count;) {
            const int64_t at = Position_ + done;
            const int64_t first = at / frameBytes;
            const int64_t frames = std::min<int64_t>(PieceFrames, (Position_ + Count + frameBytes - 1) / frameBytes - first);
            Resample(first, frames);
            const int64_t skip = at % frameBytes;
            const int64_t take = std::min(frames * frameBytes - skip, Count - done);
            std::memcpy(out + done, PCM_.data() + skip, size_t(take));
            done += take;
        }
        Position_ += Count;
        return Count;
    }

    int64_t Size() override { return OutFrames_ * 2 * Channels_; }

private:
    static constexpr int64_t PieceFrames = 4096;

    // The source time of output frame K, in source samples.
    double SourceTime(int64_t K) const { return double(K) * InRate_ / OutRate_; }

    // Fills PCM_ with the output frames First to First + Frames - 1.
    void Resample(int64_t First, int64_t Frames) {
        const int64_t from = int64_t(std::floor(SourceTime(First) - Reach_));
        const int64_t to = int64_t(std::ceil(SourceTime(First + Frames - 1) + Reach_));
        ReadSource(from, to - from + 1);
        PCM_.resize(size_t(Frames * 2 * Channels_));
        const double gain = Scale_;
        const std::vector<double>& kernel = Kernel_;
        const double tableEnd = double(KernelZeros) * KernelSteps;
        for (int64_t k = 0; k < Frames; ++k) {
            const double t = SourceTime(First + k);
            const int64_t lo = std::max<int64_t>(int64_t(std::ceil(t - Reach_)), from);
            const int64_t hi = std::min<int64_t>(int64_t(std::floor(t + Reach_)), to);
            double sum[2] = {0, 0};
            for (int64_t j = lo; j <= hi; ++j) {
                const double position = std::fabs(t - double(j)) * Scale_ * KernelSteps;
                if (position >= tableEnd) continue;
                const auto index = size_t(position);
                const double fraction = position - double(index);
                const double weight = kernel[index] + (kernel[index + 1] - kernel[index]) * fraction;
                const double* frame = &Values_[size_t((j - from) * Channels_)];
                for (int32_t c = 0; c < Channels_; ++c) sum[c] += weight * frame[c];
            }
            for (int32_t c = 0; c < Channels_; ++c) {
                const double value = std::clamp(std::floor(sum[c] * gain * 32768.0 + 0.5), -32768.0, 32767.0);
                const auto sample = uint16_t(int16_t(value));
                PCM_[size_t((k * Channels_ + c) * 2)] = uint8_t(sample & 0xFF);
                PCM_[size_t((k * Channels_ + c) * 2 + 1)] = uint8_t(sample >> 8);
            }
        }
    }

    // Values_ = the source frames From to From + Frames - 1; frames before the start, after the
    // end or missing from the file are silence.
    void ReadSource(int64_t From, int64_t Frames) {
        Values_.assign(size_t(Frames * Channels_), 0.0);
        const int64_t first = std::max<int64_t>(From, 0);
        const int64_t last = std::min<int64_t>(From + Frames, SourceFrames_);
        if (last <= first) return;
        const int64_t frameBytes = int64_t(Coding_.Bytes) * Channels_;
        Raw_.assign(size_t((last - first) * frameBytes), uint8_t(Coding_.Bytes == 1 && !Coding_.IsFloat ? 128 : 0));
        Source_->SetPosition(SourceOffset_ + first * frameBytes);
        Source_->Read(Raw_.data(), int64_t(Raw_.size()));
        for (int64_t i = 0; i < (last - first) * Channels_; ++i)
            Values_[size_t((first - From) * Channels_ + i)] = SampleValue(&Raw_[size_t(i * Coding_.Bytes)], Coding_);
    }

    std::unique_ptr<TStream> Source_;
    int64_t SourceOffset_;
    int64_t SourceFrames_;
    int32_t Channels_;
    TSampleCoding Coding_;
    uint32_t InRate_;
    uint32_t OutRate_;
    int64_t OutFrames_;
    const std::vector<double>& Kernel_;
    double Scale_ = 1;
    double Reach_ = KernelZeros;   // source samples the kernel reaches to each side
    TBytes Raw_;
    std::vector<double> Values_;
    TBytes PCM_;
};

// Sound formats a WAVE file may hold, named for the user when the reader does not take them.
struct TSoundFormatName {
    uint16_t Tag;
    const char* Name;
};
constexpr TSoundFormatName SoundFormatNames[] = {
    {wfPCM, "PCM"},          {wfMSADPCM, "Microsoft ADPCM"}, {wfIEEEFloat, "float"}, {6, "A-law"},
    {7, "u-law"},            {0x11, "IMA ADPCM"},            {0x31, "GSM 6.10"},    {0x40, "G.721 ADPCM"},
    {wfMPEG, "MPEG audio"},  {wfMPEGLayer3, "MP3"},
};

// The rest of the sub-format GUID of an extensible header after its first two bytes, which hold
// the format tag; it is the same for every tag.
constexpr uint8_t ExtensibleGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// One channel of the SWF ADPCM encoder.
struct TADPCMChannel {
    int32_t Predictor = 0;
    int32_t Index = 0;

    void Encode(TBitsEngine& BE, int32_t Sample, uint8_t CodeBits) {
        int32_t diff = Sample - Predictor;
        int32_t sign = 0;
        if (diff < 0) {
            sign = 1 << (CodeBits - 1);
            diff = -diff;
        }
        int32_t step = StepTable[Index];
        int32_t delta = step >> (CodeBits - 1);
        int32_t code = 0;
        for (int bit = CodeBits - 2; bit >= 0; --bit) {
            if (diff >= step) {
                code |= 1 << bit;
                delta += step;
                diff -= step;
            }
            step >>= 1;
        }
        Predictor = Clamp16(sign ? Predictor - delta : Predictor + delta);
        Index = std::clamp(Index + IndexTables[CodeBits][code], 0, 88);
        BE.WriteBits(uint32_t(code | sign), CodeBits);
    }
};

// The smallest step index (at most 63, the packet field has 6 bits) whose step covers Difference.
int32_t InitialIndex(int32_t Difference) {
    for (int32_t i = 0; i < 63; ++i)
        if (StepTable[i] >= Difference) return i;
    return 63;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Free routines

bool SWFSoundRateCode(uint32_t SampleRate, bool MPEG, uint8_t& Code) {
    if (MPEG) {
        switch (SampleRate) {
            case 44100: case 48000: case 32000: Code = 3; return true;
            case 22050: case 24000: case 16000: Code = 2; return true;
            case 11025: case 12000: case 8000: Code = 1; return true;
            default: return false;
        }
    }
    const double nominal[4] = {5512.5, 11025, 22050, 44100};
    for (uint8_t code = 0; code < 4; ++code) {
        if (std::fabs(SampleRate - nominal[code]) <= nominal[code] / 100) {
            Code = code;
            return true;
        }
    }
    return false;
}

void EncodeADPCM(TBitsEngine& BE, TStream& Source, int64_t ByteCount, uint8_t CodeBits, bool Is16Bit,
                 bool Stereo, bool Continue, bool Flush) {
    if (CodeBits < 2 || CodeBits > 5)
        throw Exception(Format("SWF ADPCM codes have 2 to 5 bits, not %d", CodeBits));
    if (!Continue) BE.WriteBits(CodeBits - 2u, 2);
    const int channels = Stereo ? 2 : 1;
    TSampleSource source(Source, ByteCount, Is16Bit);
    TADPCMChannel state[2];
    int64_t count = 0;
    while (source.HasMore()) {
        if (count % PacketFrames == 0) {
            // Packet header: per channel the first sample (16 bits) and the step index (6 bits)
            // that covers the difference to the second sample, which is encoded next.
            int32_t first[2] = {0, 0};
            int32_t next[2] = {0, 0};
            for (int c = 0; c < channels; ++c) first[c] = source.Next();
            const bool haveNext = source.HasMore();
            if (haveNext)
                for (int c = 0; c < channels; ++c) next[c] = source.Next();
            for (int c = 0; c < channels; ++c) {
                state[c].Predictor = first[c];
                state[c].Index = InitialIndex(haveNext ? std::abs(next[c] - first[c]) : 0);
                BE.WriteBits(uint16_t(int16_t(first[c])), 16);
                BE.WriteBits(uint32_t(state[c].Index), 6);
            }
            ++count;
            if (haveNext) {
                for (int c = 0; c < channels; ++c) state[c].Encode(BE, next[c], CodeBits);
                ++count;
            }
        } else {
            for (int c = 0; c < channels; ++c) state[c].Encode(BE, source.Next(), CodeBits);
            ++count;
        }
    }
    if (Flush) BE.FlushBits(true);
}

bool IsSupportedSoundFile(const std::string& FileName) {
    const std::string extension = UpperCase(ExtractFileExt(FileName)).substr(0, 4);
    try {
        if (extension == ".MP3") {
            TMPEGaudio mpeg;
            uint8_t code;
            return mpeg.ReadFromFile(FileName) && SWFSoundRateCode(mpeg.SampleRate(), true, code);
        }
        if (extension == ".WAV") {
            // The reader checks the header, the format and the rate, as it does when it loads.
            TWaveReader reader(FileName);
            return true;
        }
    } catch (const Exception&) {
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// TWaveReader

TWaveReader::TWaveReader(const std::string& FileName) : FileName(FileName) {
    if (FileName.empty()) return;
    const std::string extension = UpperCase(ExtractFileExt(FileName)).substr(0, 4);
    if (extension != ".MP3" && extension != ".WAV") Fail(SoundReasonNotSoundFile);
    Data_ = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    // Positions and sizes of the sound data are 32-bit values.
    if (Data_->Size() > std::numeric_limits<int32_t>::max()) Fail(SoundReasonTooLarge);
    if (extension == ".MP3") {
        ReadMP3(*Data_, true);
    } else {
        ReadWaveHeader(*Data_);
        uint8_t code;
        if (FormatTag == wfPCM && !SWFSoundRateCode(SampleRate, false, code)) {
            Resample();
        } else if (ConvertedFormatTag != 0) {
            const int64_t samples = int64_t(SampleCount) * Channels;
            Data_ = std::make_unique<TPCM16Stream>(std::move(Data_), DataOffset, samples, ConvertedBitsPerSample / 8,
                                                   ConvertedFormatTag == wfIEEEFloat);
            FormatTag = wfPCM;
            BitsPerSample = 16;
            DataOffset = 0;
            DataSize = int32_t(samples * 2);
        }
        Data_->SetPosition(DataOffset);
    }
    uint8_t code;
    const bool mpeg = FormatTag != wfPCM && FormatTag != wfMSADPCM;
    if (!SWFSoundRateCode(SampleRate, mpeg, code))
        Fail(SoundReasonRate, {std::to_string(SampleRate)});
}

TWaveReader::~TWaveReader() = default;

uint32_t SWFResampleRate(uint32_t SampleRate) {
    for (const uint32_t rate : {5512u, 11025u, 22050u})
        if (SampleRate <= rate) return rate;
    return 44100;
}

void TWaveReader::Resample() {
    // The kernel reaches further into the source the higher its rate is over the movie's.
    if (SampleRate > MaxResampledRate)
        Fail(SoundReasonRateTooHigh, {std::to_string(SampleRate), std::to_string(MaxResampledRate)});
    const uint32_t rate = SWFResampleRate(SampleRate);
    const int64_t frames = (int64_t(SampleCount) * rate + SampleRate / 2) / SampleRate;
    if (frames * Channels * 2 > std::numeric_limits<int32_t>::max())
        Fail(SoundReasonResampledTooLarge, {std::to_string(rate)});
    if (SampleRate < MinResampledRate)
        Fail(SoundReasonRateTooLow, {std::to_string(SampleRate), std::to_string(MinResampledRate)});
    TSampleCoding coding;
    coding.Bytes = (ConvertedFormatTag != 0 ? ConvertedBitsPerSample : BitsPerSample) / 8;
    coding.IsFloat = ConvertedFormatTag == wfIEEEFloat;
    Data_ = std::make_unique<TResampledStream>(std::move(Data_), DataOffset, SampleCount, Channels, coding, SampleRate,
                                               rate, frames);
    ResampledFrom = SampleRate;
    if (ConvertedFormatTag == 0) {
        ConvertedFormatTag = wfPCM;
        ConvertedBitsPerSample = BitsPerSample;
    }
    FormatTag = wfPCM;
    BitsPerSample = 16;
    SampleRate = rate;
    SampleCount = int32_t(frames);
    DataOffset = 0;
    DataSize = int32_t(frames * Channels * 2);
}

const std::vector<std::string>& SoundReaderReasons() {
    static const std::vector<std::string> reasons = {
        SoundReasonNotSoundFile,   SoundReasonTooLarge,          SoundReasonRate,
        SoundReasonRateTooHigh,    SoundReasonResampledTooLarge, SoundReasonNotWave,
        SoundReasonNoFormat,       SoundReasonNoData,            SoundReasonShortFormat,
        SoundReasonShortExtensible, SoundReasonChannels,         SoundReasonNoBits,
        SoundReasonADPCMBits,      SoundReasonADPCMNoCoefficients, SoundReasonADPCMShortBlocks,
        SoundReasonADPCMBlockSamples, SoundReasonRateZero,       SoundReasonUnreadable,
        SoundReasonNoMPEGFrame,    SoundReasonADPCMCoefficientSet, SoundReasonRateTooLow};
    return reasons;
}

void TWaveReader::Fail(const char* Reason, std::initializer_list<std::string> Values) const {
    std::string text = Reason;
    size_t from = 0;
    for (const std::string& value : Values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    throw ESoundUnusable(Format("The sound file \"%s\" cannot be used: %s", FileName, text), Reason, Values);
}

void TWaveReader::FailFormat(uint16_t Tag, uint16_t Bits) const {
    const char* name = nullptr;
    for (const TSoundFormatName& entry : SoundFormatNames)
        if (entry.Tag == Tag) name = entry.Name;
    if (!name) {
        const std::string reason = "its sound format is not one this program knows";
        throw ESoundFormatNotRead(Format("The sound file \"%s\" cannot be used: %s", FileName, reason), "");
    }
    const std::string formatName = Bits > 0 ? Format("%d-bit %s", Bits, name) : std::string(name);
    throw ESoundFormatNotRead(Format("The sound file \"%s\" cannot be used: %s is not a sound format this program reads",
                                     FileName, formatName),
                              formatName);
}

void TWaveReader::ReadWaveHeader(TStream& Stream) {
    TRIFFReader riff(Stream);
    TRIFFChunk wave, fmt, data;
    if (!riff.FindForm(MakeFourCC("WAVE"), wave)) Fail(SoundReasonNotWave);
    if (!riff.FindChunk(wave, MakeFourCC("fmt "), fmt)) Fail(SoundReasonNoFormat);
    if (!riff.FindChunk(wave, MakeFourCC("data"), data)) Fail(SoundReasonNoData);
    DataOffset = int32_t(data.DataOffset);
    DataSize = int32_t(data.Size);
    // A size of FFFFFFFF is what recorders write when they cannot tell the length: the data goes
    // on to the end of the file, which is not a cut.
    CutShort = data.DeclaredSize != UnknownChunkSize && data.DataOffset + int64_t(data.DeclaredSize) > Stream.Size();

    // The "fmt " chunk, up to 256 bytes of it; bytes it does not have read as zeros.
    uint8_t format[256] = {};
    if (fmt.Size < 16) Fail(SoundReasonShortFormat);
    riff.ReadData(fmt, 0, format, std::min<int64_t>(fmt.Size, sizeof(format)));
    FormatTag = LittleEndian16(format);
    Channels = LittleEndian16(format + 2);
    SampleRate = LittleEndian32(format + 4);
    BitsPerSample = LittleEndian16(format + 14);
    if (FormatTag == wfExtensible) {
        // The sub-format's first two bytes are the format tag that the samples are coded in. The
        // samples fill BitsPerSample bits each, whatever number of them is valid.
        if (fmt.Size < 40 || LittleEndian16(format + 16) < 22) Fail(SoundReasonShortExtensible);
        if (std::memcmp(format + 26, ExtensibleGuidTail, sizeof ExtensibleGuidTail) != 0) FailFormat(wfExtensible, 0);
        FormatTag = LittleEndian16(format + 24);
        // Extensible headers of other codings lay out their fields differently; none is read.
        if (FormatTag != wfPCM && FormatTag != wfIEEEFloat) FailFormat(FormatTag, BitsPerSample);
    }

    switch (FormatTag) {
        case wfPCM:
        case wfIEEEFloat: {
            if (Channels < 1 || Channels > 2) Fail(SoundReasonChannels, {std::to_string(Channels)});
            if (BitsPerSample == 0) Fail(SoundReasonNoBits);
            const bool direct = FormatTag == wfPCM && (BitsPerSample == 8 || BitsPerSample == 16);
            const bool converted = FormatTag == wfPCM ? BitsPerSample == 24 || BitsPerSample == 32 : BitsPerSample == 32;
            if (!direct && !converted) FailFormat(FormatTag, BitsPerSample);
            if (converted) {
                ConvertedFormatTag = FormatTag;
                ConvertedBitsPerSample = BitsPerSample;
                FormatTag = wfPCM;
            }
            SampleCount = int32_t(int64_t(DataSize) * 8 / (BitsPerSample * Channels));
            break;
        }
        case wfMSADPCM: {
            TADPCMWaveFormat& f = ADPCMFormat_;
            f.wFormatTag = FormatTag;
            f.nChannels = Channels;
            f.nSamplesPerSec = SampleRate;
            f.nAvgBytesPerSec = LittleEndian32(format + 8);
            f.nBlockAlign = LittleEndian16(format + 12);
            f.wBitsPerSample = BitsPerSample;
            f.cbSize = LittleEndian16(format + 16);
            f.wSamplesPerBlock = LittleEndian16(format + 18);
            f.wNumCoef = LittleEndian16(format + 20);
            // Only the coefficient pairs that the chunk really holds are used.
            const int32_t pairsInChunk = fmt.Size >= 22 ? int32_t((fmt.Size - 22) / 4) : 0;
            const int32_t pairs = std::min<int32_t>({f.wNumCoef, 7, pairsInChunk});
            for (int32_t i = 0; i < pairs; ++i) {
                f.aCoef[size_t(i)][0] = int16_t(LittleEndian16(format + 22 + 4 * i));
                f.aCoef[size_t(i)][1] = int16_t(LittleEndian16(format + 24 + 4 * i));
            }
            f.wNumCoef = uint16_t(pairs);
            if (Channels < 1 || Channels > 2) Fail(SoundReasonChannels, {std::to_string(Channels)});
            if (BitsPerSample != 4) Fail(SoundReasonADPCMBits);
            if (pairs == 0) Fail(SoundReasonADPCMNoCoefficients);
            const int32_t header = 7 * Channels;
            if (f.nBlockAlign < header) Fail(SoundReasonADPCMShortBlocks);
            // Each block holds two samples per channel in its header and one nibble per sample.
            const int32_t maxSamples = 2 + (f.nBlockAlign - header) * 2 / Channels;
            if (f.wSamplesPerBlock < 2 || f.wSamplesPerBlock > maxSamples)
                Fail(SoundReasonADPCMBlockSamples, {std::to_string(f.wSamplesPerBlock)});
            SampleCount = std::max<int32_t>(
                0, int32_t(int64_t(f.wSamplesPerBlock) * DataSize / f.nBlockAlign) - 2);
            break;
        }
        case wfMPEG:
        case wfMPEGLayer3:
            ReadMP3FromFile(false);
            break;
        default:
            FailFormat(FormatTag, BitsPerSample);
    }
    if (SampleRate == 0) Fail(SoundReasonRateZero);
    if (Duration == 0) Duration = double(SampleCount) / SampleRate;
}

void TWaveReader::ReadMP3(TStream& Stream, bool WholeFile) {
    MPEG_ = std::make_unique<TMPEGaudio>();
    if (!MPEG_->ReadFromStream(Stream)) Fail(SoundReasonUnreadable);
    const TMPEGFrameData& lead = MPEG_->LeadFrame();
    if (!lead.Valid) Fail(SoundReasonNoMPEGFrame);
    const int64_t fileSize = Stream.Size();
    if (WholeFile) {
        FormatTag = wfMP3File;
        DataOffset = lead.Offset + MPEG_->ID3v2().TagSize;
        DataSize = int32_t(std::max<int64_t>(0, fileSize - DataOffset - MPEG_->ID3v1().TagSize));
    }
    Channels = lead.ChannelMode == 3 ? 1 : 2;
    SampleRate = MPEG_->SampleRate();
    BitsPerSample = 16;
    const double samples = std::round(SampleRate * MPEG_->Duration());
    SampleCount = int32_t(std::min<double>(samples, std::numeric_limits<int32_t>::max()));
    MP3FrameLength = lead.FrameBytes;
    MP3FrameCount = MPEG_->FrameCount();
    MP3BitRate = uint16_t(MPEG_->BitRate());
    // Samples per frame: Layer I 384, Layer II 1152, Layer III 1152 (MPEG 1) or 576.
    if (lead.LayerCode == 3)
        MP3SamplesPerFrame = 384;
    else if (lead.LayerCode == 1 && lead.VersionCode != 3)
        MP3SamplesPerFrame = 576;
    else
        MP3SamplesPerFrame = 1152;
    if (MP3FrameLength > 0 && fileSize < int64_t(MP3FrameLength) * MP3FrameCount)
        MP3FrameCount = int32_t(fileSize / MP3FrameLength);
    Duration = MPEG_->Duration();
    TakeCutFrames(fileSize);
}

void TWaveReader::TakeCutFrames(int64_t FileSize) {
    // Frames follow one another up to a trailing tag or padding; a last frame whose header gives
    // more bytes than remain before the tag was cut. The header totals of a variable-rate file
    // (and its byte count) then describe more than is there, so the length is that of the whole
    // audio frames before the cut.
    const int32_t count = MPEG_->FrameListCount();
    if (count == 0) return;
    const TMP3FrameInfo& last = *MPEG_->GetFrame(count - 1);
    if (last.Position + last.Length <= FileSize - MPEG_->ID3v1().TagSize) return;
    CutShort = true;
    const int64_t wholeFrames = MPEG_->AudioFrameCount() - (last.IsAudio ? 1 : 0);
    SampleCount = int32_t(std::min<int64_t>(wholeFrames * MP3SamplesPerFrame, std::numeric_limits<int32_t>::max()));
    Duration = double(SampleCount) / SampleRate;
}

void TWaveReader::ReadMP3FromFile(bool WholeFile) {
    if (!Data_) Data_ = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    ReadMP3(*Data_, WholeFile);
}

void TWaveReader::Rewind() {
    if (Data_) Data_->SetPosition(DataOffset);
    SourcePos_ = 0;
    PCMBuffer_.clear();
}

uint8_t TWaveReader::MSADPCMCodeBits(uint8_t Requested) const {
    const uint8_t available = uint8_t(std::min<uint16_t>(ADPCMFormat_.wBitsPerSample, 4));
    // Fewer than 2 bits cannot be written; such a request takes the source's own.
    return Requested >= 2 && Requested <= available ? Requested : available;
}

void TWaveReader::WriteSamples(TBitsEngine& BE, int32_t ByteCount, bool Loop, uint8_t CodeBits) {
    if (!Data_ || ByteCount <= 0) return;
    const int64_t end = int64_t(DataOffset) + DataSize;
    if (Data_->Position() < DataOffset || Data_->Position() > end) Data_->SetPosition(DataOffset);
    const int64_t count = std::min<int64_t>(ByteCount, end - Data_->Position());
    const bool is16Bit = BitsPerSample == 16;
    const bool stereo = Channels == 2;

    if (count == ByteCount) {
        if (CodeBits != 0) {
            EncodeADPCM(BE, *Data_, ByteCount, CodeBits, is16Bit, stereo, false, true);
        } else {
            TBytes block(size_t(ByteCount), 0);
            Data_->ReadBuffer(block.data(), ByteCount);
            BE.WriteChars(block.data(), ByteCount);
        }
        return;
    }

    // The data ends inside this block: what is left, then the data from its start (Loop) or
    // silence (zero for 16-bit samples, 128 for 8-bit ones).
    TBytes block(size_t(ByteCount), is16Bit ? 0 : 128);
    if (count > 0) Data_->ReadBuffer(block.data(), count);
    if (Loop && DataSize > 0) {
        int64_t filled = count;
        while (filled < ByteCount) {
            Data_->SetPosition(DataOffset);
            const int64_t piece = std::min<int64_t>(ByteCount - filled, DataSize);
            Data_->ReadBuffer(block.data() + filled, piece);
            filled += piece;
        }
    }
    if (CodeBits != 0) {
        TReadOnlyMemoryStream source(block.data(), ByteCount);
        EncodeADPCM(BE, source, ByteCount, CodeBits, is16Bit, stereo, false, true);
    } else {
        BE.WriteChars(block.data(), ByteCount);
    }
}

void TWaveReader::DecodeMSADPCMBlock() {
    const TADPCMWaveFormat& f = ADPCMFormat_;
    const int32_t blockBytes = std::min<int32_t>(f.nBlockAlign, DataSize - SourcePos_);
    if (blockBytes <= 0) return;
    TBytes block(size_t(blockBytes), 0);
    Data_->SetPosition(int64_t(DataOffset) + SourcePos_);
    Data_->ReadBuffer(block.data(), blockBytes);
    SourcePos_ += blockBytes;

    const int32_t channels = Channels;
    const int32_t header = 7 * channels;
    if (blockBytes < header) return;   // a last block without a whole header holds no samples
    int32_t coef1[2], coef2[2], delta[2], sample1[2], sample2[2];
    for (int32_t c = 0; c < channels; ++c) {
        const uint8_t predictor = block[size_t(c)];
        if (predictor >= f.wNumCoef)
            Fail(SoundReasonADPCMCoefficientSet, {std::to_string(predictor)});
        coef1[c] = f.aCoef[predictor][0];
        coef2[c] = f.aCoef[predictor][1];
        delta[c] = int16_t(LittleEndian16(&block[size_t(channels + 2 * c)]));
        sample1[c] = int16_t(LittleEndian16(&block[size_t(3 * channels + 2 * c)]));
        sample2[c] = int16_t(LittleEndian16(&block[size_t(5 * channels + 2 * c)]));
    }
    for (int32_t c = 0; c < channels; ++c) PutSample(PCMBuffer_, sample2[c]);
    for (int32_t c = 0; c < channels; ++c) PutSample(PCMBuffer_, sample1[c]);

    // One nibble per sample, high nibble first, channels interleaved; a shorter last block holds
    // fewer samples.
    const int32_t frames = std::min<int32_t>(f.wSamplesPerBlock, 2 + (blockBytes - header) * 2 / channels);
    int32_t nibbleIndex = 0;
    for (int32_t frame = 2; frame < frames; ++frame) {
        for (int32_t c = 0; c < channels; ++c, ++nibbleIndex) {
            const uint8_t byte = block[size_t(header + nibbleIndex / 2)];
            const int32_t nibble = (nibbleIndex % 2 == 0) ? byte >> 4 : byte & 0x0F;
            const int32_t signedNibble = nibble >= 8 ? nibble - 16 : nibble;
            const int32_t predicted = (sample1[c] * coef1[c] + sample2[c] * coef2[c]) / 256;
            const int32_t sample = Clamp16(predicted + signedNibble * delta[c]);
            // Kept between 16 and a bound that no product here can overflow, whatever the
            // nibbles of a file do to it.
            delta[c] = std::clamp<int32_t>(delta[c] * AdaptationTable[nibble] / 256, 16, MaxDelta);
            sample2[c] = sample1[c];
            sample1[c] = sample;
            PutSample(PCMBuffer_, sample);
        }
    }
}

void TWaveReader::EncodeBufferedFrames(TBitsEngine& BE, int32_t Frames, uint8_t CodeBits, bool Continue,
                                       bool Flush) {
    const int64_t bytes = std::min<int64_t>(int64_t(Frames) * FrameBytes(), int64_t(PCMBuffer_.size()));
    TReadOnlyMemoryStream source(PCMBuffer_.data(), bytes);
    EncodeADPCM(BE, source, bytes, CodeBits, true, Channels == 2, Continue, Flush);
    PCMBuffer_.erase(PCMBuffer_.begin(), PCMBuffer_.begin() + bytes);
}

void TWaveReader::WriteMSADPCMSound(TBitsEngine& BE, uint8_t CodeBits) {
    if (!Data_ || FormatTag != wfMSADPCM) return;
    const uint8_t bits = MSADPCMCodeBits(CodeBits);
    SourcePos_ = 0;
    PCMBuffer_.clear();
    bool wrote = false;
    // Packets are written as soon as they are full, so that only one packet waits in memory.
    while (SourcePos_ < DataSize) {
        DecodeMSADPCMBlock();
        while (int64_t(PCMBuffer_.size()) >= PacketFrames * FrameBytes()) {
            EncodeBufferedFrames(BE, int32_t(PacketFrames), bits, wrote, false);
            wrote = true;
        }
    }
    EncodeBufferedFrames(BE, CarrySamples(), bits, wrote, true);
    SourcePos_ = 0;
}

void TWaveReader::WriteMSADPCMStream(TBitsEngine& BE, int32_t SampleCount, bool Loop, uint8_t CodeBits) {
    if (!Data_ || FormatTag != wfMSADPCM || SampleCount <= 0) return;
    const uint8_t bits = MSADPCMCodeBits(CodeBits);
    const int64_t needed = int64_t(SampleCount) * FrameBytes();
    while (int64_t(PCMBuffer_.size()) < needed) {
        if (SourcePos_ >= DataSize) {
            // A first block with a whole header always gives samples, so looping ends.
            if (Loop && DataSize >= 7 * Channels) {
                SourcePos_ = 0;
                continue;
            }
            PCMBuffer_.resize(size_t(needed), 0);
            break;
        }
        DecodeMSADPCMBlock();
    }
    EncodeBufferedFrames(BE, SampleCount, bits, false, true);
}

int32_t TWaveReader::WriteMP3Frames(TBitsEngine& BE, int32_t FirstFrame, bool Loop, uint16_t Count) {
    const int32_t frameCount = MPEG_ ? MPEG_->FrameListCount() : 0;
    const bool canLoop = Loop && MPEG_ && MPEG_->AudioFrameCount() > 0;
    int32_t index = std::max(FirstFrame, 0);
    int32_t copied = 0;
    TBytes frame;
    while (copied < Count) {
        if (index >= frameCount) {
            if (canLoop) {
                index = 0;
                continue;
            }
            const TBytes zeros(size_t(Count - copied) * MP3FrameLength, 0);
            if (!zeros.empty()) BE.WriteChars(zeros.data(), int32_t(zeros.size()));
            break;
        }
        const TMP3FrameInfo* info = MPEG_->GetFrame(index++);
        if (!info->IsAudio) continue;
        // A frame cut off by the end of the file is completed with zero bytes.
        frame.assign(info->Length, 0);
        Data_->SetPosition(info->Position);
        Data_->Read(frame.data(), info->Length);
        BE.WriteChars(frame.data(), int32_t(frame.size()));
        ++copied;
    }
    return index;
}
